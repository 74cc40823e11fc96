/*
 * Changes the running process's LANGUAGE variable and, where needed, its message locale, so that
 * later gettext look-ups try Chinese first.
 */
#include "controls/toolkit/toolkitlanguage.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

void UseChineseToolkitTexts() {
    const char* languages = std::getenv("LANGUAGE");
    std::string wanted = "zh_CN:zh";
    // "de:en" becomes "zh_CN:zh:de:en", keeping the user's languages as fallbacks.
    if (languages && *languages && std::strncmp(languages, "zh_CN", 5) != 0)
        wanted += std::string(":") + languages;
    if (!languages || std::strncmp(languages, "zh_CN", 5) != 0)
        setenv("LANGUAGE", wanted.c_str(), 1);
    const char* messages = std::setlocale(LC_MESSAGES, nullptr);
    if (!messages || std::strcmp(messages, "C") == 0 || std::strcmp(messages, "POSIX") == 0)
        std::setlocale(LC_MESSAGES, "C.UTF-8");
}
