// Video: frame conversion, JPEG, BMP and AVI files (checked by ffprobe),
// the capture with a test camera, and the video page.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

#include "alsatest.h"
#include "fakecamera.h"
#include "ffprobe.h"
#include "media/video/aviwriter.h"
#include "media/video/videorecordpage.h"
#include "screengrab.h"

namespace {

// A missing file gives an empty vector, which the size checks of the callers then report.
std::vector<BYTE> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads four bytes, lowest first; the caller makes sure that at + 3 is inside the buffer. The top
// byte is widened to DWORD before its shift, since 0x80 or more moved up by 24 would not fit a
// signed int.
DWORD Le32(const std::vector<BYTE>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<DWORD>(b[at + 3]) << 24;
}

}  // namespace

// Video-range colour: luma 16 is black and 235 is white, so 126 gives (126 - 16) * 255 / 219,
// about 128. The last three cases are full red, green and blue, which would show U and V swapped.
TEST(VideoFrame, YuyvBecomesRgb) {
    const struct {
        BYTE y, u, v;
        BYTE r, g, b;
    } cases[] = {
        {16, 128, 128, 0, 0, 0},  {235, 128, 128, 255, 255, 255}, {126, 128, 128, 128, 128, 128},
        {81, 90, 240, 255, 0, 0}, {145, 54, 34, 0, 255, 1},       {41, 240, 110, 0, 0, 255},
    };
    for (const auto& c : cases) {
        // Two pixels share one U and one V. Both get the same luma here, so the second RGB triple
        // must equal the first.
        const BYTE yuyv[4] = {c.y, c.u, c.y, c.v};
        std::vector<BYTE> rgb;
        ASSERT_TRUE(YuyvToRgb(yuyv, 4, 2, 1, rgb));
        // Two steps of tolerance leave room for the rounding of the conversion.
        EXPECT_NEAR(rgb[0], c.r, 2) << int(c.y);
        EXPECT_NEAR(rgb[1], c.g, 2) << int(c.y);
        EXPECT_NEAR(rgb[2], c.b, 2) << int(c.y);
        EXPECT_EQ(0, std::memcmp(rgb.data(), rgb.data() + 3, 3));
    }
    std::vector<BYTE> rgb;
    const BYTE short_[6] = {};
    EXPECT_FALSE(YuyvToRgb(short_, 6, 2, 2, rgb));  // shorter than the frame
    // Three pixels take exactly these 6 bytes, so the length is right and the odd width alone is
    // the reason to refuse.
    EXPECT_FALSE(YuyvToRgb(short_, 6, 3, 1, rgb));  // odd width
    // Slider positions run to 10000 and are divided by 100, but position 0 gives quality 1 instead
    // of 0.
    EXPECT_EQ(JpegQualityOf(6000), 60);
    EXPECT_EQ(JpegQualityOf(0), 1);
    EXPECT_EQ(JpegQualityOf(10000), 100);
}

TEST(VideoFrame, JpegRoundTripKeepsThePicture) {
    std::vector<BYTE> rgb;
    // The bar covers columns 20 to 35, so in row 10 column 25 lies inside it and column 50 on the
    // field.
    const std::vector<BYTE> yuyv = qvtest::BarFrame(64, 48, 20);
    ASSERT_TRUE(YuyvToRgb(yuyv.data(), yuyv.size(), 64, 48, rgb));
    std::vector<BYTE> jpeg, back;
    ASSERT_TRUE(EncodeJpeg(rgb.data(), 64, 48, 90, jpeg));
    int w = 0, h = 0;
    ASSERT_TRUE(DecodeJpeg(jpeg.data(), jpeg.size(), back, w, h));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_NEAR(back[(10 * 64 + 25) * 3], 255, 8);  // in the bar
    // Luma 81 is about 76 in RGB, (81 - 16) * 255 / 219. JPEG is lossy, hence the tolerance of 8.
    EXPECT_NEAR(back[(10 * 64 + 50) * 3], 76, 8);   // beside it
    // Cut short inside its picture data (after the start-of-scan marker):
    // still the whole picture, its first rows as they were and the rest
    // filled in. Cut inside its headers: no picture.
    const std::vector<BYTE> whole = back;
    size_t scan = 0;
    // Looks for the first FF DA pair, the marker after which the picture data follows; the loop
    // ends as soon as scan is set.
    for (size_t i = 0; i + 1 < jpeg.size() && !scan; ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) scan = i;
    ASSERT_GT(scan, 0u);
    const std::vector<BYTE> full = jpeg;
    // Keeps the headers and two thirds of what follows them, so the cut is sure to fall in the
    // picture data.
    jpeg.resize(scan + (full.size() - scan) * 2 / 3);
    // Wrong size and zeroed dimensions, so that the values checked next can only come from this
    // decode and not from the one before.
    back.assign(7, 0);
    w = h = 0;
    ASSERT_TRUE(DecodeJpeg(jpeg.data(), jpeg.size(), back, w, h));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    ASSERT_EQ(back.size(), 64u * 48u * 3u);
    // 64 * 8 * 3 = 1536 bytes, the first eight rows, which is the height of one JPEG block. They
    // come from data before the cut, so they must match exactly and not just nearly.
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + 64 * 8 * 3, whole.begin()))
        << "the first rows of a cut picture are its own";
    // Half of the way to the marker is still inside the headers.
    EXPECT_FALSE(DecodeJpeg(full.data(), scan / 2, back, w, h));
    const BYTE junk[16] = {1, 2, 3};
    EXPECT_FALSE(DecodeJpeg(junk, sizeof junk, back, w, h));
}

