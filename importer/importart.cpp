/*
 * Draws the tool's small pictures in code, so that no image files are needed for them. Paint sets
 * up an image with a ground colour, lets a callback draw on it through a graphics context and
 * returns the bitmap. Person and FeedIcon are the two motifs; they scale with a size argument and
 * are reused in the row images, the logo and the credits pictures. Nothing is cached, so a call
 * draws its picture anew.
 */
#include "importer/importart.h"

#include <wx/dcmemory.h>
#include <wx/graphics.h>

#include <cmath>
#include <memory>

#include "importer/importmodel.h"

namespace {

// A bitmap of the size with a transparent ground, drawn through a graphics
// context.
template <typename Draw>
wxBitmap Paint(int w, int h, Draw draw, const wxColour& ground = wxColour(0, 0, 0, 0)) {
    // The draw callback gets a context that lives just for this call and must not keep it. If no
    // context can be had, the bitmap is the plain ground.
    wxImage image(w, h);
    image.InitAlpha();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The ground's colour is stored even where its alpha is 0, so a caller can choose what
            // lies beneath the transparent pixels, as the logo does with white.
            image.SetRGB(x, y, ground.Red(), ground.Green(), ground.Blue());
            image.SetAlpha(x, y, ground.Alpha());
        }
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
    if (gc) {
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
        draw(*gc);
        // Ending the context brings the strokes into the image; converting earlier could lose
        // them.
        gc.reset();
    }
    return wxBitmap(image);
}

// Draws a head above a rounded body inside a square of side s at (x, y), with a darker outline.
// With y = 1 and s = 14 the head is 5.6 high and the body runs from 7.3 to 14.3.
void Person(wxGraphicsContext& gc, double x, double y, double s, const wxColour& c) {
    gc.SetPen(wxPen(c.ChangeLightness(60)));
    gc.SetBrush(wxBrush(c));
    gc.DrawEllipse(x + s * 0.3, y, s * 0.4, s * 0.4);
    gc.DrawRoundedRectangle(x + s * 0.12, y + s * 0.45, s * 0.76, s * 0.5, s * 0.2);
}

void FeedIcon(wxGraphicsContext& gc, double x, double y, double s) {
    gc.SetPen(wxPen(wxColour(0xC0, 0x5A, 0x10)));
    gc.SetBrush(wxBrush(wxColour(0xF5, 0x8A, 0x1F)));
    gc.DrawRoundedRectangle(x, y, s, s, s * 0.2);
    // The stroke grows with the icon, 1.75 wide at size 14 and 4.5 at 36, but stays at least 1 so
    // that tiny icons keep their arcs.
    gc.SetPen(wxPen(*wxWHITE, std::max(1.0, s / 8)));
    gc.SetBrush(*wxTRANSPARENT_BRUSH);
    // The common centre of arcs and dot, near the lower left corner: (4.5, 11.5) for a 14 pixel
    // icon at (1, 1).
    const double ox = x + s * 0.25, oy = y + s * 0.75;
    for (double r : {s * 0.3, s * 0.52}) {
        wxGraphicsPath arc = gc.CreatePath();
        // From straight up to straight right, a quarter circle that opens to the upper right,
        // since y grows downwards. A new path for each radius keeps the two arcs from being joined
        // by a line.
        arc.AddArc(ox, oy, r, -M_PI / 2, 0, true);
        gc.StrokePath(arc);
    }
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(*wxWHITE_BRUSH);
    gc.DrawEllipse(ox - s * 0.08, oy - s * 0.08, s * 0.16, s * 0.16);
}

}  // namespace

// The caller owns the list. An image's index is its place in the order of the Add calls, so moving
// one changes the picture shown for a row.
wxImageList* CreateRowImages() {
    auto* list = new wxImageList(16, 16, true, kRowImageCount);
    // Adds one 16 × 16 status image: a hollow ring, or a figure filled with the colour.
    auto status = [&](const wxColour& c, bool ring) {
        list->Add(Paint(16, 16, [&](wxGraphicsContext& gc) {
            if (ring) {
                gc.SetPen(wxPen(c, 2));
                gc.SetBrush(*wxTRANSPARENT_BRUSH);
                gc.DrawEllipse(3, 3, 10, 10);
            } else {
                Person(gc, 1, 1, 14, c);
            }
        }));
    };
    status(wxColour(0x3C, 0xB3, 0x3C), false);  // online
    status(wxColour(0xD9, 0x35, 0x2C), false);  // busy
    status(wxColour(0xF0, 0xA8, 0x20), false);  // away
    status(wxColour(0x9A, 0x9A, 0x9A), false);  // offline
    status(wxColour(0x9A, 0x9A, 0x9A), true);   // shown as offline
    list->Add(Paint(16, 16, [](wxGraphicsContext& gc) { FeedIcon(gc, 1, 1, 14); }));
    list->Add(Paint(16, 16, [](wxGraphicsContext& gc) {
        gc.SetPen(wxPen(wxColour(0xC8, 0x3C, 0x3C), 2));
        gc.StrokeLine(4, 4, 12, 12);
        gc.StrokeLine(12, 4, 4, 12);
    }));
    return list;
}

