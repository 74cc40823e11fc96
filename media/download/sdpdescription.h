// The SDP description a RealMedia server answers to DESCRIBE: the clip's
// texts and, per stream, its rates, sizes, times, names, opaque codec data
// and rule book. Server input: the stream count is bounded, and a stream
// with an id outside the count, a repeated id, or one before the count is
// known is dropped, never stored out of place.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/wintypes.h"

constexpr int SDP_MAX_STREAMS = 64;

struct CSdpStream {
    std::string media;  // the text after "m="
    int streamId = -1;
    int avgBitRate = 0, maxBitRate = 0;
    int avgPacketSize = 0, maxPacketSize = 0;
    int startTime = 0, preroll = 0;
    int duration = 0;  // ms
    std::string streamName;
    std::string mimeType;
    std::string opaqueData;  // bytes
    std::string asmRuleBook;
};

struct CSdpDescription {
    int flags = 0;
    int streamCount = 0;
    std::string title, author, copyright, abstract;
    std::vector<std::optional<CSdpStream>> streams;  // streamCount entries
    // Every index below the count has its stream.
    bool Complete() const;
};

// FALSE only for an empty text; a description with missing parts parses,
// and Complete tells whether it can be used.
BOOL SdpParse(const std::string& text, CSdpDescription& out);
// The value of a line that starts with the prefix: the rest of the line
// without a trailing CR and without one double quote at each end. 0 when
// the line does not start with the prefix, else the value's length + 1.
int SdpGetValue(const std::string& line, const std::string& prefix, std::string& value);
// Standard Base64; decoding ends at the group with the padding '=', which
// gives no bytes of its own. FALSE for any other character.
BOOL SdpBase64Decode(const std::string& text, std::string& out);
