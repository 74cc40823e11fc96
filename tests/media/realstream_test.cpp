// RealMedia stream setup without a server: MD5 and the challenge answer,
// the file header made from a description, the codec of a multi-rate list,
// and RDT packets read from byte fixtures.
#include "media/download/realstream.h"

#include <gtest/gtest.h>

#include <cstring>

#include "downloadtestutil.h"
#include "media/download/realchallenge.h"
#include "media/download/realidentity.h"
#include "media/download/rtspdownloadengine.h"

namespace {

using qvtest::Base64;
using qvtest::Be16;
using qvtest::Be32;

TEST(RealChallenge, Md5VectorsAndTheResponse) {
    // RFC 1321's test suite.
    const std::pair<std::string, std::string> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : vectors)
        EXPECT_EQ(RealMd5HexDigest(text.data(), text.size()), digest) << text;

    // The answers to four challenges, recorded: each worked out once apart
    // from this code, with another MD5 (Python's hashlib) over the block of
    // seed words and mixed challenge. They pin the seeds, the table, the tail
    // and the cutting rules together: a 40-character challenge answers as
    // its first 32, one longer than 56 as its first 56.
    const std::string c32 = "9c2b4a7e1f0d3c6b5a4938271605f4e3";
    const struct {
        std::string challenge;
        const char* response;
        const char* checksum;
    } recorded[] = {
        {c32, "3aac6b52e99964fb92269e223595d08401d0a8e3", "36e6993d"},
        {c32 + "abcdefgh", "3aac6b52e99964fb92269e223595d08401d0a8e3", "36e6993d"},
        {c32 + "abcdefghABCDEFGHIJKLMNOPQRST", "4e4a6d7e58df8291feefd0fedb5b75da01d0a8e3",
         "4658fdd7"},
        {c32 + "abcdefghABCDEFGHIJKLMNOPQRSTUVWXYZ", "4e4a6d7e58df8291feefd0fedb5b75da01d0a8e3",
         "4658fdd7"},
        {"", "7de62f67e743e639206b4bf8174f210701d0a8e3", "72ee2412"},
    };
    for (const auto& r : recorded) {
        std::string response, checksum;
        RealChallengeResponse(r.challenge, response, checksum);
        EXPECT_EQ(response, r.response) << r.challenge;
        EXPECT_EQ(checksum, r.checksum) << r.challenge;
    }
}

std::string Mlti(const std::vector<unsigned>& ruleToCodec, const std::vector<std::string>& codecs) {
    std::string m = "MLTI";
    auto put16 = [&](unsigned v) {
        m.push_back(static_cast<char>(v >> 8));
        m.push_back(static_cast<char>(v));
    };
    put16(static_cast<unsigned>(ruleToCodec.size()));
    for (unsigned c : ruleToCodec) put16(c);
    put16(static_cast<unsigned>(codecs.size()));
    for (const std::string& c : codecs) {
        put16(0);
        put16(static_cast<unsigned>(c.size()));
        m += c;
    }
    return m;
}

TEST(RealStream, CodecOfAMultiRateList) {
    const std::string list = Mlti({1, 0, 1}, {"codec-zero", "codec-one!"});
    struct {
        std::string data;
        int rule;
        std::string out;
    } cases[] = {
        {"VIDORV10", 0, "VIDORV10"},  // not a list: used whole
        {list, 0, "codec-one!"},
        {list, 1, "codec-zero"},
        {list, 3, ""},                             // no such rule
        {Mlti({2}, {"a", "b"}), 0, ""},            // no such codec
        {list.substr(0, list.size() - 3), 2, ""},  // the codec runs past the data
        {list.substr(0, 9), 0, ""},                // the rule table runs past
        {"MLTI", 0, ""},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(RealSelectMlti(c.data, c.rule, out), c.out.size()) << c.rule;
        EXPECT_EQ(out, c.out);
    }
}

std::string Stream(int id, const std::string& rules, const std::string& extra) {
    return "m=audio 0 RTP/AVP 101\r\na=control:streamid=" + std::to_string(id) +
           "\r\na=ASMRuleBook:string;\"" + rules + "\"\r\n" + extra;
}

