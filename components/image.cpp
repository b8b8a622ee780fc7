/*
 * Stores a pixmap and repaints it unscaled from the origin each time it is set.
 */
#include "components/image.h"

#include <QPainter>

TImage::TImage(QWidget* Parent) : TGraphicControl(Parent) {}

void TImage::SetPicture(const QPixmap& Value) {
    FPicture = Value;
    update();
}

void TImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, FPicture);
}
