// Web archives of pages served on the loopback address, read back with
// python3's email package (a MIME parser of its own, not ours) and a strict
// quoted-printable reader: every part must decode to the bytes that were
// served, at its address.
#include "core/transport/mhtmlwriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "commandoutput.h"
#include "core/files/filehelpers.h"
#include "core/transport/httptransport.h"
#include "core/transport/mhtmlreader.h"
#include "platform/codepage.h"
#include "testfiles.h"
#include "testhttpserver.h"

namespace fs = std::filesystem;
using qvtest::CTestHttpServer;

namespace {

// Prints the archive as the parser sees it: defects, the subject, the
// X-Missing-Part headers, then one line per part with its bytes in hex.
// Quoted-printable parts are read as RFC 2045 (6.7) has a reader read them,
// which python's own decoder does not: a blank that ends an encoded line is
// deleted, "=" stands only before two upper-case hexadecimal digits or at a
// line's end (a soft break), and each broken rule of the writer's side (a
// line over 76 characters, a blank ending a line, a CR LF of a text part
// written as =0D=0A, a hard line break in a part that is not text) is a
// defect, named with the part's address.
constexpr const char* kMhtmlReader = R"PY(
import email, email.policy, re, sys
def defect(name, where): print('defect\t' + name + ' in ' + where)
def quoted_printable(raw, text, where):
    out = bytearray()
    lines = raw.split('\r\n')
    for n, line in enumerate(lines):
        if len(line) > 76: defect('QpLineTooLong', where)
        if line != line.rstrip(' \t'): defect('QpTrailingBlank', where)
        line = line.rstrip(' \t')
        soft = False
        i = 0
        while i < len(line):
            if line[i] != '=':
                if not (32 <= ord(line[i]) <= 126 or line[i] == '\t'): defect('QpBadCharacter', where)
                out += line[i].encode('utf-8', 'surrogateescape')
                i += 1
            elif i + 1 == len(line):
                soft = True
                i += 1
            elif re.fullmatch('[0-9A-F]{2}', line[i + 1:i + 3]):
                out.append(int(line[i + 1:i + 3], 16))
                i += 3
            else:
                defect('QpBadEscape', where)
                out += b'='
                i += 1
        if not soft and n + 1 < len(lines):
            if not text: defect('QpHardBreakOutsideText', where)
            out += b'\r\n'
    if text and re.search('=0D(=\r\n)?=0A', raw): defect('QpEncodedLineBreak', where)
    return bytes(out)
msg = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=email.policy.default)
print('type\t' + msg.get_content_type())
print('subject\t' + str(msg['subject']))
for d in msg.defects: print('defect\t' + type(d).__name__)
for m in msg.get_all('X-Missing-Part') or []: print('missing\t' + str(m))
for part in msg.iter_parts():
    where = str(part['Content-Location'])
    for d in part.defects: print('defect\t' + type(d).__name__ + ' in ' + where)
    cte = part.get('Content-Transfer-Encoding', '').lower()
    if cte == 'quoted-printable':
        data = quoted_printable(part.get_payload(), part.get_content_maintype() == 'text', where)
    else:
        data = part.get_payload(decode=True)
    print('\t'.join(['part', where, part.get_content_type(), str(part.get_content_charset()),
                     cte, data.hex()]))
)PY";

struct MhtmlParsed {
    std::string type, subject;
    std::vector<std::string> defects, missing;
    struct Part {
        std::string type, charset, encoding, bytes;
    };
    std::map<std::string, Part> parts;  // by Content-Location
    std::vector<std::string> order;
};

std::string MhtmlUnhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// The tab-separated fields of a line; an empty last field (an empty part's
// bytes) counts.
std::vector<std::string> MhtmlFields(const std::string& line) {
    std::vector<std::string> f;
    for (size_t start = 0;;) {
        const size_t tab = line.find('\t', start);
        f.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return f;
        start = tab + 1;
    }
}

class MhtmlWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.Ok());
        CHttpTransportOptions o;
        o.connectTimeoutSeconds = 5;
        o.lowSpeedSeconds = 2;
        m_network.SetOptions(o);
        testfiles::WriteText(m_tmp.Path() / "reader.py", kMhtmlReader);
    }

    void Serve(const std::string& path, const std::string& type, const std::string& body) {
        server.SetReply(path, 200, type, body);
        m_served[server.Url(path)] = body;
    }

    MhtmlParsed Parse(const fs::path& file) {
        MhtmlParsed p;
        const std::string cmd =
            "python3 " + (m_tmp.Path() / "reader.py").string() + " '" + file.string() + "' 2>&1";
        std::stringstream lines(qvtest::CommandOutput(cmd, true));
        for (std::string line; std::getline(lines, line);) {
            const std::vector<std::string> f = MhtmlFields(line);
            if (f.empty()) continue;
            if (f[0] == "type" && f.size() > 1)
                p.type = f[1];
            else if (f[0] == "subject" && f.size() > 1)
                p.subject = f[1];
            else if (f[0] == "defect" && f.size() > 1)
                p.defects.push_back(f[1]);
            else if (f[0] == "missing" && f.size() > 1)
                p.missing.push_back(f[1]);
            else if (f[0] == "part" && f.size() == 6) {
                p.parts[f[1]] = {f[2], f[3], f[4], MhtmlUnhex(f[5])};
                p.order.push_back(f[1]);
            } else {
                ADD_FAILURE() << "reader: " << line;
            }
        }
        return p;
    }

    // The program's own reader gets every served byte back too, the page
    // first.
    void ExpectReadBackByTheProgram(const fs::path& file) {
        const std::string text = testfiles::ReadAll(file);
        std::vector<CWebArchivePart> parts;
        ASSERT_TRUE(ReadWebArchive(text, parts));
        ASSERT_EQ(parts.size(), m_served.size());
        EXPECT_EQ(WebArchivePageIndex(parts), 0);
        for (const CWebArchivePart& part : parts) {
            SCOPED_TRACE(part.location);
            auto it = m_served.find(part.location);
            ASSERT_NE(it, m_served.end());
            EXPECT_EQ(part.body, it->second);
        }
    }

    CTestHttpServer server;
    testfiles::CTempDir m_tmp{"qv-mhtml"};
    CHttpNetwork m_network;
    std::map<std::string, std::string> m_served;
};

std::string MhtmlBinary() {
    std::string b;
    for (int i = 0; i < 256; ++i) b += static_cast<char>(i);
    return b + b;
}

}  // namespace

TEST_F(MhtmlWriterTest, PageWithItsResourcesReadsBackByteForByte) {
    // The page in GBK with mixed line ends, blanks before them and "=" signs.
    const std::string page = Utf8ToGbk(
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">\r\n"
        "<title>测试页</title><link rel=\"stylesheet\" href=\"css/site.css\">\n"
        "<style>p { background: url('img/p.gif') }</style></head>  \r\n"
        "<body><p>中文段落 a=b \t</p><img src=\"img/a.png\"> <img src=\"img/a.png#again\">\n"
        "<img src=\"javascript:alert(1)\"><img src=\"data:image/gif;base64,R0lGOD==\">\n"
        "<img src=\"file:///etc/passwd\"><a href=\"next.html\">下一页</a>\n"
        "<iframe src=\"frame/inner.html\"></iframe></body></html>");
    Serve("/dir/page.html", "text/html; charset=GBK", page);
    Serve("/dir/css/site.css", "text/css",
          "@import \"more.css\";\nbody { background: url(../img/bg.gif) }\n/* url(no.gif) */\n");
    Serve("/dir/css/more.css", "text/css", "h1 { color: red }");
    Serve("/dir/img/bg.gif", "image/gif", "GIF89a" + MhtmlBinary());
    Serve("/dir/img/p.gif", "image/gif", "GIF89a-p");
    Serve("/dir/img/a.png", "image/png", "\x89PNG\r\n\x1a\n" + MhtmlBinary());
    Serve("/dir/frame/inner.html", "text/html; charset=utf-8",
          "<html><body>内框<img src=\"../img/f.png\"></body></html>");
    Serve("/dir/img/f.png", "image/png", MhtmlBinary());

    const fs::path file = m_tmp.Path() / "page.mht";
    CMhtmlReport report;
    ASSERT_TRUE(SaveWebArchive(m_network, server.Url("/dir/page.html"), "测试页 \"标题\"",
                               file.string(), &report));
    EXPECT_TRUE(report.missing.empty());
    EXPECT_EQ(report.parts, m_served.size());

    const MhtmlParsed p = Parse(file);
    EXPECT_EQ(p.type, "multipart/related");
    EXPECT_EQ(p.subject, "测试页 \"标题\"");
    EXPECT_TRUE(p.defects.empty()) << p.defects[0];
    EXPECT_TRUE(p.missing.empty());
    ASSERT_EQ(p.parts.size(), m_served.size());
    ASSERT_FALSE(p.order.empty());
    EXPECT_EQ(p.order[0], server.Url("/dir/page.html"));
    for (const auto& [url, body] : m_served) {
        auto it = p.parts.find(url);
        ASSERT_NE(it, p.parts.end()) << url;
        EXPECT_EQ(it->second.bytes, body) << url;
    }
    EXPECT_EQ(p.parts.at(server.Url("/dir/page.html")).charset, "gbk");
    EXPECT_EQ(p.parts.at(server.Url("/dir/frame/inner.html")).charset, "utf-8");
    EXPECT_EQ(p.parts.at(server.Url("/dir/img/a.png")).type, "image/png");
    // Links are not followed; each resource is fetched once.
    EXPECT_EQ(server.RequestCount("/dir/next.html"), 0u);
    EXPECT_EQ(server.RequestCount("/dir/img/a.png"), 1u);
    EXPECT_EQ(server.RequestCount(), m_served.size());
    ExpectReadBackByTheProgram(file);
}

