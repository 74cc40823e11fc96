/*
 * Reads a server's SDP text into a CSdpDescription. SdpParse splits the text into lines and walks
 * them once: lines before the first "m=" set the clip's texts, flags and stream count, and from
 * there on a line belongs to the stream whose "m=" came last. The count therefore has to come
 * before the first stream, since it makes the slots the streams are moved into. SdpGetValue
 * matches and trims the attribute lines, and SdpBase64Decode turns the "buffer" values into bytes.
 */
#include "media/download/sdpdescription.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// A decimal number bounded to int; 0 when there is none.
int BoundedInt(const std::string& text) {
    // Reads digits up to the first other character, so "12;x" gives 12 and "x" gives 0. The cap
    // after each digit keeps v * 10 within long long however many digits come: "99999999999" gives
    // 2147483647, and with a minus sign -2147483647.
    long long v = 0;
    std::size_t i = 0;
    bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
    }
    return static_cast<int>(negative ? -v : v);
}

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    // Padding passes as a valid character of value 0; the decoder looks at the text itself to tell
    // it from 'A'.
    if (c == '=') return 0;
    return -1;
}

// Keeps empty lines and a line's '\r', which SdpGetValue takes off later; a final '\n' adds no
// empty line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        lines.push_back(
            text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

bool Value(const std::string& line, const char* prefix, std::string& value) {
    // The result is the length + 1, so a line with nothing after the prefix still matches, with an
    // empty value.
    return SdpGetValue(line, prefix, value) > 0;
}

// A text in Base64: empty when the value is not Base64, never the bytes
// decoded before the fault.
void DecodeText(const std::string& value, std::string& text) {
    if (!SdpBase64Decode(value, text)) text.clear();
}

}  // namespace

bool CSdpDescription::Complete() const {
    // A count of 0 means that none was accepted, and such a description is never complete.
    if (streamCount <= 0 || static_cast<int>(streams.size()) != streamCount) return false;
    for (const auto& s : streams)
        if (!s) return false;
    return true;
}

int SdpGetValue(const std::string& line, const std::string& prefix, std::string& value) {
    if (line.compare(0, prefix.size(), prefix) != 0) return 0;
    value = line.substr(prefix.size());
    std::size_t nl = value.find('\n');
    if (nl != std::string::npos) value.resize(nl);
    // The '\r' has to go before the quotes are looked at, or a closing quote would not be the last
    // character and would stay in the value.
    if (!value.empty() && value.back() == '\r') value.pop_back();
    if (!value.empty() && value.front() == '"') value.erase(value.begin());
    if (!value.empty() && value.back() == '"') value.pop_back();
    return static_cast<int>(value.size()) + 1;
}

BOOL SdpBase64Decode(const std::string& text, std::string& out) {
    out.clear();
    for (std::size_t at = 0; at + 4 <= text.size(); at += 4) {
        int v[4];
        for (int k = 0; k < 4; ++k)
            if ((v[k] = Base64Value(text[at + k])) < 0) return FALSE;
        // Four 6-bit values make three bytes: "VGl0" is 21, 6, 37, 52, which gives 84, 105, 116,
        // the text "Tit".
        out.push_back(static_cast<char>((v[0] << 2) | (v[1] >> 4)));
        // Padding gives no bytes: "VGl0bGU=" is "Title", not "Title\0".
        if (text[at + 2] == '=') break;
        out.push_back(static_cast<char>(((v[1] & 0xF) << 4) | (v[2] >> 2)));
        if (text[at + 3] == '=') break;
        out.push_back(static_cast<char>(((v[2] & 0x3) << 6) | v[3]));
    }
    // One to three characters after the last whole group are only checked and give no bytes. On
    // FALSE, out still holds what was decoded before the fault, so the callers here clear it.
    for (std::size_t at = text.size() - text.size() % 4; at < text.size(); ++at)
        if (Base64Value(text[at]) < 0) return FALSE;
    return TRUE;
}

