// TGraphicControl: a control without focus or input of its own that reports the mouse through
// OnMouseDown, OnMouseMove and OnMouseUp, the base of the picture and shape controls.
#pragma once

#include "components/events.h"

#include <QWidget>

class TGraphicControl : public QWidget {
public:
    explicit TGraphicControl(QWidget* Parent = nullptr);

    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
};
