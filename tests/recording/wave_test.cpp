// Wave files, the recorder and the player on the test file device, and the
// mixer control over a mixer of ours.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "alsatest.h"
#include "core/sound/waveheader.h"
#include "ffprobe.h"
#include "media/audio/audiodevice.h"
#include "media/audio/mixercontrol.h"
#include "media/audio/wavemessages.h"
#include "media/audio/waveplayer.h"
#include "media/audio/waverecorder.h"
#include "platform/messages.h"

namespace {

// Each value is 37 above the last, starting at -10000 and wrapping before 10000: samples 0, 1, 2
// are -10000, -9963, -9926. As 37 and 20000 share no factor, a value comes back only after 20000
// samples, so a lost, doubled or shifted buffer shows up in a memcmp. The subtraction wraps in
// size_t, and the cast to short brings the negative value back.
std::vector<short> Ramp(size_t n) {
    std::vector<short> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<short>((i * 37) % 20000 - 10000);
    return s;
}

// With one channel of 16 bits a short is a whole sample, so the vector's size can serve as the
// sample count. An empty vector gives a wave that has a format but no sound.
CWave MonoWave(const std::vector<short>& samples) {
    CWave w;
    w.SetFormat(1, 8000, 16);
    w.SetSamples(reinterpret_cast<const BYTE*>(samples.data()), static_cast<DWORD>(samples.size()));
    return w;
}

// Overwrites four bytes in place, low byte first as RIFF stores numbers: 0x7FFFFFF0 becomes F0 FF
// FF 7F. The vector must already reach to at + 3, since nothing is grown here.
void Put32(std::vector<BYTE>& b, size_t at, DWORD v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}
void Put16(std::vector<BYTE>& b, size_t at, unsigned v) {
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
}

}  // namespace

TEST(Wave, WritesThePlainLayoutAndReadsItBack) {
    const std::vector<short> samples = Ramp(1001);
    const CWave w = MonoWave(samples);
    const std::vector<BYTE> bytes = w.ToBytes();
    ASSERT_EQ(bytes.size(), 44u + 2 * 1001);
    EXPECT_EQ(0, std::memcmp(bytes.data(), "RIFF", 4));
    // The RIFF size leaves out its own first 8 bytes: 44 + 2002 - 8 = 2038. Two bytes are enough
    // to read it because the value stays below 65536: 0xF6 | 0x07 << 8 = 2038.
    EXPECT_EQ(bytes[4] | bytes[5] << 8, 36 + 2 * 1001);
    EXPECT_EQ(0, std::memcmp(bytes.data() + 8, "WAVEfmt ", 8));
    EXPECT_EQ(bytes[16], 16);
    EXPECT_EQ(bytes[32], 2);  // block align
    EXPECT_EQ(bytes[40] | bytes[41] << 8, 2 * 1001);
    EXPECT_EQ(0, std::memcmp(bytes.data() + 44, samples.data(), 2 * 1001));

    const std::string path = qvtest::AlsaTestDir() + "/roundtrip.wav";
    w.Save(path);
    CWave back;
    back.Load(path);
    EXPECT_EQ(back.GetSampleCount(), 1001u);
    EXPECT_EQ(back.GetFormat().nSamplesPerSec, 8000u);
    EXPECT_EQ(back.GetFormat().nAvgBytesPerSec, 16000u);
    EXPECT_EQ(0, std::memcmp(back.GetData(), samples.data(), 2 * 1001));
    // Another reader takes the file as what it says it is.
    const auto streams = qvtest::ProbeStreams(path);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].at("codec_name"), "pcm_s16le");
    EXPECT_EQ(streams[0].at("sample_rate"), "8000");
    EXPECT_EQ(streams[0].at("channels"), "1");
    // For PCM in a wave file the stream's time base is one sample, so the duration equals the
    // sample count.
    EXPECT_EQ(streams[0].at("duration_ts"), "1001") << "samples";
}