// RFC 2045 6.7 for text parts that end in a blank or a line end, hold "="
// or lines longer than 76 characters: the strict reader above must get the
// served bytes back and find no rule broken. Each case is a style sheet of
// the page (a text type; CR LF is a line break of the encoding) or an SVG
// picture (not text: every line end is encoded).
TEST_F(MhtmlWriterTest, QuotedPrintablePartsFollowRfc2045) {
    struct Case {
        const char* name;
        const char* type;
        std::string body;
    };
    const Case cases[] = {
        {"blank_at_end", "text/css", "p { color: red } "},
        {"tab_at_end", "text/css", "p {}\t"},
        {"only_blanks", "text/css", " \t  "},
        {"empty", "text/css", ""},
        {"blanks_before_line_ends", "text/css", "a \r\nb\t\r\nc \t \r\nd"},
        {"ends_in_a_line_end", "text/css", "x\r\n"},
        {"ends_in_blank_lines", "text/css", "x \r\n \r\n\t\r\n"},
        {"lone_lf_and_cr", "text/css", "a \nb \rc\n\n\r\r"},
        {"equals_signs", "text/css", "a=b ==3D =\r\n=\r\n="},
        {"long_line", "text/css", std::string(200, 'x')},
        {"long_line_of_escapes", "text/css", std::string(101, '=')},
        {"lines_of_76", "text/css", std::string(76, 'x') + "\r\n" + std::string(76, 'y')},
        {"blank_at_the_break_column", "text/css",
         std::string(74, 'x') + " " + std::string(80, 'y') + std::string(74, 'z') + " \r\n"},
        {"high_bytes_and_a_blank", "text/css", "caf\xE9 na\xEFve \xFF "},
        // The archive's last part, which the closing boundary follows.
        {"svg_line_ends", "image/svg+xml", "<svg>\r\n<g/> \r\n</svg>\n "},
    };
    std::string page = "<html><head>";
    for (const Case& c : cases) {
        const std::string path =
            std::string("/qp/") + c.name + (c.type[0] == 't' ? ".css" : ".svg");
        Serve(path, c.type, c.body);
        page += c.type[0] == 't' ? "<link rel=\"stylesheet\" href=\"" + path + "\">\r\n"
                                 : "<img src=\"" + path + "\">\r\n";
    }
    // The page part too ends in a blank.
    Serve("/qp/page.html", "text/html", page + "</head></html> ");

    const fs::path file = m_tmp.Path() / "qp.mht";
    ASSERT_TRUE(SaveWebArchive(m_network, server.Url("/qp/page.html"), "qp", file.string()));
    const MhtmlParsed p = Parse(file);
    EXPECT_EQ(p.defects, std::vector<std::string>());
    ASSERT_EQ(p.parts.size(), m_served.size());
    for (const auto& [url, body] : m_served) {
        SCOPED_TRACE(url);
        auto it = p.parts.find(url);
        ASSERT_NE(it, p.parts.end());
        EXPECT_EQ(it->second.encoding, "quoted-printable");
        EXPECT_EQ(it->second.bytes, body);
    }
    ExpectReadBackByTheProgram(file);
}

TEST_F(MhtmlWriterTest, FailedResourceIsNotedAndTheArchiveStillMade) {
    Serve("/p.html", "text/html", "<img src=\"gone.png\"><img src=\"ok.png\">");
    Serve("/ok.png", "image/png", MhtmlBinary());
    const fs::path file = m_tmp.Path() / "p.mht";
    CMhtmlReport report;
    ASSERT_TRUE(SaveWebArchive(m_network, server.Url("/p.html"), "p", file.string(), &report));
    ASSERT_EQ(report.missing.size(), 1u);
    const MhtmlParsed p = Parse(file);
    EXPECT_TRUE(p.defects.empty());
    ASSERT_EQ(p.missing.size(), 1u);
    EXPECT_EQ(p.missing[0], server.Url("/gone.png") + " (HTTP 404)");
    EXPECT_EQ(p.parts.size(), 2u);
    EXPECT_EQ(p.parts.at(server.Url("/ok.png")).bytes, MhtmlBinary());
}

