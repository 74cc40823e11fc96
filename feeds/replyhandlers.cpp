#include "feeds/replyhandlers.h"

#include <strings.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/settings/settings.h"
#include "core/storage/datastore.h"
#include "core/storage/records.h"
#include "core/text/texthelpers.h"
#include "core/transport/accountserver.h"
#include "core/transport/base64.h"
#include "core/xml/xmldocument.h"
#include "feeds/appmainwindow.h"
#include "feeds/asynchttprequest.h"
#include "feeds/feedparser.h"
#include "feeds/idqueuehelper.h"
#include "feeds/periodicjobs.h"
#include "feeds/refreshframe.h"
#include "feeds/refreshwork.h"
#include "platform/debugchecks.h"
#include "platform/log.h"
#include "platform/messages.h"

const char* const kPollRequestFailedText = "警告：从KX服务器获取系统通知消息失败!!";
const char* const kPollReplyUnusableText = "警告：KX服务器获取系统通知消息失败!";
const char* const kNoNewMessagesText = "没有新的留言";
const char* const kFeedRequestFailedFormat = "警告：更新博客 %s 信息失败!!";
const char* const kFeedTextRejectedFormat = "警告：更新博客 %s 信息失败!";
const char* const kOwnerRequestFailedFormat = "警告：从KX服务器获取博客 %s 信息失败!!";
const char* const kOwnerReplyUnusableFormat = "警告：从KX服务器获取博客 %s 信息失败!";
const char* const kDueQueryFailedText = "系统自动更新博客日记失败,很可能数据库不完整!!!";

std::string FormatStatusText(const char* format, const std::string& arg) {
    std::string text = format ? format : "";
    size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, arg);
    return text;
}

