// The progress bar of the status bar's second pane. The frame speaks to it
// through CStatusProgressBar only (range, position, colours, per-cent text).
#pragma once

#include "controls/progress/gradientprogressctrl.h"

using CStatusProgressBar = CGradientProgressCtrl;
