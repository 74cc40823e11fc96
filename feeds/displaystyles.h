// Display styles of the reading view: sets of three XSL files (list, blog,
// media). The styles document (the _KX_STYLE settings row) lists the known
// sets and marks the selected one:
//   <INFO SELECT="n"><ITEM ID="n" NAME="shown name">
//     <BLOG NAME="file" HREF="path"/><MEDIA .../><LIST .../></ITEM>...</INFO>
// NAME of BLOG/MEDIA/LIST is a file in the Style folder, HREF its address on
// the account server relative to the server base address. The program's own
// default files are Data/default_list.xsl, default_blog.xsl and
// default_media.xsl.
//
// Everything here runs on the user-interface thread, except RunStyledPage.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/xml/xmldocument.h"
#include "feeds/readingdocuments.h"
#include "platform/wintypes.h"

class CDataStore;

class CNetworkSettings;
class CProgramSettings;

// The files of one style set for one rendering.
struct StyleFiles {
    int nStyle = 0;
    std::string strListPath, strListUrl;
    std::string strBlogPath, strBlogUrl;
    std::string strMediaPath, strMediaUrl;
};

// What a rendering shows: one item, one item with enclosures, one feed.
enum EReadingMode { kModeBlog = 0, kModeMedia = 1, kModeList = 2 };

// Stores the styles document text as the _KX_STYLE row; TRUE when stored.
BOOL SaveStyleSettings(CDataStore& store, const std::string& text);

// The SELECT number (0 when absent or not a number). TRUE when the styles
// document could be read and loaded; FALSE otherwise, the number then 0.
BOOL GetSelectedStyleId(CDataStore& store, int& id);
// The same as a plain number: 0 when the document cannot be read.
int GetSelectedStyleId(CDataStore& store);

// The SELECT number and the NAME of every set in document order. TRUE when
// the document could be read; FALSE with 0 and an empty list otherwise. The
// form with ids also gives each set's ID, which is what SELECT holds and
// what LoadStyleFiles looks up: a style menu stores the id of the chosen set,
// not its position, so that sets numbered other than 1, 2, 3 ... work.
BOOL GetStyleList(CDataStore& store, int& selected, std::vector<std::string>& names);
BOOL GetStyleList(CDataStore& store, int& selected, std::vector<std::string>& names,
                  std::vector<int>& ids);

// Makes the set with this ID (0: the default files) the selected one and
// stores the document. A document without a SELECT attribute gets one, so the
// choice is never lost. FALSE when the document cannot be read or has no
// INFO, or the store fails.
BOOL SelectStyle(CDataStore& store, int id);

// Fills the record from the set whose ID is the number: for BLOG, MEDIA and
// LIST with a usable NAME (a plain file name, see IsPlainStyleFileName) and
// an HREF, path = styleDir (the Style folder, ending in '/') + NAME and
// address = server + "/" + HREF; other fields stay as they were. FALSE
// (record unchanged) when the document cannot be read or has no such set.
BOOL LoadStyleFiles(CDataStore& store, const std::string& server, const std::string& styleDir,
                    int id, StyleFiles& files);

// Gives every style whose path is empty or names no file the default file of
// its kind, or "" when that is missing too. Always TRUE.
BOOL ApplyDefaultStyleFiles(StyleFiles& files);

// The default file of a mode under the program folder.
std::string DefaultStyleFile(int mode);

// Requests the list of style sets (with the selected number) from the
// account server of net and
// returns it as a styles document text with its NAMEs decoded (a NAME that is
// no valid Base64 becomes ""). TRUE also for a list without sets; FALSE when
// the request fails, the server answers with an error status, or the reply is
// not an INFO document.
BOOL FetchServerStyleList(CDataStore& store, const CNetworkSettings& net, std::string& text);
// The same for a selected number given by the caller: no database access,
// so it may run on a worker thread.
BOOL FetchServerStyleList(const CNetworkSettings& net, int selected, std::string& text);

