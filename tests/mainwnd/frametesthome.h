// Points the program at a test's own folder, as a fresh install there: its
// runtime folder, registry files, install folder, a shared-memory name of
// its own (tag and process id) and the log that message boxes answer into.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/files/installdir.h"
#include "core/storage/database.h"
#include "testfiles.h"

namespace qvtest {

// The path of the message-box log.
inline std::filesystem::path PointProgramAt(const std::filesystem::path& dir,
                                            const std::string& tag) {
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("QV_REGISTRY_DIR", dir.c_str(), 1);
    setenv("QV_SHARED_MEM_NAME", (tag + std::to_string(getpid())).c_str(), 1);
    const std::filesystem::path log = dir / "messages.log";
    setenv("QV_MESSAGEBOX_LOG", log.c_str(), 1);
    SetInstallDir(dir.string() + "/");
    SetUserDir(dir.string() + "/");
    return log;
}

// A fresh install's database, dir/Data/KXClient.mdb made from the schema and
// the settings rows of data/, opened; false when it cannot be.
inline bool OpenFreshDatabase(const std::filesystem::path& dir) {
    const std::filesystem::path data =
        std::filesystem::path(std::getenv("QV_TEST_DATA")) / ".." / "data";
    std::filesystem::create_directories(dir / "Data");
    const std::string db = (dir / "Data" / "KXClient.mdb").string();
    return CreateDatabaseFile(db, testfiles::ReadAll(data / "schema.sql"),
                              testfiles::ReadAll(data / "settings.sql")) &&
           OpenDatabase(db);
}

}  // namespace qvtest
