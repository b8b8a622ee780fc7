// TImage: the picture control. It draws its picture at the picture's own size from its top
// left corner; what does not fit is cut off.
#pragma once

#include "components/graphiccontrol.h"

#include <QPixmap>

class TImage : public TGraphicControl {
public:
    explicit TImage(QWidget* Parent = nullptr);

    const QPixmap& Picture() const { return FPicture; }
    void SetPicture(const QPixmap& Value);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QPixmap FPicture;
};