TEST(Wave, RefusesDamagedHeaders) {
    const std::vector<BYTE> good = MonoWave(Ramp(64)).ToBytes();
    // Each case breaks one thing in a header that is otherwise valid, so a refusal can be traced
    // to that one rule. The good file is 172 bytes: 44 of header and 64 samples of 2 bytes.
    struct Case {
        const char* what;
        std::function<void(std::vector<BYTE>&)> damage;
    } cases[] = {
        {"short file", [](std::vector<BYTE>& b) { b.resize(30); }},
        {"no RIFF", [](std::vector<BYTE>& b) { b[0] = 'X'; }},
        {"18-byte format chunk", [](std::vector<BYTE>& b) { Put32(b, 16, 18); }},
        {"LIST before data", [](std::vector<BYTE>& b) { std::memcpy(b.data() + 36, "LIST", 4); }},
        {"data size past the end", [](std::vector<BYTE>& b) { Put32(b, 40, 0x7FFFFFF0); }},
        {"data size one frame short of the end",
         [](std::vector<BYTE>& b) { b.resize(b.size() - 2); }},
        {"zero channels", [](std::vector<BYTE>& b) { Put16(b, 22, 0); }},
        {"block align 0", [](std::vector<BYTE>& b) { Put16(b, 32, 0); }},
        {"block align not channels x bits", [](std::vector<BYTE>& b) { Put16(b, 32, 3); }},
        {"rate 0", [](std::vector<BYTE>& b) { Put32(b, 24, 0); }},
        {"absurd rate", [](std::vector<BYTE>& b) { Put32(b, 24, 0x7FFFFFFF); }},
        {"12 bits", [](std::vector<BYTE>& b) { Put16(b, 34, 12); }},
        {"not PCM", [](std::vector<BYTE>& b) { Put16(b, 20, 85); }},
    };
    for (const Case& c : cases) {
        // A fresh copy per case keeps one case's damage out of the next.
        std::vector<BYTE> bad = good;
        c.damage(bad);
        CWave w;
        try {
            w.FromBytes(bad, "/x.wav");
            // Reached only when FromBytes returns without throwing. The failure is not fatal, so
            // the remaining cases still run.
            ADD_FAILURE() << c.what << " was taken";
        } catch (const CWaveFileException& e) {
            EXPECT_EQ(e.GetCause(), CWaveFileException::invalidFile) << c.what;
            EXPECT_EQ(e.GetPath(), "/x.wav");
        }
        // The same bytes through a file.
        const std::string path = qvtest::AlsaTestDir() + "/bad.wav";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before Load opens it. Truncating matters because all cases share one path and
        // their lengths differ.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bad.data()),
                   static_cast<std::streamsize>(bad.size()));
        EXPECT_THROW(w.Load(path), CWaveFileException) << c.what;
    }
    CWave w;
    try {
        w.Load(qvtest::AlsaTestDir() + "/missing.wav");
        ADD_FAILURE();
    } catch (const CWaveFileException& e) {
        // A missing file has its own cause, so callers can tell it from a damaged one.
        EXPECT_EQ(e.GetCause(), CWaveFileException::fileNotFound);
    }
}

