// The built resource library: what start-up takes from it.
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <cstdlib>
#include <string>

#include "controls/pictures/imageholder.h"
#include "controls/pictures/resourceimages.h"
#include "platform/codepage.h"
#include "platform/resourcemodule.h"

namespace {

// Loads the built resource library once for the suite and checks what it holds: a table of
// character glyphs, a run of GIF pictures and two sizes of icon. Every fixture test reads through
// the one static module handle, looking blocks up by type name and id. The two helpers below turn
// a character into its cell of the glyph table and count the lit dots there. The last test stands
// outside the fixture, because it is about libraries that must be refused.
class KXResTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        EnsureImageHandlers();
        std::string error;
        // QV_PROGRAM_DIR must be set and end in a slash, since the file name is appended to it
        // directly.
        s_module =
            LoadResourceModule(std::string(std::getenv("QV_PROGRAM_DIR")) + "KXRes.so", &error);
        ASSERT_NE(s_module, nullptr) << error;
    }
    static void TearDownTestSuite() {
        // The pictures go while the module is still loaded, then the module itself.
        FreeResourceImages();
        FreeResourceModule(s_module);
        s_module = nullptr;
    }
    static HMODULE s_module;
};
HMODULE KXResTest::s_module = nullptr;

// The 24 bytes of a character's glyph, found as the LED display finds them.
std::string GlyphOf(const CResourceBlock& table, const std::string& utf8) {
    std::string gb = Utf8ToGbk(utf8);
    // Lead byte picks the row and trail byte the cell, 94 cells to a row. "中" is D6 D0 in GBK: row
    // 53, cell 47, so (53 * 94 + 47) * 24 = 120696.
    size_t offset = ((static_cast<unsigned char>(gb[0]) - 0xA1) * 94u +
                     (static_cast<unsigned char>(gb[1]) - 0xA1)) *
                    24u;
    // An empty string means the cell lies past the table's end. DotCount reads 24 bytes unchecked,
    // so the loop in the test asserts the length first.
    if (offset + 24 > table.size) return {};
    return std::string(reinterpret_cast<const char*>(table.data) + offset, 24);
}

int DotCount(const std::string& glyph) {
    int n = 0;
    for (size_t r = 0; r < 12; ++r) {
        // Without the cast a negative char would be sign-extended, and 0x80 would count as 25 dots
        // instead of 1.
        n += __builtin_popcount(static_cast<unsigned char>(glyph[r * 2]));
        // Only the high nibble of a row's second byte holds dots.
        n += __builtin_popcount(static_cast<unsigned char>(glyph[r * 2 + 1]) & 0xF0);
    }
    return n;
}

TEST_F(KXResTest, GlyphTableCoversGb2312InTwelveByTwelveCells) {
    CResourceBlock table = FindModuleResource(s_module, "HZKFONT", 201);
    ASSERT_TRUE(table);
    EXPECT_EQ(table.size, 87u * 94u * 24u);  // rows A1 to F7
    // Common characters of both levels, full-width letters and digits.
    for (const char* ch : {"中", "国", "聚", "合", "博", "客", "Ａ", "０", "齄"}) {
        // "齄" is F7 FE, the very last cell: offset 196248 plus 24 is exactly the table's size.
        std::string g = GlyphOf(table, ch);
        ASSERT_EQ(g.size(), 24u) << ch;
        EXPECT_GT(DotCount(g), 8) << ch;
        for (size_t r = 0; r < 12; ++r)
            EXPECT_EQ(static_cast<unsigned char>(g[r * 2 + 1]) & 0x0F, 0) << ch << " row " << r;
    }
    EXPECT_EQ(DotCount(GlyphOf(table, "　")), 0) << "the ideographic space is unlit";
    // Distinct characters get distinct glyphs.
    EXPECT_NE(GlyphOf(table, "中"), GlyphOf(table, "国"));
    // "一" is one horizontal stroke: lit dots in one or two rows only.
    std::string one = GlyphOf(table, "一");
    int litRows = 0;
    for (size_t r = 0; r < 12; ++r) litRows += (one[r * 2] | one[r * 2 + 1]) != 0;
    EXPECT_GE(litRows, 1);
    EXPECT_LE(litRows, 2);
}

TEST_F(KXResTest, SeventyEmoticonsDecodeAsTransparentGifs) {
    LoadEmoticonPictures(s_module);
    ASSERT_EQ(g_GifArray.size(), 70u);
    std::string previous;
    for (UINT id = 501; id <= 570; ++id) {
        CResourceBlock gif = FindModuleResource(s_module, "STATICGIF", id);
        ASSERT_TRUE(gif) << id;
        // Only the 89a form of GIF can mark a colour as transparent, which the corner checks below
        // rely on.
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(gif.data), 6), "GIF89a") << id;
        wxMemoryInputStream in(gif.data, gif.size);
        wxImage image;
        ASSERT_TRUE(image.LoadFile(in, wxBITMAP_TYPE_GIF)) << id;
        EXPECT_EQ(image.GetWidth(), 24) << id;
        EXPECT_EQ(image.GetHeight(), 24) << id;
        // Corners are transparent, the centre is drawn.
        EXPECT_TRUE(image.HasMask() || image.HasAlpha()) << id;
        EXPECT_TRUE(image.IsTransparent(0, 0)) << id;
        EXPECT_FALSE(image.IsTransparent(12, 12)) << id;
        // These are RGB bytes without the mask, and each picture is compared with its predecessor
        // only.
        std::string pixels(reinterpret_cast<const char*>(image.GetData()), 24 * 24 * 3);
        EXPECT_NE(pixels, previous) << "picture " << id << " repeats the one before";
        previous = pixels;
        // Id 501 is element 0 and id 570 element 69.
        const CImageHolder& holder = *g_GifArray[id - 501];
        EXPECT_TRUE(holder.IsLoaded()) << id;
        EXPECT_EQ(holder.GetWidth(), 24) << id;
    }
    EXPECT_FALSE(FindModuleResource(s_module, "STATICGIF", 571));
}

TEST_F(KXResTest, IconSetFillsBothImageLists) {
    LoadSharedImageLists(s_module);
    ASSERT_NE(g_ImageList16, nullptr);
    ASSERT_NE(g_ImageList32, nullptr);
    EXPECT_EQ(g_ImageList16->GetImageCount(), 99);
    EXPECT_EQ(g_ImageList32->GetImageCount(), 99);
    int w = 0, h = 0;
    g_ImageList16->GetSize(0, w, h);
    EXPECT_EQ(w, 16);
    g_ImageList32->GetSize(0, w, h);
    EXPECT_EQ(w, 32);
    EXPECT_FALSE(FindModuleResource(s_module, "ICON16", 300));
    EXPECT_FALSE(FindModuleResource(s_module, "ICON32", 400));
}

TEST(ResourceModule, RefusesFilesThatAreNoResourceLibrary) {
    std::string error;
    EXPECT_EQ(LoadResourceModule("/nonexistent/KXRes.so", &error), nullptr);
    EXPECT_FALSE(error.empty());
    // A shared object without the table is refused and unloaded again.
    error.clear();
    // The maths library opens without trouble, so this refusal has to come from the table check
    // and not from a failed load.
    EXPECT_EQ(LoadResourceModule("libm.so.6", &error), nullptr);
    EXPECT_NE(error.find("no resource table"), std::string::npos) << error;
    EXPECT_FALSE(FindModuleResource(nullptr, "HZKFONT", 201));
}

}  // namespace
