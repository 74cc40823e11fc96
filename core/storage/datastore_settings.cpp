// The settings rows of tbl_Setting: the four settings documents and the
// display-styles text.
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "core/files/installdir.h"
#include "core/settings/passwordcipher.h"
#include "core/settings/secretstore.h"
#include "core/settings/settings.h"
#include "core/storage/adorecordset.h"
#include "core/storage/datastore.h"
#include "core/text/texthelpers.h"
#include "core/xml/xmldocument.h"

namespace {

constexpr const char* kBaseRow = "_KX_BASESET";
constexpr const char* kNetworkRow = "_KX_NETWORKSET";
constexpr const char* kLogonRow = "_KX_LOGONSET";
constexpr const char* kAdRow = "_KX_ADSET";
constexpr const char* kStyleRow = "_KX_STYLE";
constexpr const char* kDeclaration = "<?xml version='1.0' encoding='UTF-16'?>\r\n";

// The document of a kind with its elements empty, one per line.
std::string SettingsTemplate(std::initializer_list<const char*> elements) {
    std::string t = kDeclaration;
    t += "<INFO>\r\n";
    for (const char* e : elements) t += std::string("\t\t<") + e + "></" + e + ">\r\n";
    t += "</INFO>\r\n";
    return t;
}

BOOL ReadSettingsRow(CDataStore& store, const char* type, CXmlDocument& doc) {
    CAdoRecordset rs(store.Database());
    if (!rs.Open("select mysetting from tbl_Setting where mytype=?", {type}) || rs.IsEOF())
        return FALSE;
    std::string text;
    if (!rs.GetString("mysetting", &text)) return FALSE;
    return doc.loadXML(text);
}

// Only an existing row is written; a missing one is reported, not created.
BOOL WriteSettingsRow(CDataStore& store, const char* type, const CXmlDocument& doc) {
    std::string text = kDeclaration + doc.documentElement().xml();
    if (!store.Database().Execute("update tbl_Setting set mysetting=? where mytype=?",
                                  {text, type}))
        return FALSE;
    return sqlite3_changes(store.Database().Handle()) > 0 ? TRUE : FALSE;
}

void ReadText(const CXmlDocument& doc, const char* name, std::string& field) {
    doc.GetNodeText(std::string("/INFO/") + name, field);
}
void ReadInt(const CXmlDocument& doc, const char* name, int& field) {
    doc.GetNodeInt(std::string("/INFO/") + name, field);
}

void MakeFolder(const std::string& path) {
    if (!path.empty()) ::mkdir(path.c_str(), 0755);  // an existing folder is fine
}

// A secret element of a row: rows written before the secrets moved to the
// Secret Service hold the value ciphered (it is taken, and the next save
// clears it: CDataStore::MoveSecretsOutOfRows); otherwise the value comes
// from the service.
void ReadSecret(const CXmlDocument& doc, const char* name, ESecret which, std::string& field) {
    std::string stored;
    ReadText(doc, name, stored);
    if (!stored.empty()) {
        field = DecodePassword(stored);
        return;
    }
    std::string kept;
    if (LookupSecret(which, kept)) field = kept;
}

// Keeps (or, with an empty value, removes) a secret in the service. A value
// that the service cannot take is kept for this run only, and said so.
void KeepSecret(ESecret which, const std::string& value) {
    if (!StoreSecret(which, value) && !value.empty()) ReportSecretNotKept(which);
}

// Removes a secret the user no longer wants kept; without a service there is
// nothing kept to remove.
void ForgetSecret(ESecret which) {
    if (IsSecretServiceRunning()) ClearSecret(which);
}

// Whether the row holds any of the elements with a value.
BOOL RowHoldsValues(CDataStore& store, const char* type,
                    std::initializer_list<const char*> elements) {
    CXmlDocument doc;
    if (!ReadSettingsRow(store, type, doc)) return FALSE;
    for (const char* e : elements) {
        std::string value;
        ReadText(doc, e, value);
        if (!value.empty()) return TRUE;
    }
    return FALSE;
}

}  // namespace

BOOL CDataStore::LoadBaseSettings(CBaseSettings& settings) {
    CXmlDocument doc;
    if (!ReadSettingsRow(*this, kBaseRow, doc)) return FALSE;
    CBaseSettings s = settings;
    ReadInt(doc, "BLOGTIME", s.BLOGTIME);
    ReadInt(doc, "ITEMTIME", s.ITEMTIME);
    ReadInt(doc, "ISDELITEM", s.ISDELITEM);
    ReadInt(doc, "ISSHOWSTYLE", s.ISSHOWSTYLE);
    ReadText(doc, "FAVPATH", s.FAVPATH);
    ReadText(doc, "MEDIAPATH", s.MEDIAPATH);
    if (s.BLOGTIME < 1) s.BLOGTIME = 30;
    if (s.ITEMTIME < 1) s.ITEMTIME = 5;
    if (s.FAVPATH.empty()) s.FAVPATH = GetUserDir() + "Files";
    if (s.MEDIAPATH.empty()) s.MEDIAPATH = GetUserDir() + "Medias";
    settings = s;
    return TRUE;
}

