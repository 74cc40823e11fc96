#include "core/app/resourcetable.h"

#include <map>
#include <mutex>
#include <utility>

namespace {

struct CTable {
    std::mutex mutex;
    std::map<std::pair<UINT, UINT>, std::string_view> entries;
};

// Built on first use, so registrations from other files' static
// initialisers find it whatever the order of initialisation.
CTable& Table() {
    static CTable table;
    return table;
}

}  // namespace

void RegisterResource(UINT type, UINT id, const void* data, std::size_t size) {
    CTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.entries[{type, id}] = std::string_view(static_cast<const char*>(data), data ? size : 0);
}

BOOL FindResource(UINT type, UINT id, std::string_view& bytes) {
    CTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.entries.find({type, id});
    if (it == t.entries.end()) return FALSE;
    bytes = it->second;
    return TRUE;
}
