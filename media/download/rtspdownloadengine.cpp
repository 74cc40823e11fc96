/*
 * Downloads a RealMedia stream into a partial file and can continue one that was broken off. Init
 * encodes and checks the address; the worker then opens a session, following redirects, writes the
 * file header and appends packet after packet. The packed position of the last packet written is
 * kept in the shared progress value and serves as the resume point. On a resume the file is
 * checked against the new session's header, and incoming packets are skipped until the saved one
 * turns up; if the check fails or the packet never comes, a second round starts from an empty
 * file.
 */
#include "media/download/rtspdownloadengine.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "media/download/realstream.h"
#include "platform/codepage.h"
#include "platform/log.h"

namespace {

// The first n bytes of a file, fewer when it is shorter.
std::string ReadHead(const std::string& path, std::size_t n) {
    std::string out(n, '\0');
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string();
    std::size_t got = 0;
    while (got < n) {
        ssize_t k = ::pread(fd, out.data() + got, n - got, static_cast<off_t>(got));
        // An error ends the read like the end of the file. The shorter result then fails the
        // comparison with the stream's header.
        if (k <= 0) break;
        got += static_cast<std::size_t>(k);
    }
    ::close(fd);
    out.resize(got);
    return out;
}

// The packets of a partial file that holds the header and whole packets
// after it: their count, their bytes and the last one. False when the
// packets do not end at the file's end.
struct CFilePackets {
    DWORD count = 0;
    std::uint64_t bytes = 0;
    std::string last;
};
// Steps from packet to packet by the length at bytes 2-3 of each head. A file of 1700 bytes with a
// 500-byte header and two 600-byte packets gives a count of 2 and 1200 bytes. The results mean
// something only when true is returned.
bool WalkFilePackets(const std::string& path, std::size_t headerLength, CFilePackets& out) {
    out = CFilePackets();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    const off_t size = ok ? st.st_size : 0;
    off_t at = static_cast<off_t>(headerLength), lastAt = -1;
    unsigned lastLength = 0;
    while (ok && at < size) {
        unsigned char head[4];
        ok = ::pread(fd, head, 4, at) == 4;
        unsigned length = (head[2] << 8) | head[3];
        // A length below the 12-byte head is refused, which also guarantees that the loop moves
        // forward; a packet reaching past the end of the file is a torn one.
        ok = ok && length >= RMFF_PACKET_HEADER_SIZE && at + static_cast<off_t>(length) <= size;
        lastAt = at;
        lastLength = length;
        at += length;
        ++out.count;
        out.bytes += length;
    }
    // A file with a header but no packet has no last packet to resume from, so it fails too.
    ok = ok && lastAt >= 0;
    if (ok) {
        out.last.resize(lastLength);
        ok = ::pread(fd, out.last.data(), lastLength, lastAt) == static_cast<ssize_t>(lastLength);
    }
    ::close(fd);
    return ok;
}

// The header's packet counts and data size were estimates from the
// description; a complete file gets the real ones, so that a player that
// goes by them plays every packet.
void WriteRealCounts(const std::string& path, const std::string& header) {
    // The file is walked again rather than counted during the download, because a resumed file
    // holds packets from earlier runs.
    CFilePackets packets;
    if (header.size() < RMFF_DATA_HEADER_SIZE || !WalkFilePackets(path, header.size(), packets))
        return;
    auto be32 = [](DWORD v) {
        std::string b(4, '\0');
        for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(v >> (24 - 8 * i));
        return b;
    };
    // The chunk's size includes its own 18-byte head: 1200 bytes of packets give 1218.
    const std::uint64_t dataSize = RMFF_DATA_HEADER_SIZE + packets.bytes;
    // RmffDumpHeader writes the DATA head last, so it starts 18 bytes before the header's end.
    const off_t data = static_cast<off_t>(header.size() - RMFF_DATA_HEADER_SIZE);
    // Offset 44: the .RMF chunk (18), PROP's tag, size and version (10), and the four DWORDs
    // before numPackets (16).
    const off_t propPackets = RMFF_FILE_HEADER_SIZE + 10 + 16;
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    const std::string count = be32(packets.count);
    const std::string size =
        be32(dataSize > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(dataSize));
    // In the DATA head the size follows the tag at 4, and the packet count follows size and
    // version at 10.
    bool ok = ::pwrite(fd, count.data(), 4, propPackets) == 4 &&
              ::pwrite(fd, size.data(), 4, data + 4) == 4 &&
              ::pwrite(fd, count.data(), 4, data + 10) == 4;
    (void)ok;  // the estimates stay where a write fails; the file is whole either way
    ::close(fd);
}

// Rebuilds the resume value from a stored packet head, so the packet needs at least 12 bytes;
// WalkFilePackets ensures that. Timestamp 1000, length 600, key frame, stream 0 gives 256000 + 96
// + 2 = 256098, as 600 & 0x3F is 24.
DWORD PackedPositionOf(const std::string& packet) {
    const auto* p = reinterpret_cast<const unsigned char*>(packet.data());
    DWORD timestamp = (static_cast<DWORD>(p[6]) << 24) | (p[7] << 16) | (p[8] << 8) | p[9];
    return RealPackedPosition(timestamp, (p[2] << 8) | p[3], (p[11] & 2) != 0, (p[4] << 8) | p[5]);
}

bool IsRealServer(const CRtspClient& rtsp) {
    std::string kind = rtsp.Server();
    std::string challenge;
    // The challenge line is consulted only when the server did not name itself.
    if (kind.empty()) kind = rtsp.FindAnswer("RealChallenge1", challenge) ? "Real" : "unknown";
    return kind.find("Real") != std::string::npos || kind.find("Helix") != std::string::npos;
}

}  // namespace

