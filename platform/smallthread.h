#pragma once
// Detached worker threads with a small, explicit stack. A std::thread gets
// the process default (8 MiB here), and mapping, touching and unmapping that
// much for every short request was most of what a refresh cost.

#include <cstddef>
#include <functional>

#include "platform/wintypes.h"

// Enough for an HTTP transfer (the resolver, TLS, the transfer library's
// own frames) with room to spare; the sanitizers' builds get more, since
// their frames are several times larger.
constexpr std::size_t kSmallThreadStackBytes = 256 * 1024;

// Runs fn on a new detached thread whose stack is stackBytes (at least the
// system's minimum). FALSE when no thread could be started: fn is then not
// run and has been destroyed. An exception fn lets out is reported and
// dropped, never allowed to end the program.
BOOL StartDetachedThread(std::function<void()> fn, std::size_t stackBytes = kSmallThreadStackBytes);
