// TImgBtn: a picture button with three pictures. Pic shows while the pointer is elsewhere,
// PicUp while it is over the button with the left button not held, PicDown while the left
// button is held after a press on the button and the pointer is over it. A click is a left
// press on the button followed by a release over it; a release elsewhere is no click.
#pragma once

#include "components/events.h"

#include <QPixmap>
#include <QWidget>

// Which of its pictures a button shows.
enum class TImgBtnPicture { Pic, PicUp, PicDown };

class TImgBtn : public QWidget {
public:
    explicit TImgBtn(QWidget* Parent = nullptr);

    const QPixmap& Pic() const { return FPic; }
    void SetPic(const QPixmap& Value);
    const QPixmap& PicUp() const { return FPicUp; }
    void SetPicUp(const QPixmap& Value);
    const QPixmap& PicDown() const { return FPicDown; }
    void SetPicDown(const QPixmap& Value);

    TImgBtnPicture Shown() const;
    // Runs OnClick, as a completed click on the button does.
    void Click();

    TNotifyEvent OnClick;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void SetOver(bool Value);

    QPixmap FPic;
    QPixmap FPicUp;
    QPixmap FPicDown;
    bool FOver = false;    // the pointer is over the button
    bool FPressed = false; // the left button went down on the button and is still held
};
