/*
 * Turns text into upper-case hexadecimal by exclusive or with a repeating key, and back. The text
 * steps convert to code page 936 and leave the arithmetic to the byte steps; EncodePassword and
 * DecodePassword add the shared key, which a mutex guards. LoadPasswordKey has to run before them
 * if the registry setting is to count.
 */
#include "core/settings/passwordcipher.h"

#include <mutex>

#include "platform/codepage.h"
#include "platform/registry.h"

namespace {

std::mutex g_keyMutex;
std::string g_key = kDefaultPasswordKey;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // lower case is not the stored form
}

}  // namespace

std::string GetPasswordKey() {
    std::lock_guard<std::mutex> lock(g_keyMutex);
    return g_key;
}

BOOL SetPasswordKey(const std::string& key) {
    // Refusing an empty key keeps g_key non-empty, which the text steps need for any non-empty
    // text.
    if (key.empty()) return FALSE;
    std::lock_guard<std::mutex> lock(g_keyMutex);
    g_key = key;
    return TRUE;
}

BOOL LoadPasswordKey() {
    CRegKey key;
    if (key.Open(HKEY_CURRENT_USER, kPasswordKeyRegKey) != ERROR_SUCCESS) return FALSE;
    std::string value;
    if (key.QueryStringValue(kPasswordKeyRegValue, value) != ERROR_SUCCESS) return FALSE;
    return SetPasswordKey(value);
}

std::string XorHexEncodeBytes(std::string_view keyBytes, std::string_view data) {
    static const char kDigits[] = "0123456789ABCDEF";
    const size_t cycle = keyBytes.size() + 1;  // the key's terminating zero counts
    std::string out;
    out.reserve(data.size() * 2);
    for (size_t i = 0; i < data.size(); ++i) {
        // With the key "AB" the cycle is 3, so "xyz" becomes 39 3B 7A: the third byte meets the
        // zero and passes unchanged.
        size_t k = i % cycle;
        unsigned char keyByte = k < keyBytes.size() ? static_cast<unsigned char>(keyBytes[k]) : 0;
        unsigned char b = static_cast<unsigned char>(data[i]) ^ keyByte;
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
    return out;
}

BOOL XorHexDecodeBytes(std::string_view keyBytes, std::string_view hex, std::string& data) {
    const size_t cycle = keyBytes.size() + 1;
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        int hi = HexValue(hex[i]);
        int lo = HexValue(hex[i + 1]);
        // The result is gathered in a local string, so data keeps its old value on failure.
        if (hi < 0 || lo < 0) return FALSE;
        // Two digits make one byte, so the key position follows i / 2: the digits at 4 and 5
        // belong to byte 2.
        size_t k = (i / 2) % cycle;
        unsigned char keyByte = k < keyBytes.size() ? static_cast<unsigned char>(keyBytes[k]) : 0;
        out.push_back(static_cast<char>(static_cast<unsigned char>(hi << 4 | lo) ^ keyByte));
    }
    data = std::move(out);
    return TRUE;
}

BOOL XorHexEncode(const std::string& key, const std::string& text, std::string& out) {
    if (text.empty()) {
        out.clear();
        return TRUE;
    }
    if (key.empty()) return FALSE;
    // The cycle counts code page 936 bytes, not characters, so key and text are both converted
    // first.
    out = XorHexEncodeBytes(Utf8ToGbk(key), Utf8ToGbk(text));
    return TRUE;
}

BOOL XorHexDecode(const std::string& key, const std::string& text, std::string& out) {
    if (text.empty()) {
        out.clear();
        return TRUE;
    }
    if (key.empty()) return FALSE;
    std::string bytes;
    if (!XorHexDecodeBytes(Utf8ToGbk(key), text, bytes)) return FALSE;
    out = GbkToUtf8(bytes);
    return TRUE;
}

std::string EncodePassword(const std::string& text) {
    std::string out;
    if (!XorHexEncode(GetPasswordKey(), text, out)) return text;
    return out;
}

std::string DecodePassword(const std::string& text) {
    std::string out;
    // "abcd" fails on its lower case and comes back as it is, while plain text that happens to
    // look like "ABCD" is decoded.
    if (!XorHexDecode(GetPasswordKey(), text, out)) return text;
    return out;
}
