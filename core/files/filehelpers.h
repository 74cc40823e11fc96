// File, folder and text helpers used all over the program.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/wintypes.h"

// Deletes everything inside the folder, recursively. Only folders strictly
// below the program folder or the user's folder, and the temporary folder
// and the Favorites folder with everything below them, can be cleared; the
// check is made on the resolved path. Symbolic links
// are removed, never followed; another file system mounted inside is not
// entered. "desktop.ini" (any case) is kept unless deleteDesktopIni is set;
// "index.dat" (any case) is zeroed after its header before it is deleted
// when zeroIndexDat is set. Single deletions that fail are skipped. TRUE
// when the folder could be listed.
BOOL ClearFolder(const std::string& folder, BOOL deleteDesktopIni, BOOL zeroIndexDat);

// folder + name when nothing of that name exists; otherwise the first free
// name with "(n)" before the extension (after the whole name when it has
// no '.'). The folder ends in '/'.
std::string MakeUniqueFileName(const std::string& folder, const std::string& name);

// Makes a title usable as one file or folder name: \ / : * ? " < > | and
// control characters become spaces, and blanks and dots at either end go,
// so no title can name "." or ".." or a hidden file. A text left with
// nothing becomes "_"; an empty text stays empty.
void CleanFileName(std::string& text);

// Overwrites every byte after the first 64 of an existing regular file with
// zero, in writes of 10,000 bytes, keeping its length; files of 64 bytes or
// less are left alone. A symbolic link is not followed. FALSE when the file
// cannot be opened or a write fails.
BOOL ZeroFileAfterHeader(const std::string& folder, const std::string& name);

// Create or replace the whole file. The new content goes to a temporary file
// that is renamed over the path, so a failed write leaves the old file (or
// none), never a half-written one.
BOOL WriteStringToFile(const std::string& path, const std::string& text);
BOOL WriteBytesToFile(const std::string& path, const void* bytes, std::size_t count);
// The whole file; FALSE when it cannot be opened or read.
BOOL ReadFileToBytes(const std::string& path, std::vector<BYTE>& bytes);

// Appends every line of a text file, each followed by CR LF, as UTF-8. The
// file may be in code page 936, UTF-8 with a byte-order mark or UTF-16LE with
// a byte-order mark. FALSE when it cannot be opened or read.
BOOL ReadTextFile(const std::string& path, std::string& text);

// Writes the program's own HTML resource of that number to the path. FALSE
// when there is no such resource or the file cannot be written.
BOOL ExtractHtmlResource(UINT id, const std::string& path);

// TRUE when every byte is an ASCII letter or digit or one of ! $ , - . : ; @
// _ ~ (an empty text is valid).
BOOL IsValidAccountName(const std::string& text);

// Empties the array, then adds every token between delimiter characters
// (any character of the set; runs give no empty tokens). Text and set are
// taken as UTF-8 characters, so a multibyte character is never cut.
void SplitString(const std::string& text, const std::string& delimiters,
                 std::vector<std::string>& tokens);

// Lets the window layer dispatch waiting events: the pump returns FALSE when
// the application is quitting. Without a pump nothing waits and the result
// is TRUE.
void SetMessagePumpHook(std::function<BOOL()> pump);
BOOL PumpWaitingMessages();
