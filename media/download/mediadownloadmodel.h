// What the media download window decides without a display: the protocol of
// an address, the proposed file name, the counters behind the progress bar,
// the byte count and the speed read-out, and what happens to the item and
// the file once a download is complete.
#pragma once

#include <cstdint>
#include <string>

#include "core/storage/records.h"
#include "media/download/downloadengine.h"
#include "platform/wintypes.h"

class CDataStore;

enum DownloadProtocol : int {
    kProtocolUnknown = -1,
    kProtocolHttp = 0,  // http and https
    kProtocolFtp = 1,
    kProtocolMms = 2,  // mms and mmst
    kProtocolRtsp = 3,
};

// By the text before the first ':' (any letter case); a ':' at the very
// start names nothing.
DownloadProtocol GetDownloadProtocol(const std::string& url);

// What the window says after "警告:下载出错,请重试!" for the reason of a
// WM_DOWNLOAD_FAILED: "连接被拒绝", "服务器没有响应", the status the server
// answered with its protocol's name ("HTTP 404"), "文件无法写入" with the
// system's reason, ...; empty when the reason is not known.
std::string DownloadFailureText(WPARAM reason, DownloadProtocol protocol);

// The longest file name the download window proposes or accepts, in bytes:
// room is kept for a "(n)" of a taken name and the partial file's ".kx"
// within the file system's 255.
constexpr std::size_t kMaxDownloadNameBytes = 255 - 3 - 6;

// Cuts a name to the limit on a character boundary, keeping a short
// extension.
std::string FitDownloadFileName(const std::string& name);

// The item's title, and "_" with the text after the address's last '/' when
// it has a '/' after its first character; made safe for a file name and cut
// to the limit. The address's query and fragment are no part of the name.
std::string MakeDefaultDownloadName(const std::string& title, const std::string& url);

// The speed read-out of kilobytes a second: "%dK", right-aligned in four
// characters; a figure of more digits is shown whole, and from 10000K on in
// megabytes ("9.8M", "114M").
std::string DownloadSpeedText(double kilobytes);
// The upper limit of the speed chart (KB a second) that shows the value: the
// current one, doubled as often as the value needs.
double DownloadChartUpper(double upper, double kilobytes);

// The five counters of one download and the texts made from them.
class CDownloadCounters {
public:
    void Reset() { *this = CDownloadCounters(); }
    void OnTotal(std::uint64_t total) { m_total = total; }
    void OnOffset(std::uint64_t offset) { m_received = offset; }
    void OnProgress(std::uint64_t bytes) {
        m_received += bytes;
        m_thisSecond += bytes;
    }

    // received x 100 / total, at most 99 while running; 0 without a total.
    int Percent() const;
    // The received count as digits, as many as the total has, leading zeros
    // kept (1234 of a five-digit total gives "01234"); without a total the
    // count as it is.
    std::string ReceivedDigits() const;
    // The speed since the last sample, which was seconds ago: the read-out
    // text (DownloadSpeedText) and the value in KB a second for the chart.
    // A timer that came late does not make the speed higher. The count
    // starts again at 0.
    std::string TakeSpeedSample(double seconds, double& kilobytes);

    std::uint64_t Total() const { return m_total; }
    std::uint64_t Received() const { return m_received; }
    std::uint64_t ThisSecond() const { return m_thisSecond; }
    bool finished = false;
    bool active = false;

private:
    std::uint64_t m_total = 0;
    std::uint64_t m_thisSecond = 0;
    std::uint64_t m_received = 0;
};

// Sets the file attribute of the enclosure whose url attribute is exactly
// the address (compared as text, never put into a path), and rewrites the
// enclosure document. FALSE when the document does not load or names no
// such enclosure; the text is then unchanged.
BOOL SetEnclosureFile(std::string& myext, const std::string& url, const std::string& path);

// Records the downloaded file in its item's enclosure document in the
// database. FALSE when the item or its enclosure is not found or the store
// fails.
BOOL RecordDownloadedFile(CDataStore& store, int itemId, const std::string& url,
                          const std::string& path);

// Writes the item's texts into the file's summary properties: title,
// subject (the address without credentials), author, keywords (the link),
// comments (the description) and the creation date.
BOOL WriteDownloadSummary(const std::string& path, const CBlogItem& item, const std::string& url);

// TRUE when the file's extension is one of the sound and video kinds the
// play button may open with the desktop's player; any other file is only
// shown in its folder, never opened or run.
BOOL IsPlayableMediaFile(const std::string& path);