TEST(VideoFrame, BmpRowsArePaddedAndBottomUp) {
    const int w = 322, h = 3;  // 966 bytes a row, padded to 968
    std::vector<BYTE> rgb(w * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The channels differ in meaning, so that one byte tells what went wrong: red is the
            // row (0, 100 or 200), green the column modulo 256, blue a constant 7.
            BYTE* p = &rgb[(y * w + x) * 3];
            p[0] = static_cast<BYTE>(y * 100);  // red tells the row
            p[1] = static_cast<BYTE>(x);
            p[2] = 7;
        }
    const std::vector<BYTE> b = MakeBmp24(rgb.data(), w, h);
    // 54 bytes of headers, 14 and 40, then three padded rows: 54 + 2904 = 2958.
    ASSERT_EQ(b.size(), 54u + 968 * 3);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(Le32(b, 2), 54u + 968 * 3);
    EXPECT_EQ(Le32(b, 10), 54u);
    EXPECT_EQ(Le32(b, 18), 322u);
    // A positive height is what marks the rows as stored bottom-up.
    EXPECT_EQ(Le32(b, 22), 3u);
    EXPECT_EQ(b[28], 24);
    EXPECT_EQ(Le32(b, 30), 0u);
    EXPECT_EQ(Le32(b, 34), 968u * 3);
    // The file's first row is the picture's last, blue-green-red, then padding.
    EXPECT_EQ(b[54], 7);
    EXPECT_EQ(b[55], 0);
    // Red comes third in a pixel; 200 is 2 * 100, the picture's last row.
    EXPECT_EQ(b[56], 200);
    EXPECT_EQ(b[54 + 966], 0);
    EXPECT_EQ(b[54 + 967], 0);
    // One padded row further on, red is 100, the middle row. Stepping by 966 instead of 968 would
    // miss it.
    EXPECT_EQ(b[54 + 968 + 2], 100);
    EXPECT_EQ(b[54 + 2 * 968 + 2], 0);
    // The third stored row is the picture's top one; its pixel 5 has green 5, found at 54 + 1936 +
    // 15 + 1.
    EXPECT_EQ(b[54 + 2 * 968 + 3 * 5 + 1], 5);

    struct tm day = {};
    // tm_year counts from 1900 and tm_mon from 0, so 106 and 2 are March 2006.
    day.tm_year = 106;
    day.tm_mon = 2;
    day.tm_mday = 5;
    EXPECT_EQ(SnapshotFileName(day), "2006-03-05.bmp");
}

