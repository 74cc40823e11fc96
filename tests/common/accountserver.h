// A stand-in for the account server on 127.0.0.1. It answers every request
// the program makes, with the bare <INFO> documents of the real server
// (no XML declaration, "text/xml; charset=utf-8"), serves the server's pages
// that the reading windows open, and keeps the state those requests change:
// accounts and their log-on sessions, profiles, pictures and notes, the
// owners of feeds, published and reported feeds, messages for each account,
// backups, uploads, and the server's lists (media types, link pages, display
// styles). Requests that act for a user check the session (GUID) as the real
// server does: a wrong or missing one gets the refusal. The lists start
// empty; SeedServerContent fills them, with the pages, icons and style files
// they name, as a server in service offers them. SetReply/SetStall/SetHandler
// of CTestHttpServer take precedence over the built-in answers, for fault
// injection on any path; Requests() records everything that arrived.
// Header-only.
//
// The catalogue (paths after the base address):
//   GET  /                         the server's home page (HTML), which the
//                                  first reading window of a run opens
//   POST /UserLogon.aspx           OP 0 register, 1 log on, 2 session check
//                                  -> LOGONGUID (empty element: refused)
//   GET  /UserRss.aspx?OP=0&ID=    -> RSSNUM
//   POST /UserRss.aspx?OP=1        publish (GUID, URL, TITLE, DESCRIPTION,
//                                  LINK, COPYRIGHT) -> the INFO text; the
//                                  publisher becomes the feed's owner
//   POST /UserRss.aspx?OP=2        owner of a feed (URL) -> MYUSER, NICKNAME,
//                                  PIC, MSN (all empty: no owner)
//   POST /UserRss.aspx?OP=3        a feed was added (URL) -> empty INFO
//   GET  /UserBase.aspx?ID=        -> NICKNAME, PIC, MSN
//   GET  /UserPic.aspx?ID=         -> PIC2
//   GET  /UserNote.aspx?ID=        -> MYNOTE
//   POST /UserBase.aspx            change (GUID, NICKNAME, MSN, PIC)
//   POST /UserPwd.aspx             change (GUID, OLDPWD, NEWPWD)
//   POST /UserPic.aspx             change (GUID, PIC2)
//   POST /UserNote.aspx            change (GUID, MYNOTE2, MYNOTE)
//                                  -> the INFO text (the server's message)
//   POST /AD.aspx                  poll (GUID, LASTDATE) -> ID per message
//                                  for the session's account, newer than
//                                  LASTDATE
//   POST /AD.aspx?ID=              one message (GUID) -> MSGTYPE, FROMUSER,
//                                  FROMMYUSER, PUBDATE, MYNOTE
//   GET  /Server.aspx?op=1         media types: ITEM ID= VALUE= text
//   GET  /Server.aspx?op=2         link pages: ITEM ID= URL= ICON= text
//   GET  /Server.aspx?op=3&v=8.0&s= display styles: INFO SELECT=s, ITEM
//                                  ID= NAME= with BLOG, MEDIA, LIST
//   POST /UserResource.aspx?op=0&type=1|2  restore (GUID) -> BODY
//   POST /UserResource.aspx?op=1&type=N    backup or upload (GUID, NOTE,
//                                  BODY) -> the INFO text
// Pages (HTML, UTF-8):
//   GET  /Version.aspx, /Blog.aspx the version page; the published blogs
//   GET  /UserMedia.aspx?user=     an account's uploaded media, each file
//                                  at /UserMediaFile.aspx?user=&type=
//   GET  /Comment.aspx?From=&To=   the form of a text message to an account;
//   POST /Comment.aspx             it queues the message (fields GUID, From,
//                                  To, TEXT; GUID must be From's session)
//   GET  /CommentFile.aspx?From=&To=, POST /CommentFile.aspx: the same with a
//                                  file (multipart form, field FILE)
//   GET  the link pages, their icons and the style files of the lists
// Free texts and files are Base64 of their code-page-936 bytes (the
// decoder skips the CR LF the program puts after every 72 characters).
#pragma once

#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "testhttpserver.h"

namespace qvtest {

// Standard Base64 without line breaks (the program's decoder skips them).
inline std::string TestBase64(const std::string& bytes) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                     static_cast<unsigned char>(bytes[i + 1]) << 8 |
                     static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (i + 1 == bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                     static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// The server's own decoder: white space (the client's CR LF) is skipped,
// decoding stops at "="; *ok false for any other character.
inline std::string TestUnbase64(const std::string& text, bool* ok = nullptr) {
    std::string out;
    unsigned v = 0;
    int bits = 0;
    if (ok) *ok = true;
    for (char c : text) {
        int d;
        if (c >= 'A' && c <= 'Z')
            d = c - 'A';
        else if (c >= 'a' && c <= 'z')
            d = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            d = c - '0' + 52;
        else if (c == '+')
            d = 62;
        else if (c == '/')
            d = 63;
        else if (c == '\r' || c == '\n' || c == ' ' || c == '\t')
            continue;
        else if (c == '=')
            break;
        else {
            if (ok) *ok = false;
            return std::string();
        }
        v = (v << 6) | static_cast<unsigned>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((v >> bits) & 0xFF));
        }
    }
    return out;
}

// Base64 of the code-page-936 bytes of a UTF-8 text, and back.
inline std::string TestGbk64(const std::string& utf8) {
    return TestBase64(Utf8ToGbk(utf8));
}
inline std::string TestUngbk64(const std::string& text) {
    return GbkToUtf8(TestUnbase64(text));
}

