// Windows code page 1252, the 8-bit text that every browser reads in place of
// ISO-8859-1 (its bytes 0x80-0x9F are quotes, dashes and the euro sign, not
// control characters).
#pragma once

#include <string>
#include <string_view>

// The bytes as windows-1252 text, in UTF-8. The five bytes the code page
// leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the control
// characters of the same number, as browsers read them.
std::string Windows1252ToUtf8(std::string_view bytes);

// The character windows-1252 puts at 0x80-0x9F, for a code in that range;
// the code itself where the code page assigns nothing.
char32_t Windows1252Char(unsigned code);

// The text with its character references &#128; to &#159; (decimal or hex,
// leading zeros allowed) replaced by the windows-1252 characters, in UTF-8:
// what feeds mean by them, and what browsers show. FALSE, with out
// untouched, when the text holds none (so a feed without them is not
// copied).
bool ReplaceC1References(std::string_view text, std::string& out);
