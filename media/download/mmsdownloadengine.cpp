/*
 * Downloads an ASF stream over one MMS connection and stores it as a header followed by
 * fixed-length packets. The worker from MakeWorker connects, exchanges the opening commands in a
 * fixed order, gathers the header, chooses the streams and appends packets until the server sends
 * its end command. The payload helpers supply the bytes of each command, while CMmsConnection
 * numbers and sends them and checks the framing of the answers. The packet length from the parsed
 * header fixes both the padding and the file size a resume must find. The shared progress value
 * counts the packets written and serves as the resume point.
 */
#include "media/download/mmsdownloadengine.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <random>

#include "media/download/curlurl.h"
#include "platform/log.h"

namespace {

constexpr unsigned char kGuidFileProperties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                   0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr unsigned char kGuidStreamProperties[16] = {
    0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11, 0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr unsigned char kGuidData[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                         0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr std::size_t kMaxStreams = 25;
constexpr std::size_t kDataObjectHead = 50;  // the Data Object's part of the header

constexpr DWORD kCmdConnect = 0x01;
constexpr DWORD kCmdTransport = 0x02;
constexpr DWORD kCmdOpenFile = 0x05;
constexpr DWORD kCmdHeader = 0x15;
constexpr DWORD kCmdStreams = 0x33;
constexpr DWORD kCmdStart = 0x07;
constexpr DWORD kCmdPing = 0x1B;
constexpr DWORD kCmdEnd = 0x1E;
constexpr DWORD kCmdOpenAnswer = 0x05;
constexpr DWORD kCmdReportIgnored = 0x11;

// Little-endian, read byte by byte, so p needs no alignment; the caller makes sure that four bytes
// are there.
DWORD GetU32(const unsigned char* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
           (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}
std::uint64_t GetU64(const unsigned char* p) {
    return static_cast<std::uint64_t>(GetU32(p)) |
           (static_cast<std::uint64_t>(GetU32(p + 4)) << 32);
}
unsigned GetU16(const unsigned char* p) {
    return p[0] | (p[1] << 8);
}

const unsigned char* Bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// One connection of a worker: framed reads and numbered commands.
class CMmsConnection {
public:
    // Takes over the descriptor: the destructor closes it, so every return of the worker after
    // this point releases the socket.
    CMmsConnection(int fd, TcpCancel cancel, int idleMs)
        : m_fd(fd), m_cancel(cancel), m_idle(idleMs) {}
    ~CMmsConnection() { TcpClose(m_fd); }
    int Fd() const { return m_fd; }

    bool Send(DWORD command, DWORD prefix1, DWORD prefix2, const std::string& payload) {
        std::string message = MmsBuildCommand(m_sequence++, command, prefix1, prefix2, payload);
        return TcpSend(m_cancel, m_fd, message.data(), message.size(), m_idle) ==
               static_cast<long>(message.size());
    }
    // All n bytes or false. A length of 0 succeeds without touching the socket, which packets that
    // are nothing but their 8-byte head depend on.
    bool Read(std::string& out, std::size_t n) {
        out.resize(n);
        return n == 0 || TcpRecv(m_cancel, m_fd, out.data(), n, m_idle) == static_cast<long>(n);
    }
    // The rest of a command message whose first 8 bytes were read; the
    // command number, 0 on a failure or a malformed message.
    DWORD ReadCommandRest(const std::string& first8) {
        if (first8.size() != 8 || GetU32(Bytes(first8)) != 1 ||
            GetU32(Bytes(first8) + 4) != MMS_MAGIC) {
            errno = EPROTO;
            return 0;
        }
        std::string lengthField;
        if (!Read(lengthField, 4)) return 0;
        const DWORD n = GetU32(Bytes(lengthField));
        // The command number sits 24 bytes into the rest; the bound is
        // written so that no length the server gives can wrap it.
        if (n < 24 || n > MMS_MAX_MESSAGE - 16) {
            errno = EPROTO;
            return 0;
        }
        std::string rest;
        // The length field counts from byte 16 of the message and 12 bytes are already read, hence
        // the 4 more. With no payload n is 32: 36 bytes are left, 48 in all. The minimum of 24
        // leaves 28 bytes, just enough for the command word at 24 to 27.
        if (!Read(rest, n + 4)) return 0;
        return GetU32(Bytes(rest) + 24) & 0xFFFF;
    }
    // One command answer, pings answered on the way.
    DWORD ReadAnswer() {
        // Returns the first command that is not a ping. The worker tests the result only for 0,
        // not for a particular number.
        for (;;) {
            std::string head;
            if (!Read(head, 8)) return 0;
            DWORD command = ReadCommandRest(head);
            if (command != kCmdPing) return command;
            if (!Send(kCmdPing, 0, 0, std::string())) return 0;
        }
    }

private:
    int m_fd;
    TcpCancel m_cancel;
    int m_idle;
    DWORD m_sequence = 0;
};

std::string AddressText(const CTcpAddress& a, int* port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (a.addr.ss_family == AF_INET) {
        auto* in = reinterpret_cast<const sockaddr_in*>(&a.addr);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text));
        if (port) *port = ntohs(in->sin_port);
    } else if (a.addr.ss_family == AF_INET6) {
        auto* in6 = reinterpret_cast<const sockaddr_in6*>(&a.addr);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof(text));
        if (port) *port = ntohs(in6->sin6_port);
    }
    return text;
}

}  // namespace

