// The one helper that runs a shell command in a test and reads what it
// prints (the display's tools, archivers, probes of media files).
// Header-only.
#pragma once

#include <cstdio>
#include <string>

namespace qvtest {

// What a shell command prints on its standard output, its last line ends
// and blanks left out unless every byte is asked for (binary output); empty
// when it could not run. status, when given, gets the shell's wait status
// (-1 when it could not start).
inline std::string CommandOutput(const std::string& command, bool everyByte = false,
                                 int* status = nullptr) {
    std::string out;
    int ended = -1;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        ended = ::pclose(p);
    }
    if (status) *status = ended;
    while (!everyByte && !out.empty() &&
           (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
        out.pop_back();
    return out;
}

}  // namespace qvtest
