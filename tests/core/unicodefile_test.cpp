/*
 * Checks that CUnicodeStdioFile turns GBK, UTF-8 and UTF-16 files into UTF-8 lines and writes
 * UTF-8 text in the form chosen for the file, then tests the bare code page conversions. Write and
 * Bytes move raw bytes past the class under test, while Lines goes through it. The code page is
 * set before Open and may be changed once the mark is known, before the first line is read.
 */
#include "core/files/unicodefile.h"
#include "testfiles.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

class UnicodeFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.Ok());
        m_dir = m_tmp.Path();
    }
    // Each call overwrites the same t.txt, so a path from an earlier call then shows the new
    // bytes.
    std::string Write(const std::string& bytes) {
        const std::string path = (m_dir / "t.txt").string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Reads as the program reads its text files.
    std::vector<std::string> Lines(const std::string& path) {
        CUnicodeStdioFile f;
        f.SetCodePage(936);
        // EXPECT rather than ASSERT, since an ASSERT can't return from a function that yields a
        // value.
        EXPECT_TRUE(f.Open(path, CUnicodeStdioFile::modeRead | CUnicodeStdioFile::typeText |
                                     CUnicodeStdioFile::shareDenyWrite));
        // The mark is known only after Open. Without the switch, the UTF-8 bytes would be decoded
        // as GBK.
        if (f.HasUtf8Bom()) f.SetCodePage(65001);
        std::vector<std::string> lines;
        std::string line;
        while (f.ReadString(line)) lines.push_back(line);
        // ReadString returns false at the end of the file, so this tells a normal end from a
        // failed read.
        EXPECT_FALSE(f.HasError());
        return lines;
    }
    testfiles::CTempDir m_tmp{"qv_ufile"};
    fs::path m_dir;
};

using L = std::vector<std::string>;

// Splits units into bytes by hand, independent of the host's byte order: 中 (U+4E2D) gives 2D 4E,
// or 4E 2D when bigEndian. No mark is added; callers prepend it.
std::string Utf16(const std::u16string& s, bool bigEndian) {
    std::string out;
    for (char16_t u : s) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

}  // namespace

