// Resource libraries: shared objects that carry typed, numbered blocks of
// bytes (glyph tables, pictures, icons) and nothing else. A library exports
// one table, QvResourceTable, ended by an entry whose type is null.
#pragma once

#include <cstddef>
#include <string>

#include "wintypes.h"

extern "C" {
struct QV_RESOURCE_ENTRY {
    const char* type;  // "HZKFONT", "STATICGIF", "ICON16", "ICON32", ...
    UINT id;
    const unsigned char* data;
    UINT size;
};
}

// The table symbol every resource library exports.
#define QV_RESOURCE_TABLE_SYMBOL "QvResourceTable"

using HMODULE = void*;

// A block of a loaded library; valid until the library is freed.
struct CResourceBlock {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    explicit operator bool() const { return data != nullptr; }
};

// Loads the library at that path; null when it cannot be loaded or does not
// carry a resource table. The reason goes to *error when given.
HMODULE LoadResourceModule(const std::string& path, std::string* error = nullptr);
void FreeResourceModule(HMODULE module);
// The block of that type and id, empty when the library has none.
CResourceBlock FindModuleResource(HMODULE module, const char* type, UINT id);
