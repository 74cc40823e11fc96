/*
 * Draws the pictures of the account windows by choosing a drawing for a resource id and painting
 * shapes on a CArtCanvas. Bitmaps are laid out in units and hand the display scale to the canvas,
 * while icons take a size in pixels and multiply a 16 by 16 layout by k. Later fills lie over
 * earlier ones, so the order of the fills within a drawing is part of the picture. An id without a
 * drawing gives an invalid wxImage; DrawControlBitmap and DrawControlIcon ask here last, so that
 * is also their answer for an unknown id.
 */
#include "controls/art/accountart.h"

#include <algorithm>
#include <cmath>

#include "controls/art/controlart.h"

namespace {

using C = CArtColor;
using S = CArtCanvas;

// A COLORREF keeps red in its low byte, so this is red 0xD4, green 0xDE, blue 0xF4; the FromRgb
// values below are written with red first.
const COLORREF kTabKey = 0xF4DED4;  // the tab images' transparent colour
const C kEdge = C::FromRgb(0x7F9DB9);
const C kFace = C::FromRgb(0xE7EFF7);
const C kLight = C::FromRgb(0xF7FBFF);
const C kBlue = C::FromRgb(0x4A78C2);
// The ground of the pictures drawn on nothing.
const C kClearGround = {0, 0, 0, 0};

// The canvas ground is already the picture, so nothing is filled.
wxImage Solid(int w, int h, C colour, float s) {
    CArtCanvas c(w, h, colour, s);
    return c.ToImage();
}

// An edge strip: a line of the edge colour on the given side of a face.
wxImage EdgeStrip(int w, int h, bool vertical, bool lineFirst, float s) {
    CArtCanvas c(w, h, kFace, s);
    // The centre of a line one unit wide lies half a unit in from the side, so at scale 1 it fills
    // exactly one row or column: a height of 3 with the line last gives 2.5, the row from 2 to 3.
    // The strokes below start and end a unit outside the canvas so that their round ends are cut
    // off.
    const float at = lineFirst ? 0.5f : (vertical ? w : h) - 0.5f;
    if (vertical)
        c.Fill(S::Segment(at, -1, at, h + 1, 1), kEdge);
    else
        c.Fill(S::Segment(-1, at, w + 1, at, 1), kEdge);
    return c.ToImage();
}

// The tab strip behind the tabs: a soft blue column with its edge.
wxImage StripColumn(float s) {
    CArtCanvas c(34, 8, C::FromRgb(0xD6E3F7), s);
    // Centred at 33.5, the line fills the last of the 34 units, on the right side of the column.
    c.Fill(S::Segment(33.5f, -1, 33.5f, 9, 1), kEdge);
    return c.ToImage();
}

// Painted with FillHard throughout, since a keyed image has no alpha: a pixel is either fully the
// tab or left empty for the key colour.
wxImage Tab(int w, bool selected, bool hot, float s) {
    CArtCanvas c(w, 48, kClearGround, s);
    // A selected tab runs 2 units past the right side of the canvas, so its right border and round
    // corners are cut off and it opens towards the page. With a width of 34 the body ends at 36; a
    // tab of 32 that is not selected ends at 31 and shows its whole outline.
    auto body = S::RoundRect(1, 1, w - (selected ? -2 : 1), 47, 4);
    C top = selected ? kLight : hot ? C::FromRgb(0xFFF3D6) : C::FromRgb(0xEAF1FB);
    C bottom = selected ? kFace : hot ? C::FromRgb(0xF7D88B) : C::FromRgb(0xC9D9F1);
    c.FillHard(body, S::VerticalGradient(0, top, 48, bottom));
    c.FillHard(S::Intersect(S::Outline(body, 1), body),
               [hot](float, float) { return hot ? C::FromRgb(0xD9A441) : kEdge; });
    return c.ToKeyedImage(kTabKey);
}

// A person: head and shoulders.
void Person(CArtCanvas& c, float k, C colour) {
    c.Fill(S::Circle(8 * k, 5.2f * k, 3.2f * k), colour);
    // The shoulders are a round rectangle reaching down to 20, cut off at 15 by the second shape,
    // which is positive below that height. The lower corners start to round at 15, so the cut
    // leaves a straight bottom edge.
    c.Fill(S::Intersect(S::RoundRect(2 * k, 9.5f * k, 14 * k, 20 * k, 5 * k),
                        [k](float, float y) { return y - 15 * k; }),
           colour);
}

// Draws one icon on a grid of 16 units; at 32 pixels k is 2 and the point 8,8 lands on pixel
// 16,16. The canvas is given no scale, so a new drawing must multiply its positions, radii and
// stroke widths by k itself.
wxImage Icon(UINT id, int size) {
    const float k = size / 16.f;
    CArtCanvas c(size, size);
    const C ink = C::FromRgb(0x2F5597);
    switch (id) {
        case 290:  // the publish dialog's feed mark
        {
            const C white = C::FromRgb(0xFFFFFF);
            c.Fill(S::RoundRect(1 * k, 1 * k, 15 * k, 15 * k, 3 * k), C::FromRgb(0xF08A24));
            c.Fill(S::Circle(4.5f * k, 11.5f * k, 1.6f * k), white);
            // Two rings around the lower left, with outer radii 4.5 and 9, of which the second
            // shape keeps the quarter right of x 3.5 and above y 12.5. The larger arc therefore
            // ends at x 12.5, inside the orange box.
            for (int i = 1; i <= 2; ++i)
                c.Fill(S::Intersect(
                           S::Outline(S::Circle(3.5f * k, 12.5f * k, 4.5f * k * i), 1.6f * k),
                           [k](float x, float y) { return std::max(3.5f * k - x, y - 12.5f * k); }),
                       white);
            break;
        }
        case 268:  // a download: an arrow into a tray
            c.Fill(S::Segment(8 * k, 1.5f * k, 8 * k, 10 * k, 2.4f * k), kBlue);
            c.Fill(S::Segment(4 * k, 6.5f * k, 8 * k, 10.5f * k, 2.4f * k), kBlue);
            c.Fill(S::Segment(12 * k, 6.5f * k, 8 * k, 10.5f * k, 2.4f * k), kBlue);
            c.Fill(S::Outline(S::RoundRect(2 * k, 11 * k, 14 * k, 15 * k, 1 * k), 1.4f * k), ink);
            break;
        case 154:  // log on
            Person(c, k, kBlue);
            // The arrow comes after the person because it crosses the shoulders and has to lie on
            // top of them.
            c.Fill(S::Segment(10 * k, 12 * k, 15 * k, 12 * k, 1.6f * k), C::FromRgb(0x2E9A3E));
            c.Fill(S::Segment(13 * k, 10 * k, 15 * k, 12 * k, 1.6f * k), C::FromRgb(0x2E9A3E));
            c.Fill(S::Segment(13 * k, 14 * k, 15 * k, 12 * k, 1.6f * k), C::FromRgb(0x2E9A3E));
            break;
        case 207:  // password: a key
            c.Fill(S::Outline(S::Circle(5 * k, 8 * k, 3.2f * k), 1.8f * k), C::FromRgb(0xC79A1E));
            c.Fill(S::Segment(8 * k, 8 * k, 15 * k, 8 * k, 1.8f * k), C::FromRgb(0xC79A1E));
            c.Fill(S::Segment(13 * k, 8 * k, 13 * k, 11 * k, 1.6f * k), C::FromRgb(0xC79A1E));
            break;
        case 265:  // publish: a page with a feed mark
            c.Fill(S::RoundRect(2.5f * k, 1.5f * k, 13.5f * k, 14.5f * k, 1.5f * k),
                   C::FromRgb(0xF08A24));
            c.Fill(S::Circle(5.5f * k, 11.5f * k, 1.4f * k), C::FromRgb(0xFFFFFF));
            c.Fill(S::Outline(S::Circle(5 * k, 12 * k, 5 * k), 1.4f * k), C::FromRgb(0xFFFFFF));
            break;
        case 155:  // basic information: a card
            c.Fill(S::RoundRect(1 * k, 3 * k, 15 * k, 13 * k, 1.5f * k), C::FromRgb(0xFFFFFF));
            c.Fill(S::Outline(S::RoundRect(1 * k, 3 * k, 15 * k, 13 * k, 1.5f * k), 1 * k), ink);
            c.Fill(S::Circle(5 * k, 7 * k, 1.8f * k), kBlue);
            c.Fill(S::Segment(8.5f * k, 6.5f * k, 13 * k, 6.5f * k, 1.2f * k), ink);
            c.Fill(S::Segment(8.5f * k, 9.5f * k, 13 * k, 9.5f * k, 1.2f * k), ink);
            break;
        case 204:  // picture
            c.Fill(S::RoundRect(1 * k, 2.5f * k, 15 * k, 13.5f * k, 1 * k), C::FromRgb(0x9CC3EE));
            c.Fill(S::Circle(11 * k, 6 * k, 1.6f * k), C::FromRgb(0xFFE066));
            // Two strokes meeting at 6,7.5 make the hill; its feet reach into the frame's band and
            // are covered by the outline drawn last.
            c.Fill(S::Union(S::Segment(2 * k, 12.5f * k, 6 * k, 7.5f * k, 1.6f * k),
                            S::Segment(6 * k, 7.5f * k, 10 * k, 12.5f * k, 1.6f * k)),
                   C::FromRgb(0x3D8B3D));
            c.Fill(S::Outline(S::RoundRect(1 * k, 2.5f * k, 15 * k, 13.5f * k, 1 * k), 1 * k), ink);
            break;
        case 129:  // details: lines of text
            c.Fill(S::RoundRect(2.5f * k, 1 * k, 13.5f * k, 15 * k, 1 * k), C::FromRgb(0xFFFFFF));
            c.Fill(S::Outline(S::RoundRect(2.5f * k, 1 * k, 13.5f * k, 15 * k, 1 * k), 1 * k), ink);
            // The lines stand 2.5 units apart, at heights 4.5, 7, 9.5 and 12.
            for (int i = 0; i < 4; ++i)
                c.Fill(
                    S::Segment(5 * k, (4.5f + 2.5f * i) * k, 11 * k, (4.5f + 2.5f * i) * k, 1 * k),
                    kBlue);
            break;
        case 289:  // multimedia: a note
            c.Fill(S::Circle(5 * k, 12 * k, 2.6f * k), C::FromRgb(0x8E44AD));
            // The stem is centred at 7.2 and the head ends at 7.6, so the two overlap and leave no
            // gap between them.
            c.Fill(S::Segment(7.2f * k, 12 * k, 7.2f * k, 2.5f * k, 1.5f * k),
                   C::FromRgb(0x8E44AD));
            c.Fill(S::Segment(7.2f * k, 2.5f * k, 12.5f * k, 4.5f * k, 1.8f * k),
                   C::FromRgb(0x8E44AD));
            break;
        case 205:  // properties: a gear
            c.Fill(S::Outline(S::Circle(8 * k, 8 * k, 4.2f * k), 2.2f * k), C::FromRgb(0x6B7B8C));
            // Eight teeth, one every 45 degrees. A tooth runs from radius 4.5 to 6.8, and its
            // round ends add 1 unit each way: inwards it reaches 3.5 and overlaps the ring, whose
            // outer radius is 4.2, and outwards it reaches 7.8, just inside the 8 units available.
            for (int i = 0; i < 8; ++i) {
                const float a = static_cast<float>(i) * 3.14159f / 4;
                c.Fill(
                    S::Segment((8 + 4.5f * std::cos(a)) * k, (8 + 4.5f * std::sin(a)) * k,
                               (8 + 6.8f * std::cos(a)) * k, (8 + 6.8f * std::sin(a)) * k, 2 * k),
                    C::FromRgb(0x6B7B8C));
            }
            break;
        case 311:  // the personal tab
            Person(c, k, C::FromRgb(0x3A6FB8));
            break;
        case 320:  // a link tab whose icon has not arrived: a globe
            c.Fill(S::Circle(8 * k, 8 * k, 6.5f * k), C::FromRgb(0x6FA8DC));
            c.Fill(S::Outline(S::Circle(8 * k, 8 * k, 6.5f * k), 1 * k), ink);
            c.Fill(S::Segment(1.5f * k, 8 * k, 14.5f * k, 8 * k, 1 * k), ink);
            c.Fill(S::Segment(8 * k, 1.5f * k, 8 * k, 14.5f * k, 1 * k), ink);
            break;
        case 212:  // the viewer's corner close box
            c.Fill(S::Circle(8 * k, 8 * k, 7 * k), C::FromRgb(0xD0473D));
            // Both strokes are joined into one shape and filled once, so that soft edge pixels
            // near the crossing are not blended twice.
            c.Fill(S::Union(S::Segment(5 * k, 5 * k, 11 * k, 11 * k, 1.8f * k),
                            S::Segment(11 * k, 5 * k, 5 * k, 11 * k, 1.8f * k)),
                   C::FromRgb(0xFFFFFF));
            break;
        case 275:  // next message
            c.Fill(S::Union(S::Segment(3 * k, 8 * k, 12 * k, 8 * k, 2 * k),
                            S::Union(S::Segment(8.5f * k, 4 * k, 12.5f * k, 8 * k, 2 * k),
                                     S::Segment(8.5f * k, 12 * k, 12.5f * k, 8 * k, 2 * k))),
                   C::FromRgb(0x2E8B3E));
            break;
        default:
            return wxImage();
    }
    return c.ToImage();
}

}  // namespace

