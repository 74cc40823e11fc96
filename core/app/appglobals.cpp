#include "core/app/appglobals.h"

std::string g_strTempDir;
std::string g_strStyleDir;
std::string g_strCaption;
CResourceBlock g_hFontGlyphs;
