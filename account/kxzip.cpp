/*
 * Packs one file into a zip and unpacks a zip of one file, using minizip. Both directions hold the
 * whole content in memory and touch the target last. CKXZip reads the source, writes the archive
 * to a temporary file beside the target and renames it. CKXUnzip first judges the entry by its
 * headers, then inflates it under the size limit, checks the result and hands the bytes to
 * WriteFileAtomically. Each run clears m_error first, and Fail sets it on the way out.
 */
#include "account/kxzip.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/atomicfile.h"

namespace {

// Entries of a zip made on Unix carry the file type in the high half of the
// external attributes.
constexpr unsigned kHostUnix = 3;
constexpr unsigned long kTypeMask = 0170000;
constexpr unsigned long kTypeRegular = 0100000;
// The MS-DOS attributes in the low byte, which zip tools of every host fill
// in: this bit marks a folder entry, with or without a "/" after its name.
constexpr unsigned long kDosDirectory = 0x10;

// "notes/a.rtf" gives "a.rtf"; a path ending in "/" leaves nothing, and "data" stands in so that
// the entry has a name.
std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() ? std::string("data") : name;
}

// A temporary file beside the target, made and closed; empty when it cannot
// be made.
std::string MakeTemporaryBeside(const std::string& target) {
    // mkstemp replaces the X's in place, so it needs a writable, terminated copy. Staying in the
    // target's folder keeps the later rename within one file system, where it replaces the target
    // in one step.
    std::string pattern = target + ".XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const int fd = mkstemp(buf.data());
    if (fd < 0) return std::string();
    close(fd);
    return std::string(buf.data());
}

