// The multimedia upload: the server's media list, filters, the body, and
// the dialog against the account server double (done, refused, stalled).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "accountserver.h"
#include "alsatest.h"
#include "core/settings/settings.h"
#include "core/transport/base64.h"
#include "core/transport/httptransport.h"
#include "fakecamera.h"
#include "media/upload/mediaupload.h"
#include "media/upload/mediauploaddialog.h"
#include "screengrab.h"

namespace {

std::string Gbk64(const std::string& utf8) {
    return Base64EncodeGbkText(utf8);
}

// Built from the whole byte range, so zero bytes in an uploaded file survive the comparison.
std::string DecodeBytes(const std::string& base64) {
    CBase64 b;
    std::vector<BYTE> out;
    b.Decode(base64, out);
    return std::string(out.begin(), out.end());
}

}  // namespace

// One sound item and one whose caption and filter are no Base64, in the same reply: the bad one
// must neither fail the parse nor disturb its neighbour.
TEST(MediaUpload, ReadsTheServersListAndItsFilters) {
    const std::string reply = "<INFO><ITEM ID=\"7\" VALUE=\"" + Gbk64("图片|*.bmp;*.jpg||") +
                              "\">" + Gbk64("我的照片") +
                              "</ITEM><ITEM ID=\"9\" VALUE=\"%%%\">not*base64</ITEM></INFO>";
    std::vector<CMediaTypeItem> items;
    ASSERT_TRUE(ParseMediaTypeList(reply, items));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].typeId, 7);
    EXPECT_EQ(items[0].caption, "我的照片");
    EXPECT_EQ(items[0].filter, "图片|*.bmp;*.jpg||");
    // A caption or filter that is no Base64 is empty; the id stays.
    EXPECT_EQ(items[1].typeId, 9);
    EXPECT_EQ(items[1].caption, "");
    EXPECT_EQ(items[1].filter, "");
    // items still holds the two entries of the first parse here, so the empty list below shows
    // that a failed parse clears what it was given.
    EXPECT_FALSE(ParseMediaTypeList("<INFO><ITEM", items));
    EXPECT_TRUE(items.empty());

    // A pattern gains its other-case twin right after it, since file names here are case
    // sensitive: *.bmp becomes *.bmp;*.BMP, and *.WAV becomes *.WAV;*.wav. *.* has no letters and
    // stays single, the closing || goes, and a filter without a caption and pattern pair falls
    // back to *.
    const struct {
        const char* in;
        const char* out;
    } filters[] = {
        {"图片|*.bmp;*.jpg||", "图片|*.bmp;*.BMP;*.jpg;*.JPG"},
        {"音频|*.WAV|所有文件|*.*||", "音频|*.WAV;*.wav|所有文件|*.*"},
        {"", "*"},
        {"broken", "*"},
    };
    for (const auto& f : filters) EXPECT_EQ(ConvertFileFilter(f.in), f.out) << f.in;
}

