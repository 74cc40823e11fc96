/*
 * Reads and writes text files, converting between the file's encoding and UTF-8. Opening decides
 * from the flags and the first two bytes whether the file is read as UTF-16; ReadString then
 * either assembles 16-bit units or gathers bytes and converts them by the code page. The code page
 * is consulted at each such call, so it must be set before the first line is handled. WriteString
 * goes the other way, steered by the flags kept at opening. The free functions at the end convert
 * text in memory with the same helpers.
 */
#include "core/files/unicodefile.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/codepage.h"

namespace {

// iconv's name of a code page; nullptr when we do not know it.
const char* CodePageName(int codePage) {
    switch (codePage) {
        case -1:
        case 65001:
            return "UTF-8";
        case 936:
            return "CP936";
        case 950:
            return "BIG5";
        case 1252:
            return "CP1252";
        case 28591:
            return "ISO-8859-1";
        case 20127:
            return "ASCII";
        case 1200:
            return "UTF-16LE";
        case 1201:
            return "UTF-16BE";
        default:
            return nullptr;
    }
}

// UTF-16 to UTF-8; a lone surrogate becomes "#".
std::string Utf16ToUtf8(std::u16string_view w) {
    std::string out;
    // Three bytes a unit is the upper bound: a lone unit needs at most three, a surrogate pair
    // four for two units.
    out.reserve(w.size() * 3);
    for (size_t i = 0; i < w.size(); ++i) {
        const char16_t u = w[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 &&
            w[i + 1] <= 0xDFFF) {
            // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600.
            AppendUtf8(out,
                       0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (w[i + 1] - 0xDC00));
            // The low half is used up as well; without this step it would come round again as a
            // lone surrogate and add a "#".
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out += '#';
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

// UTF-8 to UTF-16; a byte that starts no well-formed character becomes "#".
std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte's top bits give the length; a continuation byte or an impossible lead
        // gives 0.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // The length test comes first, so the decoding below cannot run past the end. Only one
        // byte is skipped on failure, so a cut-off E4 B8 at the end becomes "##" and a good
        // character after a bad byte is still found.
        if (len == 0 || i + len > s.size() || !IsValidUtf8(s.substr(i, len))) {
            out += u'#';
            ++i;
            continue;
        }
        // Keeps the lead byte's payload bits, then adds six from each following byte: E4 B8 AD
        // goes 4, 0x138, 0x4E2D.
        char32_t cp = len == 1 ? c : len == 2 ? c & 31 : len == 3 ? c & 15 : c & 7;
        for (size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 63);
        if (cp >= 0x10000) {
            // Beyond 16 bits the value is split into a surrogate pair: 0x1F600 leaves 0xF600,
            // whose upper ten bits give D83D and lower ten DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += len;
    }
    return out;
}

// 8-bit text of a code page to UTF-8, "#" for what the code page cannot read.
bool CodePageToUtf8(std::string_view text, int codePage, std::string& out) {
    const char* name = CodePageName(codePage);
    if (!name) return false;
    return ConvertEncoding(text, name, "UTF-8", "#", out);
}

bool Utf8ToCodePage(std::string_view text, int codePage, std::string& out) {
    const char* name = CodePageName(codePage);
    if (!name) return false;
    return ConvertEncoding(text, "UTF-8", name, "#", out);
}

// Removes one line end at most, so of two trailing line feeds the first stays.
void StripLineEnd(std::string& line) {
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
        line.resize(line.size() - 2);
    else if (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
}

}  // namespace

CUnicodeStdioFile::~CUnicodeStdioFile() {
    Close();
}

void CUnicodeStdioFile::Close() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
}

BOOL CUnicodeStdioFile::IsUnicodeFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return FALSE;
    unsigned char b[2];
    const size_t n = std::fread(b, 1, 2, f);
    std::fclose(f);
    return n == 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF)) ? TRUE
                                                                                        : FALSE;
}

void CUnicodeStdioFile::AdjustOpenFlags(const std::string& path, UINT& flags) {
    m_unicode = false;
    m_bigEndian = false;
    // modeRead is 0 and cannot be tested for, so reading is recognised by the absence of the
    // create and write flags.
    if ((flags & typeText) && !(flags & (modeCreate | modeWrite | modeReadWrite))) {
        m_unicode = IsUnicodeFile(path) != FALSE;
        if (m_unicode) {
            flags = (flags & ~static_cast<UINT>(typeText)) | typeBinary;
            std::FILE* f = std::fopen(path.c_str(), "rb");
            if (f) {
                // IsUnicodeFile has already accepted the mark, so the first byte alone settles the
                // order: FE is big-endian, FF little-endian.
                m_bigEndian = std::fgetc(f) == 0xFE;
                std::fclose(f);
            }
        }
    }
    // WriteString looks for modeUnicode in this copy after the file is open.
    m_openFlags = flags;
}