wxBitmap CreateLogoBitmap() {
    return Paint(
        34, 34,
        [](wxGraphicsContext& gc) {
            gc.SetBrush(gc.CreateLinearGradientBrush(0, 0, 0, 34, wxColour(0x4A, 0x8F, 0xE0),
                                                     wxColour(0x1C, 0x4E, 0x9C)));
            gc.SetPen(wxPen(wxColour(0x14, 0x3C, 0x78)));
            // The half pixel offset puts the one pixel outline on pixel centres: it runs from 0.5
            // to 33.5 and fills the 34 pixels without being cut.
            gc.DrawRoundedRectangle(0.5, 0.5, 33, 33, 6);
            // The figure goes first, so that the feed icon covers its lower right edge where they
            // overlap.
            Person(gc, 3, 5, 17, wxColour(0x7C, 0xD0, 0x6A));
            FeedIcon(gc, 17, 16, 14);
        },
        wxColour(255, 255, 255, 0));
}

// The size is that of the drawing alone; the about box stretches it to its client area.
wxBitmap CreateAboutBackground() {
    return Paint(298, 210, [](wxGraphicsContext& gc) {
        gc.SetPen(*wxTRANSPARENT_PEN);
        gc.SetBrush(gc.CreateLinearGradientBrush(0, 0, 0, 210, wxColour(0xF8, 0xFB, 0xFF),
                                                 wxColour(0xC8, 0xDA, 0xF2)));
        gc.DrawRectangle(0, 0, 298, 210);
        // Soft rings, as ripples of feeds going out.
        gc.SetBrush(*wxTRANSPARENT_BRUSH);
        for (int i = 0; i < 6; ++i) {
            // Rings fade outwards: alpha falls from 70 to 30 over the six. More than nine rings
            // would take it below zero.
            gc.SetPen(wxPen(wxColour(0x5A, 0x8C, 0xC8, 70 - i * 8), 3));
            // Used as the diameter, from 40 to 210, around the fixed centre (30, 190).
            const double r = 40 + i * 34;
            gc.DrawEllipse(-r / 2 + 30, 190 - r / 2, r, r);
        }
    });
}

wxBitmap CreateCreditsBitmap(const std::string& name) {
    if (name == "IDB_QUORVEL") {
        const wxFont font(wxFontInfo(wxSize(0, 26)).Family(wxFONTFAMILY_SWISS).Bold());
        // As wide as the name needs.
        double w = 120, h = 0;
        {
            wxBitmap probe(8, 8);
            wxMemoryDC dc(probe);
            std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
            if (gc) {
                gc->SetFont(font, *wxBLACK);
                gc->GetTextExtent("Quorvel", &w, &h);
            }
        }
        // 48 pixels hold the icon and a gap, then come the text and a margin of 8: a text 120 wide
        // gives a bitmap of 176.
        return Paint(48 + static_cast<int>(w) + 8, 48, [&](wxGraphicsContext& gc) {
            FeedIcon(gc, 4, 6, 36);
            gc.SetFont(font, wxColour(0x1C, 0x4E, 0x9C));
            double tw = 0, th = 0;
            gc.GetTextExtent("Quorvel", &tw, &th);
            gc.DrawText("Quorvel", 48, (48 - th) / 2);
        });
    }
    if (name == "IDB_MSN") {
        // The two 38 pixel squares overlap by 2, but the figures are narrower than their squares
        // and do not touch.
        return Paint(84, 48, [](wxGraphicsContext& gc) {
            Person(gc, 4, 6, 38, wxColour(0x3C, 0xB3, 0x3C));
            Person(gc, 40, 6, 38, wxColour(0x2E, 0x7B, 0xD6));
        });
    }
    // An invalid bitmap tells the caller there is no such picture; the credits strip then gives
    // the line no height.
    return wxBitmap();
}
