/*
 * Answers where the program, the user's data and the temporary files live, and sets up the user's
 * folder on first start. The folder getters build on each other: the template comes from the
 * install folder, and the Data folder lies in the user's folder. PrepareUserDir fills a staging
 * folder and renames it to Data, so Data appears complete or not at all. The rest finds the reader
 * from a tool and ends a process whose executable has the wrong name. One mutex guards the set
 * folders and the fatal hook.
 */
#include "core/files/installdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/log.h"
#include "platform/shell.h"

#ifndef QV_READER_NAME
// The build can define another name; this is the default.
#define QV_READER_NAME "Quorvel"
#endif

namespace {

std::mutex g_mutex;
std::string g_installDir;
std::string g_userDir;
std::function<void(const std::string&)> g_fatalHook;

// The database every user's folder starts from.
constexpr char kDatabaseTemplate[] = "Data/KXClient.mdb";
// A Data folder being made: ".Data-<pid>-XXXXXX" beside the real one.
constexpr char kStagingPrefix[] = ".Data-";

std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithTrailingSlash(std::string dir) {
    // An empty text stays empty, as the getters take it to mean "not set".
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Flushes a file or, with O_DIRECTORY, a folder's entries to disk.
bool SyncPath(const std::string& path, int flags) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

// Removes a staging folder and the plain files in it (it holds nothing else).
void RemoveStaging(const std::string& dir) {
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") unlink((dir + "/" + name).c_str());
        }
        closedir(d);
    }
    rmdir(dir.c_str());
}

// What an interrupted first start left behind: staging folders of processes
// that no longer run.
void RemoveAbandonedStaging(const std::string& userDir) {
    DIR* d = opendir(userDir.c_str());
    if (!d) return;
    std::vector<std::string> stale;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.rfind(kStagingPrefix, 0) != 0) continue;
        // strtol stops at the dash: ".Data-1234-ab12cd" gives 1234. Signal 0 sends nothing and
        // only asks whether the process exists. Only ESRCH counts as gone; a process that may not
        // be signalled is still running, so its folder stays.
        const long pid = std::strtol(name.c_str() + sizeof(kStagingPrefix) - 1, nullptr, 10);
        if (pid <= 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
            stale.push_back(userDir + name);
    }
    closedir(d);
    // Removal waits until the listing is closed, so the folder does not change while it is read.
    for (const std::string& dir : stale) RemoveStaging(dir);
}

}  // namespace

// Copies into a new file and flushes it to disk before reporting success. On failure error has the
// reason and the partial copy is removed.
BOOL CopyFileFlushed(const std::string& from, const std::string& to, std::string& error) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = ErrnoText("cannot read " + from, errno);
        return false;
    }
    // O_EXCL makes an existing target an error and leaves it untouched; thus the unlink at the end
    // removes only a file made here.
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        error = ErrnoText("cannot create " + to, errno);
        close(in);
        return false;
    }
    char buf[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = ErrnoText("cannot read " + from, errno);
            ok = false;
            break;
        }
        // write may take fewer bytes than asked, so the rest of the buffer is offered again.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                error = ErrnoText("cannot write " + to, errno);
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    if (ok && fsync(out) != 0) {
        error = ErrnoText("cannot write " + to, errno);
        ok = false;
    }
    // An earlier error keeps its text; a failed close is reported only when all went well until
    // then.
    if (close(out) != 0 && ok) {
        error = ErrnoText("cannot write " + to, errno);
        ok = false;
    }
    close(in);
    if (!ok) unlink(to.c_str());
    return ok ? TRUE : FALSE;
}

// Keeps the final '/': "/a/b.c" gives "/a/", a bare name gives "".
std::string FolderOfPath(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string GetInstallDir() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Worked out on the first call and kept, unless SetInstallDir has set it.
    if (g_installDir.empty()) g_installDir = FolderOfPath(GetExecutablePath());
    return g_installDir;
}

void SetInstallDir(const std::string& dir) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_installDir = WithTrailingSlash(dir);
}

std::string GetUserDir() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_userDir.empty()) return g_userDir;
    }
    // The default is built anew on each call and not stored, so g_userDir is filled only by
    // SetUserDir.
    return GetDataHomeFolder() + "/quorvel/";
}

void SetUserDir(const std::string& dir) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_userDir = WithTrailingSlash(dir);
}

std::string GetUserDataDir() {
    return GetUserDir() + "Data/";
}

std::string GetTempDir() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // A set user folder takes the temporary files along; otherwise they go under the cache
        // folder, apart from the data.
        if (!g_userDir.empty()) return g_userDir + "Temp/";
    }
    return GetCacheHomeFolder() + "/quorvel/Temp/";
}

