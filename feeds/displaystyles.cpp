// The styles document, the choice of XSL files for a rendering, the server's
// style sets and the styled reading page.
#include "feeds/displaystyles.h"

#include <sys/stat.h>

#include "core/files/filehelpers.h"
#include "core/files/installdir.h"
#include "core/settings/settings.h"
#include "core/storage/datastore.h"
#include "core/transport/accountserver.h"
#include "core/transport/base64.h"
#include "core/transport/httptransport.h"
#include "core/xml/xmldocument.h"
#include "feeds/readingdocuments.h"

namespace {

// Put before the text of the INFO element wherever a styles document is written back or built from
// a reply.
const char* const kStylesProlog = "<?xml version='1.0' encoding='UTF-16'?>\r\n";
const char* const kUtf8Bom = "\xEF\xBB\xBF";

// Reads and parses the stored row anew on each call, so a caller works on the last stored text.
// FALSE covers both a row that cannot be read and one that is not XML.
BOOL LoadStylesDocument(CDataStore& store, CXmlDocument& doc) {
    std::string text;
    if (!store.LoadStyleSettings(&text)) return FALSE;
    return doc.loadXML(text);
}

// stat follows symbolic links, so a link to a file counts as one; a folder or an empty path does
// not.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsGoodStatus(int status) {
    return status >= 200 && status <= 299;
}

// A text that libxslt can take as a style sheet: its root is
// xsl:stylesheet or xsl:transform, or a literal result element that carries
// xsl:version (a simplified style sheet).
bool LooksLikeStyleSheet(const std::string& text) {
    CXmlDocument doc;
    if (!doc.loadXML(text)) return false;
    const CXmlNode root = doc.documentElement();
    if (!root) return false;
    const std::string local = root.baseName();
    if (local == "stylesheet" || local == "transform") {
        // The prefix is free, so the namespace decides: the root xsl:stylesheet is checked through
        // xmlns:xsl, an unprefixed stylesheet through xmlns.
        std::string ns;
        const std::string attr = root.prefix().empty() ? "xmlns" : "xmlns:" + root.prefix();
        return root.getAttribute(attr, ns) && ns == "http://www.w3.org/1999/XSL/Transform";
    }
    for (const auto& [name, value] : root.attributes()) {
        // ":version" has 8 characters, so a longer name has a prefix: "xsl:version" has 11 and
        // leaves "xsl", whose declaration is then looked up. A plain version attribute does not
        // count.
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ":version") == 0) {
            const std::string prefix = name.substr(0, name.size() - 8);
            std::string ns;
            if (root.getAttribute("xmlns:" + prefix, ns) &&
                ns == "http://www.w3.org/1999/XSL/Transform")
                return true;
        }
    }
    return false;
}

// Returns a reference so that ApplyDefaultStyleFiles can replace the path in place. A mode other
// than list or media gets the blog path, which is why PrepareStyledPage refuses unknown modes
// first.
std::string& PathOf(StyleFiles& files, int mode) {
    return mode == kModeList    ? files.strListPath
           : mode == kModeMedia ? files.strMediaPath
                                : files.strBlogPath;
}

}  // namespace

BOOL SaveStyleSettings(CDataStore& store, const std::string& text) {
    return store.SaveStyleSettings(text);
}

BOOL GetSelectedStyleId(CDataStore& store, int& id) {
    id = 0;
    CXmlDocument doc;
    if (!LoadStylesDocument(store, doc)) return FALSE;
    // Read into a local, so that id stays 0 whatever a failed read leaves behind.
    int value = 0;
    if (doc.GetNodeInt("/INFO/@SELECT", value)) id = value;
    return TRUE;
}

int GetSelectedStyleId(CDataStore& store) {
    int id = 0;
    GetSelectedStyleId(store, id);
    return id;
}

BOOL GetStyleList(CDataStore& store, int& selected, std::vector<std::string>& names,
                  std::vector<int>& ids) {
    selected = 0;
    names.clear();
    ids.clear();
    CXmlDocument doc;
    if (!LoadStylesDocument(store, doc)) return FALSE;
    int value = 0;
    if (doc.GetNodeInt("/INFO/@SELECT", value)) selected = value;
    // An ITEM without a NAME or ID still adds an entry to both lists, so one index means the same
    // set in names and ids. PrepareStyledPage relies on this to find a set's name.
    for (const CXmlNode& item : doc.selectNodes("/INFO/ITEM")) {
        std::string name;
        CXmlDocument::GetNodeTextAt("./@NAME", name, item);
        int id = 0;
        CXmlDocument::GetChildNodeInt("./@ID", id, item);
        names.push_back(name);
        ids.push_back(id);
    }
    return TRUE;
}

