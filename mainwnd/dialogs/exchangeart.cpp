#include "mainwnd/dialogs/exchangeart.h"

#include <wx/image.h>
#include <wx/mstream.h>

#include <cmath>
#include <mutex>
#include <string>
#include <string_view>

#include "controls/art/controlart.h"
#include "controls/pictures/imageholder.h"
#include "controls/pictures/resourcebitmaps.h"
#include "core/app/resourcetable.h"

namespace {

using C = CArtColor;
using S = CArtCanvas;

// 5 x 7 capitals for the badges.
const char* Glyph(char c) {
    switch (c) {
        case 'O':
            return ".###.#...##...##...##...##...#.###.";
        case 'P':
            return "####.#...##...#####.#....#....#....";
        case 'M':
            return "#...###.###.#.##.#.##...##...##...#";
        case 'L':
            return "#....#....#....#....#....#....#####";
        case 'X':
            return "#...##...#.#.#...#...#.#.#...##...#";
        default:
            return "";
    }
}

void DrawWord(CArtCanvas& c, const char* word, int top, C ink) {
    int width = 0;
    for (const char* p = word; *p; ++p) width += p[1] ? 7 : 6;
    int x = (c.Width() - width) / 2;
    for (const char* p = word; *p; ++p, x += 7) {
        const char* g = Glyph(*p);
        for (int i = 0; g[i]; ++i)
            if (g[i] == '#')
                // One pixel wider than the glyph: the letters read bold.
                c.FillHard(S::RoundRect(x + i % 5, top + i / 5, x + i % 5 + 2, top + i / 5 + 1, 0),
                           [ink](float, float) { return ink; });
    }
}

wxImage Badge(const char* word, unsigned top, unsigned bottom, unsigned edge, float scale) {
    CArtCanvas c(36, 14, {0, 0, 0, 0}, scale);
    const auto box = S::RoundRect(0.5f, 0.5f, 35.5f, 13.5f, 3);
    c.Fill(box, S::VerticalGradient(0, C::FromRgb(top), 14, C::FromRgb(bottom)));
    c.Fill(S::Outline(box, 1), C::FromRgb(edge));
    DrawWord(c, word, 3, C::FromRgb(0xFFFFFF));
    return c.ToImage();
}

// Inside a five-pointed star (the sign is all the canvas needs).
float Star(float x, float y) {
    const float cx = 8, cy = 8.6f, outer = 7.4f, inner = 3.0f;
    float px[10], py[10];
    for (int i = 0; i < 10; ++i) {
        const float a = -1.5707963f + i * 0.62831853f;
        const float r = i % 2 ? inner : outer;
        px[i] = cx + r * std::cos(a);
        py[i] = cy + r * std::sin(a);
    }
    bool inside = false;
    for (int i = 0, j = 9; i < 10; j = i++)
        if ((py[i] > y) != (py[j] > y) &&
            x < (px[j] - px[i]) * (y - py[i]) / (py[j] - py[i]) + px[i])
            inside = !inside;
    return inside ? -1.f : 1.f;
}

wxImage FavStar() {
    CArtCanvas c(16, 16);
    c.Fill(Star, S::VerticalGradient(1, C::FromRgb(0xFFE27A), 15, C::FromRgb(0xE9A400)));
    c.Fill(S::Outline(Star, 1), C::FromRgb(0xB87A00, 0.6f));
    return c.ToImage();
}

}  // namespace

void RegisterExchangeDialogArt() {
    static std::once_flag once;
    // The registered bytes must live as long as the program.
    static std::string star;
    std::call_once(once, [] {
        EnsureImageHandlers();
        // The badges are drawn for the display's scale; the program's own
        // pictures of the same ids come first.
        RegisterDrawnBitmap(IDB_OPML_BADGE, [](float scale) {
            return Badge("OPML", 0xFFA64D, 0xE8730C, 0xB95606, scale);
        });
        RegisterDrawnBitmap(IDB_XML_BADGE, [](float scale) {
            return Badge("XML", 0x7CC36A, 0x3F9A2D, 0x2E7420, scale);
        });
        RegisterDrawnBitmap(IDB_OPML_EDIT_BADGE, [](float scale) {
            return Badge("OPML", 0x8DB4E2, 0x4F81BD, 0x3A659A, scale);
        });
        // The star shares its id with the collect dialog's badge: whichever
        // dialog comes first holds it, as a picture of the resources.
        std::string_view have;
        if (FindResource(RT_BITMAP, IDB_FAV_EDIT_STAR, have)) return;
        wxMemoryOutputStream out;
        if (!FavStar().SaveFile(out, wxBITMAP_TYPE_PNG)) return;
        star.resize(out.GetLength());
        out.CopyTo(star.data(), star.size());
        RegisterResource(RT_BITMAP, IDB_FAV_EDIT_STAR, star.data(), star.size());
    });
}
