// The note's RTF: the writer's own output reads back into the same document,
// and notes written by other programs (Unicode escapes, code-page-936 bytes,
// pictures, embedded objects) read as a viewer shows them, while damaged or
// hostile ones end cleanly.
#include "core/text/rtfcodec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

CRichCharFormat Fmt(const char* face, int halfPoints, bool b, bool i, bool u, COLORREF color) {
    CRichCharFormat f;
    f.face = face;
    f.halfPoints = halfPoints;
    f.bold = b;
    f.italic = i;
    f.underline = u;
    f.color = color;
    return f;
}

const std::vector<BYTE> kPng = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};

TEST(RtfCodecTest, OwnOutputReadsBackIdentical) {
    CRichDocument doc;
    doc.AppendText("普通 text {with} \\braces\\ ",
                   Fmt("宋体", 20, false, false, false, kRichAutoColor));
    doc.AppendText("粗体", Fmt("宋体", 20, true, false, false, kRichAutoColor));
    doc.AppendText("斜下", Fmt("Arial", 16, false, true, true, 0x0000FF));
    doc.AppendParagraph();
    doc.AppendText("大号 :-) (y) plorick-tavu", Fmt("黑体", 48, true, true, false, 0x808000));
    doc.AppendText("\t𝄞 tab and astral", Fmt("", 20, false, false, false, kRichAutoColor));
    doc.AppendParagraph();
    doc.AppendPicture(CRichPictureKind::Png, kPng, 16, 12);
    doc.AppendParagraph();
    doc.AppendText("end", Fmt("宋体", 20, false, false, false, 0));

    const std::string rtf = WriteRtf(doc);
    // ASCII only: the archive may pass through any 8-bit channel.
    for (unsigned char c : rtf) EXPECT_LT(c, 0x80);
    CRichDocument back;
    std::string error;
    ASSERT_TRUE(ReadRtf(rtf, back, &error)) << error;
    EXPECT_EQ(back, doc);

    // An empty document is still a document.
    CRichDocument empty;
    ASSERT_TRUE(ReadRtf(WriteRtf(empty), back));
    EXPECT_TRUE(back.IsEmpty());
}

