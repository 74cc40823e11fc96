// Publishing the user's own blog on the account server, without windows:
// the address the dialog starts with and the one it publishes, the
// download, the local subscription as a blog owned by the user at the top
// of the blog tree, the request document and the reading of its reply.
#pragma once

#include <string>

#include "core/storage/records.h"
#include "platform/wintypes.h"

class CDataStore;

class CNetworkSettings;

// The address edit's first text: the clipboard's text, whole and as it
// stands, when it holds an http or https address (in any letter case);
// else "http://".
std::string PublishAddressFromClipboard(const std::string& clipboard);
// The address that is downloaded, subscribed and sent: trimmed, with one
// trailing "\" or "/" removed.
std::string NormalizePublishAddress(const std::string& text);

// The channel texts of an RSS 2.0 feed (empty for other feeds).
struct CPublishChannel {
    std::string title, description, link, copyright;
};
// FALSE when the text is no XML document.
BOOL ReadPublishChannel(const std::string& feedText, CPublishChannel& channel);

std::string BuildPublishBody(const std::string& guid, const std::string& url,
                             const CPublishChannel& channel);

// Failure texts that follow "发布博客信息失败!".
inline constexpr char kPublishBadAddress[] = "博客地址不合法!";
inline constexpr char kPublishBadFeed[] = "博客信息不合法!";
inline constexpr char kPublishEmptyAddress[] = "请输入您要发布的博客地址!";
std::string PublishFailureMessage(const std::string& text);

// Downloads the address (any thread); FALSE when no reply came.
BOOL DownloadPublishFeed(const CNetworkSettings& net, const std::string& url, std::string& text);

// Subscribes the downloaded feed as a top-level blog of the logged-on
// account (user-interface thread). TRUE with node.id set when a new row was
// stored; FALSE when nothing was (already subscribed, or no feed).
BOOL SubscribeOwnBlog(CDataStore& store, const std::string& account, const std::string& url,
                      const std::string& feedText, CBlogNode& node);

struct CPublishResult {
    BOOL ok = FALSE;
    std::string text;  // ok: the server's message; else the failure text
};
// Reads the reply of the publish request: only the INFO document is
// success; no reply gives "博客信息不合法!", another reply its own text
// without the UTF-16 declaration.
CPublishResult ReadPublishReply(BOOL answered, const std::string& reply);
// Posts the document (any thread).
CPublishResult PostPublish(const CNetworkSettings& net, const std::string& body);
