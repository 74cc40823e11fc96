/*
 * Builds the RealMedia header chunks as structs and writes them out as big-endian bytes. The
 * RmffNew functions fill the structs and cut texts to their limits, RmffFixHeader then derives
 * counts, offsets and sizes from the whole set, and RmffDumpHeader writes the chunks in file
 * order. The fix belongs before the dump, because the dump copies the stored counts and offsets as
 * they are and works out only the CONT and MDPR sizes itself. Packet heads are written separately,
 * one at a time.
 */
#include "media/download/rmffheader.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::size_t kMaxShortText = 255;
constexpr std::size_t kMaxText = 65535;

// High byte first: 0x1234 gives 0x12, 0x34. Bits above the low 16 are dropped.
void Put16(std::string& out, DWORD v) {
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
    out.push_back(static_cast<char>(v & 0xFF));
}
void Put32(std::string& out, DWORD v) {
    Put16(out, v >> 16);
    Put16(out, v & 0xFFFF);
}
// The length prefix holds 16 bits, so callers cut the text first; a longer one would carry a
// length that disagrees with its bytes.
void PutText16(std::string& out, const std::string& text) {
    Put16(out, static_cast<DWORD>(text.size()));
    out += text;
}
void PutText8(std::string& out, const std::string& text) {
    out.push_back(static_cast<char>(text.size()));
    out += text;
}
std::string Cut(const std::string& text, std::size_t limit) {
    return text.size() > limit ? text.substr(0, limit) : text;
}
// Holds at the largest DWORD instead of wrapping to a small, plausible number.
DWORD Clamp32(std::uint64_t v) {
    return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(v);
}

}  // namespace

DWORD CRmffCont::Size() const {
    // 18 is the tag (4), the size (4), the version (2) and four 2-byte text lengths (8). The same
    // cut as in the dump keeps this size equal to the bytes written.
    std::size_t n = 18;
    for (const std::string* t : {&title, &author, &copyright, &comment})
        n += std::min(t->size(), kMaxText);
    return static_cast<DWORD>(n);
}

DWORD CRmffMdpr::Size() const {
    // 46 is tag, size and version (10), the stream number (2), seven DWORDs (28), two 1-byte text
    // lengths (2) and the 4-byte length of the type-specific data.
    return Clamp32(46ull + std::min(streamName.size(), kMaxShortText) +
                   std::min(mimeType.size(), kMaxShortText) + typeSpecific.size());
}

CRmffFileHeader RmffNewFileHeader(DWORD numHeaders) {
    CRmffFileHeader h;
    h.numHeaders = numHeaders;
    return h;
}

CRmffProp RmffNewProp(DWORD maxBitRate, DWORD avgBitRate, DWORD maxPacketSize, DWORD avgPacketSize,
                      DWORD numPackets, DWORD duration, DWORD preroll, DWORD indexOffset,
                      DWORD dataOffset, WORD numStreams, WORD flags) {
    return CRmffProp{maxBitRate, avgBitRate,  maxPacketSize, avgPacketSize, numPackets, duration,
                     preroll,    indexOffset, dataOffset,    numStreams,    flags};
}

CRmffMdpr RmffNewMdpr(WORD streamNumber, DWORD maxBitRate, DWORD avgBitRate, DWORD maxPacketSize,
                      DWORD avgPacketSize, DWORD startTime, DWORD preroll, DWORD duration,
                      const std::string& streamName, const std::string& mimeType,
                      const std::string& typeSpecific) {
    CRmffMdpr m;
    m.streamNumber = streamNumber;
    m.maxBitRate = maxBitRate;
    m.avgBitRate = avgBitRate;
    m.maxPacketSize = maxPacketSize;
    m.avgPacketSize = avgPacketSize;
    m.startTime = startTime;
    m.preroll = preroll;
    m.duration = duration;
    m.streamName = Cut(streamName, kMaxShortText);
    m.mimeType = Cut(mimeType, kMaxShortText);
    m.typeSpecific = typeSpecific;
    return m;
}

CRmffCont RmffNewCont(const std::string& title, const std::string& author,
                      const std::string& copyright, const std::string& comment) {
    return CRmffCont{Cut(title, kMaxText), Cut(author, kMaxText), Cut(copyright, kMaxText),
                     Cut(comment, kMaxText)};
}

CRmffDataHeader RmffNewDataHeader(DWORD numPackets, DWORD nextDataHeader) {
    CRmffDataHeader d;
    d.numPackets = numPackets;
    d.nextDataHeader = nextDataHeader;
    return d;
}

