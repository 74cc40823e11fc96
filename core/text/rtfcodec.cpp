/*
 * Converts a rich document to RTF and back. WriteRtf turns the pieces into a body while gathering
 * the faces and colours it uses, then puts the tables in front. CRtfReader walks the input once,
 * keeping a state per open group that each closing brace restores. Text bytes wait in m_bytes
 * until Flush decodes them, which has to happen before a change of format, destination or group,
 * or the bytes would get the wrong one. Pictures gather in m_pict and are appended when their
 * group ends.
 */
#include "core/text/rtfcodec.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "core/text/windows1252.h"
#include "platform/codepage.h"

namespace {

// ---- Writing ----

void AppendRtfGbk(std::string& out, std::string_view utf8) {
    static const char kHex[] = "0123456789abcdef";
    // Works on GBK bytes, so a two-byte character becomes two escapes: D6 D0 is written as
    // \'d6\'d0. The semicolon is escaped because it ends an entry of the font table.
    for (unsigned char b : Utf8ToGbk(utf8)) {
        if (b >= 0x80 || b == '\\' || b == '{' || b == '}' || b == ';') {
            out += "\\'";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += static_cast<char>(b);
        }
    }
}

// Decodes one UTF-8 character at i; U+FFFD for a damaged byte.
char32_t RtfNextUtf8(std::string_view s, std::size_t& i) {
    // i must be below the size. It advances by at least one byte, so a loop over a damaged text
    // still ends.
    const unsigned char b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80) return b;
    const int n = (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : 0;
    // On damage i stays just past the lead byte, and the bytes after it are tried as characters of
    // their own.
    if (n == 0 || i + n > s.size()) return 0xFFFD;
    char32_t c = b & (0x3F >> n);
    for (int k = 0; k < n; ++k) {
        const unsigned char t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (t & 0x3F);
    }
    i += n;
    return c;
}

// Writes plain ASCII, so the result does not depend on a code page.
void AppendRtfText(std::string& out, std::string_view utf8) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        const char32_t c = RtfNextUtf8(utf8, i);
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t') {
            // The space ends the control word and is not text; without it a following letter would
            // join the word.
            out += "\\tab ";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            // Other control characters have no place in a note.
        } else if (c < 0x10000) {
            out += "\\u" + std::to_string(static_cast<int16_t>(c)) + "?";
        } else {
            const char32_t v = c - 0x10000;
            out += "\\u" + std::to_string(static_cast<int16_t>(0xD800 + (v >> 10))) + "?";
            out += "\\u" + std::to_string(static_cast<int16_t>(0xDC00 + (v & 0x3FF))) + "?";
        }
    }
}

}  // namespace

