/*
 * Makes the add-blog dialog's decisions in plain functions that keep no state. Before the download
 * an address is extracted, normalized and checked; normalizing comes first, since the check does
 * not trim. After it, StoreAddBlogReply cleans the raw reply itself, stores it and turns the
 * parser's result into an outcome.
 */
#include "mainwnd/dialogs/addblogmodel.h"

#include <cctype>

#include "core/storage/datastore.h"
#include "core/text/texthelpers.h"
#include "core/transport/accountserver.h"
#include "core/transport/base64.h"
#include "feeds/feedparser.h"

const char* const kAddBlogCaption = "添加博客";
const char* const kAddBlogPrompt = "请输入您要添加的博客：";

namespace {

// Works byte by byte and keeps the length, so a position found in the lowered copy is valid in the
// original. The unsigned cast keeps UTF-8 bytes from reaching tolower as negative values.
std::string LowerAddress(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool EndsAddress(char c) {
    return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'' || c == '<' ||
           c == '>';
}

}  // namespace

const char* AddBlogMessage(EAddBlogOutcome outcome) {
    switch (outcome) {
        case EAddBlogOutcome::kDuplicate:
            return "当前添加的博客Rss数据库中已经存在,请重新输入.";
        case EAddBlogOutcome::kInvalidAddress:
            return "链接无效,请重新输入.";
        case EAddBlogOutcome::kFeedAdded:
            return "添加成功";
        case EAddBlogOutcome::kFeedFailed:
            return "添加失败";
        case EAddBlogOutcome::kOpmlImported:
            return "导入成功";
        case EAddBlogOutcome::kOpmlFailed:
            return "导入失败";
    }
    return "";
}

std::string ClipboardFeedAddress(const std::string& clipboard) {
    const std::string lower = LowerAddress(clipboard);
    size_t at = std::string::npos;
    for (const char* scheme : {"http://", "https://"}) {
        const size_t found = lower.find(scheme);
        if (found != std::string::npos && (at == std::string::npos || found < at)) at = found;
    }
    if (at == std::string::npos) return "http://";
    size_t end = at;
    while (end < clipboard.size() && !EndsAddress(clipboard[end])) ++end;
    return clipboard.substr(at, end - at);
}

std::string NormalizeFeedAddress(const std::string& typed) {
    std::string address = Trim(typed);
    if (!address.empty() && (address.back() == '/' || address.back() == '\\')) address.pop_back();
    return address;
}

bool IsDownloadableFeedAddress(const std::string& address) {
    const std::string lower = LowerAddress(address);
    for (const char* scheme : {"http://", "https://"}) {
        const std::string s = scheme;
        if (lower.compare(0, s.size(), s) == 0) {
            const size_t host = s.size();
            return host < lower.size() && lower[host] != '/' && lower[host] != '\\' &&
                   !EndsAddress(lower[host]);
        }
    }
    return false;
}

std::string CleanOpmlReply(const std::string& text) {
    const size_t first = text.find("<?xml");
    if (first == std::string::npos) return text;
    // Each search starts 5 characters on, the length of the mark just found, so the three must
    // follow one another in this order.
    const size_t second = text.find("<?xml", first + 5);
    if (second == std::string::npos) return text;
    const size_t opml = text.find("<opml", second + 5);
    if (opml == std::string::npos) return text;
    return text.substr(opml);
}

std::string FormatAddedFeedReport(const std::string& address) {
    return BuildInfoRequest({{"URL", Base64EncodeGbkText(address)}});
}

EAddBlogOutcome StoreAddBlogReply(CDataStore& store, const std::string& reply, int parentId,
                                  const std::string& address, CBlogNode* feed) {
    CBlogNode record;
    record.id = 0;
    record.parent_id = parentId;
    record.xml_url = address;
    const BOOL ok = ParseFeedIntoDb(store, CleanOpmlReply(reply), record);
    // Copied on failure too, so the caller has to look at the outcome before using the row.
    if (feed) *feed = record;
    // An id of -1 must be tested first: the line below would report a successful import as
    // kFeedFailed.
    if (record.id == -1) return ok ? EAddBlogOutcome::kOpmlImported : EAddBlogOutcome::kOpmlFailed;
    return ok && record.id > 0 ? EAddBlogOutcome::kFeedAdded : EAddBlogOutcome::kFeedFailed;
}
