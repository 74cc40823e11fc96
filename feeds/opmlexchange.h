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

#include "core/xml/xmldocument.h"
#include "platform/wintypes.h"

// Done callback of an import; its result is not used.
using OpmlDoneCallback = std::function<int()>;

// Writes the whole tree to the file (created or replaced). FALSE, with the
// file left as it was, when a level of the tree cannot be read or the file
// cannot be written.
BOOL ExportOpmlFile(const std::string& path);
// Appends the outlines of the rows under parentId, with their subtrees, to
// text (UTF-8). FALSE when the query of a level (this one or one below)
// could not run.
BOOL WriteOpmlOutlines(std::string& text, int parentId);

// Imports the file under the blog group parentId (0 = top level) and then
// calls done (when given). FALSE, with nothing stored and done not called,
// when the file cannot be read, is empty, holds no "<opml", does not load,
// has no /opml/body, or an outline's lookup or insert fails (the import is
// one transaction).
BOOL ImportOpmlFile(const std::string& path, const OpmlDoneCallback& done, int parentId);
// One list of outline nodes under parentId, recursing into folders. Only
// elements count; comments and white space are skipped. FALSE at the first
// lookup or insert that fails (the caller's transaction then rolls back).
BOOL ImportOpmlOutlines(CXmlDocument& document, const CXmlNodeList& nodes, int parentId);

// The done callback of every OPML import: asks the main window to rebuild its
// blog tree (through the hook below). Returns 1.
int RefreshBlogTreeCallback();
// The window layer sets what "rebuild the blog tree" does
// (CMainFrame::RebuildBlogTree); empty: nothing.
void SetRebuildBlogTreeHook(std::function<void()> hook);
