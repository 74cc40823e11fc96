// The RealMedia file format as the RTSP download writes it: the header
// chunks (.RMF, PROP, CONT, one MDPR per stream, DATA), each a four-letter
// tag, a size and big-endian fields, and the 12-byte head of every packet.
//
// Texts are cut to what their length fields can say (255 bytes for a
// stream's name and MIME type, 65535 for the clip's texts), so a long text
// from a server never breaks the layout.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/wintypes.h"

constexpr DWORD RMFF_FILE_HEADER_SIZE = 18;
constexpr DWORD RMFF_PROP_SIZE = 50;
constexpr DWORD RMFF_DATA_HEADER_SIZE = 18;
constexpr DWORD RMFF_PACKET_HEADER_SIZE = 12;
// The largest packet a 16-bit length field can describe.
constexpr DWORD RMFF_MAX_PACKET = 0xFFFF;

struct CRmffFileHeader {
    DWORD fileVersion = 0;
    DWORD numHeaders = 0;
};

struct CRmffProp {
    DWORD maxBitRate = 0, avgBitRate = 0;
    DWORD maxPacketSize = 0, avgPacketSize = 0;
    DWORD numPackets = 0;
    DWORD duration = 0, preroll = 0;  // ms
    DWORD indexOffset = 0, dataOffset = 0;
    WORD numStreams = 0, flags = 0;
};

struct CRmffCont {
    std::string title, author, copyright, comment;
    DWORD Size() const;
};

struct CRmffMdpr {
    WORD streamNumber = 0;
    DWORD maxBitRate = 0, avgBitRate = 0;
    DWORD maxPacketSize = 0, avgPacketSize = 0;
    DWORD startTime = 0, preroll = 0, duration = 0;
    std::string streamName, mimeType;
    std::string typeSpecific;  // the codec's bytes
    // Name, MIME type, type-specific data and 46 bytes. No padding follows
    // the type-specific data: readers take the next chunk's tag from there.
    DWORD Size() const;
};

struct CRmffDataHeader {
    DWORD size = 0;  // as the file announces it
    DWORD numPackets = 0;
    DWORD nextDataHeader = 0;
};

struct CRmffHeader {
    CRmffFileHeader file;
    CRmffProp prop;
    CRmffCont cont;
    std::vector<CRmffMdpr> streams;
    std::optional<CRmffDataHeader> data;
};

CRmffFileHeader RmffNewFileHeader(DWORD numHeaders);
CRmffProp RmffNewProp(DWORD maxBitRate, DWORD avgBitRate, DWORD maxPacketSize, DWORD avgPacketSize,
                      DWORD numPackets, DWORD duration, DWORD preroll, DWORD indexOffset,
                      DWORD dataOffset, WORD numStreams, WORD flags);
CRmffMdpr RmffNewMdpr(WORD streamNumber, DWORD maxBitRate, DWORD avgBitRate, DWORD maxPacketSize,
                      DWORD avgPacketSize, DWORD startTime, DWORD preroll, DWORD duration,
                      const std::string& streamName, const std::string& mimeType,
                      const std::string& typeSpecific);
CRmffCont RmffNewCont(const std::string& title, const std::string& author,
                      const std::string& copyright, const std::string& comment);
CRmffDataHeader RmffNewDataHeader(DWORD numPackets, DWORD nextDataHeader);

// The estimate of a stream's packets: duration x bit rate / packet size
// (0 for a packet size of 0).
DWORD RmffEstimatePackets(DWORD durationMs, DWORD avgBitRate, DWORD avgPacketSize);

// Makes the counts, sizes and offsets agree with the chunks: the stream
// count, the number of headers, the data offset, a DATA chunk when there is
// none, and the estimated packet counts and data size where they are 0.
void RmffFixHeader(CRmffHeader& header);
// The header bytes, the DATA chunk as its 18-byte head.
std::string RmffDumpHeader(const CRmffHeader& header);

struct CRmffPacketHeader {
    WORD length = 0;  // head and payload
    WORD streamNumber = 0;
    DWORD timestamp = 0;  // ms
    BYTE flags = 0;       // 2: key frame
};
void RmffDumpPacketHeader(const CRmffPacketHeader& packet, unsigned char out[12]);
