// The program's log: one line per event that went wrong (or that a developer
// needs to follow a run), with its time and level.
//
// Until a file is chosen, lines go to stderr (test programs keep it that way).
// The programs choose DefaultLogFile() at start: a file of at most the given
// size, moved to "<file>.1" (the one older copy kept) when the next line would
// pass it. The file is private to the user (mode 0600).
//
// Say why a step failed: the library's error text, the HTTP status, errno,
// the file. Never log a password, a session identifier or a page's content.
// Every function here may be called from any thread.
#pragma once

#include <cstddef>
#include <string>

enum class ELogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

// Writes one line at the level, when the level is at least the log's minimum
// (Info unless SetLogLevel or QV_LOG_LEVEL, one of debug, info, warning,
// error, says otherwise). Line breaks inside the text are written as "\n".
void LogWrite(ELogLevel level, const std::string& text);
// The same with a printf format.
void LogPrintf(ELogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

inline void LogError(const std::string& text) {
    LogWrite(ELogLevel::Error, text);
}
inline void LogWarning(const std::string& text) {
    LogWrite(ELogLevel::Warning, text);
}
inline void LogInfo(const std::string& text) {
    LogWrite(ELogLevel::Info, text);
}

void SetLogLevel(ELogLevel minimum);

// Sends the following lines to the file (its folders are made), appending;
// false when it cannot be opened, and the log stays where it was.
bool LogToFile(const std::string& path, std::size_t maxBytes = 1024 * 1024);
// Sends the following lines to stderr again.
void LogToStderr();
// The file the log now writes, empty for stderr.
std::string GetLogFile();

// "$XDG_STATE_HOME/quorvel/<name>.log", with ~/.local/state when the
// variable is unset or not absolute: the reader's and its tools' logs lie
// side by side.
std::string DefaultLogFile(const std::string& name);

// The system's reason for errnum, in English whatever the program's
// language: the toolkit's own texts are Chinese, and the C library's
// translations would come out as question marks where the character type
// is plain ASCII.
std::string SystemErrorText(int errnum);
// "<what>: <SystemErrorText(errnum)>" for a failed system call.
std::string ErrnoText(const std::string& what, int errnum);
// Logs ErrnoText(what, errnum) for a file that could not be opened, read or
// written: a warning, and only a debug line for a file that is not there
// (programs look for files that need not exist).
void LogFileFailure(const std::string& what, int errnum);
