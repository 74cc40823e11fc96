// Archives of one file: the note editor and the blog card keep a user's note
// as an archive holding one RTF file, and the backup window sends the blog
// tree and the favourites to the account server as an archive holding one
// file. Archives are standard zip files (stored or deflated entries).
//
// Archives come from the account server and from other users, so unpacking
// trusts nothing in them: the name of the entry never becomes a path (its
// bytes go to the path the caller gives), an archive must hold exactly one
// plain file (a second entry, a folder, a link or an encrypted entry is
// refused), the unpacked size is capped whatever the archive claims, and a
// damaged archive or a checksum mismatch is an error. The target is written
// through a temporary file in its folder and a rename, so it is either left
// as it was or replaced by the whole entry; never by part of it.
//
// Failures come back as FALSE with a message (GetErrorMessage); nothing is
// thrown.
#pragma once

#include <cstddef>
#include <string>

#include "platform/wintypes.h"

// The largest entry unpacked unless the caller says otherwise.
constexpr std::size_t kDefaultUnzipLimitBytes = std::size_t{64} << 20;

class CBaseZip {
public:
    virtual ~CBaseZip() = default;

    // Packs the source into an archive at target (CKXZip), or writes the
    // archive's one file to target (CKXUnzip). FALSE with a message when it
    // fails; the target is then as it was.
    virtual BOOL KXToZipFile(const std::string& target) = 0;
    // The reason of the last failure; empty after a success.
    const std::string& GetErrorMessage() const { return m_error; }

protected:
    BOOL Fail(const std::string& message) {
        m_error = message;
        return FALSE;
    }
    std::string m_error;
};

// Packs one file. The entry is named after the source's file name, so other
// zip tools show something sensible; this program never reads the name back.
class CKXZip : public CBaseZip {
public:
    explicit CKXZip(const std::string& sourcePath) : m_source(sourcePath) {}
    BOOL KXToZipFile(const std::string& target) override;

private:
    std::string m_source;
};

// Unpacks the one file of an archive.
class CKXUnzip : public CBaseZip {
public:
    explicit CKXUnzip(const std::string& archivePath,
                      std::size_t limitBytes = kDefaultUnzipLimitBytes)
        : m_archive(archivePath), m_limit(limitBytes) {}
    BOOL KXToZipFile(const std::string& target) override;

private:
    std::string m_archive;
    std::size_t m_limit;
};
