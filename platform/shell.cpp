/*
 * Starts the desktop's opener for a target, works out the user's folders from the environment and
 * user-dirs.dirs, and builds and stores desktop entries. The folder functions build on one
 * another: home underlies the XDG defaults, these underlie the special folders, and the autostart
 * folder underlies the run-at-logon functions. Two things outlive a call: the Favorites override
 * behind its own mutex, and the reaper, whose thread starts with the first opener nobody waits
 * for. An entry's arguments are quoted first and the whole Exec value is escaped afterwards,
 * because a reader undoes the two layers in the opposite order.
 */
#include "platform/shell.h"

#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/atomicfile.h"
#include "platform/debugchecks.h"
#include "platform/log.h"
#include "platform/smallthread.h"

extern char** environ;

namespace {

// An empty result stands for unset, empty and relative alike, so callers need one test before
// using their default. "/data//" gives "/data", while "/" stays as it is.
std::string EnvFolder(const char* name) {
    const char* v = std::getenv(name);
    // Relative values are invalid by the base-directory rules and are ignored.
    if (v && v[0] == '/') {
        std::string s(v);
        while (s.size() > 1 && s.back() == '/') s.pop_back();
        return s;
    }
    return {};
}

std::string WithSlash(std::string s) {
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

// Reads one folder from user-dirs.dirs ("XDG_MUSIC_DIR="$HOME/Music"").
std::string UserDir(const char* key, const std::string& fallback) {
    // A missing file needs no check: the first getline fails and the fallback is returned.
    std::ifstream in(GetConfigHomeFolder() + "/user-dirs.dirs");
    const std::string prefix = std::string(key) + "=";
    std::string line;
    while (std::getline(in, line)) {
        // The key must start the line, so comment lines and indented ones do not match. A
        // malformed entry is passed over, and a later line with the same key can still supply the
        // folder.
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        std::string v = line.substr(prefix.size());
        if (v.size() < 2 || v.front() != '"') continue;
        std::string out;
        bool closed = false;
        for (size_t i = 1; i < v.size(); ++i) {
            // A backslash takes the next character literally, so an escaped quote does not end the
            // value.
            if (v[i] == '\\' && i + 1 < v.size()) {
                out += v[++i];
            } else if (v[i] == '"') {
                closed = true;
                break;
            } else {
                out += v[i];
            }
        }
        if (!closed) continue;
        // The test of the sixth character keeps a value such as "$HOMEDIR/x" from being expanded.
        // With the home /home/u, "$HOME/Music" becomes "/home/u/Music".
        if (out.compare(0, 5, "$HOME") == 0 && (out.size() == 5 || out[5] == '/'))
            out = GetHomeFolder() + out.substr(5);
        if (out.empty() || out[0] != '/') continue;
        while (out.size() > 1 && out.back() == '/') out.pop_back();
        return out;
    }
    return fallback;
}

std::mutex g_favMutex;
// Empty means the default folder; otherwise it ends with '/', which SetFavoritesStoreFolder sees
// to.
std::string g_favOverride;

// The name becomes part of a path: a '/' would lead into another folder, and a zero byte would cut
// the path short at c_str().
bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Callers check the name first. The folder call's result can be ignored because CSIDL_STARTUP is a
// known number, and the folder comes back with its '/'.
std::string RunAtLogonPath(const std::string& name) {
    std::string folder;
    GetSpecialFolderPath(CSIDL_STARTUP, folder);
    return folder + name + ".desktop";
}

// Waits for the openers started without waiting, so none is left a zombie:
// one thread watches their process descriptors and reaps each as it ends.
// The program's end stops the thread; an opener still running then is left
// to the system.
class CReaper {
    static constexpr int kUnwatchedPollMs = 1000;

public:
    ~CReaper() {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_thread.joinable()) return;
        m_stop = true;
        Wake();
        // Run needs the mutex to see m_stop, so joining with it held would deadlock. The
        // descriptors are closed only after the join because the thread may still be polling them.
        lock.unlock();
        m_thread.join();
        for (const Child& c : m_children)
            if (c.fd >= 0) close(c.fd);
        close(m_wake);
    }

    // Takes the child. Without process descriptors (an old kernel) it is
    // looked at every second instead.
    void Add(pid_t pid) {
        // The descriptor becomes readable when the process ends. A failure gives -1, which marks
        // the child as one to look at by time.
        const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        std::lock_guard<std::mutex> lock(m_mutex);
        // Called under the mutex, so two openers added at once cannot start two threads.
        if (!Started()) {
            if (fd >= 0) close(fd);
            LogPrintf(ELogLevel::Warning, "the opener %d cannot be reaped", static_cast<int>(pid));
            return;
        }
        // The child is listed before the wake, so the copy the thread takes after waking includes
        // it.
        m_children.push_back({pid, fd});
        Wake();
    }

private:
    struct Child {
        pid_t pid;
        int fd;
    };

    // Needs m_mutex held. When the thread cannot be started, m_wake is kept and the next opener
    // tries again with it.
    bool Started() {
        if (m_thread.joinable()) return true;
        if (m_wake < 0) m_wake = eventfd(0, EFD_CLOEXEC);
        if (m_wake < 0) return false;
        try {
            m_thread = std::thread([this] { Run(); });
            NameThread(m_thread, kOpenerReaperThreadName);
        } catch (...) {
            ReportDroppedException("the start of the opener reaper");
            return false;
        }
        return true;
    }
    // The event counter adds up: several wakes before a read merge into one, and a wake sent while
    // the thread is not polling is still there at its next poll.
    void Wake() {
        const std::uint64_t one = 1;
        (void)!write(m_wake, &one, sizeof one);
    }
    // True when the child is gone (reaped, or not ours to wait for).
    static bool Reap(pid_t pid, int options) {
        int status = 0;
        pid_t r;
        while ((r = waitpid(pid, &status, options)) < 0 && errno == EINTR) {
        }
        // With WNOHANG, 0 means still running. An error such as ECHILD counts as gone too, so a
        // child that cannot be waited for leaves the list instead of being tried again for ever.
        return r != 0;
    }
    // Polls a copy of the list so that Add is not held up during the wait. Slot 0 of fds is the
    // wake event and watched[i] sits at fds[i + 1], so two children make three slots; both vectors
    // must come from the same copy.
    void Run() {
        std::vector<pollfd> fds;
        std::vector<Child> watched;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_stop) return;
                watched = m_children;
            }
            fds.assign(1, pollfd{m_wake, POLLIN, 0});
            // Without a limit unless some child has no descriptor; then the wait ends after a
            // second so that child can be tried.
            int timeout = -1;
            for (const Child& c : watched) {
                fds.push_back({c.fd, POLLIN, 0});  // ignored when fd is -1
                if (c.fd < 0) timeout = kUnwatchedPollMs;
            }
            if (poll(fds.data(), fds.size(), timeout) < 0) continue;  // EINTR
            // Reading resets the counter. Left unread, the event would stay readable and the loop
            // would spin.
            if (fds[0].revents & POLLIN) {
                std::uint64_t n;
                (void)!read(m_wake, &n, sizeof n);
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            for (std::size_t i = 0; i < watched.size(); ++i) {
                const bool due = watched[i].fd < 0 || fds[i + 1].revents != 0;
                if (!due || !Reap(watched[i].pid, WNOHANG)) continue;
                if (watched[i].fd >= 0) close(watched[i].fd);
                // The lock is held from the reaping to this line, so a new opener that is given
                // the freed process number can only be added once the old entry is gone.
                std::erase_if(m_children, [&](const Child& c) { return c.pid == watched[i].pid; });
            }
        }
    }

    std::mutex m_mutex;
    std::vector<Child> m_children;  // guarded by m_mutex
    int m_wake = -1;
    bool m_stop = false;
    std::thread m_thread;
};

