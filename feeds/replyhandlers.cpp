#include "feeds/replyhandlers.h"

#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "core/storage/datastore.h"
#include "core/storage/records.h"
#include "core/text/texthelpers.h"
#include "core/transport/accountserver.h"
#include "core/transport/base64.h"
#include "core/xml/xmldocument.h"
#include "feeds/asynchttprequest.h"
#include "feeds/feedparser.h"
#include "feeds/idqueuehelper.h"
#include "feeds/refreshframe.h"
#include "platform/debugchecks.h"
#include "platform/log.h"

const char* const kPollRequestFailedText = "警告：从KX服务器获取系统通知消息失败!!";
const char* const kPollReplyUnusableText = "警告：KX服务器获取系统通知消息失败!";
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

bool ReadFeedRow(int id, CBlogNode& row) {
    row.id = id;
    return CDataStore::GetBlog(&row) != FALSE;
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
        try {
            HandleBlogFeedReply(frame, feedId, reply);
        } catch (...) {
            ReportDroppedException("HandleBlogFeedReply");
        }
        CIDQueue_Helper::SetBlog(feedId);
    } else {
        try {
            HandleBlogOwnerReply(frame, feedId, reply);
        } catch (...) {
            ReportDroppedException("HandleBlogOwnerReply");
        }
        CIDQueue_Helper::SetUser(feedId);
    }
    if (CIDQueue_Helper::DelID(feedId)) frame.RefreshBlogNode(feedId, TRUE);
    return TRUE;
}

BOOL OnAsyncRequestFailed(IRefreshFrame& frame, WPARAM requestId, const std::string& reason) {
    const DWORD rid = static_cast<DWORD>(requestId);
    if (rid == 0) {
        LogWarning("message poll failed: " + reason);
        frame.SetStatusText(kPollRequestFailedText);
        return TRUE;
    }
    const int feedId = FeedIdOf(rid);
    const bool feedPart = (rid & REQUEST_FEED_BIT) != 0;
    LogPrintf(ELogLevel::Warning, "refresh of feed %d: %s failed: %s", feedId,
              feedPart ? "the feed's download" : "the owner request", reason.c_str());
    if (feedPart)
        CIDQueue_Helper::SetBlog(feedId);
    else
        CIDQueue_Helper::SetUser(feedId);
    if (CIDQueue_Helper::DelID(feedId)) frame.RefreshBlogNode(feedId, TRUE);
    CBlogNode row;
    if (!ReadFeedRow(feedId, row)) return TRUE;
    if (feedPart) {
        frame.SetStatusText(FormatStatusText(kFeedRequestFailedFormat, row.title));
        // Not retried before its next interval.
        if (!CDataStore::TouchBlog(feedId))
            LogPrintf(ELogLevel::Error, "feed %d could not be stamped as refreshed", feedId);
    } else {
        frame.SetStatusText(FormatStatusText(kOwnerRequestFailedFormat, row.title));
    }
    return TRUE;
}

BOOL HandleMessagePollReply(IRefreshFrame& frame, const std::string& text) {
    CXmlDocument doc;
    if (!doc.loadXML(text)) {
        frame.SetStatusText(kPollReplyUnusableText);
        return TRUE;
    }
    std::vector<int> ids;
    for (const CXmlNode& node : doc.selectNodes("/INFO/ID")) ids.push_back(ReadId(node.text()));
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
    CBlogNode blog;
    blog.id = feedId;
    blog.lasttime = CDateTime::DefaultDate();
    std::string failure;
    if (ParseFeedIntoDb(text, blog, &failure)) return TRUE;
    LogPrintf(ELogLevel::Warning, "refresh of feed %d: the feed was not stored: %s", feedId,
              failure.c_str());
    CBlogNode row;
    if (!ReadFeedRow(feedId, row)) return FALSE;
    frame.SetStatusText(FormatStatusText(kFeedTextRejectedFormat, row.title));
    if (!CDataStore::TouchBlog(feedId))
        LogPrintf(ELogLevel::Error, "feed %d could not be stamped as refreshed", feedId);
    return FALSE;
}

BOOL HandleBlogOwnerReply(IRefreshFrame& frame, int feedId, const std::string& text) {
    CBlogNode row;
    if (!ReadFeedRow(feedId, row)) return FALSE;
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
        !CDataStore::SetBlogOwner(received, feedId))
        LogPrintf(ELogLevel::Error, "the owner of feed %d could not be stored", feedId);

    if (!received.empty()) {
        CUserInfo user;
        user.myuser = received;
        if (!CDataStore::SyncUserProfile(&user, FALSE)) {
            // Not stored yet: profile, picture and note from the server.
            user = CUserInfo();
            user.myuser = received;
            if (!CDataStore::SyncUserProfile(&user, TRUE))
                LogPrintf(ELogLevel::Warning, "the profile of the owner of feed %d was not stored",
                          feedId);
        } else if (!pic.empty()) {
            user.nickname = nickname;
            user.pic = pic;
            user.msn = msn;
            if (!CDataStore::UpdateUser(&user))
                LogPrintf(ELogLevel::Error, "the profile of the owner of feed %d was not updated",
                          feedId);
        }
    }
    return TRUE;
}
