// Fuzz target: ImportOpmlFile on any file bytes, at the top level and under a
// group, then an export of whatever was stored, must neither crash, leak nor
// hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/files/filehelpers.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "feedfuzzdb.h"
#include "feeds/opmlexchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PrepareFuzzDatabase();
    const std::string file = FuzzFolder() + "/Temp/input.opml";
    const std::string out = FuzzFolder() + "/Temp/output.opml";
    if (!WriteBytesToFile(file, data, size)) abort();
    if (!FuzzDatabase().BeginTransaction()) abort();
    int parent = 0;
    if (size > 0 && (data[0] & 1)) {
        CBlogNode group;
        group.title = "group";
        group.isfolder = 1;
        if (!FuzzStore().InsertBlog(&group)) abort();
        parent = group.id;
    }
    if (ImportOpmlFile(FuzzStore(), file, nullptr, parent)) {
        // A second import of the same file finds everything stored.
        ImportOpmlFile(FuzzStore(), file, nullptr, parent);
        ExportOpmlFile(FuzzStore(), out);
    }
    FuzzDatabase().RollbackTransaction();
    ClearFuzzTemp();
    return 0;
}
