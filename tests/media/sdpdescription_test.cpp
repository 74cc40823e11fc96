// The RealMedia stream description: texts, streams by id, and hostile
// descriptions that must not place a stream out of bounds.
#include "media/download/sdpdescription.h"

#include <gtest/gtest.h>

namespace {

// The audio section stands first but carries id 1, and the video section follows with id 0, so a
// parser that stored streams in text order would fail the checks below. Lines before the first m=
// line belong to the description as a whole.
const char kDescription[] =
    "v=0\r\n"
    "o=- 1 1 IN IP4 127.0.0.1\r\n"
    "a=Title:buffer;\"VGl0bGU=\"\r\n"
    "a=Author:buffer;\"QXV0aG9y\"\r\n"
    "a=StreamCount:integer;2\r\n"
    "a=Flags:integer;2\r\n"
    "m=audio 0 RTP/AVP 101\r\n"
    "a=control:streamid=1\r\n"
    "a=MaxBitRate:integer;44100\r\n"
    "a=MaxPacketSize:integer;640\r\n"
    "a=length:npt=12.3456\r\n"
    "a=mimetype:string;\"audio/x-pn-realaudio\"\r\n"
    "a=OpaqueData:buffer;\"TUxUSQ==\"\r\n"
    "a=ASMRuleBook:string;\"#$Bandwidth >= 0;\"\r\n"
    "m=video 0 RTP/AVP 101\r\n"
    "a=control:streamid=0\r\n"
    "a=AvgBitRate:integer;20000\r\n"
    "a=StreamName:string;\"Video Stream\"\r\n";

TEST(SdpDescription, StreamsByIdWithTheirAttributes) {
    CSdpDescription d;
    ASSERT_TRUE(SdpParse(kDescription, d));
    // The checks below dereference streams[0] and streams[1], so both must be filled; otherwise
    // the test stops here.
    ASSERT_TRUE(d.Complete());
    EXPECT_EQ(d.title, "Title");
    EXPECT_EQ(d.author, "Author");
    EXPECT_EQ(d.flags, 2);
    const CSdpStream& audio = *d.streams[1];
    EXPECT_EQ(audio.media, "audio 0 RTP/AVP 101");
    EXPECT_EQ(audio.maxBitRate, 44100);
    EXPECT_EQ(audio.avgBitRate, 44100) << "the maximum stands in for a missing average";
    EXPECT_EQ(audio.avgPacketSize, 640);
    // 12.3456 seconds are 12345.6 milliseconds; the fraction is cut off, not rounded up to 12346.
    EXPECT_EQ(audio.duration, 12345);
    EXPECT_EQ(audio.mimeType, "audio/x-pn-realaudio");
    EXPECT_EQ(audio.opaqueData.substr(0, 4), "MLTI");
    EXPECT_EQ(audio.asmRuleBook, "#$Bandwidth >= 0;");
    EXPECT_EQ(d.streams[0]->streamName, "Video Stream");
    EXPECT_EQ(d.streams[0]->avgBitRate, 20000);

    std::string bytes;
    EXPECT_TRUE(SdpBase64Decode("QUJD", bytes));
    EXPECT_EQ(bytes, "ABC");
    EXPECT_TRUE(SdpBase64Decode("QQ==", bytes));
    EXPECT_EQ(bytes, "A");
    // One character outside the Base64 alphabet refuses the text, even though its length is right.
    EXPECT_FALSE(SdpBase64Decode("QU*D", bytes));
    std::string value;
    // The quotes and the trailing carriage return are not part of the value. A line with another
    // prefix gives 0.
    EXPECT_EQ(SdpGetValue("a=x:\"v\"\r", "a=x:", value), 2);
    EXPECT_EQ(value, "v");
    EXPECT_EQ(SdpGetValue("b=x:v", "a=x:", value), 0);
}

TEST(SdpDescription, HostileDescriptionsDropWhatHasNoPlace) {
    struct Case {
        const char* text;
        int count;
        bool complete;
    } cases[] = {
        // A stream before the count: its lines (the count's too) are the stream's.
        {"m=audio\na=control:streamid=0\na=StreamCount:integer;1\n", 0, false},
        {"a=StreamCount:integer;1\nm=audio\na=control:streamid=1\n", 1,
         false},                                                              // id beyond the count
        {"a=StreamCount:integer;1\nm=a\na=control:streamid=-1\n", 1, false},  // negative id
        {"a=StreamCount:integer;99999999999\nm=a\na=control:streamid=0\n", 0, false},  // huge count
        {"a=StreamCount:integer;1\nm=a\na=control:streamid=0\nm=b\na=control:streamid=0\n", 1,
         true},
        {"a=StreamCount:integer;0\n", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CSdpDescription d;
        // Parsing succeeds for each of these cases, so its result does not tell whether the
        // streams can be used; Complete() does.
        ASSERT_TRUE(SdpParse(c.text, d));
        EXPECT_EQ(d.streamCount, c.count);
        EXPECT_EQ(d.Complete(), c.complete);
        // The list has the size of the accepted count: the refused 99999999999 leaves no slots,
        // and id 0 is then out of range.
        EXPECT_EQ(static_cast<int>(d.streams.size()), d.streamCount);
    }
    CSdpDescription twice;
    SdpParse(
        "a=StreamCount:integer;1\nm=first\na=control:streamid=0\nm=second\na=control:streamid=0\n",
        twice);
    EXPECT_EQ(twice.streams[0]->media, "first") << "a repeated id does not replace the stream";
    CSdpDescription none;
    EXPECT_FALSE(SdpParse("", none));
    CSdpDescription broken;
    // The first four characters of the title would decode to ABC, but the * among the next four
    // discards them too. The fault stays with its own line: the author after it is still read.
    SdpParse("a=Title:buffer;\"QUJDRE*F\"\na=Author:buffer;\"QUJD\"\n", broken);
    EXPECT_EQ(broken.title, "") << "nothing of a text that is not Base64";
    EXPECT_EQ(broken.author, "ABC");
}

}  // namespace