TEST_F(UnicodeFile, ReadsEveryEncodingAsUtf8Lines) {
    // An LF ends a line and a CR right before it is dropped. A last line without LF still counts,
    // but a final LF opens no further line. What can't be decoded becomes '#'. The "a\xFF" literal
    // is split because the b would be read as another hex digit.
    struct Case {
        const char* what;
        std::string bytes;
        L lines;
    } cases[] = {
        {"GBK", "\xD6\xD0\xCE\xC4\r\nabc\r\n", {"中文", "abc"}},
        {"GBK, last line without LF", "a\nb", {"a", "b"}},
        {"empty lines", "\n\r\n\nx\n", {"", "", "", "x"}},
        {"lone CR kept inside, stripped at end", "a\rb\r\n", {"a\rb"}},
        {"invalid GBK byte",
         "a\xFF"
         "b\n",
         {"a#b"}},
        {"UTF-8 with mark", "\xEF\xBB\xBF中文\nabc", {"中文", "abc"}},
        {"UTF-16LE with mark", "\xFF\xFE" + Utf16(u"中文\r\nabc\r\n", false), {"中文", "abc"}},
        {"UTF-16BE with mark", "\xFE\xFF" + Utf16(u"中文\nabc", true), {"中文", "abc"}},
        {"UTF-16 non-BMP and lone surrogate",
         "\xFF\xFE" + Utf16(std::u16string(u"\U0001F600") + char16_t(0xD800) + u"x", false),
         {"\xF0\x9F\x98\x80#x"}},
        {"UTF-16 mark only", "\xFF\xFE", {}},
        {"empty file", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Lines(Write(c.bytes)), c.lines) << c.what;
}

TEST_F(UnicodeFile, Utf16WithoutMarkIsReadAsAnsi) {
    // The bytes are 61 00 62 00 0A 00, so the lines are four bytes and one byte long. The expected
    // strings need explicit lengths because of the zeros.
    const std::string path = Write(Utf16(u"ab\n", false));
    EXPECT_FALSE(CUnicodeStdioFile::IsUnicodeFile(path));
    const L lines = Lines(path);
    // The LF ends the first line; its high byte starts the next.
    EXPECT_EQ(lines, L({std::string("a\0b\0", 4), std::string("\0", 1)}));
}

TEST_F(UnicodeFile, LongUtf16LinesComeBackWhole) {
    std::u16string longLine(5000, u'中');
    const L lines = Lines(Write("\xFF\xFE" + Utf16(longLine + u"\r\nend", false)));
    ASSERT_EQ(lines.size(), 2u);
    // 中 takes three bytes in UTF-8, so 5000 of them make 15000.
    EXPECT_EQ(lines[0].size(), 5000u * 3);
    EXPECT_EQ(lines[1], "end");
}

TEST_F(UnicodeFile, WritesInTheFilesForm) {
    const std::string path = (m_dir / "w.txt").string();
    {
        // The inner block destroys the file object before Bytes reads the path.
        CUnicodeStdioFile f;
        f.SetCodePage(936);
        ASSERT_TRUE(f.Open(path, CUnicodeStdioFile::modeCreate | CUnicodeStdioFile::modeWrite));
        EXPECT_TRUE(f.WriteString("中文 \xE2\x82\xAC\xF0\x9F\x98\x80\r\n"));  // € is GBK, 😀 is not
    }
    EXPECT_EQ(Bytes(path), "\xD6\xD0\xCE\xC4 \x80#\r\n");
    {
        CUnicodeStdioFile f;
        ASSERT_TRUE(f.Open(path, CUnicodeStdioFile::modeCreate | CUnicodeStdioFile::modeWrite |
                                     CUnicodeStdioFile::modeUnicode));
        EXPECT_TRUE(f.WriteString("中a"));
        // A second write adds no second mark: two bytes of mark and three units make the eight
        // bytes expected below.
        EXPECT_TRUE(f.WriteString("b"));
    }
    EXPECT_EQ(Bytes(path), std::string("\xFF\xFE\x2D\x4E"
                                       "a\0b\0",
                                       8));
    // The UTF-16 mark overrides the code page 936 that Lines sets.
    EXPECT_EQ(Lines(path), L({"中ab"}));
    {
        CUnicodeStdioFile f;
        f.SetCodePage(65001);
        ASSERT_TRUE(f.Open(path, CUnicodeStdioFile::modeCreate | CUnicodeStdioFile::modeWrite));
        EXPECT_TRUE(f.WriteString("中"));
    }
    // Code page 65001 alone writes no mark.
    EXPECT_EQ(Bytes(path), "中");
}

TEST_F(UnicodeFile, OpenFailures) {
    CUnicodeStdioFile f;
    int error = 0;
    EXPECT_FALSE(f.Open((m_dir / "missing").string(), CUnicodeStdioFile::modeRead, &error));
    EXPECT_EQ(error, ENOENT);
    // Linux lets a directory be opened for reading and fails at the first read, but here Open
    // itself must report it.
    EXPECT_FALSE(f.Open(m_dir.string(), CUnicodeStdioFile::modeRead, &error));
    EXPECT_EQ(error, EISDIR);
    std::string line = "kept";
    // With no file open, ReadString fails and leaves the caller's text alone.
    EXPECT_FALSE(f.ReadString(line));
    EXPECT_EQ(line, "kept");
    EXPECT_FALSE(CUnicodeStdioFile::IsUnicodeFile((m_dir / "missing").string()));
}

TEST(CodePageConversion, WideAndAnsi) {
    std::u16string wide;
    EXPECT_EQ(AnsiToWide("\xD6\xD0", wide, 936), 1);
    EXPECT_EQ(wide, u"中");
    // Here -1 reads the bytes as UTF-8, in line with the user code page checked at the end: three
    // bytes give one unit.
    EXPECT_EQ(AnsiToWide("中", wide, -1), 1);
    std::string ansi;
    // Two GBK bytes and one '#' make 3.
    EXPECT_EQ(WideToAnsi(u"中\u0e01", ansi, 936), 3);  // Thai has no GBK form
    EXPECT_EQ(ansi, "\xD6\xD0#");
    // One more than the three UTF-8 bytes of 中, whereas the count from WideToAnsi above is exactly
    // the bytes produced.
    EXPECT_EQ(WideToAnsiLength(u"中", 65001), 4);
    // An unknown code page yields 0.
    EXPECT_EQ(WideToAnsi(u"x", ansi, 12345), 0);
    EXPECT_EQ(GetUserAnsiCodePage(), 65001);
}
