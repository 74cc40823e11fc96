// Command ids on wx windows.
//
// The program numbers its commands as its resources do (32771 and up, the
// framework's ID_FILE_NEW and up, panes ID_VIEW_BLOG_PANE and up), but wx menu and tool ids must
// stay below 0x7FFF. Commands therefore travel under a wx id made by moving
// the two ranges the program uses down; numbers below 0x4000 (tools 3115 and
// up, control ids) stay as they are. Every menu, tool and command event goes
// through these two functions, so handlers compare with the program's ids.
#pragma once

#include "core/app/commands.h"
#include "platform/wintypes.h"

// The wx id of a command; -1 for a number outside the ranges in use.
constexpr int WxIdFromCommand(UINT cmd) {
    if (cmd < 0x4000) return static_cast<int>(cmd);
    if (cmd >= 0x8000 && cmd < 0x9000) return static_cast<int>(cmd - 0x4000);
    if (cmd >= 0xE000 && cmd < 0xFFFF) return static_cast<int>(cmd - 0x8000);
    return -1;
}

// The command of a wx id; 0 for an id that stands for no command.
constexpr UINT CommandFromWxId(int id) {
    if (id < 0) return 0;
    if (id < 0x4000) return static_cast<UINT>(id);
    if (id < 0x5000) return static_cast<UINT>(id) + 0x4000;
    if (id >= 0x6000 && id < 0x7FFF) return static_cast<UINT>(id) + 0x8000;
    return 0;
}

static_assert(CommandFromWxId(WxIdFromCommand(ID_EXIT_PROGRAM)) == ID_EXIT_PROGRAM);
static_assert(CommandFromWxId(WxIdFromCommand(ID_APP_ABOUT)) == ID_APP_ABOUT);
static_assert(CommandFromWxId(WxIdFromCommand(ID_VIEW_BLOG_PANE)) == ID_VIEW_BLOG_PANE);
static_assert(CommandFromWxId(WxIdFromCommand(64500)) == 64500);
static_assert(CommandFromWxId(WxIdFromCommand(3115)) == 3115);
