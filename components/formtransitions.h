// TFormTransitions: plays a transition effect on its owner window each time the window turns
// from hidden to visible. It owns its effect and frees one that a new effect replaces.
#pragma once

#include "components/transitioneffect.h"

#include <QObject>

#include <memory>

class QWidget;

class TFormTransitions : public QObject {
public:
    explicit TFormTransitions(QWidget* Owner);

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }
    TTransitionEffect* Transition() const { return FTransition.get(); }
    void SetTransition(std::unique_ptr<TTransitionEffect> Value);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QWidget* FForm;
    bool FEnabled = true;
    std::unique_ptr<TTransitionEffect> FTransition;
};
