#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

bool ConvertEncoding(std::string_view in, const char* from, const char* to,
                     std::string_view replacement, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.clear();
    out.reserve(in.size() * 2 + 8);
    char* inp = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char buf[4096];
    auto flushTo = [&](char* end) { out.append(buf, static_cast<size_t>(end - buf)); };
    while (inLeft > 0) {
        char* outp = buf;
        size_t outLeft = sizeof(buf);
        size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
        flushTo(outp);
        if (rc != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // EILSEQ: a character the target cannot hold or a bad input byte;
        // EINVAL: a sequence cut off at the end. Either way skip one input
        // unit and put the replacement in its place.
        size_t skip = 1;
        if (errno == EILSEQ && std::strncmp(from, "UTF-8", 5) == 0) {
            unsigned char c = static_cast<unsigned char>(*inp);
            size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            // Skip a whole well-formed character the target lacks, else one byte.
            bool whole = len > 1 && len <= inLeft;
            for (size_t i = 1; whole && i < len; ++i)
                whole = (static_cast<unsigned char>(inp[i]) & 0xC0) == 0x80;
            skip = whole ? len : 1;
        } else if (std::strncmp(from, "UTF-16", 6) == 0) {
            skip = inLeft >= 2 ? 2 : inLeft;
        }
        out.append(replacement);
        inp += skip;
        inLeft -= skip;
    }
    char* outp = buf;
    size_t outLeft = sizeof(buf);
    iconv(cd, nullptr, nullptr, &outp, &outLeft);
    flushTo(outp);
    iconv_close(cd);
    return true;
}

std::string Utf8ToGbk(std::string_view utf8) {
    std::string out;
    ConvertEncoding(utf8, "UTF-8", "GBK", "?", out);
    return out;
}

std::string GbkToUtf8(std::string_view gbk) {
    std::string out;
    ConvertEncoding(gbk, "GBK", "UTF-8", "\xEF\xBF\xBD", out);
    return out;
}

namespace {

// The length of the well-formed UTF-8 sequence at s[i], or 0 when the bytes
// there are none (a stray or truncated sequence, an overlong form, a
// surrogate, a code point past U+10FFFF, the old 5- and 6-byte forms).
size_t Utf8SequenceAt(std::string_view s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len;
    unsigned int cp;
    if (c < 0x80) {
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (d & 0x3F);
    }
    static const unsigned int minFor[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minFor[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool IsValidUtf8(std::string_view s) {
    // The same rules as Utf8SequenceAt, as the ranges of well-formed bytes:
    // this runs over every text bound into the database, so it does not go
    // through the decoder.
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* const end = p + s.size();
    auto trail = [](unsigned char d, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return d >= lo && d <= hi;
    };
    while (p < end) {
        // Markup is mostly ASCII: eight such bytes are passed at a time.
        if (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char c = *p;
        const std::ptrdiff_t left = end - p;
        if (c < 0x80) {
            ++p;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (left < 2 || !trail(p[1])) return false;
            p += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;  // no overlong form
            const unsigned char hi = c == 0xED ? 0x9F : 0xBF;  // no surrogate
            if (left < 3 || !trail(p[1], lo, hi) || !trail(p[2])) return false;
            p += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;  // no overlong form
            const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
            if (left < 4 || !trail(p[1], lo, hi) || !trail(p[2]) || !trail(p[3])) return false;
            p += 4;
        } else {
            return false;
        }
    }
    return true;
}

std::string ToValidUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const size_t n = Utf8SequenceAt(s, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(s.data() + i, n);
            i += n;
        }
    }
    return out;
}