// The body is made first because the font and colour tables stand before it in the output but are
// filled only as the runs are met.
std::string WriteRtf(const CRichDocument& doc) {
    // Index 0 is the empty face, the document's default as \deff0 says.
    std::vector<std::string> faces{""};
    std::vector<COLORREF> colors;
    auto faceIndex = [&](const std::string& face) {
        auto it = std::find(faces.begin(), faces.end(), face);
        if (it != faces.end()) return static_cast<int>(it - faces.begin());
        faces.push_back(face);
        return static_cast<int>(faces.size() - 1);
    };
    // Index 0 means automatic, so real colours count from 1 and the position in the vector is one
    // less. The mask drops the high byte, which the table cannot express.
    auto colorIndex = [&](COLORREF c) {
        if (c == kRichAutoColor) return 0;
        c &= 0xFFFFFF;
        auto it = std::find(colors.begin(), colors.end(), c);
        if (it != colors.end()) return static_cast<int>(it - colors.begin()) + 1;
        colors.push_back(c);
        return static_cast<int>(colors.size());
    };
    std::string body;
    for (const CRichPiece& p : doc.Pieces()) {
        switch (p.kind) {
            case CRichPiece::Kind::Text: {
                const CRichCharFormat& f = p.format;
                // Each run is a group of its own, so its formatting ends at the brace and no word
                // is needed to switch it off.
                body += "{\\f" + std::to_string(faceIndex(f.face)) + "\\fs" +
                        std::to_string(std::max(1, f.halfPoints));
                if (f.bold) body += "\\b";
                if (f.italic) body += "\\i";
                if (f.underline) body += "\\ul";
                body += "\\cf" + std::to_string(colorIndex(f.color)) + " ";
                AppendRtfText(body, p.text);
                body += "}";
                break;
            }
            case CRichPiece::Kind::Paragraph:
                body += "\\par\r\n";
                break;
            case CRichPiece::Kind::Picture: {
                static const char kHex[] = "0123456789abcdef";
                body += "{\\pict";
                body += p.picture == CRichPictureKind::Png ? "\\pngblip" : "\\jpegblip";
                // picw and pich carry pixels, the goals twips at 15 to the pixel: a width of 100
                // gives \picwgoal1500.
                body += "\\picw" + std::to_string(p.width) + "\\pich" + std::to_string(p.height) +
                        "\\picwgoal" + std::to_string(p.width * 15) + "\\pichgoal" +
                        std::to_string(p.height * 15) + "\r\n";
                for (std::size_t i = 0; i < p.data.size(); ++i) {
                    body += kHex[p.data[i] >> 4];
                    body += kHex[p.data[i] & 15];
                    // Breaks the line after each 64 bytes, or 128 digits; the reader passes over
                    // line ends.
                    if (i % 64 == 63) body += "\r\n";
                }
                body += "}";
                break;
            }
        }
    }
    std::string out = "{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1{\\fonttbl";
    for (std::size_t i = 0; i < faces.size(); ++i) {
        // Charset 134 makes the reader decode the name as GBK, matching AppendRtfGbk.
        out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset134 ";
        AppendRtfGbk(out, faces[i]);
        out += ";}";
    }
    // The lone semicolon is entry 0, the automatic colour, which keeps later entries at the
    // numbers colorIndex gave out.
    out += "}\r\n{\\colortbl ;";
    for (COLORREF c : colors)
        out += "\\red" + std::to_string(c & 0xFF) + "\\green" + std::to_string((c >> 8) & 0xFF) +
               "\\blue" + std::to_string((c >> 16) & 0xFF) + ";";
    out += "}\r\n\\pard ";
    out += body;
    out += "}\r\n";
    return out;
}

// ---- Reading ----

namespace {

// Where incoming bytes and control words go. Skip discards text and lasts until the brace that
// closes the group.
enum class RtfDest { Normal, Skip, FontTable, ColorTable, Picture };

// What an opening brace saves and the matching closing brace restores. A new group starts with a
// copy of the outer one's state.
struct RtfReadState {
    RtfDest dest = RtfDest::Normal;
    CRichCharFormat format;
    int font = -1;  // index into the font table; -1 the default
    int uc = 1;
    // Picture destination.
    int pictKind = -1;  // 0 PNG, 1 JPEG, -1 a kind this reader drops
    // picw and pich are taken as pixels, the goals as twips; zero means not given.
    int picw = 0, pich = 0, picwgoal = 0, pichgoal = 0;
};

// A charset of -1 means none was given, and the document's code page applies.
struct RtfFontEntry {
    std::string name;
    int charset = -1;
};

// Destinations whose contents are never shown (or never trusted): skipped
// whole, as are all starred ones.
bool IsRtfSkippedDestination(std::string_view w) {
    // Compared by exact case, whole words only.
    static const char* const kWords[] = {"stylesheet",
                                         "info",
                                         "header",
                                         "headerl",
                                         "headerr",
                                         "headerf",
                                         "footer",
                                         "footerl",
                                         "footerr",
                                         "footerf",
                                         "footnote",
                                         "object",
                                         "objdata",
                                         "nonshppict",
                                         "listtable",
                                         "listoverridetable",
                                         "revtbl",
                                         "rsidtbl",
                                         "generator",
                                         "themedata",
                                         "colorschememapping",
                                         "datastore",
                                         "latentstyles",
                                         "filetbl",
                                         "pgdsctbl",
                                         "xe",
                                         "tc",
                                         "private",
                                         "fldinst",
                                         "bkmkstart",
                                         "bkmkend",
                                         "author",
                                         "title",
                                         "subject",
                                         "operator",
                                         "comment",
                                         "doccomm",
                                         "keywords",
                                         "company",
                                         "template",
                                         "buptim",
                                         "creatim",
                                         "revtim",
                                         "printim",
                                         "userprops",
                                         "xmlnstbl",
                                         "mmathPr",
                                         "result",
                                         "shp",
                                         "shpinst",
                                         "sp",
                                         "sn",
                                         "sv",
                                         "do",
                                         "atnid",
                                         "atnauthor",
                                         "annotation",
                                         "pn"};
    for (const char* k : kWords)
        if (w == k) return true;
    return false;
}

// Serves one document: Run is called once and the members start from their initial values.
class CRtfReader {
public:
    CRtfReader(std::string_view in, CRichDocument& doc) : m_in(in), m_doc(doc) {}