DWORD RmffEstimatePackets(DWORD durationMs, DWORD avgBitRate, DWORD avgPacketSize) {
    if (avgPacketSize == 0) return 0;
    // 60000 ms at 80000 bit/s is 600000 bytes, about 1000 packets of 600. Working in double keeps
    // the product from overflowing a DWORD.
    double n = durationMs * 0.001 * avgBitRate * 0.125 / avgPacketSize;
    return n >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<DWORD>(std::trunc(n));
}

void RmffFixHeader(CRmffHeader& header) {
    std::uint64_t mdprSizes = 0;
    for (const CRmffMdpr& m : header.streams) mdprSizes += m.Size();
    CRmffProp& prop = header.prop;
    prop.numStreams = static_cast<WORD>(std::min<std::size_t>(header.streams.size(), 0xFFFF));
    if (!header.data) header.data = CRmffDataHeader{};
    // The four besides the MDPRs are .RMF, PROP, CONT and DATA.
    header.file.numHeaders = static_cast<DWORD>(header.streams.size() + 4);
    // DATA follows the last MDPR, so its offset is the sum of everything before it: 18 + 50 + 18 =
    // 86 with empty texts, plus the MDPR sizes.
    prop.dataOffset =
        Clamp32(RMFF_FILE_HEADER_SIZE + RMFF_PROP_SIZE + header.cont.Size() + mdprSizes);
    if (prop.numPackets == 0)
        prop.numPackets = RmffEstimatePackets(prop.duration, prop.avgBitRate, prop.avgPacketSize);
    // Must come after the estimate above, which it copies.
    if (header.data->numPackets == 0) header.data->numPackets = prop.numPackets;
    header.data->size = Clamp32(static_cast<std::uint64_t>(prop.numPackets) * prop.avgPacketSize);
}

std::string RmffDumpHeader(const CRmffHeader& header) {
    std::string out;
    out += ".RMF";
    Put32(out, RMFF_FILE_HEADER_SIZE);
    Put16(out, 0);
    Put32(out, header.file.fileVersion);
    Put32(out, header.file.numHeaders);

    const CRmffProp& p = header.prop;
    out += "PROP";
    Put32(out, RMFF_PROP_SIZE);
    Put16(out, 0);
    // The order of this list is the file layout. WriteRealCounts patches numPackets at a fixed
    // offset, so moving a field here breaks it.
    for (DWORD v : {p.maxBitRate, p.avgBitRate, p.maxPacketSize, p.avgPacketSize, p.numPackets,
                    p.duration, p.preroll, p.indexOffset, p.dataOffset})
        Put32(out, v);
    Put16(out, p.numStreams);
    Put16(out, p.flags);

    const CRmffCont& c = header.cont;
    out += "CONT";
    Put32(out, c.Size());
    Put16(out, 0);
    // Cut again because the fields are public and may have been set without RmffNewCont.
    for (const std::string* t : {&c.title, &c.author, &c.copyright, &c.comment})
        PutText16(out, Cut(*t, kMaxText));

    for (const CRmffMdpr& m : header.streams) {
        out += "MDPR";
        Put32(out, m.Size());
        Put16(out, 0);
        Put16(out, m.streamNumber);
        for (DWORD v : {m.maxBitRate, m.avgBitRate, m.maxPacketSize, m.avgPacketSize, m.startTime,
                        m.preroll, m.duration})
            Put32(out, v);
        PutText8(out, Cut(m.streamName, kMaxShortText));
        PutText8(out, Cut(m.mimeType, kMaxShortText));
        Put32(out, static_cast<DWORD>(m.typeSpecific.size()));
        out += m.typeSpecific;
    }

    // Without a DATA chunk a zeroed head is written, so the header ends in these 18 bytes either
    // way.
    CRmffDataHeader d = header.data ? *header.data : CRmffDataHeader{};
    out += "DATA";
    Put32(out, d.size);
    Put16(out, 0);
    Put32(out, d.numPackets);
    Put32(out, d.nextDataHeader);
    return out;
}

// Length is at bytes 2-3, stream at 4-5, timestamp at 6-9 and flags at 11; the download engine
// reads a partial file back by these offsets.
void RmffDumpPacketHeader(const CRmffPacketHeader& packet, unsigned char out[12]) {
    out[0] = 0;
    out[1] = 0;
    out[2] = static_cast<unsigned char>(packet.length >> 8);
    out[3] = static_cast<unsigned char>(packet.length);
    out[4] = static_cast<unsigned char>(packet.streamNumber >> 8);
    out[5] = static_cast<unsigned char>(packet.streamNumber);
    for (int i = 0; i < 4; ++i)
        out[6 + i] = static_cast<unsigned char>(packet.timestamp >> (24 - 8 * i));
    out[10] = 0;
    out[11] = packet.flags;
}
