/*
 * Maps integer handles to message targets and carries posts and blocking sends to the thread that
 * owns each target. Registration puts a TargetState in one process-wide table; posts and sends
 * look it up by handle, wrap the call in a closure and give that to the target's dispatcher. The
 * closure shares ownership of the state and tests alive when it runs, so a closure that comes up
 * after withdrawal skips the handler. Withdrawal and shutdown collect blocked senders and kept
 * objects under the registry mutex, but release them after it. CMessageLoop is a dispatcher with a
 * queue of its own, and CMessageWindow ties a registration to an object's lifetime.
 */
#include "platform/messages.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

// One send that a thread is blocked on.
struct PendingSend {
    // Guards finished and result. It is never held together with the registry mutex, so the two
    // have no lock order to get wrong.
    std::mutex mutex;
    std::condition_variable cv;
    // The waiting sender tests this flag, so a Finish that comes before the wait begins is not
    // lost.
    bool finished = false;
    LRESULT result = 0;

    // The first caller wins. If a withdrawal finishes the send with 0 while the handler is still
    // running and the handler then returns 7, the result stays 0.
    void Finish(LRESULT r) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!finished) {
            finished = true;
            result = r;
        }
        cv.notify_all();
    }
};

// What a posted message keeps until its call has run or its target is gone.
struct PostedKeep {
    // Becomes null once someone has taken the object out, which is how a later release knows there
    // is nothing left to do.
    std::shared_ptr<void> keep;  // guarded by the registry mutex
};

// Outlives its table entry, because queued closures hold it by shared_ptr. The target and
// dispatcher pointers are not owned, so target may be used only while alive is true.
struct TargetState {
    HWND hwnd = 0;
    IMessageTarget* target = nullptr;
    IDispatcher* dispatcher = nullptr;
    // Cleared under the registry mutex but read by closures without it, hence atomic.
    std::atomic<bool> alive{true};
    std::map<std::string, std::intptr_t> props;           // guarded by the registry mutex
    std::set<std::shared_ptr<PendingSend>> pendingSends;  // guarded by the registry mutex
    std::set<std::shared_ptr<PostedKeep>> postedKeeps;    // guarded by the registry mutex
};

struct Registry {
    std::mutex mutex;
    std::unordered_map<HWND, std::shared_ptr<TargetState>> targets;
    // Handles go 0x100, 0x102, 0x104 and so on and only grow, so a stale handle never reaches a
    // newer target; 0 stays free to mean none.
    HWND nextHandle = 0x100;
    bool shutDown = false;
    std::map<std::string, UINT> messageIds;  // upper-cased name -> id
    UINT nextMessageId = 0xC000;
};

Registry& Reg() {
    // Never destroyed: threads abandoned at exit may still look here.
    static Registry* r = new Registry;
    return *r;
}

// Returns a shared copy, so the state stays valid after the lock is gone. The target may be
// withdrawn in between, so callers that go on to use it test alive again.
std::shared_ptr<TargetState> Find(HWND hwnd) {
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.targets.find(hwnd);
    return it == r.targets.end() ? nullptr : it->second;
}

// Takes what the target's posted messages keep; registry mutex held. The
// caller lets it go after the lock.
void TakeKeeps(TargetState& st, std::vector<std::shared_ptr<void>>& out) {
    // The closure of the message shares the PostedKeep, so the object is moved out of it; merely
    // clearing the set would leave it held until that closure is destroyed.
    for (const auto& held : st.postedKeeps) out.push_back(std::move(held->keep));
    st.postedKeeps.clear();
}

// May run before or after a withdrawal has taken the same keep: erasing an absent entry does
// nothing, and the swap then yields null.
void ReleaseKeep(const std::shared_ptr<TargetState>& st, const std::shared_ptr<PostedKeep>& held) {
    if (!held) return;
    // Declared outside the locked block so that the kept object is destroyed after unlocking. Its
    // destructor may call back into this layer, and the mutex is not recursive.
    std::shared_ptr<void> keep;
    {
        Registry& r = Reg();
        std::lock_guard<std::mutex> lock(r.mutex);
        st->postedKeeps.erase(held);
        keep.swap(held->keep);
    }
}

