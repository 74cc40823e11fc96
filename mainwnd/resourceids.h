// Resource types and ids of the reader's own resources (res/), and the
// command ids the application object handles.
#pragma once

#include "platform/wintypes.h"

constexpr UINT RT_MENU = 4;
constexpr UINT RT_ACCELERATOR = 9;
constexpr UINT RT_TOOLBAR = 241;
constexpr UINT RT_FONTCONFIG = 32513;  // the program's fontconfig aliases

constexpr UINT IDR_MAINFRAME = 128;
constexpr UINT IDR_QUORVETYPE = 129;  // main menu, accelerators, document strings
constexpr UINT IDR_POPUP_MENUS = 258;
constexpr UINT IDS_CAPTION = 61451;
constexpr UINT IDS_IDLEMESSAGE = 57345;

constexpr UINT IDR_HTML_DEFAULT_MEDIA = 403;
constexpr UINT IDR_HTML_DEFAULT_LIST = 404;
constexpr UINT IDR_HTML_DEFAULT_BLOG = 405;

constexpr UINT ID_FILE_NEW = 57600;
constexpr UINT ID_FILE_OPEN = 57601;
constexpr UINT ID_FILE_PRINT_SETUP = 57606;
constexpr UINT ID_FILE_CLOSE = 57602;
constexpr UINT ID_WINDOW_ARRANGE = 57649;
constexpr UINT ID_WINDOW_CASCADE = 57650;
constexpr UINT ID_WINDOW_TILE_HORZ = 57651;
constexpr UINT ID_APP_ABOUT = 57664;
constexpr UINT ID_APP_EXIT = 57665;
constexpr UINT ID_EXIT_PROGRAM = 32888;
constexpr UINT ID_ORGANIZE_BLOG_TREE = 32911;

// Registers the compiled-in resources (generated from res/ at build time).
void RegisterProgramResources();