BOOL GetStyleList(CDataStore& store, int& selected, std::vector<std::string>& names) {
    std::vector<int> ids;
    return GetStyleList(store, selected, names, ids);
}

// The id is not checked against the sets. An id without a set is stored too; LoadStyleFiles then
// finds nothing and the rendering uses the default files.
BOOL SelectStyle(CDataStore& store, int id) {
    CXmlDocument doc;
    if (!LoadStylesDocument(store, doc)) return FALSE;
    const CXmlNode info = doc.selectSingleNode("/INFO");
    if (!info) return FALSE;
    // A document without SELECT gets one: storing it unchanged would drop
    // the user's choice while reporting success.
    if (!info.setAttribute("SELECT", std::to_string(id))) return FALSE;
    // Only the INFO element is written back, behind a new prolog; anything that stood outside it
    // in the stored text is dropped.
    return store.SaveStyleSettings(kStylesProlog + info.xml());
}

BOOL LoadStyleFiles(CDataStore& store, const std::string& server, const std::string& styleDir,
                    int id, StyleFiles& files) {
    CXmlDocument doc;
    if (!LoadStylesDocument(store, doc)) return FALSE;
    const CXmlNode set = doc.selectSingleNode("/INFO/ITEM[@ID=" + std::to_string(id) + "]");
    if (!set) return FALSE;
    // Ties each child element to the two fields it fills, so the three kinds go through the same
    // checks below.
    struct Part {
        const char* path;
        std::string* file;
        std::string* url;
    } parts[] = {{"./BLOG", &files.strBlogPath, &files.strBlogUrl},
                 {"./MEDIA", &files.strMediaPath, &files.strMediaUrl},
                 {"./LIST", &files.strListPath, &files.strListUrl}};
    for (const Part& p : parts) {
        const CXmlNode style = set.selectSingleNode(p.path);
        if (!style) continue;
        std::string name, href;
        CXmlDocument::GetNodeTextAt("./@NAME", name, style);
        CXmlDocument::GetNodeTextAt("./@HREF", href, style);
        // The name comes from the server: it may only name a file in the
        // Style folder.
        if (name.empty() || href.empty() || !IsPlainStyleFileName(name)) continue;
        *p.file = styleDir + name;
        *p.url = server + "/" + href;
    }
    // Set even when none of the three parts was usable: TRUE means that the set exists, not that
    // it has files.
    files.nStyle = id;
    return TRUE;
}

// The name is appended as it is, so the data folder must end with a separator.
std::string DefaultStyleFile(int mode) {
    const char* name = mode == kModeList    ? "default_list.xsl"
                       : mode == kModeMedia ? "default_media.xsl"
                                            : "default_blog.xsl";
    return GetUserDataDir() + name;
}

// Meant to run after LoadStyleFiles: a file of the set that was not downloaded is replaced here,
// each kind on its own, so a set may supply one file and the defaults the others. The addresses
// are left alone.
BOOL ApplyDefaultStyleFiles(StyleFiles& files) {
    for (int mode : {kModeBlog, kModeMedia, kModeList}) {
        std::string& path = PathOf(files, mode);
        if (IsRegularFile(path)) continue;
        const std::string def = DefaultStyleFile(mode);
        // The empty path is the sign on which PrepareStyledPage gives up.
        path = IsRegularFile(def) ? def : std::string();
    }
    return TRUE;
}

BOOL FetchServerStyleList(CDataStore& store, const CNetworkSettings& net, std::string& text) {
    return FetchServerStyleList(net, GetSelectedStyleId(store), text);
}

// The selected number ends the request's address. The caller's text is assigned only at the end,
// so a failure leaves it as it was.
BOOL FetchServerStyleList(const CNetworkSettings& net, int selected, std::string& text) {
    std::string reply;
    int status = 0;
    if (!HttpGet(net.Transport(), AccountServerUrl(net, kStyleListPath) + std::to_string(selected),
                 net.ISPROXY > 0, net.PROXYNAME, net.PROXYPWD, reply, TRUE, &status))
        return FALSE;
    // An error page is no list of styles.
    if (!IsGoodStatus(status)) return FALSE;
    CXmlDocument doc;
    if (!doc.loadXML(reply)) return FALSE;
    const CXmlNode info = doc.documentElement();
    if (!info || info.nodeName() != "INFO") return FALSE;
    for (const CXmlNode& item : doc.selectNodes("/INFO/ITEM")) {
        std::string encoded;
        // Only the NAME of an ITEM is Base64. The NAMEs of BLOG, MEDIA and LIST are file names and
        // stay as the server sent them.
        if (!item.getAttribute("NAME", encoded)) continue;
        std::string name;
        if (!Base64DecodeGbkText(encoded, name)) name.clear();
        item.setAttribute("NAME", name);
    }
    text = kStylesProlog + info.xml();
    return TRUE;
}