// Clears alive and empties both sets in one locked step. Code that adds a send or a keep tests
// alive under the same mutex, so nothing can be added after this. A second call finds empty sets
// and does no harm.
void Withdraw(const std::shared_ptr<TargetState>& st) {
    std::set<std::shared_ptr<PendingSend>> pending;
    std::vector<std::shared_ptr<void>> keeps;
    {
        Registry& r = Reg();
        std::lock_guard<std::mutex> lock(r.mutex);
        st->alive = false;
        r.targets.erase(st->hwnd);
        pending.swap(st->pendingSends);
        TakeKeeps(*st, keeps);
    }
    for (auto& p : pending) p->Finish(0);
}

}  // namespace

HWND RegisterMessageTarget(IMessageTarget* target, IDispatcher* dispatcher) {
    if (!target || !dispatcher) return 0;
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.shutDown) return 0;
    auto st = std::make_shared<TargetState>();
    st->hwnd = r.nextHandle;
    r.nextHandle += 2;
    st->target = target;
    st->dispatcher = dispatcher;
    r.targets.emplace(st->hwnd, st);
    return st->hwnd;
}

void UnregisterMessageTarget(HWND hwnd) {
    if (auto st = Find(hwnd)) Withdraw(st);
}

// Collects the states first, because Withdraw takes the same mutex and erases from the table that
// is being walked.
void UnregisterTargetsOf(IDispatcher* dispatcher) {
    std::vector<std::shared_ptr<TargetState>> mine;
    {
        Registry& r = Reg();
        std::lock_guard<std::mutex> lock(r.mutex);
        for (auto& [h, st] : r.targets)
            if (st->dispatcher == dispatcher) mine.push_back(st);
    }
    for (auto& st : mine) Withdraw(st);
}

BOOL IsWindow(HWND hwnd) {
    return hwnd != 0 && Find(hwnd) ? TRUE : FALSE;
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto st = Find(hwnd);
    if (!st) return FALSE;
    // TRUE means only that the closure was queued; the handler is still skipped if the target is
    // withdrawn before the closure runs.
    bool queued = st->dispatcher->Dispatch([st, msg, wParam, lParam] {
        if (st->alive) st->target->OnMessage(msg, wParam, lParam);
    });
    return queued ? TRUE : FALSE;
}

BOOL PostTextMessage(HWND hwnd, UINT msg, WPARAM wParam, std::string text) {
    return PostTextMessage(hwnd, msg, wParam, std::move(text), nullptr);
}

BOOL PostTextMessage(HWND hwnd, UINT msg, WPARAM wParam, std::string text,
                     std::shared_ptr<void> keep) {
    auto st = Find(hwnd);
    if (!st) return FALSE;
    std::shared_ptr<PostedKeep> held;
    if (keep) {
        held = std::make_shared<PostedKeep>();
        Registry& r = Reg();
        std::lock_guard<std::mutex> lock(r.mutex);
        // Find has let go of the mutex, so the target may have gone since. A keep inserted after
        // its withdrawal would miss the immediate release that withdrawal gives.
        if (r.shutDown || !st->alive) return FALSE;
        held->keep = std::move(keep);
        st->postedKeeps.insert(held);
    }
    bool queued = st->dispatcher->Dispatch([st, held, msg, wParam, text = std::move(text)] {
        if (st->alive) st->target->OnTextMessage(msg, wParam, text);
        // Runs even when the handler was skipped.
        ReleaseKeep(st, held);
    });
    // A refused closure never runs, so the keep has to be released here.
    if (!queued) ReleaseKeep(st, held);
    return queued ? TRUE : FALSE;
}