    BOOL Run(std::string* error) {
        std::size_t i = 0;
        while (i < m_in.size() &&
               (m_in[i] == ' ' || m_in[i] == '\r' || m_in[i] == '\n' || m_in[i] == '\t'))
            ++i;
        // Only white space may stand before the opening; a document that fails here adds nothing
        // to doc.
        if (m_in.substr(i, 5) != "{\\rtf") return Fail(error, "not an RTF document");
        m_pos = i;
        while (m_pos < m_in.size()) {
            const char c = m_in[m_pos];
            if (c == '{') {
                // The waiting bytes belong to the outer group, so they go out before the new one
                // starts.
                Flush();
                ++m_pos;
                // Bounds the stack, which otherwise would grow with each brace of the input.
                if (m_stack.size() >= static_cast<std::size_t>(kMaxRtfDepth))
                    return Fail(error, "groups nest too deep");
                m_stack.push_back(m_state);
                // Fallback characters still to be skipped do not reach across a brace.
                m_skipCount = 0;
                m_groupStart = true;
                continue;
            }
            if (c == '}') {
                Flush();
                ++m_pos;
                if (m_stack.empty()) continue;  // a stray brace
                // Must run before the pop, as it compares the ending group's state with the one
                // below it on the stack.
                EndGroup();
                m_state = m_stack.back();
                m_stack.pop_back();
                m_skipCount = 0;
                m_groupStart = false;
                // The outermost group has closed; whatever follows it is ignored.
                if (m_stack.empty()) {
                    m_closed = true;
                    break;
                }
                continue;
            }
            if (c == '\\') {
                ControlWord();
                continue;
            }
            ++m_pos;
            // Bare line ends only wrap the file; breaks in the text come from control words.
            if (c == '\r' || c == '\n') continue;
            m_groupStart = false;
            if (m_skipCount > 0) {
                --m_skipCount;
                continue;
            }
            Byte(static_cast<unsigned char>(c));
        }
        Flush();
        // The pieces read so far stay in the document even though the result is FALSE.
        if (!m_closed) return Fail(error, "the document ends before its last group closes");
        return TRUE;
    }

private:
    static BOOL Fail(std::string* error, const char* why) {
        if (error) *error = why;
        return FALSE;
    }

