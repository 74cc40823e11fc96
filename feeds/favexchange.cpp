#include "feeds/favexchange.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "core/dates/datetime.h"
#include "core/files/filehelpers.h"
#include "core/storage/adorecordset.h"
#include "core/storage/blogcounts.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "core/text/texthelpers.h"
#include "platform/codepage.h"
#include "platform/log.h"

namespace {

// The file holds code page 936 bytes under the declaration every XML text
// of the program carries; its readers set the declaration aside and read
// the bytes in the code page they are in.
const char* const kFavXmlHead =
    "<?xml version='1.0' encoding='UTF-16' ?>\r\n"
    "<fav><head><title>Varnelle</title></head>\r\n"
    "<blogfav>\r\n";
const char* const kFavXmlMiddle = "</blogfav>\r\n<webfav>";
const char* const kFavXmlTail = "</webfav>\r\n</fav>";
// What the readers put in front of the text once its own declaration is gone.
const char* const kFavXmlReadProlog = "<?xml version='1.0' encoding='utf-16'?>\r\n";

std::string WithSlash(const std::string& folder) {
    return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

// Escaped for an attribute value. Control characters, which XML cannot carry
// in any form, become blanks so that one odd file name cannot make the whole
// file unreadable.
std::string EscapeAttr(std::string text) {
    for (char& c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') c = ' ';
    }
    return EscapeMarkupAttribute(text);
}

std::string ItemXml(const std::string& title, const std::string& url,
                    const std::string& favtime = {}) {
    // The collection date travels beside the two attributes every reader
    // of the file knows, so that a restore keeps it.
    const std::string date = favtime.empty() ? std::string() : " favtime=\"" + favtime + "\"";
    return "<item title=\"" + title + "\" htmlUrl=\"" + url + "\"" + date + " />";
}

// The collection date of an item element; false without a readable one.
bool ReadFavTime(const CXmlNode& node, CDateTime& date) {
    std::string text;
    CXmlDocument::GetNodeTextAt("./@favtime", text, node);
    return !text.empty() && ParseSqlDate(Trim(text), date);
}

std::string FolderOpenXml(const std::string& title) {
    return "<item title=\"" + title + "\" htmlUrl=\"\">";
}

size_t Utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

char32_t DecodeUtf8(const std::string& s, size_t pos, size_t len) {
    unsigned char lead = static_cast<unsigned char>(s[pos]);
    char32_t c = len == 1   ? lead
                 : len == 2 ? (lead & 0x1F)
                 : len == 3 ? (lead & 0x0F)
                            : (lead & 0x07);
    for (size_t i = 1; i < len; ++i) c = (c << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3F);
    return c;
}

// The document's bytes in code page 936; a character the code page lacks is
// written as a character reference, so nothing is lost to '?'.
std::string ToGbkXml(const std::string& utf8) {
    std::string gbk = Utf8ToGbk(utf8);
    if (GbkToUtf8(gbk) == utf8) return gbk;
    std::string out;
    for (size_t pos = 0; pos < utf8.size();) {
        unsigned char lead = static_cast<unsigned char>(utf8[pos]);
        size_t len = Utf8Length(lead);
        if (pos + len > utf8.size()) len = 1;
        std::string ch = utf8.substr(pos, len);
        if (lead < 0x80) {
            out += ch;
        } else if (!IsValidUtf8(ch)) {
            out += '?';  // a name that is no text at all
        } else {
            std::string g = Utf8ToGbk(ch);
            if (g == "?") {
                char ref[16];
                std::snprintf(ref, sizeof ref, "&#x%X;",
                              static_cast<unsigned>(DecodeUtf8(utf8, pos, len)));
                out += ref;
            } else {
                out += g;
            }
        }
        pos += len;
    }
    return out;
}

// The file's name without its extension, for ".url" and ".lnk" files; false
// for any other name.
bool LinkKind(const std::string& name, bool& isUrl) {
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (ext == ".url") {
        isUrl = true;
        return true;
    }
    if (ext == ".lnk") {
        isUrl = false;
        return true;
    }
    return false;
}

// Addresses compare without regard to ASCII case, as the browser's did;
// local paths (a .lnk favourite's address) compare exactly, since file names
// here tell case apart.
bool SameUrl(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    if (!a.empty() && a[0] == '/' && b[0] == '/') return a == b;
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Reads a favourites file and loads it with the declaration replaced; the
// half element, or a null node.
CXmlNode LoadFavoritesHalf(const std::string& path, CXmlDocument& doc, const char* halfPath) {
    std::string text;
    if (!ReadTextFile(path, text) || text.empty()) return {};
    size_t start = text.find("<fav");
    if (start == std::string::npos) return {};
    text = kFavXmlReadProlog + text.substr(start);
    if (!doc.loadXML(text)) return {};
    return doc.selectSingleNode(halfPath);
}

void ReadTitleAndUrl(const CXmlNode& node, std::string& title, std::string& url) {
    title.clear();
    url.clear();
    CXmlDocument::GetNodeTextAt("./@title", title, node);
    CXmlDocument::GetNodeTextAt("./@htmlUrl", url, node);
}

}  // namespace

// ---- Export ----

BOOL ExportFavoritesXmlFile(CDataStore& store, const std::string& path) {
    std::string text = kFavXmlHead;
    std::string folders, items;
    // The program's half comes from the database and is written whole or
    // not at all; the browser's folder may simply not be there.
    if (!WriteFavFoldersXml(store, folders, 0) || !WriteFavItemsXml(store, items, 0)) {
        LogError("favourites export to " + path + ": the favourites could not be read");
        return FALSE;
    }
    text += folders + items;
    text += kFavXmlMiddle;

    std::string fav, webFolders, webLinks;
    GetFavoritesFolder(fav);
    WriteWebFavFoldersXml(webFolders, fav);
    WriteWebFavLinksXml(webLinks, fav);
    text += webFolders + webLinks;
    text += kFavXmlTail;

    std::string bytes = ToGbkXml(text);
    return WriteBytesToFile(path, bytes.data(), bytes.size());
}

BOOL WriteFavFoldersXml(CDataStore& store, std::string& text, int parentId) {
    CAdoRecordset rs(store.Database());
    if (!rs.Open("select tbl_Fav.* from tbl_Fav where parent_id=? order by title", {parentId}))
        return FALSE;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        int id = 0;
        std::string title;
        rs.GetInt("ID", &id);
        rs.GetString("title", &title);
        text += FolderOpenXml(EscapeAttr(title));
        if ((id > 0 && !WriteFavFoldersXml(store, text, id)) || !WriteFavItemsXml(store, text, id))
            return FALSE;
        text += "</item>\r\n";
    }
    return rs.HasError() ? FALSE : TRUE;
}

BOOL WriteFavItemsXml(CDataStore& store, std::string& text, int favId) {
    CAdoRecordset rs(store.Database());
    if (!rs.Open("select * from tbl_FavItem where fav_id=?", {favId})) return FALSE;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        std::string title, url;
        CDateTime favtime;
        rs.GetString("title", &title);
        rs.GetString("url", &url);
        const bool dated = rs.GetDate("favtime", &favtime) != FALSE;
        if (!url.empty())
            text += ItemXml(EscapeAttr(title), EscapeAttr(url),
                            dated ? FormatSqlDate(favtime) : std::string());
    }
    return rs.HasError() ? FALSE : TRUE;
}

