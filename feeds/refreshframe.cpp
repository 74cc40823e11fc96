/*
 * Carries a feed refresh from window message to window message. The timer tick and the manual
 * refresh both put feed ids into one shared queue and start it; OnRefreshBlog then sends the
 * network requests for a single feed, and their replies come back as text messages that go on to
 * the reply handlers. The two Handle functions at the end are the entry points that sort messages
 * to these steps. Later stages, reading and storing the document, share m_work between their
 * handlers.
 */
#include "feeds/refreshframe.h"

#include <vector>

#include "core/dates/datetime.h"
#include "core/settings/settings.h"
#include "core/storage/datastore.h"
#include "core/storage/records.h"
#include "core/transport/accountserver.h"
#include "core/transport/base64.h"
#include "feeds/appmainwindow.h"
#include "feeds/asynchttprequest.h"
#include "feeds/feedparser.h"
#include "feeds/idqueuehelper.h"
#include "feeds/periodicjobs.h"
#include "feeds/replyhandlers.h"

LRESULT CRefreshFrameBase::OnAutoRefresh() {
    // A tick that was waiting for this thread when the exit command stopped
    // the jobs must not begin new refreshes while the program closes.
    if (ArePeriodicJobsReleased()) return 1;
    // Feeds are measured against a moment BLOGTIME minutes ago: with 30 at 12:00, the threshold is
    // 11:30.
    const CDateTime threshold = CDateTime::Now().AddMinutes(-GetSettings().Base().BLOGTIME);
    std::vector<DWORD> ids;
    if (!m_store.GetDueBlogIds(threshold, &ids)) {
        SetStatusText(kDueQueryFailedText);
        return -1;
    }
    // The flag is FALSE here and TRUE in RefreshNode, whose feeds go ahead of the waiting ones.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) m_queue->AddID(*it, FALSE);
    // The counts are reset even when no feed is due, but not when the query failed.
    ResetNewItemCounts();
    if (!ids.empty()) StartQueuedRefreshes(*m_queue);
    return 1;
}

BOOL CRefreshFrameBase::RefreshNode(int nodeId) {
    // Remembered before the feeds are listed, so the node counts as the last one even if the
    // listing fails.
    m_nLastRefreshedNode = nodeId;
    std::vector<DWORD> ids;
    if (!m_store.GetBlogIds(nodeId, &ids)) return FALSE;
    // Last first at the serving end: served in list order.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) m_queue->AddID(*it, TRUE);
    ResetNewItemCounts();
    if (!ids.empty()) StartQueuedRefreshes(*m_queue);
    return TRUE;
}

// Lists the node's feeds anew instead of keeping the ids that were queued, so it works on the
// feeds the node has now. Node 0 means all feeds and passes the test; only a negative value means
// there is nothing to stop.
void CRefreshFrameBase::OnStopRefresh() {
    if (m_nLastRefreshedNode < 0) return;
    std::vector<DWORD> ids;
    if (m_store.GetBlogIds(m_nLastRefreshedNode, &ids))
        for (auto it = ids.rbegin(); it != ids.rend(); ++it) m_queue->DelID(*it);
    // Forgotten even if the listing failed, so a second stop does nothing until the next manual
    // refresh.
    m_nLastRefreshedNode = -1;
}

// One feed gives up to two requests that share its id. The owner POST carries the bare id and the
// feed GET the id with REQUEST_FEED_BIT, so the replies can be told apart: feed 7 uses 7 and 7 |
// REQUEST_FEED_BIT.
LRESULT CRefreshFrameBase::OnRefreshBlog(WPARAM feedId) {
    // Clears the bit in case it came along, as the tree and the store know the feed by its bare
    // id.
    const int id = static_cast<int>(static_cast<DWORD>(feedId) & ~REQUEST_FEED_BIT);
    SetBlogNodeBusy(id);
    CBlogNode blog;
    blog.id = id;
    m_store.GetBlog(&blog);  // a missing row leaves the address empty
    const CNetworkSettings net = GetSettings().Network();
    const HWND main = GetAppMainWindow();
    CAsyncHttpRequest request;
    // Without a server there is no owner to ask for: that part is done.
    if (HasAccountServer(net))
        request.Post(net.transport, main, id, AccountServerUrl(net, kUserRssOwnerPath), net.ISPROXY,
                     net.PROXYNAME, net.PROXYPWD,
                     BuildInfoRequest({{"URL", Base64EncodeGbkText(blog.xml_url)}}));
    else
        m_queue->SetUser(id);
    request.Get(net.transport, main, static_cast<int>(static_cast<DWORD>(id) | REQUEST_FEED_BIT),
                blog.xml_url, net.ISPROXY, net.PROXYNAME, net.PROXYPWD);
    return 1;
}

LRESULT CRefreshFrameBase::OnRequestDone(WPARAM requestId, const std::string& text) {
    OnAsyncRequestDone(*this, requestId, text);
    return 1;
}

LRESULT CRefreshFrameBase::OnRequestFailed(WPARAM requestId, const std::string& reason) {
    OnAsyncRequestFailed(*this, requestId, reason);
    return 1;
}

// Announces the items in the popup first, then refreshes the list if it is showing this feed.
LRESULT CRefreshFrameBase::OnNewItems(WPARAM feedId, LPARAM count) {
    const int id = static_cast<int>(feedId);
    ShowNewItems(id, static_cast<int>(count));
    ReloadItemsIfShown(id);
    return 0;
}

// For a message that is not handled here, result is left untouched, so the caller must look at the
// return value first.
BOOL CRefreshFrameBase::HandleRefreshMessage(UINT msg, WPARAM wParam, LPARAM lParam,
                                             LRESULT* result) {
    LRESULT r;
    switch (msg) {
        case WM_AUTO_REFRESH_BLOGS:
            r = OnAutoRefresh();
            break;
        case WM_REFRESH_BLOG:
            r = OnRefreshBlog(wParam);
            break;
        case WM_NEW_ITEMS_STORED:
            r = OnNewItems(wParam, lParam);
            break;
        // This handler supplies its own result; the next two return nothing, so 1 is answered for
        // them.
        case WM_FEED_DOCUMENT_READ:
            r = OnFeedDocumentRead(*this, m_work, static_cast<int>(wParam));
            break;
        case WM_FEED_STORE_SLICE:
            OnFeedStoreSlice(*this, m_work);
            r = 1;
            break;
        case WM_OWNER_PROFILE_FETCHED:
            OnOwnerProfilesFetched(*this, m_work);
            r = 1;
            break;
        default:
            return FALSE;
    }
    // The result pointer may be null when the caller does not need the answer.
    if (result) *result = r;
    return TRUE;
}

// Kept apart from HandleRefreshMessage because these two messages bring a string, which wParam and
// lParam do not carry here.
BOOL CRefreshFrameBase::HandleRefreshTextMessage(UINT msg, WPARAM wParam, const std::string& text,
                                                 LRESULT* result) {
    LRESULT r;
    if (msg == WM_ASYNC_REQUEST_DONE)
        r = OnRequestDone(wParam, text);
    else if (msg == WM_ASYNC_REQUEST_FAILED)
        r = OnRequestFailed(wParam, text);
    else
        return FALSE;
    if (result) *result = r;
    return TRUE;
}
