// TTransitionEffect: an effect that TFormTransitions plays when its window turns visible.
#pragma once

class QWidget;

class TTransitionEffect {
public:
    virtual ~TTransitionEffect() = default;
    // Called while Form is turning visible, before the window system shows it: the screen
    // still shows what lies where the window will appear.
    virtual void Play(QWidget& Form) = 0;
};
