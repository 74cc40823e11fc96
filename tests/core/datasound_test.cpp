#include "core/sound/datasound.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <regex>
#include <set>

#include "core/files/installdir.h"
#include "namedthreads.h"
#include "testfiles.h"
#include "testwait.h"

namespace fs = std::filesystem;

namespace {

void Put16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, unsigned v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// A short tone-less PCM WAV file with a chunk before the format, as some
// editors write.
std::string MakeWave(unsigned rate, unsigned channels, unsigned bits, unsigned frames,
                     bool pattern = false) {
    std::string data(frames * channels * bits / 8, '\0');
    if (pattern)
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 37 % 251);
    std::string s = "RIFF";
    Put32(s, 4 + 12 + 24 + 8 + static_cast<unsigned>(data.size()));
    s += "WAVE";
    s += "LIST";
    Put32(s, 4);
    s += "INFO";
    s += "fmt ";
    Put32(s, 16);
    Put16(s, 1);
    Put16(s, channels);
    Put32(s, rate);
    Put32(s, rate * channels * bits / 8);
    Put16(s, channels * bits / 8);
    Put16(s, bits);
    s += "data";
    Put32(s, static_cast<unsigned>(data.size()));
    return s + data;
}

class DataSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.Ok());
        m_dir = m_tmp.Path();
        fs::create_directories(m_dir / "Data");
        SetInstallDir(m_dir.string());
        SetUserDir(m_dir.string());
    }
    void TearDown() override {
        SetInstallDir("");
        SetUserDir("");
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        fs::path p = m_dir / "Data" / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    testfiles::CTempDir m_tmp{"qv-snd"};
    fs::path m_dir;
};

}  // namespace

// Through ALSA's file device every sample of the data chunk reaches the
// device, in the file's own format.
TEST_F(DataSoundTest, PlaysEverySampleOfAWaveFile) {
    struct Case {
        unsigned rate, channels, bits;
    } cases[] = {{8000, 1, 8}, {22050, 2, 16}, {44100, 1, 24}};
    const std::string played = (m_dir / "played.raw").string();
    for (const auto& c : cases) {
        const std::string wave = MakeWave(c.rate, c.channels, c.bits, c.rate / 50, true);
        std::string path = Write("ok.wav", wave);
        std::remove(played.c_str());
        EXPECT_TRUE(PlayWaveFile(path, "file:'" + played + "',raw", TRUE))
            << c.rate << "/" << c.bits;
        std::ifstream in(played, std::ios::binary);
        const std::string out((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
        EXPECT_EQ(out, wave.substr(wave.find("data") + 8)) << c.rate << "/" << c.bits;
    }
}

TEST_F(DataSoundTest, RefusesWhatCannotBePlayed) {
    const std::string good = MakeWave(8000, 1, 16, 80);
    std::string noData = good.substr(0, good.find("data"));
    std::string badBits = good;
    badBits[good.find("fmt ") + 8 + 14] = 12;  // 12-bit samples
    std::string hugeChunk = good;
    hugeChunk.replace(good.find("LIST") + 4, 4, "\xFF\xFF\xFF\x7F");
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not riff", "RIFX" + good.substr(4)},
        {"no data chunk", noData},
        {"unsupported sample size", badBits},
        {"chunk larger than the file", hugeChunk},
        {"text", "hello, this is not a sound"},
    };
    for (const auto& c : cases) {
        std::string path = Write("bad.wav", c.bytes);
        EXPECT_FALSE(PlayWaveFile(path, "null", TRUE)) << c.what;
    }
    EXPECT_FALSE(PlayWaveFile((m_dir / "Data" / "missing.wav").string(), "null", TRUE));
    std::string path = Write("ok.wav", good);
    EXPECT_FALSE(PlayWaveFile(path, "no_such_device_here", TRUE));
    EXPECT_FALSE(PlayDataSound("missing.wav"));
}

// The sound goes to a pipe that nobody reads yet, through ALSA's file
// device: a player that played before returning could not return until the
// pipe is read. The next sound returns at once too, although the first is
// held up; it stops the first part way, and plays whole once that one has
// stopped.
TEST_F(DataSoundTest, PlayingWithoutWaitingReturnsAtOnceAndTheNextSoundTakesOver) {
    const unsigned rate = 44100, frames = rate * 2;  // 350 KB: far more than a pipe holds
    const std::string wave = Write("ding.wav", MakeWave(rate, 2, 16, frames));
    const std::string second = MakeWave(8000, 1, 8, 800, true);
    const std::string secondPath = Write("dong.wav", second);
    const std::string fifo = (m_dir / "device").string();
    const std::string played = (m_dir / "played.raw").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    auto play = std::async(std::launch::async, [&] {
        return PlayWaveFile(wave, "file:'" + fifo + "',raw", FALSE) &&
               PlayWaveFile(secondPath, "file:'" + played + "',raw", FALSE);
    });
    ASSERT_EQ(play.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(play.get());
    // The first sound is on its way while nobody reads the pipe.
    pollfd ready{reader, POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 10000), 1);

    // Now the first player may go on: it sees that it was replaced and closes
    // the device before its end.
    fcntl(reader, F_SETFL, 0);
    size_t got = 0;
    char buf[65536];
    for (ssize_t n; (n = read(reader, buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        ASSERT_GT(n, 0);
        got += static_cast<size_t>(n);
    }
    close(reader);
    EXPECT_LT(got, frames * 4u);
    // Then the second plays to its end, and no player is left.
    ASSERT_TRUE(
        qvtest::WaitUntil([] { return qvtest::CountThreadsNamed(kSoundThreadName) == 0; }));
    std::ifstream in(played, std::ios::binary);
    const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(out, second.substr(second.find("data") + 8));
}

// Every sound the program names (a "<name>.wav" literal of its sources) is
// made by the build into the program folder, plays, and is not silence.
TEST(ShippedSounds, EverySoundTheProgramNamesIsInTheProgramFolderAndPlays) {
    const char* program = std::getenv("QV_PROGRAM_DIR");
    const char* tests = std::getenv("QV_TEST_DATA");
    ASSERT_NE(program, nullptr);
    ASSERT_NE(tests, nullptr);
    const std::regex literal("\"([A-Za-z0-9_]+\\.wav)\"");
    std::set<std::string> named;
    for (const char* module :
         {"platform", "core", "feeds", "controls", "mainwnd", "account", "media", "importer"}) {
        const fs::path dir = fs::path(tests) / ".." / module;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            std::ifstream in(entry.path());
            const std::string text((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            for (std::sregex_iterator m(text.begin(), text.end(), literal), end; m != end; ++m)
                named.insert((*m)[1].str());
        }
    }
    // The audio page's recording is written into the user's folder, not
    // played from the program's.
    named.erase("KXAudio.wav");
    // The message poll's chime and the new-items popup's at least.
    EXPECT_TRUE(named.count("notify.wav") && named.count("online.wav"));
    for (const std::string& name : named) {
        const std::string path = std::string(program) + "Data/" + name;
        ASSERT_TRUE(fs::exists(path)) << name << " is not in the program folder";
        EXPECT_TRUE(PlayWaveFile(path, "null", TRUE)) << name;
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t data = bytes.find("data");
        ASSERT_NE(data, std::string::npos) << name;
        int peak = 0;
        for (size_t i = data + 8; i + 1 < bytes.size(); i += 2) {
            const int16_t v = static_cast<int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                   (static_cast<unsigned char>(bytes[i + 1]) << 8));
            peak = std::max(peak, std::abs(static_cast<int>(v)));
        }
        EXPECT_GT(peak, 32767 / 8) << name << " is silent";
    }
}
