/*
 * Keeps string and number values in a tree of backslash-separated keys, stored as one text file
 * per hive. Every change goes through Modify, which locks, parses the whole file into a map,
 * applies the caller's lambda and, if something changed, writes a new file and renames it into
 * place. Queries parse a fresh Snapshot without the lock; because of the rename they see either
 * the old file or the new one, whole. A CRegKey remembers only a hive and a path, so its key can
 * vanish meanwhile, and value calls then return ERROR_KEY_DELETED. Lookups ignore ASCII case,
 * while keys and values keep the case they were first written with.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/log.h"

namespace {

// Must match the first line of the file exactly; anything else makes the whole file count as
// corrupt.
const char kHeader[] = "QuorvelRegistry 1";

// The type says which of text and number holds the value; the other keeps its default.
struct Value {
    std::string name;  // as first written
    DWORD type = REG_SZ;
    std::string text;
    DWORD number = 0;
};

struct Key {
    std::string path;                     // as first written
    std::map<std::string, Value> values;  // by folded name
};

// Keys by folded path; "" is the hive itself and always present.
using Hive = std::map<std::string, Key>;

// The failures are kept apart because a change treats them differently: a missing file is a new,
// empty hive, a corrupt one is moved aside before saving, and an unreadable one stops the change
// so that its content is not overwritten.
enum class LoadResult { Ok, Missing, Corrupt, Unreadable };

std::mutex g_mutex;  // one change at a time within the process

// Folds ASCII letters only and ignores the locale, so the same name gives the same map key in
// every process; the bytes of UTF-8 characters pass unchanged.
std::string Fold(const std::string& s) {
    std::string r = s;
    for (auto& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
        if (c == '\\') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

std::string JoinPath(const std::string& a, const std::string& b) {
    std::string r;
    for (const auto& p : SplitPath(a)) r += (r.empty() ? "" : "\\") + p;
    for (const auto& p : SplitPath(b)) r += (r.empty() ? "" : "\\") + p;
    return r;
}

// Escapes line breaks and other control bytes, because ParseHive reads one record per line. Byte 1
// becomes \x01, while bytes from 0x80 up are written as they are.
std::string Quote(const std::string& s) {
    std::string r = "\"";
    // Taken as unsigned, so that UTF-8 bytes do not turn negative and pass for control characters
    // below 0x20.
    for (unsigned char c : s) {
        switch (c) {
            case '\\':
                r += "\\\\";
                break;
            case '"':
                r += "\\\"";
                break;
            case '\n':
                r += "\\n";
                break;
            case '\r':
                r += "\\r";
                break;
            case '\t':
                r += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\x%02X", c);
                    r += buf;
                } else {
                    r += static_cast<char>(c);
                }
        }
    }
    return r + "\"";
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted text at pos; false when it is not well formed.
bool Unquote(const std::string& line, size_t& pos, std::string& out) {
    // On success pos ends just past the closing quote, so the caller can insist on a space or the
    // end of the line there.
    out.clear();
    if (pos >= line.size() || line[pos] != '"') return false;
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++pos >= line.size()) return false;
        switch (line[pos]) {
            case '\\':
                out += '\\';
                break;
            case '"':
                out += '"';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'x': {
                // Here pos is on the x, and both digits must still lie within the line.
                if (pos + 2 >= line.size()) return false;
                int h = HexDigit(line[pos + 1]), l = HexDigit(line[pos + 2]);
                if (h < 0 || l < 0) return false;
                // For \x41 this gives 4 * 16 + 1 = 65, the letter A.
                out += static_cast<char>(h * 16 + l);
                pos += 2;
                break;
            }
            default:
                return false;
        }
    }
    return false;
}

// One malformed line fails the whole file. Skipping it instead would let the next save drop what
// it held. On failure the hive may be half filled, and LoadHive resets it.
bool ParseHive(const std::string& text, Hive& hive) {
    hive.clear();
    hive[""] = Key{};
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kHeader) return false;
    // Values ahead of the first key line belong to the hive itself. The pointer stays valid as
    // keys are added, since inserting into a std::map does not move its elements.
    Key* current = &hive[""];
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        size_t sp = line.find(' ');
        if (sp == std::string::npos) return false;
        std::string word = line.substr(0, sp);
        size_t pos = sp + 1;
        std::string name;
        if (!Unquote(line, pos, name)) return false;
        if (word == "key") {
            if (pos != line.size()) return false;
            std::string path = JoinPath(name, "");
            // Parents exist whenever a child does.
            std::string sofar;
            for (const auto& p : SplitPath(path)) {
                sofar = JoinPath(sofar, p);
                Key& k = hive[Fold(sofar)];
                // An empty path marks an entry that was just inserted. A key seen before keeps its
                // first spelling.
                if (k.path.empty()) k.path = sofar;
            }
            current = &hive[Fold(path)];
        } else if (word == "sz" || word == "dword") {
            if (pos >= line.size() || line[pos] != ' ') return false;
            ++pos;
            Value v;
            v.name = name;
            if (word == "sz") {
                v.type = REG_SZ;
                if (!Unquote(line, pos, v.text) || pos != line.size()) return false;
            } else {
                v.type = REG_DWORD;
                std::string digits = line.substr(pos);
                // The largest value, 4294967295, has ten digits, and no ten-digit number can
                // overflow n; the range is checked after the loop.
                if (digits.empty() || digits.size() > 10) return false;
                unsigned long long n = 0;
                for (char c : digits) {
                    if (c < '0' || c > '9') return false;
                    n = n * 10 + static_cast<unsigned>(c - '0');
                }
                if (n > 0xFFFFFFFFull) return false;
                v.number = static_cast<DWORD>(n);
            }
            // When a name occurs twice under a key, the later line wins.
            current->values[Fold(name)] = v;
        } else {
            return false;
        }
    }
    return true;
}

// Writes what ParseHive reads back. The map's order puts the hive itself first and a parent before
// its children, as a parent's path is a prefix of theirs. The hive's own key line is left out when
// it has no values.
std::string FormatHive(const Hive& hive) {
    std::string out = std::string(kHeader) + "\n";
    for (const auto& [folded, key] : hive) {
        if (!folded.empty())
            out += "key " + Quote(key.path) + "\n";
        else if (key.values.empty())
            continue;
        else
            out += "key \"\"\n";
        for (const auto& [vn, v] : key.values) {
            if (v.type == REG_SZ)
                out += "sz " + Quote(v.name) + " " + Quote(v.text) + "\n";
            else
                out += "dword " + Quote(v.name) + " " + std::to_string(v.number) + "\n";
        }
    }
    return out;
}

// Makes each level in turn: /a/b gives an empty prefix, which is skipped, then /a, then /a/b.
bool MakeFolder(const std::string& path) {
    if (path.empty()) return false;
    std::string sofar;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        sofar = path.substr(0, j);
        if (!sofar.empty() && mkdir(sofar.c_str(), 0700) != 0 && errno != EEXIST) return false;
        i = j + 1;
    }
    // EEXIST was accepted above even if the name belongs to a plain file, so the last step checks
    // that a folder really is there.
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whatever the result, the hive holds at least its own empty key, so callers may use it even after
// a failure.
LoadResult LoadHive(const std::string& file, Hive& hive) {
    hive.clear();
    hive[""] = Key{};
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? LoadResult::Missing : LoadResult::Unreadable;
    std::string text;
    char buf[8192];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            close(fd);
            return LoadResult::Unreadable;
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    if (!ParseHive(text, hive)) {
        hive.clear();
        hive[""] = Key{};
        return LoadResult::Corrupt;
    }
    return LoadResult::Ok;
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped; an interrupted
// call is repeated.
bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool SaveHive(const std::string& file, const Hive& hive) {
    std::string dir = file.substr(0, file.rfind('/'));
    // The temporary file lies beside the hive because rename replaces a file in one step only
    // within one file system.
    std::string tmpl = file + ".XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0) return false;
    // The data is flushed before the rename, so that a crash cannot leave the hive's name on a
    // file whose content never reached the disk.
    bool ok = WriteAll(fd, FormatHive(hive)) && fsync(fd) == 0;
    // close stands first so that it runs even after a failed write; the other way round the
    // descriptor would leak.
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(name.data(), file.c_str()) == 0;
    if (!ok) {
        unlink(name.data());
        return false;
    }
    // Flushing the folder makes the rename itself last through a crash. A failure here is not
    // reported, as the new file is already in place.
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

// Holds the in-process mutex and the cross-process lock of one hive while a
// change is read, made and written.
class CHiveLock {
public:
    // The mutex comes first, so threads of this process queue there. The lock is on a separate
    // file because each save replaces the hive file: a process locking the old file and one
    // locking its replacement would not exclude each other.
    explicit CHiveLock(const std::string& file) : m_guard(g_mutex) {
        m_fd = open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd >= 0) {
            // A signal can interrupt the wait for another process's lock, so the call is repeated.
            while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~CHiveLock() {
        if (m_fd >= 0) close(m_fd);  // releases the lock
    }
    bool Held() const { return m_fd >= 0; }

private:
    std::lock_guard<std::mutex> m_guard;
    int m_fd = -1;
};

// Moves an unreadable hive aside so that the next write does not destroy
// what it held, and says so.
bool SetAsideCorrupt(const std::string& file) {
    std::string aside = file + ".corrupt-" + std::to_string(static_cast<long long>(time(nullptr)));
    if (rename(file.c_str(), aside.c_str()) != 0) return false;
    LogPrintf(ELogLevel::Warning, "registry: %s could not be read and was moved to %s",
              file.c_str(), aside.c_str());
    return true;
}

// Runs a change on the hive under its lock; the change returns its status
// and whether it altered anything.
template <typename F>
LONG Modify(HKEY hiveId, F&& change) {
    // The order matters: the folder must exist before the lock file can be made in it, and the
    // hive is loaded only under the lock, so that no other process's change is lost between the
    // load and the save.
    std::string file = GetRegistryHiveFile(hiveId);
    if (file.empty()) return ERROR_INVALID_HANDLE;
    if (!MakeFolder(GetRegistryFolder())) return ERROR_ACCESS_DENIED;
    CHiveLock lock(file);
    if (!lock.Held()) return ERROR_ACCESS_DENIED;
    Hive hive;
    LoadResult lr = LoadHive(file, hive);
    if (lr == LoadResult::Unreadable) return ERROR_ACCESS_DENIED;
    bool changed = false;
    LONG rc = change(hive, changed);
    // A failed change or one that altered nothing leaves the file untouched, even if the lambda
    // had already edited the map.
    if (rc != ERROR_SUCCESS || !changed) return rc;
    // A corrupt file was loaded as an empty hive and is moved only once there is something to save
    // in its place. If the move fails nothing is written, so the old content survives.
    if (lr == LoadResult::Corrupt && !SetAsideCorrupt(file)) return ERROR_ACCESS_DENIED;
    return SaveHive(file, hive) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

// Reads the hive for a query; a missing, unreadable or damaged file reads
// as an empty hive.
Hive Snapshot(HKEY hiveId) {
    // An unknown hive id leaves the map without even the hive's own key, so every lookup in it
    // fails.
    Hive hive;
    std::string file = GetRegistryHiveFile(hiveId);
    if (!file.empty()) LoadHive(file, hive);
    return hive;
}

}  // namespace

// The environment is read on each call and the first usable setting wins. Trailing slashes of the
// first one are cut, so /tmp/r// becomes /tmp/r, but a lone / stays.
std::string GetRegistryFolder() {
    const char* own = std::getenv("QV_REGISTRY_DIR");
    if (own && *own) {
        std::string s = own;
        while (s.size() > 1 && s.back() == '/') s.pop_back();
        return s;
    }
    const char* cfg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, so the folder does not depend on the working
    // directory.
    if (cfg && *cfg == '/') return std::string(cfg) + "/quorvel";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "") + "/.config/quorvel";
}

// An empty result marks an unknown hive id; Modify and CRegKey::Open turn it into
// ERROR_INVALID_HANDLE.
std::string GetRegistryHiveFile(HKEY hive) {
    if (hive == HKEY_LOCAL_MACHINE) return GetRegistryFolder() + "/local-machine.reg";
    if (hive == HKEY_CURRENT_USER) return GetRegistryFolder() + "/current-user.reg";
    return {};
}

LONG CRegKey::Create(HKEY hive, const std::string& subKey) {
    // The old key is let go before anything is tried, so the object stays closed when the call
    // fails.
    Close();
    std::string path = JoinPath(subKey, "");
    LONG rc = Modify(hive, [&](Hive& h, bool& changed) {
        std::string sofar;
        for (const auto& p : SplitPath(path)) {
            sofar = JoinPath(sofar, p);
            Key& k = h[Fold(sofar)];
            // Only a key that operator[] has just inserted has an empty path. If the whole path
            // exists already, changed stays false and the file is not rewritten.
            if (k.path.empty()) {
                k.path = sofar;
                changed = true;
            }
        }
        return ERROR_SUCCESS;
    });
    if (rc == ERROR_SUCCESS) {
        m_hive = hive;
        m_path = path;
    }
    return rc;
}

LONG CRegKey::Open(HKEY hive, const std::string& subKey) {
    Close();
    if (GetRegistryHiveFile(hive).empty()) return ERROR_INVALID_HANDLE;
    std::string path = JoinPath(subKey, "");
    Hive h = Snapshot(hive);
    // The hive's own key is always loaded, so an empty subKey opens a known hive even when its
    // file does not exist yet.
    if (!h.count(Fold(path))) return ERROR_FILE_NOT_FOUND;
    m_hive = hive;
    m_path = path;
    return ERROR_SUCCESS;
}

LONG CRegKey::Create(const CRegKey& parent, const std::string& subKey) {
    if (!parent.IsOpen()) return ERROR_INVALID_HANDLE;
    // The hive and the joined path are copied before the other overload calls Close, so an object
    // may be given as its own parent.
    return Create(parent.m_hive, JoinPath(parent.m_path, subKey));
}

LONG CRegKey::Open(const CRegKey& parent, const std::string& subKey) {
    if (!parent.IsOpen()) return ERROR_INVALID_HANDLE;
    return Open(parent.m_hive, JoinPath(parent.m_path, subKey));
}

void CRegKey::Close() {
    m_hive = 0;
    m_path.clear();
}

namespace {

// Does not create the key: if it was deleted after being opened, the value is refused rather than
// bringing the key back.
LONG SetValue(HKEY hiveId, const std::string& path, const Value& v) {
    return Modify(hiveId, [&](Hive& h, bool& changed) {
        auto it = h.find(Fold(path));
        if (it == h.end()) return ERROR_KEY_DELETED;
        auto& values = it->second.values;
        auto vit = values.find(Fold(v.name));
        if (vit == values.end()) {
            values[Fold(v.name)] = v;
        } else {
            // The name keeps the case it was first written with.
            Value nv = v;
            nv.name = vit->second.name;
            // Replaces type and content together, so setting a number over a string changes the
            // value's type.
            vit->second = nv;
        }
        // Set even when the new value equals the old one, so every successful set writes the file.
        changed = true;
        return ERROR_SUCCESS;
    });
}

// Tells a vanished key (ERROR_KEY_DELETED) from a missing value (ERROR_FILE_NOT_FOUND). Each call
// parses the file anew, so changes by other processes show at once.
LONG FindValue(HKEY hiveId, const std::string& path, const std::string& name, Value& out) {
    Hive h = Snapshot(hiveId);
    auto it = h.find(Fold(path));
    if (it == h.end()) return ERROR_KEY_DELETED;
    auto vit = it->second.values.find(Fold(name));
    if (vit == it->second.values.end()) return ERROR_FILE_NOT_FOUND;
    out = vit->second;
    return ERROR_SUCCESS;
}

}  // namespace

LONG CRegKey::SetStringValue(const std::string& name, const std::string& value) {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    Value v;
    v.name = name;
    v.type = REG_SZ;
    v.text = value;
    return SetValue(m_hive, m_path, v);
}

LONG CRegKey::SetDWORDValue(const std::string& name, DWORD value) {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    Value v;
    v.name = name;
    v.type = REG_DWORD;
    v.number = value;
    return SetValue(m_hive, m_path, v);
}

LONG CRegKey::QueryStringValue(const std::string& name, std::string& value) const {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    Value v;
    LONG rc = FindValue(m_hive, m_path, name, v);
    if (rc != ERROR_SUCCESS) return rc;
    // There is no conversion between types; on a mismatch, as on any failure, the caller's
    // variable keeps its old content.
    if (v.type != REG_SZ) return ERROR_INVALID_DATA;
    value = v.text;
    return ERROR_SUCCESS;
}

LONG CRegKey::QueryDWORDValue(const std::string& name, DWORD& value) const {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    Value v;
    LONG rc = FindValue(m_hive, m_path, name, v);
    if (rc != ERROR_SUCCESS) return rc;
    if (v.type != REG_DWORD) return ERROR_INVALID_DATA;
    value = v.number;
    return ERROR_SUCCESS;
}

LONG CRegKey::QueryValueType(const std::string& name, DWORD& type) const {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    Value v;
    LONG rc = FindValue(m_hive, m_path, name, v);
    // Written only on success, so a failed query leaves the caller's type as it was.
    if (rc == ERROR_SUCCESS) type = v.type;
    return rc;
}

LONG CRegKey::DeleteValue(const std::string& name) {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    return Modify(m_hive, [&](Hive& h, bool& changed) {
        auto it = h.find(Fold(m_path));
        if (it == h.end()) return ERROR_KEY_DELETED;
        // A missing value is an error and not a silent success, and returning before changed is
        // set avoids a pointless write.
        if (it->second.values.erase(Fold(name)) == 0) return ERROR_FILE_NOT_FOUND;
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG CRegKey::DeleteSubKey(const std::string& name) {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    // Takes one direct child only: an empty name has no parts and A\B has two, so both are
    // refused.
    if (SplitPath(name).size() != 1) return ERROR_INVALID_PARAMETER;
    std::string folded = Fold(JoinPath(m_path, name));
    return Modify(m_hive, [&](Hive& h, bool& changed) {
        if (!h.count(Fold(m_path))) return ERROR_KEY_DELETED;
        auto it = h.find(folded);
        if (it == h.end()) return ERROR_FILE_NOT_FOUND;
        // The trailing backslash limits the match to true children: when deleting a\b, the key
        // a\b\c counts but a\bc does not.
        std::string prefix = folded + "\\";
        // Finds the first key not less than the prefix. Keys sharing a prefix sort next to each
        // other, so if there is any child it is this one, and one comparison is enough.
        auto child = h.lower_bound(prefix);
        if (child != h.end() && child->first.compare(0, prefix.size(), prefix) == 0)
            return ERROR_ACCESS_DENIED;
        // Reached only when there are no subkeys; the key's own values go with it.
        h.erase(it);
        changed = true;
        return ERROR_SUCCESS;
    });
}
