// The icon a message box shows, as a person sees it.
#pragma once

#include <windows.h>

namespace driver {

enum class BoxIcon { None, Error, Question, Warning, Information, Other };

// Classifies the icon of `box`, a message box of the calling process: icon
// handles are private to their process, so only that process can tell them
// apart (a foreign process uses the icon probe DLL, which runs this there).
BoxIcon ClassifyOwnBoxIcon(HWND box);

// The icon control of a message box: the static child with the SS_ICON style.
HWND FindBoxIconControl(HWND box);

// Name of the window message that makes the icon probe classify the box it is
// sent to, and of the window property where the probe leaves its answer
// (the BoxIcon value plus 1, so that 0 means "no answer").
constexpr char kIconProbeMessage[] = "VelloxIconProbe";
constexpr char kIconProbeProperty[] = "VelloxIconProbeAnswer";

}  // namespace driver
