#include "feeds/opmlexchange.h"

#include <mutex>
#include <set>
#include <vector>

#include "core/files/filehelpers.h"
#include "core/storage/adorecordset.h"
#include "core/storage/blogcounts.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "core/storage/records.h"
#include "core/text/texthelpers.h"
#include "core/transport/httptransport.h"
#include "platform/codepage.h"
#include "platform/log.h"

namespace {

const char kOpmlHead[] =
    "<?xml version='1.0' encoding='gb2312' ?>\r\n"
    "<opml><head><title>Varnelle</title></head>\r\n"
    "<body>\r\n";
const char kOpmlTail[] = "</body>\r\n</opml>";
const char kBlankFeedUrl[] = "http://about:blank";
const char kFeedType[] = " type=\"rss\" ";

std::mutex g_hookLock;
std::function<void()> g_rebuildHook;

// Length of the UTF-8 sequence that starts with this byte (1 for a stray
// continuation byte, which the conversion turns into '?').
size_t SequenceLength(unsigned char c) {
    if (c >= 0xF0) return 4;
    if (c >= 0xE0) return 3;
    if (c >= 0xC0) return 2;
    return 1;
}

// The code point of a well-formed sequence; 0 when it is not one.
unsigned DecodeCodePoint(std::string_view s) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    if (!IsValidUtf8(s)) return 0;
    switch (s.size()) {
        case 2:
            return ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
        case 3:
            return ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
        case 4:
            return ((b(0) & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) |
                   (b(3) & 0x3Fu);
        default:
            return 0;
    }
}

BOOL WriteLevel(CDataStore& store, std::string& text, int parentId, std::set<int>& entered) {
    CAdoRecordset rs(store.Database());
    if (!rs.Open("select tbl_blog.* from tbl_Blog where parent_id=? order by isfolder desc,title",
                 {parentId}))
        return FALSE;
    while (!rs.IsEOF()) {
        int id = 0, isfolder = 0;
        std::string title, webUrl, xmlUrl, copyright;
        rs.GetInt("ID", &id);
        rs.GetString("title", &title);
        rs.GetString("web_url", &webUrl);
        rs.GetString("xml_url", &xmlUrl);
        rs.GetString("copyright", &copyright);
        rs.GetInt("isfolder", &isfolder);
        std::string type;
        if (isfolder == 1) {
            webUrl.clear();
            xmlUrl.clear();
            copyright.clear();
        } else {
            type = kFeedType;
            if (xmlUrl.empty()) xmlUrl = kBlankFeedUrl;
        }
        text += "<outline text=\"" + EscapeMarkupAttribute(copyright) + "\" title=\"" +
                EscapeMarkupAttribute(title) + "\" " + type + " htmlUrl=\"" +
                EscapeMarkupAttribute(webUrl) + "\" xmlUrl=\"" + EscapeMarkupAttribute(xmlUrl) +
                "\">";
        // A parent chain that loops (a damaged file) is written once.
        if (isfolder == 1 && id > 0 && entered.insert(id).second &&
            !WriteLevel(store, text, id, entered))
            return FALSE;
        text += "</outline>\r\n";
        rs.MoveNext();
    }
    return rs.HasError() ? FALSE : TRUE;
}

std::string Attribute(const CXmlNode& node, const char* path, bool* present = nullptr) {
    std::string value;
    const BOOL found = CXmlDocument::GetNodeTextAt(path, value, node);
    if (present) *present = found != FALSE;
    return value;
}

// The file's bytes: code page 936, of which the declared gb2312 is the
// part every reader knows. A character outside it (GBK-only characters,
// emoji) is written as a character reference, so the file is what it
// declares and still loses nothing.
std::string EncodeOpmlText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        // ASCII runs pass as they are; only other characters need iconv.
        size_t j = i;
        while (j < text.size() && static_cast<unsigned char>(text[j]) < 0x80) ++j;
        out.append(text, i, j - i);
        i = j;
        if (i >= text.size()) break;
        const size_t len =
            std::min(SequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
        const std::string_view ch(text.data() + i, len);
        std::string bytes;
        const unsigned cp = DecodeCodePoint(ch);
        if (cp != 0 && ConvertEncoding(ch, "UTF-8", "GB2312", "", bytes) && !bytes.empty())
            out += bytes;
        else if (cp != 0)
            out += "&#" + std::to_string(cp) + ";";
        else
            out += '?';
        i += len;
    }
    return out;
}

}  // namespace

BOOL WriteOpmlOutlines(CDataStore& store, std::string& text, int parentId) {
    std::set<int> entered;
    if (parentId > 0) entered.insert(parentId);
    return WriteLevel(store, text, parentId, entered);
}

BOOL ExportOpmlFile(CDataStore& store, const std::string& path) {
    std::string text = kOpmlHead;
    // A tree that cannot be read whole is not written: the file would pass
    // for the tree with folders missing.
    if (!WriteOpmlOutlines(store, text, 0)) {
        LogError("OPML export to " + path + ": the blog tree could not be read");
        return FALSE;
    }
    text += kOpmlTail;
    const std::string bytes = EncodeOpmlText(text);
    return WriteBytesToFile(path, bytes.data(), bytes.size());
}