namespace {

bool ReadFeedRow(CDataStore& store, int id, CBlogNode& row) {
    row.id = id;
    return store.GetBlog(&row) != FALSE;
}

std::string DecodeText(const std::string& base64) {
    std::string text;
    if (!Base64DecodeGbkText(base64, text)) text.clear();
    return text;
}

int ReadId(const std::string& text) {
    errno = 0;
    long v = std::strtol(text.c_str(), nullptr, 10);
    if (errno == ERANGE || v > INT_MAX || v < INT_MIN) return 0;
    return static_cast<int>(v);
}

// The feed's id from a request id: the id without REQUEST_FEED_BIT.
int FeedIdOf(DWORD requestId) {
    return static_cast<int>(requestId & ~REQUEST_FEED_BIT);
}

// How long one slice of a feed's store may hold the thread.
constexpr std::chrono::milliseconds kStoreSlice{20};

// One part of the feed's refresh has ended: once both have, the entry
// leaves the queue, the node shows its new counts, and a waiting feed takes
// the free place at once (the pump's timer is only the backstop).
void EndPart(IRefreshFrame& frame, int feedId, bool feedPart) {
    CIDQueue_Helper* queue = frame.GetRefreshQueue();
    if (!queue) return;
    if (feedPart)
        queue->SetBlog(feedId);
    else
        queue->SetUser(feedId);
    if (!queue->DelID(feedId)) return;
    frame.RefreshBlogNode(feedId, TRUE);
    if (!ArePeriodicJobsReleased()) StartQueuedRefreshes(*queue);
}

// A text the parser rejects: the warning, the reason in the log, and the
// feed waits for its next interval.
void RejectFeedText(IRefreshFrame& frame, const CBlogNode& row, const std::string& reason) {
    LogPrintf(ELogLevel::Warning, "refresh of feed %d: the feed was not stored: %s", row.id,
              reason.c_str());
    frame.SetStatusText(FormatStatusText(kFeedTextRejectedFormat, row.title));
    if (!frame.GetStore().TouchBlog(row.id))
        LogPrintf(ELogLevel::Error, "feed %d could not be stamped as refreshed", row.id);
}

// After a store's last step: the new items announced, or the failure
// shown and logged. A feed whose items could not be stored is not marked
// refreshed, so its next tick tries again.
BOOL ReportFeedStore(IRefreshFrame& frame, int feedId, const CFeedStore& store,
                     CFeedStore::EStep step) {
    if (step == CFeedStore::EStep::done) {
        const HWND main = GetAppMainWindow();
        if (store.Stored() > 0 && main)
            SendMessage(main, WM_NEW_ITEMS_STORED, static_cast<WPARAM>(feedId), store.Stored());
        return TRUE;
    }
    // Deleted by the user while its items were chosen: nothing to say.
    if (step == CFeedStore::EStep::gone) return FALSE;
    CBlogNode row;
    if (!ReadFeedRow(frame.GetStore(), feedId, row)) row.title = store.Blog().title;
    LogError("the items of feed " + std::to_string(feedId) + " (" + row.title +
             ") were not stored: " + store.Error());
    frame.SetStatusText(FormatStatusText(kFeedTextRejectedFormat, row.title));
    return FALSE;
}

// The read document of a feed into its store, or what replaces the store:
// the OPML import, the rejection. TRUE when a store was queued.
bool QueueOrFinishRead(IRefreshFrame& frame, CRefreshWork& work, int feedId, CFeedRead read) {
    CBlogNode row;
    if (!ReadFeedRow(frame.GetStore(), feedId, row))
        return false;  // deleted meanwhile: nothing to say
    if (!read.read) {
        RejectFeedText(frame, row, read.failure);
        return false;
    }
    if (read.document.kind == CFeedDocument::Kind::opml) {
        if (!ImportFeedOpml(frame.GetStore(), read.document.opmlText, row))
            RejectFeedText(frame, row, "the subscription list it serves was not imported");
        return false;
    }
    CFeedStoreJob job;
    job.feedId = feedId;
    job.store = std::make_unique<CFeedStore>(frame.GetStore(), std::move(read.document), row,
                                             &read.knownUntil);
    job.read = std::move(read);
    work.QueueStore(std::move(job));
    return true;
}

// Runs the queued stores a slice at a time; while one has steps left, a
// message to the window brings the next slice, so the thread serves its
// windows in between.
void RunFeedStores(IRefreshFrame& frame, CRefreshWork& work) {
    const HWND main = GetAppMainWindow();
    const auto start = std::chrono::steady_clock::now();
    while (CFeedStoreJob* job = work.CurrentStore()) {
        const CFeedStore::EStep step = job->store->Step(kStoreSlice);
        if (step == CFeedStore::EStep::more) break;
        const int feedId = job->feedId;
        if (step == CFeedStore::EStep::reread) {
            // The row's last item time went back meanwhile: the items the
            // reading left out may be new after all.
            CFeedRead read = std::move(job->read);
            const CBlogNode row = job->store->Blog();
            work.EndCurrentStore();
            std::string text = std::move(read.text);
            if (!main || !work.StartRead(main, feedId, text, KnownUntil(row), row.xml_url)) {
                HandleBlogFeedReply(frame, feedId, text);
                EndPart(frame, feedId, true);
            }
        } else {
            ReportFeedStore(frame, feedId, *job->store, step);
            work.EndCurrentStore();
            EndPart(frame, feedId, true);
        }
        if (std::chrono::steady_clock::now() - start >= kStoreSlice) break;
    }
    if (work.CurrentStore() && main && !work.SliceQueued()) {
        work.SliceQueued() = true;
        if (!PostMessage(main, WM_FEED_STORE_SLICE, 0, 0)) work.SliceQueued() = false;
    }
}

// The feed GET's reply: read on a thread of the refresh work when the frame
// has one; TRUE when the part ends later, with the store.
bool BeginFeedReply(IRefreshFrame& frame, int feedId, const std::string& text) {
    CRefreshWork* work = frame.GetRefreshWork();
    const HWND main = GetAppMainWindow();
    CBlogNode row;
    if (work && main && ReadFeedRow(frame.GetStore(), feedId, row)) {
        std::string copy = text;
        if (work->StartRead(main, feedId, copy, KnownUntil(row), row.xml_url)) return true;
    }
    HandleBlogFeedReply(frame, feedId, text);
    return false;
}

}  // namespace