TEST(MediaUpload, BodyAndReplies) {
    // The zero in the middle and the 0xFF make this data that a text conversion would cut or
    // change.
    const std::vector<BYTE> file = {'R', 'I', 'F', 'F', 0, 1, 2, 0xFF};
    // The note has blanks before it and a blank and a tab after it; the expected body holds it
    // trimmed, then encoded.
    const std::string body = BuildMediaUploadBody("G-1", "  你好 \t", file);
    EXPECT_EQ(
        body,
        "<INFO xmlns:dt='urn:schemas-microsoft-com:datatypes'>\r\n<GUID>G-1</GUID>\r\n<NOTE>" +
            Gbk64("你好") + "</NOTE>\r\n<BODY>" +
            qvtest::TestBase64(std::string(file.begin(), file.end())) + "</BODY>\r\n</INFO>");
    EXPECT_EQ(MediaUploadUrl("http://s", 1024), "http://s/UserResource.aspx?op=1&type=1024");
    std::string text;
    EXPECT_EQ(ReadMediaUploadReply("<INFO>上传成功</INFO>", text), EMediaUploadResult::Done);
    EXPECT_EQ(text, "上传成功");
    // Well-formed but not the reply of an upload: a failure.
    EXPECT_EQ(ReadMediaUploadReply("<html><body>Error</body></html>", text),
              EMediaUploadResult::Failed);
    // No XML at all is a failure too, and the raw reply comes back as the text, so the user can be
    // shown what the server said.
    EXPECT_EQ(ReadMediaUploadReply("Server Error", text), EMediaUploadResult::Failed);
    EXPECT_EQ(text, "Server Error");

    std::vector<BYTE> bytes;
    // text doubles as the error message here: a failed read replaces the reply text left in it
    // from above.
    EXPECT_FALSE(ReadMediaFile("/x", bytes, text));
    EXPECT_EQ(text, "加载文件：/x 失败!");
    EXPECT_FALSE(ReadMediaFile(qvtest::AlsaTestDir(), bytes, text));  // a folder
    const std::string big = qvtest::AlsaTestDir() + "/big.bin";
    {
        std::ofstream out(big, std::ios::binary);
        // Seeking to the limit and writing one byte makes a file of kMaxMediaUploadBytes + 1, just
        // one byte too long, without writing the megabytes before it.
        out.seekp(kMaxMediaUploadBytes);
        out.put(0);
    }
    EXPECT_FALSE(ReadMediaFile(big, bytes, text));
    EXPECT_NE(text.find("20 MB"), std::string::npos);
    EXPECT_TRUE(bytes.empty());
}

namespace {

// Builds a shown dialog against the server double, with prompts that note their arguments in
// messages and wildcards instead of opening modal boxes. The tests call the handlers directly and
// then read those lists and the server's requests. The prompt lambdas hold this fixture's address,
// so the dialog has to be gone before the members are.
class UploadDialogTest : public testing::Test {
protected:
    void SetUp() override {
        CHttpTransportOptions options;
        // Short limits, so that the test with a stalled server gets its failure soon.
        options.lowSpeedSeconds = 1;
        options.connectTimeoutSeconds = 2;
        settings.Transport().SetOptions(options);
        // Address, user and replies are set before the dialog is made, because it fetches its type
        // list from /Server.aspx as it opens.
        settings.ChangeNetwork([&](CNetworkSettings& n) { n.SERVER = server.BaseUrl(); });
        settings.ChangeLogon([](CLogonSettings& l) { l.USERGUID = "GUID-42"; });
        server.SetReply("/Server.aspx", 200, "text/xml",
                        "<INFO><ITEM ID=\"7\" VALUE=\"" + Gbk64("图片|*.bmp;*.jpg||") + "\">" +
                            Gbk64("照片") + "</ITEM><ITEM ID=\"8\" VALUE=\"" +
                            Gbk64("音乐|*.mp3||") + "\">" + Gbk64("音乐") + "</ITEM></INFO>");
        server.SetReply("/UserResource.aspx", 200, "text/xml", "<INFO>多媒体已更新</INFO>");
        CMediaPrompt prompt;
        prompt.message = [this](wxWindow*, const std::string& text, long) {
            messages.push_back(text);
            return wxNO;
        };
        // Answers as if the user had picked filePath. The member is read when the dialog asks, so
        // it may be set after the dialog is built, as happens below.
        prompt.chooseFile = [this](wxWindow*, bool, const std::string&, const std::string& wildcard,
                                   std::string& chosen) {
            wildcards.push_back(wildcard);
            chosen = filePath;
            return true;
        };
        dlg = new CMediaUploadDialog(nullptr, settings, prompt, qvtest::FakeCameras(1));
        dlg->OnInitDialog();
        dlg->Move(140, 80);
        dlg->Show();
        ASSERT_TRUE(WaitLaidOut(dlg));
        filePath = qvtest::AlsaTestDir() + "/photo.jpg";
        // The length is given because the text holds a zero byte: two marker bytes, nine of "
        // picture " and two at the end make 13. Without it the string would stop at the zero.
        std::ofstream(filePath, std::ios::binary) << std::string("\xFF\xD8 picture \x00\x01", 13);
    }
    // Destroy only queues a top-level window for deletion. The event loop has to run until it is
    // really gone, or it would outlive the settings and lists it was given.
    void TearDown() override {
        dlg->Destroy();
        EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(dlg); }));
    }
    // The type list is fetched from the same server, so requests are sorted by path; an empty
    // result means that nothing was uploaded.
    std::vector<qvtest::CRecordedRequest> Uploads() {
        std::vector<qvtest::CRecordedRequest> out;
        for (const auto& r : server.Requests())
            if (r.path == "/UserResource.aspx") out.push_back(r);
        return out;
    }
    CProgramSettings settings;  // the program's, which the dialog is given
    qvtest::CAccountServer server;
    CMediaUploadDialog* dlg = nullptr;
    std::vector<std::string> messages;
    std::vector<std::string> wildcards;
    std::string filePath;
};

}  // namespace