BOOL CUnicodeStdioFile::Open(const std::string& path, UINT flags, int* error) {
    Close();
    m_error = false;
    // The mark is examined through separate handles, so the stream opened below still stands at
    // position 0, where ReadUnicodeLine expects to skip it.
    AdjustOpenFlags(path, flags);
    const char* mode;
    if (flags & modeReadWrite)
        mode = (flags & modeCreate) && !(flags & modeNoTruncate) ? "w+b" : "r+b";
    else if (flags & modeWrite)
        mode = (flags & modeCreate) && !(flags & modeNoTruncate) ? "wb" : "r+b";
    else
        mode = "rb";
    m_file = std::fopen(path.c_str(), mode);
    // "r+b" keeps the old contents but fails on a missing file. Create with no-truncate therefore
    // tries it first and falls back to a creating mode only when that fails.
    if (!m_file && (flags & modeCreate) && (flags & modeNoTruncate))
        m_file = std::fopen(path.c_str(), (flags & modeReadWrite) ? "w+b" : "wb");
    if (!m_file) {
        if (error) *error = errno;
        return FALSE;
    }
    // A folder opens like a file here, but it is none.
    struct stat st;
    if (fstat(fileno(m_file), &st) != 0 || S_ISDIR(st.st_mode)) {
        Close();
        if (error) *error = EISDIR;
        return FALSE;
    }
    m_path = path;
    return TRUE;
}

BOOL CUnicodeStdioFile::HasUtf8Bom() {
    if (!m_file) return FALSE;
    // Moves the position in either case, so call it before reading lines. ReadString does not skip
    // this mark itself.
    std::rewind(m_file);
    unsigned char b[3];
    if (std::fread(b, 1, 3, m_file) == 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return TRUE;
    std::rewind(m_file);
    return FALSE;
}

BOOL CUnicodeStdioFile::ReadUnicodeLine(std::string& line) {
    // Position 0 means no line has been read yet, so the two bytes there are the byte-order mark
    // and not text.
    if (std::ftell(m_file) == 0) {
        unsigned char bom[2];
        if (std::fread(bom, 1, 2, m_file) != 2) return FALSE;
    }
    std::u16string units;
    for (;;) {
        const int a = std::fgetc(m_file);
        if (a == EOF) break;
        const int b = std::fgetc(m_file);
        if (b == EOF) break;  // an odd last byte is no character
        // The bytes 2D 4E in a little-endian file and 4E 2D in a big-endian one both give 0x4E2D.
        const char16_t u = static_cast<char16_t>(m_bigEndian ? (a << 8) | b : (b << 8) | a);
        units += u;
        if (u == u'\n') break;
    }
    if (std::ferror(m_file)) {
        m_error = true;
        return FALSE;
    }
    // The line feed is kept among the units, so a blank line is not empty here; only the end of
    // the file is.
    if (units.empty()) return FALSE;
    line = Utf16ToUtf8(units);
    return TRUE;
}

BOOL CUnicodeStdioFile::ReadString(std::string& line) {
    if (!m_file) return FALSE;
    if (m_unicode) {
        if (!ReadUnicodeLine(line)) return FALSE;
        StripLineEnd(line);
        return TRUE;
    }
    std::string bytes;
    // Tells a blank line from the end of the file: "a\n\nb" yields "a", "", "b" and then FALSE,
    // and a final line feed adds no extra line.
    bool any = false;
    for (;;) {
        const int c = std::fgetc(m_file);
        if (c == EOF) break;
        any = true;
        if (c == '\n') break;
        bytes += static_cast<char>(c);
    }
    if (std::ferror(m_file)) {
        m_error = true;
        return FALSE;
    }
    if (!any) return FALSE;
    std::string converted;
    // Converts the whole line at once so that multi-byte characters stay together. An unknown code
    // page hands the bytes over unchanged.
    if (CodePageToUtf8(bytes, m_codePage, converted))
        line = std::move(converted);
    else
        line = std::move(bytes);
    StripLineEnd(line);
    return TRUE;
}

BOOL CUnicodeStdioFile::WriteString(std::string_view text) {
    if (!m_file) return FALSE;
    std::string bytes;
    if (m_openFlags & modeUnicode) {
        // The mark goes out only at position 0, so later calls append plain text. Each call
        // converts its text alone: a character split over two calls turns into "#" marks.
        if (std::ftell(m_file) == 0) bytes = "\xFF\xFE";
        for (char16_t u : Utf8ToUtf16(text)) {
            bytes += static_cast<char>(u & 0xFF);
            bytes += static_cast<char>(u >> 8);
        }
    } else if (m_codePage != -1 && m_codePage != 65001) {
        if (!Utf8ToCodePage(text, m_codePage, bytes)) bytes.assign(text);
    } else {
        bytes.assign(text);
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) {
        m_error = true;
        return FALSE;
    }
    return TRUE;
}

int GetUserAnsiCodePage() {
    return 65001;
}

int AnsiToWide(std::string_view text, std::u16string& wide, int codePage) {
    wide.clear();
    std::string utf8;
    if (!CodePageToUtf8(text, codePage, utf8)) return 0;
    wide = Utf8ToUtf16(utf8);
    // Counts 16-bit units, so a character outside the basic plane counts as two.
    return static_cast<int>(wide.size());
}

int WideToAnsi(std::u16string_view wide, std::string& text, int codePage) {
    text.clear();
    const std::string utf8 = Utf16ToUtf8(wide);
    if (codePage == -1 || codePage == 65001) {
        text = utf8;
    } else if (!Utf8ToCodePage(utf8, codePage, text)) {
        return 0;
    }
    return static_cast<int>(text.size());
}

int WideToAnsiLength(std::u16string_view wide, int codePage) {
    // Runs the full conversion just to measure it; an empty text or an unknown code page gives 1,
    // the terminating zero alone.
    std::string text;
    return WideToAnsi(wide, text, codePage) + 1;
}