TEST(AviWriter, FilesOfOneAndAHundredFramesWithSound) {
    std::vector<BYTE> rgb;
    // One frame is the shortest file with a picture; a hundred make the writer keep many frames
    // and sound blocks in order.
    for (int frames : {1, 100}) {
        const std::string path = qvtest::AlsaTestDir() + "/gen" + std::to_string(frames) + ".avi";
        CAviWriter avi;
        WAVEFORMATEX audio;
        audio.nChannels = 1;
        audio.nSamplesPerSec = 8000;
        audio.wBitsPerSample = 16;
        // The derived fields have to agree: 1 channel of 16 bits is 2 bytes a sample frame, and
        // 8000 of those a second are 16000 bytes.
        audio.nBlockAlign = 2;
        audio.nAvgBytesPerSec = 16000;
        ASSERT_TRUE(avi.Open(path, 160, 120, 15, 1, &audio));
        for (int i = 0; i < frames; ++i) {
            // The bar is 16 wide, so a start below 140 keeps all of it inside the 160 columns.
            const std::vector<BYTE> yuyv = qvtest::BarFrame(160, 120, i % 140);
            ASSERT_TRUE(YuyvToRgb(yuyv.data(), yuyv.size(), 160, 120, rgb));
            std::vector<BYTE> jpeg;
            ASSERT_TRUE(EncodeJpeg(rgb.data(), 160, 120, 60, jpeg));
            ASSERT_TRUE(avi.WriteVideoFrame(jpeg));
        }
        // 8000 samples a second for the frames' time, in odd-sized blocks.
        const size_t samples = static_cast<size_t>(frames) * 8000 / 15;
        std::vector<BYTE> sound(samples * 2, 0x11);
        // 3002 bytes are 1501 samples. The last block is shorter: of the 106666 bytes for a
        // hundred frames, 35 blocks leave 1596.
        for (size_t at = 0; at < sound.size(); at += 3002)
            ASSERT_TRUE(
                avi.WriteAudio(sound.data() + at, std::min<size_t>(3002, sound.size() - at)));
        // The refused block must leave no trace either, as the sample count read back later has to
        // be exact.
        EXPECT_FALSE(avi.WriteAudio(sound.data(), 3));  // not whole sample frames
        ASSERT_TRUE(avi.Close());
        // After a successful Close the .part name is gone and the file stands under its own name.
        EXPECT_FALSE(std::ifstream(path + ".part").good());

        const auto streams = qvtest::ProbeStreams(path);
        // If ffprobe failed, the first map holds its message, which is printed here in place of a
        // bare count.
        ASSERT_EQ(streams.size(), 2u) << (streams.empty() ? "" : streams[0].begin()->second);
        EXPECT_EQ(streams[0].at("codec_type"), "video");
        EXPECT_EQ(streams[0].at("codec_name"), "mjpeg");
        EXPECT_EQ(streams[0].at("width"), "160");
        EXPECT_EQ(streams[0].at("height"), "120");
        // This is the number of frames ffprobe could really read, not one taken over from the
        // file's header.
        EXPECT_EQ(streams[0].at("nb_read_frames"), std::to_string(frames));
        EXPECT_EQ(streams[1].at("codec_type"), "audio");
        EXPECT_EQ(streams[1].at("codec_name"), "pcm_s16le");
        EXPECT_EQ(streams[1].at("sample_rate"), "8000");
        EXPECT_EQ(streams[1].at("nb_frames"), std::to_string(samples));
    }
}

// The limit is put to Fits as a question, so no file of that size has to be written. Abort must
// then leave neither the file nor its .part, and the same writer can be asked to open again.
TEST(AviWriter, RefusesToPassTheSizeLimitAndLeavesNoPartialFile) {
    const std::string path = qvtest::AlsaTestDir() + "/big.avi";
    CAviWriter avi;
    ASSERT_TRUE(avi.Open(path, 16, 16, 15, 1, nullptr));
    EXPECT_TRUE(avi.Fits(1000));
    EXPECT_FALSE(avi.Fits(CAviWriter::kMaxFileSize));
    avi.Abort();
    EXPECT_FALSE(std::ifstream(path).good());
    EXPECT_FALSE(std::ifstream(path + ".part").good());
    EXPECT_FALSE(avi.Open(qvtest::AlsaTestDir() + "/no/such/dir/x.avi", 16, 16, 15, 1, nullptr));
}

