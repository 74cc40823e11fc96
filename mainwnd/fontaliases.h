// The program's pages and controls name Windows faces ("宋体", "SimSun");
// its own fontconfig aliases map them to the installed CJK font.
#pragma once

// Loads the compiled-in aliases into the current fontconfig set. Called at
// start, before any text is laid out. FALSE when they cannot be loaded.
bool RegisterFontAliases();
