/*
 * Opens a RealMedia session over RTSP and turns what it delivers into the parts of an RMFF file.
 * RealNegotiateStreams drives the sequence: DESCRIBE, SETUP for one or two streams, SET_PARAMETER
 * with the subscribed rules, then PLAY from a packed position. The description read on the way
 * becomes the file header through RealSdpToRmffHeader. RealReadRdtChunk then converts one RDT
 * packet at a time and yields its packed position, which RealRangeHeader can turn back into a
 * start time.
 */
#include "media/download/realstream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media/download/asmrulebook.h"
#include "media/download/realchallenge.h"
#include "media/download/rtspclient.h"
#include "media/download/sdpdescription.h"

namespace {

unsigned Get16(const unsigned char* p) {
    return (p[0] << 8) | p[1];
}
DWORD Get32(const unsigned char* p) {
    return (static_cast<DWORD>(p[0]) << 24) | (static_cast<DWORD>(p[1]) << 16) |
           (static_cast<DWORD>(p[2]) << 8) | p[3];
}
DWORD NonNegative(int v) {
    return v < 0 ? 0u : static_cast<DWORD>(v);
}
// Stops at the largest value instead of wrapping; the subtraction itself cannot wrap.
DWORD Sum(DWORD a, DWORD b) {
    return a > 0xFFFFFFFFu - b ? 0xFFFFFFFFu : a + b;
}

// A decimal header value; false when there is none or it is too large.
bool ParseLength(const std::string& text, unsigned long long limit, unsigned long long& out) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    out = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        out = out * 10 + static_cast<unsigned>(c - '0');
        // Checked after every digit, so a long number fails early instead of growing until it
        // overflows. Text after the digits is ignored: "512;x" gives 512.
        if (out > limit) return false;
    }
    return true;
}

}  // namespace

DWORD RealPackedPosition(DWORD timestamp, DWORD length, bool keyFrame, DWORD stream) {
    // From the top: the low 24 bits of the timestamp, six bits of the length, the key frame flag
    // and the stream. The arguments 1000, 100, true and 1 give 256000 + 144 + 2 + 1 = 256147.
    return (timestamp << 8) | ((length & 0x3F) << 2) | (keyFrame ? 2u : 0u) | (stream & 1u);
}

std::string RealRangeHeader(DWORD packedPosition) {
    char text[64];
    // The shift leaves the milliseconds: 256147 gives back 1000 and the text "npt=1.000-".
    std::snprintf(text, sizeof(text), "Range: npt=%.3f-", (packedPosition >> 8) * 0.001);
    return text;
}

