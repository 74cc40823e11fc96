/*
 * Turns download events and addresses into the texts and figures a user sees, and records a
 * finished file with its item. The counters take totals, offsets and block sizes, and derive
 * percentage, digits and speed from them. A proposed name is built from title and address,
 * cleaned, then cut to the byte limit. RecordDownloadedFile loads the item, has SetEnclosureFile
 * edit a copy of its enclosure text, and stores the result only if that worked.
 */
#include "media/download/mediadownloadmodel.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/files/filehelpers.h"
#include "core/storage/datastore.h"
#include "core/summary/summaryinfo.h"
#include "core/xml/xmldocument.h"
#include "platform/log.h"

namespace {

// Put back in front by SetEnclosureFile, which serializes the root element alone.
constexpr const char* kEnclosureProlog = "<?xml version='1.0' encoding='UTF-16'?>\r\n";

// Bytes of the UTF-8 text that make whole characters within the limit.
std::size_t CharBoundary(const std::string& s, std::size_t limit) {
    if (s.size() <= limit) return s.size();
    // s[at] is the first byte to be dropped. While it is a UTF-8 continuation byte the cut would
    // split a character, so it moves back: two three-byte characters with a limit of 4 are cut at
    // 3.
    std::size_t at = limit;
    while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
    return at;
}

}  // namespace

DownloadProtocol GetDownloadProtocol(const std::string& url) {
    std::size_t colon = url.find(':');
    // Without a scheme there is nothing to compare; "host:8080/a" does get one, "host", and ends
    // as unknown below.
    if (colon == std::string::npos || colon == 0) return kProtocolUnknown;
    std::string scheme = url.substr(0, colon);
    if (strcasecmp(scheme.c_str(), "http") == 0 || strcasecmp(scheme.c_str(), "https") == 0)
        return kProtocolHttp;
    if (strcasecmp(scheme.c_str(), "ftp") == 0) return kProtocolFtp;
    if (strcasecmp(scheme.c_str(), "mms") == 0 || strcasecmp(scheme.c_str(), "mmst") == 0)
        return kProtocolMms;
    if (strcasecmp(scheme.c_str(), "rtsp") == 0) return kProtocolRtsp;
    return kProtocolUnknown;
}

std::string DownloadFailureText(WPARAM reason, DownloadProtocol protocol) {
    // Reasons that carry a number are unpacked first; 0 means the reason carries none, and the
    // plain codes are left to the switch.
    if (const int status = DownloadFailureStatus(reason)) {
        const char* name = protocol == kProtocolFtp    ? "FTP"
                           : protocol == kProtocolRtsp ? "RTSP"
                           : protocol == kProtocolMms  ? "MMS"
                                                       : "HTTP";
        return std::string("服务器回答 ") + name + " " + std::to_string(status);
    }
    // The system's reason: a full disk, a folder that became read-only.
    if (const int err = DownloadFailureErrno(reason)) return ErrnoText("文件无法写入", err);
    switch (reason) {
        case DOWNLOAD_FAILED_REFUSED:
            return "连接被拒绝";
        case DOWNLOAD_FAILED_NO_RESPONSE:
            return "服务器没有响应";
        case DOWNLOAD_FAILED_NO_HOST:
            return "找不到服务器";
        case DOWNLOAD_FAILED_CUT:
            return "连接中断";
        case DOWNLOAD_FAILED_BAD_REPLY:
            return "服务器的回答有误";
        case DOWNLOAD_FAILED_FILE:
            return "文件无法写入";
        case DOWNLOAD_FAILED_OFFLINE:
            return "脱机工作";
        case DOWNLOAD_FAILED_PROXY:
            return "代理服务器拒绝了连接";
        default:
            return std::string();
    }
}

std::string FitDownloadFileName(const std::string& name) {
    if (name.size() <= kMaxDownloadNameBytes) return name;
    std::string ext;
    std::size_t dot = name.rfind('.');
    // An extension counts up to 16 bytes with its dot, and a leading dot starts none. A 300-byte
    // name ending in ".mp3" keeps 242 bytes of stem plus those 4, which is 246.
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= 16) ext = name.substr(dot);
    std::string stem = name.substr(0, name.size() - ext.size());
    stem.resize(CharBoundary(stem, kMaxDownloadNameBytes - ext.size()));
    return stem + ext;
}

std::string MakeDefaultDownloadName(const std::string& title, const std::string& url) {
    std::string name = title;
    // "big.bin?n=2" names the file big.bin.
    const std::string address = url.substr(0, url.find_first_of("?#"));
    std::size_t slash = address.rfind('/');
    if (slash != std::string::npos && slash > 0) name += "_" + address.substr(slash + 1);
    // Cleaning comes before the cut, so the limit holds for the final text.
    CleanFileName(name);
    return FitDownloadFileName(name);
}

