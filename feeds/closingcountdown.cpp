/*
 * Ends the wait once the queue is empty or the ticks run out, whichever comes first; Start decides
 * whether there is anything to wait for.
 */
#include "feeds/closingcountdown.h"

#include "feeds/idqueuehelper.h"

CClosingCountdown::CClosingCountdown(const CIDQueue_Helper& queue, int ticks)
    : m_queue(queue), m_ticks(ticks) {}

void CClosingCountdown::Start() {
    m_range = m_queue.GetCount();
    m_position = m_range;
    m_text = "关闭中...";
    m_finished = m_range == 0 || m_ticks <= 0;
}

BOOL CClosingCountdown::Tick() {
    if (m_finished) return TRUE;
    --m_ticks;
    m_text = "关闭中.." + std::to_string(m_ticks);
    m_position = m_queue.GetCount();
    // The queue may grow meanwhile; the position must stay within the range.
    if (m_position > m_range) m_range = m_position;
    m_finished = m_position == 0 || m_ticks <= 0;
    return IsFinished();
}
