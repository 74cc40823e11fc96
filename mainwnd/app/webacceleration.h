// Whether the reading views let WebKit composite their pages. Without a
// graphics processor (a display served by a software OpenGL renderer, as on
// Xvfb and in many virtual machines), WebKit's compositing mode leaves the
// part of a page that a menu, dialog, message box or popup covered unpainted
// once that window closes, until the page loads again: there the program
// turns the compositing mode off for itself, before its first web view, as
// WEBKIT_DISABLE_COMPOSITING_MODE does (a value the user set is kept). With a
// graphics processor WebKit decides for itself.
#pragma once

#include <string_view>

// An OpenGL renderer string of a software rasterizer (Mesa's llvmpipe,
// softpipe and swrast, "Software Rasterizer", Microsoft's GDI Generic).
bool IsSoftwareGlRenderer(std::string_view renderer);

// The display's OpenGL renderer as GDK reaches it, asked once per process:
// true when there is one and it is not a software one.
bool DisplayHasHardwareGl();

// Makes the choice above; once per process, before the first web view.
void ChooseWebCompositing();