BOOL SdpParse(const std::string& text, CSdpDescription& out) {
    out = CSdpDescription();
    if (text.empty()) return FALSE;
    std::vector<std::string> lines = Lines(text);
    std::string v;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind("m=", 0) == 0) {
            CSdpStream s;
            SdpGetValue(line, "m=", s.media);
            std::size_t j = i + 1;
            // The stream's lines run to the next line that starts with 'm' or to the end of the
            // text; an empty line does not end them.
            for (; j < lines.size() && (lines[j].empty() || lines[j][0] != 'm'); ++j) {
                const std::string& l = lines[j];
                if (Value(l, "a=control:streamid=", v))
                    s.streamId = BoundedInt(v);
                else if (Value(l, "a=AvgBitRate:integer;", v))
                    s.avgBitRate = BoundedInt(v);
                else if (Value(l, "a=MaxBitRate:integer;", v)) {
                    s.maxBitRate = BoundedInt(v);
                    // The maximum stands in for an average not read so far; an average that comes
                    // later overwrites it.
                    if (s.avgBitRate == 0) s.avgBitRate = s.maxBitRate;
                } else if (Value(l, "a=AvgPacketSize:integer;", v))
                    s.avgPacketSize = BoundedInt(v);
                else if (Value(l, "a=MaxPacketSize:integer;", v)) {
                    s.maxPacketSize = BoundedInt(v);
                    if (s.avgPacketSize == 0) s.avgPacketSize = s.maxPacketSize;
                } else if (Value(l, "a=StartTime:integer;", v))
                    s.startTime = BoundedInt(v);
                else if (Value(l, "a=Preroll:integer;", v))
                    s.preroll = BoundedInt(v);
                else if (Value(l, "a=length:npt=", v)) {
                    double seconds = std::strtod(v.c_str(), nullptr);
                    // "12.5" becomes 12500 ms. The limit is tested on the double, before the cast,
                    // because converting a value outside int's range is undefined.
                    if (std::isfinite(seconds) && seconds > 0)
                        s.duration = seconds * 1000 >= 2147483647.0
                                         ? 0x7FFFFFFF
                                         : static_cast<int>(std::trunc(seconds * 1000));
                } else if (Value(l, "a=StreamName:string;", v))
                    s.streamName = v;
                else if (Value(l, "a=mimetype:string;", v))
                    s.mimeType = v;
                else if (Value(l, "a=OpaqueData:buffer;", v)) {
                    if (!SdpBase64Decode(v, s.opaqueData)) s.opaqueData.clear();
                } else if (Value(l, "a=ASMRuleBook:string;", v))
                    s.asmRuleBook = v;
            }
            // Back to the stream's last line, so that the loop's ++i lands on the next "m=".
            i = j - 1;
            // Only into a slot the count made, and only once.
            if (s.streamId >= 0 && s.streamId < out.streamCount && !out.streams[s.streamId])
                out.streams[s.streamId] = std::move(s);
        } else if (Value(line, "a=Title:buffer;", v)) {
            DecodeText(v, out.title);
        } else if (Value(line, "a=Author:buffer;", v)) {
            DecodeText(v, out.author);
        } else if (Value(line, "a=Copyright:buffer;", v)) {
            DecodeText(v, out.copyright);
        } else if (Value(line, "a=Abstract:buffer;", v)) {
            DecodeText(v, out.abstract);
        } else if (Value(line, "a=StreamCount:integer;", v)) {
            int n = BoundedInt(v);
            // The first count from 1 to SDP_MAX_STREAMS stands and later ones are ignored. If none
            // is accepted there are no slots, so the streams are dropped and Complete gives false.
            if (out.streamCount == 0 && n > 0 && n <= SDP_MAX_STREAMS) {
                out.streamCount = n;
                out.streams.assign(static_cast<std::size_t>(n), std::nullopt);
            }
        } else if (Value(line, "a=Flags:integer;", v)) {
            out.flags = BoundedInt(v);
        }
    }
    return TRUE;
}
