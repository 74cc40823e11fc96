// Small helpers over UTF-8 text shared by every module.
#pragma once

#include <string>
#include <string_view>

// Blank characters as the C locale's isspace sees them.
inline constexpr std::string_view kBlanks = " \t\r\n\v\f";
// Blanks of XML and of the program's line-based files: space, tab, line ends.
inline constexpr std::string_view kLineBlanks = " \t\r\n";

// The text without the given characters at either end.
std::string Trim(std::string_view text, std::string_view blanks = kBlanks);
// The same, in place (no copy of a long text).
void TrimInPlace(std::string& text, std::string_view blanks = kBlanks);
