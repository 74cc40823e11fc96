/*
 * Both encoders walk their bytes once, copying unreserved ones and escaping the rest through one
 * helper; they differ in byte encoding, digit table and white space.
 */
#include "core/transport/urlencode.h"

#include "platform/codepage.h"

namespace {

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

void AppendEscaped(std::string& out, unsigned char c, const char* digits) {
    out += '%';
    // Byte 0xE4 gives indexes 14 and 4; a signed char would make the first one negative.
    out += digits[c >> 4];
    out += digits[c & 15];
}

}  // namespace

std::string UrlEncodeUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() * 3);
    for (unsigned char c : utf8) {
        if (IsUnreserved(c))
            out += static_cast<char>(c);
        else
            AppendEscaped(out, c, "0123456789abcdef");
    }
    return out;
}

std::string UrlEncodeAnsi(std::string_view utf8) {
    const std::string gbk = Utf8ToGbk(utf8);
    std::string out;
    // At worst each byte becomes three, counted on the converted bytes because their number can
    // differ from the UTF-8 input's.
    out.reserve(gbk.size() * 3);
    for (unsigned char c : gbk) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r')
            out += '+';
        else if (IsUnreserved(c))
            out += static_cast<char>(c);
        else
            AppendEscaped(out, c, "0123456789ABCDEF");
    }
    return out;
}
