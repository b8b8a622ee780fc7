// Handler types of the window components. A handler is a std::function called with the
// component that raised the event as its first argument, the way the window's own handlers
// (ImgBtn1Click, Image1MouseDown and the rest) expect it.
#pragma once

#include <QtCore/qnamespace.h>

#include <functional>

class QObject;

// A click and other events that carry nothing but their sender.
using TNotifyEvent = std::function<void(QObject& Sender)>;
// A mouse button pressed or released at X, Y in the coordinates of the sender.
using TMouseEvent = std::function<void(QObject& Sender, Qt::MouseButton Button,
                                       Qt::KeyboardModifiers Shift, int X, int Y)>;
// The pointer moved to X, Y in the coordinates of the sender.
using TMouseMoveEvent =
    std::function<void(QObject& Sender, Qt::KeyboardModifiers Shift, int X, int Y)>;