namespace {

// The row an outline describes, under parentId.
CBlogNode OutlineRow(const CXmlNode& node, int parentId) {
    CBlogNode row;
    row.id = 0;
    row.parent_id = parentId;
    row.childnum = 0;
    bool hasTitle = false;
    row.title = Attribute(node, "./@title", &hasTitle);
    row.copyright = Attribute(node, "./@text");
    row.xml_url = Attribute(node, "./@xmlUrl");
    row.web_url = Attribute(node, "./@htmlUrl");
    // Other readers often write only "text"; it is the outline's caption,
    // so a folder keeps its name and its own place. (This program writes
    // a folder's text empty, and a feed's text is its copyright.)
    if (!hasTitle || (row.title.empty() && row.xml_url.empty())) row.title = row.copyright;
    return row;
}

// One outline under parentId: a folder is found by its title or added, a
// feed is added unless its address is stored. *folderId: the folder's id (0
// for a feed). FALSE when a lookup or insert fails.
BOOL ImportOutline(CDataStore& store, const CXmlNode& node, int parentId, int* folderId) {
    CBlogNode row = OutlineRow(node, parentId);
    *folderId = 0;
    if (row.xml_url.empty()) {
        int target = 0;
        if (!FindBlogFolderByTitle(store, row.title, parentId, &target) && target < 0) return FALSE;
        if (target <= 0) {
            row.isfolder = 1;
            if (!store.InsertBlog(&row)) return FALSE;
            target = row.id;
        }
        *folderId = target;
        return TRUE;
    }
    BOOL exists = TRUE;
    if (!FeedUrlExists(store, row.xml_url, &exists)) return FALSE;
    if (exists) return TRUE;
    row.isfolder = 0;
    return store.InsertBlog(&row);
}

bool IsFolderOutline(const CXmlNode& node) {
    return Attribute(node, "./@xmlUrl").empty();
}

}  // namespace

BOOL ImportOpmlOutlines(CDataStore& store, CXmlDocument& document, const CXmlNodeList& nodes,
                        int parentId) {
    for (const CXmlNode& node : nodes) {
        // Comments, processing instructions and the white space of indented
        // files are no outlines.
        if (!node.IsElement()) continue;
        int folder = 0;
        if (!ImportOutline(store, node, parentId, &folder)) return FALSE;
        if (folder > 0 && !ImportOpmlOutlines(store, document, node.childNodes(), folder))
            return FALSE;
    }
    return TRUE;
}

BOOL COpmlImport::Read(const std::string& path) {
    m_outlines.clear();
    std::vector<BYTE> bytes;
    if (!ReadFileToBytes(path, bytes) || bytes.empty()) return FALSE;
    // Read as the file says it is written: a byte-order mark, else its
    // declaration (this program's own files say gb2312), else UTF-8 when the
    // bytes are UTF-8, else code page 936. Other readers write UTF-8 without
    // a mark; read as code page 936 their titles would turn to nonsense.
    std::string text =
        DecodeReplyText(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), "");
    if (text.empty()) return FALSE;
    const size_t start = text.find("<opml");
    if (start == std::string::npos) return FALSE;
    text.erase(0, start);
    text.insert(0, "<?xml version='1.0' encoding='utf-16'?>\r\n");
    if (!m_document.loadXML(text)) return FALSE;
    const CXmlNode body = m_document.selectSingleNode("/opml/body");
    if (!body) return FALSE;
    Collect(body.childNodes(), 0);
    return TRUE;
}

void COpmlImport::Collect(const CXmlNodeList& nodes, size_t parent) {
    for (const CXmlNode& node : nodes) {
        // Comments, processing instructions and the white space of indented
        // files are no outlines; a feed's children are not visited.
        if (!node.IsElement()) continue;
        m_outlines.push_back({node, parent});
        if (IsFolderOutline(node)) Collect(node.childNodes(), m_outlines.size());
    }
}

BOOL COpmlImport::Store(CDataStore& store, int parentId, const CSliceProgress& progress) {
    // The folders' ids, by outline, as they are found or added; in document
    // order a folder comes before what it holds.
    std::vector<int> ids(m_outlines.size(), 0);
    return RunSlicedTransaction(
        store.Database(), m_outlines.size(),
        [&](size_t i) {
            const COutline& outline = m_outlines[i];
            const int parent = outline.parent == 0 ? parentId : ids[outline.parent - 1];
            // Nothing goes where no folder was found or added.
            if (outline.parent != 0 && parent <= 0) return TRUE;
            return ImportOutline(store, outline.node, parent, &ids[i]);
        },
        progress);
}

BOOL ImportOpmlFile(CDataStore& store, const std::string& path, const OpmlDoneCallback& done,
                    int parentId) {
    return ImportOpmlFile(store, path, done, parentId, {});
}

BOOL ImportOpmlFile(CDataStore& store, const std::string& path, const OpmlDoneCallback& done,
                    int parentId, const CImportRunner& runner) {
    COpmlImport import;
    bool read = false;
    // One transaction: a large file is stored at once, and a file that
    // cannot be stored leaves nothing behind.
    const BOOL stored = RunImportParts(
        runner, [&] { return import.Read(path); },
        [&](const CSliceProgress& progress) -> BOOL {
            if (!import.Store(store, parentId, progress)) return FALSE;
            // Still with the runner: the tree is rebuilt before the window
            // takes input again.
            if (done) done();
            return TRUE;
        },
        &read);
    if (!stored && read)
        LogError("OPML import of " + path + ": a folder or feed could not be stored");
    return stored;
}

int RefreshBlogTreeCallback() {
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        hook = g_rebuildHook;
    }
    if (hook) hook();
    return 1;
}

void SetRebuildBlogTreeHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_rebuildHook = std::move(hook);
}
