#include "feeds/idqueuehelper.h"

#include <list>
#include <mutex>

#include "feeds/namedlock.h"

namespace {

// Neither is ever destroyed: a timer job or request thread abandoned at exit
// may still reach them.
std::recursive_mutex& g_RefreshQueueLock = *new std::recursive_mutex;
// The front is the serving end: GetID and every search start there.
std::list<IDQueueEntry>& g_RefreshQueue = *new std::list<IDQueueEntry>;

bool IsRunning(const IDQueueEntry& e) {
    return e.taken != 0 && !(e.feedDone != 0 && e.ownerDone != 0);
}

bool IsFinished(const IDQueueEntry& e) {
    return e.taken != 0 && e.feedDone != 0 && e.ownerDone != 0;
}

}  // namespace

void CIDQueue_Helper::AddID(DWORD id, BOOL front) {
    CNamedLock lock(&g_RefreshQueueLock, "CIDQueue_Helper::AddID");
    if (id == 0) return;  // GetID's "nothing waits"
    for (const auto& e : g_RefreshQueue)
        if (e.id == id && !IsFinished(e)) return;
    IDQueueEntry entry;
    entry.id = id;
    if (front)
        g_RefreshQueue.push_front(entry);
    else
        g_RefreshQueue.push_back(entry);
}

DWORD CIDQueue_Helper::GetID() {
    CNamedLock lock(&g_RefreshQueueLock, "CIDQueue_Helper::GetID");
    for (auto& e : g_RefreshQueue) {
        if (e.taken == 0) {
            e.taken = 1;
            return e.id;
        }
    }
    return 0;
}

DWORD CIDQueue_Helper::TakeID(int maxRunning) {
    CNamedLock lock(&g_RefreshQueueLock, "CIDQueue_Helper::TakeID");
    int running = 0;
    IDQueueEntry* first = nullptr;
    for (auto& e : g_RefreshQueue) {
        if (IsRunning(e)) ++running;
        if (!first && e.taken == 0) first = &e;
    }
    if (!first || running >= maxRunning) return 0;
    first->taken = 1;
    return first->id;
}

int CIDQueue_Helper::GetStartCount() {
    CNamedLock lock(&g_RefreshQueueLock, "CIDQueue_Helper::GetStartCount");
    int n = 0;
    for (const auto& e : g_RefreshQueue)
        if (IsRunning(e)) ++n;
    return n;
}

int CIDQueue_Helper::GetCount() {
    CNamedLock lock(&g_RefreshQueueLock, "CIDQueue_Helper::GetCount");
    int n = 0;
    for (const auto& e : g_RefreshQueue)
        if (!IsFinished(e)) ++n;
    return n;
}

BOOL CIDQueue_Helper::IsID(DWORD id) {
    CNamedLock lock(&g_RefreshQueueLock, "CIDQueue_Helper::IsID");
    for (const auto& e : g_RefreshQueue)
        if (e.id == id && IsRunning(e)) return TRUE;
    return FALSE;
}

void CIDQueue_Helper::SetBlog(DWORD id) {
    CNamedLock lock(&g_RefreshQueueLock, "CIDQueue_Helper::SetBlog");
    for (auto& e : g_RefreshQueue) {
        if (e.id == id) {
            e.feedDone = 1;
            return;
        }
    }
}

void CIDQueue_Helper::SetUser(DWORD id) {
    CNamedLock lock(&g_RefreshQueueLock, "CIDQueue_Helper::SetUser");
    for (auto& e : g_RefreshQueue) {
        if (e.id == id) {
            e.ownerDone = 1;
            return;
        }
    }
}

BOOL CIDQueue_Helper::DelID(DWORD id) {
    CNamedLock lock(&g_RefreshQueueLock, "CIDQueue_Helper::DelID");
    for (auto it = g_RefreshQueue.begin(); it != g_RefreshQueue.end(); ++it) {
        if (it->id == id && !IsRunning(*it)) {
            g_RefreshQueue.erase(it);
            return TRUE;
        }
    }
    return FALSE;
}

void CIDQueue_Helper::DelAll() {
    CNamedLock lock(&g_RefreshQueueLock, "CIDQueue_Helper::DelAll");
    g_RefreshQueue.remove_if([](const IDQueueEntry& e) { return !IsRunning(e); });
}
