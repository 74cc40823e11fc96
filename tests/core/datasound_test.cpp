#include "core/sound/datasound.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "core/files/installdir.h"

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
std::string MakeWave(unsigned rate, unsigned channels, unsigned bits, unsigned frames) {
    std::string data(frames * channels * bits / 8, '\0');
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
        char tmpl[] = "/tmp/qv-snd-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        fs::create_directories(m_dir / "Data");
        SetInstallDir(m_dir.string());
    }
    void TearDown() override {
        SetInstallDir("");
        fs::remove_all(m_dir);
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        fs::path p = m_dir / "Data" / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    fs::path m_dir;
};

}  // namespace

TEST_F(DataSoundTest, PlaysWaveFilesOnTheNullDevice) {
    struct Case {
        unsigned rate, channels, bits;
    } cases[] = {{8000, 1, 8}, {22050, 2, 16}, {44100, 1, 24}};
    for (const auto& c : cases) {
        std::string path = Write("ok.wav", MakeWave(c.rate, c.channels, c.bits, c.rate / 50));
        EXPECT_TRUE(PlayWaveFile(path, "null", TRUE)) << c.rate << "/" << c.bits;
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

TEST_F(DataSoundTest, PlayingWithoutWaitingReturnsAtOnce) {
    std::string wave = Write("ding.wav", MakeWave(8000, 1, 16, 800));
    EXPECT_TRUE(PlayWaveFile(wave, "null", FALSE));
    // A second sound takes over from the first.
    EXPECT_TRUE(PlayWaveFile(wave, "null", TRUE));
}
