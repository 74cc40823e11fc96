// Scripted media servers of our own for the stream downloads (no MMS or
// RealMedia server exists in Debian), on loopback: an MMS server that
// streams the ASF fixture (its header in header packets, the data packets
// without their zero padding, pings between them, every message cut into
// pieces of a chosen size), and an RTSP server that describes the RealMedia
// fixture and streams its packets as RDT packets interleaved on the RTSP
// connection, with a request of its own among them, at a chosen pace, and
// with the refusals and faults its script names. Header-only.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopbackserver.h"
#include "media/download/mmsdownloadengine.h"
#include "testfiles.h"

namespace qvtest {

// Base64 of the bytes (RFC 4648, with padding).
inline std::string Base64(const std::string& bytes) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each three bytes become a 24-bit number read as four groups of six bits; absent bytes count
    // as zero and show as '='. The single byte "M" (0x4D) gives v = 0x4D0000, so groups 19 and 16,
    // and "TQ==".
    for (size_t i = 0; i < bytes.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
    }
    return out;
}

// Big-endian fields of the stream formats.
inline DWORD Be32(const std::string& s, size_t at) {
    // Read as unsigned char so that bytes from 0x80 up do not turn negative. Four bytes must exist
    // from `at` on; there is no range check here.
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + at;
    return (static_cast<DWORD>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
inline unsigned Be16(const std::string& s, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + at;
    return (p[0] << 8) | p[1];
}

// A fixture of tests/media/fixtures.
inline std::string MediaFixture(const std::string& name) {
    return testfiles::ReadAll(testfiles::TestData() / "media" / "fixtures" / name);
}

// Little-endian counterpart of Be32, for the ASF file and the MMS messages: 10 27 00 00 reads as
// 10000. It needs four bytes from `at` on.
inline DWORD U32(const std::string& s, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + at;
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24);
}

// The fixture split as a server streams it.
struct CAsfFixture {
    std::string header;
    std::vector<std::string> packets;
    // When the data GUID is not found, both members stay empty.
    CAsfFixture() {
        std::string file = MediaFixture("clip.asf");
        // The length is given because the GUID holds zero bytes, at which a plain C string would
        // end.
        const std::string dataGuid(
            "\x36\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
        size_t at = file.find(dataGuid);
        if (at == std::string::npos) return;
        // The ASF data object opens with 50 bytes of its own (GUID, size, file id, packet count,
        // two reserved bytes). They belong to the header, so the first packet starts right behind
        // them.
        header = file.substr(0, at + 50);
        // The packet count is a 64-bit field 40 bytes into the data object; its low half is read.
        DWORD count = U32(file, at + 40);
        // Packets in this fixture have a fixed size of 1500 bytes: packet 2 starts 3000 bytes
        // after the header.
        for (DWORD i = 0; i < count; ++i)
            packets.push_back(file.substr(header.size() + i * 1500, 1500));
    }
    // The file up to its first n packets, with the zero padding that CScriptedMms strips before
    // sending. n must not exceed packets.size().
    std::string Whole(size_t n) const {
        std::string s = header;
        for (size_t i = 0; i < n; ++i) s += packets[i];
        return s;
    }
};

// One command message of the client, as CScriptedMms::Serve took it apart.
struct CSentCommand {
    DWORD command;
    DWORD prefix1, prefix2;
    std::string payload;
};

struct CMmsScript {
    size_t chunk = 0;  // send in pieces of this size (0: whole)
    int dripMs = 0;    // pause before each data packet
    // Packet 3 gets 2000 bytes added, which makes it longer than the 1500 bytes of a packet
    // whatever its own data.
    bool hostileLength = false;
    // When set, the answer to the first command is only the head of a
    // command message (12 bytes) with this length field.
    DWORD commandLength = 0;
};

class CScriptedMms {
public:
    // The fixture is kept by reference and must outlive this object; the script is copied.
    CScriptedMms(const CAsfFixture& asf, CMmsScript script)
        : m_asf(asf),
          m_script(script),
          m_server([this](int fd, CLoopbackServer& s) { Serve(fd, s); }) {}
    std::string Url(const std::string& scheme, const std::string& path) const {
        return scheme + "://127.0.0.1:" + std::to_string(m_server.Port()) + "/" + path;
    }
    // Returns a copy made under the lock, so a test can look at it while Serve goes on adding
    // commands.
    std::vector<CSentCommand> Commands() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_commands;
    }

private:
    bool Send(int fd, const std::string& bytes) {
        if (!m_script.chunk) return CLoopbackServer::SendAll(fd, bytes);
        // With a chunk of 1000, a message of 1508 bytes goes out as 1000 and 508 bytes, so the
        // client may have to join several reads into one message.
        for (size_t at = 0; at < bytes.size(); at += m_script.chunk)
            if (!CLoopbackServer::SendAll(fd, bytes.substr(at, m_script.chunk))) return false;
        return true;
    }
    bool Answer(int fd, DWORD command) {
        return Send(fd, MmsBuildCommand(0, command, 1, 0, std::string(8, '\0')));
    }
    // Puts the 8-byte head before a header or data packet: the kind in byte 4, the length in bytes
    // 6 and 7, low byte first. The length counts the head too: a body of 1500 gives 1508 = 0x05E4,
    // sent as E4 05. Two bytes hold it, so a body can have at most 65,527 bytes.
    static std::string Packet(int kind, const std::string& body) {
        std::string pre(8, '\0');
        pre[4] = static_cast<char>(kind);
        size_t len = body.size() + 8;
        pre[6] = static_cast<char>(len & 0xFF);
        pre[7] = static_cast<char>(len >> 8);
        return pre + body;
    }

    // Handles one connection: reads a command message, records it and answers by its number, until
    // a read fails or an unknown command comes.
    void Serve(int fd, CLoopbackServer& s) {
        for (;;) {
            std::string head, rest;
            if (!s.ReadExactly(fd, head, 12)) return;
            // The length field at offset 8 counts from offset 16, while 12 bytes have been read,
            // hence the 4 more. A message of 56 bytes says 40, and 44 are still to come.
            if (!s.ReadExactly(fd, rest, U32(head, 8) + 4)) return;
            std::string m = head + rest;
            // The command's upper 16 bits are masked off so that the cases below compare bare
            // numbers. The payload starts at offset 48, so a message needs at least that many
            // bytes.
            CSentCommand c{U32(m, 36) & 0xFFFF, U32(m, 40), U32(m, 44), m.substr(48)};
            {
                // The lock covers the list alone, not the sends and pauses below, so Commands()
                // does not have to wait for a slow stream. Recording comes before answering: a
                // client that has its answer finds its command listed.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_commands.push_back(c);
            }
            switch (c.command) {
                case 0x01:
                    if (m_script.commandLength) {
                        // Eight bytes and the scripted length make the 12-byte head. Nothing
                        // follows it and the connection stays open, so the client has just the
                        // length to judge by.
                        std::string head("\x01\x00\x00\x00\xCE\xFA\x0B\xB0", 8);
                        MmsAppendU32(head, m_script.commandLength);
                        Send(fd, head);
                    } else {
                        Answer(fd, 0x01);
                    }
                    break;
                case 0x02:
                    Answer(fd, 0x02);
                    break;
                // Client and server number their commands separately: 0x05 from the client is
                // answered with 0x06, while 0x05 from the server answers the client's 0x07.
                case 0x05:
                    Answer(fd, 0x06);
                    break;
                case 0x15: {
                    // The header goes out in two packets that the client must join; with an odd
                    // size the second is one byte longer.
                    size_t half = m_asf.header.size() / 2;
                    Send(fd, Packet(0x02, m_asf.header.substr(0, half)));
                    Answer(fd, 0x1B);  // a ping within the header
                    Send(fd, Packet(0x02, m_asf.header.substr(half)));
                    break;
                }
                case 0x33:
                    Answer(fd, 0x21);
                    break;
                case 0x07: {
                    Answer(fd, 0x05);
                    // The packet to start from stands 12 bytes into the payload; 0xFFFFFFFF means
                    // from the beginning. A number past the last packet sends no data, just the
                    // closing 0x1E.
                    DWORD from = U32(c.payload, 12);
                    if (from == 0xFFFFFFFF) from = 0;
                    for (size_t i = from; i < m_asf.packets.size() && !s.Stopping(); ++i) {
                        if (m_script.dripMs)
                            std::this_thread::sleep_for(std::chrono::milliseconds(m_script.dripMs));
                        // Trailing zeros go, whether padding or the end of the real data. Filling
                        // up to 1500 bytes with zeros restores the same packet in both cases.
                        std::string body = m_asf.packets[i];
                        while (!body.empty() && body.back() == '\0') body.pop_back();
                        if (m_script.hostileLength && i == 3) body.append(2000, 'x');
                        if (!Send(fd, Packet(0x04, body))) return;
                        // A ping follows packets 1, 4, 7 and so on. The client's answers wait
                        // unread until the streaming is over; the outer loop then takes them in as
                        // 0x1B.
                        if (i % 3 == 1) Answer(fd, 0x1B);
                    }
                    Answer(fd, 0x1E);
                    break;
                }
                case 0x1B:
                    break;  // the client's answer to a ping
                default:
                    return;
            }
        }
    }

    const CAsfFixture& m_asf;
    CMmsScript m_script;
    std::mutex m_mutex;
    std::vector<CSentCommand> m_commands;
    // Declared last, so it is built after the members that Serve uses and destroyed before them.
    CLoopbackServer m_server;
};

// The RealMedia fixture as a server offers it: its streams' properties
// and its packets.
struct CRmFixture {
    struct Stream {
        unsigned id = 0;
        DWORD maxBitRate = 0, avgBitRate = 0, maxPacket = 0, avgPacket = 0, start = 0, preroll = 0,
              duration = 0;
        std::string name, mime, typeSpecific;
    };
    struct Packet {
        unsigned stream = 0;
        DWORD timestamp = 0;
        bool key = false;
        std::string bytes;  // the file packet: 12-byte head and payload
        // What is streamed: Rdt puts a head of its own in place of the file's 12 bytes.
        std::string Payload() const { return bytes.substr(12); }
    };
    std::vector<Stream> streams;
    std::vector<Packet> packets;

    // Walks the chunks of the file: a 4-byte tag, a 4-byte big-endian size that includes the head,
    // and a 2-byte version. Stream properties are collected on the way and the walk ends at the
    // first DATA chunk, so they must come before it.
    CRmFixture() {
        std::string f = MediaFixture("clip.rm");
        size_t at = 0;
        while (at + 10 <= f.size()) {
            std::string tag = f.substr(at, 4);
            DWORD size = Be32(f, at + 4);
            if (tag == "MDPR") {
                Stream s;
                s.id = Be16(f, at + 10);
                s.maxBitRate = Be32(f, at + 12);
                s.avgBitRate = Be32(f, at + 16);
                s.maxPacket = Be32(f, at + 20);
                s.avgPacket = Be32(f, at + 24);
                s.start = Be32(f, at + 28);
                s.preroll = Be32(f, at + 32);
                s.duration = Be32(f, at + 36);
                // Name and MIME type each follow a one-byte length, so p moves on by 1 plus the
                // text: a name of 5 letters puts the MIME type's length at p + 6. The
                // type-specific data has a 4-byte length instead.
                size_t p = at + 40;
                s.name = f.substr(p + 1, static_cast<unsigned char>(f[p]));
                p += 1 + s.name.size();
                s.mime = f.substr(p + 1, static_cast<unsigned char>(f[p]));
                p += 1 + s.mime.size();
                s.typeSpecific = f.substr(p + 4, Be32(f, p));
                streams.push_back(s);
            } else if (tag == "DATA") {
                DWORD count = Be32(f, at + 10);
                // The DATA chunk's head takes 18 bytes: the 10 common ones, the packet count and
                // the offset of the next DATA chunk.
                size_t p = at + 18;
                for (DWORD i = 0; i < count && p + 12 <= f.size(); ++i) {
                    Packet k;
                    // The packet's length includes its own 12-byte head, so it serves both for the
                    // copy and for the step to the next packet.
                    unsigned length = Be16(f, p + 2);
                    k.stream = Be16(f, p + 4);
                    k.timestamp = Be32(f, p + 6);
                    k.key = (f[p + 11] & 2) != 0;
                    k.bytes = f.substr(p, length);
                    packets.push_back(k);
                    p += length;
                }
                break;
            }
            // A chunk cannot be smaller than its own head; with a size of 0 the walk would stay on
            // the same spot for ever.
            if (size < 10) break;
            at += size;
        }
    }
    // The first n packets as they stand in the file, heads included. n must not exceed
    // packets.size().
    std::string Packets(size_t n) const {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += packets[i].bytes;
        return s;
    }

    static std::string Mlti(const std::vector<std::string>& codecs) {
        // Two rules: the first takes codec 1, the second codec 0.
        std::string m("MLTI\0\x02\0\x01\0\x00\0", 11);
        // The last zero byte above is the high half of a 16-bit codec count and this is the low
        // half: two codecs give 00 02.
        m.push_back(static_cast<char>(codecs.size()));
        for (const std::string& c : codecs) {
            // A 4-byte big-endian length goes before each codec's data: 300 is written as 00 00 01
            // 2C.
            for (int i = 3; i >= 0; --i) m.push_back(static_cast<char>(c.size() >> (8 * i)));
            m += c;
        }
        return m;
    }
    // The SDP answer to DESCRIBE. Values marked "buffer" are Base64, since they may hold bytes
    // that a line of text cannot carry.
    std::string Description() const {
        std::string d = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=clip\r\n";
        d += "a=Title:buffer;\"" + Base64("测试片段") + "\"\r\n";
        d += "a=StreamCount:integer;" + std::to_string(streams.size()) + "\r\n";
        d += "a=Flags:integer;2\r\n";
        for (const Stream& s : streams) {
            d += "m=" + std::string(s.mime.find("video") != std::string::npos ? "video" : "audio") +
                 " 0 RTP/AVP 101\r\n";
            d += "a=control:streamid=" + std::to_string(s.id) + "\r\n";
            d += "a=MaxBitRate:integer;" + std::to_string(s.maxBitRate) + "\r\n";
            d += "a=AvgBitRate:integer;" + std::to_string(s.avgBitRate) + "\r\n";
            d += "a=MaxPacketSize:integer;" + std::to_string(s.maxPacket) + "\r\n";
            d += "a=AvgPacketSize:integer;" + std::to_string(s.avgPacket) + "\r\n";
            d += "a=Preroll:integer;" + std::to_string(s.preroll) + "\r\n";
            // The file counts milliseconds and npt counts seconds: 5000 becomes "5.000000".
            d += "a=length:npt=" + std::to_string(s.duration / 1000.0) + "\r\n";
            d += "a=StreamName:string;\"" + s.name + "\"\r\n";
            d += "a=mimetype:string;\"" + s.mime + "\"\r\n";
            // Stream 0 offers a codec list whose second rule names the real
            // codec; the bandwidth picks that rule.
            std::string opaque =
                s.id == 0 ? Mlti({s.typeSpecific, "not-this-codec"}) : s.typeSpecific;
            d += "a=OpaqueData:buffer;\"" + Base64(opaque) + "\"\r\n";
            // A client with a bandwidth of 100000 fails the first rule and meets the second, which
            // Mlti maps to codec 0, the real one. Below 67959 it would end up with
            // "not-this-codec".
            d += s.id == 0 ? "a=ASMRuleBook:string;\"#$Bandwidth < 67959,TimestampDelivery=T;"
                             "#$Bandwidth >= 67959,TimestampDelivery=T;\"\r\n"
                           : "a=ASMRuleBook:string;\"#$OldPNMPlayer;#$Bandwidth >= 0;\"\r\n";
        }
        return d;
    }
};

// The packet numbers are indexes into the whole fixture, not counted from where a PLAY starts:
// with a start at packet 8, the request set for packet 5 is not sent. -1 matches no packet.
struct CRtspScript {
    std::string serverName = "RealServer Version 9.0.2.794";
    bool challenge = true;
    int describeStatus = 200;
    std::string location;  // with a refused description
    // Takes the place of location, and like it has an effect only when describeStatus is not 200.
    bool redirectToSelf = false;
    std::string silentAt;  // no answer to this method
    int dripMs = 0;
    int serverRequestAt = 5;  // a SET_PARAMETER of the server before this packet
    int malformedAt = -1;     // this packet's size is below its own header
    int stallAt = -1;         // nothing more from this packet on
    int cutAt = -1;           // half of this packet, then the connection closes
};

class CScriptedRtsp {
public:
    // The fixture is kept by reference and must outlive this object.
    CScriptedRtsp(const CRmFixture& rm, CRtspScript script)
        : m_rm(rm),
          m_script(std::move(script)),
          m_server([this](int fd, CLoopbackServer& s) { Serve(fd, s); }) {}
    std::string Url(const std::string& path = "Clip.rm") const {
        return "rtsp://127.0.0.1:" + std::to_string(m_server.Port()) + "/" + path;
    }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    // The first request with that method, or "".
    std::string Request(const std::string& method, int nth = 0) {
        // nth counts down on matching requests alone, so 0 gives the first and 1 the second. The
        // space after the method keeps a longer method name from matching.
        for (const std::string& r : Requests())
            if (r.rfind(method + " ", 0) == 0 && nth-- == 0) return r;
        return std::string();
    }
    int Connections() const { return m_server.Connections(); }
    void Stop() { m_server.Stop(); }

private:
    void Record(const std::string& r) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(r);
    }
    static std::string CSeqOf(const std::string& request) {
        // Both spellings are 6 characters long, which the offset below relies on. In "CSeq: 3\r\n"
        // the '\r' stands at 7, so 7 - 0 - 6 leaves the one character "3".
        for (const char* name : {"CSeq: ", "Cseq: "}) {
            size_t at = request.find(name);
            if (at != std::string::npos)
                return request.substr(at + 6, request.find('\r', at) - at - 6);
        }
        return "0";
    }
    // Makes one interleaved frame: '$', the size in three bytes, the RDT head and the payload.
    // RTSP has a channel byte and a 16-bit length there, so for sizes below 65536 the first of the
    // three bytes reads as channel 0.
    std::string Rdt(const CRmFixture::Packet& p, size_t i) const {
        const std::string payload = p.Payload();
        std::string s = "$";
        bool leading = i % 3 == 2;  // some packets carry another header first
        // The size leaves out '$' and itself. The RDT head has 10 bytes (flags 1, sequence 2, key
        // 1, timestamp 4, end 2), and the header before it 9 more: a payload of 600 gives 610 or
        // 619.
        DWORD size = static_cast<DWORD>(payload.size()) + (leading ? 19 : 10);
        // Only the announced size changes; the head and the payload still follow in full.
        if (static_cast<int>(i) == m_script.malformedAt) size = 4;
        s.push_back(static_cast<char>(size >> 16));
        s.push_back(static_cast<char>(size >> 8));
        s.push_back(static_cast<char>(size));
        // The stream number sits in bits 1 to 5, so it can be at most 31 without touching 0x40.
        // Stream 1 gives 0x42.
        char flags = static_cast<char>(0x40 | (p.stream << 1));
        // The sense is turned round on the wire: 0 marks a key frame.
        char keyBit = p.key ? 0 : 1;
        if (leading)
            s += std::string("\x00\x11\x22\x33", 4) + std::string("\x44\x55\x66\x77\x88", 5) +
                 flags + std::string("\x00\x01", 2) + keyBit;
        else
            s += flags + std::string("\x00\x01", 2) + keyBit;
        for (int k = 3; k >= 0; --k) s.push_back(static_cast<char>(p.timestamp >> (8 * k)));
        s += std::string("\x00\x00", 2);
        return s + payload;
    }

    // Handles one connection, request by request, until the client is gone, the script falls
    // silent or PLAY hands the connection to Stream.
    void Serve(int fd, CLoopbackServer& s) {
        for (;;) {
            std::string r = s.ReadUntil(fd, "\r\n\r\n");
            if (r.empty() || s.Stopping()) return;
            Record(r);
            std::string method = r.substr(0, r.find(' '));
            std::string cseq = CSeqOf(r);
            // The request has been recorded by now, so a test can see that it arrived although it
            // gets no answer.
            if (method == m_script.silentAt) return s.Sleep(60000);
            // Left without the closing blank line, so that each answer can add headers of its own.
            // The client's CSeq is repeated so that it can match answer and request.
            std::string ok = "RTSP/1.0 200 OK\r\nCSeq: " + cseq + "\r\n";
            if (method == "OPTIONS") {
                std::string a = ok;
                if (!m_script.serverName.empty()) a += "Server: " + m_script.serverName + "\r\n";
                if (m_script.challenge) a += "RealChallenge1: 3f8c2d9e1a7b4c6d5e0f1a2b3c4d5e6f\r\n";
                CLoopbackServer::SendAll(fd, a + "\r\n");
            } else if (method == "DESCRIBE") {
                if (m_script.describeStatus != 200) {
                    std::string a = "RTSP/1.0 " + std::to_string(m_script.describeStatus) +
                                    " Refused\r\nCSeq: " + cseq + "\r\n";
                    // A client that follows the redirect to this server is refused again, as the
                    // status stays the same for every DESCRIBE.
                    std::string location = m_script.redirectToSelf ? Url() : m_script.location;
                    if (!location.empty()) a += "Location: " + location + "\r\n";
                    CLoopbackServer::SendAll(fd, a + "\r\n");
                    continue;
                }
                std::string body = m_rm.Description();
                CLoopbackServer::SendAll(fd,
                                         ok +
                                             "ETag: \"clip-1\"\r\nContent-Type: application/sdp\r\n"
                                             "Content-Length: " +
                                             std::to_string(body.size()) + "\r\n\r\n" + body);
            } else if (method == "SETUP") {
                CLoopbackServer::SendAll(fd, ok + "Session: 8231;timeout=80\r\n\r\n");
            } else if (method == "SET_PARAMETER") {
                CLoopbackServer::SendAll(fd, ok + "\r\n");
            } else if (method == "PLAY") {
                CLoopbackServer::SendAll(fd, ok + "RTP-Info: url=" + Url() + "\r\n\r\n");
                // From here on the connection belongs to the stream: no later request on it is
                // answered.
                return Stream(fd, s, r);
            }
            // Anything else (the client's acknowledgement) gets no answer.
        }
    }

    void Stream(int fd, CLoopbackServer& s, const std::string& play) {
        size_t at = play.find("Range: npt=");
        // 11 is the length of "Range: npt=". atof stops at the dash, so "2.5-" gives 2.5; without
        // the header the stream starts at 0.
        double from = at == std::string::npos ? 0 : std::atof(play.c_str() + at + 11);
        // Like a real server, start a little before the asked time.
        size_t first = 0;
        // For 2.5 seconds, packets stamped below 2200 ms are skipped and the first at 2200 or
        // later opens the stream.
        while (first < m_rm.packets.size() && m_rm.packets[first].timestamp + 300 < from * 1000)
            ++first;
        for (size_t i = first; i < m_rm.packets.size(); ++i) {
            if (m_script.dripMs) s.Sleep(m_script.dripMs);
            if (s.Stopping()) return;
            // A stall keeps the connection open without a word, whereas the cut below sends half a
            // frame and returns.
            if (static_cast<int>(i) == m_script.stallAt) return s.Sleep(60000);
            // The request's text stands between two frames, where the client would expect the next
            // '$'. The body is exactly the 11 bytes announced.
            if (static_cast<int>(i) == m_script.serverRequestAt)
                CLoopbackServer::SendAll(fd,
                                         "SET_PARAMETER " + Url() +
                                             " RTSP/1.0\r\nCSeq: 41\r\nContent-length: 11\r\n\r\n"
                                             "Ping: 1234\n");
            std::string packet = Rdt(m_rm.packets[i], i);
            if (static_cast<int>(i) == m_script.cutAt) {
                CLoopbackServer::SendAll(fd, packet.substr(0, packet.size() / 2));
                return;
            }
            if (!CLoopbackServer::SendAll(fd, packet)) return;
        }
        // Reached only when the loop ran to its end; a stall, a cut, a stop or a failed send
        // returns before it. The length is given because the literal holds zero bytes.
        CLoopbackServer::SendAll(fd, std::string("$\x00\x00\x08\x00\x00\x06\x00", 8));
        // What the client sends after PLAY (its answer to our request).
        Record(s.ReadUntil(fd, "\r\n\r\n", 2000));
        s.Sleep(2000);
    }

    const CRmFixture& m_rm;
    CRtspScript m_script;
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    // Declared last for the same reason as in CScriptedMms: the members Serve uses must exist
    // before it and outlast it.
    CLoopbackServer m_server;
};

}  // namespace qvtest