// Sizes here are in units, not pixels; the canvas multiplies them by s. The selected tab, 303, is
// 34 units wide like the strip column, 306, and the other tabs are 32.
wxImage DrawAccountBitmap(UINT id, float s) {
    switch (id) {
        case 300:  // top edge
            return EdgeStrip(8, 3, false, true, s);
        case 301:  // page background
            return Solid(8, 8, kFace, s);
        case 302:  // bottom edge
            return EdgeStrip(8, 3, false, false, s);
        case 303:
            return Tab(34, true, false, s);
        case 304:
        // Two ids share the plain tab, and 307 and 308 below share its highlighted look.
        case 305:
            return Tab(32, false, false, s);
        case 307:
        case 308:
            return Tab(32, false, true, s);
        case 306:  // left edge: the tab strip's column
            return StripColumn(s);
        case 309:  // right edge
            return EdgeStrip(3, 8, true, false, s);
        case 201:  // status panel, right-hand picture: feed waves
        {
            CArtCanvas c(100, 60, kClearGround, s);
            // The rings are centred on the lower right corner, so the canvas itself cuts them down
            // to their upper left quarters. Outlines grow inwards, which gives bands from 11 to
            // 16, 27 to 32 and 43 to 48; they do not overlap, so the faint white is equally strong
            // in each.
            for (int i = 1; i <= 3; ++i)
                c.Fill(S::Intersect(S::Outline(S::Circle(100, 60, 16.f * i), 5),
                                    [](float x, float y) { return -1.f; }),
                       C::FromRgb(0xFFFFFF, 0.35f));
            return c.ToImage();
        }
        case 202:  // status panel background
        {
            CArtCanvas c(8, 60, kClearGround, s);
            // The rectangle reaches a unit past each side, so no pixel of the panel gets a
            // half-covered edge; the visible change is the gradient from 0 to 60 alone.
            c.Fill(S::RoundRect(-1, -1, 9, 61, 0),
                   S::VerticalGradient(0, C::FromRgb(0xF3F7FD), 60, C::FromRgb(0xD5E2F5)));
            return c.ToImage();
        }
        case 253:  // the personal picture's frame
        {
            CArtCanvas c(70, 148, kClearGround, s);
            auto box = S::RoundRect(0.5f, 0.5f, 69.5f, 147.5f, 4);
            c.Fill(box, S::VerticalGradient(0, C::FromRgb(0xFFFFFF), 148, C::FromRgb(0xEEF3FB)));
            // The outline lies inside the box's own edge and follows the gradient fill, which
            // would otherwise paint over it.
            c.Fill(S::Outline(box, 1), kEdge);
            return c.ToImage();
        }
        case 278:  // the picture frame
        {
            CArtCanvas c(49, 49, kClearGround, s);
            auto box = S::RoundRect(0.5f, 0.5f, 48.5f, 48.5f, 3);
            c.Fill(box, C::FromRgb(0xFFFFFF));
            c.Fill(S::Outline(box, 1), kEdge);
            return c.ToImage();
        }
        default:
            return wxImage();
    }
}

