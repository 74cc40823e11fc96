#include "feedfuzzdb.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/files/installdir.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"

namespace fs = std::filesystem;

namespace {

std::string g_folder;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

std::string FuzzFolder() {
    return g_folder;
}

CDatabase& FuzzDatabase() {
    // Left to the process's end, as the folder it is in.
    static CDatabase* const database = new CDatabase;
    return *database;
}

CDataStore& FuzzStore() {
    static CDataStore* const store = new CDataStore(FuzzDatabase());
    return *store;
}

void PrepareFuzzDatabase() {
    if (!g_folder.empty()) return;
    // Memory-backed when the system has it: file writes sync to disk, which
    // would otherwise set the pace.
    const char* base = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string templ = std::string(base) + "/qv_feedfuzz_XXXXXX";
    if (!mkdtemp(templ.data())) abort();
    g_folder = templ;
    fs::create_directories(g_folder + "/Data");
    fs::create_directories(g_folder + "/Temp");
    SetInstallDir(g_folder);
    SetUserDir(g_folder);
    const fs::path data = fs::path(QV_SOURCE_DIR) / "data";
    const std::string db = g_folder + "/Data/KXClient.mdb";
    if (!CreateDatabaseFile(db, ReadAll(data / "schema.sql"), ReadAll(data / "settings.sql")) ||
        !FuzzDatabase().Open(db)) {
        std::fprintf(stderr, "cannot make the fuzz database in %s\n", g_folder.c_str());
        abort();
    }
    // The folder goes when the process ends normally.
    std::atexit([] {
        FuzzDatabase().Close();
        std::error_code ec;
        fs::remove_all(g_folder, ec);
    });
}

void ClearFuzzTemp() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(g_folder + "/Temp", ec))
        fs::remove_all(e.path(), ec);
}
