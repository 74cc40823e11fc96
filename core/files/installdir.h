// The program folder and the user's folder.
//
// The program folder is the folder of the reader's executable, with a
// trailing '/': what the program only reads (KXRes.so, the page templates,
// ini files and sounds of Data/, the empty database, PlugIn/). It may be
// read-only and shared by every user of the machine.
//
// The user's folder holds what the program writes, laid out as the program
// folder is: Data/ (the database, the default styles, the recordings, the
// hand-over files of the exchange dialogs), Style/, Files/ and Medias/. Its
// temporary files live in a folder of their own. Every program of the
// system (the reader, its tools, the tests) finds both through this header,
// so they all meet the same database.
#pragma once

#include <functional>
#include <string>

#include "platform/wintypes.h"

// The program folder. Unless set with SetInstallDir it is the folder of the
// running executable, letter case kept.
std::string GetInstallDir();
// Fixes the program folder (the tool, which runs from PlugIn/, and tests).
// A trailing '/' is added when missing; an empty path goes back to the
// executable's folder.
void SetInstallDir(const std::string& dir);

// The user's folder, with a trailing '/': $XDG_DATA_HOME/quorvel/ (or
// ~/.local/share/quorvel/) unless fixed with SetUserDir.
std::string GetUserDir();
// Fixes the user's folder (tests). A trailing '/' is added when missing; an
// empty path goes back to the rule above.
void SetUserDir(const std::string& dir);
// The user's Data folder: GetUserDir() + "Data/".
std::string GetUserDataDir();
// The temporary folder, with a trailing '/': $XDG_CACHE_HOME/quorvel/Temp/
// (or ~/.cache/quorvel/Temp/); a user's folder fixed with SetUserDir keeps
// its own, <user's folder>Temp/.
std::string GetTempDir();
// Makes the temporary folder when it is missing (private to the user) and
// returns it.
std::string PrepareTempDir();

// Makes the user's folder when its Data/ does not exist yet (a user's first
// start): a new Data/ is filled beside it with a copy of the program
// folder's empty database, flushed to the disk, and only then renamed into
// place, so an interrupted start leaves no half-made folder (what it left
// is removed by the next start). A Data/ made meanwhile by another program
// of the user (the tool) is taken as it is. FALSE with the reason in error
// when the folder cannot be made; a program folder that cannot be written
// is never a reason.
BOOL PrepareUserDir(std::string& error);

// The program folder's empty database, which every user's database starts
// from.
std::string GetDatabaseTemplateFile();
// Copies the empty database into a new file (which must not exist) and
// flushes it; FALSE with the reason, and no file left, when that fails.
BOOL CopyDatabaseTemplate(const std::string& path, std::string& error);
// Copies a file whole into a new file (which must not exist, mode 0600) and
// flushes it to the disk; FALSE with the reason, and no file left, when that
// fails.
BOOL CopyFileFlushed(const std::string& from, const std::string& to, std::string& error);

// The folder of an executable path with a trailing '/' ("" when it has none).
std::string FolderOfPath(const std::string& path);
// The reader's program folder seen from a tool in its PlugIn/ folder: the
// parent of the tool's own folder.
std::string GetReaderDirFromTool();

// The file name the build gives the reader's executable ("Quorvel" unless
// the build is told otherwise).
std::string GetReaderExecutableName();
// The message shown when the reader's executable has another name:
// "系统找不到文件:<name>,请重新安装!".
std::string GetMissingExecutableMessage();
// True when the executable's file name is the reader's.
BOOL IsReaderExecutable(const std::string& exePath);
// How the start check tells the user; the window layer sets a message box.
// Without one the text goes to standard error.
void SetFatalMessageHook(std::function<void(const std::string&)> hook);
// The reader's start check: when the running executable does not carry the
// reader's name, shows GetMissingExecutableMessage() and ends the process at
// once with exit code -1. Returns only when the name is right.
void CheckReaderExecutable();