std::string DownloadSpeedText(double kilobytes) {
    // Fractions are dropped, and a negative or NaN speed shows as 0.
    const long long whole = kilobytes > 0 ? static_cast<long long>(kilobytes) : 0;
    std::string text = std::to_string(whole) + "K";
    if (whole >= 10000) {
        // Five characters at most, so that the turned label stays clear of
        // the chart's limits.
        char buf[32];
        // 10240 KB gives "10.0M". From 100 megabytes on the decimal goes, and floor keeps 114.7 at
        // "114M" where the format would round up.
        const double mega = kilobytes / 1024.0;
        std::snprintf(buf, sizeof buf, mega < 100 ? "%.1fM" : "%.0fM",
                      mega < 100 ? mega : std::floor(mega));
        text = buf;
    }
    if (text.size() < 4) text.insert(0, 4 - text.size(), ' ');
    return text;
}

double DownloadChartUpper(double upper, double kilobytes) {
    // A limit of 0 or less starts at 128; a speed of 300 then doubles it to 256 and 512. The 1e12
    // bound ends the loop even for an infinite value.
    if (upper <= 0) upper = 128.0;
    while (kilobytes > upper && upper < 1e12) upper *= 2;
    return upper;
}

int CDownloadCounters::Percent() const {
    if (m_total == 0) return 0;
    // Computed in double, so received times 100 cannot overflow the 64-bit count.
    double p = static_cast<double>(m_received) * 100.0 / static_cast<double>(m_total);
    return p >= 99.0 ? 99 : static_cast<int>(p);
}

std::string CDownloadCounters::ReceivedDigits() const {
    if (m_total == 0) return std::to_string(m_received);
    // Ten zeros in front cover totals of up to eleven digits even when one digit was received; min
    // keeps the substr start from wrapping below 0 for longer totals.
    std::string digits = "0000000000" + std::to_string(m_received);
    std::size_t n = std::to_string(m_total).size();
    return digits.substr(digits.size() - std::min(n, digits.size()));
}

std::string CDownloadCounters::TakeSpeedSample(double seconds, double& kilobytes) {
    // Shorter than a tick's worth counts as a second, so that a sample
    // taken at once after a start does not multiply a few bytes.
    if (!(seconds > 0.001)) seconds = 1.0;
    // 307200 bytes over 2 seconds give 150. Only the per-sample count is reset afterwards; the
    // received total goes on.
    kilobytes = static_cast<double>(m_thisSecond) / 1024.0 / seconds;
    m_thisSecond = 0;
    return DownloadSpeedText(kilobytes);
}

BOOL SetEnclosureFile(std::string& myext, const std::string& url, const std::string& path) {
    if (myext.empty()) return FALSE;
    CXmlDocument doc;
    if (!doc.loadXML(myext)) return FALSE;
    bool found = false;
    for (const CXmlNode& e : doc.selectNodes("/EXT/ENCLOSURES/ENCLOSURE")) {
        std::string value;
        if (e.getAttribute("url", value) && value == url) {
            // The new text is made from doc further down, so the attribute set through e has to
            // reach doc itself.
            if (!e.setAttribute("file", path)) return FALSE;
            found = true;
            // When two enclosures have the same address, only the first gets the file.
            break;
        }
    }
    if (!found) return FALSE;
    myext = std::string(kEnclosureProlog) + doc.documentElement().xml();
    return TRUE;
}

BOOL RecordDownloadedFile(CDataStore& store, int itemId, const std::string& url,
                          const std::string& path) {
    if (itemId <= 0) return FALSE;
    CBlogItem item;
    item.id = itemId;
    BOOL exists = FALSE;
    // A failed query and an absent item end the same way, before anything is written.
    if (!store.GetItem(&item, &exists) || !exists) return FALSE;
    std::string myext = item.myext;
    if (!SetEnclosureFile(myext, url, path)) return FALSE;
    return store.SetItemExtra(myext, itemId);
}

BOOL WriteDownloadSummary(const std::string& path, const CBlogItem& item, const std::string& url) {
    CSummaryInfo info;
    info.title = item.title;
    // Credentials are stripped because this text is stored in the file and travels with it.
    info.subject = StripUrlCredentials(url);
    info.author = item.author;
    info.keywords = item.link;
    info.comments = item.description;
    info.created = CDataStore::FormatSqlDate(item.pubdate);
    return info.Write(path);
}

BOOL IsPlayableMediaFile(const std::string& path) {
    static const char* const kMedia[] = {"mp3",  "wav",  "wma", "ogg",  "oga", "opus", "flac",
                                         "m4a",  "aac",  "mid", "midi", "ra",  "ram",  "rm",
                                         "rmvb", "asf",  "wmv", "avi",  "mp4", "m4v",  "mov",
                                         "mpg",  "mpeg", "mkv", "webm", "ogv", "flv",  "3gp"};
    std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    // A dot before the last '/' belongs to a folder, so "/a.mp3/file" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return FALSE;
    std::string ext = path.substr(dot + 1);
    // The whole extension must match, in any letter case; a name ending in a dot has an empty one
    // and matches nothing.
    for (const char* m : kMedia)
        if (strcasecmp(ext.c_str(), m) == 0) return TRUE;
    return FALSE;
}
