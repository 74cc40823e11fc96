/*
 * Empties folders, makes and cleans file names, reads and writes whole files, splits text and
 * passes on the message pump. ClearFolder resolves its target and compares it with a short list of
 * roots before ClearEntries walks down, working through folder descriptors instead of full paths.
 * Both ways of zeroing a file end in ZeroFdAfterHeader. Whole-file writes go through
 * WriteFileAtomically, while the readers hand over their data only after a complete read. The pump
 * hook is the only state kept here, and a mutex guards it.
 */
#include "core/files/filehelpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "core/app/resourcetable.h"
#include "core/files/installdir.h"
#include "core/files/unicodefile.h"
#include "core/storage/favoritesstore.h"
#include "platform/atomicfile.h"
#include "platform/log.h"

namespace {

constexpr off_t kHeaderSize = 64;
constexpr size_t kZeroChunk = 10000;

bool EqualsNoCase(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// realpath needs an existing path, so a missing one gives an empty string, which callers treat as
// no match.
std::string ResolvedPath(const std::string& path) {
    char buf[PATH_MAX];
    if (!realpath(path.c_str(), buf)) return {};
    return buf;
}

// True when path lies inside base (both resolved, base without trailing
// '/'); base itself counts only when allowed.
bool IsInside(const std::string& path, const std::string& base, bool allowBase) {
    // A root that did not resolve must allow nothing, and "/" would allow everything.
    if (base.empty() || base == "/") return false;
    if (path == base) return allowBase;
    // The character after the prefix must be '/': otherwise "/home/ab" would count as inside
    // "/home/a".
    return path.size() > base.size() && path.compare(0, base.size(), base) == 0 &&
           path[base.size()] == '/';
}

// The size is read once and no write goes past it, so the file keeps its length. For 20,064 bytes
// there are two full writes, at 64 and 10,064. With 64 bytes or fewer the loop does not run and
// the result is TRUE.
BOOL ZeroFdAfterHeader(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return FALSE;
    static const char zeros[kZeroChunk] = {};
    for (off_t pos = kHeaderSize; pos < st.st_size;) {
        size_t n = static_cast<size_t>(std::min<off_t>(kZeroChunk, st.st_size - pos));
        ssize_t w = pwrite(fd, zeros, n, pos);
        if (w < 0) {
            if (errno == EINTR) continue;
            return FALSE;
        }
        // A write may be short; the next one goes on from the bytes really written.
        pos += w;
    }
    return TRUE;
}

// Opens a sub-folder by name without following a link, making it readable
// and writable for us first when it is not (the read-only attribute).
int OpenSubFolder(int dfd, const char* name) {
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = openat(dfd, name, flags);
    if (fd < 0 && errno == EACCES) {
        // O_PATH opens the folder without needing read permission on it, which is just what was
        // refused.
        int pfd = openat(dfd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (pfd < 0) return -1;
        struct stat st {};
        // chmod through the descriptor's own entry, never by name, so a link
        // swapped in meanwhile cannot redirect it.
        std::string self = "/proc/self/fd/" + std::to_string(pfd);
        if (fstat(pfd, &st) == 0) chmod(self.c_str(), (st.st_mode & 07777) | S_IRWXU);
        close(pfd);
        fd = openat(dfd, name, flags);
    }
    if (fd < 0) return -1;
    struct stat st {};
    // A folder that opens for reading may still lack write or search permission, and without those
    // its entries could not be deleted.
    if (fstat(fd, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU)
        fchmod(fd, (st.st_mode & 07777) | S_IRWXU);
    return fd;
}

// Removes the entries below dfd, depth first. The caller keeps dfd open and closes it. dev is the
// file system of the top folder and is passed down unchanged, so each level is compared with the
// same one. Failures are not reported: the walk goes on with the next name.
void ClearEntries(int dfd, dev_t dev, bool deleteDesktopIni, bool zeroIndexDat) {
    // closedir also closes the descriptor given to fdopendir, so it gets a duplicate; dfd is still
    // needed for the deletions below.
    int listFd = dup(dfd);
    if (listFd < 0) return;
    DIR* dir = fdopendir(listFd);
    if (!dir) {
        close(listFd);
        return;
    }
    // The names are collected first, because deleting while readdir is running may make it skip or
    // repeat entries.
    std::vector<std::string> names;
    while (dirent* de = readdir(dir)) {
        std::string name = de->d_name;
        if (name == "." || name == "..") continue;
        names.push_back(std::move(name));
    }
    closedir(dir);

    for (const auto& name : names) {
        // This holds at every depth. A folder that keeps its desktop.ini is not empty, so removing
        // it below fails and it stays as well.
        if (!deleteDesktopIni && EqualsNoCase(name, "desktop.ini")) continue;
        struct stat st {};
        if (fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            // Another file system mounted here is not ours to empty.
            if (st.st_dev == dev) {
                int sub = OpenSubFolder(dfd, name.c_str());
                if (sub >= 0) {
                    ClearEntries(sub, dev, deleteDesktopIni, zeroIndexDat);
                    close(sub);
                }
            }
            // Tried even when the folder was not entered. It succeeds only on an empty folder, so
            // one with contents left is kept.
            unlinkat(dfd, name.c_str(), AT_REMOVEDIR);
            continue;
        }
        // A file with other names shares its bytes with places outside the
        // tree: unlink this name only.
        if (zeroIndexDat && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
            EqualsNoCase(name, "index.dat")) {
            // The name may stand for something else since the stat above: O_NOFOLLOW refuses a
            // link, and O_NONBLOCK keeps the open from waiting on a pipe.
            int fd = openat(dfd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ZeroFdAfterHeader(fd);
                close(fd);
            }
        }
        // A symbolic link goes itself; what it points to is left alone.
        unlinkat(dfd, name.c_str(), 0);
    }
}

// Length of the character at i, taken from its lead byte: E4 BD A0 gives 3. A stray, cut or
// malformed byte counts as 1, so callers that add the result always move on. i must be inside the
// string.
size_t Utf8CharLength(const std::string& s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80           ? 1
                 : (c >> 5) == 0x6  ? 2
                 : (c >> 4) == 0xE  ? 3
                 : (c >> 3) == 0x1E ? 4
                                    : 1;
    if (i + len > s.size()) return 1;
    for (size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return len;
}

std::mutex g_pumpMutex;
std::function<BOOL()> g_pump;

}  // namespace

// The resolved path is both checked and opened, so a link in the given path cannot lead the
// clearing outside the roots. TRUE does not mean that the folder is now empty, since failed
// deletions are passed over.
BOOL ClearFolder(const std::string& folder, BOOL deleteDesktopIni, BOOL zeroIndexDat) {
    if (folder.empty()) return FALSE;
    const std::string target = ResolvedPath(folder);
    if (target.empty()) return FALSE;
    // Below the program folder or the user's folder (never one of them
    // itself), the temporary folder, or the Favorites tree.
    std::string favorites;
    // When the folder cannot be told, favorites stays empty, resolves to nothing and allows
    // nothing.
    GetFavoritesFolder(favorites);
    const std::pair<std::string, bool> roots[] = {
        {GetInstallDir(), false}, {GetUserDir(), false}, {GetTempDir(), true}, {favorites, true}};
    bool allowed = false;
    for (const auto& [root, itself] : roots)
        allowed = allowed || IsInside(target, ResolvedPath(root), itself);
    if (!allowed) return FALSE;

    int fd = open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return FALSE;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        return FALSE;
    }
    ClearEntries(fd, st.st_dev, deleteDesktopIni != FALSE, zeroIndexDat != FALSE);
    close(fd);
    return TRUE;
}

std::string MakeUniqueFileName(const std::string& folder, const std::string& name) {
    auto exists = [](const std::string& p) {
        struct stat st {};
        // lstat makes a dangling link count as a taken name, too.
        return lstat(p.c_str(), &st) == 0;
    };
    std::string path = folder + name;
    if (!exists(path)) return path;
    // Only the name is searched, so a dot in the folder does not matter. "a.txt" is tried as
    // "a(1).txt", then "a(2).txt"; "a.tar.gz" becomes "a.tar(1).gz".
    size_t dot = name.rfind('.');
    std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    for (unsigned n = 1;; ++n) {
        path = folder + base + "(" + std::to_string(n) + ")" + ext;
        if (!exists(path)) return path;
    }
}

void CleanFileName(std::string& text) {
    if (text.empty()) return;
    for (char& c : text) {
        // The test needs the unsigned value: with a signed char, UTF-8 bytes from 0x80 up would be
        // negative and be taken for control characters.
        unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
            case '\\':
            case '/':
            case ':':
            case '*':
            case '?':
            case '"':
            case '<':
            case '>':
            case '|':
                c = ' ';
                break;
            default:
                if (u < 0x20 || u == 0x7F) c = ' ';
        }
    }
    size_t b = text.find_first_not_of(" .");
    size_t e = text.find_last_not_of(" .");
    // " a/b. " ends as "a b", while ".." has nothing left and becomes "_".
    text = b == std::string::npos ? std::string("_") : text.substr(b, e - b + 1);
}

BOOL ZeroFileAfterHeader(const std::string& folder, const std::string& name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    // O_NONBLOCK keeps the open from hanging on a pipe; ZeroFdAfterHeader then turns away whatever
    // is not a regular file.
    int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FALSE;
    BOOL ok = ZeroFdAfterHeader(fd);
    // Some file systems report a failed write only on close.
    if (close(fd) != 0) ok = FALSE;
    return ok;
}

BOOL WriteStringToFile(const std::string& path, const std::string& text) {
    return WriteFileAtomically(path, text.data(), text.size());
}

BOOL WriteBytesToFile(const std::string& path, const void* bytes, std::size_t count) {
    return WriteFileAtomically(path, bytes, count);
}

BOOL ReadFileToBytes(const std::string& path, std::vector<BYTE>& bytes) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        LogFileFailure("cannot open " + path, errno);
        return FALSE;
    }
    // Filled apart from the caller's vector, which stays as it was when opening or reading fails.
    std::vector<BYTE> data;
    struct stat st {};
    // The size only saves reallocations. The loop reads to the end of the file, so a wrong or
    // missing size does no harm.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        data.reserve(static_cast<size_t>(st.st_size));
    BYTE buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof(buf));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            LogFileFailure("cannot read " + path, errno);
            close(fd);
            return FALSE;
        }
        if (n == 0) break;
        data.insert(data.end(), buf, buf + n);
    }
    close(fd);
    bytes = std::move(data);
    return TRUE;
}

