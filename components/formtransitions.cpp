#include "components/formtransitions.h"

#include <QEvent>
#include <QWidget>

TFormTransitions::TFormTransitions(QWidget* Owner) : QObject(Owner), FForm(Owner) {
    Owner->installEventFilter(this);
}

void TFormTransitions::SetTransition(std::unique_ptr<TTransitionEffect> Value) {
    FTransition = std::move(Value);
}

bool TFormTransitions::eventFilter(QObject* Watched, QEvent* Event) {
    // The window's own show (not the window system's restore of a minimised window) comes
    // before the window is mapped, while the screen still shows what lies beneath it.
    if (Watched == FForm && Event->type() == QEvent::Show && !Event->spontaneous() && FEnabled &&
        FTransition && FForm->isWindow())
        FTransition->Play(*FForm);
    return QObject::eventFilter(Watched, Event);
}