BOOL CDataStore::LoadNetworkSettings(CNetworkSettings& settings) {
    CXmlDocument doc;
    if (!ReadSettingsRow(*this, kNetworkRow, doc)) return FALSE;
    CNetworkSettings s = settings;
    ReadText(doc, "SERVER", s.SERVER);
    ReadInt(doc, "ISPROXY", s.ISPROXY);
    ReadText(doc, "PROXYNAME", s.PROXYNAME);
    ReadSecret(doc, "PROXYPWD", ESecret::NetworkPassword, s.PROXYPWD);
    settings = s;
    return TRUE;
}

BOOL CDataStore::LoadLogonSettings(CLogonSettings& settings) {
    CXmlDocument doc;
    if (!ReadSettingsRow(*this, kLogonRow, doc)) return FALSE;
    CLogonSettings s = settings;
    ReadText(doc, "USERID", s.USERID);
    ReadInt(doc, "ISSAVEPWD", s.ISSAVEPWD);
    ReadInt(doc, "ISAUTOLOGON", s.ISAUTOLOGON);
    // Only what the user asked to remember is kept across runs.
    if (s.ISSAVEPWD) {
        ReadSecret(doc, "USERGUID", ESecret::LogonIdentifier, s.USERGUID);
        ReadSecret(doc, "USERPWD", ESecret::AccountPassword, s.USERPWD);
    }
    settings = s;
    return TRUE;
}

namespace {

// "5,6": the ids of a mark's second.
std::vector<int> ReadIds(const std::string& text) {
    std::vector<int> ids;
    size_t at = 0;
    while (at < text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string part = text.substr(at, comma - at);
        char* end = nullptr;
        const long id = std::strtol(part.c_str(), &end, 10);
        if (!part.empty() && end && *end == '\0' && id > 0 && id <= INT_MAX)
            ids.push_back(static_cast<int>(id));
        at = comma + 1;
    }
    return ids;
}

std::string WriteIds(const std::vector<int>& ids) {
    std::string text;
    for (int id : ids) text += (text.empty() ? "" : ",") + std::to_string(id);
    return text;
}

}  // namespace

BOOL CDataStore::LoadAdSettings(CAdSettings& settings) {
    CXmlDocument doc;
    if (!ReadSettingsRow(*this, kAdRow, doc)) return FALSE;
    CDateTime last;
    // A text that is no date keeps the value held so far: the poll must
    // always send a date.
    if (doc.GetNodeDate("/INFO/LASTTIME", last) && last.IsValid()) settings.LASTTIME = last;
    ReadText(doc, "USERID", settings.USERID);
    std::string shown;
    ReadText(doc, "SHOWN", shown);
    settings.SHOWN = ReadIds(shown);
    // The other accounts' marks, each in a MARK element of its own.
    settings.OTHERS.clear();
    for (const CXmlNode& node : doc.selectNodes("/INFO/MARK")) {
        std::string account, ids;
        CMessageMark mark;
        CXmlDocument::GetNodeTextAt("./USERID", account, node);
        CXmlDocument::GetNodeTextAt("./SHOWN", ids, node);
        if (account.empty() || !CXmlDocument::GetNodeDateAt("./LASTTIME", mark.time, node) ||
            !mark.time.IsValid())
            continue;
        mark.shownIds = ReadIds(ids);
        settings.SetMark(account, mark);
    }
    return TRUE;
}

BOOL CDataStore::SaveBaseSettings(const CBaseSettings& settings) {
    const CBaseSettings& s = settings;
    CXmlDocument doc;
    if (!doc.loadXML(SettingsTemplate(
            {"BLOGTIME", "ITEMTIME", "ISDELITEM", "ISSHOWSTYLE", "FAVPATH", "MEDIAPATH"})))
        return FALSE;
    MakeFolder(s.FAVPATH);
    MakeFolder(s.MEDIAPATH);
    doc.SetNodeInt("/INFO/BLOGTIME", s.BLOGTIME);
    doc.SetNodeInt("/INFO/ITEMTIME", s.ITEMTIME);
    doc.SetNodeInt("/INFO/ISDELITEM", s.ISDELITEM);
    doc.SetNodeInt("/INFO/ISSHOWSTYLE", s.ISSHOWSTYLE);
    doc.SetNodeText("/INFO/FAVPATH", s.FAVPATH);
    doc.SetNodeText("/INFO/MEDIAPATH", s.MEDIAPATH);
    return WriteSettingsRow(*this, kBaseRow, doc);
}

