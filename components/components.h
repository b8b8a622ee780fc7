// The window components: what stands in for the ready-made components of the class library.
#pragma once

#include "components/blendtransition.h" // TBlendTransition: the fade-in from the screen
#include "components/diskinfo.h"        // TDiskInfo: the drive type of a path
#include "components/events.h"          // handler types: TNotifyEvent, TMouseEvent, TMouseMoveEvent
#include "components/formtransitions.h" // TFormTransitions: plays an effect when a window shows
#include "components/gauge.h"           // TGauge: the progress bar
#include "components/graphiccontrol.h"  // TGraphicControl: base of the picture and shape
#include "components/image.h"           // TImage: the picture control
#include "components/imgbtn.h"          // TImgBtn: the three-picture button
#include "components/move.h"            // TMove: drags a window by a control
#include "components/shape.h"           // TShape: rectangle or ellipse
#include "components/shelltree.h"       // TShellTree: the folder tree of the mounts
#include "components/transitioneffect.h" // TTransitionEffect: base of the effects