// Made at the first opener started without waiting; its destructor runs at the program's end and
// joins the thread.
CReaper& Reaper() {
    static CReaper reaper;
    return reaper;
}

}  // namespace

BOOL ShellOpen(const std::string& target, int* exitCode) {
    // The argument is passed as a C string, so a zero byte would silently shorten the target.
    if (target.empty() || target.find('\0') != std::string::npos) return FALSE;
    std::string opener = "xdg-open";
    if (const char* o = std::getenv("QV_OPENER"); o && *o) opener = o;
    // A relative name beginning with '-' would be taken for an option.
    std::string arg = target[0] == '-' ? "./" + target : target;
    char* argv[] = {opener.data(), arg.data(), nullptr};
    pid_t pid = 0;
    // A name without '/' is looked up in PATH. The error comes back as the return value, not in
    // errno.
    if (posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv, environ) != 0) return FALSE;
    // TRUE says only that the opener started. Its own failure shows in exitCode: 3 when it exits
    // with 3, -1 when a signal ended it.
    if (exitCode) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
        // Reaped whenever it ends so no zombie is left behind.
        Reaper().Add(pid);
    }
    return TRUE;
}

std::string GetExecutablePath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return {};
    std::string path(buf, static_cast<size_t>(n));
    // A replaced executable still running shows up with this mark.
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() &&
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path;
}

