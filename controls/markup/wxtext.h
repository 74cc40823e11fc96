// Text on its way into a window. wxString::FromUTF8 gives an empty string for
// a text with one invalid byte, so a caption, a list row or a message made
// from a feed, the database, a file name or the system would vanish whole;
// WxFromUtf8 shows each invalid byte as U+FFFD instead, as the pages do.
#pragma once

#include <wx/string.h>

#include <string_view>

#include "platform/codepage.h"

inline wxString WxFromUtf8(std::string_view text) {
    if (IsValidUtf8(text)) return wxString::FromUTF8(text.data(), text.size());
    const std::string valid = ToValidUtf8(text);
    return wxString::FromUTF8(valid.data(), valid.size());
}
