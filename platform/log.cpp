/*
 * Turns messages into single time-stamped lines and writes them to stderr or to a file of limited
 * size. The free functions pass everything to one CLogSink, whose mutex guards the descriptor,
 * path and size, while the minimum level is atomic and read without the lock. Lines go to stderr
 * until LogToFile succeeds, and again after LogToStderr.
 */
#include "platform/log.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/shell.h"

namespace {

const char* LevelName(ELogLevel level) {
    switch (level) {
        case ELogLevel::Debug:
            return "debug";
        case ELogLevel::Info:
            return "info";
        case ELogLevel::Warning:
            return "warning";
        case ELogLevel::Error:
            return "error";
    }
    return "?";
}

// The name must match LevelName exactly, in lower case; an unset or unknown value gives Info.
ELogLevel LevelFromEnvironment() {
    const char* text = std::getenv("QV_LOG_LEVEL");
    if (!text) return ELogLevel::Info;
    for (ELogLevel level :
         {ELogLevel::Debug, ELogLevel::Info, ELogLevel::Warning, ELogLevel::Error})
        if (std::strcmp(text, LevelName(level)) == 0) return level;
    return ELogLevel::Info;
}

// The log's one state: where lines go, guarded so that threads' lines never
// interleave.
class CLogSink {
public:
    static CLogSink& Get() {
        static CLogSink sink;
        return sink;
    }

    void Write(ELogLevel level, const std::string& text) {
        // Relies on the levels being declared in rising order of severity.
        if (level < m_minimum) return;
        std::string line = Stamp() + ' ' + LevelName(level) + ": ";
        // A line break inside the text is written as a backslash and an n, so one message stays
        // one line.
        for (char c : text) {
            if (c == '\n')
                line += "\\n";
            else if (c != '\r')
                line += c;
        }
        line += '\n';
        // The line is built before the lock is taken, which keeps other threads' wait short.
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_fd < 0) {
            (void)!::write(STDERR_FILENO, line.data(), line.size());
            return;
        }
        // With a limit of 1000 and 950 bytes written, a line of 50 still fits and one of 60
        // rotates first. An empty file takes even an overlong line, since rotating would gain
        // nothing.
        if (m_size > 0 && m_size + line.size() > m_maxBytes) Rotate();
        if (m_fd >= 0 && ::write(m_fd, line.data(), line.size()) > 0) m_size += line.size();
    }

    // The new file is opened before the old one is closed, so a failure leaves the current log in
    // use.
    bool Open(const std::string& path, size_t maxBytes) {
        MakePrivateParentFolders(path);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        struct stat st {};
        fstat(fd, &st);
        std::lock_guard<std::mutex> hold(m_lock);
        CloseFile();
        m_fd = fd;
        m_path = path;
        // Lines are appended to an existing file, so its present size counts towards the limit.
        m_size = static_cast<size_t>(st.st_size);
        m_maxBytes = maxBytes;
        return true;
    }

    void UseStderr() {
        std::lock_guard<std::mutex> hold(m_lock);
        CloseFile();
    }

    std::string Path() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_path;
    }

    void SetMinimum(ELogLevel level) { m_minimum = level; }

private:
    CLogSink() : m_minimum(LevelFromEnvironment()) {}

    static std::string Stamp() {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
        return text;
    }

    // Keeps one older copy: the full file becomes "<file>.1".
    void Rotate() {
        ::close(m_fd);
        // Replaces an earlier ".1". The caller holds m_lock.
        std::rename(m_path.c_str(), (m_path + ".1").c_str());
        // O_TRUNC keeps the zero size below true even when the rename failed. If this open fails,
        // m_fd is negative and later lines go to stderr.
        m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
        m_size = 0;
    }

    // The caller holds m_lock, which is not recursive.
    void CloseFile() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        m_path.clear();
        m_size = 0;
    }

    std::mutex m_lock;
    int m_fd = -1;
    std::string m_path;
    size_t m_size = 0;
    size_t m_maxBytes = 0;
    std::atomic<ELogLevel> m_minimum;
};

}  // namespace

void LogWrite(ELogLevel level, const std::string& text) {
    CLogSink::Get().Write(level, text);
}

void LogPrintf(ELogLevel level, const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(again, args);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    // A length of 511 fits with its terminator; 512 takes the second pass.
    if (static_cast<size_t>(length) < sizeof small) {
        va_end(again);
        LogWrite(level, std::string(small, static_cast<size_t>(length)));
        return;
    }
    // The extra byte holds the terminator vsnprintf writes; the resize below drops it.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    text.resize(static_cast<size_t>(length));
    LogWrite(level, text);
}

void SetLogLevel(ELogLevel minimum) {
    CLogSink::Get().SetMinimum(minimum);
}

bool LogToFile(const std::string& path, std::size_t maxBytes) {
    return CLogSink::Get().Open(path, maxBytes);
}

void LogToStderr() {
    CLogSink::Get().UseStderr();
}

// Empty while lines go to stderr.
std::string GetLogFile() {
    return CLogSink::Get().Path();
}

std::string DefaultLogFile(const std::string& name) {
    return GetStateHomeFolder() + "/quorvel/" + name + ".log";
}

// A missing file is logged as Debug, which the default minimum hides.
void LogFileFailure(const std::string& what, int errnum) {
    LogWrite(errnum == ENOENT ? ELogLevel::Debug : ELogLevel::Warning, ErrnoText(what, errnum));
}

std::string SystemErrorText(int errnum) {
    // The "C" locale's messages are never translated.
    static const locale_t untranslated = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    // Without that locale only the number is given.
    if (untranslated) return strerror_l(errnum, untranslated);
    return "error " + std::to_string(errnum);
}

std::string ErrnoText(const std::string& what, int errnum) {
    return what + ": " + SystemErrorText(errnum);
}
