// The skin's two schemes: every text the skinned controls draw reads on the
// ground it is drawn on, in the light and in the dark scheme; own colours
// (mark-up, items') are lifted only in the dark one; and the dark form of a
// picture turns its grounds dark and keeps a shape's key colour.
#include "controls/skin/skinscheme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/buttons/flatbutton.h"
#include "controls/buttons/gradientbutton.h"

namespace {

struct CPair {
    const char* what;
    COLORREF text, ground;
    double needed;
};

// The group rows' captions are large bold text, which the guidelines let
// read at 3:1.
constexpr double kLargeText = 3.0;

std::vector<CPair> TextPairs(const CSkinScheme& s) {
    return {
        {"row text on even rows", s.text, s.ground, kReadableContrast},
        {"row text on odd rows", s.text, s.groundOdd, kReadableContrast},
        {"row text on a selection without focus", s.text, s.selectionInactive, kReadableContrast},
        {"group rows", s.groupText, s.ground, kLargeText},
        {"group rows on odd rows", s.groupText, s.groundOdd, kLargeText},
        {"header top", s.headerText, s.headerTop, kReadableContrast},
        {"header bottom", s.headerText, s.headerBottom, kReadableContrast},
        {"pressed header", s.headerText, s.headerPressed, kReadableContrast},
        {"dialog labels", s.dialogText, s.dialogGround, kReadableContrast}};
}

TEST(SkinScheme, EveryTextReadsOnItsGroundInBothSchemes) {
    for (const CSkinScheme* s : {&GetLightSkinScheme(), &GetDarkSkinScheme()})
        for (const CPair& p : TextPairs(*s))
            EXPECT_GE(ContrastRatio(p.text, p.ground), p.needed)
                << (s->dark ? "dark: " : "light: ") << p.what;
    // The dark scheme is dark: its grounds darker than its texts.
    const CSkinScheme& d = GetDarkSkinScheme();
    for (COLORREF ground : {d.ground, d.groundOdd, d.headerTop, d.headerBottom, d.dialogGround})
        EXPECT_GE(ContrastRatio(ground, 0x00FFFFFF), 10.0) << std::hex << ground;
}

TEST(SkinScheme, TheLightSchemeKeepsTheProgramsColours) {
    const CSkinScheme& l = GetLightSkinScheme();
    EXPECT_FALSE(l.dark);
    EXPECT_EQ(l.ground, 0x00FFFFFFu);
    EXPECT_EQ(l.groundOdd, 0x00F6F5F5u);
    EXPECT_EQ(l.groupText, 0x00AC7A64u);
    EXPECT_EQ(l.groupBarSelected, 0x000000C0u);
    EXPECT_EQ(l.headerTop, 0x00FEFCFBu);
    EXPECT_EQ(l.headerBottom, 0x00F1E8E3u);
    EXPECT_EQ(l.dialogGround, 0x00FFFFFFu);
}

TEST(SkinScheme, OwnColoursAreLiftedOnlyWhereTheyWouldNotRead) {
    const CSkinScheme& light = GetLightSkinScheme();
    const CSkinScheme& dark = GetDarkSkinScheme();
    struct Case {
        COLORREF colour;
        bool changes;  // in the dark scheme
    } cases[] = {
        {0x00000000, true},   // black
        {0x00FF0000, true},   // the mark-up's blue
        {0x00008000, true},   // the captions' green
        {0x000000FF, true},   // the warnings' red
        {0x00AC7A64, true},   // the group rows' blue
        {0x00E0E0E0, false},  // light already
        {0x0000FFFF, false},  // yellow reads on dark
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SchemeTextColor(light, c.colour, light.dialogGround), c.colour)
            << std::hex << c.colour;
        const COLORREF lifted = SchemeTextColor(dark, c.colour, dark.dialogGround);
        EXPECT_EQ(lifted != c.colour, c.changes) << std::hex << c.colour;
        EXPECT_GE(ContrastRatio(lifted, dark.dialogGround), kLiftedContrast)
            << std::hex << c.colour;
        // The hue stays: a red stays the reddest channel, a blue the bluest.
        if (c.colour == 0x000000FF) {
            EXPECT_GT(GetRValue(lifted), GetBValue(lifted));
        }
        if (c.colour == 0x00FF0000) {
            EXPECT_GT(GetBValue(lifted), GetRValue(lifted));
        }
    }
    // On a light ground a pale colour (a light desktop's highlight as a
    // link's colour on the log-on dialog's face) is made darker, and stays
    // blue; one that reads is kept.
    const COLORREF pale = 0x00E48435, face = 0x00F7EFE7;
    const COLORREF darker = ReadableTextColor(pale, face);
    EXPECT_GE(ContrastRatio(darker, face), kLiftedContrast);
    EXPECT_GT(GetBValue(darker), GetRValue(darker));
    EXPECT_EQ(ReadableTextColor(0x00800080, face), 0x00800080u);
}

