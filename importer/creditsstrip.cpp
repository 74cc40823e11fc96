/*
 * Parses the credits' line format and computes from the parsed lines how tall the scrolling strip
 * is. ParseCreditLine turns a string such as those of GetCreditLines into a CCreditLine, whose
 * font and colour numbers are indices into the two tables here. GetStripHeight adds up the heights
 * of the lines, and CCreditsScroll::Step keeps its offset within the height it is given.
 */
#include "importer/creditsstrip.h"

#include <cstdlib>

#include "importer/spaceaddress.h"

namespace {

// atoi stops at the first character that is no digit and gives 0 when there is no number, so a
// malformed index becomes 0, not -1.
int DecimalAt(const std::string& s, size_t from, size_t count) {
    if (from >= s.size()) return 0;
    return std::atoi(s.substr(from, count).c_str());
}

}  // namespace

CCreditLine ParseCreditLine(const std::string& line) {
    CCreditLine l;
    if (line.rfind("B:", 0) == 0) {
        l.kind = CCreditLine::Bitmap;
        l.name = line.substr(2);
    } else if (line.rfind("S:", 0) == 0) {
        l.kind = CCreditLine::Space;
        l.space = std::max(0, DecimalAt(line, 2, std::string::npos));
    } else {
        l.kind = CCreditLine::Text;
        // "02:04:abc" gives font 2, colour 4 and the text "abc"; "-1" in either place gives -1.
        l.font = DecimalAt(line, 0, 2);
        l.colour = DecimalAt(line, 3, 2);
        l.text = line.size() > 6 ? line.substr(6) : std::string();
    }
    return l;
}

std::vector<std::string> GetCreditLines(int clipHeight) {
    return {"S:" + std::to_string(clipHeight),
            "B:IDB_QUORVEL",
            "02:04:反腐败",
            "02:04:惩奸商！",
            "S:30",
            "B:IDB_MSN",
            "00:02:MSN:",
            "S:5:",
            std::string("00:05:") + kMakerContact,
            "S:10",
            "00:02:网站:",
            std::string("00:05:") + kMakerWebSite,
            "S:30"};
}

const std::vector<CCreditFont>& GetCreditFonts() {
    static const std::vector<CCreditFont> fonts{
        {"Arial", 16, 600, false}, {"Arial", 22, 700, false}, {"Times Roman", 32, 900, true}};
    return fonts;
}

const std::vector<COLORREF>& GetCreditColours() {
    // COLORREF keeps red in the low byte: rgb(30, 30, 255) is 0x00FF1E1E.
    auto rgb = [](int r, int g, int b) { return static_cast<COLORREF>(r | (g << 8) | (b << 16)); };
    static const std::vector<COLORREF> colours{
        rgb(180, 0, 180), rgb(250, 250, 250), rgb(50, 50, 50),   rgb(200, 200, 200),
        rgb(200, 50, 50), rgb(30, 30, 255),   rgb(150, 225, 200)};
    return colours;
}

int GetStripHeight(const std::vector<CCreditLine>& lines, const CCreditMetrics& metrics) {
    int height = 0;
    int font = 0;
    for (const CCreditLine& l : lines) {
        switch (l.kind) {
            case CCreditLine::Bitmap:
                height += metrics.bitmapHeight ? metrics.bitmapHeight(l.name) : 0;
                break;
            case CCreditLine::Space:
                height += l.space;
                break;
            case CCreditLine::Text:
                // An index outside the table, -1 included, keeps the font of the text line before,
                // or font 0 at the start.
                if (l.font >= 0 && l.font < static_cast<int>(GetCreditFonts().size()))
                    font = l.font;
                height += metrics.lineHeight ? metrics.lineHeight(font) : 0;
                break;
        }
    }
    return height;
}

void CCreditsScroll::Step(int step, int stripHeight) {
    m_offset += step;
    if (stripHeight <= 0) {
        m_offset = 0;
        return;
    }
    // With a height of 500, 499 + 1 goes to 0 and 0 - 1 goes to 500; the next step back gives 499.
    if (m_offset >= stripHeight) m_offset = 0;
    if (m_offset < 0) m_offset = stripHeight;
}