BOOL ReadTextFile(const std::string& path, std::string& text) {
    CUnicodeStdioFile file;
    // Code page 936 is the assumption for a file without a mark. A UTF-8 mark is known only after
    // opening, so the switch to 65001 comes then, before the first line is read.
    file.SetCodePage(936);
    int error = 0;
    if (!file.Open(path,
                   CUnicodeStdioFile::modeRead | CUnicodeStdioFile::typeText |
                       CUnicodeStdioFile::shareDenyWrite,
                   &error)) {
        LogFileFailure("cannot open " + path, error);
        return FALSE;
    }
    if (file.HasUtf8Bom()) file.SetCodePage(65001);
    // Collected apart so that a read error adds nothing to the caller's text.
    std::string all, line;
    while (file.ReadString(line)) {
        all += line;
        // The last line gets its CR LF even when the file ends without a line break.
        all += "\r\n";
    }
    if (file.HasError()) {
        LogFileFailure("cannot read " + path, errno);
        return FALSE;
    }
    text += all;
    return TRUE;
}

BOOL ExtractHtmlResource(UINT id, const std::string& path) {
    std::string_view bytes;
    if (!FindResource(RT_HTML, id, bytes)) return FALSE;
    return WriteFileAtomically(path, bytes.data(), bytes.size());
}

