// TBlendTransition: blends from what lies on the screen under a window to the window's own
// image over Duration milliseconds. Where the platform lets the screen be read (X11, the
// off-screen platform), the picture under the window is taken before it appears and laid over
// the window, fading from opaque to clear; elsewhere the window simply shows.
#pragma once

#include "components/transitioneffect.h"

class TBlendTransition : public TTransitionEffect {
public:
    explicit TBlendTransition(int Duration = 1500) : FDuration(Duration) {}

    int Duration() const { return FDuration; }
    void SetDuration(int Value) { FDuration = Value; }

    void Play(QWidget& Form) override;

    // The object name of the layer that covers the window while the blend runs.
    static constexpr const char* OverlayName = "BlendOverlay";

private:
    int FDuration;
};