    // A byte of text (literal or \'hh) of the current destination.
    void Byte(unsigned char b) {
        switch (m_state.dest) {
            case RtfDest::Normal:
                // Bytes are gathered, not decoded one by one, because a GBK character takes two of
                // them, often as two separate escapes.
                if (b >= 0x20 || b == '\t' || b >= 0x80) m_bytes.push_back(static_cast<char>(b));
                break;
            case RtfDest::FontTable:
                // A face name holds no control characters.
                if (b == ';') {
                    FinishFont();
                } else if (b >= 0x20) {
                    m_fontName.push_back(static_cast<char>(b));
                }
                break;
            case RtfDest::ColorTable:
                if (b == ';') {
                    // An entry without components is automatic. From ";\red255\green0\blue0;" come
                    // two entries: automatic, then 0x0000FF.
                    m_colors.push_back(m_colorSet ? m_color : kRichAutoColor);
                    m_color = 0;
                    m_colorSet = false;
                }
                break;
            case RtfDest::Picture:
                // Digits count only once a PNG or JPEG word has been seen; other kinds are dropped
                // here.
                if (m_state.pictKind >= 0) HexDigit(b);
                break;
            case RtfDest::Skip:
                break;
        }
    }

    // Joins digits in pairs, high one first: "8" waits in m_halfByte and "9" completes 0x89. Other
    // characters, such as line ends, are passed over and do not break a pair.
    void HexDigit(unsigned char b) {
        int v;
        if (b >= '0' && b <= '9')
            v = b - '0';
        else if (b >= 'a' && b <= 'f')
            v = b - 'a' + 10;
        else if (b >= 'A' && b <= 'F')
            v = b - 'A' + 10;
        else
            return;
        if (m_pictTooLarge) return;
        if (m_halfByte < 0) {
            m_halfByte = v;
            return;
        }
        // A picture past the limit is dropped whole, since a cut one would be of no use. The flag
        // keeps later digits from starting it anew.
        if (m_pict.size() >= kMaxRtfPictureBytes) {
            m_pictTooLarge = true;
            m_pict.clear();
            return;
        }
        m_pict.push_back(static_cast<BYTE>(m_halfByte << 4 | v));
        m_halfByte = -1;
    }

    // Charset 0 is Western, the four East Asian ones listed go to 936, and an unknown font or
    // charset falls back to \ansicpg, or 936 without it.
    int Codepage(int font) const {
        auto it = m_fonts.find(font);
        const int charset = it == m_fonts.end() ? -1 : it->second.charset;
        if (charset == 0) return 1252;
        if (charset == 134 || charset == 136 || charset == 129 || charset == 128) return 936;
        return m_codepage;
    }

    std::string Decode(const std::string& bytes, int font) const {
        if (Codepage(font) == 1252) return Windows1252ToUtf8(bytes);
        return GbkToUtf8(bytes);
    }

    // Turns the waiting bytes into text of the document.
    void Flush() {
        // Callers run this before changing format or destination, so the bytes get the font and
        // format that held when they were read.
        if (m_bytes.empty()) return;
        const std::string bytes = std::move(m_bytes);
        // A moved-from string has no guaranteed content, so it is emptied explicitly.
        m_bytes.clear();
        if (m_state.dest != RtfDest::Normal) return;
        AppendUtf8Text(Decode(bytes, m_state.font));
    }

    // The face is looked up when text is appended, not at \f, so m_state needs only the number.
    // Font -1 means \deff, and a number missing from the table gives the default face.
    CRichCharFormat CurrentFormat() const {
        CRichCharFormat f = m_state.format;
        auto it = m_fonts.find(m_state.font < 0 ? m_deff : m_state.font);
        f.face = it == m_fonts.end() ? std::string() : it->second.name;
        return f;
    }

    void AppendUtf8Text(const std::string& text) {
        if (text.empty() || m_state.dest != RtfDest::Normal) return;
        m_doc.AppendText(text, CurrentFormat());
    }

    // Ends one font table entry. The name is decoded only now, because the charset that decides
    // how comes with the entry's control words.
    void FinishFont() {
        std::string name = Decode(m_fontName, m_fontNumber);
        m_fontName.clear();
        while (!name.empty() && name.back() == ' ') name.pop_back();
        while (!name.empty() && name.front() == ' ') name.erase(0, 1);
        // A name before the first \f has no number to go under and is dropped.
        if (m_fontNumber >= 0) m_fonts[m_fontNumber].name = name;
    }

