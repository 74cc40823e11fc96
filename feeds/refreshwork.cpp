#include "feeds/refreshwork.h"

#include <mutex>

#include "platform/messages.h"

namespace {

// Reading a large feed goes deep into the parser and the HTML filter.
constexpr std::size_t kReaderStackBytes = 1024 * 1024;
// Reading is work for the processor: two readers keep the window's thread,
// which stores what they read, busy. Fetches wait on the account server, so
// a few run side by side and one slow answer holds up no other.
constexpr size_t kReaders = 2;
constexpr size_t kFetchers = 4;

}  // namespace

struct CRefreshWork::CShared {
    std::mutex mutex;
    std::map<int, CFeedRead> reads;
    std::vector<CFetchedOwner> owners;
};

CRefreshWork::CRefreshWork()
    : m_shared(std::make_shared<CShared>()),
      m_fetchers(kFetchers),
      m_readers(kReaders, kReaderStackBytes) {}

CRefreshWork::~CRefreshWork() {
    // A fetch waiting on a slow server ends now; a reader finishes its
    // document, and what still waits is dropped. Their window is gone by now,
    // so their sends return at once.
    m_cancel.Cancel();
    m_fetchers.JoinAll();
    m_readers.JoinAll();
}

BOOL CRefreshWork::StartRead(HWND wnd, int feedId, std::string& text, const CDateTime& knownUntil,
                             const std::string& address) {
    auto job = std::make_shared<CFeedRead>();
    job->text = std::move(text);
    job->knownUntil = knownUntil;
    job->address = address;
    std::shared_ptr<CShared> shared = m_shared;
    const BOOL started = m_readers.Start([shared, job, wnd, feedId] {
        CFeedRead& r = *job;
        try {
            r.read = ReadFeedDocument(r.text, r.document, &r.knownUntil, r.address, &r.failure);
        } catch (...) {
            // Out of memory on a huge document: it is no feed the
            // program can read.
            r.read = FALSE;
            r.document = CFeedDocument();
        }
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->reads[feedId] = std::move(r);
        }
        // The window takes it in its handler; a window that is gone
        // leaves it here, and it goes with the last owner of the state.
        SendMessage(wnd, WM_FEED_DOCUMENT_READ, static_cast<WPARAM>(feedId), 0);
    });
    // Without a thread the caller reads the text itself.
    if (!started) text = std::move(job->text);
    return started;
}

BOOL CRefreshWork::TakeRead(int feedId, CFeedRead& out) {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    auto it = m_shared->reads.find(feedId);
    if (it == m_shared->reads.end()) return FALSE;
    out = std::move(it->second);
    m_shared->reads.erase(it);
    return TRUE;
}

BOOL CRefreshWork::StartOwnerFetch(HWND wnd, const CNetworkSettings& net, const std::string& name,
                                   int feedId) {
    auto [it, added] = m_fetching.try_emplace(name);
    it->second.push_back(feedId);
    if (!added) return TRUE;
    std::shared_ptr<CShared> shared = m_shared;
    const BOOL started = m_fetchers.Start([this, shared, wnd, net, name] {
        CFetchedOwner owner;
        owner.name = name;
        owner.fetched = CDataStore::FetchUserProfile(net, name, owner.profile, &m_cancel);
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->owners.push_back(std::move(owner));
        }
        SendMessage(wnd, WM_OWNER_PROFILE_FETCHED, 0, 0);
    });
    if (!started) m_fetching.erase(name);
    return started;
}

std::vector<CFetchedOwner> CRefreshWork::TakeOwners() {
    std::vector<CFetchedOwner> owners;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        owners.swap(m_shared->owners);
    }
    for (CFetchedOwner& owner : owners) {
        auto it = m_fetching.find(owner.name);
        if (it == m_fetching.end()) continue;
        owner.feedIds = std::move(it->second);
        m_fetching.erase(it);
    }
    return owners;
}
