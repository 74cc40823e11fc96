// The processes a process started, by the program they run: WebKit's web
// processes of a reading view, for instance. Header-only.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qvtest {

// A file of /proc, empty when the process went away meanwhile.
inline std::string ReadProcFile(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(fd);
    return text;
}

// The children of `parent` whose command line contains `program`.
inline int CountChildProcesses(pid_t parent, const std::string& program) {
    int count = 0;
    DIR* dir = opendir("/proc");
    while (dirent* e = dir ? readdir(dir) : nullptr) {
        const int pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        const std::string stat = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
        const size_t close = stat.rfind(')');
        char state = 0;
        int ppid = 0;
        if (close == std::string::npos ||
            std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2 || ppid != parent ||
            state == 'Z')
            continue;
        if (ReadProcFile("/proc/" + std::to_string(pid) + "/cmdline").find(program) !=
            std::string::npos)
            ++count;
    }
    if (dir) closedir(dir);
    return count;
}

}  // namespace qvtest
