// Finished buffers handed from a device thread to the owner window: the
// thread keeps a copy and posts one message; the owner takes every copy
// when the message arrives. Nothing waits on the window, so a device can be
// stopped from the window's thread at any time.
#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "platform/wintypes.h"

class CWaveBufferQueue {
public:
    // At most this many copies wait; older ones go first (they only feed
    // the level meter).
    static constexpr size_t kMaxWaiting = 32;

    // Keeps a copy; TRUE when the owner must be told (nothing was waiting).
    BOOL Push(const BYTE* data, size_t size);
    BOOL Take(std::vector<BYTE>& out);
    void Clear();

private:
    std::mutex m_mutex;
    std::deque<std::vector<BYTE>> m_waiting;
};
