/*
 * Wraps a dlopen handle and the library's resource table in one heap object, so a lookup walks the
 * table without another symbol search. Blocks point into the library's own memory; nothing is
 * copied.
 */
#include "platform/resourcemodule.h"

#include <dlfcn.h>

#include <cstring>

namespace {
struct CModule {
    void* handle;
    const QV_RESOURCE_ENTRY* table;
};
}  // namespace

HMODULE LoadResourceModule(const std::string& path, std::string* error) {
    // RTLD_LOCAL keeps the library's table symbol out of the global scope, so
    // two libraries never shadow each other.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error) *error = dlerror();
        return nullptr;
    }
    auto* table = static_cast<const QV_RESOURCE_ENTRY*>(dlsym(handle, QV_RESOURCE_TABLE_SYMBOL));
    if (!table) {
        if (error) *error = "no resource table in " + path;
        // No CModule will own the handle on this path, so the reference dlopen took is dropped
        // here.
        dlclose(handle);
        return nullptr;
    }
    return new CModule{handle, table};
}

void FreeResourceModule(HMODULE module) {
    if (!module) return;
    // Cast back unchecked, so the handle must come from LoadResourceModule and be freed only once.
    auto* m = static_cast<CModule*>(module);
    dlclose(m->handle);
    delete m;
}

CResourceBlock FindModuleResource(HMODULE module, const char* type, UINT id) {
    CResourceBlock block;
    if (!module || !type) return block;
    // With duplicate entries the first in table order wins.
    for (auto* e = static_cast<CModule*>(module)->table; e->type; ++e) {
        if (e->id == id && std::strcmp(e->type, type) == 0) {
            block.data = e->data;
            block.size = e->size;
            break;
        }
    }
    return block;
}
