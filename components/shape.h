// TShape: the shape control, a rectangle or an ellipse filling its bounds, drawn with a brush
// colour inside and a one-pixel pen colour around it.
#pragma once

#include "components/graphiccontrol.h"

#include <QColor>

enum class TShapeType { Rectangle, Ellipse };

class TShape : public TGraphicControl {
public:
    explicit TShape(QWidget* Parent = nullptr);

    TShapeType Shape() const { return FShape; }
    void SetShape(TShapeType Value);
    const QColor& BrushColor() const { return FBrushColor; }
    void SetBrushColor(const QColor& Value);
    const QColor& PenColor() const { return FPenColor; }
    void SetPenColor(const QColor& Value);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TShapeType FShape = TShapeType::Rectangle;
    QColor FBrushColor = Qt::white;
    QColor FPenColor = Qt::black;
};
