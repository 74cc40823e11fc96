// A stand-in for the account server on 127.0.0.1: it answers the requests the
// program makes (log-on session check, profile, picture and note lookups)
// with bare <INFO> documents, the way the real server does, and can be told
// to stall, answer with an error page or send a broken document on any path
// (SetReply/SetStall of CTestHttpServer take precedence over the built-in
// answers). Header-only.
#pragma once

#include <map>
#include <set>
#include <string>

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

// One account as the server knows it. Texts are UTF-8; the server sends the
// free texts as Base64 of their code page 936 bytes, the picture and the note
// as Base64 of their bytes.
struct CServerAccount {
    std::string nickname;
    std::string pic;  // avatar number as text
    std::string msn;
    std::string picture;  // raw bytes of PIC2
    std::string note;     // raw bytes of MYNOTE
};

class CAccountServer : public CTestHttpServer {
public:
    void AddAccount(const std::string& name, const CServerAccount& account) {
        std::lock_guard<std::mutex> lock(m_accountsMutex);
        m_accounts[name] = account;
    }
    // A log-on identifier the session check accepts.
    void AddSession(const std::string& guid) {
        std::lock_guard<std::mutex> lock(m_accountsMutex);
        m_sessions.insert(guid);
    }
    void DropSession(const std::string& guid) {
        std::lock_guard<std::mutex> lock(m_accountsMutex);
        m_sessions.erase(guid);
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
        const std::string id = req.Param("ID");
        auto account = m_accounts.find(id);
        if (req.path == "/UserLogon.aspx" && req.method == "POST") {
            std::string op = ElementText(req.body, "OP");
            std::string guid = ElementText(req.body, "MYUSER");
            if (op == "2" && m_sessions.count(guid)) {
                Send(res, "<LOGONGUID>" + guid + "</LOGONGUID>");
            } else {
                Send(res, "<LOGONGUID></LOGONGUID><ERROR>1</ERROR>");
            }
        } else if (req.path == "/UserBase.aspx" && account != m_accounts.end()) {
            const CServerAccount& a = account->second;
            Send(res, "<NICKNAME>" + TestBase64(Utf8ToGbk(a.nickname)) + "</NICKNAME><PIC>" +
                          a.pic + "</PIC><MSN>" + TestBase64(Utf8ToGbk(a.msn)) + "</MSN>");
        } else if (req.path == "/UserPic.aspx" && account != m_accounts.end()) {
            Send(res, "<PIC2>" + TestBase64(account->second.picture) + "</PIC2>");
        } else if (req.path == "/UserNote.aspx" && account != m_accounts.end()) {
            Send(res, "<MYNOTE>" + TestBase64(account->second.note) + "</MYNOTE>");
        } else if (req.path == "/UserBase.aspx" || req.path == "/UserPic.aspx" ||
                   req.path == "/UserNote.aspx") {
            Send(res, "<ERROR>1</ERROR>");  // unknown account
        } else {
            CTestHttpServer::HandleUnknown(req, res);
        }
    }

private:
    static void Send(CTestResponse& res, const std::string& inner) {
        res.status = 200;
        res.Set("<INFO>" + inner + "</INFO>", "text/xml");
    }

    std::mutex m_accountsMutex;
    std::map<std::string, CServerAccount> m_accounts;
    std::set<std::string> m_sessions;
};

}  // namespace qvtest
