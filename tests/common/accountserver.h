// A stand-in for the account server on 127.0.0.1. It answers every request
// the program makes, with the bare <INFO> documents of the real server
// (no XML declaration, "text/xml; charset=utf-8"), and keeps the state those
// requests change: accounts and their log-on sessions, profiles, pictures
// and notes, the owners of feeds, published and reported feeds, messages,
// backups, uploads, and the server's lists (media types, link pages, display
// styles). SetReply/SetStall/SetHandler of CTestHttpServer take precedence
// over the built-in answers, for fault injection on any path; Requests()
// records everything that arrived. Header-only.
//
// The catalogue (paths after the base address):
//   GET  /                         the server's home page (HTML), which the
//                                  first reading window of a run opens
//   POST /UserLogon.aspx           OP 0 register, 1 log on, 2 session check
//                                  -> LOGONGUID (empty element: refused)
//   GET  /UserRss.aspx?OP=0&ID=    -> RSSNUM
//   POST /UserRss.aspx?OP=1        publish (GUID, URL, TITLE, DESCRIPTION,
//                                  LINK, COPYRIGHT) -> the INFO text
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
//   POST /AD.aspx?ID=              one message (GUID) -> MSGTYPE, FROMUSER,
//                                  FROMMYUSER, PUBDATE, MYNOTE
//   GET  /Server.aspx?op=1         media types: ITEM ID= VALUE= text
//   GET  /Server.aspx?op=2         link pages: ITEM ID= URL= ICON= text
//   GET  /Server.aspx?op=3&v=8.0&s= display styles: ITEM NAME= ...
//   POST /UserResource.aspx?op=0&type=1|2  restore (GUID) -> BODY
//   POST /UserResource.aspx?op=1&type=N    backup or upload (GUID, NOTE,
//                                  BODY) -> the INFO text
// Free texts and files are Base64 of their code-page-936 bytes (the
// decoder skips the CR LF the program puts after every 72 characters).
#pragma once

#include <map>
#include <set>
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
    void AddMessage(const CServerMessage& message) {
        std::lock_guard<std::mutex> lock(m_accountsMutex);
        m_messages.push_back(message);
    }
    // The stored archive of a backup type (1 favourites, 2 blog tree).
    void SetResource(const std::string& account, int type, const std::string& bytes) {
        std::lock_guard<std::mutex> lock(m_accountsMutex);
        m_resources[{account, type}] = bytes;
    }
    std::string GetResource(const std::string& account, int type) {
        std::lock_guard<std::mutex> lock(m_accountsMutex);
        return m_resources[{account, type}];
    }
    // The server's lists, as the inner mark-up of INFO (ITEM elements).
    void SetMediaTypes(const std::string& items) { SetList("1", items); }
    void SetLinkPages(const std::string& items) { SetList("2", items); }
    void SetStyleList(const std::string& items) { SetList("3", items); }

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
            Send(res, m_lists[req.Param("op")]);
        } else if (p == "/UserResource.aspx" && post) {
            Resource(req, res);
        } else if (p == "/" && !post) {
            res.status = 200;
            res.Set(
                "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>账号服务器</title>"
                "</head><body><h1>账号服务器</h1><p>本机的账号服务器替身。</p></body></html>",
                "text/html; charset=utf-8");
        } else {
            CTestHttpServer::HandleUnknown(req, res);
        }
    }

private:
    static void Send(CTestResponse& res, const std::string& inner) {
        res.status = 200;
        res.Set("<INFO>" + inner + "</INFO>", "text/xml; charset=utf-8");
    }
    void SetList(const std::string& op, const std::string& items) {
        std::lock_guard<std::mutex> lock(m_accountsMutex);
        m_lists[op] = items;
    }
    // The account of a log-on identifier; null when it is not a session.
    CServerAccount* SessionAccount(const std::string& body, std::string* name = nullptr) {
        auto s = m_sessions.find(ElementText(body, "GUID"));
        if (s == m_sessions.end()) return nullptr;
        if (name) *name = s->second;
        auto a = m_accounts.find(s->second);
        return a == m_accounts.end() ? nullptr : &a->second;
    }
    std::string NewSession(const std::string& account) {
        const std::string guid = "GUID-" + std::to_string(++m_nextGuid) + "-" + account;
        m_sessions[guid] = account;
        return guid;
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
            if (a != m_accounts.end() && a->second.password == pwd)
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
            m_published.push_back(
                {name, TestUngbk64(ElementText(b, "URL")), TestUngbk64(ElementText(b, "TITLE")),
                 TestUngbk64(ElementText(b, "DESCRIPTION")), TestUngbk64(ElementText(b, "LINK")),
                 TestUngbk64(ElementText(b, "COPYRIGHT"))});
            ++a->rssCount;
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

    void Messages(const CRecordedRequest& req, CTestResponse& res) {
        if (req.HasParam("ID")) {
            const int id = std::atoi(req.Param("ID").c_str());
            for (const auto& m : m_messages) {
                if (m.id != id) continue;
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
        for (const auto& m : m_messages)
            if (m.pubDate > last) ids += "<ID>" + std::to_string(m.id) + "</ID>";
        Send(res, ids);
    }

    void Resource(const CRecordedRequest& req, CTestResponse& res) {
        std::string name;
        if (!SessionAccount(req.body, &name)) return Send(res, "请先登录");
        const int type = std::atoi(req.Param("type").c_str());
        if (req.Param("op") == "0") {
            auto r = m_resources.find({name, type});
            Send(res, "<BODY>" + (r == m_resources.end() ? std::string() : TestBase64(r->second)) +
                          "</BODY>");
        } else {
            m_resources[{name, type}] = TestUnbase64(ElementText(req.body, "BODY"));
            Send(res, "上传成功");
        }
    }

    std::mutex m_accountsMutex;
    std::map<std::string, CServerAccount> m_accounts;
    std::map<std::string, std::string> m_sessions;  // GUID -> account
    std::map<std::string, std::string> m_owners;    // feed address -> account
    std::map<std::string, std::string> m_lists;     // Server.aspx op -> items
    std::map<std::pair<std::string, int>, std::string> m_resources;
    std::vector<CServerMessage> m_messages;
    std::vector<CPublishedFeed> m_published;
    std::vector<std::string> m_added, m_ownerQueries;
    int m_nextGuid = 0;
};

}  // namespace qvtest
