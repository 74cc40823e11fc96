/*
 * Keeps a file's typed properties in one extended attribute and turns them into texts. A write
 * opens and locks the file, parses the stored set, lays the new texts over it and stores the
 * serialized result, all on one descriptor, so the lock spans the read and the write. A read goes
 * the other way: raw attribute, parsed set, one decoded value per id, its text, and last the field
 * that FieldOf picks. ParseSet and SerializeSet must agree on the byte layout, and both sides
 * share GetSetAttribute, whose ENODATA means no set yet rather than a failure.
 */
#include "core/summary/summaryinfo.h"
#include "platform/codepage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <vector>

namespace {

// The set is stored as one attribute value, so that a write replaces all of it
// at once: the format identifier, then for each property its id, type code and
// value length (32-bit little-endian each) followed by the value's bytes.
using PropertySet = std::map<UINT, std::pair<UINT, std::string>>;  // id -> (type, bytes)

// Low byte first whatever the host's byte order: 30 becomes 1E 00 00 00.
void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Does no bounds check: the caller makes sure that pos + 4 lies within the data. The cast through
// BYTE keeps a byte of 0x80 or more from being sign-extended over the higher ones.
std::uint32_t GetU32(const std::string& in, size_t pos) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<BYTE>(in[pos + i])) << (8 * i);
    return v;
}

// Takes up to eight bytes; missing high bytes count as zero, so two- and four-byte values go
// through it too.
std::uint64_t GetLE(const std::string& bytes) {
    std::uint64_t v = 0;
    for (size_t i = 0; i < bytes.size() && i < 8; ++i)
        v |= static_cast<std::uint64_t>(static_cast<BYTE>(bytes[i])) << (8 * i);
    return v;
}

// The map yields ids in ascending order, so equal sets give equal bytes. A title "abc" adds 15
// bytes after the identifier: 02 00 00 00, 1E 00 00 00, 03 00 00 00 and the three letters.
std::string SerializeSet(const PropertySet& set) {
    std::string out = FMTID_SummaryInformation;
    for (const auto& [id, value] : set) {
        PutU32(out, id);
        PutU32(out, value.first);
        PutU32(out, static_cast<std::uint32_t>(value.second.size()));
        out += value.second;
    }
    return out;
}

// FALSE for a value that is not a summary set of ours (then the file counts as
// having none).
bool ParseSet(const std::string& data, PropertySet& set) {
    const size_t head = std::strlen(FMTID_SummaryInformation);
    // Data shorter than the identifier compares unequal too, so pos below starts within the data.
    if (data.compare(0, head, FMTID_SummaryInformation) != 0) return false;
    size_t pos = head;
    while (pos < data.size()) {
        // pos never exceeds the size, so the subtraction cannot wrap; 12 is the size of the id,
        // type and length.
        if (data.size() - pos < 12) return false;
        UINT id = GetU32(data, pos);
        UINT type = GetU32(data, pos + 4);
        std::uint32_t len = GetU32(data, pos + 8);
        pos += 12;
        // The length comes from the file, so it is held against the bytes that remain before
        // substr uses it.
        if (data.size() - pos < len) return false;
        // An id that occurs twice keeps its later value. Entries stored before a FALSE return stay
        // in the set, so a caller must not use it then.
        set[id] = {type, data.substr(pos, len)};
        pos += len;
    }
    return true;
}

// Reads the attribute; returns 0, or the errno of the failure (ENODATA when the
// file has no set).
int GetSetAttribute(int fd, std::string& data) {
    // The size is asked first and the value read after it; the attribute can grow between the two
    // calls, hence the repeats.
    for (int attempt = 0; attempt < 4; ++attempt) {
        ssize_t size = fgetxattr(fd, SUMMARY_XATTR_NAME, nullptr, 0);
        if (size < 0) return errno;
        // The extra byte keeps the buffer from being empty: with a size of 0 fgetxattr would only
        // report the length and read nothing.
        std::vector<char> buf(static_cast<size_t>(size) + 1);
        ssize_t got = fgetxattr(fd, SUMMARY_XATTR_NAME, buf.data(), buf.size());
        if (got >= 0) {
            data.assign(buf.data(), static_cast<size_t>(got));
            return 0;
        }
        if (errno != ERANGE) return errno;  // ERANGE: it grew meanwhile, ask again
    }
    return ERANGE;
}

