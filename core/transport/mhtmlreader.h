// Reading a saved web archive (a multipart/related message, as
// mhtmlwriter.h writes it and other programs do): its parts in order, each
// with the address it was saved from, its type and its decoded bytes. The
// file is the user's, but it may come from anywhere: nothing here trusts
// its headers beyond splitting and decoding them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

struct CWebArchivePart {
    std::string location;     // Content-Location as written; "" when none
    std::string contentType;  // Content-Type as written; "" when none
    std::string body;         // the bytes, transfer encoding undone
};

// The parts of the archive; FALSE (and parts empty) when the text is no
// multipart message with a boundary and at least one part.
BOOL ReadWebArchive(std::string_view text, std::vector<CWebArchivePart>& parts);

// The part that is the page: the first HTML part, else the first part; -1
// when there are none.
int WebArchivePageIndex(const std::vector<CWebArchivePart>& parts);
