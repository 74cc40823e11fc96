// What ffprobe reads of a media file: one map of fields per stream. Another
// reader's view of the files the program writes (recordings, downloads).
// ffprobe comes with ffmpeg, which scripts/install-deps.sh installs: a
// machine without it fails the check instead of passing it unread.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "commandoutput.h"

namespace qvtest {

// What ffprobe counts while it reads: the decoded frames (nb_read_frames)
// or only the packets (nb_read_packets), which reads streams it cannot
// decode as well.
enum class ProbeCount { kFrames, kPackets };

// The streams in the file's order, each with index, codec_type, codec_name,
// width, height, sample_rate, channels, duration_ts, nb_frames and the
// count asked for (a field the stream lacks reads "N/A"). A line of
// ffprobe's that is no field comes as a stream of its own with only
// "error". A missing ffprobe or a file it cannot read fails the test.
inline std::vector<std::map<std::string, std::string>> ProbeStreams(
    const std::string& path, ProbeCount count = ProbeCount::kFrames) {
    const bool frames = count == ProbeCount::kFrames;
    const std::string cmd =
        std::string("ffprobe -v error ") + (frames ? "-count_frames" : "-count_packets") +
        " -show_entries "
        "stream=index,codec_type,codec_name,width,height,sample_rate,channels,duration_ts,"
        "nb_frames," +
        (frames ? "nb_read_frames" : "nb_read_packets") + " -of default=nw=1 '" + path + "' 2>&1";
    std::vector<std::map<std::string, std::string>> streams;
    int status = -1;
    const std::string output = CommandOutput(cmd, true, &status);
    if (status == -1) {
        ADD_FAILURE() << "cannot start ffprobe for " << path;
        return streams;
    }
    std::istringstream lines(output);
    for (std::string s; std::getline(lines, s);) {
        while (!s.empty() && s.back() == '\r') s.pop_back();
        const size_t eq = s.find('=');
        if (eq == std::string::npos) {
            streams.push_back({{"error", s}});
            continue;
        }
        const std::string key = s.substr(0, eq);
        if (key == "index") streams.emplace_back();
        if (streams.empty()) streams.emplace_back();
        streams.back()[key] = s.substr(eq + 1);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        ADD_FAILURE() << "ffprobe is missing: scripts/install-deps.sh installs it with ffmpeg";
    else if (status != 0)
        ADD_FAILURE() << "ffprobe cannot read " << path << ":\n" << output;
    return streams;
}

}  // namespace qvtest