void MmsAppendU32(std::string& out, DWORD v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string MmsBuildCommand(DWORD sequence, DWORD command, DWORD prefix1, DWORD prefix2,
                            const std::string& payload) {
    DWORD L = static_cast<DWORD>(payload.size());
    DWORD L8 = (L + L % 8) / 8;
    std::string m;
    MmsAppendU32(m, 0x00000001);
    MmsAppendU32(m, MMS_MAGIC);
    MmsAppendU32(m, L + 32);
    MmsAppendU32(m, MMS_PROTOCOL);
    MmsAppendU32(m, L8 + 4);
    MmsAppendU32(m, sequence);
    MmsAppendU32(m, 0);
    MmsAppendU32(m, 0);
    MmsAppendU32(m, L8 + 2);
    MmsAppendU32(m, 0x00030000 | command);
    MmsAppendU32(m, prefix1);
    MmsAppendU32(m, prefix2);
    return m + payload;
}

std::string MmsMakeClientGuid() {
    std::random_device seed;
    std::mt19937 gen(seed());
    std::uniform_int_distribution<int> digit(0, 14);
    std::string g = "{";
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) g.push_back('-');
        int d = digit(gen);
        g.push_back(static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10));
    }
    return g + "}";
}

// Right for ASCII. A byte of 0x80 or more would become a character of its own, so the path, which
// is UTF-8, goes through MmsUtf8ToUtf16 instead.
std::string MmsBytesToUtf16(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

std::string MmsUtf8ToUtf16(const std::string& text) {
    std::string out;
    auto put = [&](unsigned u) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    };
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        unsigned cp = c;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (c >= 0x80 && extra == 0) extra = -1;
        // A stray continuation byte, or a sequence cut off by the end of the text, gives U+FFFD
        // and moves on by one byte.
        if (extra < 0 || i + extra >= text.size()) {
            cp = 0xFFFD;
            extra = 0;
        } else if (extra > 0) {
            // The mask keeps the lead byte's own bits: 0x1F, 0x0F or 0x07. E4 B8 AD gives 4, 0x38
            // and 0x2D, joined to U+4E2D.
            cp = c & (0x3F >> extra);
            for (int k = 1; k <= extra; ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        i += 1 + extra;
        // Beyond 16 bits a surrogate pair is needed: U+1F600 leaves 0xF600, whose parts 0x3D and
        // 0x200 give D83D DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 | (cp >> 10));
            put(0xDC00 | (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

std::string MmsPayloadConnect(const std::string& guid, const std::string& serverAddress) {
    std::string text = "NSPlayer/7.0.0.1956; " + guid + "; Host: " + serverAddress;
    return MmsBytesToUtf16(std::string("\x1C\x03", 2) + text) + std::string(4, '\0');
}

std::string MmsPayloadTransport(const std::string& localAddress, int localPort) {
    // The explicit lengths are needed: built from a plain literal, the string would stop at its
    // first zero byte.
    std::string text = std::string("\x02\x00", 2) + "\\\\" + localAddress + "\\TCP\\" +
                       std::to_string(localPort) + std::string("\0\0", 2);
    return std::string(8, '\0') + MmsBytesToUtf16(text);
}

std::string MmsPayloadOpenFile(const std::string& path) {
    return std::string(8, '\0') + MmsUtf8ToUtf16(path) + std::string(4, '\0');
}

std::string MmsPayloadHeaderRequest() {
    std::string p(40, '\0');
    p[32] = 2;
    return p;
}

std::string MmsPayloadStreams(const std::vector<int>& streams) {
    std::string p(2, '\0');
    // Starts at 1 because streams[0] travels in the command's second prefix, right before this
    // payload. For streams 1 and 2 the bytes from that prefix on are FF FF 01 00, 00 00, FF FF 02
    // 00 00 00 and six zeros, so the two leading zeros here finish the first entry.
    for (std::size_t i = 1; i < streams.size(); ++i) {
        p += "\xFF\xFF";
        p.push_back(static_cast<char>(streams[i] & 0xFF));
        p += std::string(3, '\0');
    }
    return p + std::string(6, '\0');
}

std::string MmsPayloadStart(BOOL resume, DWORD firstPacket) {
    std::string p(24, '\0');
    // Bytes 8 to 15 stay FF for a fresh start. A resume overwrites only 12 to 15: packet 300
    // becomes 2C 01 00 00.
    std::memset(&p[8], 0xFF, 8);
    if (resume) {
        std::string v;
        MmsAppendU32(v, firstPacket);
        p.replace(12, 4, v);
    }
    p[20] = 0x04;
    return p;
}

BOOL MmsParseAsfHeader(const std::string& header, CAsfHeaderInfo& info) {
    info = CAsfHeaderInfo();
    const unsigned char* h = Bytes(header);
    const std::size_t n = header.size();
    bool haveFile = false;
    // Skips the 30-byte head of the ASF Header Object. Each object then needs 24 bytes in range
    // for its GUID and size.
    for (std::size_t at = 30; at + 24 <= n;) {
        std::uint64_t size = GetU64(h + at + 16);
        // A size below 24 could not cover the object's own head, and 0 would keep the loop in
        // place. The walk ends and what was found so far decides.
        if (size < 24) break;
        if (std::memcmp(h + at, kGuidData, 16) == 0) {
            // Its packets follow the header: only its head is here.
            if (size > static_cast<std::uint64_t>(INT64_MAX)) return FALSE;
            info.dataSize = static_cast<std::int64_t>(size);
            break;
        }
        // The subtraction cannot wrap because the loop holds at + 24 <= n, whereas at + size
        // could.
        if (size > n - at) return FALSE;  // runs past the header
        if (std::memcmp(h + at, kGuidFileProperties, 16) == 0) {
            if (size < 96) return FALSE;
            info.packetLength = GetU32(h + at + 92);
            haveFile = true;
        } else if (std::memcmp(h + at, kGuidStreamProperties, 16) == 0) {
            if (size < 74) return FALSE;
            // The low seven bits; the top bit marks encrypted content.
            int number = static_cast<int>(GetU16(h + at + 72) & 0x7F);
            if (info.streams.size() < kMaxStreams) info.streams.push_back(number);
        }
        at += static_cast<std::size_t>(size);
    }
    return haveFile && info.packetLength > 0 && info.packetLength <= MMS_MAX_PACKET ? TRUE : FALSE;
}

BOOL ParseMmsUrl(const std::string& url, CMmsUrl& out) {
    out = CMmsUrl();
    CCurlUrl parsed;
    if (!parsed.SetWithScheme(url, "mms") && !parsed.SetWithScheme(url, "mmst")) return FALSE;
    // The host is followed by a path, be it empty.
    if (url.find('/', url.find("://") + 3) == std::string::npos) return FALSE;
    out.host = parsed.Host();
    out.port = parsed.Port(1755);
    out.path = parsed.AfterHost();
    return out.port > 0 && !out.host.empty() && out.path.size() <= 1000 ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------

CMmsDownloadEngine::CMmsDownloadEngine() : CStreamDownloadEngine(false) {}

CMmsDownloadEngine::~CMmsDownloadEngine() {
    Stop();
}

BOOL CMmsDownloadEngine::Init(HWND owner, const std::string& url, const std::string& target, BOOL,
                              const std::string&, const std::string&) {
    InitCommon(owner, url, target);
    m_guid = MmsMakeClientGuid();
    if (!ParseMmsUrl(url, m_address)) {
        // The parse can fail with the host already filled in; an empty host makes a worker stop at
        // once.
        m_address = CMmsUrl();
        return FALSE;
    }
    return TRUE;
}

// The worker captures copies and the progress handle, not the engine, so later setter calls reach
// only the next worker. The unnamed argument is ignored: whether to resume comes from
// ResumedFromTrailer.
DownloadWorker CMmsDownloadEngine::MakeWorker(BOOL) {
    CMmsUrl address = m_address;
    CTcpOptions tcp = m_tcp;
    std::string guid = m_guid;
    DWORD first = SavedValue();
    bool resumed = ResumedFromTrailer();
    auto progress = Progress();
    return [=](CMediaDownloadJob& job) {
        TcpCancel cancel = &job.StopFlag();
        CStreamWorkerEnds ends(job, progress);
        if (address.host.empty()) return ends.Fail(DOWNLOAD_FAILED_NO_HOST, "no host");
        int fd = TcpConnect(cancel, address.host, address.port, tcp);
        if (fd < 0) return ends.Broken("connect");
        CMmsConnection c(fd, cancel, tcp.idleTimeoutMs);

        CTcpAddress peer, local{};
        int localPort = 0;
        local.length = sizeof(local.addr);
        TcpPeerAddress(fd, peer);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local.addr), &local.length);
        std::string localText = AddressText(local, &localPort);

        // The chain stops at the first step that fails. No answer is awaited after the header
        // request, because the loop below sorts out whatever arrives next.
        if (!c.Send(kCmdConnect, 0, 0x0004000B,
                    MmsPayloadConnect(guid, AddressText(peer, nullptr))) ||
            !c.ReadAnswer() ||
            !c.Send(kCmdTransport, 0, 0, MmsPayloadTransport(localText, localPort)) ||
            !c.ReadAnswer() || !c.Send(kCmdOpenFile, 0, 0, MmsPayloadOpenFile(address.path)) ||
            !c.ReadAnswer() || !c.Send(kCmdHeader, 1, 0, MmsPayloadHeaderRequest()))
            return ends.Broken("opening the stream");

        // The header: header packets, with pings and reports between them.
        std::string header;
        for (;;) {
            std::string pre;
            if (!c.Read(pre, 8)) return ends.Broken("reading the header");
            const unsigned char* p = Bytes(pre);
            // Byte 4 tells the two framings apart: a packet has its type there, 0x02 for header
            // data, while a command has 0xCE, the first byte of the magic.
            if (p[4] == 0x02) {
                unsigned len = GetU16(p + 6);
                std::string part;
                // len counts its own 8 bytes; without the lower bound the unsigned subtraction
                // would wrap.
                if (len < 8 || header.size() + (len - 8) > MMS_MAX_HEADER) {
                    errno = EPROTO;
                    return ends.Broken("reading the header");
                }
                if (!c.Read(part, len - 8)) return ends.Broken("reading the header");
                header += part;
                // The header is complete when it ends in 01 01, the last bytes of the ASF Data
                // Object's 50-byte head. The collected bytes are tested, so the pair may be split
                // between two packets.
                if (header.size() >= 2 && header[header.size() - 1] == 1 &&
                    header[header.size() - 2] == 1)
                    break;
                continue;
            }
            DWORD command = c.ReadCommandRest(pre);
            if (command == kCmdPing) {
                if (!c.Send(kCmdPing, 0, 0, std::string())) return ends.Broken("answering a ping");
            } else if (command != kCmdReportIgnored) {
                if (command != 0) errno = EPROTO;
                return ends.Broken("reading the header");
            }
        }
        CAsfHeaderInfo info;
        // At least one stream is required because streams[0] is used below.
        if (!MmsParseAsfHeader(header, info) || info.streams.empty())
            return ends.Fail(DOWNLOAD_FAILED_BAD_REPLY, "the stream's header is not usable");
        // Held in 64 bits so that file offsets do not wrap: 70000 packets of 65536 bytes already
        // exceed 32 bits.
        const std::int64_t packetLength = info.packetLength;
        // The object's size includes its 50-byte head, which the header holds as well: a header of
        // 5000 bytes and a size of 1000050 give a total of 1005000. Without a Data Object the size
        // is -1 and no total is sent.
        if (info.dataSize >= static_cast<std::int64_t>(kDataObjectHead))
            job.Notify(WM_DOWNLOAD_TOTAL,
                       static_cast<WPARAM>(header.size() + info.dataSize - kDataObjectHead));

        DWORD streamsPrefix = 0xFFFF | (static_cast<DWORD>(info.streams[0]) << 16);
        if (!c.Send(kCmdStreams, static_cast<DWORD>(info.streams.size()), streamsPrefix,
                    MmsPayloadStreams(info.streams)) ||
            !c.ReadAnswer())
            return ends.Broken("choosing the streams");

        // The file holds the header and whole packets; a resumed one must
        // be exactly that, or it starts again.
        DWORD from = first;
        bool resume = resumed;
        if (resume) {
            // The trailer goes before the size is taken, or its bytes would count as data.
            job.WithPartial([](const std::string& path) { RemoveResumeTrailer(path); });
            std::int64_t expected = static_cast<std::int64_t>(header.size()) + from * packetLength;
            std::int64_t size = job.PartialSize();
            // Bytes past the last counted packet are cut off; a shorter file lacks packets and
            // starts again. A 5000-byte header and 3 packets of 1400 bytes must give 9200.
            if (size > expected)
                job.TruncatePartial(expected);
            else if (size < expected)
                resume = false;
        }
        if (!resume) {
            from = 0;
            // Without the reset, new packets would be added to the old count.
            progress->value.store(0);
            // The offset counts the header.
            if (!job.TruncatePartial(0) || !job.Append(header.data(), header.size(), false))
                return ends.Fail(DOWNLOAD_FAILED_FILE,
                                 ErrnoText("writing the partial file", errno));
        }
        job.Notify(WM_DOWNLOAD_OFFSET, static_cast<WPARAM>(job.PartialSize()));
        if (!c.Send(kCmdStart, 1, streamsPrefix, MmsPayloadStart(resume, from)))
            return ends.Broken("starting the stream");

        std::string packet;
        for (;;) {
            std::string pre;
            if (!c.Read(pre, 8)) return ends.Broken("reading the stream");
            const unsigned char* p = Bytes(pre);
            if (p[4] == 0x04 || p[4] == 0x02) {
                unsigned len = GetU16(p + 6);
                if (len < 8 || len - 8 > packetLength) {
                    errno = EPROTO;
                    return ends.Broken("reading the stream");
                }
                if (!c.Read(packet, len - 8)) return ends.Broken("reading the stream");
                if (p[4] == 0x02) continue;  // a header again: already written
                // The padding puts packet k at the header size plus k times the packet length,
                // which the resume arithmetic relies on.
                packet.resize(static_cast<std::size_t>(packetLength), '\0');
                if (job.IsStopped()) return void(ends.Stopped());
                if (!job.Append(packet.data(), packet.size())) return ends.FileFailed();
                // Counted only after the append succeeds, so a packet that failed to be written is
                // never counted.
                progress->value.fetch_add(1);
                continue;
            }
            DWORD command = c.ReadCommandRest(pre);
            if (command == kCmdPing) {
                if (!c.Send(kCmdPing, 0, 0, std::string())) return ends.Broken("answering a ping");
            } else if (command == kCmdEnd) {
                // The end command is the only way to completion; a connection that closes early
                // fails in Read.
                return ends.Complete();
            } else if (command != kCmdOpenAnswer && command != kCmdReportIgnored) {
                if (command != 0) errno = EPROTO;
                return ends.Broken("reading the stream");
            }
        }
    };
}
