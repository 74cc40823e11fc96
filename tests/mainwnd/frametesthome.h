// Points the program at a test's own folder, as a fresh install there: its
// runtime folder, registry files, install folder, a shared-memory name of
// its own (tag and process id) and the log that message boxes answer into.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/files/installdir.h"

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

}  // namespace qvtest
