// The program folder: the folder of the reader's executable, with a trailing
// '/'. Data, Temp, Style, PlugIn, Files and Medias live below it.
#pragma once

#include <functional>
#include <string>

#include "platform/wintypes.h"

// The message shown when the reader's executable has another name.
extern const char* const kMissingExecutableMessage;

// The program folder. Unless set with SetInstallDir it is the folder of the
// running executable, letter case kept.
std::string GetInstallDir();
// Fixes the program folder (the tool, which runs from PlugIn/, and tests).
// A trailing '/' is added when missing; an empty path goes back to the
// executable's folder.
void SetInstallDir(const std::string& dir);

// The folder of an executable path with a trailing '/' ("" when it has none).
std::string FolderOfPath(const std::string& path);
// The reader's program folder seen from a tool in its PlugIn/ folder: the
// parent of the tool's own folder.
std::string GetReaderDirFromTool();

// True when the executable's file name is the reader's, "Quorvel".
BOOL IsReaderExecutable(const std::string& exePath);
// How the start check tells the user; the window layer sets a message box.
// Without one the text goes to standard error.
void SetFatalMessageHook(std::function<void(const std::string&)> hook);
// The reader's start check: when the running executable is not named
// "Quorvel", shows kMissingExecutableMessage and ends the process at once
// with exit code -1. Returns only when the name is right.
void CheckReaderExecutable();