TEST(RealStream, FileHeaderFromADescription) {
    const std::string name300(300, 'n');
    const std::string description =
        "v=0\r\na=Title:buffer;\"" + Base64("标题") + "\"\r\na=StreamCount:integer;2\r\n" +
        "a=Flags:integer;2\r\n" +
        Stream(0, "#$Bandwidth >= 0;#$Bandwidth > 5000;#$OldPNMPlayer;",
               "a=AvgBitRate:integer;64000\r\na=MaxBitRate:integer;80000\r\n"
               "a=AvgPacketSize:integer;500\r\na=MaxPacketSize:integer;600\r\n"
               "a=Preroll:integer;1000\r\na=length:npt=100\r\n"
               "a=StreamName:string;\"" +
                   name300 +
                   "\"\r\na=mimetype:string;\"audio/x-pn-realaudio\"\r\n"
                   "a=OpaqueData:buffer;\"" +
                   Base64(Mlti({0, 1}, {".ra\xFD-low", ".ra\xFD-high"})) + "\"\r\n") +
        Stream(
            1, "#$OldPNMPlayer;#$OldPNMPlayer;#$OldPNMPlayer;#$Bandwidth < 20000000;",
            "a=AvgBitRate:integer;8000\r\na=AvgPacketSize:integer;0\r\na=Preroll:integer;3000\r\n"
            "a=length:npt=120\r\n");
    std::string subscribe = "Subscribe: ";
    std::optional<CRmffHeader> h = RealSdpToRmffHeader(description, subscribe, REAL_BANDWIDTH);
    ASSERT_TRUE(h);
    EXPECT_EQ(subscribe, "Subscribe: stream=0;rule=0,stream=0;rule=1,stream=1;rule=3");
    EXPECT_EQ(h->prop.duration, 110000u) << "the streams' durations averaged";
    EXPECT_EQ(h->prop.avgBitRate, 72000u);
    EXPECT_EQ(h->prop.maxBitRate, 80000u) << "summed; the second names none";
    EXPECT_EQ(h->prop.preroll, 3000u);
    // Only the first stream has a packet size to estimate by.
    EXPECT_EQ(h->prop.numPackets, 100u * 64000 / 8 / 500);
    EXPECT_EQ(h->data->numPackets, h->prop.numPackets);
    EXPECT_EQ(h->streams[0].typeSpecific, ".ra\xFD-low") << "the codec of the first rule";
    EXPECT_TRUE(h->streams[1].typeSpecific.empty());

    const std::string bytes = RmffDumpHeader(*h);
    // The chunks one after the other, each as long as its size says.
    std::vector<std::string> tags;
    size_t at = 0;
    while (at + 8 <= bytes.size()) {
        tags.push_back(bytes.substr(at, 4));
        DWORD size = Be32(bytes, at + 4);
        if (tags.back() == "DATA") {
            EXPECT_EQ(at, h->prop.dataOffset);
            EXPECT_EQ(size, h->prop.numPackets * 500u);
            at += 18;
            break;
        }
        if (tags.back() == "MDPR") {
            size_t nameLength = static_cast<unsigned char>(bytes[at + 40]);
            EXPECT_EQ(nameLength, tags.size() == 4 ? 255u : 0u) << "names are cut to 255 bytes";
        }
        at += size;
    }
    EXPECT_EQ(at, bytes.size());
    EXPECT_EQ(tags, (std::vector<std::string>{".RMF", "PROP", "CONT", "MDPR", "MDPR", "DATA"}));
    EXPECT_EQ(Be32(bytes, 14), 6u) << "number of headers";
    EXPECT_EQ(Be16(bytes, 18 + 46), 2u) << "stream count";
    EXPECT_EQ(Be16(bytes, 18 + 48), 2u) << "flags";
    EXPECT_EQ(bytes.substr(18 + 50 + 10, 2 + 6), std::string("\0\x06", 2) + "标题");

    // A stream missing below the count gives no header.
    subscribe.clear();
    EXPECT_FALSE(RealSdpToRmffHeader("a=StreamCount:integer;2\r\n" + Stream(1, "", ""), subscribe,
                                     REAL_BANDWIDTH));
    EXPECT_FALSE(RealSdpToRmffHeader("", subscribe, REAL_BANDWIDTH));

    EXPECT_EQ(RealRangeHeader(0), "Range: npt=0.000-");
    EXPECT_EQ(RealRangeHeader(RealPackedPosition(61234, 102, true, 1)), "Range: npt=61.234-");
    EXPECT_EQ(RealPackedPosition(61234, 102, true, 1), (61234u << 8) | (38u << 2) | 2u | 1u);
}