TEST_F(UploadDialogTest, ChosenFileGoesUpWithItsType) {
    CMediaSelectPage* page = dlg->GetSelectPage();
    ASSERT_EQ(page->GetTypeList()->GetCount(), 2u);
    EXPECT_EQ(page->GetTypeList()->GetString(0).utf8_string(), "照片");
    GrabWindow(dlg, "mediauploaddialog");
    // Nothing chosen: the message, no request.
    dlg->OnOK();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "请选择媒体文件!");
    EXPECT_TRUE(Uploads().empty());
    // An unreadable file: the load failure, no request.
    page->GetFileEdit()->SetValue("  /no/such/file.jpg ");
    dlg->OnOK();
    // The path was typed with blanks around it and is reported without them, after the dialog's
    // own prefix.
    EXPECT_EQ(messages.back(), "更新多媒体失败!加载文件：/no/such/file.jpg 失败!");
    EXPECT_TRUE(Uploads().empty());
    EXPECT_TRUE(dlg->GetOkButton()->IsEnabled());
    // Browse with the second type's filter, then upload.
    page->GetTypeList()->SetSelection(1);
    page->OnBrowse();
    ASSERT_EQ(wildcards.size(), 1u);
    // The wildcard belongs to the second item, already converted: 音乐|*.mp3|| has lost its closing
    // bars and gained *.MP3.
    EXPECT_EQ(wildcards[0], "音乐|*.mp3;*.MP3");
    EXPECT_EQ(page->GetFileEdit()->GetValue().utf8_string(), filePath);
    dlg->GetNoteEdit()->SetValue(wxString::FromUTF8(" 新歌 "));
    dlg->OnOK();
    // On success the box shows the server's own reply text, not a fixed one.
    EXPECT_EQ(messages.back(), "多媒体已更新");
    const auto uploads = Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    // The type sent is the item's ID from the server's list, 8, not its position 1 in the box.
    EXPECT_EQ(uploads[0].Param("type"), "8");
    EXPECT_EQ(uploads[0].Param("op"), "1");
    EXPECT_EQ(qvtest::CAccountServer::ElementText(uploads[0].body, "GUID"), "GUID-42");
    EXPECT_EQ(qvtest::CAccountServer::ElementText(uploads[0].body, "NOTE"), Gbk64("新歌"))
        << uploads[0].body.substr(0, 200);
    // Compared over all 13 bytes, so a body cut at the zero byte would fail.
    EXPECT_EQ(DecodeBytes(qvtest::CAccountServer::ElementText(uploads[0].body, "BODY")),
              std::string("\xFF\xD8 picture \x00\x01", 13));
    // The return code tells that the dialog ended itself as accepted; the two refusals before left
    // it open.
    EXPECT_EQ(dlg->GetReturnCode(), wxID_OK);
}

