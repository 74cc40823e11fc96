// The parts of the refresh road that must not hold the user-interface
// thread: a feed's downloaded text is read by a reading worker and the
// document it gives is stored on the user-interface thread in slices, one
// feed after the other; the profile of a feed's new owner is fetched by a
// fetching worker and stored on the user-interface thread. The main window
// owns one (CRefreshFrameBase). Its workers touch no database and no window:
// they reach the window only by messages, and what they made waits here
// until the window's handler takes it. The workers belong to this object: it
// cancels the fetches and joins them all when it goes, which must be after
// its window has gone (their sends to it then return at once).
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/dates/datetime.h"
#include "core/settings/settings.h"
#include "core/storage/datastore.h"
#include "core/transport/httptransport.h"
#include "feeds/feedparser.h"
#include "feeds/feedreader.h"
#include "platform/smallthread.h"
#include "platform/wintypes.h"

// Sent by a reading thread to the window: wParam = the feed id whose
// document waits (TakeRead).
constexpr UINT WM_FEED_DOCUMENT_READ = 0x13A2;
// Posted by the window to itself while a store has slices left: wParam 0.
constexpr UINT WM_FEED_STORE_SLICE = 0x13A3;
// Sent by a fetching thread to the window: wParam 0; the profiles wait
// (TakeOwners).
constexpr UINT WM_OWNER_PROFILE_FETCHED = 0x13A4;

// What a reading thread made of a feed's text.
struct CFeedRead {
    BOOL read = FALSE;  // ReadFeedDocument's result
    std::string failure;  // why it was not read
    CFeedDocument document;
    // What it was read for: the last item time whose items it left out,
    // and the text itself, for a second reading.
    CDateTime knownUntil;
    std::string address;
    std::string text;
};

// A feed's store in progress.
struct CFeedStoreJob {
    int feedId = 0;
    std::unique_ptr<CFeedStore> store;
    CFeedRead read;  // the document moved into the store
};

// An owner's profile as its fetching thread got it, and the feeds whose
// replies named that owner meanwhile.
struct CFetchedOwner {
    std::string name;
    BOOL fetched = FALSE;
    CFetchedProfile profile;
    std::vector<int> feedIds;
};

class CRefreshWork {
public:
    CRefreshWork();
    ~CRefreshWork();
    CRefreshWork(const CRefreshWork&) = delete;
    CRefreshWork& operator=(const CRefreshWork&) = delete;

    // Reads the text (moved in) on the next free reading worker
    // (ReadFeedDocument with knownUntil and the feed's address) and then
    // sends wnd WM_FEED_DOCUMENT_READ. FALSE when no worker can take it:
    // nothing is sent and the text is left with the caller.
    BOOL StartRead(HWND wnd, int feedId, std::string& text, const CDateTime& knownUntil,
                   const std::string& address);
    // The feed's read document, taken out; FALSE when none waits.
    BOOL TakeRead(int feedId, CFeedRead& out);

    // The stores, in the order they were queued; the first one runs.
    // User-interface thread only.
    void QueueStore(CFeedStoreJob job) { m_stores.push_back(std::move(job)); }
    CFeedStoreJob* CurrentStore() { return m_stores.empty() ? nullptr : &m_stores.front(); }
    void EndCurrentStore() {
        if (!m_stores.empty()) m_stores.pop_front();
    }
    // Whether a WM_FEED_STORE_SLICE is on its way (set by whoever posts it).
    bool& SliceQueued() { return m_sliceQueued; }

    // Fetches the account's profile, picture and note on the next free
    // fetching worker with the network settings given, then sends wnd
    // WM_OWNER_PROFILE_FETCHED. A name whose fetch is under way only gains
    // the feed. FALSE when no worker can take it. User-interface thread only.
    BOOL StartOwnerFetch(HWND wnd, const CNetworkSettings& net, const std::string& name,
                         int feedId);
    // The profiles fetched so far, each with its feeds, taken out.
    // User-interface thread only.
    std::vector<CFetchedOwner> TakeOwners();

private:
    // What the threads hand over.
    struct CShared;
    std::shared_ptr<CShared> m_shared;
    // Ends the owner fetches' transfers when this goes.
    CHttpCancelToken m_cancel;
    std::deque<CFeedStoreJob> m_stores;
    bool m_sliceQueued = false;
    // Names being fetched, with the feeds that wait for them.
    std::map<std::string, std::vector<int>> m_fetching;
    // The workers that read feed documents and fetch owners, joined when this
    // goes (last members: the first to go). A refresh starts no more threads
    // than they hold, however many feeds it reads.
    CSmallWorkerPool m_fetchers;
    CSmallWorkerPool m_readers;
};