std::string PrepareTempDir() {
    const std::string dir = GetTempDir();
    MakePrivateParentFolders(dir);
    return dir;
}

// Can be called on every start: once Data exists, only abandoned staging folders are removed.
// Otherwise the order matters: copy and flush the database, flush the staging folder, rename it,
// then flush the parent.
BOOL PrepareUserDir(std::string& error) {
    error.clear();
    const std::string user = GetUserDir();
    const std::string data = user + "Data";
    if (IsFolder(data)) {
        RemoveAbandonedStaging(user);
        return TRUE;
    }
    // When a folder above cannot be made (a home that cannot be written),
    // that is the reason, not the missing parent the last step meets.
    std::string parentError;
    MakePrivateParentFolders(user, &parentError);
    if (mkdir(user.c_str(), 0700) != 0 && errno != EEXIST) {
        error =
            parentError.empty() ? ErrnoText("cannot make the folder " + user, errno) : parentError;
        return FALSE;
    }
    RemoveAbandonedStaging(user);

    // Staging lies beside Data so that the rename stays within one file system. mkdtemp writes the
    // final name over the X's in this string.
    std::string staging = user + kStagingPrefix + std::to_string(getpid()) + "-XXXXXX";
    if (!mkdtemp(staging.data())) {
        error = ErrnoText("cannot make a folder in " + user, errno);
        return FALSE;
    }
    if (!CopyFileFlushed(GetDatabaseTemplateFile(), staging + "/KXClient.mdb", error) ||
        !SyncPath(staging, O_RDONLY | O_DIRECTORY)) {
        // A failed SyncPath sets no text, unlike a failed copy.
        if (error.empty()) error = ErrnoText("cannot write " + staging, errno);
        RemoveStaging(staging);
        return FALSE;
    }
    // Only a whole folder takes the name; a folder another program of the
    // user made meanwhile stays as it is.
    if (renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, data.c_str(), RENAME_NOREPLACE) != 0) {
        // Saved now, because the cleanup makes calls that may change errno.
        const int err = errno;
        RemoveStaging(staging);
        // If Data is there after all, another process made it first, and that counts as success.
        if (!IsFolder(data)) {
            error = ErrnoText("cannot make the folder " + data, err);
            return FALSE;
        }
    }
    // Puts the new name itself on disk; the result is ignored because Data is already in place.
    SyncPath(user, O_RDONLY | O_DIRECTORY);
    return TRUE;
}

std::string GetDatabaseTemplateFile() {
    return GetInstallDir() + kDatabaseTemplate;
}

BOOL CopyDatabaseTemplate(const std::string& path, std::string& error) {
    error.clear();
    // Fails when the path already exists, as CopyFileFlushed never overwrites.
    return CopyFileFlushed(GetDatabaseTemplateFile(), path, error);
}

std::string GetReaderDirFromTool() {
    std::string own = FolderOfPath(GetExecutablePath());  // ".../Quorvel/PlugIn/"
    if (own.size() < 2) return own;
    // The last '/' is cut off so that the search finds the one before: "/opt/q/PlugIn/" gives
    // "/opt/q/".
    return FolderOfPath(own.substr(0, own.size() - 1));
}

std::string GetReaderExecutableName() {
    return QV_READER_NAME;
}

std::string GetMissingExecutableMessage() {
    return "系统找不到文件:" + GetReaderExecutableName() + ",请重新安装!";
}

BOOL IsReaderExecutable(const std::string& exePath) {
    // Only the last part of the path counts, and upper and lower case must match.
    return BaseName(exePath) == GetReaderExecutableName() ? TRUE : FALSE;
}

void SetFatalMessageHook(std::function<void(const std::string&)> hook) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_fatalHook = std::move(hook);
}

// Returns only when the name is right; otherwise it logs, shows the message and ends the process.
// The hook is copied under the lock but called outside it, so it may use the functions here that
// take the same mutex.
void CheckReaderExecutable() {
    if (IsReaderExecutable(GetExecutablePath())) return;
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        hook = g_fatalHook;
    }
    const std::string message = GetMissingExecutableMessage();
    LogError("the executable " + GetExecutablePath() + " is not named " +
             GetReaderExecutableName());
    if (hook)
        hook(message);
    else
        std::fprintf(stderr, "%s\n", message.c_str());
    // _exit does not flush stdio buffers, so that is done here. It also skips exit handlers and
    // static destructors. The parent sees status 255.
    std::fflush(nullptr);
    _exit(-1);
}
