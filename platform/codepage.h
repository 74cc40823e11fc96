// Code page 936 (GBK) at the boundaries where the outside world speaks it.
// Inside the program every text is UTF-8.
#pragma once

#include <string>
#include <string_view>

// UTF-8 to GBK bytes. A character GBK cannot hold becomes the code page's
// default character '?'; invalid UTF-8 bytes become '?' as well.
std::string Utf8ToGbk(std::string_view utf8);
// GBK bytes to UTF-8. A byte sequence that is not GBK becomes U+FFFD.
std::string GbkToUtf8(std::string_view gbk);
// Appends the UTF-8 form of a code point (one to four bytes).
void AppendUtf8(std::string& out, char32_t c);
// True when the text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);
// The text with every byte that is not part of a well-formed UTF-8 sequence
// replaced by U+FFFD (as browsers read such bytes); valid text comes back
// unchanged. Feed texts, database rows and captions pass it wherever bytes
// of unknown origin become text.
std::string ToValidUtf8(std::string_view text);
// Converts between any two encodings iconv knows, replacing what cannot be
// converted with the given replacement (already in the target encoding).
// Returns false only when iconv does not know one of the encodings.
bool ConvertEncoding(std::string_view in, const char* from, const char* to,
                     std::string_view replacement, std::string& out);