// The account database serves when HOME is unset or relative, and "/" when that has no absolute
// folder either, so the result is an absolute path in each case.
std::string GetHomeFolder() {
    std::string home = EnvFolder("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return pw->pw_dir;
    return "/";
}

std::string GetConfigHomeFolder() {
    std::string d = EnvFolder("XDG_CONFIG_HOME");
    return d.empty() ? GetHomeFolder() + "/.config" : d;
}

std::string GetDataHomeFolder() {
    std::string d = EnvFolder("XDG_DATA_HOME");
    return d.empty() ? GetHomeFolder() + "/.local/share" : d;
}

std::string GetStateHomeFolder() {
    std::string d = EnvFolder("XDG_STATE_HOME");
    return d.empty() ? GetHomeFolder() + "/.local/state" : d;
}

std::string GetCacheHomeFolder() {
    std::string d = EnvFolder("XDG_CACHE_HOME");
    return d.empty() ? GetHomeFolder() + "/.cache" : d;
}

bool MakePrivateParentFolders(const std::string& path, std::string* error) {
    bool ok = true;
    // The search starts after the leading '/', so "/a/b/c" makes "/a" and "/a/b" but not "c".
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        // A folder that exists already keeps its mode; 0700 applies only to those made here.
        if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) continue;
        // The loop goes on after a failure, but only the first one is reported, as later ones may
        // merely follow from it.
        if (ok && error) *error = ErrnoText("cannot make the folder " + folder, errno);
        ok = false;
    }
    return ok;
}

// On FALSE the caller's path is left unchanged.
BOOL GetSpecialFolderPath(int csidl, std::string& path) {
    const std::string home = GetHomeFolder();
    switch (csidl) {
        case CSIDL_DESKTOP:
        case CSIDL_DESKTOPDIRECTORY:
            path = UserDir("XDG_DESKTOP_DIR", home + "/Desktop");
            break;
        case CSIDL_PERSONAL:
            // Without an entry in user-dirs.dirs this is the home folder itself, as for music,
            // videos and pictures; only the desktop falls back to a subfolder.
            path = UserDir("XDG_DOCUMENTS_DIR", home);
            break;
        case CSIDL_MYMUSIC:
            path = UserDir("XDG_MUSIC_DIR", home);
            break;
        case CSIDL_MYVIDEO:
            path = UserDir("XDG_VIDEOS_DIR", home);
            break;
        case CSIDL_MYPICTURES:
            path = UserDir("XDG_PICTURES_DIR", home);
            break;
        case CSIDL_FAVORITES:
            path = GetFavoritesStoreFolder();
            break;
        case CSIDL_STARTUP:
            path = GetConfigHomeFolder() + "/autostart";
            break;
        default:
            return FALSE;
    }
    // Callers append a file name directly, as RunAtLogonPath does. The Favorites path already ends
    // with '/' and does not get a second one.
    path = WithSlash(path);
    return TRUE;
}