TEST(Wave, LenientReaderOfTheSoundsWalksChunksButStaysInsideTheFile) {
    std::vector<BYTE> b = MonoWave(Ramp(16)).ToBytes();
    // A LIST chunk before the data, and an odd-sized one: both skipped.
    std::vector<BYTE> list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    // Offset 36 is just behind the 12-byte RIFF head and the 24-byte format chunk, where the plain
    // layout has its data chunk. The RIFF size at offset 4 is not adjusted, and the lenient reader
    // is still expected to accept the bytes.
    b.insert(b.begin() + 36, list.begin(), list.end());
    CWaveHeader h;
    ASSERT_TRUE(ParseWaveHeader(b.data(), b.size(), b.size(), EWaveHeaderLayout::Lenient, h));
    // The LIST chunk takes 8 bytes of head, 3 of content and 1 pad byte that its size does not
    // count, so the data moves from 44 to 56. A walk that forgot the pad byte would look for the
    // next chunk one byte early.
    EXPECT_EQ(h.dataOffset, 44u + list.size());
    EXPECT_EQ(h.dataBytes, 32u);
    EXPECT_FALSE(ParseWaveHeader(b.data(), b.size(), b.size(), EWaveHeaderLayout::Plain, h));
    // A chunk that claims more than the file holds ends the walk in a refusal.
    Put32(b, 40, 0xFFFFFFF0);
    // Offset 40 now holds the size of the LIST chunk, not of the data. Added to its content offset
    // 44 in 32 bits, 0xFFFFFFF0 would wrap to 28, which lies inside the file, so the bounds check
    // must not be fooled by such a sum.
    EXPECT_FALSE(ParseWaveHeader(b.data(), b.size(), b.size(), EWaveHeaderLayout::Lenient, h));
}

TEST(Wave, BlockCopyCountsBytesAndJoinsWhole) {
    CWaveBlock block;
    const BYTE src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The arguments are a count and a size per item, while the result is in bytes: 4 x 2 = 8. A
    // block without storage takes the whole source; one allocated beforehand, as below, limits the
    // copy to its own 2 items.
    EXPECT_EQ(block.CopyFrom(src, 4, 2), 8u);
    CWaveBlock small;
    small.Allocate(2, 2);
    EXPECT_EQ(small.CopyFrom(src, 4, 2), 4u);  // min of the two counts
    EXPECT_EQ(small.CopyFrom(src, 0, 2), 0u);
}

namespace {

// Records on the test device until the recorder has reported n buffers.
struct CRecordRun {
    // Members are destroyed in reverse order: the recorder goes first, while the window and loop
    // it reports to still exist. The handler captures this, so the object must stay where it was
    // built.
    CMessageLoop loop;
    int reported = 0;
    CMessageWindow window{&loop, [this](UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
                              if (msg == WM_WAVE_IN_DATA) {
                                  std::vector<BYTE> buf;
                                  // Takes buffers until none is left, so one message may account
                                  // for several and the count can jump by more than one.
                                  while (recorder.TakeReportedBuffer(buf)) {
                                      // A shorter buffer arriving here would fail the test, so the
                                      // partial last block is looked for in GetWave instead.
                                      EXPECT_EQ(buf.size(), 4096u);
                                      ++reported;
                                  }
                              }
                              return 0;
                          }};
    CWaveRecorder recorder;
};

}  // namespace

