// Points the program at a test's own folder, as a fresh install there: its
// runtime folder, registry files, install folder, a shared-memory name of
// its own (tag and process id) and the log that message boxes answer into.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/files/installdir.h"

namespace qvtest {

// The environment variables that point the program at dir, with their
// values: the log of the message boxes is dir/messages.log.
inline std::vector<std::pair<std::string, std::string>> ProgramVariables(
    const std::filesystem::path& dir, const std::string& tag) {
    return {{"XDG_RUNTIME_DIR", dir.string()},
            {"QV_REGISTRY_DIR", dir.string()},
            {"QV_SHARED_MEM_NAME", tag + std::to_string(getpid())},
            {"QV_MESSAGEBOX_LOG", (dir / "messages.log").string()}};
}

// The path of the message-box log.
inline std::filesystem::path PointProgramAt(const std::filesystem::path& dir,
                                            const std::string& tag) {
    for (const auto& [name, value] : ProgramVariables(dir, tag))
        setenv(name.c_str(), value.c_str(), 1);
    SetInstallDir(dir.string() + "/");
    SetUserDir(dir.string() + "/");
    return dir / "messages.log";
}

}  // namespace qvtest
