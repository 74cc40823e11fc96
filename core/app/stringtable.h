// The program's string table, compiled in from res/strings.txt and found
// by id like the strings of a resource script; the strings of the commands
// are the commands' own (core/app/commands.h).
#pragma once

#include <string>
#include <string_view>

#include "platform/wintypes.h"

constexpr UINT RT_STRING = 6;

// The string with that id (of the table, else of the command with that
// number), empty when there is none.
std::string LoadResString(UINT id);
// Reads the string table's text form: "id<TAB>text" lines, '#' comments,
// escapes \n \r \t \\. Returns FALSE for a malformed line (the rest is kept).
BOOL ParseStringTable(std::string_view text, void (*add)(UINT, std::string&&, void*), void* ctx);
