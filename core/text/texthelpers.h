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
// Every run of blanks (kBlanks) one space, none at either end.
std::string CollapseBlanks(std::string_view text);

// The text with its ASCII letters in lower case, every other byte as it
// is: the key under which SQLite's NOCASE compares.
std::string AsciiLowerCase(std::string_view text);

// Mark-up escaping, one rule for XML and HTML alike. Element text:
// & < > become &amp; &lt; &gt;.
std::string EscapeMarkupText(std::string_view text);
// Element text or a quoted attribute value: & < > " ' become &amp; &lt; &gt;
// &quot; &#39; (a numeric reference for ', which both XML and HTML read).
std::string EscapeMarkupAttribute(std::string_view text);
// Appends the text escaped as one of the two above.
void AppendEscapedMarkup(std::string& out, std::string_view text, bool attribute);

// The UTF-8 text as a JavaScript string literal in single quotes: letters,
// digits, blanks and "_-.,:/" as they are, every other character as a
// \uXXXX escape of its UTF-16 units (an invalid byte as U+FFFD), so that
// nothing of the text can end the literal, the script or a script element.
std::string JavaScriptStringLiteral(std::string_view text);
