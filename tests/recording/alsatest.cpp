/*
 * Gives the recording tests a file-backed ALSA device by writing two configurations, one with a
 * default device and one with none, into one folder. Switching between them sets ALSA_CONFIG_PATH
 * and then drops what ALSA has loaded. Tests supply the recorded sound through the capture file
 * and get the played sound back as raw bytes.
 */
#include "alsatest.h"
#include "testfiles.h"

#include <alsa/asoundlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace qvtest {

const std::string& AlsaTestDir() {
    // One folder for the whole test program, removed when it exits.
    static const testfiles::CTempDir folder("qv-alsa");
    // Set on the first call and kept; if no temporary folder could be made, the files go straight
    // into /tmp.
    static const std::string dir = folder.Ok() ? folder.Path().string() : "/tmp";
    return dir;
}

std::string CapturePath() {
    return AlsaTestDir() + "/capture.raw";
}
std::string PlaybackPath() {
    return AlsaTestDir() + "/playback.raw";
}

void SetUpAlsaTestDevices() {
    std::ofstream(AlsaTestDir() + "/file.conf") << "pcm.null { type null }\n"
                                                   "pcm.!default {\n"
                                                   "  type file\n"
                                                   "  slave.pcm \"null\"\n"
                                                   "  file \""
                                                << PlaybackPath()
                                                << "\"\n"
                                                   "  infile \""
                                                << CapturePath()
                                                << "\"\n"
                                                   "  format \"raw\"\n"
                                                   "  hint.description \"测试声音设备\"\n"
                                                   "}\n";
    std::ofstream(AlsaTestDir() + "/none.conf") << "# no sound devices\n";
    // Creates an empty capture file, so the device's infile exists before a test writes samples.
    WriteCaptureSamples({});
    UseAlsaFileDevice();
}

void UseAlsaFileDevice() {
    setenv("ALSA_CONFIG_PATH", (AlsaTestDir() + "/file.conf").c_str(), 1);
    // ALSA keeps its global configuration once loaded; freeing it makes the next use read the path
    // set above.
    snd_config_update_free_global();
}

void UseNoAlsaDevice() {
    setenv("ALSA_CONFIG_PATH", (AlsaTestDir() + "/none.conf").c_str(), 1);
    snd_config_update_free_global();
}

void WriteCaptureSamples(const std::vector<short>& samples) {
    std::ofstream out(CapturePath(), std::ios::binary | std::ios::trunc);
    // The length is in bytes: 3 samples make 6, in the machine's own byte order.
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(short)));
}

std::vector<BYTE> ReadPlayback() {
    std::ifstream in(PlaybackPath(), std::ios::binary);
    // A missing file gives an empty vector.
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace qvtest
