// A user's note as it is stored (tbl_User.mynote) and sent: a one-file
// archive of its RTF document. Packing and unpacking go through temporary
// files in the program's Temp folder made with mkstemps ("Note" + six
// random characters + ".tmp"); the archive beside it is the same path with
// only its ".tmp" ending changed to ".zip" (the path's letter case is kept).
// Both files are gone when a call returns, whatever happened.
#pragma once

#include <string>
#include <vector>

#include "core/text/richdocument.h"
#include "platform/wintypes.h"

// A temporary file made with mkstemps in folder (created when missing),
// deleted with the object, together with its ".zip" sibling.
class CNoteTempFile {
public:
    CNoteTempFile(const std::string& folder, const std::string& prefix);
    ~CNoteTempFile();
    CNoteTempFile(const CNoteTempFile&) = delete;
    CNoteTempFile& operator=(const CNoteTempFile&) = delete;

    bool Ok() const { return !m_path.empty(); }
    const std::string& Path() const { return m_path; }
    const std::string& ZipPath() const { return m_zipPath; }

    // ".tmp" at the end becomes ".zip"; nothing else of the path changes.
    static std::string ZipPathOf(const std::string& tmpPath);

private:
    std::string m_path;
    std::string m_zipPath;
};

// The program's temporary folder (GetTempDir), made when missing.
std::string NoteTempFolder();

// The archive of the note's RTF. FALSE with a reason when a file cannot be
// written or the packer fails; archive is then empty.
BOOL PackNoteArchive(const std::string& rtf, const std::string& tempFolder,
                     std::vector<BYTE>& archive, std::string& error);
// The RTF inside a stored or downloaded archive (size-capped, entry name
// ignored). FALSE with a reason when it does not unpack.
BOOL UnpackNoteArchive(const std::vector<BYTE>& archive, const std::string& tempFolder,
                       std::string& rtf, std::string& error);
// Unpacks and reads the note. An archive that does not unpack gives an
// empty document and FALSE; a damaged RTF gives what could be read and
// FALSE.
BOOL ReadNoteArchive(const std::vector<BYTE>& archive, const std::string& tempFolder,
                     CRichDocument& doc);
