// Whole-file writes that never leave a half-written file behind.
#pragma once

#include <cstddef>
#include <string>

#include "wintypes.h"

// Writes the bytes to a temporary file in the same folder, flushes it to disk
// and renames it over the path, so readers see either the old file or the
// whole new one. A file that exists keeps its permission bits; a new one gets
// the usual 0666 less the umask. FALSE (and no temporary file left) when any
// step fails.
BOOL WriteFileAtomically(const std::string& path, const void* data, std::size_t size);