TEST_F(UploadDialogTest, RefusedAndStalledUploadsKeepTheDialogOpen) {
    dlg->GetSelectPage()->GetFileEdit()->SetValue(wxString::FromUTF8(filePath));
    server.SetReply("/UserResource.aspx", 500, "text/html", "<html><body>Refused</body></html>");
    dlg->OnOK();
    ASSERT_FALSE(messages.empty());
    // rfind with position 0 can match only at the start, so this checks the prefix; the server's
    // own words come somewhere after it.
    EXPECT_EQ(messages.back().rfind("更新多媒体失败!", 0), 0u);
    EXPECT_NE(messages.back().find("Refused"), std::string::npos);
    EXPECT_TRUE(dlg->GetOkButton()->IsEnabled());
    server.SetStall("/UserResource.aspx");
    dlg->OnOK();
    // A stalled server sends no text, so the prefix stands alone. The OK button must come back
    // here as well, or the user could not try again.
    EXPECT_EQ(messages.back(), "更新多媒体失败!");
    EXPECT_TRUE(dlg->GetOkButton()->IsEnabled());
    EXPECT_NE(dlg->GetReturnCode(), wxID_OK);
}

// The dialog of SetUp already has its list, so a second one is made after the reply is changed. It
// replaces dlg, which is the one TearDown waits for.
TEST_F(UploadDialogTest, NoListSendsTheTypedPathAsNoType) {
    dlg->Destroy();
    // Cut off inside its first tag, the list does not parse, and the box stays empty.
    server.SetReply("/Server.aspx", 200, "text/xml", "<INFO");
    CMediaPrompt prompt;
    prompt.message = [this](wxWindow*, const std::string& text, long) {
        messages.push_back(text);
        return wxNO;
    };
    dlg = new CMediaUploadDialog(nullptr, settings, prompt, qvtest::FakeCameras(0));
    dlg->OnInitDialog();
    EXPECT_EQ(dlg->GetSelectPage()->GetTypeList()->GetCount(), 0u);
    dlg->GetSelectPage()->OnBrowse();  // no type: nothing happens
    EXPECT_TRUE(wildcards.empty());
    dlg->GetSelectPage()->GetFileEdit()->SetValue(wxString::FromUTF8(filePath));
    dlg->OnOK();
    ASSERT_EQ(Uploads().size(), 1u);
    // With no item selected the upload still goes out, under 268435455 (0x0FFFFFFF) in place of an
    // item's ID.
    EXPECT_EQ(Uploads()[0].Param("type"), "268435455");
}

TEST_F(UploadDialogTest, AudioPageUploadsTheStoppedRecording) {
    qvtest::UseAlsaFileDevice();
    // 16000 samples of a constant 3000, not silence, so that the level meter has something to
    // show.
    qvtest::WriteCaptureSamples(std::vector<short>(8000 * 2, 3000));
    // A valid file stands on the select page as well. The type and the RIFF body checked below
    // show that the page on view decides what is sent, not this path.
    dlg->GetSelectPage()->GetFileEdit()->SetValue(wxString::FromUTF8(filePath));
    dlg->GetSelectPage()->OnMakeAudio();
    // The page number is also the type its upload carries, as the request shows further down.
    EXPECT_EQ(dlg->GetCurrentPage(), 1024);
    EXPECT_TRUE(dlg->GetAudioPage()->IsShown());
    EXPECT_FALSE(dlg->GetSelectPage()->IsShown());
    CAudioRecordPage* audio = dlg->GetAudioPage();
    audio->SetPath(qvtest::AlsaTestDir() + "/upload.wav");
    audio->OnRecord();
    ASSERT_TRUE(RunEventLoopUntil([&] { return audio->GetLength() >= 500; }, 5000));
    int lit = 0;
    // Takes the highest level of the meter's bands; one lit band is enough.
    for (const auto& b : audio->GetMeter()->GetBands().GetBands()) lit = std::max(lit, b.level);
    EXPECT_GT(lit, 0);
    GrabWindow(dlg, "mediauploaddialog_audio");
    // Still recording: the upload finishes the recording first.
    dlg->OnOK();
    ASSERT_EQ(Uploads().size(), 1u);
    EXPECT_EQ(Uploads()[0].Param("type"), "1024");
    const std::string wav =
        DecodeBytes(qvtest::CAccountServer::ElementText(Uploads()[0].body, "BODY"));
    // 44 bytes of header and more than 4000 of sound: at two bytes a sample that is over 2000
    // samples, the count expected below once the file is parsed.
    ASSERT_GT(wav.size(), 44u + 4000);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    CWave check;
    check.FromBytes(std::vector<BYTE>(wav.begin(), wav.end()), "upload");
    EXPECT_GT(check.GetSampleCount(), 2000u);
}