BOOL WriteWebFavFoldersXml(std::string& text, const std::string& folder) {
    std::vector<CFavDirEntry> entries;
    if (folder.empty() || !ListFavoritesFolder(folder, entries)) return TRUE;
    const std::string base = WithSlash(folder);
    for (const CFavDirEntry& e : entries) {
        if (!e.isDirectory) continue;  // hidden folders are walked too
        // The trimmed name is only the title; the path keeps the real name.
        text += FolderOpenXml(EscapeAttr(Trim(e.name, " \t")));
        WriteWebFavFoldersXml(text, base + e.name);
        WriteWebFavLinksXml(text, base + e.name);
        text += "</item>\r\n";
    }
    return TRUE;
}

BOOL WriteWebFavLinksXml(std::string& text, const std::string& folder) {
    std::vector<CFavDirEntry> entries;
    if (folder.empty() || !ListFavoritesFolder(folder, entries)) return FALSE;
    const std::string base = WithSlash(folder);
    for (const CFavDirEntry& e : entries) {
        bool isUrl = false;
        if (e.isDirectory || e.hidden || !LinkKind(e.name, isUrl)) continue;
        std::string url;
        if (isUrl)
            ReadInternetShortcutUrl(base + e.name, url);
        else
            url = base + e.name;
        std::string title = e.name.substr(0, e.name.size() - 4);
        url = Trim(EscapeAttr(url), " \t\r\n");
        if (!url.empty()) text += ItemXml(EscapeAttr(title), url);
    }
    return TRUE;
}

BOOL ExportWebFavorites(const std::string& path) {
    return TRUE;
}

// ---- Import ----

