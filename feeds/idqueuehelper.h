// The refresh queue: the list of feed ids that wait for, or are in, a
// background refresh. The main window owns it; the queue pump takes ids on a
// timer thread and the reply handlers mark the two parts of a refresh done
// on the user-interface thread. Every operation is atomic under the queue's
// own lock. A timer job that may still run at exit holds the queue by a
// shared pointer, so it never meets a destroyed queue.
#pragma once

#include <list>
#include <mutex>

#include "platform/wintypes.h"

// One entry: waiting (taken 0), running (taken 1, not both parts done) or
// finished (all three flags 1).
struct IDQueueEntry {
    DWORD id = 0;
    int taken = 0;
    int feedDone = 0;   // the feed download and its parse have ended
    int ownerDone = 0;  // the owner-information request has ended
};

class CIDQueue_Helper {
public:
    CIDQueue_Helper() = default;
    CIDQueue_Helper(const CIDQueue_Helper&) = delete;
    CIDQueue_Helper& operator=(const CIDQueue_Helper&) = delete;

    // Queues id as waiting unless a waiting or running entry for it exists:
    // at the serving end when front is non-zero, else at the far end.
    void AddID(DWORD id, BOOL front);
    // Makes the first waiting entry running; its id, 0 when none waits.
    DWORD GetID();
    // Running entries.
    int GetStartCount() const;
    // Waiting and running entries.
    int GetCount() const;
    // TRUE while an entry for id is running.
    BOOL IsID(DWORD id) const;
    // Marks the feed part / the owner part of the first entry for id done.
    void SetBlog(DWORD id);
    void SetUser(DWORD id);
    // Removes the first entry for id that is not running; TRUE when one went.
    BOOL DelID(DWORD id);
    // Removes every entry that is not running.
    void DelAll();

private:
    mutable std::recursive_mutex m_lock;
    // The front is the serving end: GetID and every search start there.
    std::list<IDQueueEntry> m_entries;
};
