// Small text helpers the favourites windows share.
#pragma once

#include <string>

// The folder path with one trailing '/' (an empty path stays empty).
inline std::string FavFolderWithSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// The pattern with its first "%s" replaced by the text (a message with one
// name in it).
inline std::string FormatFavMessage(const std::string& pattern, const std::string& text) {
    std::string s = pattern;
    const size_t at = s.find("%s");
    if (at != std::string::npos) s.replace(at, 2, text);
    return s;
}
