// The audio page on the test file device: record, stop, play twice, the
// meter's levels from known amplitudes, and a machine without a device;
// the buttons both recording pages share.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "alsatest.h"
#include "media/audio/audiorecordpage.h"
#include "media/audio/levelbands.h"
#include "screengrab.h"

TEST(LevelBands, LevelsFollowTheMeanAmplitude) {
    const struct {
        short amplitude;
        int level;
        int lit;  // of 15 cells
    } cases[] = {{0, 0, 0},        {1092, 9, 1},     {5461, 49, 7},
                 {10923, 100, 15}, {32767, 299, 15}, {-32768, 300, 15}};
    CLevelMeterBands meter;
    meter.SetBands(36, 15);
    for (const auto& c : cases) {
        // Alternating signs: the level takes absolute values.
        std::vector<short> buf(2048);
        for (size_t i = 0; i < buf.size(); ++i)
            buf[i] =
                (i % 2 || c.amplitude == -32768) ? c.amplitude : static_cast<short>(-c.amplitude);
        std::vector<int> levels;
        ASSERT_TRUE(ComputeBandLevels(reinterpret_cast<const BYTE*>(buf.data()), 4096, 36, levels));
        ASSERT_EQ(levels.size(), 36u);
        EXPECT_EQ(levels[0], c.level) << c.amplitude;
        EXPECT_EQ(levels[35], c.level) << c.amplitude;
        EXPECT_EQ(meter.LitCells(levels[0]), c.lit) << c.amplitude;
    }
    // Bands take 56 samples each; the tail of the buffer is not used.
    std::vector<short> buf(2048, 0);
    for (size_t i = 36 * 56; i < buf.size(); ++i) buf[i] = 30000;
    std::vector<int> levels;
    ASSERT_TRUE(ComputeBandLevels(reinterpret_cast<const BYTE*>(buf.data()), 4096, 36, levels));
    EXPECT_EQ(levels[35], 0);
    // Shorter than one sample per band: no levels, no crash.
    EXPECT_FALSE(ComputeBandLevels(reinterpret_cast<const BYTE*>(buf.data()), 71, 36, levels));
    EXPECT_FALSE(ComputeBandLevels(nullptr, 4096, 36, levels));
}

// What both recording pages enable in each of their states, and which
// handler each button runs.
TEST(RecordButtons, EachStateEnablesItsButtons) {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "buttons");
    std::string ran;
    CRecordButtons buttons;
    buttons.Create(frame, "录音",
                   {[&] { ran += "record "; }, [&] { ran += "play "; }, [&] { ran += "pause "; },
                    [&] { ran += "resume "; }, [&] { ran += "stop "; }});
    using State = CRecordButtons::State;
    const int ids[] = {IDC_MEDIA_RECORD, IDC_MEDIA_PLAY, IDC_MEDIA_PAUSE, IDC_MEDIA_RESUME,
                       IDC_MEDIA_STOP};
    const struct {
        State state;
        bool recorded, canRecord, canPlay;
        const char* enabled;  // record, play, pause, resume, stop
    } cases[] = {
        {State::kIdle, false, true, true, "10000"},
        {State::kIdle, true, true, true, "11000"},
        {State::kIdle, true, false, true, "01000"},
        {State::kIdle, true, true, false, "10000"},
        {State::kRunning, true, true, true, "00101"},
        {State::kPaused, true, true, true, "00011"},
        {State::kRunning, false, false, false, "00101"},
    };
    for (const auto& c : cases) {
        buttons.SetCapable(c.canRecord, c.canPlay);
        buttons.Show(c.state, c.recorded);
        std::string enabled;
        for (int id : ids) enabled += buttons.Get(id)->IsEnabled() ? '1' : '0';
        EXPECT_EQ(enabled, c.enabled)
            << static_cast<int>(c.state) << c.recorded << c.canRecord << c.canPlay;
    }
    for (int id : ids) {
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(buttons.Get(id));
        buttons.Get(id)->ProcessWindowEvent(click);
    }
    EXPECT_EQ(ran, "record play pause resume stop ");
    EXPECT_EQ(buttons.Get(IDC_AUDIO_METER), nullptr);
    EXPECT_TRUE(buttons.Get(IDC_MEDIA_RECORD)->GetFont().GetWeight() == wxFONTWEIGHT_BOLD);
    frame->Destroy();
}

