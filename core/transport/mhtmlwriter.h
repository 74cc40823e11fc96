// Web archives: a page with the images, style sheets and frames it uses, in
// one MIME multipart/related file (RFC 2557) as browsers open them (.mht).
// Each part keeps its address (Content-Location), so the page's relative
// addresses still resolve inside the archive, and its bytes as served, with
// their own charset.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/transport/httpnetwork.h"
#include "platform/wintypes.h"

struct CMhtmlLimits {
    // Resources fetched besides the page.
    size_t maxParts = 300;
    // The bytes of every part together, and of one part.
    size_t maxTotalBytes = size_t{64} << 20;
    size_t maxPartBytes = size_t{16} << 20;
    // Frames inside frames: the page's own frames are depth 1.
    int maxFrameDepth = 3;
    // The whole archive; resources not reached by then are left out.
    long maxSeconds = 300;
};

struct CMhtmlReport {
    // Parts in the archive, the page included.
    size_t parts = 0;
    // "address (reason)" of every resource that is not in the archive.
    std::vector<std::string> missing;
};

// TRUE for an http or https address, the only kind an archive is made of
// (a feed's item link must not pack local files into an archive).
BOOL IsWebArchiveAddress(const std::string& url);
// TRUE for a file name that names a web archive (".mht", ".mhtml", any
// case).
BOOL IsWebArchiveFile(const std::string& path);

// Fetches the page and then the resources it uses, and builds the archive
// text (CR LF line ends). FALSE, with no text, when the address is not http
// or https or the page itself gives no reply or an error status. A resource
// that fails or passes a limit is named in an "X-Missing-Part" header of the
// archive and in the report; the archive is made all the same.
//
// Touches no window and no database, so it runs on a worker thread. The
// requests follow the network's options and offline switch.
BOOL BuildWebArchive(const CHttpNetwork& network, const std::string& url,
                     const std::string& subject, std::string* archive,
                     CMhtmlReport* report = nullptr, const CMhtmlLimits& limits = {});

// BuildWebArchive, written to the path atomically; on FALSE nothing is
// written and a file already at the path is left as it was.
BOOL SaveWebArchive(const CHttpNetwork& network, const std::string& url, const std::string& subject,
                    const std::string& path, CMhtmlReport* report = nullptr,
                    const CMhtmlLimits& limits = {});

// Where an archive of that title goes in the folder (ending in '/'): the
// title made a file name (CleanFileName), cut at a character boundary so
// that it fits one file name with ".mht" and a "(n)", then made unique
// (MakeUniqueFileName). "" when the title holds nothing but blanks.
std::string MakeWebArchivePath(const std::string& folder, const std::string& title);
