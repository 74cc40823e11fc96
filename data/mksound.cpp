// Build step: writes the program's notification sounds as WAV files (16-bit
// PCM, mono, 22050 Hz). Each sound is a few soft bell strikes, every strike a
// sine with two quieter overtones under an exponential decay.
// Usage: qv_mksound <name> <file.wav>, where name is one of the sounds below.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned kRate = 22050;

struct Strike {
    double startSec;
    double hz;
    double level;  // peak share of full scale
};

struct Sound {
    const char* name;
    double lengthSec;
    std::vector<Strike> strikes;
};

// The message poll's chime: two rising strikes, a fifth apart. The new-items
// popup's: three quick strikes rising through a major triad.
const Sound kSounds[] = {
    {"notify", 0.75, {{0.0, 880.0, 0.30}, {0.14, 1318.5, 0.30}}},
    {"online", 0.85, {{0.0, 784.0, 0.24}, {0.09, 987.8, 0.24}, {0.18, 1174.7, 0.26}}},
};

std::vector<int16_t> Render(const Sound& s) {
    const size_t frames = static_cast<size_t>(s.lengthSec * kRate);
    std::vector<double> mix(frames, 0.0);
    const double pi = std::acos(-1.0);
    for (const Strike& k : s.strikes) {
        const size_t first = static_cast<size_t>(k.startSec * kRate);
        for (size_t i = first; i < frames; ++i) {
            const double t = static_cast<double>(i - first) / kRate;
            // A 4 ms attack keeps the start from clicking.
            const double envelope = std::min(1.0, t / 0.004) * std::exp(-t * 7.0);
            const double w = 2 * pi * k.hz * t;
            mix[i] += k.level * envelope *
                      (std::sin(w) + 0.35 * std::sin(2 * w) * std::exp(-t * 6.0) +
                       0.12 * std::sin(3 * w) * std::exp(-t * 12.0));
        }
    }
    std::vector<int16_t> pcm(frames);
    const size_t fade = kRate / 50;  // the last 20 ms fall to silence
    for (size_t i = 0; i < frames; ++i) {
        double v = mix[i];
        if (i + fade > frames) v *= static_cast<double>(frames - i) / fade;
        v = std::max(-1.0, std::min(1.0, v));
        pcm[i] = static_cast<int16_t>(std::lround(v * 32767.0));
    }
    return pcm;
}

void Put16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

std::string Wave(const std::vector<int16_t>& pcm) {
    const uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
    std::string out = "RIFF";
    Put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, 1);  // mono
    Put32(out, kRate);
    Put32(out, kRate * 2);
    Put16(out, 2);
    Put16(out, 16);
    out += "data";
    Put32(out, dataBytes);
    for (int16_t v : pcm) Put16(out, static_cast<uint16_t>(v));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <sound name> <file.wav>\n", argv[0]);
        return 2;
    }
    for (const Sound& s : kSounds) {
        if (std::strcmp(s.name, argv[1]) != 0) continue;
        const std::string bytes = Wave(Render(s));
        const std::string tmp = std::string(argv[2]) + ".part";
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (!out.flush()) {
                std::fprintf(stderr, "%s: cannot write %s\n", argv[0], tmp.c_str());
                std::remove(tmp.c_str());
                return 1;
            }
        }
        if (std::rename(tmp.c_str(), argv[2]) != 0) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
            std::remove(tmp.c_str());
            return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "%s: no sound named %s\n", argv[0], argv[1]);
    return 2;
}
