// Resource types and ids of the reader's own resources (res/), and the
// command ids the application object handles.
#pragma once

#include "controls/toolkit/menuresource.h"
#include "core/app/commands.h"
#include "platform/wintypes.h"

constexpr UINT RT_FONTCONFIG = 32513;  // the program's fontconfig aliases

constexpr UINT IDR_MAINFRAME = 128;
constexpr UINT IDS_CAPTION = 61451;
constexpr UINT IDS_IDLEMESSAGE = 57345;

constexpr UINT IDR_HTML_DEFAULT_MEDIA = 403;
constexpr UINT IDR_HTML_DEFAULT_LIST = 404;
constexpr UINT IDR_HTML_DEFAULT_BLOG = 405;

// Registers the compiled-in resources (generated from res/ at build time).
void RegisterProgramResources();