namespace {

// The one road of every send: the call runs on the target's owner thread,
// directly when the sender is that thread, else queued while the sender
// blocks. The call owns whatever it carries.
LRESULT SendCall(HWND hwnd, std::function<LRESULT(IMessageTarget*)> call) {
    auto st = Find(hwnd);
    if (!st) return 0;
    // Queueing here would deadlock: the thread would wait for a closure that only it can run.
    if (st->dispatcher->IsOwnerThread()) return call(st->target);

    auto pending = std::make_shared<PendingSend>();
    {
        Registry& r = Reg();
        std::lock_guard<std::mutex> lock(r.mutex);
        // Tested under the mutex that withdrawal and shutdown also take, so each send is either
        // refused here or found in pendingSends and released by them.
        if (r.shutDown || !st->alive) return 0;
        st->pendingSends.insert(pending);
    }
    // Withdrawal or shutdown may have emptied the set already; the erase then does nothing.
    auto forget = [&] {
        Registry& r = Reg();
        std::lock_guard<std::mutex> lock(r.mutex);
        st->pendingSends.erase(pending);
    };
    // Everything is captured by value, since a released sender returns while the closure is still
    // queued or running.
    bool queued = st->dispatcher->Dispatch([st, pending, call = std::move(call)] {
        {
            // The lock ends before the handler is called, so a withdrawal can finish the send and
            // free the sender while the handler is still busy.
            std::lock_guard<std::mutex> lock(pending->mutex);
            if (pending->finished) return;  // released already: the sender has gone on
        }
        LRESULT res = st->alive ? call(st->target) : 0;
        pending->Finish(res);
    });
    if (!queued) {
        forget();
        return 0;
    }
    LRESULT result;
    {
        std::unique_lock<std::mutex> lock(pending->mutex);
        // There is no timeout: the wait ends when the closure, a withdrawal or the shutdown calls
        // Finish.
        pending->cv.wait(lock, [&] { return pending->finished; });
        result = pending->result;
    }
    forget();
    return result;
}

}  // namespace

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return SendCall(hwnd, [msg, wParam, lParam](IMessageTarget* target) {
        return target->OnMessage(msg, wParam, lParam);
    });
}

LRESULT SendTextMessage(HWND hwnd, UINT msg, WPARAM wParam, std::string text) {
    return SendCall(hwnd, [msg, wParam, text = std::move(text)](IMessageTarget* target) {
        return target->OnTextMessage(msg, wParam, text);
    });
}

int GetBlockedSenderCount(HWND hwnd) {
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.targets.find(hwnd);
    return it == r.targets.end() ? 0 : static_cast<int>(it->second->pendingSends.size());
}

UINT RegisterWindowMessage(const std::string& name) {
    if (name.empty()) return 0;
    std::string key = name;
    // Names differing only in case share an id. The cast matters because toupper is undefined for
    // negative char values.
    for (auto& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.messageIds.find(key);
    if (it != r.messageIds.end()) return it->second;
    // Comes after the lookup, so names already known keep resolving once the range is used up.
    if (r.nextMessageId > 0xFFFF) return 0;
    UINT id = r.nextMessageId++;
    r.messageIds.emplace(key, id);
    return id;
}

BOOL SetProp(HWND hwnd, const std::string& name, std::intptr_t value) {
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.targets.find(hwnd);
    if (it == r.targets.end() || name.empty()) return FALSE;
    it->second->props[name] = value;
    return TRUE;
}

// Answers 0 for an unknown handle or name, which looks the same as a stored 0.
std::intptr_t GetProp(HWND hwnd, const std::string& name) {
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.targets.find(hwnd);
    if (it == r.targets.end()) return 0;
    auto p = it->second->props.find(name);
    return p == it->second->props.end() ? 0 : p->second;
}

std::intptr_t RemoveProp(HWND hwnd, const std::string& name) {
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.targets.find(hwnd);
    if (it == r.targets.end()) return 0;
    auto p = it->second->props.find(name);
    if (p == it->second->props.end()) return 0;
    std::intptr_t v = p->second;
    it->second->props.erase(p);
    return v;
}

HWND FindWindowWithProp(const std::string& name) {
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The table has no order, so the smallest handle is chosen; as handles only grow, that is the
    // target registered first.
    HWND best = 0;
    for (auto& [h, st] : r.targets)
        if (st->props.count(name) && (best == 0 || h < best)) best = h;
    return best;
}

// The flag is set in the same locked step that empties the sets, so no send can slip in behind it.
// A queued call whose send was released here finds it finished and returns without reaching the
// target.
void ShutdownMessaging() {
    std::vector<std::shared_ptr<PendingSend>> pending;
    std::vector<std::shared_ptr<void>> keeps;
    {
        Registry& r = Reg();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.shutDown = true;
        for (auto& [h, st] : r.targets) {
            pending.insert(pending.end(), st->pendingSends.begin(), st->pendingSends.end());
            st->pendingSends.clear();
            TakeKeeps(*st, keeps);
        }
    }
    for (auto& p : pending) p->Finish(0);
}

BOOL IsMessagingShutDown() {
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.shutDown ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------

struct CMessageLoop::State {
    // Guards the queue, both flags and the exit code; owner is fixed at construction and is read
    // without it.
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> queue;
    std::thread::id owner = std::this_thread::get_id();
    bool quit = false;
    bool stopped = false;
    int exitCode = 0;
};

CMessageLoop::CMessageLoop() : m_state(std::make_shared<State>()) {}

CMessageLoop::~CMessageLoop() {
    UnregisterTargetsOf(this);
    // Takes the closures out so that they are destroyed after the lock is released, since what
    // they captured may run code of its own on destruction.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->stopped = true;
        dropped.swap(m_state->queue);
    }
    // Dropped closures that belong to sends release their senders when they
    // are destroyed here: the send's target has just been withdrawn.
}

bool CMessageLoop::Dispatch(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_state->stopped) return false;
    m_state->queue.push_back(std::move(fn));
    m_state->cv.notify_all();
    return true;
}

