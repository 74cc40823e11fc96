/*
 * Fetches messages by id, stores them and turns them into label mark-up and pages, with no window
 * code. An id from CMessageIdList goes through RequestMessage into a CServerMessageReply, whose
 * body stays raw bytes. Those bytes are what gets stored and what the charset helpers search and
 * change; DecodeMessagePage makes UTF-8 of them for display, so a newly chosen charset shows only
 * once the changed bytes are decoded again. The id list keeps state between calls.
 */
#include "account/messageviewermodel.h"

#include <algorithm>

#include "core/dates/feeddate.h"
#include "core/settings/settings.h"
#include "core/storage/datastore.h"
#include "core/text/texthelpers.h"
#include "core/transport/accountserver.h"
#include "core/transport/base64.h"
#include "core/transport/urlencode.h"
#include "core/xml/htmlsanitizer.h"
#include "core/xml/xmldocument.h"
#include "platform/codepage.h"
#include "platform/log.h"

namespace {

// Gives nullptr for a command outside the three charsets; IsCharsetChecked and ReplaceCharset test
// for that before they use the text.
const char* CharsetText(UINT command) {
    switch (command) {
        case ID_CHARSET_GB2312:
            return "charset=gb2312";
        case ID_CHARSET_BIG5:
            return "charset=big5";
        case ID_CHARSET_UTF8:
            return "charset=utf-8";
        default:
            return nullptr;
    }
}

// The search resumes behind the inserted text, so a replacement is not itself searched again. An
// empty search text would match at each step and never end, hence the early return.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty() || from == to) return;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

// The message is reset first, so a failed parse leaves no field of an earlier message behind.
BOOL ParseMessageReply(const std::string& reply, CServerMessageReply& message) {
    message = CServerMessageReply();
    CXmlDocument doc;
    if (!LoadInfoReply(reply, doc)) return FALSE;
    message.title = ReadInfoGbkText(doc, "MSGTYPE");
    message.fromUser = ReadInfoGbkText(doc, "FROMUSER");
    message.fromMyUser = ReadInfoGbkText(doc, "FROMMYUSER");
    ReadInfoText(doc, "PUBDATE", message.pubDate);
    message.pubDate = Trim(message.pubDate);
    std::string body;
    ReadInfoText(doc, "MYNOTE", body);
    CBase64 base64;
    std::vector<BYTE> bytes;
    // Copied only after a successful decode, which keeps a partly decoded body out of the message.
    if (base64.Decode(body, bytes)) message.bodyBytes.assign(bytes.begin(), bytes.end());
    return TRUE;
}

BOOL RequestMessage(const CNetworkSettings& net, int id, const std::string& guid,
                    CServerMessageReply& message) {
    std::string reply;
    if (!PostAccountRequest(net, std::string(kMessagePollPath) + "?ID=" + std::to_string(id),
                            BuildInfoRequest({{"GUID", guid}}), reply))
        return FALSE;
    if (!ParseMessageReply(reply, message)) return FALSE;
    // Set after the parse, which resets the whole structure and would wipe an id set before it.
    message.id = id;
    return TRUE;
}

// With ids 5, 7, 9 and 7 on show (index 2), an open viewer given 9 and 11 ends with 7, 9, 11: 5
// lies before the one on show and drops out, and 9 is added once. When the result is empty the
// index is still 1; IdAt then gives 0 and the range test skips the carry-over on the next call.
void CMessageIdList::SetMessageIds(const std::vector<int>& ids, bool closed) {
    std::vector<int> list;
    auto add = [&](int id) {
        if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
    };
    if (!closed && m_current >= 1 && m_current <= Count()) {
        // Unread ids after the one on show must not be lost: a later message
        // moves the date mark past them, and the poll would not list them
        // again.
        for (size_t i = static_cast<size_t>(m_current - 1); i < m_ids.size(); ++i) add(m_ids[i]);
    }
    for (int id : ids) add(id);
    m_ids = std::move(list);
    m_current = 1;
}

int CMessageIdList::IdAt(int index) const {
    return index >= 1 && index <= Count() ? m_ids[index - 1] : 0;
}

std::string MessageTitleMarkup(const std::string& title) {
    return "<b><font size=\"+2\" face=\"宋体\" color=\"green\">" + EscapeMarkupText(title) +
           "</font></b>";
}

std::string MessageSenderMarkup(const std::string& fromUser) {
    return "<font size=\"0\" face=\"宋体\" color=\"blue\">留言来自：" + EscapeMarkupText(fromUser) +
           "</font>";
}

std::string MessageTimeMarkup(const std::string& pubDate) {
    return "<font size=\"0\" face=\"宋体\" color=\"blue\">留言时间：" + EscapeMarkupText(pubDate) +
           "</font>";
}

// The date mark moves before the message is looked up or inserted, so it moves even when the
// message is already stored or cannot be.
int StoreShownMessage(CDataStore& store, const CServerMessageReply& message,
                      const std::string& account, CProgramSettings& settings) {
    const CDateTime published = ParseFeedDate(message.pubDate);
    if (published.IsValid()) {
        const CAdSettings mark = settings.ChangeAd([&](CAdSettings& ad) {
            CMessageMark own = ad.MarkOf(account);
            own.Shown(published, message.id);
            ad.SetMark(account, own);
            return ad;
        });
        // Kept in memory: the next poll asks from here all the same.
        if (!store.SaveAdSettings(mark))
            LogError("the date of the last server message shown could not be stored");
    }
    CMessageInfo info;
    // The field names do not tell their use here: mynote takes the sender's name, not the body,
    // and myext the publication time as text. FindMessage is given these same values, so filling
    // one differently would make messages already stored look new.
    info.msgtype = message.IsFileNote() ? 2 : 1;
    info.myuser = account;
    info.mymate = message.fromMyUser;
    info.mynote = message.fromUser;
    info.myext = message.pubDate;
    const std::vector<BYTE> body(message.bodyBytes.begin(), message.bodyBytes.end());
    if (const int stored = store.FindMessage(info, body)) return stored;
    // The row and its body are stored together: a message without its body
    // would be found again and never fetched.
    CDbTransaction tx(store.Database());
    if (!tx.IsActive() || !store.InsertMessage(&info)) return 0;
    // The insert has set info.id by now, and the body is written under that id.
    CBlobData blob;
    blob.id = info.id;
    blob.data = body;
    if (!store.WriteMessageBody(&blob) || !tx.Commit()) {
        LogError("a server message could not be stored");
        return 0;
    }
    return info.id;
}

// Only SERVER is filled in, to give the path its base. A file note with from a and to b ends in
// /CommentFile.aspx?From=a&To=b.
std::string MessageReplyUrl(const std::string& server, bool fileNote, const std::string& from,
                            const std::string& to) {
    CNetworkSettings net;
    net.SERVER = server;
    return AccountServerUrl(
        net, std::string(fileNote ? "/CommentFile.aspx?From=" : "/Comment.aspx?From=") +
                 UrlEncodeUtf8(from) + "&To=" + UrlEncodeUtf8(to));
}

bool IsCharsetChecked(const std::string& html, UINT command) {
    const char* text = CharsetText(command);
    return text && !html.empty() && html.find(text) != std::string::npos;
}

// Only the declaration changes; the rest of the bytes stay as they are, so DecodeMessagePage then
// reads the same body by another charset. An unknown command or an empty page gives the bytes back
// unchanged.
std::string ReplaceCharset(const std::string& htmlBytes, UINT command) {
    const char* chosen = CharsetText(command);
    std::string out = htmlBytes;
    if (!chosen || out.empty()) return out;
    for (UINT other : {ID_CHARSET_GB2312, ID_CHARSET_BIG5, ID_CHARSET_UTF8})
        if (other != command) ReplaceAll(out, CharsetText(other), chosen);
    return out;
}

// UTF-8 is looked for first, so a page that names both it and Big5 is read as UTF-8.
std::string DecodeMessagePage(const std::string& htmlBytes) {
    if (htmlBytes.find("charset=utf-8") != std::string::npos) return ToValidUtf8(htmlBytes);
    if (htmlBytes.find("charset=big5") != std::string::npos) {
        std::string out;
        // The substitute passed in is U+FFFD in UTF-8. If the conversion fails all the same, the
        // page falls through to the GBK decoding below.
        if (ConvertEncoding(htmlBytes, "BIG5", "UTF-8", "\xEF\xBF\xBD", out)) return out;
    }
    return GbkToUtf8(htmlBytes);
}

std::string StoredMessagePage(const std::string& htmlBytes, const std::string& fallbackTitle) {
    const std::string page = DecodeMessagePage(htmlBytes);
    // The page's own title goes with its head in the sanitiser, so it is read
    // first.
    std::string title;
    // A copy for searching only. Just A to Z change, byte for byte, so offsets found here also fit
    // page, where the title keeps its case.
    std::string lower = page;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    // Searched without the closing bracket, so the tag may have attributes. A missing part passes
    // npos down to end. If the title element opens the page and holds Hi, start is 6 and end 9, so
    // the 2 bytes from 7 are taken.
    const size_t open = lower.find("<title");
    const size_t start = open == std::string::npos ? open : lower.find('>', open);
    const size_t end = start == std::string::npos ? start : lower.find("</title", start);
    if (end != std::string::npos) title = HtmlToPlainText(page.substr(start + 1, end - start - 1));
    if (title.empty()) title = fallbackTitle;
    // The page is UTF-8 by now, so the new head declares that whatever the original said. The
    // title was reduced to plain text and must be escaped again.
    return "<html><head><meta charset=\"utf-8\"><title>" + EscapeMarkupText(title) +
           "</title></head><body>" + SanitizeHtml(page) + "</body></html>";
}