bool ReadWholeFile(const std::string& path, std::string* bytes) {
    struct stat st {};
    // The type is checked before opening because a folder or a pipe may open as a stream without
    // giving usable content.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

BOOL CKXZip::KXToZipFile(const std::string& target) {
    m_error.clear();
    std::string bytes;
    if (!ReadWholeFile(m_source, &bytes)) return Fail("无法读取文件: " + m_source);
    const std::string temp = MakeTemporaryBeside(target);
    if (temp.empty()) return Fail("无法写入文件: " + target);

    bool ok = false;
    if (zipFile zf = zipOpen64(temp.c_str(), APPEND_STATUS_CREATE)) {
        zip_fileinfo info{};
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        info.tmz_date.tm_sec = local.tm_sec;
        info.tmz_date.tm_min = local.tm_min;
        info.tmz_date.tm_hour = local.tm_hour;
        info.tmz_date.tm_mday = local.tm_mday;
        info.tmz_date.tm_mon = local.tm_mon;
        info.tmz_date.tm_year = local.tm_year + 1900;
        // The mode 0100644 goes into the high 16 bits, the same half that CKXUnzip shifts down to
        // read the type.
        info.external_fa = (kTypeRegular | 0644) << 16;
        // Made on Unix (the high byte), so that the attributes above count.
        const uLong versionMadeBy = (kHostUnix << 8) | 20;
        // Negative window bits select raw deflate without a zlib header, as the zip format
        // requires. The last argument turns on zip64 sizes once the source reaches 0xFFFFFFFF
        // bytes.
        ok = zipOpenNewFileInZip4_64(zf, BaseName(m_source).c_str(), &info, nullptr, 0, nullptr, 0,
                                     nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS,
                                     DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, versionMadeBy,
                                     0, bytes.size() >= 0xFFFFFFFFu) == ZIP_OK;
        size_t done = 0;
        // minizip takes an unsigned length, so a larger size_t must be split: 2.5 MiB goes out as
        // 1, 1 and 0.5 MiB. An empty source skips the loop and still makes a valid entry of no
        // bytes.
        while (ok && done < bytes.size()) {
            const unsigned chunk =
                static_cast<unsigned>(std::min<size_t>(bytes.size() - done, 1u << 20));
            ok = zipWriteInFileInZip(zf, bytes.data() + done, chunk) == ZIP_OK;
            done += chunk;
        }
        // Both closes run even after a failed write, to release the handle. They also write the
        // entry's sizes and the central directory, so a failure here spoils the archive and must
        // clear ok.
        if (zipCloseFileInZip(zf) != ZIP_OK) ok = false;
        if (zipClose(zf, nullptr) != ZIP_OK) ok = false;
    }
    // The rename is tried only when the archive is complete; either failure removes the temporary
    // file.
    if (!ok || std::rename(temp.c_str(), target.c_str()) != 0) {
        std::remove(temp.c_str());
        return Fail("无法写入文件: " + target);
    }
    return TRUE;
}

BOOL CKXUnzip::KXToZipFile(const std::string& target) {
    m_error.clear();
    unzFile uf = unzOpen64(m_archive.c_str());
    if (!uf) return Fail("不是有效的压缩文件: " + m_archive);
    // Declared after the null check, so the archive is closed on each return below.
    struct CloseOnExit {
        unzFile f;
        ~CloseOnExit() { unzClose(f); }
    } closer{uf};

    unz_global_info64 global{};
    if (unzGetGlobalInfo64(uf, &global) != UNZ_OK) return Fail("压缩文件已损坏");
    if (global.number_entry != 1) return Fail("压缩文件必须只包含一个文件");
    if (unzGoToFirstFile(uf) != UNZ_OK) return Fail("压缩文件已损坏");
    unz_file_info64 info{};
    char name[512] = {};
    if (unzGetCurrentFileInfo64(uf, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
        return Fail("压缩文件已损坏");
    // The central directory may claim one entry while more follow it.
    if (unzGoToNextFile(uf) != UNZ_END_OF_LIST_OF_FILE) return Fail("压缩文件必须只包含一个文件");
    // unzOpenCurrentFile works on the current entry, so the first one is selected again; info was
    // read from it above.
    if (unzGoToFirstFile(uf) != UNZ_OK) return Fail("压缩文件已损坏");

    const std::string entry(name);
    if ((!entry.empty() && (entry.back() == '/' || entry.back() == '\\')) ||
        (info.external_fa & kDosDirectory))
        return Fail("压缩文件中没有文件");
    // The high half holds a Unix mode only when the host byte says so. Type 0 means that no type
    // was recorded and is accepted; a symbolic link (0120000) is refused.
    if ((info.version >> 8) == kHostUnix) {
        const unsigned long type = (info.external_fa >> 16) & kTypeMask;
        if (type != 0 && type != kTypeRegular) return Fail("压缩文件中的项目不是普通文件");
    }
    if (info.flag & 1) return Fail("不支持加密的压缩文件");
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
        return Fail("不支持的压缩方式");
    // Turns away an entry that admits to being too large before any of it is inflated; the loop
    // below counts the real bytes.
    if (info.uncompressed_size > m_limit) return Fail("压缩文件中的文件过大");

    if (unzOpenCurrentFile(uf) != UNZ_OK) return Fail("压缩文件已损坏");
    std::string bytes;
    std::vector<char> buf(64 * 1024);
    bool ok = true;
    for (;;) {
        // Returns the number of bytes read, 0 at the end of the entry and a negative value on an
        // error.
        const int n = unzReadCurrentFile(uf, buf.data(), static_cast<unsigned>(buf.size()));
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        // The sizes in the headers are the archive's word only.
        if (bytes.size() + static_cast<size_t>(n) > m_limit) {
            unzCloseCurrentFile(uf);
            return Fail("压缩文件中的文件过大");
        }
        bytes.append(buf.data(), static_cast<size_t>(n));
    }
    // The checksum is compared when the entry is closed after its last byte.
    if (unzCloseCurrentFile(uf) != UNZ_OK) ok = false;
    // The real length must also match the header. Only after this is the target touched.
    if (!ok || bytes.size() != info.uncompressed_size) return Fail("压缩文件已损坏");
    if (!WriteFileAtomically(target, bytes.data(), bytes.size()))
        return Fail("无法写入文件: " + target);
    return TRUE;
}
