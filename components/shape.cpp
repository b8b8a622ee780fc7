#include "components/shape.h"

#include <QPainter>

TShape::TShape(QWidget* Parent) : TGraphicControl(Parent) {}

void TShape::SetShape(TShapeType Value) {
    FShape = Value;
    update();
}

void TShape::SetBrushColor(const QColor& Value) {
    FBrushColor = Value;
    update();
}

void TShape::SetPenColor(const QColor& Value) {
    FPenColor = Value;
    update();
}

void TShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, FShape == TShapeType::Ellipse);
    painter.setPen(QPen(FPenColor, 1));
    painter.setBrush(FBrushColor);
    // The pen is centred on the outline, so half a pixel inside keeps all of it in the bounds.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (FShape == TShapeType::Ellipse)
        painter.drawEllipse(bounds);
    else
        painter.drawRect(bounds);
}