TEST(WaveRecorder, RecordsTheCaptureFileAndKeepsThePartialLastBlock) {
    // 48 kHz stereo: a 4096-byte buffer is 21 ms of sound.
    const std::vector<short> samples = Ramp(48000);
    qvtest::WriteCaptureSamples(samples);
    CRecordRun run;
    run.recorder.SetOwner(run.window.GetHwnd());
    run.recorder.SetFormat(2, 48000, 16);
    ASSERT_TRUE(run.recorder.Open());
    ASSERT_TRUE(run.recorder.Record(4096));
    EXPECT_TRUE(run.recorder.IsRecording());
    // Three buffers are 12288 bytes or 3072 frames, about 64 ms of sound; the ten seconds are only
    // a limit for a slow machine.
    ASSERT_TRUE(run.loop.RunUntil([&] { return run.reported >= 3; }, 10000));
    ASSERT_TRUE(run.recorder.Close());
    EXPECT_FALSE(run.recorder.IsRecording());
    // Delivers what is still queued from this recording, so that it is not counted in the next one
    // after the counter is reset.
    run.loop.RunPending();

    CWave wave;
    run.recorder.GetWave(wave);
    EXPECT_EQ(wave.GetSampleCount(), run.recorder.GetSampleCount());
    ASSERT_GE(wave.GetDataSize(), 3u * 4096);
    // The recording may run past the 96000 bytes of the capture file, and only the part that has a
    // source can be compared.
    const size_t cmp = std::min<size_t>(wave.GetDataSize(), samples.size() * 2);
    EXPECT_EQ(0, std::memcmp(wave.GetData(), samples.data(), cmp));
    EXPECT_EQ(wave.GetFormat().nBlockAlign, 4);

    // A new recording starts empty; pause and continue keep one stream.
    qvtest::WriteCaptureSamples(samples);
    run.reported = 0;
    ASSERT_TRUE(run.recorder.Open());
    ASSERT_TRUE(run.recorder.Record(4096));
    ASSERT_TRUE(run.loop.RunUntil([&] { return run.reported >= 1; }, 10000));
    ASSERT_TRUE(run.recorder.Pause());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(run.recorder.Continue());
    // The first wait may have ended with more than one buffer reported, so the two buffers after
    // the pause are counted from the actual number.
    const int before = run.reported;
    ASSERT_TRUE(run.loop.RunUntil([&] { return run.reported >= before + 2; }, 10000));
    run.recorder.Reset();
    run.recorder.GetWave(wave);
    EXPECT_GT(wave.GetDataSize(), 2u * 4096);
    // The recording must end on a whole stereo frame of 2 x 2 bytes, even when Reset cuts it off.
    EXPECT_EQ(wave.GetDataSize() % 4, 0u);
}

TEST(WavePlayer, PlaysEverythingOnceAndGivesTheDeviceBackAtTheEnd) {
    const std::vector<short> samples = Ramp(9000);  // 18000 bytes: four buffers and a part
    const CWave wave = MonoWave(samples);
    CMessageLoop loop;
    CWavePlayer player;
    int done = 0;
    size_t doneBytes = 0;
    // The handler holds the player and both counters by reference, so they are declared before the
    // window and outlive it.
    CMessageWindow window(&loop, [&](UINT msg, WPARAM, LPARAM) -> LRESULT {
        std::vector<BYTE> buf;
        if (msg == WM_WAVE_OUT_DONE)
            while (player.TakeReportedBuffer(buf)) {
                ++done;
                doneBytes += buf.size();
            }
        return 0;
    });
    player.SetOwner(window.GetHwnd());
    player.SetWave(wave);
    // The second round reopens the player without setting the wave again, which shows that the
    // natural end leaves the wave in place and the position back at the start.
    for (int round = 0; round < 2; ++round) {
        done = 0;
        doneBytes = 0;
        ASSERT_TRUE(player.Open()) << round;
        ASSERT_TRUE(player.Play(-1, -1));
        // Both conditions are needed: the byte total is complete only once the handler has taken
        // the last buffer, and the checks below need a player that has stopped.
        ASSERT_TRUE(
            loop.RunUntil([&] { return !player.IsPlaying() && doneBytes == 18000; }, 10000));
        EXPECT_TRUE(player.IsAtEnd());
        EXPECT_FALSE(player.IsOpen());  // closed after the natural end
        // 18000 bytes are four buffers of 4096 and a last one of 1616.
        EXPECT_EQ(done, 5);
        const std::vector<BYTE> out = qvtest::ReadPlayback();
        ASSERT_EQ(out.size(), 18000u);
        EXPECT_EQ(0, std::memcmp(out.data(), samples.data(), out.size()));
    }
    // A part of the wave, and a stop that ends everything at once.
    ASSERT_TRUE(player.Open());
    // The bounds are sample positions and the end is not included: 3000 - 1000 = 2000 samples, or
    // 4000 bytes, starting at sample 1000.
    ASSERT_TRUE(player.Play(1000, 3000));
    ASSERT_TRUE(loop.RunUntil([&] { return !player.IsPlaying(); }, 10000));
    const std::vector<BYTE> part = qvtest::ReadPlayback();
    ASSERT_EQ(part.size(), 4000u);
    EXPECT_EQ(0, std::memcmp(part.data(), samples.data() + 1000, 4000));
    ASSERT_TRUE(player.Open());
    EXPECT_FALSE(player.Play(5000, 5000));  // nothing to play
    EXPECT_TRUE(player.Close());
}

