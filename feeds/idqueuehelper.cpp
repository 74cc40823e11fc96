/*
 * Keeps feed refreshes in one list whose entries change state in place. AddID inserts a waiting
 * entry, GetID marks it taken without removing it, and SetBlog and SetUser each record one ended
 * part, in either order. A finished entry stays in the list until DelID or DelAll removes it.
 */
#include "feeds/idqueuehelper.h"

#include "feeds/namedlock.h"

namespace {

bool IsRunning(const IDQueueEntry& e) {
    // One ended part is not enough: taken 1, feedDone 1, ownerDone 0 still counts as running.
    return e.taken != 0 && !(e.feedDone != 0 && e.ownerDone != 0);
}

bool IsFinished(const IDQueueEntry& e) {
    return e.taken != 0 && e.feedDone != 0 && e.ownerDone != 0;
}

}  // namespace

void CIDQueue_Helper::AddID(DWORD id, BOOL front) {
    CNamedLock lock(&m_lock, "CIDQueue_Helper::AddID");
    if (id == 0) return;  // GetID's "nothing waits"
    // A finished entry left in the list does not block its id from being queued again.
    for (const auto& e : m_entries)
        if (e.id == id && !IsFinished(e)) return;
    IDQueueEntry entry;
    entry.id = id;
    if (front)
        m_entries.push_front(entry);
    else
        m_entries.push_back(entry);
}

DWORD CIDQueue_Helper::GetID() {
    CNamedLock lock(&m_lock, "CIDQueue_Helper::GetID");
    for (auto& e : m_entries) {
        if (e.taken == 0) {
            // Set under the same lock as the search, so two callers cannot take the same entry.
            e.taken = 1;
            return e.id;
        }
    }
    return 0;
}

int CIDQueue_Helper::GetStartCount() const {
    CNamedLock lock(&m_lock, "CIDQueue_Helper::GetStartCount");
    int n = 0;
    for (const auto& e : m_entries)
        if (IsRunning(e)) ++n;
    return n;
}

int CIDQueue_Helper::GetCount() const {
    CNamedLock lock(&m_lock, "CIDQueue_Helper::GetCount");
    int n = 0;
    // With one waiting, one running and one finished entry this gives 2, and GetStartCount gives
    // 1.
    for (const auto& e : m_entries)
        if (!IsFinished(e)) ++n;
    return n;
}

BOOL CIDQueue_Helper::IsID(DWORD id) const {
    CNamedLock lock(&m_lock, "CIDQueue_Helper::IsID");
    for (const auto& e : m_entries)
        if (e.id == id && IsRunning(e)) return TRUE;
    return FALSE;
}

void CIDQueue_Helper::SetBlog(DWORD id) {
    CNamedLock lock(&m_lock, "CIDQueue_Helper::SetBlog");
    for (auto& e : m_entries) {
        if (e.id == id) {
            e.feedDone = 1;
            return;
        }
    }
}

void CIDQueue_Helper::SetUser(DWORD id) {
    CNamedLock lock(&m_lock, "CIDQueue_Helper::SetUser");
    for (auto& e : m_entries) {
        if (e.id == id) {
            e.ownerDone = 1;
            return;
        }
    }
}

BOOL CIDQueue_Helper::DelID(DWORD id) {
    CNamedLock lock(&m_lock, "CIDQueue_Helper::DelID");
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->id == id && !IsRunning(*it)) {
            // Erasing invalidates the iterator, so the loop must end here.
            m_entries.erase(it);
            return TRUE;
        }
    }
    return FALSE;
}

void CIDQueue_Helper::DelAll() {
    CNamedLock lock(&m_lock, "CIDQueue_Helper::DelAll");
    // Running entries stay so that SetBlog and SetUser can still find them.
    m_entries.remove_if([](const IDQueueEntry& e) { return !IsRunning(e); });
}