BOOL OnAsyncRequestDone(IRefreshFrame& frame, WPARAM requestId, const std::string& reply) {
    const DWORD rid = static_cast<DWORD>(requestId);
    if (rid == 0) {
        try {
            return HandleMessagePollReply(frame, reply);
        } catch (...) {
            ReportDroppedException("HandleMessagePollReply");
            return TRUE;
        }
    }
    const int feedId = FeedIdOf(rid);
    // Whatever a handler meets, its part of the refresh counts as done.
    if (rid & REQUEST_FEED_BIT) {
        bool later = false;
        try {
            later = BeginFeedReply(frame, feedId, reply);
        } catch (...) {
            ReportDroppedException("HandleBlogFeedReply");
        }
        if (!later) EndPart(frame, feedId, true);
    } else {
        try {
            HandleBlogOwnerReply(frame, feedId, reply);
        } catch (...) {
            ReportDroppedException("HandleBlogOwnerReply");
        }
        EndPart(frame, feedId, false);
    }
    return TRUE;
}

BOOL OnFeedDocumentRead(IRefreshFrame& frame, CRefreshWork& work, int feedId) {
    CFeedRead read;
    if (!work.TakeRead(feedId, read)) return FALSE;
    bool queued = false;
    try {
        queued = QueueOrFinishRead(frame, work, feedId, std::move(read));
    } catch (...) {
        ReportDroppedException("OnFeedDocumentRead");
    }
    if (!queued) EndPart(frame, feedId, true);
    RunFeedStores(frame, work);
    return TRUE;
}

void OnFeedStoreSlice(IRefreshFrame& frame, CRefreshWork& work) {
    work.SliceQueued() = false;
    RunFeedStores(frame, work);
}

void OnOwnerProfilesFetched(IRefreshFrame& frame, CRefreshWork& work) {
    for (CFetchedOwner& owner : work.TakeOwners()) {
        if (!owner.fetched) {
            LogWarning("the profile of the feed owner " + owner.name + " could not be fetched");
            continue;
        }
        CUserInfo user;
        user.myuser = owner.name;
        if (!frame.GetStore().StoreUserProfile(&user, owner.profile)) {
            LogError("the profile of the feed owner " + owner.name + " could not be stored");
            continue;
        }
        // The feeds' captions name their owner now.
        for (int feedId : owner.feedIds) frame.RefreshBlogNode(feedId, TRUE);
    }
}

BOOL OnAsyncRequestFailed(IRefreshFrame& frame, WPARAM requestId, const std::string& reason) {
    const DWORD rid = static_cast<DWORD>(requestId);
    if (rid == 0) {
        LogWarning("message poll failed: " + reason);
        frame.MessagePollEnded(false);
        frame.SetStatusText(kPollRequestFailedText);
        return TRUE;
    }
    const int feedId = FeedIdOf(rid);
    const bool feedPart = (rid & REQUEST_FEED_BIT) != 0;
    LogPrintf(ELogLevel::Warning, "refresh of feed %d: %s failed: %s", feedId,
              feedPart ? "the feed's download" : "the owner request", reason.c_str());
    EndPart(frame, feedId, feedPart);
    CBlogNode row;
    if (!ReadFeedRow(frame.GetStore(), feedId, row)) return TRUE;
    if (feedPart) {
        frame.SetStatusText(FormatStatusText(kFeedRequestFailedFormat, row.title));
        // Not retried before its next interval.
        if (!frame.GetStore().TouchBlog(feedId))
            LogPrintf(ELogLevel::Error, "feed %d could not be stamped as refreshed", feedId);
    } else {
        frame.SetStatusText(FormatStatusText(kOwnerRequestFailedFormat, row.title));
    }
    return TRUE;
}