// A recording page with nothing recorded asks for a recording or a file,
// and sends nothing.
TEST_F(UploadDialogTest, NothingRecordedAsksForARecordingOrAFile) {
    // A file that could be sent is waiting on the select page; a recording page must not fall back
    // to it.
    dlg->GetSelectPage()->GetFileEdit()->SetValue(wxString::FromUTF8(filePath));
    struct {
        const char* page;
        std::function<void()> show;
        std::function<void(const std::string&)> path;
    } cases[] = {
        {"audio", [&] { dlg->GetSelectPage()->OnMakeAudio(); },
         [&](const std::string& p) { dlg->GetAudioPage()->SetPath(p); }},
        {"video", [&] { dlg->GetSelectPage()->OnMakeVideo(); },
         [&](const std::string& p) { dlg->GetVideoPage()->SetPath(p); }},
    };
    // Both pages are tried in one dialog, so the message list is cleared for each round to keep
    // the count at one.
    for (auto& c : cases) {
        SCOPED_TRACE(c.page);
        messages.clear();
        c.show();
        const std::string none = qvtest::AlsaTestDir() + "/never-recorded-" + c.page;
        // A file left by an earlier run would pass for a recording. Removing one that does not
        // exist is no error.
        std::filesystem::remove(none);
        c.path(none);
        dlg->OnOK();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "还没有录制的内容,请先录制,或选择一个媒体文件!");
        EXPECT_EQ(messages[0].find(none), std::string::npos) << "no path of the program's own";
        EXPECT_TRUE(Uploads().empty());
        EXPECT_TRUE(dlg->GetOkButton()->IsEnabled());
    }
}

TEST_F(UploadDialogTest, VideoPageShows) {
    dlg->GetSelectPage()->OnMakeVideo();
    EXPECT_EQ(dlg->GetCurrentPage(), 2048);
    EXPECT_TRUE(dlg->GetVideoPage()->IsShown());
    dlg->GetVideoPage()->OnPreview();
    ASSERT_TRUE(RunEventLoopUntil(
        [&] { return dlg->GetVideoPage()->GetCapture().GetFramesSeen() >= 4; }, 5000));
    GrabWindow(dlg, "mediauploaddialog_video");
    // The page shows the camera's moving picture: a grey field with a white
    // bar across its area, the bar elsewhere a moment later.
    wxWindow* area = dlg->GetVideoPage()->GetCaptureArea();
    ASSERT_TRUE(area->IsShownOnScreen());
    // Returns the column of the first white pixel in a row a third of the way down. -2 means no
    // picture, -1 a grey field without a bar, and -3 no grey at all, so a blank white window does
    // not pass for a bar.
    auto barAt = [&](const std::string& name) {
        const wxImage shot = GrabWindow(area, name);
        if (!shot.IsOk()) return -2;
        const int y = shot.GetHeight() / 3;
        int bar = -1;
        bool grey = false;
        for (int x = 0; x < shot.GetWidth(); ++x) {
            const unsigned px = PixelRgb(shot, x, y);
            if (px == 0xFFFFFF && bar < 0) bar = x;
            // The field's luma 81 becomes about 76 in RGB, inside 60 to 90; the bar's 235 becomes
            // full white.
            grey |= (px >> 16) > 60 && (px >> 16) < 90;
        }
        return grey ? bar : -3;
    };
    const int first = barAt("mediauploaddialog_video_1");
    EXPECT_GE(first, 0) << "no grey field with a white bar in the page's picture";
    int later = first;
    // Grabs again on each try until the bar is found at another column. The later >= 0 test keeps
    // a failed grab, which also differs from first, from counting as movement.
    EXPECT_TRUE(RunEventLoopUntil(
        [&] {
            later = barAt("mediauploaddialog_video_2");
            return later >= 0 && later != first;
        },
        5000))
        << "the picture does not move: the bar stays at " << first;
    dlg->GetVideoPage()->OnStop();
}
