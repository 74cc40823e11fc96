// Windows face names resolve to the installed CJK font.
#include "mainwnd/app/fontaliases.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <string>

#include "mainwnd/app/resourceids.h"

namespace {

// Returns the family fontconfig picks for a face name, or an empty string when there is no match.
std::string MatchedFamily(const char* family) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    // Both substitutions must come before FcFontMatch: this one applies the current
    // configuration's rules, aliases among them, and the next fills in unset properties.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string name;
    FcChar8* value = nullptr;
    // The string belongs to the match, so it is copied before the pattern is destroyed.
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch)
        name = reinterpret_cast<const char*>(value);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return name;
}

TEST(FontAliases, WindowsChineseFacesMapToTheCjkFont) {
    RegisterProgramResources();
    ASSERT_TRUE(RegisterFontAliases());
    // Fontconfig falls back to some font even for an unknown face, so the family's prefix is
    // compared.
    for (const char* face : {"宋体", "SimSun", "新宋体", "黑体", "微软雅黑"})
        EXPECT_EQ(MatchedFamily(face).rfind("WenQuanYi Zen Hei", 0), 0u) << face;
}

}  // namespace