    void EndGroup() {
        // The last entry may lack its semicolon; the brace ends it then.
        if (m_state.dest == RtfDest::FontTable && !m_fontName.empty()) FinishFont();
        // A group nested within a picture also ends with this destination; only the one whose
        // parent is not a picture closes the picture.
        if (m_state.dest == RtfDest::Picture && !m_stack.empty() &&
            m_stack.back().dest != RtfDest::Picture) {
            if (m_state.pictKind >= 0 && !m_pictTooLarge && !m_pict.empty()) {
                // The goal wins when given: 1500 twips are 100 pixels. Without it picw is used as
                // it stands.
                const int w = m_state.picwgoal > 0 ? m_state.picwgoal / 15 : m_state.picw;
                const int h = m_state.pichgoal > 0 ? m_state.pichgoal / 15 : m_state.pich;
                m_doc.AppendPicture(
                    m_state.pictKind == 0 ? CRichPictureKind::Png : CRichPictureKind::Jpeg,
                    std::move(m_pict), w, h);
            }
            m_pict.clear();
            m_pictTooLarge = false;
            m_halfByte = -1;
        }
    }

    void Unicode(long value) {
        // Bytes read earlier go out first, so that the character lands behind them.
        Flush();
        // \uN is a signed 16-bit number; one outside that names no character.
        char32_t c = value < -32768 || value > 65535
                         ? 0xFFFD
                         : static_cast<char32_t>(value < 0 ? value + 65536 : value);
        if (c >= 0xD800 && c <= 0xDBFF) {
            m_highSurrogate = c;
        } else {
            if (c >= 0xDC00 && c <= 0xDFFF) {
                // A low half without a held high one becomes U+FFFD.
                c = m_highSurrogate ? 0x10000 + ((m_highSurrogate - 0xD800) << 10) + (c - 0xDC00)
                                    : 0xFFFD;
            }
            m_highSurrogate = 0;
            std::string s;
            // Other control characters leave s empty and add nothing.
            if (c >= 0x20 || c == '\t') AppendUtf8(s, c);
            if (m_state.dest == RtfDest::Normal) {
                AppendUtf8Text(s);
            } else if (m_state.dest == RtfDest::FontTable && c != '\t') {
                // Font names in \u form: kept as UTF-8 bytes would not decode
                // as the font's code page, so go through GBK.
                m_fontName += Utf8ToGbk(s);
            }
        }
        // Set for the held high half as well, so the "?" between the two halves is skipped.
        m_skipCount = m_state.uc;
    }

