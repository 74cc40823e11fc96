/*
 * Lets one process at a time hold a named flock lock in the user's runtime folder, and asks the
 * running copy over the shared link to raise its window. The lock belongs to the open descriptor,
 * so m_fd must stay open for as long as the lock is wanted.
 */
#include "platform/singleinstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/log.h"
#include "platform/messages.h"
#include "platform/runtimefolder.h"
#include "platform/sharedlink.h"

std::string GetInstanceLockPath(const std::string& name) {
    // With ".lock", 200 bytes become 205, within Linux's limit of 255 for a file name.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos || name.size() > 200)
        return {};
    std::string dir = GetUserRuntimeFolder();
    return dir.empty() ? std::string() : dir + "/" + name + ".lock";
}

BOOL CSingleInstance::Acquire(const std::string& name, std::string* error) {
    // A lock held already is given up first, even if the new attempt then fails.
    Release();
    if (error) error->clear();
    std::string path = GetInstanceLockPath(name);
    if (path.empty()) {
        if (error) *error = "no private runtime folder for the lock " + name;
        return FALSE;
    }
    // Close-on-exec, so that programs started from here never keep the lock
    // after this process has gone.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error) *error = path + ": " + SystemErrorText(errno);
        return FALSE;
    }
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // Another holder returns FALSE with error left empty, which is how a caller tells it from
        // a real failure.
        if (error && errno != EWOULDBLOCK) *error = path + ": " + SystemErrorText(errno);
        close(fd);
        return FALSE;
    }
    m_fd = fd;
    return TRUE;
}

void CSingleInstance::Release() {
    // The file stays: if it were removed, two processes could lock different files under one name.
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

std::string GetExecutableBaseName() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string path(buf, static_cast<size_t>(n));
    std::string base = path.substr(path.rfind('/') + 1);
    size_t dot = base.rfind('.');
    // Only the last extension goes: "app.v2.bin" gives "app.v2", and ".tool" stays whole.
    if (dot != std::string::npos && dot > 0) base.erase(dot);
    return base;
}

BOOL RaiseRunningInstance(const std::string& name, DWORD timeoutMs, std::string* reason) {
    bool answered = false;
    const BOOL raised = SendRaiseRequest(name, timeoutMs, nullptr, &answered);
    if (reason)
        *reason = raised     ? std::string()
                  : answered ? "the running copy has no main window yet"
                             : "the running copy does not answer at " + GetSharedMsgSocketPath();
    return raised;
}

UINT GetRaiseWindowMessage() {
    return RegisterWindowMessage("QuorvelRaiseWindow");
}
