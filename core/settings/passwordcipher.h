// The reversible cipher in which earlier versions kept the password, log-on
// identifier and network password in the settings rows: the code page 936
// bytes of a text combined by exclusive or with a key (followed by its
// terminating zero, so the cycle is the key length plus one) and written as
// upper-case hexadecimal.
//
// It is no protection against anyone who can read the file and knows the
// key, so nothing is written with it any more: it only reads such rows once,
// when their secrets move to the Secret Service (core/settings/secretstore.h).
#pragma once

#include <string>
#include <string_view>

#include "platform/wintypes.h"

// The key of EncodePassword/DecodePassword. It is a setting of the program:
// the default is the key every earlier database was written with.
constexpr const char* kDefaultPasswordKey = "plorick-tavu";

// The key in use (UTF-8 text).
std::string GetPasswordKey();
// Replaces the key; an empty key is refused (FALSE) and the old key stays.
BOOL SetPasswordKey(const std::string& key);
// Where the key setting is kept: the text value "PasswordKey" of the current
// user's registry key Software\Quorvel\Settings. Changing it makes values
// stored under the old key unreadable as such.
constexpr const char* kPasswordKeyRegKey = "Software\\Quorvel\\Settings";
constexpr const char* kPasswordKeyRegValue = "PasswordKey";
// Start-up step: takes the key from the setting. A missing or empty value
// keeps the default key and returns FALSE.
BOOL LoadPasswordKey();

// Byte-level steps: the key bytes (without a terminator; the zero is added to
// the cycle here) and the data bytes. Decoding reads pairs of "0"-"9"/"A"-"F"
// (a last odd character is ignored) and fails on any other character. The
// whole length is decoded: a byte that comes out as zero is kept, so a secret
// whose byte equals the key byte at its position is not cut short.
std::string XorHexEncodeBytes(std::string_view keyBytes, std::string_view data);
BOOL XorHexDecodeBytes(std::string_view keyBytes, std::string_view hex, std::string& data);

// The cipher steps on texts: both key and text are UTF-8 and are combined as
// their code page 936 bytes. An empty text gives an empty result (TRUE).
BOOL XorHexEncode(const std::string& key, const std::string& text, std::string& out);
BOOL XorHexDecode(const std::string& key, const std::string& text, std::string& out);

// The steps with the configured key; when a step fails the input is returned
// unchanged, so a value that is not upper-case hexadecimal is taken as it is.
std::string EncodePassword(const std::string& text);
std::string DecodePassword(const std::string& text);