    // Called with m_pos at a backslash, and moves past it and the whole control, with its
    // parameter and delimiter if there are any.
    void ControlWord() {
        ++m_pos;  // the backslash
        if (m_pos >= m_in.size()) return;
        const char c = m_in[m_pos];
        // Whether this is the first thing in its group, which decides below if a star or a starred
        // destination is honoured.
        const bool wasGroupStart = m_groupStart;
        m_groupStart = false;
        if (!IsLetter(c)) {
            ++m_pos;
            if (c == '\'') {
                int hi = m_pos < m_in.size() ? HexValue(m_in[m_pos]) : -1;
                int lo = m_pos + 1 < m_in.size() ? HexValue(m_in[m_pos + 1]) : -1;
                // m_pos already stands behind the quote, so what follows is read as ordinary
                // input.
                if (hi < 0 || lo < 0) return;
                m_pos += 2;
                // A hex escape counts as a single fallback character.
                if (m_skipCount > 0) {
                    --m_skipCount;
                    return;
                }
                Byte(static_cast<unsigned char>(hi << 4 | lo));
                return;
            }
            if (m_skipCount > 0) {
                --m_skipCount;
                return;
            }
            switch (c) {
                case '*':
                    // The star marks the next word as a destination that a reader may skip when it
                    // does not know it.
                    if (wasGroupStart) m_starred = true;
                    m_groupStart = wasGroupStart;  // the destination word follows
                    return;
                case '\\':
                case '{':
                case '}':
                    Byte(static_cast<unsigned char>(c));
                    return;
                case '~':
                    Symbol(0xA0);
                    return;
                case '_':
                    Symbol(0x2011);
                    return;
                // A backslash at the end of a line means the same as \par.
                case '\r':
                case '\n':
                    Word("par", false, 0);
                    return;
                default:
                    return;  // \- and other control symbols show nothing
            }
        }
        // Takes at most 32 letters; the rest of an overlong word is passed over below.
        std::size_t start = m_pos;
        while (m_pos < m_in.size() && IsLetter(m_in[m_pos]) && m_pos - start < 32) ++m_pos;
        std::string_view word = m_in.substr(start, m_pos - start);
        while (m_pos < m_in.size() && IsLetter(m_in[m_pos])) ++m_pos;  // an overlong word
        bool hasParam = false;
        bool negative = false;
        long param = 0;
        // A minus belongs to the number only when a digit follows it; otherwise it is text.
        if (m_pos < m_in.size() && m_in[m_pos] == '-' && m_pos + 1 < m_in.size() &&
            IsDigit(m_in[m_pos + 1])) {
            negative = true;
            ++m_pos;
        }
        int digits = 0;
        while (m_pos < m_in.size() && IsDigit(m_in[m_pos])) {
            // Further digits are consumed but not counted, which keeps the sum within a 64-bit
            // long; the clamp below then makes it fit an int.
            if (digits < 10) param = param * 10 + (m_in[m_pos] - '0');
            ++digits;
            ++m_pos;
            hasParam = true;
        }
        if (negative) param = -param;
        param = std::clamp(param, -2147483647L, 2147483647L);
        // One space ends the word and is swallowed; a second one is text.
        if (m_pos < m_in.size() && m_in[m_pos] == ' ') ++m_pos;
        // Handled before the skip count and the destination checks: the raw bytes may contain
        // braces and backslashes, so they must be jumped over in every state.
        if (word == "bin") {
            Flush();
            const std::size_t n = param > 0 ? static_cast<std::size_t>(param) : 0;
            // A length beyond the end of the input is cut to what remains.
            const std::size_t take = std::min(n, m_in.size() - m_pos);
            if (m_state.dest == RtfDest::Picture && m_state.pictKind >= 0 && !m_pictTooLarge) {
                if (m_pict.size() + take > kMaxRtfPictureBytes) {
                    m_pictTooLarge = true;
                    m_pict.clear();
                } else {
                    m_pict.insert(m_pict.end(), m_in.begin() + m_pos, m_in.begin() + m_pos + take);
                }
            }
            m_pos += take;
            return;
        }
        // A control word, its parameter included, counts as one fallback character.
        if (m_skipCount > 0) {
            --m_skipCount;
            return;
        }
        // The star holds for one word only, so it is cleared before that word is judged.
        const bool starred = m_starred;
        m_starred = false;
        if (wasGroupStart && m_state.dest != RtfDest::Skip) {
            // Leaves the destination unchanged, so the \pict group inside is read. Its counterpart
            // \nonshppict is on the skip list, which keeps the picture from appearing twice.
            if (word == "shppict" && starred) return;  // holds the \pict to show
            // A starred destination other than these three is skipped with its whole group.
            if (starred && word != "pict" && word != "fonttbl" && word != "colortbl") {
                Flush();
                m_state.dest = RtfDest::Skip;
                return;
            }
        }
        // Words in a skipped group change nothing; the closing brace brings back the outer state.
        if (m_state.dest == RtfDest::Skip) return;
        Word(word, hasParam, param);
    }

    // Adds a character given by a control, not by bytes of a code page, so the waiting bytes are
    // decoded apart from it.
    void Symbol(char32_t c) {
        Flush();
        std::string s;
        AppendUtf8(s, c);
        AppendUtf8Text(s);
    }