// A fixed-size value with the wrong byte count becomes Empty, which FormatProperty shows as an
// empty text. An unknown type keeps its code and carries no value.
CPropValue DecodeValue(UINT type, const std::string& bytes) {
    CPropValue v;
    v.type = type;
    switch (type) {
        case CPropValue::Empty:
        case CPropValue::Null:
            break;
        case CPropValue::Int16:
            if (bytes.size() != 2) v.type = CPropValue::Empty;
            // The narrowing cast restores the sign: FF FF reads as 65535 and becomes -1.
            v.intValue = static_cast<std::int16_t>(GetLE(bytes));
            break;
        case CPropValue::Int32:
            if (bytes.size() != 4) v.type = CPropValue::Empty;
            v.intValue = static_cast<std::int32_t>(GetLE(bytes));
            break;
        case CPropValue::Real32: {
            if (bytes.size() != 4) {
                v.type = CPropValue::Empty;
                break;
            }
            float f;
            std::memcpy(&f, bytes.data(), 4);
            v.realValue = f;
            break;
        }
        case CPropValue::Real64:
            if (bytes.size() != 8) {
                v.type = CPropValue::Empty;
                break;
            }
            std::memcpy(&v.realValue, bytes.data(), 8);
            break;
        case CPropValue::WideString:
            // Writing the bound as i + 1 avoids wrapping on an empty value and drops an odd last
            // byte. Units are low byte first: 2D 4E gives U+4E2D.
            for (size_t i = 0; i + 1 < bytes.size(); i += 2)
                v.wide.push_back(static_cast<char16_t>(static_cast<BYTE>(bytes[i]) |
                                                       (static_cast<BYTE>(bytes[i + 1]) << 8)));
            break;
        case CPropValue::Boolean:
            if (bytes.size() != 2) v.type = CPropValue::Empty;
            // Nonzero counts as true, so both 01 00 and FF FF do.
            v.boolValue = GetLE(bytes) != 0;
            break;
        case CPropValue::AnsiString:
            v.text = bytes;
            break;
        case CPropValue::FileTime:
            if (bytes.size() != 8) v.type = CPropValue::Empty;
            v.fileTime = GetLE(bytes);
            break;
        default:
            break;  // blobs, class ids and the like: no text form
    }
    return v;
}

// Joins surrogate pairs before encoding: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
std::string Utf16ToUtf8(const std::u16string& in) {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        char32_t c = in[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
            in[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;  // a lone surrogate
        }
        AppendUtf8(out, c);
    }
    return out;
}

