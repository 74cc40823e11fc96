// The one helper that runs a shell command in a test and reads what it
// prints (the display's tools, archivers, probes of media files).
// Header-only.
#pragma once

#include <cstdio>
#include <string>

namespace qvtest {

// What a shell command prints on its standard output, its last line ends
// and blanks left out unless every byte is asked for (binary output); empty
// when it could not run.
inline std::string CommandOutput(const std::string& command, bool everyByte = false) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        ::pclose(p);
    }
    while (!everyByte && !out.empty() &&
           (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
        out.pop_back();
    return out;
}

}  // namespace qvtest
