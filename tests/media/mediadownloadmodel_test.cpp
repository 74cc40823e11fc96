// The download window's decisions without a display, and its speed chart's
// pixels.
#include "media/download/mediadownloadmodel.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "media/download/stripchartmodel.h"

namespace {

TEST(DownloadModel, ProtocolBySchemeInAnyCase) {
    struct {
        const char* url;
        int protocol;
    } cases[] = {
        {"http://a/b.mp3", kProtocolHttp},
        {"HTTPS://a/b", kProtocolHttp},
        {"ftp://u:p@a/b", kProtocolFtp},
        {"MMST://a/b", kProtocolMms},
        {"mms://a/b", kProtocolMms},
        {"rtsp://a:554/b.rm", kProtocolRtsp},
        {"file:///etc/passwd", kProtocolUnknown},
        {"javascript:alert(1)", kProtocolUnknown},
        {":http", kProtocolUnknown},
        {"no scheme", kProtocolUnknown},
    };
    for (const auto& c : cases) EXPECT_EQ(GetDownloadProtocol(c.url), c.protocol) << c.url;
}

TEST(DownloadModel, DefaultNamesAreSafeAndFitTheFileSystem) {
    EXPECT_EQ(MakeDefaultDownloadName("节目", "http://h/a/song.mp3"), "节目_song.mp3");
    EXPECT_EQ(MakeDefaultDownloadName("Show", "h"), "Show");
    EXPECT_EQ(MakeDefaultDownloadName("a/b:c", "http://h/x.mp3"), "a b c_x.mp3");
    // The query and the fragment are no part of the name.
    const struct {
        const char* url;
        const char* name;
    } queries[] = {
        {"http://127.0.0.1:8080/big.bin?n=2", "乙_big.bin"},
        {"http://h/a/b.mp3?x=/c/d.mp3&y=1", "乙_b.mp3"},
        {"ftp://h/show.mp3#part", "乙_show.mp3"},
        {"mms://h/live/clip.asf?sid=9#t=1", "乙_clip.asf"},
        {"http://h/get?id=5", "乙_get"},
    };
    for (const auto& q : queries) EXPECT_EQ(MakeDefaultDownloadName("乙", q.url), q.name) << q.url;

    // A long Chinese title is cut on a character boundary, keeping ".mp3",
    // with room for "(n)" and ".kx" within 255 bytes.
    std::string title;
    for (int i = 0; i < 120; ++i) title += "长";
    std::string name = MakeDefaultDownloadName(title, "http://h/e.mp3");
    EXPECT_LE(name.size(), kMaxDownloadNameBytes);
    EXPECT_LE(name.size() + std::string("(9999).kx").size(), 255u);
    EXPECT_EQ(name.substr(name.size() - 4), ".mp3");
    std::string stem = name.substr(0, name.size() - 4);
    EXPECT_EQ(stem.size() % 3, 0u) << "no character cut in half";
}

TEST(DownloadModel, CountersAndTheirTexts) {
    CDownloadCounters c;
    EXPECT_EQ(c.Percent(), 0) << "no total, no division";
    c.OnProgress(5000);
    EXPECT_EQ(c.Percent(), 0);

    c.Reset();
    c.OnTotal(100);
    c.OnOffset(1000);
    c.OnProgress(500);
    EXPECT_EQ(c.Percent(), 99);
    EXPECT_EQ(c.ReceivedDigits(), "500");

    c.Reset();
    c.OnTotal(50000);
    c.OnOffset(1000);
    c.OnProgress(234);
    EXPECT_EQ(c.Percent(), 2);
    EXPECT_EQ(c.ReceivedDigits(), "01234");

    c.Reset();
    c.OnTotal(std::uint64_t(5) << 32);  // sizes beyond 32 bits
    c.OnOffset(std::uint64_t(1) << 32);
    EXPECT_EQ(c.Percent(), 20);

    // Without a total the count stands as it is.
    c.Reset();
    c.OnOffset(0);
    c.OnProgress(51920896);
    EXPECT_EQ(c.ReceivedDigits(), "51920896");

    // The speed over the time it was measured in, shown whole: 1234 KB in
    // a second is 1234K (not its last four characters), the same bytes
    // over a timer two seconds late 411K.
    const struct {
        std::uint64_t bytes;
        double seconds;
        const char* text;
        double kilobytes;
    } speeds[] = {
        {1234 * 1024, 1.0, "1234K", 1234.0},
        {1234 * 1024, 3.0, "411K", 1234.0 / 3},
        {3 * 1024, 1.0, "  3K", 3.0},
        {8448 * 1024, 1.0, "8448K", 8448.0},
        {0, 1.0, "  0K", 0.0},
        {100 * 1024, 0.5, "200K", 200.0},
        {9999 * 1024, 1.0, "9999K", 9999.0},
        {10000 * 1024, 1.0, "9.8M", 10000.0},
        {117470 * 1024, 1.0, "114M", 117470.0},
    };
    for (const auto& sp : speeds) {
        c.Reset();
        c.OnProgress(sp.bytes);
        double kb = -1;
        EXPECT_EQ(c.TakeSpeedSample(sp.seconds, kb), sp.text) << sp.bytes;
        EXPECT_DOUBLE_EQ(kb, sp.kilobytes) << sp.bytes;
        EXPECT_EQ(c.ThisSecond(), 0u) << "the next figure counts afresh";
        EXPECT_EQ(c.Received(), sp.bytes);
    }
    // The chart's scale: 128 while it holds the speed, doubled as needed.
    EXPECT_EQ(DownloadChartUpper(128.0, 100.0), 128.0);
    EXPECT_EQ(DownloadChartUpper(128.0, 128.0), 128.0);
    EXPECT_EQ(DownloadChartUpper(128.0, 129.0), 256.0);
    EXPECT_EQ(DownloadChartUpper(128.0, 8448.0), 16384.0);
    EXPECT_EQ(DownloadChartUpper(1024.0, 3.0), 1024.0) << "it never shrinks back in a download";
}

TEST(DownloadModel, EnclosureFoundByComparingItsAddress) {
    const std::string doc =
        "<?xml version='1.0' encoding='UTF-16' ?>\r\n<EXT><ENCLOSURES>"
        "<ENCLOSURE url=\"http://h/a.mp3\" length=\"1\" type=\"audio/mpeg\" file=\"\"/>"
        "<ENCLOSURE url=\"http://h/it's.mp3\" length=\"2\" type=\"audio/mpeg\" file=\"\"/>"
        "</ENCLOSURES></EXT>";
    std::string ext = doc;
    ASSERT_TRUE(SetEnclosureFile(ext, "http://h/it's.mp3", "/m/it's.mp3"));
    EXPECT_NE(ext.find("file=\"/m/it's.mp3\""), std::string::npos);
    EXPECT_EQ(ext.find("file=\"/m/it's.mp3\""), ext.rfind("file=\"/m/it's.mp3\""));
    EXPECT_EQ(ext.rfind("<?xml version='1.0' encoding='UTF-16'?>\r\n<EXT>", 0), 0u);
    EXPECT_LT(ext.find("url=\"http://h/a.mp3\" length=\"1\" type=\"audio/mpeg\" file=\"\""),
              ext.find("it's.mp3\" length"));

    // An address written to escape a path expression tags nothing.
    for (const char* hostile :
         {"x' or '1'='1", "http://h/a.mp3' or '1'='1", "", "http://h/A.MP3"}) {
        std::string copy = doc;
        EXPECT_FALSE(SetEnclosureFile(copy, hostile, "/m/x")) << hostile;
        EXPECT_EQ(copy, doc);
    }
    std::string broken = "<EXT><ENCLOSURES>";
    EXPECT_FALSE(SetEnclosureFile(broken, "http://h/a.mp3", "/m/x"));
}

TEST(DownloadModel, CredentialsAndWhatThePlayButtonOpens) {
    EXPECT_EQ(StripUrlCredentials("ftp://bob:pw@h:21/a@b.mp3"), "ftp://h:21/a@b.mp3");
    EXPECT_EQ(StripUrlCredentials("http://h/a"), "http://h/a");
    EXPECT_EQ(StripUrlCredentials("h/a"), "h/a");
    // The log names an address without what may be secret.
    EXPECT_EQ(DownloadLogAddress("ftp://bob:pw@h/a.mp3?token=1#x"), "ftp://h/a.mp3");
    EXPECT_EQ(DownloadLogAddress("http://h/a?sid=2"), "http://h/a");
    EXPECT_TRUE(IsPlayableMediaFile("/m/a.MP3"));
    EXPECT_TRUE(IsPlayableMediaFile("/m/clip.rmvb"));
    for (const char* p : {"/m/a.exe", "/m/a.sh", "/m/a.desktop", "/m/a.mp3.sh", "/m.mp3/a", "/m/a"})
        EXPECT_FALSE(IsPlayableMediaFile(p)) << p;
}

// The download window's chart: 0..128 KB/s, the window's colours.
CStripChartModel MakeChart() {
    CStripChartModel chart;
    chart.OnSize(340, 110);
    chart.SetRange(0.0, 128.0, 1);
    chart.SetBackgroundColor(0xF7DFD6);
    chart.SetGridColor(0xAC7A64);
    chart.SetPlotColor(0xF75FD6);
    return chart;
}

TEST(DownloadModel, TheReasonOfAFailureInTheWindowsWords) {
    const struct {
        WPARAM reason;
        DownloadProtocol protocol;
        const char* text;
    } cases[] = {
        {DownloadFailedStatus(404), kProtocolHttp, "服务器回答 HTTP 404"},
        {DownloadFailedStatus(550), kProtocolFtp, "服务器回答 FTP 550"},
        {DownloadFailedStatus(454), kProtocolRtsp, "服务器回答 RTSP 454"},
        {DOWNLOAD_FAILED_REFUSED, kProtocolMms, "连接被拒绝"},
        {DOWNLOAD_FAILED_NO_RESPONSE, kProtocolHttp, "服务器没有响应"},
        {DOWNLOAD_FAILED_PROXY, kProtocolFtp, "代理服务器拒绝了连接"},
        {DOWNLOAD_FAILED_UNKNOWN, kProtocolHttp, ""},
        {DOWNLOAD_FAILED_STATUS, kProtocolHttp, ""},  // a status of 0 is none
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadFailureText(c.reason, c.protocol), c.text) << c.reason;
    // A file the system would not write names the system's reason.
    EXPECT_EQ(DownloadFailureText(DownloadFailedFile(ENOSPC), kProtocolFtp),
              std::string("文件无法写入: ") + std::strerror(ENOSPC));
    EXPECT_EQ(DownloadFailureName(DownloadFailedFile(ENOSPC)),
              std::string("partial file not written: ") + std::strerror(ENOSPC));
    EXPECT_EQ(DownloadFailedFile(0), DOWNLOAD_FAILED_FILE);
    EXPECT_EQ(DownloadFailureOfErrno(ECONNREFUSED), DOWNLOAD_FAILED_REFUSED);
    EXPECT_EQ(DownloadFailureOfErrno(ETIMEDOUT), DOWNLOAD_FAILED_NO_RESPONSE);
    EXPECT_EQ(DownloadFailureOfErrno(ECONNRESET), DOWNLOAD_FAILED_CUT);
}

TEST(StripChart, PointsScrollAndShowInBackgroundXorPlotColour) {
    CStripChartModel chart = MakeChart();
    const CChartRect& r = chart.PlotRect();
    EXPECT_EQ(r.left, 6 * (2 + 1 + 4));  // "128.0": two more digits, one decimal
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.bottom, 85);
    EXPECT_EQ(chart.ValueToY(500.0), r.top + 1) << "above the range: at the top";
    EXPECT_EQ(chart.ValueToY(0.0), r.bottom);
    EXPECT_EQ(chart.ValueToY(64.0), r.bottom - 37);

