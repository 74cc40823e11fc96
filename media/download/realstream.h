// Setting up a RealMedia stream over RTSP and turning it into a RealMedia
// file: the negotiation (DESCRIBE, the challenge answer, SETUP of the first
// two streams, the subscription to the rules that fit the bandwidth, PLAY),
// the file header made from the description, the codec picked from a
// multi-rate codec list, and the reader that turns one RDT packet of the
// interleaved data into a file packet.
//
// Descriptions and packets are server input: every count, size and offset
// is checked before use, and a packet is returned whole or not at all.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "media/download/rmffheader.h"
#include "platform/wintypes.h"

class CRtspClient;

// The bandwidth the download announces and subscribes by (about 10 Mbit/s).
constexpr DWORD REAL_BANDWIDTH = 10485800;
// The longest description the download reads.
constexpr DWORD REAL_MAX_DESCRIPTION = 20971520;

// A packet's place in the stream: (timestamp << 8) | ((length & 0x3F) << 2)
// | 2 for a key frame | the stream number (0 or 1). The download keeps the
// last one written as its resume value.
DWORD RealPackedPosition(DWORD timestamp, DWORD length, bool keyFrame, DWORD stream);
// The header that asks for play from a packed position's time:
// "Range: npt=61.234-" (seconds with three decimals).
std::string RealRangeHeader(DWORD packedPosition);

// The codec bytes for a rule: data that is not an MLTI list is used whole;
// from a list, the codec its rule table names. The length, 0 (and no
// bytes) when the rule or the codec is not in the list or an entry runs
// past the data.
std::size_t RealSelectMlti(const std::string& data, int rule, std::string& out);

// The file header of a description: .RMF, PROP with the streams' totals,
// CONT with the clip's texts, one MDPR per stream, DATA; the entries
// "stream=%u;rule=%u" of every matching rule are appended to subscribe,
// separated by commas. None when the description does not parse or lacks
// a stream below its count.
std::optional<CRmffHeader> RealSdpToRmffHeader(const std::string& description,
                                               std::string& subscribe, int bandwidth);

// Where the RDT reader gets its bytes: the start of a packet (a request of
// the server may stand there and is answered on the way), and the rest.
struct CRdtSource {
    std::function<long(void* buffer, std::size_t size)> readStart;
    std::function<long(void* buffer, std::size_t size)> readExact;
};
CRdtSource RdtSourceOf(CRtspClient& rtsp);

// One RDT packet as a file packet (12-byte head and payload) in packet; the
// count of its bytes, 0 when none was read: at the end-of-stream marker
// (end is set), at a short read, and for a packet that is not RDT or whose
// size cannot describe a file packet.
long RealReadRdtChunk(const CRdtSource& source, std::string& packet, BOOL& end,
                      DWORD& packedPosition);

// The whole negotiation on a connected client, play asked from the time of
// a packed position (0: from the start). The file header, or none when the
// server refused or answered something unusable; a DESCRIBE refusal is
// acknowledged with "RTSP/1.0 200 OK", and its answer lines (a Location)
// stay readable on the client.
std::optional<CRmffHeader> RealNegotiateStreams(CRtspClient& rtsp, DWORD bandwidth,
                                                DWORD startPosition);
