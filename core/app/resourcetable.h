// The program's own resources compiled into the executable, found by type and
// number. The generated resource sources register their byte arrays here.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/wintypes.h"

// Resource types, numbered as the program's resource scripts number them.
constexpr UINT RT_BITMAP = 2;
constexpr UINT RT_HTML = 23;

// Adds (or replaces) a resource. The bytes are not copied: they must stay
// valid for the life of the program (static arrays). Safe to call from static
// initialisers of other files.
void RegisterResource(UINT type, UINT id, const void* data, std::size_t size);
// The bytes of a registered resource; FALSE when there is none.
BOOL FindResource(UINT type, UINT id, std::string_view& bytes);

// Registers a resource from a static initialiser:
//   static CResourceRegistration reg(RT_HTML, 129, data, sizeof(data));
struct CResourceRegistration {
    CResourceRegistration(UINT type, UINT id, const void* data, std::size_t size) {
        RegisterResource(type, id, data, size);
    }
};