namespace {

class VideoPageTest : public testing::Test {
protected:
    // Called by the tests themselves and not by SetUp, because the page lists its cameras as it
    // opens and their number differs by test. TearDown uses frame unchecked, so a test has to call
    // this first.
    void Make(int cameras) {
        frame = new wxFrame(nullptr, wxID_ANY, "video", wxPoint(120, 120), wxSize(320, 210));
        wxPanel* back = new wxPanel(frame);
        back->SetBackgroundColour(wxColour(0xE7, 0xEB, 0xF7));
        CMediaPrompt prompt;
        // answer is read when the question comes, so a test can say No to one pause and Yes to the
        // next.
        prompt.message = [this](wxWindow*, const std::string& text, long) {
            messages.push_back(text);
            return answer;
        };
        // Notes the suggested name but always points to still.bmp, so the test knows where to
        // look. Returning save means that a question for a file to open counts as cancelled.
        prompt.chooseFile = [this](wxWindow*, bool save, const std::string& name,
                                   const std::string&, std::string& chosen) {
            suggested = name;
            chosen = qvtest::AlsaTestDir() + "/still.bmp";
            return save;
        };
        page = new CVideoRecordPage(back, prompt, qvtest::FakeCameras(cameras), wxPoint(8, 8));
        page->OnInitDialog();
        page->SetPath(qvtest::AlsaTestDir() + "/KXVideo.avi");
        page->GetCapture().SetAudioDevice(CAudioDevice(std::string("default")));
        frame->Show();
        ASSERT_TRUE(WaitLaidOut(frame));
    }
    void TearDown() override {
        frame->Destroy();
        EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(frame); }));
    }
    bool Enabled(int id) { return page->GetButton(id)->IsEnabled(); }
    wxFrame* frame = nullptr;
    CVideoRecordPage* page = nullptr;
    std::vector<std::string> messages;
    std::string suggested;
    int answer = wxNO;
};

}  // namespace

// Without a camera the page says so as it opens, and preview and record,
// which need one, stay disabled: nothing to try that can only fail.
TEST_F(VideoPageTest, WithoutACameraSaysSo) {
    Make(0);
    // The single entry is the notice itself and not a camera, which is why the list is disabled.
    ASSERT_EQ(page->GetCameraList()->GetCount(), 1u);
    EXPECT_EQ(page->GetCameraList()->GetStringSelection().utf8_string(), "没有找到摄像头");
    EXPECT_FALSE(page->GetCameraList()->IsEnabled());
    // Position 6000 stands for JPEG quality 60.
    EXPECT_EQ(page->GetQualitySlider()->GetPos(), 6000);
    for (int id : {IDC_VIDEO_PREVIEW, IDC_MEDIA_RECORD, IDC_MEDIA_PLAY, IDC_MEDIA_PAUSE,
                   IDC_MEDIA_RESUME, IDC_MEDIA_STOP})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(page->GetStill()->IsShown());
    const wxImage shot = WaitPainted(frame->GetScreenRect(), "videorecordpage_idle");
    ASSERT_TRUE(shot.IsOk());
    EXPECT_TRUE(messages.empty()) << "said on the page, not in a box";
}