namespace {

// One node of the half into folderId: an item is added unless its address
// is stored, a folder is found by its title or added. *subFolder: the
// folder's id (0 for an item). FALSE when a lookup or insert fails.
BOOL ImportFavNode(CDataStore& store, const CXmlNode& node, int folderId, int* subFolder) {
    std::string title, url;
    ReadTitleAndUrl(node, title, url);
    *subFolder = 0;
    if (!url.empty()) {
        BOOL found = TRUE;
        if (!FavItemUrlExists(store, url, found)) return FALSE;
        if (found) return TRUE;
        CListRow row;
        row.nFirst = 0;
        row.nSecond = folderId;
        row.strFirst = title;
        row.strSecond = url;
        row.strThird.clear();
        // A file of an older version has no date: the time of the import.
        if (!ReadFavTime(node, row.date)) row.date = CDateTime::Now();
        return store.SaveFavItem(&row);
    }
    int id = 0;
    if (!FindFavFolderByTitle(store, title, folderId, &id)) {
        if (id < 0) return FALSE;
        CFavFolderNode folder;
        folder.id = 0;
        folder.parent_id = folderId;
        folder.title = title;
        if (!store.InsertFavFolder(&folder)) return FALSE;
        id = folder.id;
    }
    *subFolder = id;
    return TRUE;
}

bool IsFavFolderNode(const CXmlNode& node) {
    std::string title, url;
    ReadTitleAndUrl(node, title, url);
    return url.empty();
}

}  // namespace

BOOL ImportFavoritesXmlFile(CDataStore& store, const std::string& path) {
    return ImportFavoritesXmlFile(store, path, {});
}

BOOL ImportFavoritesXmlFile(CDataStore& store, const std::string& path,
                            const CImportRunner& runner) {
    CFavoritesImport import;
    bool read = false;
    // One transaction for the whole walk: no disk sync per row. A folder or
    // item that cannot be stored fails the import: nothing of the file
    // stays, so a second try does not find half of it.
    const BOOL stored = RunImportParts(
        runner, [&] { return import.Read(path); },
        [&](const CSliceProgress& progress) { return import.Store(store, progress); }, &read);
    if (!stored && read)
        LogError("favourites import of " + path + ": a folder or item could not be stored");
    return stored;
}

BOOL CFavoritesImport::Read(const std::string& path) {
    m_nodes.clear();
    const CXmlNode half = LoadFavoritesHalf(path, m_document, "/fav/blogfav");
    if (!half) return FALSE;
    Collect(half.childNodes(), 0);
    return TRUE;
}

void CFavoritesImport::Collect(const CXmlNodeList& nodes, size_t parent) {
    for (const CXmlNode& node : nodes) {
        if (!node.IsElement()) continue;  // white space and comments between items
        m_nodes.push_back({node, parent});
        if (IsFavFolderNode(node)) Collect(node.childNodes(), m_nodes.size());
    }
}

BOOL CFavoritesImport::Store(CDataStore& store, const CSliceProgress& progress) {
    // The folders' ids, by node, as they are found or added.
    std::vector<int> ids(m_nodes.size(), 0);
    return RunSlicedTransaction(
        store.Database(), m_nodes.size(),
        [&](size_t i) {
            const CEntry& entry = m_nodes[i];
            const int folder = entry.parent == 0 ? 0 : ids[entry.parent - 1];
            // Nothing goes where no folder was found or added.
            if (entry.parent != 0 && folder <= 0) return TRUE;
            return ImportFavNode(store, entry.node, folder, &ids[i]);
        },
        progress);
}

BOOL ImportBlogFavItems(CDataStore& store, CXmlDocument& document, const CXmlNodeList& nodes,
                        int folderId) {
    for (const CXmlNode& node : nodes) {
        if (!node.IsElement()) continue;  // white space and comments between items
        int sub = 0;
        if (!ImportFavNode(store, node, folderId, &sub)) return FALSE;
        if (sub > 0 && !ImportBlogFavItems(store, document, node.childNodes(), sub)) return FALSE;
    }
    return TRUE;
}

BOOL FavItemUrlExists(CDataStore& store, const std::string& url, BOOL& found) {
    CAdoRecordset rs(store.Database());
    if (!rs.Open("select * from tbl_FavItem where url=?", {url})) return FALSE;
    found = rs.IsEOF() ? FALSE : TRUE;
    return TRUE;
}

BOOL ImportWebFavorites(const std::string& path) {
    CXmlDocument doc;
    CXmlNode half = LoadFavoritesHalf(path, doc, "/fav/webfav");
    if (!half) return FALSE;
    std::string fav;
    GetFavoritesFolder(fav);
    CWebFavLists known;
    CollectWebFavorites(known);
    ImportWebFavLevel(doc, half.childNodes(), fav, known);
    return TRUE;
}

namespace {

// A file name holds at most 255 bytes: a longer title keeps its first
// characters (whole ones), with room left for ".url" and a "(n)" suffix. A
// shortcut file has no title of its own, so the shortened name is what a
// later export shows.
constexpr size_t kMaxFavNameBytes = 240;

void ShortenFileName(std::string& name) {
    if (name.size() <= kMaxFavNameBytes) return;
    size_t cut = kMaxFavNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
}

}  // namespace