TEST_F(MhtmlWriterTest, NoPageNoFile) {
    server.SetReply("/missing.html", 404, "text/html", "<img src=\"a.png\">");
    Serve("/a.png", "image/png", "x");
    const std::string unreachable =
        "http://127.0.0.1:" + std::to_string(qvtest::UnusedLoopbackPort()) + "/x.html";
    const fs::path file = m_tmp.Path() / "kept.mht";
    testfiles::WriteText(file, "earlier archive");
    for (const std::string& url :
         {unreachable, server.Url("/missing.html"), std::string("javascript:alert(1)"),
          std::string("file:///etc/passwd"), std::string("ftp://127.0.0.1/a"), std::string()}) {
        CMhtmlReport report;
        EXPECT_FALSE(SaveWebArchive(m_network, url, "t", file.string(), &report)) << url;
        EXPECT_EQ(testfiles::ReadAll(file), "earlier archive") << url;
        EXPECT_FALSE(SaveWebArchive(m_network, url, "t", (m_tmp.Path() / "new.mht").string()))
            << url;
        EXPECT_FALSE(fs::exists(m_tmp.Path() / "new.mht")) << url;
    }
    EXPECT_EQ(server.RequestCount("/a.png"), 0u);
}

TEST_F(MhtmlWriterTest, LimitsLeaveTheRestOut) {
    // Frames nest without end; four images, but room for three parts.
    Serve("/f0.html", "text/html", "<iframe src=\"f1.html\"></iframe><img src=\"i1.png\">");
    Serve("/f1.html", "text/html", "<frame src=\"f2.html\">");
    Serve("/f2.html", "text/html",
          "<frame src=\"f3.html\"><img src=\"i2.png\"><img src=\"i3.png\">");
    Serve("/f3.html", "text/html", "<frame src=\"f0.html\">");
    for (const char* i : {"/i1.png", "/i2.png", "/i3.png"}) Serve(i, "image/png", "png");
    CMhtmlLimits limits;
    limits.maxFrameDepth = 2;
    limits.maxParts = 3;
    std::string archive;
    CMhtmlReport report;
    ASSERT_TRUE(BuildWebArchive(m_network, server.Url("/f0.html"), "f", &archive, &report, limits));
    EXPECT_EQ(report.parts, 4u);
    EXPECT_EQ(report.missing,
              (std::vector<std::string>{server.Url("/f3.html") + " (frame too deep)",
                                        server.Url("/i2.png") + " (too many parts)",
                                        server.Url("/i3.png") + " (too many parts)"}));
    EXPECT_EQ(server.RequestCount("/f3.html"), 0u);
    EXPECT_EQ(server.RequestCount("/i2.png"), 0u);

    // 32 bytes of page and 5 of the first image leave 3 for the second.
    limits = CMhtmlLimits();
    limits.maxTotalBytes = 40;
    Serve("/big.html", "text/html", "<img src=b1.png><img src=b2.png>");
    Serve("/b1.png", "image/png", "12345");
    Serve("/b2.png", "image/png", "1234567890");
    ASSERT_TRUE(
        BuildWebArchive(m_network, server.Url("/big.html"), "f", &archive, &report, limits));
    EXPECT_EQ(report.parts, 2u);
    EXPECT_EQ(report.missing, std::vector<std::string>{server.Url("/b2.png") + " (too large)"});
}

TEST_F(MhtmlWriterTest, ArchiveFileNames) {
    const std::string folder = m_tmp.Path().string() + "/";
    // Characters no file name holds become blanks; a second save gets "(1)".
    const std::string first = MakeWebArchivePath(folder, " 今日 a/b:c*d? \"e\" <f>|g\\h ");
    EXPECT_EQ(first, folder + "今日 a b c d   e   f  g h.mht");
    testfiles::WriteText(first, "x");
    EXPECT_EQ(MakeWebArchivePath(folder, "今日 a/b:c*d? \"e\" <f>|g\\h"),
              folder + "今日 a b c d   e   f  g h(1).mht");
    EXPECT_EQ(MakeWebArchivePath(folder, " \t "), "");
    // A long Chinese title is cut between characters, short enough for "(n)".
    std::string title;
    for (int i = 0; i < 120; ++i) title += "长";
    const std::string path = MakeWebArchivePath(folder, title);
    const std::string name = fs::path(path).filename().string();
    EXPECT_TRUE(IsValidUtf8(name));
    EXPECT_LE(name.size() + 6, 255u);
    EXPECT_TRUE(name.ends_with("长.mht")) << name;
    testfiles::WriteText(path, "x");
    EXPECT_TRUE(WriteStringToFile(MakeWebArchivePath(folder, title), "y"));
}