BOOL CDataStore::SaveNetworkSettings(const CNetworkSettings& settings) {
    const CNetworkSettings& s = settings;
    CXmlDocument doc;
    if (!doc.loadXML(SettingsTemplate({"SERVER", "ISPROXY", "PROXYNAME", "PROXYPWD"})))
        return FALSE;
    doc.SetNodeText("/INFO/SERVER", s.SERVER);
    doc.SetNodeInt("/INFO/ISPROXY", s.ISPROXY);
    doc.SetNodeText("/INFO/PROXYNAME", s.PROXYNAME);
    // PROXYPWD stays empty: the password lives in the Secret Service.
    if (!WriteSettingsRow(*this, kNetworkRow, doc)) return FALSE;
    KeepSecret(ESecret::NetworkPassword, s.PROXYPWD);
    return TRUE;
}

BOOL CDataStore::SaveLogonSettings(const CLogonSettings& settings) {
    const CLogonSettings& s = settings;
    CXmlDocument doc;
    if (!doc.loadXML(
            SettingsTemplate({"USERGUID", "USERID", "USERPWD", "ISAUTOLOGON", "ISSAVEPWD"})))
        return FALSE;
    // USERGUID and USERPWD stay empty: with "remember" they live in the
    // Secret Service.
    doc.SetNodeText("/INFO/USERID", s.USERID);
    doc.SetNodeInt("/INFO/ISAUTOLOGON", s.ISAUTOLOGON);
    doc.SetNodeInt("/INFO/ISSAVEPWD", s.ISSAVEPWD);
    if (!WriteSettingsRow(*this, kLogonRow, doc)) return FALSE;
    if (s.ISSAVEPWD) {
        KeepSecret(ESecret::LogonIdentifier, s.USERGUID);
        KeepSecret(ESecret::AccountPassword, s.USERPWD);
    } else {
        ForgetSecret(ESecret::LogonIdentifier);
        ForgetSecret(ESecret::AccountPassword);
    }
    return TRUE;
}

BOOL CDataStore::SaveAdSettings(const CAdSettings& settings) {
    const CAdSettings& s = settings;
    std::string text = SettingsTemplate({"LASTTIME", "USERID", "SHOWN"});
    std::string marks;
    for (const auto& [account, mark] : s.OTHERS)
        marks += "\t\t<MARK><USERID>" + EscapeMarkupText(account) + "</USERID><LASTTIME>" +
                 CDataStore::FormatSqlDate(mark.time) + "</LASTTIME><SHOWN>" +
                 WriteIds(mark.shownIds) + "</SHOWN></MARK>\r\n";
    text.insert(text.rfind("</INFO>"), marks);
    CXmlDocument doc;
    if (!doc.loadXML(text)) return FALSE;
    doc.SetNodeDate("/INFO/LASTTIME", s.LASTTIME);
    doc.SetNodeText("/INFO/USERID", s.USERID);
    doc.SetNodeText("/INFO/SHOWN", WriteIds(s.SHOWN));
    return WriteSettingsRow(*this, kAdRow, doc);
}

BOOL CDataStore::MoveSecretsOutOfRows(const CNetworkSettings& network,
                                      const CLogonSettings& logon) {
    BOOL ok = TRUE;
    if (RowHoldsValues(*this, kNetworkRow, {"PROXYPWD"}) && !SaveNetworkSettings(network))
        ok = FALSE;
    if (RowHoldsValues(*this, kLogonRow, {"USERGUID", "USERPWD"}) && !SaveLogonSettings(logon))
        ok = FALSE;
    return ok;
}

BOOL CDataStore::LoadStyleSettings(std::string* text) {
    if (!text) return FALSE;
    text->clear();
    CAdoRecordset rs(m_db);
    if (!rs.Open("select mysetting from tbl_Setting where mytype=?", {kStyleRow}) || rs.IsEOF())
        return FALSE;
    return rs.GetString("mysetting", text);
}

BOOL CDataStore::SaveStyleSettings(const std::string& text) {
    // One statement: the row is inserted the first time and updated after.
    return m_db.Execute(
        "insert into tbl_Setting(mytype,mysetting) values(?,?) "
        "on conflict(mytype) do update set mysetting=excluded.mysetting",
        {kStyleRow, text});
}
