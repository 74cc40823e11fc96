// The wx application of the media suite's window tests, started once on
// first use. False when there is no display.
#pragma once

bool StartWxApp();