namespace {

class AudioPageTest : public testing::Test {
protected:
    void SetUp() override {
        qvtest::UseAlsaFileDevice();
        Make();
        ASSERT_TRUE(WaitLaidOut(frame));
    }
    // The page opened afresh in a frame of its own, with the devices ALSA
    // has now.
    void Make() {
        if (frame) frame->Destroy();
        frame = new wxFrame(nullptr, wxID_ANY, "audio", wxPoint(100, 100), wxSize(320, 200));
        wxPanel* back = new wxPanel(frame);
        back->SetBackgroundColour(wxColour(0xE7, 0xEB, 0xF7));
        CMediaPrompt prompt;
        prompt.message = [this](wxWindow*, const std::string& text, long) {
            messages.push_back(text);
            return wxOK;
        };
        page = new CAudioRecordPage(back, prompt, wxPoint(8, 8));
        page->OnInitDialog();
        page->SetPath(qvtest::AlsaTestDir() + "/KXAudio.wav");
        frame->Show();
    }
    void TearDown() override {
        frame->Destroy();
        EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(frame); }));
        qvtest::UseAlsaFileDevice();
    }
    bool Enabled(int id) { return page->GetButton(id)->IsEnabled(); }
    wxFrame* frame = nullptr;
    CAudioRecordPage* page = nullptr;
    std::vector<std::string> messages;
};

}  // namespace

TEST_F(AudioPageTest, RecordsFromTheDeviceAndPlaysBackTwice) {
    // No mixer on the test machine: the sliders keep their default range.
    EXPECT_EQ(page->GetSpeakerSlider()->GetRangeMax(), 100);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(page->GetMicList()->GetString(0).utf8_string(), "测试声音设备");
    EXPECT_TRUE(Enabled(IDC_MEDIA_RECORD));
    EXPECT_FALSE(Enabled(IDC_MEDIA_PLAY));
    EXPECT_FALSE(Enabled(IDC_MEDIA_STOP));

    // A loud sine (mean amplitude well over a third of full scale).
    std::vector<short> sound(8000 * 12);  // longer than the slowest recording below
    for (size_t i = 0; i < sound.size(); ++i)
        sound[i] = static_cast<short>(20000 * std::sin(i * 0.3));
    qvtest::WriteCaptureSamples(sound);
    page->OnRecord();
    ASSERT_TRUE(messages.empty()) << messages[0];
    EXPECT_TRUE(Enabled(IDC_MEDIA_PAUSE));
    EXPECT_TRUE(Enabled(IDC_MEDIA_STOP));
    EXPECT_FALSE(Enabled(IDC_MEDIA_RECORD));
    // Levels reach the meter while recording.
    ASSERT_TRUE(RunEventLoopUntil([&] { return page->GetLength() >= 750; }, 5000));
    int highest = 0;
    for (const auto& b : page->GetMeter()->GetBands().GetBands())
        highest = std::max(highest, b.peak);
    EXPECT_GT(highest, 80);
    const wxImage shot = GrabWindow(frame, "audiorecordpage");
    ASSERT_TRUE(shot.IsOk());
    // Pause and resume keep one recording.
    page->OnPause();
    EXPECT_TRUE(Enabled(IDC_MEDIA_RESUME));
    const int pausedAt = page->GetLength();
    PumpEvents(400);
    EXPECT_EQ(page->GetLength(), pausedAt);
    page->OnResume();
    ASSERT_TRUE(RunEventLoopUntil([&] { return page->GetLength() >= pausedAt + 500; }, 5000));
    page->OnStop();
    EXPECT_TRUE(Enabled(IDC_MEDIA_PLAY));
    EXPECT_TRUE(Enabled(IDC_MEDIA_RECORD));
    EXPECT_FALSE(Enabled(IDC_MEDIA_STOP));
    EXPECT_NE(page->GetLengthDisplay()->GetText().find("秒"), std::string::npos);

    CWave saved;
    saved.Load(page->GetPath());
    EXPECT_EQ(saved.GetFormat().nSamplesPerSec, 8000u);
    EXPECT_EQ(saved.GetFormat().nChannels, 1);
    ASSERT_GT(saved.GetSampleCount(), 8000u);
    ASSERT_LE(saved.GetSampleCount(), sound.size());
    EXPECT_EQ(0, std::memcmp(saved.GetData(), sound.data(), saved.GetDataSize()));

    // Play to the natural end, twice: the device is free again each time.
    for (int round = 0; round < 2; ++round) {
        page->OnPlay();
        ASSERT_TRUE(messages.empty()) << messages[0];
        EXPECT_EQ(page->GetMode(), 1);
        ASSERT_TRUE(RunEventLoopUntil([&] { return Enabled(IDC_MEDIA_PLAY); }, 10000)) << round;
        EXPECT_EQ(page->GetPosition(), page->GetLength());
        ASSERT_TRUE(RunEventLoopUntil([&] { return !page->GetPlayer().IsPlaying(); }, 5000));
        const std::vector<BYTE> played = qvtest::ReadPlayback();
        ASSERT_EQ(played.size(), saved.GetDataSize()) << round;
        EXPECT_EQ(0, std::memcmp(played.data(), saved.GetData(), played.size()));
    }
    // Stop while playing leaves the file as it was.
    page->OnPlay();
    PumpEvents(100);
    page->GetButton(IDC_MEDIA_STOP)->Enable();
    page->OnStop();
    CWave again;
    again.Load(page->GetPath());
    EXPECT_EQ(again.GetDataSize(), saved.GetDataSize());
    EXPECT_TRUE(messages.empty());
}

