/*
 * Holds the steps that turn a blog address into a local subscription and a publish request. The
 * functions keep no state; the caller normalises the address, downloads the feed, reads its
 * channel texts, subscribes, then builds and posts the body. The channel texts from the feed
 * travel in the request, and the server's reply is reduced to a success flag with a text to show.
 */
#include "account/publishblog.h"

#include <strings.h>

#include "core/settings/settings.h"
#include "core/text/texthelpers.h"
#include "core/transport/accountserver.h"
#include "core/transport/base64.h"
#include "core/transport/httptransport.h"
#include "core/xml/xmldocument.h"
#include "feeds/feedparser.h"

namespace {

bool ContainsNoCase(const std::string& text, const char* needle) {
    const size_t n = std::char_traits<char>::length(needle);
    // Adding n to i, rather than subtracting it from the size, avoids unsigned wrap-around: for a
    // text of 5 and a needle of 7, 7 <= 5 fails at once and nothing is compared.
    for (size_t i = 0; i + n <= text.size(); ++i)
        if (strncasecmp(text.c_str() + i, needle, n) == 0) return true;
    return false;
}

}  // namespace

std::string PublishAddressFromClipboard(const std::string& clipboard) {
    if (ContainsNoCase(clipboard, "http://") || ContainsNoCase(clipboard, "https://"))
        return clipboard;
    return "http://";
}

std::string NormalizePublishAddress(const std::string& text) {
    std::string address = Trim(text);
    if (!address.empty() && (address.back() == '/' || address.back() == '\\')) address.pop_back();
    return address;
}

BOOL ReadPublishChannel(const std::string& feedText, CPublishChannel& channel) {
    // Cleared first, so a failed parse leaves no texts from an earlier feed.
    channel = CPublishChannel();
    CXmlDocument doc;
    if (!doc.loadXML(feedText)) return FALSE;
    // The results of these lookups are ignored: XML without such a channel still returns TRUE.
    doc.GetNodeText("/rss/channel/title", channel.title);
    doc.GetNodeText("/rss/channel/description", channel.description);
    doc.GetNodeText("/rss/channel/link", channel.link);
    doc.GetNodeText("/rss/channel/copyright", channel.copyright);
    return TRUE;
}

std::string BuildPublishBody(const std::string& guid, const std::string& url,
                             const CPublishChannel& channel) {
    const std::string u = Base64EncodeGbkText(url), t = Base64EncodeGbkText(channel.title),
                      d = Base64EncodeGbkText(channel.description),
                      l = Base64EncodeGbkText(channel.link),
                      c = Base64EncodeGbkText(channel.copyright);
    return BuildInfoRequest({{"GUID", guid},
                             {"URL", u},
                             {"TITLE", t},
                             {"DESCRIPTION", d},
                             {"LINK", l},
                             {"COPYRIGHT", c}});
}

std::string PublishFailureMessage(const std::string& text) {
    return "发布博客信息失败!" + text;
}

BOOL DownloadPublishFeed(const CNetworkSettings& net, const std::string& url, std::string& text) {
    return HttpGet(net.Transport(), url, net.ISPROXY > 0, net.PROXYNAME, net.PROXYPWD, text, TRUE);
}

BOOL SubscribeOwnBlog(CDataStore& store, const std::string& account, const std::string& url,
                      const std::string& feedText, CBlogNode& node) {
    // Reset because the return value tests node.id; an id left from an earlier call could pass for
    // a new row.
    node = CBlogNode();
    node.xml_url = url;
    node.myuser = account;
    node.lasttime = CDateTime::DefaultDate();
    return ParseFeedIntoDb(store, feedText, node) && node.id > 0;
}

CPublishResult ReadPublishReply(BOOL answered, const std::string& reply) {
    CPublishResult result;
    // The dialog also calls this with FALSE to get its default failure result.
    if (!answered) {
        result.text = kPublishBadFeed;
        return result;
    }
    CXmlDocument doc;
    // Anything but an INFO document is a failure, and its trimmed text is what the user sees.
    if (!LoadInfoReply(reply, doc)) {
        result.text = Trim(StripUtf16Prolog(reply));
        return result;
    }
    doc.GetNodeText("/INFO", result.text);
    result.ok = TRUE;
    return result;
}

CPublishResult PostPublish(const CNetworkSettings& net, const std::string& body) {
    std::string reply;
    const BOOL answered = PostAccountRequest(net, kUserRssPublishPath, body, reply);
    return ReadPublishReply(answered, reply);
}