BOOL ImportWebFavLevel(CXmlDocument& document, const CXmlNodeList& nodes, const std::string& folder,
                       const CWebFavLists& known) {
    const std::string base = WithSlash(folder);
    for (const CXmlNode& node : nodes) {
        if (!node.IsElement()) continue;
        std::string title, url;
        ReadTitleAndUrl(node, title, url);
        // The title from the file is a name inside this folder, never a path.
        std::string name = title;
        CleanFileName(name);
        ShortenFileName(name);
        if (name.empty()) continue;
        if (!url.empty()) {
            bool stored = false;
            for (const std::string& u : known.WebFavUrls)
                if (SameUrl(u, url)) {
                    stored = true;
                    break;
                }
            if (stored) continue;
            // A name taken already (another link of the same title) gets a
            // "(n)" suffix rather than losing that link's address.
            WriteInternetShortcutUrl(MakeUniqueFileName(base, name + ".url"), url);
            continue;
        }
        std::string sub = base + name;
        struct stat st {};
        bool taken = false;
        if (::lstat(sub.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                taken = true;
            } else {
                sub = MakeUniqueFileName(base, name);  // a file or link holds the name
                taken = ::mkdir(sub.c_str(), 0777) == 0;
            }
        } else {
            taken = ::mkdir(sub.c_str(), 0777) == 0;
        }
        if (taken) ImportWebFavLevel(document, node.childNodes(), sub, known);
    }
    return TRUE;
}

// ---- The Favorites folder ----

BOOL EnumWebFavFolders(const WebFavFolderCallback& callback, const std::string& folder) {
    std::vector<CFavDirEntry> entries;
    if (folder.empty() || !ListFavoritesFolder(folder, entries)) return TRUE;
    const std::string base = WithSlash(folder);
    for (const CFavDirEntry& e : entries) {
        if (!e.isDirectory) continue;
        CFavFolderNode node;
        node.id = -3;
        node.parent_id = -2;
        node.title = e.name;
        if (callback) callback(&node, base);
        EnumWebFavFolders(callback, base + e.name);
    }
    return TRUE;
}

BOOL EnumWebFavLinks(const WebFavLinkCallback& callback, const std::string& folder,
                     const WebFavDoneCallback& done) {
    if (folder.empty()) return FALSE;
    std::vector<CFavDirEntry> entries;
    if (!ListFavoritesFolder(folder, entries)) {
        if (done) done(0);
        return FALSE;
    }
    const std::string base = WithSlash(folder);
    for (const CFavDirEntry& e : entries) {
        bool isUrl = false;
        if (e.isDirectory || e.hidden || !LinkKind(e.name, isUrl)) continue;
        CListRow row;
        row.nFirst = -2;
        row.nSecond = 0;
        row.strFirst = e.name.substr(0, e.name.size() - 4);
        if (isUrl)
            ReadInternetShortcutUrl(base + e.name, row.strSecond);
        else
            row.strSecond = base + e.name;
        // The real name: file names tell case apart, and the item list pane
        // deletes the favourite by this path.
        row.strThird = base + e.name;
        row.date = CDateTime::FromTimeT(e.created);
        if (callback) callback(&row);
    }
    if (done) done(1);
    return TRUE;
}

BOOL CollectWebFavorites(CWebFavLists& lists) {
    lists.WebFavNames.clear();
    lists.WebFavUrls.clear();
    std::string fav;
    GetFavoritesFolder(fav);
    if (fav.empty()) return FALSE;
    EnumWebFavLinks([&lists](CListRow* row) { CollectWebFavLinkCallback(row, lists); }, fav,
                    nullptr);
    EnumWebFavFolders(
        [&lists](CFavFolderNode* node, const std::string& parentPath) {
            return CollectWebFavFolderCallback(node, parentPath, lists);
        },
        fav);
    return TRUE;
}

BOOL CollectWebFavFolderCallback(CFavFolderNode* node, const std::string& parentPath,
                                 CWebFavLists& lists) {
    EnumWebFavLinks([&lists](CListRow* row) { CollectWebFavLinkCallback(row, lists); },
                    parentPath + node->title, nullptr);
    return TRUE;
}

void CollectWebFavLinkCallback(CListRow* row, CWebFavLists& lists) {
    lists.WebFavNames.push_back(row->strFirst);
    lists.WebFavUrls.push_back(row->strSecond);
}

BOOL MoveFavItem(CDataStore& store, int itemId, int folderId) {
    return store.Database().Execute("update tbl_FavItem set fav_id=? where id=?",
                                    {folderId, itemId});
}

BOOL DeleteLocalFile(const std::string& path) {
    return !path.empty() && ::unlink(path.c_str()) == 0 ? TRUE : FALSE;
}
