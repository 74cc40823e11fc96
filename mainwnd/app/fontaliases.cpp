/*
 * Adds the compiled-in aliases to the current fontconfig configuration and tests text against the
 * fonts that configuration offers. The null configuration passed in CharactersWithoutFont means
 * the current one, so the aliases affect its result only once RegisterFontAliases has run.
 */
#include "mainwnd/app/fontaliases.h"

#include <fontconfig/fontconfig.h>

#include <string>
#include <string_view>

#include "core/app/resourcetable.h"
#include "mainwnd/app/resourceids.h"

bool RegisterFontAliases() {
    std::string_view conf;
    if (!FindResource(RT_FONTCONFIG, 1, conf)) return false;
    // The parser needs a terminated string, which a view does not promise, hence the copy.
    const std::string text(conf);
    return FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(),
                                          reinterpret_cast<const FcChar8*>(text.c_str()),
                                          FcTrue) == FcTrue;
}

std::string CharactersWithoutFont(const std::string& text) {
    // The union of what the fallback list of the interface's face covers,
    // as the text layout falls back from font to font.
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    if (!pattern) return std::string();
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcCharSet* covered = nullptr;
    FcResult result = FcResultNoMatch;
    // Fills covered with the union of the fonts' characters; it and the font set belong to this
    // function and are released below.
    FcFontSet* fonts = FcFontSort(nullptr, pattern, FcTrue, &covered, &result);
    std::string missing;
    const auto* p = reinterpret_cast<const FcChar8*>(text.data());
    int left = static_cast<int>(text.size());
    while (left > 0) {
        FcChar32 c = 0;
        const int n = FcUtf8ToUcs4(p, &c, left);
        // Malformed UTF-8 ends the scan, and what was found up to there is returned.
        if (n <= 0) break;
        // Each character is listed once; without a coverage set, every non-ASCII character counts
        // as missing.
        if (c >= 0x80 && (!covered || !FcCharSetHasChar(covered, c)) &&
            missing.find(std::string(reinterpret_cast<const char*>(p), n)) == std::string::npos)
            missing.append(reinterpret_cast<const char*>(p), n);
        p += n;
        left -= n;
    }
    if (covered) FcCharSetDestroy(covered);
    if (fonts) FcFontSetDestroy(fonts);
    FcPatternDestroy(pattern);
    return missing;
}