std::string RealEncodeSourceUrl(const std::string& url) {
    std::size_t hostStart = url.find("://");
    hostStart = hostStart == std::string::npos ? 0 : hostStart + 3;
    std::size_t pathStart = url.find('/', hostStart);
    if (pathStart == std::string::npos) pathStart = url.size();
    std::string head = url.substr(0, pathStart);
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The conversion to GBK comes before the escaping, so the escapes describe GBK bytes. A '%'
    // already present passes unchanged, which keeps escaped addresses from being escaped twice.
    for (unsigned char c : Utf8ToGbk(head + url.substr(pathStart))) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') {
            out.push_back('+');
        } else if (c >= 0x80 || c < 0x20 || c == 0x7F) {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// Connects, checks the kind of server and negotiates, once per address, until a header comes back
// or no redirect is left to follow. On failure it returns null with the reason in failure, which
// may be null itself.
std::unique_ptr<CRealSession> RealSessionStart(TcpCancel cancel, const std::string& url,
                                               const CTcpOptions& tcp, DWORD startPosition,
                                               WPARAM* failure) {
    WPARAM ignored = 0;
    WPARAM& why = failure ? *failure : ignored;
    why = DOWNLOAD_FAILED_UNKNOWN;
    auto session = std::make_unique<CRealSession>();
    std::string address = url;
    for (int redirects = 0;; ++redirects) {
        // A redirect gets a fresh client, and replacing the old one closes its connection.
        session->rtsp = std::make_unique<CRtspClient>(cancel, tcp);
        CRtspClient& rtsp = *session->rtsp;
        if (!rtsp.Connect(address)) {
            why = DownloadFailureOfErrno(errno);
            return nullptr;
        }
        if (!IsRealServer(rtsp)) {
            // No answer at all, or one of another kind of server.
            why =
                rtsp.LastStatus() == 0 ? DownloadFailureOfErrno(errno) : DOWNLOAD_FAILED_BAD_REPLY;
            return nullptr;
        }
        std::optional<CRmffHeader> header =
            RealNegotiateStreams(rtsp, REAL_BANDWIDTH, startPosition);
        if (header) {
            session->header = RmffDumpHeader(*header);
            if (session->header.size() > REAL_MAX_HEADER) {
                why = DOWNLOAD_FAILED_BAD_REPLY;
                return nullptr;
            }
            // An estimate, since the data size was computed from the description's average packet
            // size and packet count.
            session->total = header->data->size + session->header.size();
            return session;
        }
        const int status = rtsp.LastStatus();
        // Status 0 means no usable answer, so errno explains it; a status such as 404 is reported
        // as itself; a 2xx without a header means the content was unusable.
        why = status == 0                    ? DownloadFailureOfErrno(errno)
              : status < 200 || status > 299 ? DownloadFailedStatus(status)
                                             : DOWNLOAD_FAILED_BAD_REPLY;
        std::string location;
        // Only an rtsp address is followed (Connect refuses any other).
        if (redirects >= REAL_MAX_REDIRECTS || !rtsp.FindAnswer("Location", location) ||
            location.empty())
            return nullptr;
        address = location;
    }
}

// ---------------------------------------------------------------------------

// A trailer of 0 marks a file that holds no packet yet: it starts again.
CRtspDownloadEngine::CRtspDownloadEngine() : CStreamDownloadEngine(true) {}

CRtspDownloadEngine::~CRtspDownloadEngine() {
    // Called here, while the members of this class still exist.
    Stop();
}

BOOL CRtspDownloadEngine::Init(HWND owner, const std::string& url, const std::string& target, BOOL,
                               const std::string&, const std::string&) {
    InitCommon(owner, url, target);
    m_streamUrl = RealEncodeSourceUrl(url);
    CRtspUrl parts;
    if (!ParseRtspUrl(m_streamUrl, parts)) {
        // The empty address makes a worker started anyway end with the no-host failure.
        m_streamUrl.clear();
        return FALSE;
    }
    return TRUE;
}

DownloadWorker CRtspDownloadEngine::MakeWorker(BOOL) {
    // The worker captures copies, so it reads no member of the engine while it runs. Its copy of
    // the saved position is changed when a round has to start over.
    std::string url = m_streamUrl;
    CTcpOptions tcp = m_tcp;
    DWORD saved = SavedValue();
    auto progress = Progress();
    return [=](CMediaDownloadJob& job) mutable {
        TcpCancel cancel = &job.StopFlag();
        CStreamWorkerEnds ends(job, progress);
        if (url.empty()) return ends.Fail(DOWNLOAD_FAILED_NO_HOST, "no address");

        // These outlive a round, so a restart does not announce the total a second time.
        bool totalSent = false, offsetSent = false;
        // A second round starts afresh when the resume point never came.
        for (int round = 0; round < 2; ++round) {
            WPARAM why = DOWNLOAD_FAILED_UNKNOWN;
            std::unique_ptr<CRealSession> session = RealSessionStart(cancel, url, tcp, saved, &why);
            if (!session)
                return ends.Stopped() ? void()
                                      : ends.Fail(why, "no stream: " + DownloadFailureName(why));
            if (!totalSent) job.Notify(WM_DOWNLOAD_TOTAL, static_cast<WPARAM>(session->total));
            totalSent = true;

            bool skipping = false;
            // The file's last packet: the stream is written again from the
            // packet after it.
            std::string last;
            if (saved != 0) {
                // The file must hold this stream's header and whole packets
                // up to the saved one, or it starts again.
                job.WithPartial([&](const std::string& path) {
                    // The trailer must go first: the walk accepts only a file whose last packet
                    // ends at the file's end.
                    RemoveResumeTrailer(path);
                    CFilePackets packets;
                    skipping = ReadHead(path, session->header.size()) == session->header &&
                               WalkFilePackets(path, session->header.size(), packets) &&
                               PackedPositionOf(packets.last) == saved;
                    last = packets.last;
                });
                if (!skipping) {
                    // Ask again from the start: this session plays from the
                    // saved time.
                    saved = 0;
                    // Cleared at once, so that a stop before the next packet does not leave a
                    // resume point already found unusable.
                    progress->value.store(0);
                    continue;
                }
            } else {
                // The file is emptied before the header is appended, which leaves nothing of an
                // earlier attempt in front of it.
                if (!job.TruncatePartial(0)) return ends.FileFailed();
                job.Notify(WM_DOWNLOAD_OFFSET, 0);
                offsetSent = true;
                if (!job.Append(session->header.data(), session->header.size()))
                    return ends.FileFailed();
            }

            CRdtSource source = RdtSourceOf(*session->rtsp);
            std::string packet;
            BOOL end = FALSE;
            for (;;) {
                DWORD packed = 0;
                long n = RealReadRdtChunk(source, packet, end, packed);
                // Tested before the count, because the end marker also returns 0 bytes and would
                // look like a broken stream.
                if (end) break;
                if (n <= 0) return ends.Broken("reading the stream");
                if (job.IsStopped()) return void(ends.Stopped());
                // The position keeps only six bits of the length, so packets of 600 and 664 bytes
                // with the same time, stream and key flag share one value.
                if (skipping) {
                    // Everything up to the saved packet is in the file. Its
                    // bytes tell it from packets with the same position.
                    if (packed == saved && packet == last) skipping = false;
                    continue;
                }
                // Reported with the first new packet and before it is appended, so the offset is
                // the size the resumed file had.
                if (!offsetSent)
                    job.Notify(WM_DOWNLOAD_OFFSET, static_cast<WPARAM>(job.PartialSize()));
                offsetSent = true;
                if (!job.Append(packet.data(), packet.size())) return ends.FileFailed();
                // Stored after the append, so the resume point always names a packet that is in
                // the file.
                progress->value.store(packed);
            }
            // The header is needed after the session is released, so it is copied first.
            const std::string sessionHeader = session->header;
            session.reset();
            // The stream ended without the saved packet, so nothing was added and the next round
            // begins from zero.
            if (skipping) {
                saved = 0;
                progress->value.store(0);
                continue;
            }
            // Done only once the end marker has come, and before the job is declared complete.
            job.WithPartial([&](const std::string& path) { WriteRealCounts(path, sessionHeader); });
            return ends.Complete();
        }
        ends.Fail(DOWNLOAD_FAILED_BAD_REPLY, "the saved packet never came");
    };
}