// Text put into the server's pages.
inline std::string TestHtmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// The fields of a form sent as application/x-www-form-urlencoded.
inline std::map<std::string, std::string> TestFormFields(const std::string& body) {
    std::map<std::string, std::string> fields;
    size_t at = 0;
    while (at <= body.size()) {
        size_t end = body.find('&', at);
        if (end == std::string::npos) end = body.size();
        const std::string pair = body.substr(at, end - at);
        const size_t eq = pair.find('=');
        if (!pair.empty())
            fields[PercentDecode(pair.substr(0, eq), true)] =
                eq == std::string::npos ? std::string() : PercentDecode(pair.substr(eq + 1), true);
        at = end + 1;
    }
    return fields;
}

// One part of a multipart/form-data body.
struct CFormPart {
    std::string value;
    std::string fileName;  // only for a file field
};

// The parts of a multipart/form-data body by field name; empty when the
// content type names no boundary.
inline std::map<std::string, CFormPart> TestMultipartFields(const std::string& contentType,
                                                            const std::string& body) {
    std::map<std::string, CFormPart> fields;
    const size_t b = contentType.find("boundary=");
    if (b == std::string::npos) return fields;
    std::string boundary = contentType.substr(b + 9);
    if (const size_t semi = boundary.find(';'); semi != std::string::npos) boundary.resize(semi);
    if (boundary.size() >= 2 && boundary.front() == '"')
        boundary = boundary.substr(1, boundary.size() - 2);
    const std::string delimiter = "--" + boundary;
    size_t at = body.find(delimiter);
    while (at != std::string::npos) {
        at += delimiter.size();
        if (body.compare(at, 2, "--") == 0) break;
        const size_t headEnd = body.find("\r\n\r\n", at);
        if (headEnd == std::string::npos) break;
        const std::string head = body.substr(at, headEnd - at);
        const size_t next = body.find("\r\n" + delimiter, headEnd + 4);
        if (next == std::string::npos) break;
        auto quoted = [&](const std::string& key) {
            const size_t k = head.find(key + "=\"");
            if (k == std::string::npos) return std::string();
            const size_t v = k + key.size() + 2;
            const size_t e = head.find('"', v);
            return e == std::string::npos ? std::string() : head.substr(v, e - v);
        };
        CFormPart part;
        part.value = body.substr(headEnd + 4, next - headEnd - 4);
        part.fileName = quoted("filename");
        fields[quoted("name")] = std::move(part);
        at = next + 2;
    }
    return fields;
}

