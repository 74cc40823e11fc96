// The threads of this process that bear a name (pthread_setname_np), from
// /proc/self/task.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace qvtest {

// Calls fn(task folder) for each thread of the name.
template <typename Fn>
void ForThreadsNamed(const std::string& name, Fn fn) {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream in(task.path() / "comm");
        std::string comm;
        if (std::getline(in, comm) && comm == name) fn(task.path());
    }
}

inline int CountThreadsNamed(const std::string& name) {
    int n = 0;
    ForThreadsNamed(name, [&](const std::filesystem::path&) { ++n; });
    return n;
}

// The threads of this process other than the test servers' own (the
// loopback servers name theirs "qv-loopback").
inline int CountOwnThreads() {
    int n = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream in(task.path() / "comm");
        std::string comm;
        std::getline(in, comm);
        n += comm != "qv-loopback";
    }
    return n;
}

// The state letter of a thread ("R", "S", "D", "Z"...) from its stat.
inline char ThreadState(const std::filesystem::path& task) {
    std::ifstream in(task / "stat");
    std::string stat;
    std::getline(in, stat);
    const auto paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

// The threads of the name that wait in the kernel ('S' state). A thread that has
// been joined never does: it is past its last wait, on its way out of the
// system, even while its entry is still listed.
inline int CountThreadsNamedWaiting(const std::string& name) {
    int n = 0;
    ForThreadsNamed(name, [&](const std::filesystem::path& task) { n += ThreadState(task) == 'S'; });
    return n;
}

}  // namespace qvtest
