// The program's pages and controls name Windows faces ("宋体", "SimSun");
// its own fontconfig aliases map them to the installed CJK font.
#pragma once

#include <string>

// Loads the compiled-in aliases into the current fontconfig set. Called at
// start, before any text is laid out. FALSE when they cannot be loaded.
bool RegisterFontAliases();

// The characters of a UTF-8 text (ASCII left out) that no font fontconfig
// offers can show, as UTF-8; empty when every one can be shown.
std::string CharactersWithoutFont(const std::string& text);
