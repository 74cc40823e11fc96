/*
 * Turns the texts of the settings pages into records, stores them, and tests a folder by writing a
 * throwaway file into it. SaveSettingsPages drives the main path: a Make function parses the input
 * and fills in defaults, the store writes the row, and only then do the live settings take the
 * record. Parsing reports no errors: an unusable number or an empty folder simply becomes its
 * default.
 */
#include "mainwnd/dialogs/settingsmodel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "core/files/installdir.h"
#include "core/storage/datastore.h"
#include "core/text/texthelpers.h"

int ParseSettingsInterval(const std::string& text, int def) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // v is at most 1000001 between digits, so the next step stays near ten million; "99999999"
    // ends as 1000000.
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > kMaxSettingsInterval) v = kMaxSettingsInterval + 1LL;  // no overflow
    }
    if (negative || v <= 0) return def;
    return static_cast<int>(std::min<long long>(v, kMaxSettingsInterval));
}

std::string NormalizeServerAddress(const std::string& text) {
    // Trimming comes first so that a slash followed by blanks is still the last character; "host//
    // " becomes "host/".
    std::string s = Trim(text);
    if (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

CBaseSettings MakeBaseSettings(const CBasicSettingsInput& in) {
    CBaseSettings s;
    s.BLOGTIME = ParseSettingsInterval(in.refreshMinutes, 30);
    s.ITEMTIME = ParseSettingsInterval(in.readingSeconds, 5);
    s.FAVPATH = in.favoritesFolder.empty() ? GetUserDir() + "Files" : in.favoritesFolder;
    s.MEDIAPATH = in.downloadFolder.empty() ? GetUserDir() + "Medias" : in.downloadFolder;
    s.ISDELITEM = in.confirmDelete ? 1 : 0;
    s.ISSHOWSTYLE = in.showStyle ? 1 : 0;
    return s;
}

CNetworkSettings MakeNetworkSettings(const CNetworkSettingsInput& in) {
    CNetworkSettings s;
    s.SERVER = NormalizeServerAddress(in.server);
    s.PROXYNAME = in.user;
    s.PROXYPWD = in.password;
    s.ISPROXY = in.authenticate ? 1 : 0;
    return s;
}

BOOL SaveSettingsPages(CDataStore& store, CProgramSettings& settings,
                       const CBasicSettingsInput& basic, const CNetworkSettingsInput& network) {
    const CBaseSettings b = MakeBaseSettings(basic);
    if (!store.SaveBaseSettings(b)) return FALSE;
    settings.SetBase(b);
    const CNetworkSettings n = MakeNetworkSettings(network);
    // The basic row is already stored and live here, so FALSE from this point means that only the
    // network half was refused.
    if (!store.SaveNetworkSettings(n)) return FALSE;
    settings.SetNetwork(n);
    return TRUE;
}

int FolderTakesExtendedAttributes(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path dir = Trim(folder);
    if (dir.empty()) return -1;
    // With only /home/u present, /home/u/a/b climbs two levels and the probe goes into /home/u; a
    // relative name without an existing parent ends in -1.
    while (!fs::is_directory(dir, ec)) {
        if (!dir.has_parent_path() || dir.parent_path() == dir) return -1;
        dir = dir.parent_path();
    }
    std::string probe = (dir / ".quorvel-xattr-XXXXXX").string();
    // mkstemp writes the final name into probe, which unlink needs below.
    const int fd = mkstemp(probe.data());
    if (fd < 0) return -1;
    const char value = '1';
    const int rc = fsetxattr(fd, "user.quorvel.probe", &value, 1, 0);
    // Saved at once, because close and unlink may overwrite errno.
    const int err = errno;
    close(fd);
    unlink(probe.c_str());
    if (rc == 0) return 1;
    return err == ENOTSUP ? 0 : -1;
}
