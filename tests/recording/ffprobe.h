// What ffprobe reads of a media file: one map of fields per stream.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace qvtest {

// Runs ffprobe through popen and reads its key=value lines into maps, in the order the streams are
// printed. No pipe gives an empty result, so callers check the size before they index it.
inline std::vector<std::map<std::string, std::string>> ProbeStreams(const std::string& path) {
    const std::string cmd =
        "ffprobe -v error -count_frames -show_entries "
        "stream=index,codec_type,codec_name,width,height,nb_read_frames,nb_frames,sample_rate,"
        "channels,duration_ts "
        "-of default=nw=1 '" +
        path + "' 2>&1";
    std::vector<std::map<std::string, std::string>> streams;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return streams;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        const size_t eq = s.find('=');
        if (eq == std::string::npos) {
            // 2>&1 puts ffprobe's complaints into the same pipe. One without '=' becomes a map of
            // its own, which upsets the expected stream count and lets the test print the text.
            streams.push_back({{"error", s}});
            continue;
        }
        const std::string key = s.substr(0, eq);
        // A stream's block opens with its index, which starts a new map. A field before that still
        // needs a map, as back() of an empty vector is undefined.
        if (key == "index") streams.emplace_back();
        if (streams.empty()) streams.emplace_back();
        streams.back()[key] = s.substr(eq + 1);
    }
    pclose(p);
    return streams;
}

}  // namespace qvtest