// The frame number wraps in both directions, as the added 8 brings a negative remainder back into
// range: 9 draws frame 1 and -1 draws frame 7. At frame 7 the arrow has risen 6.3 units, so its
// tip at 4.5 is above the canvas and simply cut off. The tray is drawn last and covers the lower
// end of the shaft while the arrow still stands in it.
wxImage DrawUploadFrame(int frame, int size) {
    const float k = size / 16.f;
    CArtCanvas c(size, size);
    // The arrow climbs out of the tray, one step per frame.
    const float lift = static_cast<float>(((frame % 8) + 8) % 8) * 0.9f * k;
    const C green = C::FromRgb(0x2E9A3E);
    c.Fill(S::Segment(8 * k, 11 * k - lift, 8 * k, 5 * k - lift, 2.4f * k), green);
    c.Fill(S::Segment(4.5f * k, 8 * k - lift, 8 * k, 4.5f * k - lift, 2.4f * k), green);
    c.Fill(S::Segment(11.5f * k, 8 * k - lift, 8 * k, 4.5f * k - lift, 2.4f * k), green);
    c.Fill(S::Outline(S::RoundRect(2 * k, 11 * k, 14 * k, 15 * k, 1 * k), 1.4f * k),
           C::FromRgb(0x2F5597));
    return c.ToImage();
}

// A size of 0 or less becomes 32 for direct callers; DrawControlIcon has already turned such a
// size into 16 before it gets here.
wxImage DrawAccountIcon(UINT id, int size) {
    return Icon(id, size <= 0 ? 32 : size);
}
