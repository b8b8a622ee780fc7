// TMove: drags a control, or the whole window that holds it, with the mouse. The window's
// mouse handlers name the pressed control (SetControl) and pass the press, the moves and the
// release on; each move shifts the target by the distance between the pointer and the point
// where the press began, in the pressed control's coordinates. As the control moves with its
// target, the target follows the pointer. No bounds are applied.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class TMove : public QObject {
public:
    explicit TMove(QObject* Owner = nullptr);

    // The control that the press was made on.
    QWidget* Control() const { return FControl; }
    void SetControl(QWidget* Value);
    // True: move the control's window; false: move the control inside its parent.
    bool MoveForm() const { return FMoveForm; }
    void SetMoveForm(bool Value) { FMoveForm = Value; }
    // The mouse button that drags; presses with any other button are ignored.
    Qt::MouseButton Button() const { return FButton; }
    void SetButton(Qt::MouseButton Value) { FButton = Value; }
    // Raise the pressed control above its siblings when a drag starts.
    bool BringToFront() const { return FBringToFront; }
    void SetBringToFront(bool Value) { FBringToFront = Value; }
    // Which coordinates follow the mouse.
    bool Horizontal() const { return FHorizontal; }
    void SetHorizontal(bool Value) { FHorizontal = Value; }
    bool Vertical() const { return FVertical; }
    void SetVertical(bool Value) { FVertical = Value; }

    bool Dragging() const { return FDragging; }

    void MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void MouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
    void MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);

private:
    QWidget* Target() const;
    void Follow(int X, int Y);

    QPointer<QWidget> FControl;
    bool FMoveForm = true;
    Qt::MouseButton FButton = Qt::LeftButton;
    bool FBringToFront = false;
    bool FHorizontal = true;
    bool FVertical = true;
    bool FDragging = false;
    int FPressX = 0;
    int FPressY = 0;
};
