// What the tool knows of the reader: the folder it was started from (the
// reader's program folder is the parent of the tool's PlugIn folder), the
// reader's database file under it, and the shared block through which the
// running reader is asked to open its blog-tree organiser.
#pragma once

#include <string>

#include "core/app/commands.h"
#include "platform/wintypes.h"

class CDatabase;

// The reader's command that opens its blog-tree organiser.
constexpr DWORD kOrganizeBlogTreeCommand = ID_ORGANIZE_BLOG_TREE;
// How long the notice waits for the reader to take it.
constexpr DWORD kNoticeTimeoutMs = 10000;

// The reader's program folder seen from the running tool (with a trailing
// '/'; empty when the tool's own folder has no parent).
std::string GetMainProgramFolder();
// Opens db on the reader's database: the user's
// Data/KXClient.mdb (GetDatabaseFile), made from the program folder's empty
// database (GetInstallDir, which the tool sets from GetMainProgramFolder at
// start) by the reader's own rule when the reader has never run; with the
// busy time-out of every connection. FALSE (and the reason in the log) when
// the program folder is empty, the user's folder cannot be made or the file
// is no database.
bool OpenMainDatabase(CDatabase& db);
// The message shown when the database cannot be opened.
std::string GetDatabaseFailureMessage();
// Asks the running reader to open its blog-tree organiser: writes a forward
// request of WM_COMMAND ID_ORGANIZE_BLOG_TREE to the reader's main window into the shared
// block and sends the link's message, waiting for the reader to serve it.
// A reader that is not running (no block) makes this a silent no-op. TRUE
// when the reader took the message.
BOOL NotifyMainProgram(HWND sender);