// An MLTI block lists a codec number for each rule, then the codecs' data, each behind a 32-bit
// length. Data without the tag is taken whole. A rule out of range or a block cut short returns 0
// and leaves out empty.
std::size_t RealSelectMlti(const std::string& data, int rule, std::string& out) {
    out.clear();
    if (data.compare(0, 4, "MLTI") != 0) {
        out = data;
        return out.size();
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t n = data.size();
    std::size_t at = 4;
    if (at + 2 > n) return 0;
    unsigned rules = Get16(p + at);
    at += 2;
    // The last 2 bytes cover the codec count that follows the rule table.
    if (rule < 0 || static_cast<unsigned>(rule) >= rules || at + 2 * rules + 2 > n) return 0;
    unsigned codec = Get16(p + at + 2 * rule);
    at += 2 * rules;
    unsigned codecs = Get16(p + at);
    at += 2;
    if (codec >= codecs) return 0;
    // Needs no upper limit: it ends at the wanted codec or when the data runs out.
    for (unsigned i = 0;; ++i) {
        if (at + 4 > n) return 0;
        DWORD length = Get32(p + at);
        at += 4;
        if (length > n - at) return 0;
        if (i == codec) {
            out = data.substr(at, length);
            return out.size();
        }
        at += length;
    }
}

std::optional<CRmffHeader> RealSdpToRmffHeader(const std::string& description,
                                               std::string& subscribe, int bandwidth) {
    CSdpDescription sdp;
    if (!SdpParse(description, sdp) || !sdp.Complete()) return std::nullopt;
    CRmffHeader header;
    header.file = RmffNewFileHeader(static_cast<DWORD>(sdp.streamCount + 4));
    header.cont = RmffNewCont(sdp.title, sdp.author, sdp.copyright, sdp.abstract);
    header.data = RmffNewDataHeader(0, 0);
    DWORD maxBitRate = 0, avgBitRate = 0, maxPacket = 0, avgPacket = 0, preroll = 0;
    DWORD packets = 0, duration = 0;
    for (int i = 0; i < sdp.streamCount; ++i) {
        const CSdpStream& s = *sdp.streams[static_cast<std::size_t>(i)];
        CAsmMatch match = AsmRuleBookMatch(s.asmRuleBook, bandwidth);
        // Each matched rule adds an entry such as "stream=0;rule=2," after whatever text the
        // caller put in subscribe.
        for (int rule : match.rules)
            subscribe +=
                "stream=" + std::to_string(s.streamId) + ";rule=" + std::to_string(rule) + ",";
        std::string typeSpecific;
        // Only the first matched rule picks the codec data; without a match it stays empty.
        if (!s.opaqueData.empty() && !match.rules.empty())
            RealSelectMlti(s.opaqueData, match.rules.front(), typeSpecific);
        CRmffMdpr m = RmffNewMdpr(static_cast<WORD>(s.streamId), NonNegative(s.maxBitRate),
                                  NonNegative(s.avgBitRate), NonNegative(s.maxPacketSize),
                                  NonNegative(s.avgPacketSize), NonNegative(s.startTime),
                                  NonNegative(s.preroll), NonNegative(s.duration), s.streamName,
                                  s.mimeType, typeSpecific);
        // Bit rates and packet counts add up over the streams, while packet sizes and preroll take
        // the largest.
        maxBitRate = Sum(maxBitRate, m.maxBitRate);
        avgBitRate = Sum(avgBitRate, m.avgBitRate);
        maxPacket = std::max(maxPacket, m.maxPacketSize);
        avgPacket = std::max(avgPacket, m.avgPacketSize);
        preroll = std::max(preroll, m.preroll);
        packets = Sum(packets, RmffEstimatePackets(m.duration, m.avgBitRate, m.avgPacketSize));
        // Added in 64 bits so that two long durations cannot wrap before the halving; 4000 and
        // 5000 give 4500.
        duration =
            i == 0 ? m.duration
                   : static_cast<DWORD>((static_cast<std::uint64_t>(duration) + m.duration) / 2);
        header.streams.push_back(std::move(m));
    }
    if (!subscribe.empty() && subscribe.back() == ',') subscribe.pop_back();
    header.prop =
        RmffNewProp(maxBitRate, avgBitRate, maxPacket, avgPacket, packets, duration, preroll, 0, 0,
                    static_cast<WORD>(sdp.streamCount), static_cast<WORD>(sdp.flags));
    RmffFixHeader(header);
    return header;
}

CRdtSource RdtSourceOf(CRtspClient& rtsp) {
    CRdtSource s;
    // Both functions refer to the client, so it must outlive the returned source.
    s.readStart = [&rtsp](void* b, std::size_t n) { return rtsp.ReadData(b, n); };
    s.readExact = [&rtsp](void* b, std::size_t n) { return rtsp.ReadExact(b, n); };
    return s;
}

// Returns the file packet's length, or 0 for the end, a failure or a malformed packet; end is TRUE
// only for the first of these. packedPosition changes only on success.
long RealReadRdtChunk(const CRdtSource& source, std::string& packet, BOOL& end,
                      DWORD& packedPosition) {
    packet.clear();
    end = FALSE;
    unsigned char h[8];
    // A packet that breaks the format says so in errno; a short read has
    // the connection's reason there already.
    auto malformed = [] {
        errno = EPROTO;
        return 0L;
    };
    if (source.readStart(h, 8) != 8) return 0;
    if (h[0] != '$') return malformed();
    DWORD size = (static_cast<DWORD>(h[1]) << 16) | (h[2] << 8) | h[3];
    unsigned flags = h[4];
    if (flags != 0x40 && flags != 0x42) {
        if (h[6] == 0x06) {
            end = TRUE;
            return 0;
        }
        // Another header stands before the packet's: the packet header's
        // flags and sequence come after it.
        h[0] = h[5];
        h[1] = h[6];
        h[2] = h[7];
        // Together with the first eight, 17 bytes are now read, nine more than a plain packet
        // header, hence the 9 taken off the size. The second read overwrites h[4] to h[7], so the
        // flags and the key frame bit come from the packet's own header.
        if (source.readExact(h + 3, 5) != 5 || source.readExact(h + 4, 4) != 4) return 0;
        flags = h[4];
        if (size < 9) return malformed();
        size -= 9;
    }
    // The bit is inverted: clear means a key frame.
    const bool keyFrame = (h[7] & 1) == 0;
    unsigned char t[6];
    if (source.readExact(t, 6) != 6) return 0;
    const DWORD timestamp = Get32(t);
    // The size counts ten header bytes of its own; the file packet's length
    // is a 16-bit field.
    if (size < 10) return malformed();
    // A 12-byte file header replaces the ten counted bytes: a size of 110 gives a length of 112
    // and 100 bytes of payload. The minimum of 10 keeps the payload subtraction below from
    // wrapping.
    const DWORD length = size + 2;
    if (length > RMFF_MAX_PACKET) return malformed();
    // 0x40 is stream 0 and 0x42 is stream 1.
    const DWORD stream = (flags >> 1) & 1;
    CRmffPacketHeader ph;
    ph.length = static_cast<WORD>(length);
    ph.streamNumber = static_cast<WORD>(stream);
    ph.timestamp = timestamp;
    ph.flags = keyFrame ? 2 : 0;
    packet.resize(length);
    RmffDumpPacketHeader(ph, reinterpret_cast<unsigned char*>(packet.data()));
    const std::size_t payload = length - RMFF_PACKET_HEADER_SIZE;
    if (payload > 0 && source.readExact(packet.data() + RMFF_PACKET_HEADER_SIZE, payload) !=
                           static_cast<long>(payload)) {
        packet.clear();
        return 0;
    }
    packedPosition = RealPackedPosition(timestamp, length, keyFrame, stream);
    return static_cast<long>(length);
}

std::optional<CRmffHeader> RealNegotiateStreams(CRtspClient& rtsp, DWORD bandwidth,
                                                DWORD startPosition) {
    std::string challenge;
    // Stays empty when the answer had no challenge; RealChallengeResponse accepts that.
    rtsp.FindAnswer("RealChallenge1", challenge);
    rtsp.AddHeader("Accept: application/sdp");
    rtsp.AddHeader("Bandwidth: " + std::to_string(bandwidth));
    rtsp.AddHeader("GUID: 00000000-0000-0000-0000-000000000000");
    rtsp.AddHeader("RegionData: 0");
    rtsp.AddHeader(std::string("ClientID: ") + RTSP_CLIENT_ID);
    rtsp.AddHeader("SupportsMaximumASMBandwidth: 1");
    rtsp.AddHeader("Language: en-US");
    rtsp.AddHeader("Require: com.real.retain-entity-for-setup");
    int status = rtsp.RequestDescribe();
    if (status < 200 || status > 299) {
        if (status != 0) rtsp.SendOk();
        return std::nullopt;
    }
    std::string value;
    unsigned long long size = 0;
    // The length must be present, above 0 and within the limit before a buffer of that size is
    // made.
    if (!rtsp.FindAnswer("Content-length", value) ||
        !ParseLength(value, REAL_MAX_DESCRIPTION, size) || size == 0)
        return std::nullopt;
    std::string etag;
    const bool haveEtag = rtsp.FindAnswer("ETag", etag) && !etag.empty();
    // The whole description or nothing: a cut one would parse as another.
    std::string description(static_cast<std::size_t>(size), '\0');
    if (rtsp.ReadExact(description.data(), description.size()) != static_cast<long>(size))
        return std::nullopt;

    std::string subscribe = "Subscribe: ";
    std::optional<CRmffHeader> header =
        RealSdpToRmffHeader(description, subscribe, static_cast<int>(bandwidth));
    if (!header) return std::nullopt;

    std::string response, checksum;
    RealChallengeResponse(challenge, response, checksum);
    rtsp.AddHeader("RealChallenge2: " + response + ", sd=" + checksum);
    if (haveEtag) rtsp.AddHeader("If-Match: " + etag);
    rtsp.AddHeader("Transport: x-pn-tng/tcp;mode=play");
    if (rtsp.RequestSetup(rtsp.Url() + "/streamid=0") == 0) return std::nullopt;
    // At most two streams are set up, in line with the single stream bit that RealReadRdtChunk
    // takes from the flags.
    if (header->prop.numStreams > 1) {
        rtsp.AddHeader("Transport: x-pn-tng/tcp;mode=play");
        if (haveEtag) rtsp.AddHeader("If-Match: " + etag);
        if (rtsp.RequestSetup(rtsp.Url() + "/streamid=1") == 0) return std::nullopt;
    }
    rtsp.AddHeader(subscribe);
    if (rtsp.RequestSetParameter() == 0) return std::nullopt;
    rtsp.AddHeader(RealRangeHeader(startPosition));
    status = rtsp.RequestPlay();
    // Refused play sends no data: end here instead of waiting for it.
    if (status < 200 || status > 299) return std::nullopt;
    return header;
}
