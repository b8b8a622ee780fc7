/*
 * Keeps the drag state between MouseDown and MouseUp; Target picks the control or its top-level
 * window, and is null once the control has been destroyed.
 */
#include "components/move.h"

TMove::TMove(QObject* Owner) : QObject(Owner) {}

void TMove::SetControl(QWidget* Value) {
    FControl = Value;
}

QWidget* TMove::Target() const {
    if (FControl == nullptr) return nullptr;
    return FMoveForm ? FControl->window() : FControl.data();
}

void TMove::MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y) {
    if (Button != FButton || Target() == nullptr) return;
    FPressX = X;
    FPressY = Y;
    FDragging = true;
    if (FBringToFront) FControl->raise();
}

// Example: press at (10,5), move reported at (13,5): the target shifts 3 right, the control with
// it, so the pointer is again at (10,5) in control coordinates.
void TMove::Follow(int X, int Y) {
    QWidget* target = Target();
    if (target == nullptr) return;
    const int dx = FHorizontal ? X - FPressX : 0;
    const int dy = FVertical ? Y - FPressY : 0;
    if (dx != 0 || dy != 0) target->move(target->x() + dx, target->y() + dy);
}

void TMove::MouseMove(Qt::KeyboardModifiers, int X, int Y) {
    if (FDragging) Follow(X, Y);
}

void TMove::MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y) {
    if (!FDragging || Button != FButton) return;
    Follow(X, Y);
    FDragging = false;
}
