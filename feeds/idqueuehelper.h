// The refresh queue: the process-wide list of feed ids that wait for, or are
// in, a background refresh. The queue pump takes ids on a timer thread; the
// reply handlers mark the two parts of a refresh done on the user-interface
// thread. Every operation is atomic under one lock that lives as long as
// the process, so a job still running at exit never meets a destroyed lock.
#pragma once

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
    // Queues id as waiting unless a waiting or running entry for it exists:
    // at the serving end when front is non-zero, else at the far end.
    static void AddID(DWORD id, BOOL front);
    // Makes the first waiting entry running; its id, 0 when none waits.
    static DWORD GetID();
    // The same while fewer than maxRunning entries run, in one step with the
    // count, so that no two callers together start more; else 0.
    static DWORD TakeID(int maxRunning);
    // Running entries.
    static int GetStartCount();
    // Waiting and running entries.
    static int GetCount();
    // TRUE while an entry for id is running.
    static BOOL IsID(DWORD id);
    // Marks the feed part / the owner part of the first entry for id done.
    static void SetBlog(DWORD id);
    static void SetUser(DWORD id);
    // Removes the first entry for id that is not running; TRUE when one went.
    static BOOL DelID(DWORD id);
    // Removes every entry that is not running.
    static void DelAll();
};
