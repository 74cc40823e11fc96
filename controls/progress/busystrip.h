// The busy strip the waiting dialogs play: our own 300 x 9 animated GIF, a
// row of blue blocks running along a light track.
#pragma once

#include <string>

// The GIF bytes, made on first use and kept for the run.
const std::string& GetBusyStripGif();