// Opens the file and takes the lock that stands for the storage's exclusive
// (or deny-write) access; -1 when either fails.
int OpenLocked(const std::string& path, bool write) {
    // O_CLOEXEC matters for the lock as well: a flock lives until the last copy of its descriptor
    // is closed, so a program started meanwhile could otherwise keep it.
    int fd = ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    // LOCK_NB makes a busy file fail at once instead of blocking the caller. The lock is advisory
    // and holds off only those who take it too; closing the descriptor releases it.
    if (::flock(fd, (write ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

void FormatProperty(const CPropValue& value, std::string& text) {
    char buf[128];
    text.clear();
    switch (value.type) {
        case CPropValue::Int16:
        case CPropValue::Int32:
            std::snprintf(buf, sizeof buf, "%d", static_cast<int>(value.intValue));
            text = buf;
            break;
        case CPropValue::Real32:
        case CPropValue::Real64:
            std::snprintf(buf, sizeof buf, "%.2lf", value.realValue);
            text = buf;
            break;
        case CPropValue::WideString:
            text = Utf16ToUtf8(value.wide);
            break;
        case CPropValue::Boolean:
            text = value.boolValue ? "TRUE/YES" : "FALSE/NO";
            break;
        case CPropValue::AnsiString:
            text = value.text;
            break;
        case CPropValue::FileTime: {
            // 100-ns intervals from 1601 to 1970.
            constexpr std::uint64_t kUnixEpoch = 116444736000000000ULL;
            // A time before 1970 keeps the empty text.
            if (value.fileTime < kUnixEpoch) break;
            // Ten million intervals make a second: a value 10000000 above the epoch gives t = 1.
            time_t t = static_cast<time_t>((value.fileTime - kUnixEpoch) / 10000000ULL);
            struct tm lt;
            if (!localtime_r(&t, &lt)) break;
            static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
            // Hours 0 and 12 both show as 12, and 15 shows as 3.
            int hour12 = lt.tm_hour % 12 == 0 ? 12 : lt.tm_hour % 12;
            // 15:04:05 on 2 January 2006 gives "03:04.05 pm, Mon 01/02/2006".
            std::snprintf(buf, sizeof buf, "%02d:%02d.%02d %s, %s %02d/%02d/%d", hour12, lt.tm_min,
                          lt.tm_sec, lt.tm_hour < 12 ? "am" : "pm", kDays[lt.tm_wday],
                          lt.tm_mon + 1, lt.tm_mday, lt.tm_year + 1900);
            text = buf;
            break;
        }
        default:
            break;  // empty, null and types without a text form
    }
}

// ids and values must each hold count entries. The exclusive lock is held from reading the old set
// to storing the new one, so two writers using it cannot lose each other's properties.
BOOL WriteProperties(const std::string& path, int count, const UINT* ids,
                     const std::string* values) {
    int fd = OpenLocked(path, true);
    if (fd < 0) return FALSE;
    PropertySet set;
    std::string data;
    int err = GetSetAttribute(fd, data);
    if (err != 0 && err != ENODATA) {
        ::close(fd);  // no extended attributes here, or the set cannot be read
        return FALSE;
    }
    // ParseSet may have stored some entries before it gave up, hence the clear.
    if (err == 0 && !ParseSet(data, set)) set.clear();  // a damaged set is replaced
    // Replaces the type along with the value, so a property stored earlier as a file time becomes
    // a text.
    for (int i = 0; i < count; ++i) set[ids[i]] = {CPropValue::AnsiString, values[i]};
    std::string out = SerializeSet(set);
    // Flags of 0 create the attribute or replace it. The call also fails when the set outgrows
    // what the file system allows for an attribute.
    BOOL ok = fsetxattr(fd, SUMMARY_XATTR_NAME, out.data(), out.size(), 0) == 0;
    ::close(fd);
    return ok;
}

// Maps an id to a member of this object, so the pointer is valid as long as the object is. Read
// ids without a member give null, which callers must check.
std::string* CSummaryInfo::FieldOf(UINT id) {
    switch (id) {
        case PIDSI_TITLE:
            return &title;
        case PIDSI_SUBJECT:
            return &subject;
        case PIDSI_AUTHOR:
            return &author;
        case PIDSI_KEYWORDS:
            return &keywords;
        case PIDSI_COMMENTS:
            return &comments;
        case PIDSI_TEMPLATE:
            return &templateName;
        case PIDSI_LASTAUTHOR:
            return &lastAuthor;
        case PIDSI_REVNUMBER:
            return &revisionNumber;
        case PIDSI_EDITTIME:
            return &editTime;
        case PIDSI_LASTPRINTED:
            return &lastPrinted;
        case PIDSI_CREATE_DTM:
            return &created;
        case PIDSI_LASTSAVE_DTM:
            return &lastSaved;
        case PIDSI_WORDCOUNT:
            return &wordCount;
        case PIDSI_CHARCOUNT:
            return &charCount;
        case PIDSI_THUMBNAIL:
            return &thumbnail;
        case PIDSI_APPNAME:
            return &appName;
        case PIDSI_DOC_SECURITY:
            return &security;
        default:
            return nullptr;  // the page count is read but kept nowhere
    }
}

BOOL CSummaryInfo::Write(const std::string& path) {
    const UINT ids[] = {PIDSI_TITLE,    PIDSI_SUBJECT,  PIDSI_AUTHOR,
                        PIDSI_COMMENTS, PIDSI_KEYWORDS, PIDSI_CREATE_DTM};
    // Must stay in the order of ids above, with the count below matching both. Empty fields are
    // stored as well and replace what the file had.
    const std::string values[] = {title, subject, author, comments, keywords, created};
    return WriteProperties(path, 6, ids, values);
}

// Once a set has been parsed, a property missing from it empties its field; without a valid set
// the function returns before touching the fields.
BOOL CSummaryInfo::ReadProperties(int fd) {
    std::string data;
    PropertySet set;
    if (GetSetAttribute(fd, data) != 0 || !ParseSet(data, set)) return FALSE;
    for (UINT id = PIDSI_TITLE; id <= PIDSI_DOC_SECURITY; ++id) {
        std::string text;
        auto it = set.find(id);
        if (it != set.end()) FormatProperty(DecodeValue(it->second.first, it->second.second), text);
        if (std::string* field = FieldOf(id)) *field = text;
    }
    return TRUE;
}

BOOL CSummaryInfo::Read(const std::string& path) {
    int fd = OpenLocked(path, false);
    if (fd < 0) return FALSE;
    // Probe first: a file system without extended attributes has no property
    // storage at all, which differs from a file that merely has no set.
    std::string data;
    int err = GetSetAttribute(fd, data);
    if (err != 0 && err != ENODATA) {
        ::close(fd);
        return FALSE;
    }
    // Fetches the attribute again by itself. Its result is ignored because a file without a usable
    // set still counts as read.
    ReadProperties(fd);
    ::close(fd);
    return TRUE;
}