BOOL HandleMessagePollReply(IRefreshFrame& frame, const std::string& text) {
    CXmlDocument doc;
    if (!doc.loadXML(text)) {
        frame.MessagePollEnded(false);
        frame.SetStatusText(kPollReplyUnusableText);
        return TRUE;
    }
    // The poll asks from a second before the account's mark: what was shown
    // of that second is listed again and left out here.
    const CProgramSettings& settings = frame.GetSettings();
    const CMessageMark mark = settings.Ad().MarkOf(settings.Logon().USERID);
    std::vector<int> ids;
    for (const CXmlNode& node : doc.selectNodes("/INFO/ID")) {
        const int id = ReadId(node.text());
        if (!mark.ShownAlready(id)) ids.push_back(id);
    }
    frame.MessagePollEnded(ids.empty());
    if (ids.empty()) return TRUE;
    IMessageViewer* viewer = frame.GetMessageViewer();
    if (viewer) {
        viewer->SetMessageIds(ids);
        viewer->ShowMessage(1, FALSE);
    }
    frame.PlayDataSound("notify.wav");
    if (viewer) viewer->ShowOpened();
    return TRUE;
}

BOOL HandleBlogFeedReply(IRefreshFrame& frame, int feedId, const std::string& text) {
    CBlogNode row;
    if (!ReadFeedRow(frame.GetStore(), feedId, row)) return FALSE;
    const CDateTime knownUntil = KnownUntil(row);
    CFeedDocument feed;
    std::string failure;
    if (!ReadFeedDocument(text, feed, &knownUntil, row.xml_url, &failure)) {
        RejectFeedText(frame, row, failure);
        return FALSE;
    }
    if (feed.kind == CFeedDocument::Kind::opml) {
        if (ImportFeedOpml(frame.GetStore(), feed.opmlText, row)) return TRUE;
        RejectFeedText(frame, row, "the subscription list it serves was not imported");
        return FALSE;
    }
    // The row was read above, and the store runs to its end now.
    CFeedStore store(frame.GetStore(), std::move(feed), row, nullptr, true);
    return ReportFeedStore(frame, feedId, store, store.Step());
}

BOOL HandleBlogOwnerReply(IRefreshFrame& frame, int feedId, const std::string& text) {
    CBlogNode row;
    if (!ReadFeedRow(frame.GetStore(), feedId, row)) return FALSE;
    CXmlDocument doc;
    // Only the server's INFO answer speaks about the owner: any other
    // document (an error page of a proxy or web server) would otherwise
    // clear the owner that is stored.
    if (!LoadInfoReply(text, doc)) {
        frame.SetStatusText(FormatStatusText(kOwnerReplyUnusableFormat, row.title));
        return TRUE;
    }
    std::string myuser, nickname, pic, msn;
    doc.GetNodeText("/INFO/MYUSER", myuser);
    doc.GetNodeText("/INFO/NICKNAME", nickname);
    doc.GetNodeText("/INFO/PIC", pic);
    doc.GetNodeText("/INFO/MSN", msn);
    nickname = DecodeText(nickname);
    msn = DecodeText(msn);

    const std::string received = Trim(myuser);
    if (strcasecmp(Trim(row.myuser).c_str(), received.c_str()) != 0 &&
        !frame.GetStore().SetBlogOwner(received, feedId))
        LogPrintf(ELogLevel::Error, "the owner of feed %d could not be stored", feedId);

    if (!received.empty()) {
        CUserInfo user;
        user.myuser = received;
        if (!frame.GetStore().SyncUserProfile(&user)) {
            // Not stored yet: profile, picture and note from the server, on
            // a thread of the refresh work (a slow server must not hold the
            // windows); stored when they arrive.
            CRefreshWork* work = frame.GetRefreshWork();
            const HWND main = GetAppMainWindow();
            if (!work || !main ||
                !work->StartOwnerFetch(main, frame.GetSettings().Network(), received, feedId)) {
                user = CUserInfo();
                user.myuser = received;
                if (!frame.GetStore().SyncUserProfile(&user, frame.GetSettings().Network()))
                    LogPrintf(ELogLevel::Warning,
                              "the profile of the owner of feed %d was not stored", feedId);
            }
        } else if (!pic.empty()) {
            user.nickname = nickname;
            user.pic = pic;
            user.msn = msn;
            if (!frame.GetStore().UpdateUser(&user))
                LogPrintf(ELogLevel::Error, "the profile of the owner of feed %d was not updated",
                          feedId);
        }
    }
    return TRUE;
}
