// The user's private folder for run-time files (locks, sockets).
#pragma once

#include <string>

// $XDG_RUNTIME_DIR when it is a folder of this user that nobody else may
// enter, else /tmp/quorvel-<uid>, made with mode 0700 when missing. Without a
// trailing '/'. Empty when no safe folder can be had (for instance when the
// fallback exists but belongs to someone else or is a symbolic link).
std::string GetUserRuntimeFolder();