// Notes as other writers make them.
TEST(RtfCodecTest, ForeignNotesReadAsShown) {
    struct Case {
        const char* name;
        const char* rtf;
        const char* plain;
    };
    const Case cases[] = {
        {"unicode escapes with fallback", "{\\rtf1\\uc1 \\u20320?\\u22909? ok}", "你好 ok"},
        {"uc2 skips two fallback bytes", "{\\rtf1\\uc2 \\u20320\\'c4\\'e3!}", "你!"},
        {"negative unicode", "{\\rtf1 \\u-201?}", "\xEF\xBC\xB7"},
        {"unicode past 16 bits", "{\\rtf1 \\u-84364?\\u99999?\\u99999999999?x}",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx"},
        {"gbk bytes", "{\\rtf1\\ansi\\ansicpg936 \\'c4\\'e3\\'ba\\'c3}", "你好"},
        {"gbk trail byte as a literal", "{\\rtf1\\ansicpg936 \\'81@x}", "丂x"},
        {"gbk font charset",
         "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f1\\fcharset134 SimSun;}}\\f1 \\'d6\\'d0}", "中"},
        {"latin font charset", "{\\rtf1{\\fonttbl{\\f0\\fcharset0 Arial;}}\\f0 caf\\'e9}", "café"},
        {"paragraphs and symbols", "{\\rtf1 a\\par b\\line c\\~d\\emdash e\\{\\}}",
         "a\rb\rc\xC2\xA0"
         "d\xE2\x80\x94"
         "e{}"},
        {"embedded object skipped, result too",
         "{\\rtf1 A{\\object\\objemb{\\*\\objclass Package}{\\*\\objdata 0105000002}"
         "{\\result{\\pict\\pngblip 89504e47}}}B}",
         "AB"},
        {"starred and unknown destinations",
         "{\\rtf1 x{\\*\\generator Evil;}{\\*\\unknown y}"
         "{\\stylesheet{\\s0 Normal;}}\\unknownword12 z}",
         "xz"},
        {"field shows its result only",
         "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"file:///etc\"}{\\fldrslt link}}}", "link"},
        {"binary run skipped", "{\\rtf1 a\\bin4 {}\\b}", "a"},
        {"header and info skipped", "{\\rtf1{\\info{\\title T}}{\\header H}body}", "body"},
    };
    for (const Case& c : cases) {
        CRichDocument doc;
        std::string error;
        EXPECT_TRUE(ReadRtf(c.rtf, doc, &error)) << c.name << ": " << error;
        EXPECT_EQ(doc.PlainText(), c.plain) << c.name;
    }
}

// A note as another program writes it (fixtures/note_otherwriter.rtf,
// written by hand from the RTF standard, with its CR LF line ends): each
// group's character properties end with the group, \plain resets them and
// \pard does not, \par and \line end a paragraph wherever they stand (also
// inside a group), the line ends of the file are no text, the blank that
// ends a control word is no text, \uc holds inside its group only, and the
// last paragraph needs no mark.
TEST(RtfCodecTest, ParagraphsAndGroupsOfANoteByAnotherWriter) {
    const char* root = std::getenv("QV_TEST_DATA");
    ASSERT_NE(root, nullptr);
    std::ifstream in(std::string(root) + "/core/fixtures/note_otherwriter.rtf", std::ios::binary);
    ASSERT_TRUE(in);
    const std::string rtf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CRichDocument doc;
    std::string error;
    ASSERT_TRUE(ReadRtf(rtf, doc, &error)) << error;
    std::vector<std::string> pieces;
    for (const CRichPiece& p : doc.Pieces()) {
        if (p.kind == CRichPiece::Kind::Paragraph) {
            pieces.push_back("P");
            continue;
        }
        const CRichCharFormat& f = p.format;
        char color[16];
        std::snprintf(color, sizeof color, "%06X", static_cast<unsigned>(f.color & 0xFFFFFF));
        pieces.push_back("[" + p.text + "] " + f.face + " " + std::to_string(f.halfPoints) + " " +
                         (f.bold ? "b" : "-") + (f.italic ? "i" : "-") + (f.underline ? "u" : "-") +
                         " " + (f.color == kRichAutoColor ? std::string("auto") : color));
    }
    const std::vector<std::string> expected = {
        "[你好] 宋体 20 --- auto",
        "[世界] 宋体 20 b-- auto",
        "[!] 宋体 20 --- auto",
        "P",
        "[italic ] 宋体 20 -i- auto",
        "[both] 宋体 20 -iu auto",
        "[ plain-in-group] 宋体 20 --- auto",
        "P",
        "[red ] Arial 24 --- 0000FF",
        "[blue] Arial 24 --- FF0000",
        "[ red again] Arial 24 --- 0000FF",
        "P",
        "[你好 世 x界] Arial 24 --- 0000FF",
        "P",
        "[line one] Arial 24 --- 0000FF",
        "P",
        "[line two] Arial 24 --- 0000FF",
        "P",
        "[grouped] Arial 24 b-- 0000FF",
        "P",
        "[paragraph] Arial 24 b-- 0000FF",
        "[ after] Arial 24 --- 0000FF",
        "P",
        "P",
        "[last paragraph without a mark] Arial 24 --- 0000FF",
    };
    EXPECT_EQ(pieces, expected);
    EXPECT_EQ(doc.PlainText(),
              "你好世界!\ritalic both plain-in-group\rred blue red again\r你好 世 x界\rline "
              "one\rline two\rgrouped\rparagraph after\r\rlast paragraph without a mark");
}

TEST(RtfCodecTest, FormatsAndFacesOfForeignNotes) {
    CRichDocument doc;
    ASSERT_TRUE(
        ReadRtf("{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 "
                "\\'cb\\'ce\\'cc\\'e5;}{\\f1\\fswiss Arial;}}"
                "{\\colortbl ;\\red255\\green0\\blue0;}"
                "\\pard\\f0\\fs20 a\\b b\\b0\\i\\cf1 c\\plain\\f1\\ul d\\ulnone e}",
                doc));
    const auto& p = doc.Pieces();
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p[0].format, Fmt("宋体", 20, false, false, false, kRichAutoColor));
    EXPECT_EQ(p[1].format, Fmt("宋体", 20, true, false, false, kRichAutoColor));
    EXPECT_EQ(p[2].format, Fmt("宋体", 20, false, true, false, 0x0000FF));
    EXPECT_EQ(p[3].format, Fmt("Arial", 20, false, false, true, kRichAutoColor));
    EXPECT_EQ(p[4].text, "e");
    EXPECT_FALSE(p[4].format.underline);
    // A face name keeps no control characters, raw, escaped or as \u (a
    // note saved again would lose its line ends and keep the others).
    ASSERT_TRUE(ReadRtf("{\\rtf1{\\fonttbl{\\f0 Ar\\'0aial\x01\\u9?\\'00;}}\\f0 x}", doc));
    ASSERT_EQ(doc.Pieces().size(), 1u);
    EXPECT_EQ(doc.Pieces()[0].format.face, "Arial");
}

TEST(RtfCodecTest, PicturesKeptDroppedOrCapped) {
    CRichDocument doc;
    // A PNG in the form newer writers use, with its metafile twin skipped.
    ASSERT_TRUE(
        ReadRtf("{\\rtf1 a{\\*\\shppict{\\pict{\\*\\picprop}\\pngblip\\picw4\\pich2"
                "\\picwgoal60\\pichgoal30 89504E47\r\n0d0a}}"
                "{\\nonshppict{\\pict\\wmetafile8 0102}}b}",
                doc));
    ASSERT_EQ(doc.Pieces().size(), 3u);
    const CRichPiece& pic = doc.Pieces()[1];
    EXPECT_EQ(pic.kind, CRichPiece::Kind::Picture);
    EXPECT_EQ(pic.picture, CRichPictureKind::Png);
    EXPECT_EQ(pic.data, (std::vector<BYTE>{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A}));
    EXPECT_EQ(pic.width, 4);
    EXPECT_EQ(pic.height, 2);
    // A side past the cap is capped, and a note saved again keeps it.
    ASSERT_TRUE(ReadRtf("{\\rtf1 {\\pict\\pngblip\\picw3\\pich99999999 8950}}", doc));
    ASSERT_EQ(doc.Pieces().size(), 1u);
    EXPECT_EQ(doc.Pieces()[0].height, 1 << 20);
    CRichDocument saved;
    ASSERT_TRUE(ReadRtf(WriteRtf(doc), saved));
    EXPECT_EQ(saved, doc);
    // Metafiles and device bitmaps are not shown.
    ASSERT_TRUE(ReadRtf("{\\rtf1 {\\pict\\wmetafile8 0102}{\\pict\\dibitmap0 0102}x}", doc));
    EXPECT_EQ(doc.Pieces().size(), 1u);
    // A picture above the cap is dropped, the text after it kept.
    std::string big = "{\\rtf1 {\\pict\\jpegblip ";
    big.append(2 * kMaxRtfPictureBytes + 2, 'a');
    big += "}after}";
    ASSERT_TRUE(ReadRtf(big, doc));
    EXPECT_EQ(doc.PlainText(), "after");
    EXPECT_EQ(doc.Pieces().size(), 1u);
}

TEST(RtfCodecTest, DamagedDocumentsEndCleanly) {
    CRichDocument doc;
    std::string error;
    // Truncated anywhere: a failure, with the text read so far.
    const std::string whole = "{\\rtf1{\\fonttbl{\\f0 A;}}\\f0 first\\par second\\u20320?}";
    for (std::size_t n = 0; n < whole.size(); ++n) {
        EXPECT_FALSE(ReadRtf(whole.substr(0, n), doc, &error)) << n;
        EXPECT_FALSE(error.empty());
    }
    ASSERT_FALSE(ReadRtf("{\\rtf1 first\\par sec", doc));
    EXPECT_EQ(doc.PlainText(), "first\rsec");
    // Not RTF at all.
    EXPECT_FALSE(ReadRtf("plain note", doc));
    EXPECT_TRUE(doc.IsEmpty());
    // Too deep: refused, no stack overflow however deep it goes.
    std::string deep = "{\\rtf1 ";
    for (int i = 0; i < 100000; ++i) deep += "{";
    EXPECT_FALSE(ReadRtf(deep, doc, &error));
    std::string ok = "{\\rtf1 ";
    for (int i = 0; i < kMaxRtfDepth - 2; ++i) ok += "{";
    ok += "x";
    for (int i = 0; i < kMaxRtfDepth - 2; ++i) ok += "}";
    ok += "}";
    EXPECT_TRUE(ReadRtf(ok, doc));
    EXPECT_EQ(doc.PlainText(), "x");
    // A binary run longer than the input, a hex escape cut short, an
    // enormous parameter.
    EXPECT_FALSE(ReadRtf("{\\rtf1 \\bin999999999 ab", doc));
    EXPECT_FALSE(ReadRtf("{\\rtf1 \\'", doc));
    EXPECT_TRUE(ReadRtf("{\\rtf1 \\fs99999999999999999999 x\\u99999999999?}", doc));
}

}  // namespace
