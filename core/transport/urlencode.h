// Percent-encoding of a text for a search or media address.
//
// Both encoders also escape every ASCII character outside the unreserved set
// (letters, digits, "-", "_", ".", "~"), so that a search term holding "&",
// "=", "#", "%", "+" or "/" stays one parameter value and cannot change the
// address it is put into.
#pragma once

#include <string>
#include <string_view>

// The UTF-8 bytes of the text as "%xx" (lower-case hex); blanks become "%20".
std::string UrlEncodeUtf8(std::string_view utf8);
// The code page 936 bytes of the text, form-encoded: white space becomes "+",
// every other escaped byte "%XX" (upper-case hex).
std::string UrlEncodeAnsi(std::string_view utf8);
