/*
 * Byte buffers pass from one thread to another through a mutex-guarded queue, and only a push onto
 * an empty queue asks the caller to send a notice.
 */
#include "media/audio/wavebuffers.h"

BOOL CWaveBufferQueue::Push(const BYTE* data, size_t size) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool wasEmpty = m_waiting.empty();
    if (m_waiting.size() >= kMaxWaiting) m_waiting.pop_front();
    m_waiting.emplace_back(data, data + size);
    // FALSE means earlier copies still wait, so the notice sent for them covers this one too.
    return wasEmpty ? TRUE : FALSE;
}

BOOL CWaveBufferQueue::Take(std::vector<BYTE>& out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_waiting.empty()) return FALSE;
    out = std::move(m_waiting.front());
    m_waiting.pop_front();
    return TRUE;
}

void CWaveBufferQueue::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_waiting.clear();
}
