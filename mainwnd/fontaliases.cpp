/*
 * Hands the compiled-in fontconfig text to the library's current configuration.
 */
#include "mainwnd/fontaliases.h"

#include <fontconfig/fontconfig.h>

#include <string>
#include <string_view>

#include "core/app/resourcetable.h"
#include "mainwnd/resourceids.h"

bool RegisterFontAliases() {
    std::string_view conf;
    if (!FindResource(RT_FONTCONFIG, 1, conf)) return false;
    // The parser needs zero-terminated text, which a string_view does not promise, hence the copy.
    const std::string text(conf);
    return FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(),
                                          reinterpret_cast<const FcChar8*>(text.c_str()),
                                          FcTrue) == FcTrue;
}