TEST_F(VideoPageTest, PreviewPauseKeepsTheStillAndSavesIt) {
    Make(1);
    page->OnPreview();
    ASSERT_TRUE(messages.empty()) << messages[0];
    EXPECT_TRUE(page->GetCaptureArea()->IsShown());
    ASSERT_TRUE(RunEventLoopUntil([&] { return page->GetCapture().GetFramesSeen() >= 5; }, 5000));
    // Frames arrive on the camera's own thread; calls still waiting for this one are run before
    // the window is grabbed.
    EXPECT_TRUE(RunQueuedCalls());
    const wxImage shot = GrabWindow(frame, "videorecordpage_preview");
    ASSERT_TRUE(shot.IsOk());
    // The preview shows the camera's picture: grey field with a white bar
    // somewhere across the area.
    const wxPoint area = page->GetCaptureArea()->GetScreenPosition() -
                         frame->GetClientAreaOrigin() - frame->GetScreenPosition();
    bool white = false, grey = false;
    for (int x = 0; x < page->GetCaptureArea()->GetSize().x; ++x) {
        const unsigned px = PixelRgb(shot, area.x + x, area.y + 10);
        // Luma 235 comes out as pure white and luma 81 as about 76, within the 60 to 90 accepted
        // as grey.
        white |= px == 0xFFFFFF;
        grey |= (px >> 16) > 60 && (px >> 16) < 90;
    }
    EXPECT_TRUE(white);
    EXPECT_TRUE(grey);
    // Pause answered No: frozen, nothing saved.
    answer = wxNO;
    page->OnPause();
    ASSERT_EQ(messages.back(), "是否将当前的预览的图像保存下来？");
    EXPECT_TRUE(Enabled(IDC_MEDIA_RESUME));
    std::vector<BYTE> a, b;
    int w, h;
    ASSERT_TRUE(page->GetCapture().GetLatestFrame(a, w, h));
    PumpEvents(300);
    ASSERT_TRUE(page->GetCapture().GetLatestFrame(b, w, h));
    // At 15 frames a second four or so would have arrived in these 300 ms, each with the bar 8
    // columns further on; equal pictures mean that the frame is held.
    EXPECT_EQ(a, b);
    // Resume moves again; a second pause answered Yes saves the still.
    page->OnResume();
    // The bar comes round again after (320 - 16) / 8 = 38 frames, so a frame can equal the frozen
    // one by chance; the loop then simply waits for the next.
    EXPECT_TRUE(RunEventLoopUntil(
        [&] { return page->GetCapture().GetLatestFrame(b, w, h) && a != b; }, 10000));
    ASSERT_TRUE(page->GetCapture().GetLatestFrame(b, w, h));
    EXPECT_NE(a, b);
    answer = wxYES;
    page->OnPause();
    std::time_t now = std::time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    EXPECT_EQ(suggested, SnapshotFileName(local));
    const std::vector<BYTE> bmp = ReadAll(qvtest::AlsaTestDir() + "/still.bmp");
    // 320 pixels take 960 bytes a row, already a multiple of 4, so there is no padding: 54 +
    // 230400.
    ASSERT_EQ(bmp.size(), 54u + 320 * 3 * 240);
    EXPECT_EQ(Le32(bmp, 18), 320u);
    page->OnStop();
    EXPECT_TRUE(page->GetStill()->IsShown());
    EXPECT_FALSE(Enabled(IDC_MEDIA_PLAY));  // nothing recorded yet
}

TEST_F(VideoPageTest, RecordsVideoWithSoundLeavingThePauseOut) {
    // 32000 samples are 4 s at 8000 a second, more than the recording takes, so the sound does not
    // run out first.
    qvtest::WriteCaptureSamples(std::vector<short>(8000 * 4, 1000));
    Make(1);
    page->OnRecord();
    ASSERT_TRUE(messages.empty()) << messages[0];
    EXPECT_FALSE(Enabled(IDC_MEDIA_PLAY));
    ASSERT_TRUE(RunEventLoopUntil([&] { return page->GetLength() >= 1000; }, 5000));
    page->OnPause();
    EXPECT_TRUE(messages.empty());  // no still question while recording
    const DWORD atPause = page->GetCapture().GetFramesWritten();
    PumpEvents(700);
    // One more frame is allowed, as it may have been on its way when the pause came. Without a
    // pause 700 ms would add about ten.
    EXPECT_LE(page->GetCapture().GetFramesWritten(), atPause + 1);
    page->OnResume();
    // The length has to grow by another 500 ms of recording, since the time spent paused does not
    // count towards it.
    ASSERT_TRUE(RunEventLoopUntil([&] { return page->GetLength() >= 1500; }, 5000));
    CMediaUploadRecord record;
    page->GetRecording(record);  // stops the recording into its file
    EXPECT_EQ(record.typeId, 2048);
    EXPECT_TRUE(page->IsRecorded());
    EXPECT_TRUE(Enabled(IDC_MEDIA_PLAY));

    const auto streams = qvtest::ProbeStreams(record.path);
    ASSERT_EQ(streams.size(), 2u) << (streams.empty() ? "" : streams[0].begin()->second);
    EXPECT_EQ(streams[0].at("codec_name"), "mjpeg");
    EXPECT_EQ(streams[0].at("width"), "320");
    const int frames = std::stoi(streams[0].at("nb_read_frames"));
    // About 1.5 s at 15 a second: the paused 0.7 s is not in the file.
    EXPECT_GE(frames, 18);
    EXPECT_LE(frames, 30);
    EXPECT_EQ(streams[1].at("codec_type"), "audio");
    const int samples = std::stoi(streams[1].at("nb_frames"));
    // 1.5 s of sound are 12000 samples, well inside both limits.
    EXPECT_GE(samples, 8000);
    EXPECT_LE(samples, 8000 * 3);
}