TEST(SkinScheme, TheDarkPictureTurnsGroundsDarkAndKeepsTheKeyColour) {
    // White ground, a pale sky, a dark stroke, the magenta key.
    std::vector<unsigned char> rgb = {0xFF, 0xFF, 0xFF, 0xDC, 0xE8, 0xF8,
                                      0x20, 0x30, 0x50, 0xFF, 0x00, 0xFF};
    DarkenPicture(rgb.data(), 4, 0x00FF00FF);
    auto at = [&](int i) { return RGB(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]); };
    EXPECT_GE(ContrastRatio(at(0), 0x00FFFFFF), 10.0) << "white becomes a dark ground";
    EXPECT_GE(ContrastRatio(at(1), 0x00FFFFFF), 10.0) << "so does the pale sky";
    EXPECT_GT(GetBValue(at(1)), GetRValue(at(1))) << "which stays blue";
    EXPECT_GE(ContrastRatio(at(2), at(0)), kReadableContrast) << "the stroke becomes light";
    EXPECT_EQ(at(3), 0x00FF00FFu) << "the key colour is kept";
}

TEST(SkinScheme, TextsOnTheProgramsOwnArtReadInTheDarkSchemeToo) {
    // The light faces the controls paint whatever the desktop: every step
    // of the gradient buttons' face in each state, the flat buttons' face,
    // the check boxes' and links' boxes, the white edit box.
    std::vector<COLORREF> faces = {
        CFlatButton::kFaceColor, 0x00F7EBE7, 0x00F7EFE7, 0x00F7F7F7, 0x00FAF6F4, 0x00FFFFFF};
    for (int i = 0; i < 64; ++i)
        for (bool hover : {false, true})
            for (bool lit : {false, true})
                faces.push_back(CGradientButton::GradientColor(i, hover, lit));
    const CControlPalette art = LightArtPalette(GetDarkSkinScheme());
    const CSkinScheme& dark = GetDarkSkinScheme();
    for (COLORREF face : faces) {
        EXPECT_FALSE(IsDarkColor(face)) << std::hex << face;
        EXPECT_GE(ContrastRatio(art.text, face), kReadableContrast) << std::hex << face;
        EXPECT_GE(ContrastRatio(art.windowText, face), kReadableContrast) << std::hex << face;
        // On a dark dialog the boxes take their dark form, under the dark
        // scheme's text.
        const COLORREF darkened = DarkenSchemeColor(face);
        EXPECT_TRUE(IsDarkColor(darkened)) << std::hex << face;
        EXPECT_GE(ContrastRatio(dark.dialogText, darkened), kReadableContrast) << std::hex << face;
    }
    // The dark scheme's own grounds are dark ones, the light scheme's light.
    EXPECT_TRUE(IsDarkColor(dark.dialogGround));
    EXPECT_FALSE(IsDarkColor(GetLightSkinScheme().dialogGround));
}

}  // namespace