std::string GetFavoritesStoreFolder() {
    {
        std::lock_guard<std::mutex> lock(g_favMutex);
        // The copy is made while the lock is held, so a concurrent SetFavoritesStoreFolder cannot
        // change the string under it.
        if (!g_favOverride.empty()) return g_favOverride;
    }
    return GetDataHomeFolder() + "/quorvel/Favorites/";
}

void SetFavoritesStoreFolder(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_favMutex);
    g_favOverride = path.empty() ? std::string() : WithSlash(path);
}

std::string QuoteExecArgument(const std::string& arg) {
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string out;
    // An empty argument is quoted as well, since bare it would vanish from the command line.
    bool quote = arg.empty() || arg.find_first_of(reserved) != std::string::npos;
    if (quote) out += '"';
    for (char c : arg) {
        // '%' introduces field codes in Exec, so it is doubled whether or not the argument is
        // quoted: 100% becomes 100%%.
        if (c == '%') {
            out += "%%";
            continue;
        }
        // These four keep a special meaning inside double quotes; the other reserved characters
        // are covered by the quotes alone.
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        out += c;
    }
    if (quote) out += '"';
    return out;
}

std::string EscapeDesktopString(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case ' ':
                // Leading blanks would be trimmed by readers.
                out += i == 0 ? "\\s" : " ";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string FormatDesktopEntry(const CDesktopEntry& entry) {
    std::string exec = QuoteExecArgument(entry.program);
    for (const auto& a : entry.arguments) exec += ' ' + QuoteExecArgument(a);
    std::string text = "[Desktop Entry]\nType=Application\n";
    // Escaping turns a newline in the name into \n, so a value cannot start a key line of its own.
    text += "Name=" + EscapeDesktopString(entry.name) + "\n";
    if (!entry.comment.empty()) text += "Comment=" + EscapeDesktopString(entry.comment) + "\n";
    // Both layers apply here: the argument a\b is quoted to "a\\b" and then escaped to "a\\\\b",
    // so one backslash ends up as four.
    text += "Exec=" + EscapeDesktopString(exec) + "\n";
    if (!entry.icon.empty()) text += "Icon=" + EscapeDesktopString(entry.icon) + "\n";
    text += "Terminal=false\n";
    return text;
}

BOOL WriteDesktopEntry(const std::string& path, const CDesktopEntry& entry) {
    if (entry.program.empty()) return FALSE;
    // Make the folder chain when missing (autostart often does not exist yet).
    for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
        std::string dir = path.substr(0, pos);
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return FALSE;
    }
    const std::string text = FormatDesktopEntry(entry);
    return WriteFileAtomically(path, text.data(), text.size());
}

BOOL CreateRunAtLogonEntry(const std::string& name, const CDesktopEntry& entry) {
    if (!IsPlainFileName(name)) return FALSE;
    return WriteDesktopEntry(RunAtLogonPath(name), entry);
}

BOOL DeleteRunAtLogonEntry(const std::string& name) {
    if (!IsPlainFileName(name)) return FALSE;
    // Also FALSE when there was no entry to delete. A symbolic link is removed itself, not its
    // target.
    return unlink(RunAtLogonPath(name).c_str()) == 0 ? TRUE : FALSE;
}

BOOL RunAtLogonEntryExists(const std::string& name) {
    if (!IsPlainFileName(name)) return FALSE;
    struct stat st {};
    // lstat does not follow links, so a link with a missing target still counts as an entry,
    // matching what unlink would remove.
    return lstat(RunAtLogonPath(name).c_str(), &st) == 0 ? TRUE : FALSE;
}
