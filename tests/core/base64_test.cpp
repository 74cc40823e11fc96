/*
 * Pins the Base64 codec down with exact strings first and round trips after. Encode has to break
 * its text with CRLF after 72 characters, EncodeToBytes to leave the breaks out, and Decode and
 * DecodeBuffer to agree on what they accept, skip and refuse. The last test covers the two helpers
 * that go between text and the Base64 form of its GBK bytes.
 */
#include "core/transport/base64.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/codepage.h"

namespace {

std::string Enc(std::string_view bytes) {
    // Starts with content, so an Encode that appended instead of replacing would show.
    std::string out = "junk";
    EXPECT_TRUE(CBase64().Encode(bytes, out));
    return out;
}

std::vector<BYTE> Bytes(std::string_view s) {
    return std::vector<BYTE>(s.begin(), s.end());
}

}  // namespace

TEST(Base64, EncodeGroupsAndPadding) {
    EXPECT_EQ(Enc(""), "");
    EXPECT_EQ(Enc("a"), "YQ==");
    EXPECT_EQ(Enc("ab"), "YWI=");
    EXPECT_EQ(Enc("abc"), "YWJj");
    // The length is given because the NUL would end the literal early. The 24 bits split into 0,
    // 15, 63 and 62, which brings in both symbols outside letters and digits.
    EXPECT_EQ(Enc(std::string("\0\xff\xfe", 3)), "AP/+");
}

TEST(Base64, EncodeBreaksLinesAfterCompleteGroupsOnly) {
    // 54 bytes make 18 groups of 4 characters, exactly one line of 72, and the break follows even
    // though no text comes after it.
    const std::string s54 = Enc(std::string(54, 'x'));
    ASSERT_EQ(s54.size(), 74u);
    EXPECT_EQ(s54.substr(72), "\r\n");

    const std::string s55 = Enc(std::string(55, 'x'));
    ASSERT_EQ(s55.size(), 72u + 2 + 4);
    EXPECT_EQ(s55.substr(72, 2), "\r\n");
    EXPECT_EQ(s55.substr(76), "==");

    const std::string s108 = Enc(std::string(108, 'x'));
    ASSERT_EQ(s108.size(), 2u * 74);
    EXPECT_EQ(s108.substr(72, 2), "\r\n");
    EXPECT_EQ(s108.substr(146), "\r\n");
    // The second line starts at 74, so its LF sits at 74 + 72 + 1 = 147, with none before it.
    EXPECT_EQ(s108.find('\n', 74), 147u);

    std::vector<BYTE> flat;
    EXPECT_TRUE(CBase64().EncodeToBytes(Bytes(std::string(108, 'x')), flat));
    EXPECT_EQ(flat.size(), 144u);
    EXPECT_EQ(std::string(flat.begin(), flat.end()).find('\r'), std::string::npos);
}

TEST(Base64, DecodeRules) {
    struct Case {
        const char* text;
        bool ok;
        std::string bytes;
    } cases[] = {
        {"YWJj", true, "abc"},
        {"YWI=", true, "ab"},
        {"YWI", true, "ab"},  // no padding: the end counts as "="
        {"YQ==", true, "a"},
        {"YQ", true, "a"},
        {"Y", true, ""},  // a lone first character is dropped
        {"Y\r\nWJj", true, "abc"},
        {" Y W\tJ j \r\n", true, "abc"},
        {"=", true, ""},
        {"=YWJj", true, ""},
        {"YWI=YWJj", true, "ab"},  // a second text after "=" is ignored
        {"YWJj=*garbage*", true, "abc"},
        {"YW*j", false, ""},
        {"YWJj\x80", false, ""},
        {"YWJj-_", false, ""},  // the URL-safe alphabet is not ours
        {"", true, ""},
    };
    for (const auto& c : cases) {
        // Filled beforehand to show that a refused text leaves the output empty, without its old
        // bytes or the part decoded so far.
        std::vector<BYTE> out = Bytes("previous");
        EXPECT_EQ(CBase64().Decode(c.text, out), c.ok ? TRUE : FALSE) << c.text;
        EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes) << c.text;
        std::vector<BYTE> out2;
        EXPECT_EQ(CBase64().DecodeBuffer(Bytes(c.text), out2), c.ok ? TRUE : FALSE) << c.text;
        EXPECT_EQ(out2, out) << c.text;
    }
}

TEST(Base64, DecodeTableMarksUnbuiltAndBuiltStates) {
    // One object decodes many texts; the table is built once and stays right.
    CBase64 b;
    std::vector<BYTE> out;
    EXPECT_TRUE(b.Decode("AAAA", out));  // "A" is value 0, the unbuilt marker
    EXPECT_EQ(out, std::vector<BYTE>({0, 0, 0}));
    EXPECT_FALSE(b.Decode(std::string_view("\0", 1), out));  // NUL is invalid once built
    EXPECT_TRUE(b.Decode("/+8=", out));
    EXPECT_EQ(out, std::vector<BYTE>({0xff, 0xef}));
}

TEST(Base64, RandomBinaryRoundTrips) {
    std::mt19937 rng(42);
    CBase64 b;
    // Lengths 0 to 300 cover each remainder modulo 3 and up to five line breaks; the fixed seed
    // makes a failure repeatable.
    for (size_t len = 0; len <= 300; ++len) {
        std::vector<BYTE> data(len);
        for (auto& x : data) x = static_cast<BYTE>(rng());
        std::string text;
        b.Encode(data, text);
        std::vector<BYTE> back;
        ASSERT_TRUE(b.Decode(text, back)) << len;
        ASSERT_EQ(back, data) << len;
        std::vector<BYTE> flat;
        b.EncodeToBytes(data, flat);
        ASSERT_TRUE(b.DecodeBuffer(flat, back)) << len;
        ASSERT_EQ(back, data) << len;
    }
}

TEST(Base64, GbkTextRoundTrip) {
    const std::string text = "博客 中文 abc ©";
    const std::string b64 = Base64EncodeGbkText("中");
    EXPECT_EQ(b64, "1tA=");  // the GBK bytes D6 D0
    std::string back = "old";
    EXPECT_TRUE(Base64DecodeGbkText(Base64EncodeGbkText("博客 中文 abc"), back));
    EXPECT_EQ(back, "博客 中文 abc");
    back = "old";
    // Unlike Decode, which empties its output on bad input, this helper leaves the caller's string
    // as it was.
    EXPECT_FALSE(Base64DecodeGbkText("1t*A", back));
    EXPECT_EQ(back, "old");
}