// Bytes served in the pieces the reader asks for.
struct CBytes {
    std::string data;
    size_t at = 0;
    CRdtSource Source() {
        CRdtSource s;
        auto read = [this](void* b, size_t n) {
            size_t k = std::min(n, data.size() - at);
            std::memcpy(b, data.data() + at, k);
            at += k;
            return static_cast<long>(k);
        };
        s.readStart = read;
        s.readExact = read;
        return s;
    }
};

std::string Rdt(unsigned size, unsigned flags, unsigned h5, unsigned h6, unsigned h7) {
    std::string s = "$";
    s.push_back(static_cast<char>(size >> 16));
    s.push_back(static_cast<char>(size >> 8));
    s.push_back(static_cast<char>(size));
    for (unsigned v : {flags, h5, h6, h7}) s.push_back(static_cast<char>(v));
    return s;
}
const std::string kTimestamp("\x00\x00\xEF\x32\x00\x00", 6);  // 61234 ms

TEST(RealStream, RdtPacketsFromByteFixtures) {
    const std::string payload90(90, 'p');
    struct {
        const char* name;
        std::string bytes;
        long length;  // 0: no packet
        bool end;
        unsigned stream, flags;
    } cases[] = {
        {"key frame of stream 0", Rdt(100, 0x40, 0, 0, 0) + kTimestamp + payload90, 102, false, 0,
         2},
        {"stream 1, no key frame", Rdt(100, 0x42, 0, 0, 1) + kTimestamp + payload90, 102, false, 1,
         0},
        // Another header first: flags and the key bit come from the bytes after it.
        {"after a leading header",
         Rdt(109, 0x00, 1, 2, 3) + std::string("\x04\x05\x06\x07\x08", 5) +
             std::string("\x42\x00\x00\x00", 4) + kTimestamp + payload90,
         102, false, 1, 2},
        {"end of stream", Rdt(0, 0x00, 0, 0x06, 0), 0, true, 0, 0},
        {"not RDT", "RTSP/1.0 200 OK\r\n" + kTimestamp, 0, false, 0, 0},
        {"size below its own header", Rdt(9, 0x40, 0, 0, 0) + kTimestamp, 0, false, 0, 0},
        {"longer than a file packet",
         Rdt(0xFFFF, 0x40, 0, 0, 0) + kTimestamp + std::string(70000, 'x'), 0, false, 0, 0},
        {"payload cut short", Rdt(100, 0x40, 0, 0, 0) + kTimestamp + payload90.substr(0, 50), 0,
         false, 0, 0},
        {"head cut short", Rdt(100, 0x40, 0, 0, 0).substr(0, 5), 0, false, 0, 0},
    };
    for (const auto& c : cases) {
        CBytes in{c.bytes};
        std::string packet;
        BOOL end = TRUE;
        DWORD packed = 0;
        EXPECT_EQ(RealReadRdtChunk(in.Source(), packet, end, packed), c.length) << c.name;
        EXPECT_EQ(end != FALSE, c.end) << c.name;
        EXPECT_EQ(packet.size(), static_cast<size_t>(c.length)) << c.name;
        if (c.length == 0) continue;
        EXPECT_EQ(Be16(packet, 0), 0u);
        EXPECT_EQ(Be16(packet, 2), static_cast<unsigned>(c.length)) << c.name;
        EXPECT_EQ(Be16(packet, 4), c.stream) << c.name;
        EXPECT_EQ(Be32(packet, 6), 61234u) << c.name;
        EXPECT_EQ(static_cast<unsigned char>(packet[11]), c.flags) << c.name;
        EXPECT_EQ(packet.substr(12), payload90) << c.name;
        EXPECT_EQ(packed, RealPackedPosition(61234, 102, c.flags == 2, c.stream)) << c.name;
    }
}

TEST(RealStream, SourceAddressAsSent) {
    const std::pair<std::string, std::string> cases[] = {
        {"RTSP://Media.Example:554/Clips/Show.rm", "rtsp://media.example:554/Clips/Show.rm"},
        {"rtsp://h/a b\tc.rm", "rtsp://h/a+b+c.rm"},
        {"rtsp://h/a\r\nX-Injected: 1", "rtsp://h/a++X-Injected:+1"},
        {"rtsp://h/节目.rm", "rtsp://h/%BD%DA%C4%BF.rm"},
        {"rtsp://h/a%20b\x01.rm", "rtsp://h/a%20b%01.rm"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(RealEncodeSourceUrl(in), out) << in;
}

}  // namespace