bool IsPlainStyleFileName(std::string_view name) {
    if (name.empty() || name.size() > 255 || name.front() == '.') return false;
    // The bytes are taken as unsigned so that UTF-8 names pass: 0xE5 is 229 here, but as a signed
    // char it would be -27 and count as a control character.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

BOOL DownloadStyleFile(const CNetworkSettings& net, const std::string& styleDir,
                       const std::string& href, const std::string& name) {
    // The name is checked before it is joined to the folder, and before any request is made.
    if (href.empty() || !IsPlainStyleFileName(name) || styleDir.empty()) return FALSE;
    std::string reply;
    int status = 0;
    if (!HttpGet(net.Transport(), net.SERVER + "/" + href, net.ISPROXY > 0, net.PROXYNAME,
                 net.PROXYPWD, reply, FALSE, &status))
        return FALSE;
    // An error page, or anything else that is no style sheet, must not take
    // the place of a working file.
    if (!IsGoodStatus(status) || !LooksLikeStyleSheet(reply)) return FALSE;
    // The reply is UTF-8 by now; the mark tells the style reader so.
    return WriteStringToFile(styleDir + name, kUtf8Bom + reply);
}

// Works on the fetched text, whose set names are already decoded for the progress display. A file
// that fails is counted and the loop goes on, so one bad file does not stop the others.
BOOL DownloadServerStyles(const CNetworkSettings& net, const std::string& styleDir, int selected,
                          const StyleSyncProgress& progress, std::string& text, int& failed) {
    failed = 0;
    if (!FetchServerStyleList(net, selected, text)) return FALSE;
    CXmlDocument doc;
    if (!doc.loadXML(text)) return FALSE;
    const CXmlNodeList sets = doc.selectNodes("/INFO/ITEM");
    // Each set has three parts of 100. Two sets give a range of 600 and the positions 100, 200 and
    // so on to 600; a list without sets makes no progress call.
    const int range = static_cast<int>(sets.size()) * 300;
    int position = 0;
    for (const CXmlNode& set : sets) {
        std::string setName;
        CXmlDocument::GetNodeTextAt("./@NAME", setName, set);
        for (const char* part : {"./BLOG", "./MEDIA", "./LIST"}) {
            // Advanced before the part is looked up, so a missing part still moves the position
            // and the last call reaches the range.
            position += 100;
            const CXmlNode style = set.selectSingleNode(part);
            if (style) {
                std::string name, href;
                CXmlDocument::GetNodeTextAt("./@NAME", name, style);
                CXmlDocument::GetNodeTextAt("./@HREF", href, style);
                // The download is the last operand, so it runs only for a usable entry. An
                // unusable entry is passed over without counting as failed.
                if (!name.empty() && !href.empty() && IsPlainStyleFileName(name) &&
                    !DownloadStyleFile(net, styleDir, href, name))
                    ++failed;
            }
            if (progress) progress(setName, position, range);
        }
    }
    return TRUE;
}

// The files come first and the list is stored last, so a list that could not be fetched leaves the
// stored document alone. The failed count does not hold up the storing.
BOOL SynchronizeServerStyles(CDataStore& store, const CNetworkSettings& net,
                             const std::string& styleDir, const StyleSyncProgress& progress) {
    std::string text;
    int failed = 0;
    if (!DownloadServerStyles(net, styleDir, GetSelectedStyleId(store), progress, text, failed))
        return FALSE;
    return store.SaveStyleSettings(text);
}

std::string StyleOverBoundText(const std::string& styleName) {
    return "显示样式“" + styleName + "”超出了运行限制，已改用默认样式显示。";
}

BOOL PrepareStyledPage(CDataStore& store, const CProgramSettings& settings,
                       const std::string& styleDir, int mode, int contentId, int styleId,
                       const std::string& scriptNonce, CStyledPageJob& job) {
    if (mode != kModeBlog && mode != kModeMedia && mode != kModeList) return FALSE;
    StyleFiles files;
    // A set that cannot be found is no error: the paths stay empty and the next call fills in the
    // defaults. The result only decides whether a style name is looked up.
    const BOOL isSet = LoadStyleFiles(store, settings.Network().SERVER, styleDir, styleId, files);
    ApplyDefaultStyleFiles(files);
    // Clears what an earlier use of the job may have left, such as a fallback or feed rows. Rows
    // must therefore be read into the job after this call.
    job = CStyledPageJob();
    job.mode = mode;
    job.path = PathOf(files, mode);
    if (job.path.empty()) return FALSE;
    const std::string def = DefaultStyleFile(mode);
    // No fallback when the path already is the default file, since a second run would use the same
    // file again.
    if (job.path != def && IsRegularFile(def)) job.fallback = def;
    if (isSet) {
        int selected = 0;
        std::vector<std::string> names;
        std::vector<int> ids;
        GetStyleList(store, selected, names, ids);
        for (size_t i = 0; i < ids.size() && i < names.size(); ++i)
            if (ids[i] == styleId) job.styleName = names[i];
        // For a set without a name the file name stands in: "/a/Style/red.xsl" gives "red.xsl".
        // Without a slash, npos + 1 is 0 and the whole path is kept.
        if (job.styleName.empty()) job.styleName = job.path.substr(job.path.rfind('/') + 1);
    }
    job.scriptNonce = scriptNonce;
    // A list has no item document; its contentId is not used here, and the caller reads the rows
    // of that feed.
    if (mode != kModeList &&
        !BuildItemInfoXml(store, contentId, settings.Base().ITEMTIME, job.itemXml))
        return FALSE;
    return TRUE;
}

// Works from the job alone, without the store or the settings, so it can run on any thread. The
// set's file is tried first, then the fallback; a cancelled run ends without trying another style.
CStyledPage RunStyledPage(const CStyledPageJob& job, const std::atomic<bool>* cancel) {
    CStyledPage page;
    CXmlDocument doc;
    if (!(job.mode == kModeList ? BuildBlogViewDoc(job.feed, doc, cancel)
                                : doc.loadXML(job.itemXml))) {
        // A document that could not be built may mean a cancel or a real failure; the flag tells
        // the caller which.
        page.cancelled = cancel && cancel->load();
        return page;
    }
    CTransformRun run;
    run.limits = job.limits;
    run.cancel = cancel;
    std::string html;
    // An empty result counts as a failure, so a style that runs but writes nothing also gives way
    // to the fallback.
    bool ok = TransformDocToHtml(doc, job.path, html, job.scriptNonce, &run) && !html.empty();
    if (run.stopped == ETransformStop::cancelled) {
        page.cancelled = true;
        return page;
    }
    // A cancel has already returned, so a stop left here is a passed bound. It is noted before the
    // second transformation, which uses the same run.
    const bool overBound = !ok && run.stopped != ETransformStop::none;
    // A set's file that libxslt cannot run (a style of another XSL dialect,
    // a broken download) or that passes a bound gives way to the program's
    // own file of that kind.
    if (!ok && !job.fallback.empty()) {
        ok = TransformDocToHtml(doc, job.fallback, html, job.scriptNonce, &run) && !html.empty();
        // Reported only when the fallback did make a page; a style that failed without passing a
        // bound is replaced without the flag.
        page.styleOverBound = ok && overBound;
        page.styleName = job.styleName;
    }
    if (!ok) {
        // The cancel may also have come during the fallback's transformation.
        page.cancelled = run.stopped == ETransformStop::cancelled;
        return page;
    }
    // Only an item document has enclosures to offer; for a feed the list of openable files stays
    // empty.
    if (job.mode != kModeList) {
        std::string myext;
        if (doc.GetNodeText("/INFO/MYEXT", myext)) page.openable = GetEnclosureFiles(myext);
    }
    page.html = std::move(html);
    page.ok = TRUE;
    return page;
}

BOOL RenderStyledPage(CDataStore& store, const CProgramSettings& settings,
                      const std::string& styleDir, int mode, int contentId, int styleId,
                      std::string& html, std::vector<std::string>& openable,
                      const std::string& scriptNonce) {
    CStyledPageJob job;
    if (!PrepareStyledPage(store, settings, styleDir, mode, contentId, styleId, scriptNonce, job))
        return FALSE;
    if (mode == kModeList) {
        CFeedViewReader reader;
        if (!reader.Start(store, contentId)) return FALSE;
        // Steps until the reader reports the end, so the calling thread is held until all the rows
        // are read.
        while (!reader.Step(1000)) {
        }
        job.feed = std::move(reader.Rows());
    }
    CStyledPage page = RunStyledPage(job);
    if (!page.ok) return FALSE;
    // The caller's html and openable are touched only once the page is made.
    html = std::move(page.html);
    openable = std::move(page.openable);
    return TRUE;
}
