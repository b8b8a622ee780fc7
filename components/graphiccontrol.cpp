#include "components/graphiccontrol.h"

#include <QMouseEvent>

TGraphicControl::TGraphicControl(QWidget* Parent) : QWidget(Parent) {
    // Moves are reported whether or not a button is held, as the window's handlers expect.
    setMouseTracking(true);
}

void TGraphicControl::mousePressEvent(QMouseEvent* Event) {
    const QPoint p = Event->position().toPoint();
    if (OnMouseDown) OnMouseDown(*this, Event->button(), Event->modifiers(), p.x(), p.y());
}

void TGraphicControl::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint p = Event->position().toPoint();
    if (OnMouseMove) OnMouseMove(*this, Event->modifiers(), p.x(), p.y());
}

void TGraphicControl::mouseReleaseEvent(QMouseEvent* Event) {
    const QPoint p = Event->position().toPoint();
    if (OnMouseUp) OnMouseUp(*this, Event->button(), Event->modifiers(), p.x(), p.y());
}