// TRUE for a name that can only mean a file directly inside the Style folder:
// not empty, no path separator, no drive colon, no control character, not
// starting with "." (so never "." or ".."), at most 255 bytes.
bool IsPlainStyleFileName(std::string_view name);

// Downloads one style file (server + "/" + href) into styleDir (the Style
// folder, ending in '/'; FALSE when empty) under name. The file is replaced
// only by a good reply: a success status and a text that loads as an XSL
// style sheet; it is written whole or not at all.
BOOL DownloadStyleFile(const CNetworkSettings& net, const std::string& styleDir,
                       const std::string& href, const std::string& name);

// Progress of a synchronisation: the set being fetched, the position after
// the step and the whole range (300 per set).
using StyleSyncProgress = std::function<void(const std::string& setName, int position, int range)>;

// Fetches the server's list, downloads every usable file of every set into
// styleDir and stores the fetched list as the styles document. Files that
// fail keep their old content. FALSE (nothing stored) when the list cannot
// be fetched.
BOOL SynchronizeServerStyles(CDataStore& store, const CNetworkSettings& net,
                             const std::string& styleDir, const StyleSyncProgress& progress);

// The network part of a synchronisation, for a worker thread (no database
// access; progress is called on that thread): fetches the list for the
// selected number into text and downloads every usable file into styleDir,
// counting in failed the files that were asked for and not replaced. FALSE
// when the list cannot be fetched. Storing text is the caller's.
BOOL DownloadServerStyles(const CNetworkSettings& net, const std::string& styleDir, int selected,
                          const StyleSyncProgress& progress, std::string& text, int& failed);

// One rendering of the reading page, in two halves: PrepareStyledPage on
// the user-interface thread (the style's files, the item's document, for a
// feed the rows the caller reads with a CFeedViewReader), RunStyledPage on
// any thread (the feed's document, the transformation under its bounds).
struct CStyledPageJob {
    int mode = kModeBlog;
    std::string path;       // the set's file of the mode, or the default file
    std::string fallback;   // the default file when path is another one
    std::string styleName;  // the set's name, for the status line
    std::string itemXml;    // the item document (item modes)
    CFeedViewRows feed;     // the feed's rows (list mode)
    std::string scriptNonce;
    CTransformLimits limits;
};

struct CStyledPage {
    BOOL ok = FALSE;
    std::string html;
    std::vector<std::string> openable;  // local enclosure files the page may open
    // The set's style passed a bound of its transformation, and the default
    // style made the page: the status line names the style.
    bool styleOverBound = false;
    std::string styleName;
    bool cancelled = false;
};

// The status line of a page that the default style made in place of a
// style that passed a bound.
std::string StyleOverBoundText(const std::string& styleName);

// Prepares the rendering of a feed (kModeList) or an item (kModeBlog,
// kModeMedia) through the style set with that ID: FALSE when the mode is
// unknown, no style file exists, or the item cannot be read. A feed's rows
// are the caller's to read into job.feed. With a script nonce, the style's
// own script elements carry it (see TransformXmlToHtml). The settings give
// the server of the sets' addresses and the items' time-out; the sets'
// files are in styleDir (the Style folder).
BOOL PrepareStyledPage(CDataStore& store, const CProgramSettings& settings,
                       const std::string& styleDir, int mode, int contentId, int styleId,
                       const std::string& scriptNonce, CStyledPageJob& job);

// The page of a prepared rendering: the set's file of the mode, or the
// default file when the set's file fails to turn the document into a page
// (another XSL dialect, a broken download, a bound passed). Not OK when the
// document cannot be built, no style yields a page, or cancel was set; the
// caller then fills its page templates.
CStyledPage RunStyledPage(const CStyledPageJob& job, const std::atomic<bool>* cancel = nullptr);

// Both halves at once on the user-interface thread, the feed's rows read
// whole: TRUE with the page.
BOOL RenderStyledPage(CDataStore& store, const CProgramSettings& settings,
                      const std::string& styleDir, int mode, int contentId, int styleId,
                      std::string& html, std::vector<std::string>& openable,
                      const std::string& scriptNonce = {});