bool CMessageLoop::IsOwnerThread() const {
    return std::this_thread::get_id() == m_state->owner;
}

int CMessageLoop::Run() {
    for (;;) {
        std::function<void()> fn;
        {
            std::unique_lock<std::mutex> lock(m_state->mutex);
            m_state->cv.wait(lock, [&] { return m_state->quit || !m_state->queue.empty(); });
            // Quit comes before queued work: closures still waiting stay in the queue for a later
            // Run or RunPending.
            if (m_state->quit) {
                // Reset so that the loop can be run again.
                m_state->quit = false;
                return m_state->exitCode;
            }
            fn = std::move(m_state->queue.front());
            m_state->queue.pop_front();
        }
        // Called without the lock, so the closure may itself call Dispatch or Quit on this loop.
        fn();
    }
}

// Queued work runs and the predicate is tested before the clock is looked at, so a timeout of 0
// still gives one full pass. The quit flag plays no part here.
bool CMessageLoop::RunUntil(const std::function<bool()>& done, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        RunPending();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // The predicate may turn true through other threads without anything
        // being queued here, so it is looked at again every few milliseconds.
        std::unique_lock<std::mutex> lock(m_state->mutex);
        // With 2 ms left it waits 2 ms, not 5, so the wait does not overshoot the deadline.
        auto wake =
            std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
        m_state->cv.wait_until(lock, wake, [&] { return !m_state->queue.empty(); });
    }
}

// Closures queued by the ones it runs are also run and counted, so one that always queues another
// keeps this from returning.
int CMessageLoop::RunPending() {
    int n = 0;
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            if (m_state->queue.empty()) return n;
            fn = std::move(m_state->queue.front());
            m_state->queue.pop_front();
        }
        fn();
        ++n;
    }
}

// The flag stays set when no Run is active, and the next Run then returns at once with this code.
void CMessageLoop::Quit(int code) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->quit = true;
    m_state->exitCode = code;
    m_state->cv.notify_all();
}

// ---------------------------------------------------------------------------

CMessageWindow::CMessageWindow(IDispatcher* dispatcher, CFunctionTarget::Handler handler,
                               CFunctionTarget::TextHandler textHandler)
    : m_target(std::move(handler), std::move(textHandler)) {
    m_hwnd = RegisterMessageTarget(&m_target, dispatcher);
}

// The body runs before m_target is destroyed, so closures that start later see a withdrawn state
// and not a dangling target. A handle of 0 from a failed registration matches nothing.
CMessageWindow::~CMessageWindow() {
    UnregisterMessageTarget(m_hwnd);
}
