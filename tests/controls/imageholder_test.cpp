// Pictures from files and memory, resource bitmaps, and where they are drawn.
#include "controls/pictures/imageholder.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/mstream.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "controls/pictures/picturestatic.h"
#include "controls/pictures/resourcebitmaps.h"

namespace {

// Returns the whole file as raw bytes. A file that cannot be opened gives an empty vector, the
// same result as an empty file, so callers cannot tell the two apart.
std::vector<unsigned char> ReadAll(const std::string& path) {
    std::vector<unsigned char> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    unsigned char buf[4096];
    // fread returns 0 both at the end and on an error, so either ends the loop. Only the n bytes
    // just read are appended, which keeps a short last block from dragging in stale buffer
    // contents.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

// wx writes no GIF of a true-colour image; ImageMagick makes the fixture.
std::vector<unsigned char> EncodeGif(int w, int h) {
    // mkstemp writes the chosen name over the X's, so this has to be a writable array. Only the
    // name is wanted here: the descriptor is closed at once and the converter overwrites the empty
    // file.
    char name[] = "/tmp/qv_gifXXXXXX";
    close(mkstemp(name));
    // The temporary name has no extension, so the "gif:" prefix is what sets the output format.
    const std::string cmd = "convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                            " gradient:red-blue gif:" + name + " 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::vector<unsigned char> bytes = ReadAll(name);
    std::remove(name);
    return bytes;
}

// Builds a picture of the given size in memory and returns it encoded. Colours follow the
// position; past x = 8 or y = 6 the products exceed 255 and wrap, which is harmless because the
// tests using these pictures check sizes, not pixels.
std::vector<unsigned char> Encode(wxBitmapType type, int w = 7, int h = 5) {
    if (type == wxBITMAP_TYPE_GIF) return EncodeGif(w, h);
    EnsureImageHandlers();
    wxImage img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.SetRGB(x, y, x * 30, y * 40, 200);
    wxMemoryOutputStream out;
    EXPECT_TRUE(img.SaveFile(out, type)) << type;
    // CopyTo fills memory it is given and does not grow it, so the vector takes the stream's full
    // size first.
    std::vector<unsigned char> bytes(out.GetSize());
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// Owns one file on disk for the length of a scope. The destructor also runs when an ASSERT leaves
// the test early, so no file stays behind; a copy would remove the same path, so keep one object
// per file.
class TempFile {
public:
    explicit TempFile(const std::vector<unsigned char>& bytes) {
        char name[] = "/tmp/qv_picXXXXXX";
        int fd = mkstemp(name);
        path = name;
        // With no bytes the write is skipped and the file mkstemp created stays at length zero,
        // which is how the empty-file case below gets its fixture.
        if (!bytes.empty()) {
            EXPECT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
        }
        close(fd);
    }
    ~TempFile() { std::remove(path.c_str()); }
    std::string path;
};

TEST(ImageHolder, LoadsEveryStockFormatFromMemoryAndFiles) {
    for (wxBitmapType type : {wxBITMAP_TYPE_PNG, wxBITMAP_TYPE_GIF, wxBITMAP_TYPE_JPEG,
                              wxBITMAP_TYPE_BMP, wxBITMAP_TYPE_ICO}) {
        // Icons are square.
        const int w = type == wxBITMAP_TYPE_ICO ? 16 : 7, h = type == wxBITMAP_TYPE_ICO ? 16 : 5;
        // Both ways in get the same bytes, so a format that fails in only one of them points at
        // that path and not at the encoder.
        std::vector<unsigned char> bytes = Encode(type, w, h);
        CImageHolder mem;
        ASSERT_TRUE(mem.LoadFromMemory(nullptr, bytes.data(), bytes.size(), 3, 4)) << type;
        EXPECT_TRUE(mem.IsLoaded());
        EXPECT_FALSE(mem.IsBitmap());
        EXPECT_EQ(mem.GetWidth(), w);
        EXPECT_EQ(mem.GetHeight(), h);
        // Without stretching, the rectangle is the load position plus the picture's own size: a 7
        // by 5 picture loaded at 3, 4 gives (3, 4, 7, 5).
        EXPECT_EQ(mem.GetDrawRect(FALSE, 0), wxRect(3, 4, w, h));

        TempFile file(bytes);
        CImageHolder fromFile;
        EXPECT_TRUE(fromFile.LoadFile(nullptr, file.path, 0, 0)) << type;
        EXPECT_EQ(fromFile.GetWidth(), w);
    }
}

TEST(ImageHolder, BrokenEmptyAndMissingPicturesLeaveItEmpty) {
    // A PNG cut in half, a GIF cut inside its header.
    for (wxBitmapType type : {wxBITMAP_TYPE_PNG, wxBITMAP_TYPE_GIF}) {
        std::vector<unsigned char> bytes = Encode(type, 40, 40);
        // A GIF's signature and screen descriptor take 13 bytes, so 10 bytes end before the header
        // is complete.
        bytes.resize(type == wxBITMAP_TYPE_GIF ? 10 : bytes.size() / 2);
        CImageHolder h;
        EXPECT_FALSE(h.LoadFromMemory(nullptr, bytes.data(), bytes.size(), 0, 0)) << type;
        EXPECT_FALSE(h.IsLoaded());
        TempFile truncated(bytes);
        // The same holder is used again after the failed memory load, so a failure has to leave it
        // empty and ready for another try.
        EXPECT_FALSE(h.LoadFile(nullptr, truncated.path, 0, 0));
        EXPECT_FALSE(h.IsLoaded());
    }
    // A GIF cut in its pixel data shows what it has, at its own size.
    std::vector<unsigned char> gif = Encode(wxBITMAP_TYPE_GIF, 40, 40);
    gif.resize(gif.size() * 2 / 3);
    CImageHolder partial;
    // Either outcome is accepted, since a decoder may refuse the cut data. If it does load, the
    // width must be the 40 declared in the header, not something derived from the rows that
    // survived.
    if (partial.LoadFromMemory(nullptr, gif.data(), gif.size(), 0, 0)) {
        EXPECT_EQ(partial.GetWidth(), 40);
    }

    TempFile empty({});
    CImageHolder h;
    EXPECT_FALSE(h.LoadFile(nullptr, empty.path, 0, 0));
    EXPECT_FALSE(h.LoadFile(nullptr, "/nonexistent/picture.gif", 0, 0));
    EXPECT_FALSE(h.LoadFile(nullptr, "/tmp", 0, 0));  // a folder
    const char junk[] = "not a picture at all";
    EXPECT_FALSE(h.LoadFromMemory(nullptr, junk, sizeof junk, 0, 0));
    // A null pointer with a non-zero length has to be refused before a byte is read.
    EXPECT_FALSE(h.LoadFromMemory(nullptr, nullptr, 10, 0, 0));
    EXPECT_FALSE(h.IsLoaded());
    h.Free();  // freeing an empty holder is harmless
}

// The pictures are one pixel high, so only the width meets the limit and the memory stays small.
// The cap is inclusive: kMaxSide loads, kMaxSide + 1 does not. The second load also relies on the
// refused one having left the holder empty.
TEST(ImageHolder, RefusesPicturesBeyondTheSizeCap) {
    std::vector<unsigned char> wide = Encode(wxBITMAP_TYPE_PNG, CImageHolder::kMaxSide + 1, 1);
    CImageHolder h;
    EXPECT_FALSE(h.LoadFromMemory(nullptr, wide.data(), wide.size(), 0, 0));
    std::vector<unsigned char> ok = Encode(wxBITMAP_TYPE_PNG, CImageHolder::kMaxSide, 1);
    EXPECT_TRUE(h.LoadFromMemory(nullptr, ok.data(), ok.size(), 0, 0));
}

TEST(ImageHolder, ASecondLoadIsRefusedUntilFree) {
    std::vector<unsigned char> a = Encode(wxBITMAP_TYPE_PNG, 7, 5);
    // This size differs from the first in both directions, so a picture wrongly replaced would
    // show up in GetWidth.
    std::vector<unsigned char> b = Encode(wxBITMAP_TYPE_PNG, 9, 9);
    CImageHolder h;
    ASSERT_TRUE(h.LoadFromMemory(nullptr, a.data(), a.size(), 0, 0));
    // Refused, and said so: the first picture stays.
    EXPECT_FALSE(h.LoadFromMemory(nullptr, b.data(), b.size(), 0, 0));
    // The guard covers resource bitmaps as well as encoded data; only Free, which also sets the
    // size back to 0, opens the holder again.
    EXPECT_FALSE(h.LoadBitmap(nullptr, IDB_CLOSE_NORMAL, 0, 0));
    EXPECT_EQ(h.GetWidth(), 7);
    h.Free();
    EXPECT_FALSE(h.IsLoaded());
    EXPECT_EQ(h.GetWidth(), 0);
    ASSERT_TRUE(h.LoadFromMemory(nullptr, b.data(), b.size(), 0, 0));
    EXPECT_EQ(h.GetWidth(), 9);
}

TEST(ImageHolder, ATransformChangesOnlyItsOwnHoldersPicture) {
    // Two dialogs on one resource picture; the first turns its own copy
    // round (as a dark skin does), the second and a third loaded later keep
    // the resource's pixels.
    const wxImage resource = LoadResourceImage(IDB_SKIN_BACKGROUND).Copy();
    // wxImage shares pixels between copies by reference count. The reference picture was taken
    // with Copy(), so a change leaking into shared pixels could not alter it too and hide the
    // damage.
    ASSERT_TRUE(resource.IsOk());
    CImageHolder first, second;
    ASSERT_TRUE(first.LoadBitmap(nullptr, IDB_SKIN_BACKGROUND, 0, 0));
    ASSERT_TRUE(second.LoadBitmap(nullptr, IDB_SKIN_BACKGROUND, 0, 0));
    // Writes straight through GetData(), which does not separate shared pixels first, so the
    // holder must hand over an image of its own. Each pixel is three bytes; alpha is stored apart
    // and stays as it was.
    auto invert = [](wxImage& image) {
        unsigned char* p = image.GetData();
        for (size_t i = 0; i < size_t(image.GetWidth()) * image.GetHeight() * 3; ++i)
            p[i] = 255 - p[i];
    };
    first.TransformImage(invert);
    // Loaded only after the change, to catch one that reached whatever later loads draw from; the
    // second holder catches pixels shared between holders already loaded.
    CImageHolder third;
    ASSERT_TRUE(third.LoadBitmap(nullptr, IDB_SKIN_BACKGROUND, 0, 0));
    // The sizes are compared first, so std::equal never runs past the end of a smaller second
    // image.
    auto same = [](const wxImage& a, const wxImage& b) {
        const size_t n = size_t(a.GetWidth()) * a.GetHeight() * 3;
        return a.GetSize() == b.GetSize() && std::equal(a.GetData(), a.GetData() + n, b.GetData());
    };
    EXPECT_TRUE(same(second.GetImage(), resource)) << "a holder loaded before";
    EXPECT_TRUE(same(third.GetImage(), resource)) << "a holder loaded after";
    EXPECT_EQ(first.GetImage().GetRed(0, 0), 255 - resource.GetRed(0, 0)) << "the changed one";
}

TEST(ImageHolder, ResourceBitmapsHaveTheirSizes) {
    struct Case {
        UINT id;
        int w, h;
    } cases[] = {{IDB_SKIN_BACKGROUND, 298, 210},
                 {IDB_CLOSE_NORMAL, 13, 13},
                 {IDB_CLOSE_HOVER, 13, 13},
                 {IDB_MESSAGE_VIEWER, 360, 260},
                 {IDB_TRANSFER_DIALOG, 273, 53},
                 {IDB_COLLECTION_BOX, 69, 47},
                 {295, 10, 10},
                 {222, 13, 13},
                 {224, 13, 13},
                 {223, 13, 13},
                 {329, 12, 12},
                 {328, 12, 12},
                 {330, 12, 12},
                 {177, 16, 16},
                 {192, 16, 16},
                 {174, 36, 14},
                 {178, 36, 14},
                 {181, 26, 12},
                 {182, 26, 12},
                 {183, 1, 12},
                 {184, 26, 12},
                 {186, 12, 26},
                 {187, 12, 1},
                 {188, 12, 26},
                 {189, 12, 26},
                 {190, 12, 11},
                 {191, 11, 11},
                 {229, 48, 16},
                 {325, 64, 16},
                 {326, 52, 13},
                 {239, 16, 16}};
    for (const Case& c : cases) {
        // A fresh holder for each picture, because one that is already loaded refuses the next.
        CImageHolder h;
        ASSERT_TRUE(h.LoadBitmap(nullptr, c.id, 2, 2)) << c.id;
        EXPECT_TRUE(h.IsBitmap());
        EXPECT_EQ(wxSize(h.GetWidth(), h.GetHeight()), wxSize(c.w, c.h)) << c.id;
    }
    CImageHolder none;
    EXPECT_FALSE(none.LoadBitmap(nullptr, 9999, 0, 0));

    // A contact sheet of the small artwork, four times its size, to look at.
    wxImage sheet(4 * 60 * 6, 4 * 30 * 5);
    sheet.SetRGB(wxRect(sheet.GetSize()), 240, 240, 240);
    int slot = 0;
    for (const Case& c : cases) {
        // Three wide pictures are left out. The other 28 go into a grid of 6 columns by 5 rows,
        // and slot advances only for those drawn, so the skipped ones leave no gaps.
        if (c.w > 80) continue;
        wxImage img = LoadResourceImage(c.id);
        // The sheet has no alpha channel, so transparency is blended by hand over its grey of 240.
        // A black pixel with alpha 128 becomes 240 * 127 / 255, stored as 119.
        if (img.HasAlpha()) {
            wxImage on(img.GetWidth(), img.GetHeight());
            for (int y = 0; y < img.GetHeight(); ++y)
                for (int x = 0; x < img.GetWidth(); ++x) {
                    const double a = img.GetAlpha(x, y) / 255.0;
                    on.SetRGB(x, y, img.GetRed(x, y) * a + 240 * (1 - a),
                              img.GetGreen(x, y) * a + 240 * (1 - a),
                              img.GetBlue(x, y) * a + 240 * (1 - a));
                }
            img = on;
        }
        img.Rescale(img.GetWidth() * 4, img.GetHeight() * 4, wxIMAGE_QUALITY_NEAREST);
        // Slots are 240 by 120 pixels with a margin of 8: slot 7 is column 1, row 1, and is pasted
        // at (248, 128).
        sheet.Paste(img, (slot % 6) * 240 + 8, (slot / 6) * 120 + 8);
        ++slot;
    }
    // The sheet is written only when this variable is set and not empty. Its value is joined to
    // "../artifacts" with no separator, so it has to end in a slash.
    const char* program = std::getenv("QV_PROGRAM_DIR");
    if (program && *program) {
        const std::string dir = std::string(program) + "../artifacts";
        EnsureImageHandlers();
        wxFileName::Mkdir(wxString::FromUTF8(dir), 0755, wxPATH_MKDIR_FULL);
        EXPECT_TRUE(sheet.SaveFile(wxString::FromUTF8(dir + "/controlart.png"), wxBITMAP_TYPE_PNG));
    }
    for (UINT icon : {IDI_FLAT_OK, IDI_FLAT_CANCEL, IDI_SIZE_GRIP}) {
        EXPECT_EQ(LoadResourceIconImage(icon, 16).GetSize(), wxSize(16, 16)) << icon;
        EXPECT_EQ(LoadResourceIconImage(icon, 32).GetSize(), wxSize(32, 32)) << icon;
    }
    // The shaped pictures cut their corners in the key colour.
    wxImage viewer = LoadResourceImage(IDB_MESSAGE_VIEWER);
    EXPECT_EQ(wxColour(viewer.GetRed(0, 0), viewer.GetGreen(0, 0), viewer.GetBlue(0, 0)),
              wxColour(255, 0, 255));
    // (180, 130) is the middle of the 360 by 260 picture, so the key colour must not fill the body
    // as well as the corner.
    EXPECT_NE(
        wxColour(viewer.GetRed(180, 130), viewer.GetGreen(180, 130), viewer.GetBlue(180, 130)),
        wxColour(255, 0, 255));
}

// The recording pages' and the account windows' art is drawn afresh for a
// display scaled by two, not shown as its picture at one with every pixel
// doubled: a bitmap at twice its size, an icon at twice as many pixels in
// the same size in the window's pixels. (The tab strip's edges, lines on
// whole pixels, are the same either way, and so is a flat picture.)
TEST(ImageHolder, TheRecordingAndAccountArtIsDrawnAtTwiceTheScale) {
    // Nearest-neighbour scaling by two turns each pixel into a 2 by 2 block, exactly what a
    // picture merely enlarged would look like.
    auto doubled = [](const wxImage& img) {
        return img.Scale(img.GetWidth() * 2, img.GetHeight() * 2, wxIMAGE_QUALITY_NEAREST);
    };
    // HasAlpha must match before the alpha is compared, because GetAlpha() gives no data for an
    // image without it.
    auto same = [](const wxImage& a, const wxImage& b) {
        const size_t n = static_cast<size_t>(a.GetWidth()) * a.GetHeight();
        return a.GetSize() == b.GetSize() && a.HasAlpha() == b.HasAlpha() &&
               std::equal(a.GetData(), a.GetData() + 3 * n, b.GetData()) &&
               (!a.HasAlpha() || std::equal(a.GetAlpha(), a.GetAlpha() + n, b.GetAlpha()));
    };
    // The volume channels and the video still; the tab strip's tabs and
    // edges, the status panel's ground, waves and frame, the personal
    // picture's frame.
    const struct {
        UINT id;
        bool edges;  // has edges off the pixels' grid
    } bitmaps[] = {{293, true}, {294, true},  {290, true},  {303, true},  {304, true},
                   {307, true}, {300, false}, {302, false}, {306, false}, {309, false},
                   {201, true}, {202, true},  {278, true},  {253, true}};
    for (const auto& b : bitmaps) {
        const wxImage one = LoadResourceImage(b.id), two = LoadResourceImage(b.id, 2);
        ASSERT_TRUE(one.IsOk()) << b.id;
        EXPECT_EQ(two.GetSize(), one.GetSize() * 2) << b.id;
        // Entries marked false are checked for size only, since drawing them afresh may give the
        // very same pixels as doubling.
        if (b.edges) {
            EXPECT_FALSE(same(two, doubled(one))) << b.id;
        }
    }
    // The function bar's, the tab's and the multimedia dialog's icons.
    const std::pair<UINT, int> icons[] = {{154, 32}, {205, 32}, {311, 32},
                                          {291, 32}, {292, 32}, {289, 16}};
    for (const auto& [id, size] : icons) {
        // The bitmap carries its scale: a 32 icon at scale 2 holds 64 by 64 pixels but still
        // reports a logical size of 32 by 32.
        const wxBitmap icon = LoadResourceIcon(id, size, 2);
        ASSERT_TRUE(icon.IsOk()) << id;
        EXPECT_EQ(icon.GetLogicalSize(), wxSize(size, size)) << id;
        EXPECT_EQ(icon.GetSize(), wxSize(size, size) * 2) << id;
        EXPECT_FALSE(same(icon.ConvertToImage(), doubled(LoadResourceIconImage(id, size)))) << id;
    }
}

TEST(ImageHolder, StretchCoversTheOwnerLessTheInset) {
    wxFrame frame(nullptr, wxID_ANY, "owner", wxDefaultPosition, wxSize(120, 80));
    frame.SetSize(120, 80);
    CImageHolder h;
    ASSERT_TRUE(h.LoadBitmap(&frame, IDB_CLOSE_NORMAL, 2, 2));
    // The expected rectangle uses the size the frame really has, in case the platform adjusts the
    // request. The position 2 and the inset 4 both come off: 120 by 80 would give 114 by 74.
    const wxSize s = frame.GetSize();
    EXPECT_EQ(h.GetDrawRect(TRUE, 4), wxRect(2, 2, s.x - 6, s.y - 6));
    // An inset larger than the owner leaves nothing to draw.
    EXPECT_TRUE(h.GetDrawRect(TRUE, 500).IsEmpty());
    wxBitmap target(50, 50);
    wxMemoryDC dc(target);
    h.Draw(TRUE, dc, 500);  // draws nothing, and does not fail
}

TEST(PictureStatic, CentresLoadedFilesAndReplacesThePicture) {
    // Half the difference between control and picture: (100 - 200) / 2 = -50 and (148 - 300) / 2 =
    // -76. A larger picture gets a negative offset, so its middle shows and its edges are cut
    // evenly.
    EXPECT_EQ(CPictureStatic::CentreOffset(wxSize(100, 148), wxSize(200, 300)), wxPoint(-50, -76));
    EXPECT_EQ(CPictureStatic::CentreOffset(wxSize(100, 148), wxSize(20, 20)), wxPoint(40, 64));

    wxFrame frame(nullptr, wxID_ANY, "pictures");
    // The frame owns its child and deletes it, so the test never does. Until a picture is loaded,
    // the picture fields hold the control's own size.
    CPictureStatic* pic = new CPictureStatic(&frame, wxID_ANY, wxPoint(0, 0), wxSize(100, 148));
    EXPECT_EQ(pic->m_nPictureWidth, 100);
    EXPECT_EQ(pic->m_nPictureHeight, 148);
    TempFile big(Encode(wxBITMAP_TYPE_PNG, 200, 300));
    ASSERT_TRUE(pic->LoadFile(big.path));
    EXPECT_EQ(pic->m_nPictureWidth, 200);
    EXPECT_EQ(pic->m_image.GetX(), -50);
    EXPECT_EQ(pic->m_image.GetY(), -76);
    // A second picture replaces the first, size and all.
    TempFile small(Encode(wxBITMAP_TYPE_GIF, 20, 20));
    // Unlike a bare CImageHolder, the control accepts a new picture without a call to Free from
    // outside, and it works out the offset again: (100 - 20) / 2 = 40.
    ASSERT_TRUE(pic->LoadFile(small.path));
    EXPECT_EQ(pic->m_nPictureWidth, 20);
    EXPECT_EQ(pic->m_image.GetX(), 40);
    // A resource bitmap sits at the left edge instead of being centred; centring 13 pixels in 100
    // would have given 43.
    ASSERT_TRUE(pic->SetBitmap(IDB_CLOSE_HOVER));
    EXPECT_EQ(pic->m_nPictureWidth, 13);
    EXPECT_EQ(pic->m_image.GetX(), 0);
    EXPECT_TRUE(pic->m_image.IsBitmap());
}

}  // namespace
