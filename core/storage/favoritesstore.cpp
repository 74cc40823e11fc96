/*
 * Finds and lists the Favorites folder, and reads and writes single values in the INI-style
 * shortcut files kept there. A read decodes the file to UTF-8, splits it into lines and scans them
 * for the section and key. A write goes the same way, changes or adds one line, then encodes the
 * whole text again and replaces the file. The form detected while loading is carried through to
 * the encoding step, so both directions must agree on how a form is recognised. Nothing is cached
 * between calls: each read or write loads the file afresh.
 */
#include "core/storage/favoritesstore.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/atomicfile.h"
#include "platform/codepage.h"
#include "platform/registry.h"
#include "platform/shell.h"

namespace {

// A shortcut is a few lines; anything this big is not one.
constexpr std::uintmax_t kMaxProfileFileSize = 1 << 20;

// How the bytes on disk were recognised. Utf8Plain has no mark, so a rewrite must leave bytes that
// again pass as UTF-8; Ansi is the code page 936 fallback.
enum class TextForm { Ansi, Utf8Plain, Utf8Bom, Utf16Bom };

std::string TrimBlanks(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// The size test comes first because strcasecmp stops at a NUL, so strings that differ only after
// an embedded NUL would otherwise compare equal.
bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The file's text as UTF-8 and the form it was stored in. FALSE when it
// cannot be read.
bool LoadProfileText(const std::string& path, std::string& text, TextForm& form) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    // The size is checked before anything is read, so an oversized file costs no memory; exactly
    // 1048576 bytes still passes.
    auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxProfileFileSize) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (in.bad()) return false;
    // The order of tests matters. A UTF-8 mark is itself valid UTF-8, so it must be looked for
    // before the plain check or it would stay in the text and hide a section header on the first
    // line. Code page 936 comes last, as what remains when nothing else fits.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        form = TextForm::Utf8Bom;
        text = bytes.substr(3);
    } else if (bytes.compare(0, 2, "\xFF\xFE") == 0) {
        form = TextForm::Utf16Bom;
        if (!ConvertEncoding(std::string_view(bytes).substr(2), "UTF-16LE", "UTF-8", "\xEF\xBF\xBD",
                             text))
            return false;
    } else if (IsValidUtf8(bytes)) {
        // Plain ASCII lands here too; it reads the same either way.
        form = TextForm::Utf8Plain;
        text = std::move(bytes);
    } else {
        form = TextForm::Ansi;
        text = GbkToUtf8(bytes);
    }
    return true;
}

bool IsAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Splits at LF and drops one CR before it. A final line end yields no extra empty line:
// "a\r\nb\r\n" gives "a" and "b", so repeated rewrites do not grow the file.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    return lines;
}

// The section name of a "[name]" line, or false.
bool SectionOf(const std::string& line, std::string& name) {
    std::string t = TrimBlanks(line);
    if (t.size() < 2 || t.front() != '[') return false;
    // Text after the first ']' is ignored: "[ A ] x" names the section "A".
    size_t close = t.find(']');
    if (close == std::string::npos) return false;
    name = TrimBlanks(t.substr(1, close - 1));
    return true;
}

// The key and value of a "key=value" line, or false (comments, blank lines).
bool KeyOf(const std::string& line, std::string& key, std::string& value) {
    std::string t = TrimBlanks(line);
    if (t.empty() || t.front() == ';') return false;
    // Only the first '=' separates, so an address with its own '=' stays whole: "URL=x?a=b" gives
    // "URL" and "x?a=b".
    size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = TrimBlanks(t.substr(0, eq));
    value = TrimBlanks(t.substr(eq + 1));
    return true;
}

std::string EncodeForm(const std::string& text, TextForm form) {
    switch (form) {
        case TextForm::Utf8Plain:
            return text;
        case TextForm::Utf8Bom:
            return "\xEF\xBB\xBF" + text;
        case TextForm::Utf16Bom: {
            // The replacement bytes are U+FFFD in little-endian order, matching the target
            // encoding.
            std::string out;
            ConvertEncoding(text, "UTF-8", "UTF-16LE", std::string_view("\xFD\xFF", 2), out);
            return "\xFF\xFE" + out;
        }
        case TextForm::Ansi:
        default: {
            // The text is converted there and back to prove that it survives. Pure ASCII is also
            // valid UTF-8 but equals its converted form, so it is exempt from the second test and
            // gets no mark.
            std::string gbk = Utf8ToGbk(text);
            // Nothing may be lost to the code page's '?', and the bytes must not
            // pass for UTF-8 when read back.
            if (GbkToUtf8(gbk) != text || (gbk != text && IsValidUtf8(gbk)))
                return "\xEF\xBB\xBF" + text;
            return gbk;
        }
    }
}

// %NAME% references replaced by the environment's values; unknown names and
// a lone '%' stay as written.
std::string ExpandEnvironmentStrings(const std::string& in) {
    std::string out;
    size_t pos = 0;
    while (pos < in.size()) {
        size_t open = in.find('%', pos);
        if (open == std::string::npos) break;
        size_t close = in.find('%', open + 1);
        if (close == std::string::npos) break;
        out += in.substr(pos, open - pos);
        std::string name = in.substr(open + 1, close - open - 1);
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        if (value) {
            out += value;
            pos = close + 1;
        } else {
            // With A unset and B set to "x", "%A%B%" first emits "%A" and resumes at the second
            // '%', which then opens "%B%"; the result is "%Ax".
            out += in.substr(open, close - open);  // keep "%NAME", the closing '%' may open another
            pos = close;
        }
    }
    out += in.substr(pos);
    return out;
}

}  // namespace