TEST(AudioDevice, ListsDefaultFirstAndSaysWhenThereIsNoDevice) {
    const auto inputs = EnumWaveInDevices();
    ASSERT_FALSE(inputs.empty());
    EXPECT_EQ(inputs[0].id, "default");
    EXPECT_EQ(inputs[0].name, "测试声音设备");
    EXPECT_EQ(GetWaveOutDeviceName(0), "测试声音设备");
    EXPECT_EQ(GetWaveOutDeviceName(99), "");
    // No samples are needed here, as the device questions below turn on the format alone.
    CWave wave = MonoWave({});
    EXPECT_TRUE(CAudioDevice(-1).CanRecord(wave));
    EXPECT_TRUE(CAudioDevice(-1).CanPlay(wave));

    // The switch outlasts this test, so the file device is put back on the last line. From here on
    // only EXPECT checks are used: an ASSERT that failed would return early and leave later tests
    // without a device.
    qvtest::UseNoAlsaDevice();
    EXPECT_FALSE(CAudioDevice(-1).CanRecord(wave));
    CWaveRecorder recorder;
    recorder.SetFormat(wave);
    EXPECT_FALSE(recorder.Open());
    EXPECT_LT(recorder.GetLastResult(), 0);
    EXPECT_FALSE(recorder.Record(4096));
    // Closing a recorder that never opened counts as success, so callers may close without asking
    // first.
    EXPECT_TRUE(recorder.Close());
    CWavePlayer player;
    player.SetWave(wave);
    EXPECT_FALSE(player.Open());
    EXPECT_FALSE(player.Play());
    qvtest::UseAlsaFileDevice();
}

namespace {

// Stands in for a sound card with plain memory: the test fills in the elements, reads back the
// values and calls the stored callback to play the part of a change made elsewhere.
class CFakeMixer : public IMixerBackend {
public:
    std::map<std::string, std::pair<int, bool>> elements;  // name -> channels, capture
    long lo = 0, hi = 87;
    // The two channels start with different values, so a mixed-up left and right would be noticed.
    long values[2] = {40, 50};
    bool capture = true;
    std::function<void()> changed;
    BOOL FindVolume(BOOL cap, const std::vector<std::string>& names, std::string& name,
                    int& channels, long& minimum, long& maximum) override {
        // The caller's order of names decides, not the order of the map: the first name found on
        // the wanted side wins. When none fits, the output arguments stay untouched.
        for (const auto& n : names) {
            auto it = elements.find(n);
            // BOOL is an int, and !! reduces any nonzero value to true before the comparison with
            // a bool. A name that exists on the other side is passed over and the search goes on.
            if (it == elements.end() || it->second.second != !!cap) continue;
            name = n;
            channels = it->second.first;
            minimum = lo;
            maximum = hi;
            return TRUE;
        }
        return FALSE;
    }
    BOOL HasCapture() override { return capture; }
    BOOL GetVolume(int ch, long& v) override {
        v = values[ch];
        return TRUE;
    }
    BOOL SetVolume(int ch, long v) override {
        values[ch] = v;
        return TRUE;
    }
    void Watch(std::function<void()> c) override { changed = std::move(c); }
};

}  // namespace

