/*
 * Converts a note between RTF text and archive bytes by way of two sibling temporary files.
 * Packing writes the RTF to the ".tmp" file, archives it into the ".zip" one and reads that back;
 * unpacking runs the other way, and ReadNoteArchive then parses the RTF. A local CNoteTempFile
 * owns both names, so each early return also removes the files.
 */
#include "account/notearchive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "account/kxzip.h"
#include "core/files/filehelpers.h"
#include "core/files/installdir.h"
#include "core/text/rtfcodec.h"

namespace {

// The largest note RTF unpacked (notes are a few kilobytes; pictures make
// them larger, never this large).
constexpr std::size_t kNoteUnzipLimit = std::size_t{16} << 20;

}  // namespace

// The mkdir result is ignored, since the folder usually exists; a folder that cannot be used shows
// when mkstemps fails. Both paths then stay empty, Ok gives false and the destructor deletes
// nothing.
CNoteTempFile::CNoteTempFile(const std::string& folder, const std::string& prefix) {
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    ::mkdir(dir.c_str(), 0700);
    std::string pattern = dir + prefix + "XXXXXX.tmp";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // mkstemps writes the random characters into the buffer, so it needs a writable, terminated
    // copy. The 4 is the length of ".tmp", which it leaves alone.
    const int fd = ::mkstemps(buf.data(), 4);
    if (fd < 0) return;
    ::close(fd);
    m_path = buf.data();
    m_zipPath = ZipPathOf(m_path);
}

// The archive may never have been made; unlink then just fails, and that is ignored.
CNoteTempFile::~CNoteTempFile() {
    if (!m_path.empty()) ::unlink(m_path.c_str());
    if (!m_zipPath.empty()) ::unlink(m_zipPath.c_str());
}

std::string CNoteTempFile::ZipPathOf(const std::string& tmpPath) {
    const std::string ending = ".tmp";
    // The size test comes first, or the subtraction would wrap for a path shorter than 4
    // characters.
    if (tmpPath.size() >= ending.size() &&
        tmpPath.compare(tmpPath.size() - ending.size(), ending.size(), ending) == 0)
        return tmpPath.substr(0, tmpPath.size() - ending.size()) + ".zip";
    return tmpPath + ".zip";
}

std::string NoteTempFolder() {
    return PrepareTempDir();
}

BOOL PackNoteArchive(const std::string& rtf, const std::string& tempFolder,
                     std::vector<BYTE>& archive, std::string& error) {
    archive.clear();
    CNoteTempFile temp(tempFolder, "Note");
    if (!temp.Ok()) {
        error = "cannot create a temporary file in " + tempFolder;
        return FALSE;
    }
    if (!WriteBytesToFile(temp.Path(), rtf.data(), rtf.size())) {
        error = "cannot write " + temp.Path();
        return FALSE;
    }
    CKXZip zip(temp.Path());
    if (!zip.KXToZipFile(temp.ZipPath())) {
        error = zip.GetErrorMessage();
        return FALSE;
    }
    // An archive of no bytes counts as a failure, as UnpackNoteArchive would refuse it later.
    if (!ReadFileToBytes(temp.ZipPath(), archive) || archive.empty()) {
        archive.clear();
        error = "cannot read " + temp.ZipPath();
        return FALSE;
    }
    return TRUE;
}

BOOL UnpackNoteArchive(const std::vector<BYTE>& archive, const std::string& tempFolder,
                       std::string& rtf, std::string& error) {
    rtf.clear();
    if (archive.empty()) {
        error = "the note is empty";
        return FALSE;
    }
    CNoteTempFile temp(tempFolder, "Note");
    if (!temp.Ok()) {
        error = "cannot create a temporary file in " + tempFolder;
        return FALSE;
    }
    if (!WriteBytesToFile(temp.ZipPath(), archive.data(), archive.size())) {
        error = "cannot write " + temp.ZipPath();
        return FALSE;
    }
    // The cap is 16 << 20, or 16777216 bytes. Here KXToZipFile takes the path to unpack to, which
    // is the empty file mkstemps made.
    CKXUnzip unzip(temp.ZipPath(), kNoteUnzipLimit);
    if (!unzip.KXToZipFile(temp.Path())) {
        error = unzip.GetErrorMessage();
        return FALSE;
    }
    std::vector<BYTE> bytes;
    if (!ReadFileToBytes(temp.Path(), bytes)) {
        error = "cannot read " + temp.Path();
        return FALSE;
    }
    rtf.assign(bytes.begin(), bytes.end());
    return TRUE;
}

BOOL ReadNoteArchive(const std::vector<BYTE>& archive, const std::string& tempFolder,
                     CRichDocument& doc) {
    // Cleared before unpacking, so a failure there leaves no earlier note in doc. The reason for
    // the failure is dropped.
    doc.Clear();
    std::string rtf, error;
    if (!UnpackNoteArchive(archive, tempFolder, rtf, error)) return FALSE;
    return ReadRtf(rtf, doc);
}