// Works byte by byte, so a space or any byte of a non-ASCII character makes the name invalid:
// "a.b@c" passes, "a b" does not.
BOOL IsValidAccountName(const std::string& text) {
    for (char c : text) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        switch (c) {
            case '!':
            case '$':
            case ',':
            case '-':
            case '.':
            case ':':
            case ';':
            case '@':
            case '_':
            case '~':
                ok = true;
                break;
            default:
                break;
        }
        if (!ok) return FALSE;
    }
    return TRUE;
}

void SplitString(const std::string& text, const std::string& delimiters,
                 std::vector<std::string>& tokens) {
    tokens.clear();
    // The set is cut into whole characters first, so a three-byte Chinese comma is one delimiter
    // and its bytes cannot match inside another character.
    std::vector<std::string> delims;
    for (size_t i = 0; i < delimiters.size();) {
        size_t n = Utf8CharLength(delimiters, i);
        delims.push_back(delimiters.substr(i, n));
        i += n;
    }
    std::string cur;
    for (size_t i = 0; i < text.size();) {
        size_t n = Utf8CharLength(text, i);
        bool isDelim = false;
        for (const auto& d : delims)
            if (d.size() == n && text.compare(i, n, d) == 0) isDelim = true;
        if (isDelim) {
            // Empty pieces are dropped: "a,,b" split at "," gives "a" and "b".
            if (!cur.empty()) tokens.push_back(std::move(cur));
            // A moved-from string has no promised content, so it is cleared before it is used
            // again.
            cur.clear();
        } else {
            cur.append(text, i, n);
        }
        i += n;
    }
    if (!cur.empty()) tokens.push_back(std::move(cur));
}

void SetMessagePumpHook(std::function<BOOL()> pump) {
    std::lock_guard<std::mutex> lock(g_pumpMutex);
    g_pump = std::move(pump);
}

BOOL PumpWaitingMessages() {
    std::function<BOOL()> pump;
    {
        std::lock_guard<std::mutex> lock(g_pumpMutex);
        // The hook is copied and then called without the lock, so a pump that sets the hook or
        // pumps again does not deadlock.
        pump = g_pump;
    }
    return pump ? pump() : TRUE;
}