    std::vector<COLORREF> empty = chart.Compose();
    for (double v : {10.0, 64.0, 64.0, 200.0}) chart.AppendPoint(v);
    EXPECT_EQ(chart.PointCount(), 4);
    EXPECT_DOUBLE_EQ(chart.AppendPoint(32.0), 200.0);
    std::vector<COLORREF> after = chart.Compose();
    EXPECT_NE(empty, after);

    // Where the line is, the screen shows background XOR plot colour: green.
    std::set<COLORREF> colours(after.begin(), after.end());
    EXPECT_TRUE(colours.count(0xF7DFD6 ^ 0xF75FD6));
    EXPECT_EQ(0xF7DFD6 ^ 0xF75FD6, 0x008000u);
    // The flat stretch at 64 has scrolled left by one shift per point.
    int y64 = chart.ValueToY(64.0);
    EXPECT_EQ(chart.PlotPixel(r.right - 6 - 4 * 2, y64), 0xF75FD6u);
    // Nothing is drawn above the plot, although 200 was off the scale.
    for (int y = 0; y <= r.top; ++y)
        for (int x = r.right - 6; x <= r.right; ++x) EXPECT_EQ(chart.PlotPixel(x, y), 0u);

    // Redrawing the grid keeps the points.
    chart.SetXLimit(123456);
    EXPECT_EQ(chart.Compose(), after);
    EXPECT_EQ(chart.XLimitText(), "123456");
    EXPECT_EQ(chart.UpperText(), "128.0");

    // A larger scale draws the points it still shows again: the flat
    // stretch at 64 now a quarter of the way up, and 200 inside the plot.
    chart.SetRange(0.0, 256.0, 1);
    EXPECT_EQ(chart.UpperText(), "256.0");
    EXPECT_EQ(chart.PlotRect().left, r.left) << "as many digits as before";
    const int wide64 = chart.ValueToY(64.0), y200 = chart.ValueToY(200.0);
    EXPECT_EQ(wide64, r.bottom - 18);
    EXPECT_EQ(chart.PlotPixel(r.right - 6 - 4 * 2, wide64), 0xF75FD6u);
    EXPECT_EQ(chart.PlotPixel(r.right - 6 - 4 * 2, y64), 0u) << "nothing left at the old scale";
    bool at200 = false;
    for (int x = r.left; x <= r.right; ++x) at200 |= chart.PlotPixel(x, y200) != 0;
    EXPECT_GT(y200, r.top + 1);
    EXPECT_TRUE(at200) << "the fast point is drawn below the top";
    EXPECT_EQ(chart.PointCount(), 5) << "drawing again adds no points";
}

}  // namespace
