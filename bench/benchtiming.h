// Timing helpers of the benchmarks: one run in milliseconds, the median of
// several, and a whole file read for a fixture.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace qvbench {

// A step of a benchmark's set-up that must succeed: figures measured on a
// half-made database would mean nothing.
inline void Must(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "benchmark set-up failed: %s\n", what);
    std::exit(2);
}

inline double Millis(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The median of `runs` runs; `around` wraps each run (set-up outside the timing).
inline double Median(const std::function<void()>& f, int runs,
                     const std::function<void(const std::function<void()>&)>& around = nullptr) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        if (around)
            around([&] { t.push_back(Millis(f)); });
        else
            t.push_back(Millis(f));
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// The least, the middle and the greatest of several runs' figures.
struct CSpread {
    double min = 0, median = 0, max = 0;
};

inline CSpread Spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return {};
    return {v.front(), v[v.size() / 2], v.back()};
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The non-empty lines of a file, without their line ends.
inline std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(path));
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

}  // namespace qvbench