    void Word(std::string_view w, bool hasParam, long param) {
        // \b and \b1 switch on, \b0 switches off.
        const bool on = !hasParam || param != 0;
        if (w != "u") m_highSurrogate = 0;
        if (m_state.dest == RtfDest::FontTable) {
            if (w == "f") {
                if (!m_fontName.empty()) FinishFont();
                m_fontNumber = static_cast<int>(param);
                // Creates the entry at once, so the font is known even if no charset or name
                // follows.
                m_fonts[m_fontNumber];
            } else if (w == "fcharset" && m_fontNumber >= 0) {
                m_fonts[m_fontNumber].charset = static_cast<int>(param);
            } else if (w == "u") {
                Unicode(param);
            } else if (IsRtfSkippedDestination(w)) {
                m_state.dest = RtfDest::Skip;
            }
            return;
        }
        if (m_state.dest == RtfDest::ColorTable) {
            // Keeps a component within its byte, so it cannot spill into its neighbours.
            const COLORREF v = static_cast<COLORREF>(std::clamp(param, 0L, 255L));
            if (w == "red") {
                // Replaces its own byte only, so the components may come in any order.
                m_color = (m_color & 0xFFFF00) | v;
                m_colorSet = true;
            } else if (w == "green") {
                m_color = (m_color & 0xFF00FF) | v << 8;
                m_colorSet = true;
            } else if (w == "blue") {
                m_color = (m_color & 0x00FFFF) | v << 16;
                m_colorSet = true;
            }
            return;
        }
        if (m_state.dest == RtfDest::Picture) {
            // The kind and sizes live in the group's state; words other than these and the skipped
            // destinations have no effect inside a picture.
            if (w == "pngblip")
                m_state.pictKind = 0;
            else if (w == "jpegblip")
                m_state.pictKind = 1;
            else if (w == "wmetafile" || w == "emfblip" || w == "macpict" || w == "dibitmap" ||
                     w == "wbitmap" || w == "pmmetafile")
                m_state.pictKind = -2;
            else if (w == "picw")
                m_state.picw = ClampSide(param);
            else if (w == "pich")
                m_state.pich = ClampSide(param);
            else if (w == "picwgoal")
                m_state.picwgoal = ClampGoal(param);
            else if (w == "pichgoal")
                m_state.pichgoal = ClampGoal(param);
            else if (IsRtfSkippedDestination(w))
                m_state.dest = RtfDest::Skip;
            return;
        }
        // Normal text.
        if (w == "par" || w == "line" || w == "sect" || w == "page") {
            // The text before the break goes out first, or it would end up behind it.
            Flush();
            m_doc.AppendParagraph(CurrentFormat());
        } else if (w == "tab") {
            Symbol('\t');
        } else if (w == "u") {
            Unicode(param);
            return;
        } else if (w == "uc") {
            // Belongs to the group state, so the closing brace restores the outer count.
            m_state.uc = static_cast<int>(std::clamp(param, 0L, 10L));
        } else if (w == "emdash") {
            Symbol(0x2014);
        } else if (w == "endash") {
            Symbol(0x2013);
        } else if (w == "lquote") {
            Symbol(0x2018);
        } else if (w == "rquote") {
            Symbol(0x2019);
        } else if (w == "ldblquote") {
            Symbol(0x201C);
        } else if (w == "rdblquote") {
            Symbol(0x201D);
        } else if (w == "bullet") {
            Symbol(0x2022);
        } else if (w == "rtf" || w == "ansi" || w == "pard") {
        } else if (w == "ansicpg") {
            // Two code pages are told apart: 1252, and 936 for every other number.
            m_codepage = param == 1252 ? 1252 : 936;
        } else if (w == "deff") {
            m_deff = static_cast<int>(param);
        } else if (w == "fonttbl") {
            // Flush drops its bytes when the destination is not Normal, so it has to run before
            // the switch.
            Flush();
            m_state.dest = RtfDest::FontTable;
        } else if (w == "colortbl") {
            Flush();
            m_state.dest = RtfDest::ColorTable;
            m_colors.clear();
        } else if (w == "pict") {
            Flush();
            m_state.dest = RtfDest::Picture;
            m_state.pictKind = -1;
            // Starts from nothing, so no digits or half byte of an earlier picture get in.
            m_pict.clear();
            m_pictTooLarge = false;
            m_halfByte = -1;
        } else if (IsRtfSkippedDestination(w)) {
            Flush();
            m_state.dest = RtfDest::Skip;
        } else {
            // The new format applies from here on; the waiting text still gets the old one.
            Flush();
            Format(w, hasParam, param, on);
        }
    }