// The local time as the server writes dates, "YYYY-MM-DD HH:MM:SS".
inline std::string TestNowText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// A 32 x 32 picture of 24-bit BMP (the icons of the link pages): a ground of
// the colour, a lighter frame, and a white mark of the kind (0 disc, 1 bars,
// 2 cross, 3 triangle).
inline std::string TestIconBmp(unsigned rgb, int mark) {
    const int side = 32;
    const int row = side * 3;  // a multiple of 4
    std::string bmp;
    auto put = [&](unsigned v, int bytes) {
        for (int i = 0; i < bytes; ++i) bmp.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    bmp += "BM";
    put(54 + row * side, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(side, 4);
    put(side, 4);
    put(1, 2);
    put(24, 2);
    put(0, 4);
    put(row * side, 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    for (int y = side - 1; y >= 0; --y) {  // bottom-up
        for (int x = 0; x < side; ++x) {
            unsigned r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
            const bool frame = x < 2 || y < 2 || x >= side - 2 || y >= side - 2;
            const int dx = x - 16, dy = y - 16;
            bool white = false;
            if (mark == 0) white = dx * dx + dy * dy <= 64;
            if (mark == 1)
                white = (y == 9 || y == 10 || y == 15 || y == 16 || y == 21 || y == 22) && x >= 8 &&
                        x < 24;
            if (mark == 2)
                white = (x >= 14 && x < 18 && y >= 7 && y < 25) ||
                        (y >= 14 && y < 18 && x >= 7 && x < 25);
            if (mark == 3)
                white = y >= 8 && y < 24 && x >= 16 - (y - 8) / 2 && x <= 16 + (y - 8) / 2;
            if (frame) {
                r = (r + 255) / 2;
                g = (g + 255) / 2;
                b = (b + 255) / 2;
            }
            if (white) r = g = b = 255;
            bmp.push_back(static_cast<char>(b));
            bmp.push_back(static_cast<char>(g));
            bmp.push_back(static_cast<char>(r));
        }
    }
    return bmp;
}

// One account as the server knows it. Texts are UTF-8; the server sends the
// free texts as Base64 of their code page 936 bytes, the picture and the note
// as Base64 of their bytes.
struct CServerAccount {
    std::string nickname;
    std::string pic;  // avatar number as text
    std::string msn;
    std::string picture;  // raw bytes of PIC2
    std::string note;     // raw bytes of MYNOTE (an archive)
    std::string password;
    std::string noteText;  // MYNOTE2, the note as plain text
    int rssCount = 0;
};

// A message of the poll.
struct CServerMessage {
    int id = 0;
    std::string title;  // containing "文件" marks a file note
    std::string fromUser;
    std::string fromMyUser;
    std::string pubDate;  // "YYYY-MM-DD HH:MM:SS"
    std::string body;     // HTML
};

// A feed published with OP=1 (texts decoded).
struct CPublishedFeed {
    std::string account;
    std::string url, title, description, link, copyright;
};

// An upload or a backup as the server keeps it (type 1 favourites, 2 blog
// tree, any other a media type).
struct CStoredResource {
    std::string bytes;
    std::string note;  // the postscript, decoded
};

// The password of an account that the standalone server is given without one.
inline constexpr char kSeededPassword[] = "123456";

class CAccountServer : public CTestHttpServer {
public:
    explicit CAccountServer(int port = 0) : CTestHttpServer(port) {}

    void AddAccount(const std::string& name, const CServerAccount& account) {
        std::lock_guard<std::mutex> lock(m_accountsMutex);
        m_accounts[name] = account;
    }
    CServerAccount GetAccount(const std::string& name) {
        std::lock_guard<std::mutex> lock(m_accountsMutex);
        return m_accounts[name];
    }
    // A log-on identifier the session check accepts (of the account given,
    // when one is).
    void AddSession(const std::string& guid, const std::string& account = std::string()) {
        std::lock_guard<std::mutex> lock(m_accountsMutex);
        m_sessions[guid] = account;
    }
    void DropSession(const std::string& guid) {
        std::lock_guard<std::mutex> lock(m_accountsMutex);
        m_sessions.erase(guid);
    }
    // The account that owns the feed of that address (OP=2).
    void SetFeedOwner(const std::string& feedUrl, const std::string& account) {
        std::lock_guard<std::mutex> lock(m_accountsMutex);
        m_owners[feedUrl] = account;
    }
    std::string FeedOwner(const std::string& feedUrl) {
        std::lock_guard<std::mutex> lock(m_accountsMutex);
        auto o = m_owners.find(feedUrl);
        return o == m_owners.end() ? std::string() : o->second;
    }
    // A notice of the server for every account.
    void AddMessage(const CServerMessage& message) {
        std::lock_guard<std::mutex> lock(m_accountsMutex);
        m_messages.push_back({std::string(), message});
    }
    // A message for one account only; id 0 takes the next free id, an empty
    // date the time of now. Returns the id.
    int QueueMessage(const std::string& account, CServerMessage message) {
        std::lock_guard<std::mutex> lock(m_accountsMutex);
        return Queue(account, std::move(message));
    }
    // The messages the poll lists for an account (its own and the notices).
    std::vector<CServerMessage> MessagesFor(const std::string& account) {
        std::lock_guard<std::mutex> lock(m_accountsMutex);
        std::vector<CServerMessage> out;
        for (const auto& [to, m] : m_messages)
            if (to.empty() || to == account) out.push_back(m);
        return out;
    }
    // The stored archive of a backup type (1 favourites, 2 blog tree).
    void SetResource(const std::string& account, int type, const std::string& bytes) {
        std::lock_guard<std::mutex> lock(m_accountsMutex);
        m_resources[{account, type}].bytes = bytes;
    }
    std::string GetResource(const std::string& account, int type) {
        std::lock_guard<std::mutex> lock(m_accountsMutex);
        return m_resources[{account, type}].bytes;
    }
    CStoredResource GetStoredResource(const std::string& account, int type) {
        std::lock_guard<std::mutex> lock(m_accountsMutex);
        return m_resources[{account, type}];
    }
    // The server's lists, as the inner mark-up of INFO (ITEM elements).
    void SetMediaTypes(const std::string& items) { SetList("1", items); }
    void SetLinkPages(const std::string& items) { SetList("2", items); }
    void SetStyleList(const std::string& items) { SetList("3", items); }

    // Fills the lists as a server in service offers them: four media types,
    // three link pages with their pages and icons, and two display styles
    // whose files are the program's default styles of that folder
    // (res/html/ of the sources: default_blog.xsl, default_media.xsl,
    // default_list.xsl) in colours of their own. False when those files
    // cannot be read: the style list then stays empty.
    bool SeedServerContent(const std::string& defaultStyleDir) {
        std::lock_guard<std::mutex> lock(m_accountsMutex);
        SeedMediaTypes();
        SeedLinkPages();
        return SeedStyles(defaultStyleDir);
    }

    // The standalone program's options, one at a time (option and its
    // value): "--account NAME[:NICKNAME[:PIC[:PASSWORD]]]" (password
    // kSeededPassword when none is given), "--owner FEED-URL=NAME",
    // "--message NAME[:FROM]=TEXT" (a text message for the account NAME,
    // from the account FROM, else a notice of the server). False for an
    // option it does not know or a value it cannot read.
    bool ApplyOption(const std::string& option, const std::string& value) {
        if (option == "--account") {
            std::vector<std::string> fields;
            for (size_t at = 0;;) {
                const size_t colon = value.find(':', at);
                fields.push_back(value.substr(at, colon == std::string::npos ? colon : colon - at));
                if (colon == std::string::npos) break;
                at = colon + 1;
            }
            if (fields[0].empty() || fields.size() > 4) return false;
            CServerAccount account;
            if (fields.size() > 1) account.nickname = fields[1];
            if (fields.size() > 2) account.pic = fields[2];
            account.password =
                fields.size() > 3 && !fields[3].empty() ? fields[3] : kSeededPassword;
            AddAccount(fields[0], account);
            return true;
        }
        if (option == "--owner") {
            const size_t eq = value.rfind('=');
            if (eq == std::string::npos || eq == 0 || eq + 1 == value.size()) return false;
            SetFeedOwner(value.substr(0, eq), value.substr(eq + 1));
            return true;
        }
        if (option == "--message") {
            const size_t eq = value.find('=');
            if (eq == std::string::npos || eq == 0) return false;
            const std::string names = value.substr(0, eq);
            const size_t colon = names.find(':');
            const std::string to = names.substr(0, colon);
            const std::string from =
                colon == std::string::npos ? std::string() : names.substr(colon + 1);
            if (to.empty()) return false;
            std::lock_guard<std::mutex> lock(m_accountsMutex);
            Queue(to, TextMessage(from, value.substr(eq + 1)));
            return true;
        }
        return false;
    }

    std::vector<CPublishedFeed> PublishedFeeds() {
        std::lock_guard<std::mutex> lock(m_accountsMutex);
        return m_published;
    }
    // Addresses reported by OP=3 and asked about by OP=2, decoded, in order.
    std::vector<std::string> AddedFeedUrls() {
        std::lock_guard<std::mutex> lock(m_accountsMutex);
        return m_added;
    }
    std::vector<std::string> OwnerQueries() {
        std::lock_guard<std::mutex> lock(m_accountsMutex);
        return m_ownerQueries;
    }
    // Whether any request carried credentials meant for a proxy or a host.
    bool SawAuthorization() const {
        for (const auto& r : Requests())
            if (r.HasHeader("Authorization") || r.HasHeader("Proxy-Authorization")) return true;
        return false;
    }

    // The text between <tag> and </tag> of a request body; "" when absent.
    static std::string ElementText(const std::string& body, const std::string& tag) {
        size_t b = body.find("<" + tag + ">");
        if (b == std::string::npos) return std::string();
        b += tag.size() + 2;
        size_t e = body.find("</" + tag + ">", b);
        return e == std::string::npos ? std::string() : body.substr(b, e - b);
    }

protected:
    void HandleUnknown(const CRecordedRequest& req, CTestResponse& res) override {
        std::lock_guard<std::mutex> lock(m_accountsMutex);
        const std::string& p = req.path;
        const bool post = req.method == "POST";
        const std::string& b = req.body;
        if (p == "/UserLogon.aspx" && post) {
            Logon(b, res);
        } else if (p == "/UserRss.aspx") {
            Rss(req, res);
        } else if (!post &&
                   (p == "/UserBase.aspx" || p == "/UserPic.aspx" || p == "/UserNote.aspx")) {
            auto account = m_accounts.find(req.Param("ID"));
            if (account == m_accounts.end()) {
                Send(res, "<ERROR>1</ERROR>");  // unknown account
            } else if (p == "/UserBase.aspx") {
                const CServerAccount& a = account->second;
                Send(res, "<NICKNAME>" + TestGbk64(a.nickname) + "</NICKNAME><PIC>" + a.pic +
                              "</PIC><MSN>" + TestGbk64(a.msn) + "</MSN>");
            } else if (p == "/UserPic.aspx") {
                Send(res, "<PIC2>" + TestBase64(account->second.picture) + "</PIC2>");
            } else {
                Send(res, "<MYNOTE>" + TestBase64(account->second.note) + "</MYNOTE>");
            }
        } else if (post && (p == "/UserBase.aspx" || p == "/UserPwd.aspx" || p == "/UserPic.aspx" ||
                            p == "/UserNote.aspx")) {
            ChangeProfile(p, b, res);
        } else if (p == "/AD.aspx" && post) {
            Messages(req, res);
        } else if (p == "/Server.aspx" && !post) {
            const std::string op = req.Param("op");
            if (op == "3") {
                // The list keeps the user's choice of style.
                const std::string s = req.Param("s");
                Send(res, m_lists[op], " SELECT=\"" + TestHtmlEscape(s.empty() ? "0" : s) + "\"");
            } else {
                Send(res, m_lists[op]);
            }
        } else if (p == "/UserResource.aspx" && post) {
            Resource(req, res);
        } else if ((p == "/Comment.aspx" || p == "/CommentFile.aspx") &&
                   (post || req.method == "GET")) {
            Comment(req, res, p == "/CommentFile.aspx");
        } else if (p == "/UserMedia.aspx" && !post) {
            UserMedia(req.Param("user"), res);
        } else if (p == "/UserMediaFile.aspx" && !post) {
            auto r = m_resources.find({req.Param("user"), std::atoi(req.Param("type").c_str())});
            if (r == m_resources.end() || r->first.second <= 2)
                return Page(res, "没有这个文件", "<p>没有这个文件。</p>", 404);
            res.status = 200;
            res.Set(r->second.bytes, "application/octet-stream");
        } else if (p == "/Version.aspx" && !post) {
            Page(res, "检查新版本",
                 "<p>您使用的 Varnelle 8.0 已是最新版本。</p><p>发布日期：2026-12-01</p>");
        } else if (p == "/Blog.aspx" && !post) {
            Page(res, "服务器博客", BlogList("<p>还没有人发布博客。</p>"));
        } else if (p == "/" && !post) {
            Page(res, "账号服务器",
                 "<p>本机的账号服务器替身。</p><ul><li><a href=\"Blog.aspx\">服务器上的博客</a>"
                 "</li><li><a href=\"Version.aspx\">检查新版本</a></li></ul>");
        } else if (!post && m_files.count(p)) {
            const auto& [type, bytes] = m_files[p];
            res.status = 200;
            res.Set(bytes, type);
        } else {
            CTestHttpServer::HandleUnknown(req, res);
        }
    }

private:
    struct CQueued {
        std::string to;  // empty: every account
        CServerMessage message;
    };

    static void Send(CTestResponse& res, const std::string& inner,
                     const std::string& attributes = std::string()) {
        res.status = 200;
        res.Set("<INFO" + attributes + ">" + inner + "</INFO>", "text/xml; charset=utf-8");
    }
    // A page of the server's own; body is mark-up. The pages it serves are
    // UTF-8; a message's page travels as code-page-936 bytes and says so.
    static std::string PageText(const std::string& title, const std::string& body,
                                const char* charset = "utf-8") {
        return std::string(
                   "<!DOCTYPE html><html><head><meta http-equiv=\"Content-Type\" "
                   "content=\"text/html; charset=") +
               charset + "\"><title>" + TestHtmlEscape(title) +
               "</title><style>body{font-family:\"宋体\",\"WenQuanYi Zen Hei\",sans-serif;"
               "font-size:13px;margin:12px;color:#1F2D3D}h1{font-size:16px;color:#2F6DB5}"
               "li{margin:4px 0}textarea{width:95%}</style></head><body><h1>" +
               TestHtmlEscape(title) + "</h1>" + body + "</body></html>";
    }
    static void Page(CTestResponse& res, const std::string& title, const std::string& body,
                     int status = 200) {
        res.status = status;
        res.Set(PageText(title, body), "text/html; charset=utf-8");
    }
    void SetList(const std::string& op, const std::string& items) {
        std::lock_guard<std::mutex> lock(m_accountsMutex);
        m_lists[op] = items;
    }
    // The account of a log-on identifier; null when it is not a session.
    CServerAccount* SessionOf(const std::string& guid, std::string* name = nullptr) {
        auto s = m_sessions.find(guid);
        if (s == m_sessions.end()) return nullptr;
        if (name) *name = s->second;
        auto a = m_accounts.find(s->second);
        return a == m_accounts.end() ? nullptr : &a->second;
    }
    CServerAccount* SessionAccount(const std::string& body, std::string* name = nullptr) {
        return SessionOf(ElementText(body, "GUID"), name);
    }
    // Whether a log-on identifier is a session (one of AddSession without an
    // account too); name gets its account.
    bool IsSession(const std::string& guid, std::string* name) {
        auto s = m_sessions.find(guid);
        if (s == m_sessions.end()) return false;
        *name = s->second;
        return true;
    }
    std::string NewSession(const std::string& account) {
        const std::string guid = "GUID-" + std::to_string(++m_nextGuid) + "-" + account;
        m_sessions[guid] = account;
        return guid;
    }
    int Queue(const std::string& account, CServerMessage message) {
        if (message.id == 0) {
            int last = 0;
            for (const auto& q : m_messages) last = std::max(last, q.message.id);
            message.id = last + 1;
        }
        if (message.pubDate.empty()) message.pubDate = TestNowText();
        m_messages.push_back({account, message});
        return message.id;
    }
    std::string NicknameOf(const std::string& account) {
        auto a = m_accounts.find(account);
        return a == m_accounts.end() || a->second.nickname.empty() ? account : a->second.nickname;
    }
    // A text message from an account (a notice of the server without one).
    CServerMessage TextMessage(const std::string& from, const std::string& text) {
        CServerMessage m;
        m.title = from.empty() ? "系统通知" : "留言";
        m.fromUser = from.empty() ? "KX服务器" : NicknameOf(from);
        m.fromMyUser = from;
        m.body = PageText(m.title, "<p>" + TestHtmlEscape(text) + "</p>", "gb2312");
        return m;
    }

    void Logon(const std::string& body, CTestResponse& res) {
        const std::string op = ElementText(body, "OP");
        const std::string user = ElementText(body, "MYUSER");
        const std::string pwd = ElementText(body, "PWD");
        if (op == "2") {
            Send(res, m_sessions.count(user) ? "<LOGONGUID>" + user + "</LOGONGUID>"
                                             : "<LOGONGUID></LOGONGUID><ERROR>1</ERROR>");
        } else if (op == "0") {
            if (user.empty() || m_accounts.count(user)) {
                Send(res, "<ERROR>用户名已存在</ERROR>");
            } else {
                CServerAccount a;
                a.password = pwd;
                m_accounts[user] = a;
                Send(res, "<LOGONGUID>" + NewSession(user) + "</LOGONGUID>");
            }
        } else if (op == "1") {
            auto a = m_accounts.find(user);
            // An account without a password cannot log on: the program
            // never sends an empty one.
            if (a != m_accounts.end() && !pwd.empty() && a->second.password == pwd)
                Send(res, "<LOGONGUID>" + NewSession(user) + "</LOGONGUID>");
            else
                Send(res, "<ERROR>1</ERROR>");
        } else {
            Send(res, "<ERROR>1</ERROR>");
        }
    }

    void Rss(const CRecordedRequest& req, CTestResponse& res) {
        const std::string op = req.Param("OP");
        const std::string& b = req.body;
        if (op == "0") {
            auto a = m_accounts.find(req.Param("ID"));
            Send(res, "<RSSNUM>" + std::to_string(a == m_accounts.end() ? 0 : a->second.rssCount) +
                          "</RSSNUM>");
        } else if (op == "1") {
            std::string name;
            CServerAccount* a = SessionAccount(b, &name);
            if (!a) return Send(res, "请先登录");
            const std::string url = TestUngbk64(ElementText(b, "URL"));
            auto owner = m_owners.find(url);
            if (owner != m_owners.end() && !owner->second.empty() && owner->second != name)
                return Send(res, "该博客已由其他用户发布");
            m_published.push_back({name, url, TestUngbk64(ElementText(b, "TITLE")),
                                   TestUngbk64(ElementText(b, "DESCRIPTION")),
                                   TestUngbk64(ElementText(b, "LINK")),
                                   TestUngbk64(ElementText(b, "COPYRIGHT"))});
            // The publisher owns the feed from now on; a feed published again
            // is counted once.
            if (owner == m_owners.end() || owner->second.empty()) ++a->rssCount;
            m_owners[url] = name;
            Send(res, "发布成功");
        } else if (op == "2") {
            const std::string url = TestUngbk64(ElementText(b, "URL"));
            m_ownerQueries.push_back(url);
            auto o = m_owners.find(url);
            auto a = o == m_owners.end() ? m_accounts.end() : m_accounts.find(o->second);
            if (a == m_accounts.end()) {
                Send(res, "<MYUSER></MYUSER><NICKNAME></NICKNAME><PIC></PIC><MSN></MSN>");
            } else {
                Send(res, "<MYUSER>" + a->first + "</MYUSER><NICKNAME>" +
                              TestGbk64(a->second.nickname) + "</NICKNAME><PIC>" + a->second.pic +
                              "</PIC><MSN>" + TestGbk64(a->second.msn) + "</MSN>");
            }
        } else if (op == "3") {
            m_added.push_back(TestUngbk64(ElementText(b, "URL")));
            Send(res, "");
        } else {
            Send(res, "<ERROR>1</ERROR>");
        }
    }

    void ChangeProfile(const std::string& path, const std::string& b, CTestResponse& res) {
        CServerAccount* a = SessionAccount(b);
        if (!a) return Send(res, "请先登录");
        if (path == "/UserBase.aspx") {
            a->nickname = TestUngbk64(ElementText(b, "NICKNAME"));
            a->msn = TestUngbk64(ElementText(b, "MSN"));
            a->pic = ElementText(b, "PIC");
            Send(res, "基本信息已更新");
        } else if (path == "/UserPwd.aspx") {
            if (ElementText(b, "OLDPWD") != a->password) return Send(res, "原密码不正确");
            a->password = ElementText(b, "NEWPWD");
            Send(res, "密码已更新");
        } else if (path == "/UserPic.aspx") {
            a->picture = TestUnbase64(ElementText(b, "PIC2"));
            Send(res, "头像已更新");
        } else {
            a->noteText = TestUngbk64(ElementText(b, "MYNOTE2"));
            a->note = TestUnbase64(ElementText(b, "MYNOTE"));
            Send(res, "详细信息已更新");
        }
    }

    // The poll and the fetch of one message answer a session only, with the
    // messages of its account and the server's notices.
    void Messages(const CRecordedRequest& req, CTestResponse& res) {
        std::string account;
        if (!IsSession(ElementText(req.body, "GUID"), &account))
            return Send(res, "<ERROR>1</ERROR>");
        auto mine = [&](const CQueued& q) { return q.to.empty() || q.to == account; };
        if (req.HasParam("ID")) {
            const int id = std::atoi(req.Param("ID").c_str());
            for (const auto& q : m_messages) {
                const CServerMessage& m = q.message;
                if (m.id != id || !mine(q)) continue;
                return Send(res, "<MSGTYPE>" + TestGbk64(m.title) + "</MSGTYPE><FROMUSER>" +
                                     TestGbk64(m.fromUser) + "</FROMUSER><FROMMYUSER>" +
                                     TestGbk64(m.fromMyUser) + "</FROMMYUSER><PUBDATE>" +
                                     m.pubDate + "</PUBDATE><MYNOTE>" + TestGbk64(m.body) +
                                     "</MYNOTE>");
            }
            return Send(res, "<ERROR>1</ERROR>");
        }
        // Messages newer than the client's last one ("YYYY-MM-DD HH:MM:SS"
        // compares as text).
        const std::string last = ElementText(req.body, "LASTDATE");
        std::string ids;
        for (const auto& q : m_messages)
            if (mine(q) && q.message.pubDate > last)
                ids += "<ID>" + std::to_string(q.message.id) + "</ID>";
        Send(res, ids);
    }

    void Resource(const CRecordedRequest& req, CTestResponse& res) {
        std::string name;
        if (!SessionAccount(req.body, &name)) return Send(res, "请先登录");
        const int type = std::atoi(req.Param("type").c_str());
        if (req.Param("op") == "0") {
            auto r = m_resources.find({name, type});
            Send(res, "<BODY>" +
                          (r == m_resources.end() ? std::string() : TestBase64(r->second.bytes)) +
                          "</BODY>");
        } else {
            m_resources[{name, type}] = {TestUnbase64(ElementText(req.body, "BODY")),
                                         TestUngbk64(ElementText(req.body, "NOTE"))};
            Send(res, "上传成功");
        }
    }

    // The comment pages: the form (GET) and the message it sends (POST).
    // The form asks the reading window for the log-on identifier of the
    // user (window.external.InitUserInfo, given to server pages only), and
    // the server takes the message only from that session's account.
    void Comment(const CRecordedRequest& req, CTestResponse& res, bool file) {
        const std::string title = file ? "文件留言" : "文本留言";
        const std::string self = file ? "CommentFile.aspx" : "Comment.aspx";
        if (req.method == "GET") {
            const std::string from = req.Param("From"), to = req.Param("To");
            if (!m_accounts.count(to))
                return Page(res, title, "<p>没有这个用户：" + TestHtmlEscape(to) + "</p>", 404);
            return Page(res, title,
                        "<p>给 " + TestHtmlEscape(NicknameOf(to)) + "（" + TestHtmlEscape(to) +
                            "）留言：</p><form method=\"post\" action=\"" + self + "\"" +
                            (file ? " enctype=\"multipart/form-data\"" : "") +
                            "><input type=\"hidden\" name=\"From\" value=\"" +
                            TestHtmlEscape(from) +
                            "\"><input type=\"hidden\" name=\"To\" value=\"" + TestHtmlEscape(to) +
                            "\"><input type=\"hidden\" id=\"GUID\" name=\"GUID\" value=\"\">"
                            "<p><textarea name=\"TEXT\" rows=\"6\"></textarea></p>" +
                            (file ? "<p>文件：<input type=\"file\" name=\"FILE\"></p>" : "") +
                            "<p><input type=\"submit\" value=\"发送\"></p></form><script>"
                            "try{document.getElementById('GUID').value="
                            "window.external.InitUserInfo()||'';}catch(e){}</script>");
        }
        std::map<std::string, std::string> fields;
        std::string fileName, fileBytes;
        if (file) {
            for (auto& [name, part] : TestMultipartFields(req.Header("Content-Type"), req.body)) {
                if (name == "FILE") {
                    fileName = part.fileName;
                    fileBytes = part.value;
                } else {
                    fields[name] = part.value;
                }
            }
        } else {
            fields = TestFormFields(req.body);
        }
        std::string account;
        const std::string from = fields["From"], to = fields["To"];
        if (!IsSession(fields["GUID"], &account) || account.empty() || account != from)
            return Page(res, title, "<p>请先登录，再留言。</p>", 403);
        if (!m_accounts.count(to))
            return Page(res, title, "<p>没有这个用户：" + TestHtmlEscape(to) + "</p>", 404);
        if (file && fileName.empty()) return Page(res, title, "<p>请选择要发送的文件。</p>", 400);
        CServerMessage m = TextMessage(from, fields["TEXT"]);
        if (file) {
            // A file note carries the file as Base64 in the element FileData,
            // which the page's button saves through the reading window.
            m.title = "文件留言";
            m.body =
                PageText(m.title,
                         "<p>" + TestHtmlEscape(fields["TEXT"]) + "</p><p>文件：" +
                             TestHtmlEscape(fileName) + "（" + std::to_string(fileBytes.size()) +
                             " 字节）</p><div id=\"FileData\" style=\"display:none\">" +
                             TestBase64(fileBytes) +
                             "</div><p><button onclick=\"window.external.SaveFromIE('FileData','" +
                             TestHtmlEscape(fileName) + "')\">保存文件</button></p>",
                         "gb2312");
        }
        Queue(to, m);
        Page(res, title, "<p>留言已发送给 " + TestHtmlEscape(NicknameOf(to)) + "。</p>");
    }

    std::string BlogList(const std::string& none) {
        if (m_published.empty()) return none;
        std::string list = "<ul>";
        std::set<std::string> shown;
        for (auto it = m_published.rbegin(); it != m_published.rend(); ++it) {
            if (!shown.insert(it->url).second) continue;
            list += "<li><a href=\"" + TestHtmlEscape(it->url) + "\">" +
                    TestHtmlEscape(it->title.empty() ? it->url : it->title) + "</a>，" +
                    TestHtmlEscape(NicknameOf(it->account)) + " 发布</li>";
        }
        return list + "</ul>";
    }

    void UserMedia(const std::string& user, CTestResponse& res) {
        if (!m_accounts.count(user))
            return Page(res, "多媒体", "<p>没有这个用户：" + TestHtmlEscape(user) + "</p>", 404);
        std::string list;
        for (const auto& [key, r] : m_resources) {
            if (key.first != user || key.second <= 2) continue;
            auto caption = m_mediaCaptions.find(key.second);
            const std::string kind = key.second == 1024   ? "录音"
                                     : key.second == 2048 ? "录像"
                                     : caption != m_mediaCaptions.end()
                                         ? caption->second
                                         : "类型 " + std::to_string(key.second);
            list += "<li><a href=\"UserMediaFile.aspx?user=" + TestHtmlEscape(user) +
                    "&amp;type=" + std::to_string(key.second) + "\">" + TestHtmlEscape(kind) +
                    "</a>，" + std::to_string(r.bytes.size()) + " 字节" +
                    (r.note.empty() ? "" : "，附言：" + TestHtmlEscape(r.note)) + "</li>";
        }
        Page(res, NicknameOf(user) + " 的多媒体",
             list.empty() ? "<p>还没有上传多媒体。</p>" : "<ul>" + list + "</ul>");
    }

    void SeedMediaTypes() {
        struct {
            int id;
            const char* caption;
            const char* filter;
        } const types[] = {
            {3, "音乐", "音乐文件 (*.mp3;*.wma;*.wav)|*.mp3;*.wma;*.wav|所有文件 (*.*)|*.*||"},
            {4, "视频", "视频文件 (*.avi;*.wmv;*.mpg)|*.avi;*.wmv;*.mpg|所有文件 (*.*)|*.*||"},
            {5, "图片",
             "图片文件 (*.jpg;*.gif;*.png;*.bmp)|*.jpg;*.gif;*.png;*.bmp|所有文件 (*.*)|*.*||"},
            {6, "Flash动画", "Flash动画 (*.swf)|*.swf|所有文件 (*.*)|*.*||"},
        };
        std::string items;
        for (const auto& t : types) {
            items += "<ITEM ID=\"" + std::to_string(t.id) + "\" VALUE=\"" + TestGbk64(t.filter) +
                     "\">" + TestGbk64(t.caption) + "</ITEM>";
            m_mediaCaptions[t.id] = t.caption;
        }
        m_lists["1"] = items;
    }

    void SeedLinkPages() {
        struct {
            const char* page;
            const char* icon;
            unsigned colour;
            int mark;
            const char* tip;
            const char* body;
        } const links[] = {
            {"Link/Hot.aspx", "Icon/hot.bmp", 0xD84315, 0, "热门博客",
             "<ol><li>小明的日记：今天去了颐和园</li><li>老王说股：年底行情展望</li>"
             "<li>美食地图：成都小吃二十家</li><li>摄影之友：冬日的长城</li></ol>"},
            {"Link/News.aspx", "Icon/news.bmp", 0x1565C0, 1, "站内公告",
             "<ul><li>12月1日：阅读器 8.0 发布，支持多媒体上传。</li>"
             "<li>11月20日：服务器维护已完成。</li></ul>"},
            {"Link/Help.aspx", "Icon/help.bmp", 0x2E7D32, 2, "使用帮助",
             "<p>登录后可以发布博客、备份博客树和收藏夹、给朋友留言。</p>"
             "<p>在博客属性里点“留言”，就能给博客的主人留言。</p>"},
        };
        std::string items;
        int id = 0;
        for (const auto& l : links) {
            items += "<ITEM ID=\"" + std::to_string(++id) + "\" URL=\"" + l.page + "\" ICON=\"" +
                     l.icon + "\">" + TestGbk64(l.tip) + "</ITEM>";
            m_files[std::string("/") + l.page] = {"text/html; charset=utf-8",
                                                  PageText(l.tip, l.body)};
            m_files[std::string("/") + l.icon] = {"image/bmp", TestIconBmp(l.colour, l.mark)};
        }
        m_lists["2"] = items;
    }

    bool SeedStyles(const std::string& dir) {
        const char* const kinds[] = {"blog", "media", "list"};
        std::map<std::string, std::string> defaults;
        for (const char* kind : kinds) {
            std::ifstream in(dir + "/default_" + kind + ".xsl", std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            if (!in || text.str().empty()) return false;
            defaults[kind] = text.str();
            // Served as a plain text: the program puts its own mark in front.
            if (defaults[kind].rfind("\xEF\xBB\xBF", 0) == 0) defaults[kind].erase(0, 3);
        }
        // Each style is the program's own look in other colours.
        struct {
            int id;
            const char* name;
            const char* file;
            std::vector<std::pair<std::string, std::string>> colours;
        } const styles[] = {
            {1,
             "青山绿水",
             "green",
             {{"#2F6DB5", "#2E7D32"},
              {"Moccasin", "#E8F5E9"},
              {"#1A56A8", "#1B5E20"},
              {"#3B82D4", "#43A047"},
              {"#24579A", "#1B5E20"},
              {"#C9D6E6", "#C8E6C9"},
              {"#E4ECF5", "#E8F5E9"},
              {"#F3F7FC", "#F1F8E9"}}},
            {2,
             "朱砂红",
             "red",
             {{"#2F6DB5", "#B71C1C"},
              {"Moccasin", "#FFEBEE"},
              {"#1A56A8", "#A31515"},
              {"#3B82D4", "#D84343"},
              {"#24579A", "#8E1414"},
              {"#C9D6E6", "#F2C9C9"},
              {"#E4ECF5", "#FBE9E9"},
              {"#F3F7FC", "#FFF6F6"},
              {"#D0021B", "#1A56A8"}}},
        };
        std::string items;
        for (const auto& style : styles) {
            items += "<ITEM ID=\"" + std::to_string(style.id) + "\" NAME=\"" +
                     TestGbk64(style.name) + "\">";
            for (const char* kind : kinds) {
                std::string text = defaults[kind];
                for (const auto& [from, to] : style.colours)
                    for (size_t at = text.find(from); at != std::string::npos;
                         at = text.find(from, at + to.size()))
                        text.replace(at, from.size(), to);
                const std::string name = std::string(style.file) + "_" + kind + ".xsl";
                std::string tag = kind;
                for (char& c : tag)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                items += "<" + tag + " NAME=\"" + name + "\" HREF=\"Style/" + name + "\"/>";
                m_files["/Style/" + name] = {"text/xml; charset=utf-8", text};
            }
            items += "</ITEM>";
        }
        m_lists["3"] = items;
        return true;
    }

    std::mutex m_accountsMutex;
    std::map<std::string, CServerAccount> m_accounts;
    std::map<std::string, std::string> m_sessions;  // GUID -> account
    std::map<std::string, std::string> m_owners;    // feed address -> account
    std::map<std::string, std::string> m_lists;     // Server.aspx op -> items
    std::map<int, std::string> m_mediaCaptions;     // media type -> caption
    // Pages, icons and style files: path -> content type and bytes.
    std::map<std::string, std::pair<std::string, std::string>> m_files;
    std::map<std::pair<std::string, int>, CStoredResource> m_resources;
    std::vector<CQueued> m_messages;
    std::vector<CPublishedFeed> m_published;
    std::vector<std::string> m_added, m_ownerQueries;
    int m_nextGuid = 0;
};

}  // namespace qvtest
