// Pictures as a hostile server sends them, for the tests of the picture
// loaders: the inputs of the loaders' fuzz corpus (tests/fuzz/corpus/), among
// them the shapes that crashed wx's GIF decoder and hung the GIF player, and
// small files that declare a picture far larger than what they hold.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qvtest {

inline std::filesystem::path FuzzCorpusFolder(const std::string& target) {
    return std::filesystem::path(std::getenv("QV_TEST_DATA")) / "fuzz" / "corpus" / target;
}

inline std::string ReadCorpusInput(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One input of a target's corpus by name.
inline std::string FuzzCorpusInput(const std::string& target, const std::string& name) {
    return ReadCorpusInput(FuzzCorpusFolder(target) / name);
}

// Every input of a target's corpus, by name.
inline std::vector<std::filesystem::path> FuzzCorpusInputs(const std::string& target) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(FuzzCorpusFolder(target)))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

namespace hostile_detail {
inline void Be32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}
inline void Chunk(std::string& png, const char* type, const std::string& data) {
    Be32(png, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    png += body;
    Be32(png,
         static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}
}  // namespace hostile_detail

// A real PNG of w x h black grey pixels, deflated as an encoder would: a
// decoder that believes it makes room for all of them (10,000 x 9,000 is
// 87 KB of file and 270 MB of picture).
inline std::string BlackPng(int w, int h) {
    using namespace hostile_detail;
    std::string header;
    Be32(header, static_cast<uint32_t>(w));
    Be32(header, static_cast<uint32_t>(h));
    header += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
    z_stream z{};
    deflateInit(&z, 9);
    const std::string row(static_cast<size_t>(w) + 1, '\0');  // filter byte and pixels
    std::string deflated;
    char out[65536];
    for (int y = 0; y <= h; ++y) {
        const bool last = y == h;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            deflated.append(out, sizeof out - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", deflated);
    Chunk(png, "IEND", "");
    return png;
}

// A real JPEG with its frame header changed to declare w x h: a decoder
// that believes it fills the whole picture in when the data runs out.
inline std::string JpegDeclaring(std::string jpeg, int w, int h) {
    for (size_t at = 2; at + 9 < jpeg.size();) {
        const unsigned char marker = static_cast<unsigned char>(jpeg[at + 1]);
        const size_t length = (static_cast<unsigned char>(jpeg[at + 2]) << 8) |
                              static_cast<unsigned char>(jpeg[at + 3]);
        if (marker >= 0xC0 && marker <= 0xC2) {
            jpeg[at + 5] = static_cast<char>(h >> 8);
            jpeg[at + 6] = static_cast<char>(h);
            jpeg[at + 7] = static_cast<char>(w >> 8);
            jpeg[at + 8] = static_cast<char>(w);
            break;
        }
        at += 2 + length;
    }
    return jpeg;
}

}  // namespace qvtest