// On a machine without a sound card the page says so as it opens: each
// list names the device it lacks instead of offering "默认设备", and
// record and play, which need one, stay disabled.
TEST_F(AudioPageTest, WithoutASoundCardTheListsSaySoAsThePageOpens) {
    qvtest::UseNoAlsaDevice();
    Make();
    ASSERT_EQ(page->GetMicList()->GetCount(), 1u);
    EXPECT_EQ(page->GetMicList()->GetStringSelection().utf8_string(), "没有录音设备");
    ASSERT_EQ(page->GetSpeakerList()->GetCount(), 1u);
    EXPECT_EQ(page->GetSpeakerList()->GetStringSelection().utf8_string(), "没有放音设备");
    EXPECT_FALSE(page->GetMicList()->IsEnabled());
    EXPECT_FALSE(page->GetSpeakerList()->IsEnabled());
    for (int id :
         {IDC_MEDIA_RECORD, IDC_MEDIA_PLAY, IDC_MEDIA_PAUSE, IDC_MEDIA_RESUME, IDC_MEDIA_STOP})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(WaitPainted(frame->GetScreenRect(), "audiorecordpage_no_device").IsOk());
    EXPECT_TRUE(messages.empty()) << "said on the page, not in a box";
}

TEST_F(AudioPageTest, WithoutADeviceSaysSoAndStaysReady) {
    qvtest::UseNoAlsaDevice();
    page->OnRecord();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "没有找到录音设备,请检查声卡和麦克风!")
        << "no sound card is no unsupported format";
    EXPECT_TRUE(Enabled(IDC_MEDIA_RECORD));
    EXPECT_FALSE(Enabled(IDC_MEDIA_STOP));
    // A broken recording file is a play failure, not a crash.
    qvtest::UseAlsaFileDevice();
    std::ofstream(page->GetPath(), std::ios::binary | std::ios::trunc) << "RIFF....WAVEjunk";
    page->OnPlay();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], "音频播放失败!");
}