TEST(MixerControl, MapsTheLinesAndReportsChanges) {
    CMessageLoop loop;
    // Zero means that no change was reported yet, so the wait below relies on control ids being
    // nonzero.
    LPARAM changedId = 0;
    CMessageWindow owner(&loop, [&](UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
        if (msg == MM_MIXM_CONTROL_CHANGE) changedId = lParam;
        return 0;
    });
    CFakeMixer* fake = nullptr;
    // Returns a backend maker that keeps its own copy of the elements. The control owns the
    // backend; fake only points at the one made last, so the speaker's values must be checked
    // before the microphone opens.
    auto factory = [&](std::map<std::string, std::pair<int, bool>> elements) {
        return [&fake, elements]() -> std::unique_ptr<IMixerBackend> {
            auto m = std::make_unique<CFakeMixer>();
            m->elements = elements;
            fake = m.get();
            return m;
        };
    };
    std::vector<std::string> messages;
    auto sink = [&](const std::string& m) { messages.push_back(m); };

    // Speakers: "PCM" when the card has no master; a mono control.
    CMixerControl speaker;
    speaker.SetFactory(factory({{"PCM", {1, false}}, {"Capture", {2, true}}}));
    speaker.SetMessageSink(sink);
    ASSERT_TRUE(speaker.Open(owner.GetHwnd(), MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, DWORD(-1),
                             MIXERCONTROL_CONTROLTYPE_VOLUME));
    // "Capture" is also present but lies on the recording side, so it must not be picked for the
    // speakers.
    EXPECT_EQ(speaker.GetName(), "PCM");
    EXPECT_EQ(speaker.GetMaximum(), 87);
    long l = 0, r = 0;
    // GetValue answers 1 for success and -1 for failure, whereas SetValue answers 0 for success.
    // On a mono control the right value comes back as -1.
    EXPECT_EQ(speaker.GetValue(l, r), 1);
    EXPECT_EQ(l, 40);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(speaker.SetValue(70, 70), 0);
    EXPECT_EQ(fake->values[0], 70);
    // Calls the callback as a real mixer would on a change; the owner learns of it through a
    // window message, hence the loop.
    fake->changed();
    ASSERT_TRUE(loop.RunUntil([&] { return changedId != 0; }, 2000));
    EXPECT_EQ(static_cast<DWORD>(changedId), speaker.GetControlId());

    // Microphone: the capture control, stereo.
    CMixerControl mic;
    mic.SetFactory(factory({{"Capture", {2, true}}}));
    mic.SetMessageSink(sink);
    ASSERT_TRUE(mic.Open(owner.GetHwnd(), MIXERLINE_COMPONENTTYPE_DST_WAVEIN,
                         MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, MIXERCONTROL_CONTROLTYPE_VOLUME));
    EXPECT_EQ(mic.GetValue(l, r), 1);
    EXPECT_EQ(r, 50);
    EXPECT_NE(mic.GetControlId(), speaker.GetControlId());
    EXPECT_TRUE(messages.empty());

    // A capture side without a microphone line is reported; the control
    // stays without bounds.
    CMixerControl noMic;
    noMic.SetFactory(factory({{"Master", {2, false}}}));
    noMic.SetMessageSink(sink);
    EXPECT_FALSE(noMic.Open(owner.GetHwnd(), MIXERLINE_COMPONENTTYPE_DST_WAVEIN,
                            MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE,
                            MIXERCONTROL_CONTROLTYPE_VOLUME));
    // The list is shared by all the controls, so this also shows that the speaker and the
    // microphone added nothing.
    EXPECT_EQ(messages, std::vector<std::string>{"GetLinInfo 4 出错!"});
    EXPECT_EQ(noMic.GetMaximum(), 0);

    // No mixer at all (as on the test machine's ALSA): nothing, quietly.
    CMixerControl none;
    none.SetMessageSink(sink);
    EXPECT_FALSE(none.Open(owner.GetHwnd(), MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, DWORD(-1),
                           MIXERCONTROL_CONTROLTYPE_VOLUME));
    EXPECT_EQ(none.GetMaximum(), 0);
    EXPECT_EQ(none.GetValue(l, r), -1);
    EXPECT_NE(none.SetValue(1, 1), 0);
    // Still only the message from the control before, so a missing mixer was not reported.
    EXPECT_EQ(messages.size(), 1u);
}
