// Timer queues: callbacks that run on worker threads after a first delay and
// then every period.
//
// Each queue has a thread that keeps time and a small pool of workers that
// run the callbacks. A run that falls due while an earlier run of the same
// timer is still busy starts on another worker, so runs of one slow timer
// may overlap. Deleting a timer or its queue stops every later run at once and
// does not wait for a callback that is running: what such a callback uses
// must stay valid on its own (hold it by shared ownership, or keep it for
// the life of the process).
//
// The threads of a queue end with it: deleting the queue joins its thread
// and its idle workers before it returns, and a worker still in a callback
// then is joined once that callback has returned (by the next creation or
// deletion of a queue, at the latest when the program ends, which waits for
// it).
#pragma once

#include <cstdint>
#include <functional>

#include "wintypes.h"

// The name every thread of a queue bears (/proc/self/task/*/comm).
constexpr char kTimerQueueThreadName[] = "qv-timerq";

using HTIMERQUEUE = std::uintptr_t;  // 0 is no queue
using HQUEUETIMER = std::uintptr_t;  // 0 is no timer

// The parameter given at creation, and TRUE (a timer has fired).
using TimerCallback = std::function<void(void* parameter, BOOL timerOrWaitFired)>;

// A new queue; 0 when its thread cannot be started.
HTIMERQUEUE CreateTimerQueue();
// Starts a timer on the queue: the first run after dueTime ms, then every
// period ms (0: once). The flags are accepted for the callers' sake; every
// callback runs on a worker of the queue. FALSE for an unknown queue or an
// empty callback.
BOOL CreateTimerQueueTimer(HQUEUETIMER* newTimer, HTIMERQUEUE queue, TimerCallback callback,
                           void* parameter, DWORD dueTime, DWORD period, DWORD flags = 0);
// Stops one timer: no run of it starts after the call returns.
BOOL DeleteTimerQueueTimer(HTIMERQUEUE queue, HQUEUETIMER timer);
// Stops every timer of the queue and ends its threads; a running callback
// is not waited for and finishes on its own. May be called from a callback.
BOOL DeleteTimerQueueEx(HTIMERQUEUE queue);
