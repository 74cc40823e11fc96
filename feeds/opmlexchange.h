// OPML exchange of the blog tree (folders and feeds of tbl_Blog).
//
// Export writes the program's plain OPML as code page 936 bytes under a
// gb2312 declaration; characters outside gb2312 are written as character
// references, so nothing is lost. Import reads OPML written by this program
// or by other feed readers (UTF-8 or UTF-16 files, outlines with only
// "text", nested folders, comments, indentation) under a blog group; it
// reuses folders by title, skips feeds whose address is stored already and
// never changes an existing row.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/storage/database.h"
#include "core/xml/xmldocument.h"
#include "platform/wintypes.h"

class CDataStore;

// Done callback of an import; its result is not used.
using OpmlDoneCallback = std::function<int()>;

// Writes the whole tree to the file (created or replaced). FALSE, with the
// file left as it was, when a level of the tree cannot be read or the file
// cannot be written.
BOOL ExportOpmlFile(CDataStore& store, const std::string& path);
// Appends the outlines of the rows under parentId, with their subtrees, to
// text (UTF-8). FALSE when the query of a level (this one or one below)
// could not run.
BOOL WriteOpmlOutlines(CDataStore& store, std::string& text, int parentId);

// Imports the file under the blog group parentId (0 = top level) and then
// calls done (when given). FALSE, with nothing stored and done not called,
// when the file cannot be read, is empty, holds no "<opml", does not load,
// has no /opml/body, or an outline's lookup or insert fails (the import is
// one transaction).
BOOL ImportOpmlFile(CDataStore& store, const std::string& path, const OpmlDoneCallback& done,
                    int parentId);
// The same with its reading and its store run by the runner (a window's,
// which keeps painting and shows the progress).
BOOL ImportOpmlFile(CDataStore& store, const std::string& path, const OpmlDoneCallback& done,
                    int parentId, const CImportRunner& runner);
// One list of outline nodes under parentId, recursing into folders. Only
// elements count; comments and white space are skipped. FALSE at the first
// lookup or insert that fails (the caller's transaction then rolls back).
BOOL ImportOpmlOutlines(CDataStore& store, CXmlDocument& document, const CXmlNodeList& nodes,
                        int parentId);

// ImportOpmlFile in its two parts, for a window that keeps answering
// while a large file is imported: the file is read and parsed without the
// database (on any thread, one at a time), then stored on the
// user-interface thread in one transaction, in slices.
class COpmlImport {
public:
    // FALSE as ImportOpmlFile for a file that is not an OPML document.
    BOOL Read(const std::string& path);
    // The outlines of what was read, in document order (folders and feeds).
    size_t Count() const { return m_outlines.size(); }
    // Stores what was read under parentId, as ImportOpmlFile does, with
    // progress between slices (CSliceProgress: nothing may write to the
    // database from it). FALSE, with nothing stored, when a lookup or
    // insert fails.
    BOOL Store(CDataStore& store, int parentId, const CSliceProgress& progress = {});

private:
    struct COutline {
        CXmlNode node;
        size_t parent;  // 1 + the index of its folder; 0 for the import's group
    };
    void Collect(const CXmlNodeList& nodes, size_t parent);

    CXmlDocument m_document;
    std::vector<COutline> m_outlines;
};

// The done callback of every OPML import: asks the main window to rebuild its
// blog tree (through the hook below). Returns 1.
int RefreshBlogTreeCallback();
// The window layer sets what "rebuild the blog tree" does
// (CMainFrame::RebuildBlogTree); empty: nothing.
void SetRebuildBlogTreeHook(std::function<void()> hook);