    // Changes only the current group's state. Unknown words end up here too and have no effect.
    void Format(std::string_view w, bool hasParam, long param, bool on) {
        CRichCharFormat& f = m_state.format;
        if (w == "plain") {
            // Back to the defaults of CRichCharFormat, 20 half points and automatic colour
            // included.
            const CRichCharFormat plain;
            f = plain;
            m_state.font = -1;
        } else if (w == "b") {
            f.bold = on;
        } else if (w == "i") {
            f.italic = on;
        } else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "uldash" ||
                   w == "ulth" || w == "ulwave") {
            f.underline = on;
        } else if (w == "ulnone") {
            f.underline = false;
        } else if (w == "f") {
            m_state.font = static_cast<int>(param);
        } else if (w == "fs") {
            // \fs28 is 14 points. A missing, zero or negative size becomes 24, that is 12 points,
            // and 3276 is the upper bound.
            f.halfPoints = hasParam && param > 0 ? static_cast<int>(std::min(param, 3276L)) : 24;
        } else if (w == "cf") {
            // Index 0 and up go straight into m_colors; a negative number counts as 0, and one
            // past the table gives automatic.
            const std::size_t n = param > 0 ? static_cast<std::size_t>(param) : 0;
            f.color = n < m_colors.size() ? m_colors[n] : kRichAutoColor;
        }
    }

    // Limits a side to 1048576 pixels, and a negative one to 0.
    static int ClampSide(long v) { return static_cast<int>(std::clamp(v, 0L, 1L << 20)); }
    // A goal is in twips, 15 to the pixel: the same cap in pixels.
    static int ClampGoal(long v) { return static_cast<int>(std::clamp(v, 0L, 15L << 20)); }
    static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    // -1 for a character that is no hex digit.
    static int HexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // A view and a reference: the input and the document must both outlive the reader.
    std::string_view m_in;
    CRichDocument& m_doc;
    std::size_t m_pos = 0;
    RtfReadState m_state;
    // The saved states of the groups still open, innermost last.
    std::vector<RtfReadState> m_stack;
    bool m_closed = false;
    bool m_groupStart = false;
    bool m_starred = false;
    int m_skipCount = 0;
    // Undecoded text bytes, waiting for Flush.
    std::string m_bytes;
    // The first half of a surrogate pair, or 0 when none is held.
    char32_t m_highSurrogate = 0;
    int m_codepage = 936;
    int m_deff = 0;
    std::map<int, RtfFontEntry> m_fonts;
    int m_fontNumber = -1;
    std::string m_fontName;
    std::vector<COLORREF> m_colors;
    COLORREF m_color = 0;
    bool m_colorSet = false;
    std::vector<BYTE> m_pict;
    bool m_pictTooLarge = false;
    // The first hex digit of a picture byte, or -1 between bytes.
    int m_halfByte = -1;
};

}  // namespace

// Empties the document first, so nothing of its old content survives even a failed read. error may
// be null; it is cleared here and set only on failure.
BOOL ReadRtf(std::string_view rtf, CRichDocument& doc, std::string* error) {
    doc.Clear();
    if (error) error->clear();
    CRtfReader reader(rtf, doc);
    return reader.Run(error);
}