BOOL GetFavoritesFolder(std::string& path) {
    path.clear();
    CRegKey key;
    if (key.Open(HKEY_CURRENT_USER, kUserShellFoldersKey) == ERROR_SUCCESS) {
        std::string value;
        if (key.QueryStringValue("Favorites", value) == ERROR_SUCCESS)
            path = TrimBlanks(ExpandEnvironmentStrings(value));
    }
    // Also reached when the registry value is blank or expands to nothing. The trimming of slashes
    // that follows leaves a bare "/" alone.
    if (path.empty()) path = GetFavoritesStoreFolder();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // The result rests on whether the directory exists now, not on what the creation call
    // reported, since an existing folder is also success.
    return std::filesystem::is_directory(path, ec) ? TRUE : FALSE;
}

BOOL ListFavoritesFolder(const std::string& folder, std::vector<CFavDirEntry>& entries) {
    entries.clear();
    if (folder.empty()) return FALSE;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return FALSE;
    // The descriptor belongs to the directory stream and is released by closedir; it must not be
    // closed separately.
    int dfd = ::dirfd(dir);
    while (dirent* de = ::readdir(dir)) {
        std::string name = de->d_name;
        if (name == "." || name == "..") continue;
        CFavDirEntry entry;
        entry.name = name;
        entry.hidden = name[0] == '.';
        // Names are resolved against the open directory, and links are not followed, so a link to
        // a folder is listed as a non-directory and a walk by isDirectory cannot loop through it.
        struct statx sx {};
        if (::statx(dfd, de->d_name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MTIME | STATX_BTIME,
                    &sx) == 0) {
            entry.isDirectory = S_ISDIR(sx.stx_mode);
            // The returned mask tells whether the file system supplied a birth time; requesting it
            // does not guarantee it.
            entry.created = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec;
        } else {
            // Without statx data the entry is still listed, with created left at 0 and an unknown
            // type counted as not a directory.
            entry.isDirectory = de->d_type == DT_DIR;
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return TRUE;
}

BOOL ReadProfileString(const std::string& path, const std::string& section, const std::string& key,
                       std::string& value) {
    value.clear();
    std::string text;
    TextForm form;
    if (!LoadProfileText(path, text, form)) return FALSE;
    bool inSection = false;
    for (const std::string& line : SplitLines(text)) {
        std::string name, k, v;
        if (SectionOf(line, name)) {
            // Every header sets the flag anew, so a later section of the same name is searched
            // too, and the first matching key wins.
            inSection = EqualNoCase(name, section);
        } else if (inSection && KeyOf(line, k, v) && EqualNoCase(k, key)) {
            // The length test keeps a value of one lone quote from matching itself as both ends.
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            value = v;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value) {
    if (path.empty() || section.empty() || key.empty()) return FALSE;
    // A value with a line break would become a second line.
    if (value.find_first_of("\r\n") != std::string::npos) return FALSE;
    std::string text;
    TextForm form = TextForm::Ansi;
    std::vector<std::string> lines;
    std::error_code ec;
    // The link itself is tested, not its target, so a dangling link counts as existing; loading it
    // then fails and the link is left in place.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        if (!LoadProfileText(path, text, form)) return FALSE;  // never replace what we cannot read
        lines = SplitLines(text);
        // A plain ASCII file is written like a new one; a UTF-8 one stays UTF-8.
        if (form == TextForm::Utf8Plain && IsAscii(text)) form = TextForm::Ansi;
    }
    const std::string newLine = key + "=" + value;
    bool inSection = false, done = false;
    // Index of the section's header or its last non-blank line; npos means that the section was
    // not found.
    size_t lastOfSection = std::string::npos;
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        std::string name, k, v;
        if (SectionOf(lines[i], name)) {
            if (inSection) break;  // the section ends here without the key
            inSection = EqualNoCase(name, section);
            if (inSection) lastOfSection = i;
        } else if (inSection) {
            if (KeyOf(lines[i], k, v) && EqualNoCase(k, key)) {
                lines[i] = newLine;
                done = true;
            } else if (!TrimBlanks(lines[i]).empty()) {
                lastOfSection = i;
            }
        }
    }
    if (!done) {
        if (lastOfSection != std::string::npos) {
            // Inserting after the last non-blank line keeps the gap before the next section: in
            // "[A]", "x=1", "", "[B]" the index is 1 and the new line goes in at 2.
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastOfSection) + 1, newLine);
        } else {
            while (!lines.empty() && TrimBlanks(lines.back()).empty()) lines.pop_back();
            // Trailing blank lines are dropped first, so the new section directly follows the last
            // line with text.
            lines.push_back("[" + section + "]");
            lines.push_back(newLine);
        }
    }
    std::string out;
    // Every line gets CR LF, the last one included, so a file with LF ends is converted throughout
    // by a single write.
    for (const std::string& line : lines) out += line + "\r\n";
    std::string bytes = EncodeForm(out, form);
    return WriteFileAtomically(path, bytes.data(), bytes.size());
}

BOOL ReadInternetShortcutUrl(const std::string& path, std::string& url) {
    return ReadProfileString(path, "InternetShortcut", "URL", url);
}

// Changes only the URL line of an existing shortcut; an address containing a line break is refused
// with FALSE before the file is touched.
BOOL WriteInternetShortcutUrl(const std::string& path, const std::string& url) {
    return WriteProfileString(path, "InternetShortcut", "URL", url);
}
