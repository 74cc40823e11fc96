// The GIF player's decoder and frame composition: pictures of our own
// writer and of wx's, hand-built code streams for the LZW corner cases, and
// cut or hostile files, damaged ones beside giflib's reading of them.
// Decoding needs no window.
#include "controls/pictures/gifanimator.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/palette.h>
#include <wx/wfstream.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "controls/pictures/gifwriter.h"
#include "controls/pictures/imageholder.h"
#include "controls/progress/busystrip.h"

namespace {

// A palette of n distinct colours.
std::vector<BYTE> Palette(int n) {
    std::vector<BYTE> p;
    for (int i = 0; i < n; ++i) {
        p.push_back(static_cast<BYTE>(i * 37 + 11));
        p.push_back(static_cast<BYTE>(255 - i * 13));
        p.push_back(static_cast<BYTE>(i * 101 % 256));
    }
    return p;
}

uint32_t Colour(const std::vector<BYTE>& palette, int index) {
    return 0xFF000000u | (uint32_t(palette[3 * index]) << 16) |
           (uint32_t(palette[3 * index + 1]) << 8) | palette[3 * index + 2];
}

CGifWriterFrame Frame(int w, int h, std::vector<BYTE> indices) {
    CGifWriterFrame f;
    f.width = w;
    f.height = h;
    f.indices = std::move(indices);
    return f;
}

std::vector<BYTE> RandomIndices(int n, int colours, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<BYTE> v(n);
    for (BYTE& b : v) b = static_cast<BYTE>(rng() % colours);
    return v;
}

// Bits least significant first, as GIF codes go.
class CCodeWriter {
public:
    void Put(int code, int bits) {
        m_acc |= static_cast<unsigned long long>(code) << m_held;
        m_held += bits;
        while (m_held >= 8) {
            m_bytes.push_back(static_cast<char>(m_acc & 0xFF));
            m_acc >>= 8;
            m_held -= 8;
        }
    }
    std::string Finish() {
        if (m_held) m_bytes.push_back(static_cast<char>(m_acc & 0xFF));
        return m_bytes;
    }

private:
    std::string m_bytes;
    unsigned long long m_acc = 0;
    int m_held = 0;
};

std::string SubBlocks(const std::string& codes) {
    std::string s;
    for (size_t at = 0; at < codes.size(); at += 255) {
        const size_t n = std::min<size_t>(255, codes.size() - at);
        s.push_back(static_cast<char>(n));
        s.append(codes, at, n);
    }
    return s;
}

// A one-image file around a code stream of our own; terminator optional
// (a cut file has none).
std::string FileWithCodes(int w, int h, int minCode, const std::string& codes, bool interlaced,
                          int colours, bool terminated = true, bool trailer = true) {
    std::string s = "GIF89a";
    auto word = [&](int v) {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>(v >> 8));
    };
    word(w);
    word(h);
    int field = 0;
    while ((2 << field) < colours) ++field;
    s.push_back(static_cast<char>(0x80 | field));
    s.push_back(0);
    s.push_back(0);
    const std::vector<BYTE> pal = Palette(2 << field);
    s.append(reinterpret_cast<const char*>(pal.data()), pal.size());
    s.push_back(',');
    word(0);
    word(0);
    word(w);
    word(h);
    s.push_back(interlaced ? 0x40 : 0);
    s.push_back(static_cast<char>(minCode));
    s += SubBlocks(codes);
    if (terminated) s.push_back(0);
    if (trailer) s.push_back(';');
    return s;
}

// Every index as a code of its own, with a clear often enough that the code
// size never grows: the pixel count of a cut stream is then exact.
std::string UncompressedCodes(const std::vector<BYTE>& indices, int minCode, bool end = true) {
    CCodeWriter w;
    const int clear = 1 << minCode;
    const int size = minCode + 1;
    int run = 0;
    w.Put(clear, size);
    for (BYTE b : indices) {
        if (run == clear - 2) {
            w.Put(clear, size);
            run = 0;
        }
        w.Put(b, size);
        ++run;
    }
    if (end) w.Put(clear + 1, size);
    return w.Finish();
}

// The LZW coder as it stands, but without clear codes: once the table is
// full, codes go on at 12 bits and nothing is added.
std::string EncodeWithoutClear(const std::vector<BYTE>& indices, int minCode, int* maxNext) {
    CCodeWriter w;
    const int clear = 1 << minCode;
    int size = minCode + 1, next = clear + 2;
    std::map<int, int> table;
    auto emit = [&](int code) {
        w.Put(code, size);
        if (next >= (1 << size) && size < 12) ++size;
    };
    emit(clear);
    int prefix = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
        const int key = (prefix << 8) | indices[i];
        auto it = table.find(key);
        if (it != table.end()) {
            prefix = it->second;
            continue;
        }
        emit(prefix);
        if (next < 4096) table.emplace(key, next++);
        prefix = indices[i];
    }
    emit(prefix);
    emit(clear + 1);
    *maxNext = next;
    return w.Finish();
}

std::vector<uint32_t> Expected(const std::vector<BYTE>& palette, const std::vector<BYTE>& idx) {
    std::vector<uint32_t> v;
    for (BYTE b : idx) v.push_back(Colour(palette, b));
    return v;
}

BOOL Load(CGifAnimator& a, const std::string& bytes) {
    return a.LoadGifData(bytes.data(), bytes.size());
}

}  // namespace

TEST(GifDecoder, OwnPicturesDecodeToTheirPixels) {
    struct Case {
        const char* name;
        int w, h, colours;
        bool interlaced;
        unsigned seed;
    } cases[] = {
        {"one pixel", 1, 1, 2, false, 1},
        {"two colours", 17, 5, 2, false, 2},
        {"sixteen colours", 37, 23, 16, false, 3},
        {"interlaced", 29, 41, 16, true, 4},
        {"interlaced, rows fewer than a pass", 7, 3, 4, true, 5},
        // Enough pixels to fill the table several times over.
        {"full palette", 211, 197, 256, false, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<BYTE> pal = Palette(c.colours);
        CGifWriterFrame f = Frame(c.w, c.h, RandomIndices(c.w * c.h, c.colours, c.seed));
        f.interlaced = c.interlaced;
        const std::string gif = WriteGif(c.w, c.h, pal, {f});
        CGifAnimator a;
        ASSERT_TRUE(Load(a, gif));
        CGifFrame out;
        ASSERT_TRUE(a.NextFrame(out));
        EXPECT_EQ(out.width, c.w);
        EXPECT_EQ(out.height, c.h);
        EXPECT_EQ(out.pixels, Expected(pal, f.indices));
    }
}

TEST(GifDecoder, AgreesWithWxDecoderBothWays) {
    EnsureImageHandlers();
    // Ours, read by wx.
    const std::vector<BYTE> pal = Palette(64);
    const int w = 120, h = 77;
    CGifWriterFrame f = Frame(w, h, RandomIndices(w * h, 64, 9));
    f.interlaced = true;
    const std::string gif = WriteGif(w, h, pal, {f}, false);
    wxMemoryInputStream in(gif.data(), gif.size());
    wxImage img;
    ASSERT_TRUE(img.LoadFile(in, wxBITMAP_TYPE_GIF));
    for (int i = 0; i < w * h; ++i) {
        const int x = i % w, y = i / w;
        ASSERT_EQ(Colour(pal, f.indices[i]) & 0xFFFFFF, (uint32_t(img.GetRed(x, y)) << 16) |
                                                            (img.GetGreen(x, y) << 8) |
                                                            img.GetBlue(x, y))
            << x << "," << y;
    }

    // wx's, read by ours.
    wxImage src(90, 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 90; ++x)
            src.SetRGB(x, y, (x * 7) & 0xE0, (y * 11) & 0xC0, ((x + y) * 5) & 0xC0);
    // Fewer than 256 colours, all in the palette: wx keeps them exactly.
    std::vector<unsigned char> r, g, b;
    std::map<uint32_t, int> seen;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 90; ++x) {
            const uint32_t c =
                (src.GetRed(x, y) << 16) | (src.GetGreen(x, y) << 8) | src.GetBlue(x, y);
            if (seen.emplace(c, int(seen.size())).second) {
                r.push_back(src.GetRed(x, y));
                g.push_back(src.GetGreen(x, y));
                b.push_back(src.GetBlue(x, y));
            }
        }
    ASSERT_LE(seen.size(), 256u);
    wxImage reduced = src;
    reduced.SetPalette(wxPalette(int(r.size()), r.data(), g.data(), b.data()));
    wxMemoryOutputStream out;
    ASSERT_TRUE(reduced.SaveFile(out, wxBITMAP_TYPE_GIF));
    std::string theirs(out.GetLength(), '\0');
    out.CopyTo(theirs.data(), theirs.size());
    CGifAnimator a;
    ASSERT_TRUE(Load(a, theirs));
    CGifFrame frame;
    ASSERT_TRUE(a.NextFrame(frame));
    ASSERT_EQ(frame.width, 90);
    ASSERT_EQ(frame.height, 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 90; ++x) {
            const uint32_t p = frame.pixels[y * 90 + x];
            ASSERT_EQ(p & 0xFFFFFF, (uint32_t(reduced.GetRed(x, y)) << 16) |
                                        (reduced.GetGreen(x, y) << 8) | reduced.GetBlue(x, y))
                << x << "," << y;
        }
}

TEST(GifDecoder, CodeStreamCornerCases) {
    const std::vector<BYTE> pal = Palette(4);
    // KwKwK: "aaaaaa" makes the coder send the code it is defining.
    {
        const std::vector<BYTE> idx(50, 2);
        CGifAnimator a;
        ASSERT_TRUE(Load(a, FileWithCodes(10, 5, 2, EncodeGifLzw(idx, 2), false, 4)));
        CGifFrame f;
        ASSERT_TRUE(a.NextFrame(f));
        EXPECT_EQ(f.pixels, Expected(pal, idx));
    }
    // A clear in the middle of the stream, and the code size growing right
    // at its boundary before it.
    {
        std::vector<BYTE> first = RandomIndices(200, 4, 11), second = RandomIndices(160, 4, 12);
        std::string a1 = EncodeGifLzw(first, 2);
        // Re-encode both halves in one stream with a clear between them.
        CCodeWriter w;
        const int clear = 4;
        int size = 3, next = 6;
        std::map<int, int> table;
        auto emit = [&](int code) {
            w.Put(code, size);
            if (next >= (1 << size) && size < 12) ++size;
        };
        auto encode = [&](const std::vector<BYTE>& v) {
            emit(clear);  // at the size in force, then back to the start
            table.clear();
            size = 3;
            next = 6;
            int prefix = v[0];
            for (size_t i = 1; i < v.size(); ++i) {
                const int key = (prefix << 8) | v[i];
                if (auto it = table.find(key); it != table.end()) {
                    prefix = it->second;
                    continue;
                }
                emit(prefix);
                table.emplace(key, next++);
                prefix = v[i];
            }
            emit(prefix);
        };
        encode(first);
        encode(second);
        emit(clear + 1);
        std::vector<BYTE> all = first;
        all.insert(all.end(), second.begin(), second.end());
        CGifAnimator a;
        ASSERT_TRUE(Load(a, FileWithCodes(36, 10, 2, w.Finish(), false, 4)));
        CGifFrame f;
        ASSERT_TRUE(a.NextFrame(f));
        EXPECT_EQ(f.pixels, Expected(pal, all));
    }
    // The table fills up (4096 codes) and no clear comes: the rest decodes
    // with the full table.
    {
        const std::vector<BYTE> idx = RandomIndices(400 * 300, 256, 13);
        int maxNext = 0;
        const std::string codes = EncodeWithoutClear(idx, 8, &maxNext);
        ASSERT_EQ(maxNext, 4096);
        CGifAnimator a;
        ASSERT_TRUE(Load(a, FileWithCodes(400, 300, 8, codes, false, 256)));
        CGifFrame f;
        ASSERT_TRUE(a.NextFrame(f));
        EXPECT_EQ(f.pixels, Expected(Palette(256), idx));
    }
    // A stream that does not begin with a clear code still decodes, and its
    // first code adds nothing.
    {
        CCodeWriter w;
        for (int c : {1, 2, 6}) w.Put(c, 3);  // 1, 2, "1 2"
        w.Put(3, 4);                          // the table reached 8 codes
        w.Put(5, 4);
        CGifAnimator a;
        ASSERT_TRUE(Load(a, FileWithCodes(5, 1, 2, w.Finish(), false, 4)));
        CGifFrame f;
        ASSERT_TRUE(a.NextFrame(f));
        EXPECT_EQ(f.pixels, Expected(pal, {1, 2, 1, 2, 3}));
    }
}

TEST(GifDecoder, CorruptCodesFailTheImage) {
    struct Case {
        const char* name;
        std::vector<int> codes;  // 3-bit codes, minimum code size 2
    } cases[] = {
        // Right after a clear only a root may come.
        {"first free code after clear", {4, 6, 5}},
        {"code beyond the next free one", {4, 1, 7, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCodeWriter w;
        for (int code : c.codes) w.Put(code, 3);
        // A good image first, so the file loads; the bad one second.
        std::string file =
            FileWithCodes(2, 1, 2, UncompressedCodes({1, 2}, 2), false, 4, true, false);
        file += std::string("\x2C\0\0\0\0\x02\0\x01\0\0\x02", 11) + SubBlocks(w.Finish());
        file += std::string("\0;", 2);
        CGifAnimator a;
        ASSERT_TRUE(Load(a, file));
        CGifFrame f;
        ASSERT_TRUE(a.NextFrame(f));
        EXPECT_FALSE(a.NextFrame(f));
        // The walk goes on behind the bad image: round to the first one.
        EXPECT_TRUE(a.NextFrame(f));
        EXPECT_EQ(f.pixels, Expected(Palette(4), {1, 2}));
    }
}

TEST(GifDecoder, InterlacedRowsLandPassByPass) {
    const int w = 3, h = 20;
    std::vector<BYTE> idx(w * h, 1);
    struct Case {
        int rows;  // rows of data before the stream is cut
        std::vector<int> filled;
    } cases[] = {
        {3, {0, 8, 16}},
        {5, {0, 4, 8, 12, 16}},
        {10, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18}},
        {11, {0, 1, 2, 4, 6, 8, 10, 12, 14, 16, 18}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        std::vector<BYTE> part(idx.begin(), idx.begin() + c.rows * w);
        const std::string gif = FileWithCodes(w, h, 2, UncompressedCodes(part, 2, false), true, 4);
        CGifAnimator a;
        ASSERT_TRUE(Load(a, gif));
        CGifFrame f;
        // A cut stream keeps the part decoded so far.
        ASSERT_TRUE(a.NextFrame(f));
        std::vector<int> filled;
        for (int y = 0; y < h; ++y)
            // The last column: the few codes a byte's padding bits make
            // never reach it.
            if (f.pixels[y * w + w - 1] >> 24) filled.push_back(y);
        EXPECT_EQ(filled, c.filled);
    }
    // Pixels past the last pass are dropped: row 0 keeps its colour.
    std::vector<BYTE> more(w * h, 1);
    more.insert(more.end(), w, 3);
    CGifAnimator a;
    ASSERT_TRUE(Load(a, FileWithCodes(w, h, 2, UncompressedCodes(more, 2), true, 4)));
    CGifFrame f;
    ASSERT_TRUE(a.NextFrame(f));
    EXPECT_EQ(f.pixels, Expected(Palette(4), idx));
}

TEST(GifDecoder, BlockWalkLoopsDelaysAndTransparency) {
    const std::vector<BYTE> pal = Palette(4);
    std::vector<CGifWriterFrame> frames;
    for (int i = 0; i < 3; ++i) frames.push_back(Frame(2, 2, std::vector<BYTE>(4, BYTE(i + 1))));
    frames[0].delay = 0;
    frames[1].delay = 10;
    frames[2].delay = 7;
    CGifAnimator a;
    ASSERT_TRUE(Load(a, WriteGif(2, 2, pal, frames)));
    const int expectColour[] = {1, 2, 3, 1, 2};
    const int expectDelay[] = {50, 100, 70, 50, 100};
    for (int i = 0; i < 5; ++i) {
        CGifFrame f;
        // After the trailer the walk starts again with the first image.
        ASSERT_TRUE(a.NextFrame(f)) << i;
        EXPECT_EQ(f.pixels[0], Colour(pal, expectColour[i])) << i;
        EXPECT_EQ(a.FrameDelayMs(), expectDelay[i]) << i;
    }

    // Comments are skipped; an extension of unknown kind costs one step and
    // the walk goes on behind it.
    std::string two = WriteGif(2, 2, pal, {frames[0]}, false);
    two.pop_back();
    const std::string second = WriteGif(2, 2, pal, {frames[1]}, false);
    const size_t body = second.find("\x21\xF9");
    ASSERT_NE(body, std::string::npos);
    two += std::string(
               "\x21\xFE\x03"
               "abc\x00",
               7) +
           std::string(
               "\x21\x99\x02"
               "xy\x01"
               "z\x00",
               8) +
           second.substr(body);
    CGifAnimator u;
    ASSERT_TRUE(Load(u, two));
    CGifFrame f;
    ASSERT_TRUE(u.NextFrame(f));
    EXPECT_EQ(f.pixels[0], Colour(pal, 1));
    EXPECT_FALSE(u.NextFrame(f));
    ASSERT_TRUE(u.NextFrame(f));
    EXPECT_EQ(f.pixels[0], Colour(pal, 2));

    // A transparent index leaves what is under it.
    CGifWriterFrame base = Frame(4, 1, {1, 1, 1, 1});
    CGifWriterFrame top = Frame(4, 1, {0, 2, 0, 2});
    top.transparentIndex = 0;
    CGifAnimator t;
    ASSERT_TRUE(Load(t, WriteGif(4, 1, pal, {base, top})));
    t.AnimationStep();
    t.AnimationStep();
    EXPECT_EQ(t.GetComposite(), (std::vector<uint32_t>{Colour(pal, 1), Colour(pal, 2),
                                                       Colour(pal, 1), Colour(pal, 2)}));
}

TEST(GifDecoder, DisposalTwoAndThreeGiveBackTheArea) {
    const std::vector<BYTE> pal = Palette(4);
    for (int disposal : {2, 3}) {
        SCOPED_TRACE(disposal);
        CGifWriterFrame base = Frame(4, 2, std::vector<BYTE>(8, 1));
        CGifWriterFrame over = Frame(2, 1, {3, 3});
        over.left = 1;
        over.top = 1;
        over.disposal = disposal;
        CGifWriterFrame small = Frame(1, 1, {2});  // keeps, so the step shows the restore
        CGifAnimator a;
        ASSERT_TRUE(Load(a, WriteGif(4, 2, pal, {base, over, small})));
        a.AnimationStep();
        const std::vector<uint32_t> before = a.GetComposite();
        a.AnimationStep();
        EXPECT_EQ(a.GetComposite()[5], Colour(pal, 3));
        a.AnimationStep();
        std::vector<uint32_t> expected = before;
        expected[0] = Colour(pal, 2);
        EXPECT_EQ(a.GetComposite(), expected);
    }
}

TEST(GifDecoder, BadFilesFailToLoad) {
    const std::string good = WriteGif(4, 4, Palette(4), {Frame(4, 4, std::vector<BYTE>(16, 1))});
    auto patched = [&](size_t at, std::string bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not a GIF", "PNG89a" + good.substr(6)},
        {"unknown version", patched(3, "90a")},
        {"header cut", good.substr(0, 11)},
        {"zero width", patched(6, std::string("\0\0", 2))},
        {"zero height", patched(8, std::string("\0\0", 2))},
        {"screen too large", patched(6, "\xFF\xFF\xFF\xFF")},
        {"colour table cut", good.substr(0, 20)},
        {"only a trailer", good.substr(0, 25) + ";"},
        {"descriptor cut", good.substr(0, good.find(',', 25) + 5)},
        {"first image bad", patched(good.find(',', 25) + 10, std::string("\x0F", 1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGifAnimator a;
        EXPECT_FALSE(Load(a, c.bytes));
        EXPECT_FALSE(a.IsLoaded());
        CGifFrame f;
        EXPECT_FALSE(a.NextFrame(f));
        a.AnimationStep();  // nothing to show, and no harm
    }
    CGifAnimator a;
    EXPECT_TRUE(Load(a, good));
    // A failed load leaves nothing of the earlier picture.
    EXPECT_FALSE(Load(a, "GIF89a"));
    EXPECT_FALSE(a.IsLoaded());
}

TEST(GifDecoder, FramesOutsideTheScreenAreCut) {
    const std::vector<BYTE> pal = Palette(4);
    CGifWriterFrame inside = Frame(3, 3, std::vector<BYTE>(9, 1));
    CGifWriterFrame past = Frame(4, 4, std::vector<BYTE>(16, 2));
    past.left = 1;
    past.top = 2;
    CGifWriterFrame away = Frame(2, 2, std::vector<BYTE>(4, 3));
    away.left = 500;
    away.top = 500;
    CGifAnimator a;
    ASSERT_TRUE(Load(a, WriteGif(3, 3, pal, {inside, past, away})));
    for (int i = 0; i < 3; ++i) a.AnimationStep();
    const uint32_t c1 = Colour(pal, 1), c2 = Colour(pal, 2);
    EXPECT_EQ(a.GetComposite(), (std::vector<uint32_t>{c1, c1, c1, c1, c1, c1, c1, c2, c2}));

    // A huge image on a small screen costs only its visible part.
    std::string big = WriteGif(2, 2, pal, {Frame(2, 2, {1, 1, 1, 1})}, false);
    big.pop_back();
    big += std::string("\x2C\0\0\0\0\xFF\xFF\xFF\xFF\0\x02\x01\x04\0;", 15);
    CGifAnimator b;
    ASSERT_TRUE(Load(b, big));
    CGifFrame f;
    ASSERT_TRUE(b.NextFrame(f));
    b.NextFrame(f);
    EXPECT_LE(f.pixels.size(), 4u);
}

namespace {

// An image as giflib reads it, shown as the decoder shows it: the colours of
// its table (local, else global), alpha 0 at the transparent index of the
// last graphic control before it, opaque black for an index past the table.
struct CReferenceImage {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint32_t> argb;
};

int ReadFromMemory(GifFileType* gif, GifByteType* buffer, int wanted) {
    auto* input = static_cast<std::pair<const std::string*, size_t>*>(gif->UserData);
    const size_t n = std::min<size_t>(wanted, input->first->size() - input->second);
    std::memcpy(buffer, input->first->data() + input->second, n);
    input->second += n;
    return static_cast<int>(n);
}

// The images of a file that giflib reads whole, up to its trailer; false
// when it does not.
bool ReadWithGiflib(const std::string& bytes, std::vector<CReferenceImage>& images) {
    images.clear();
    std::pair<const std::string*, size_t> input{&bytes, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&input, ReadFromMemory, &error);
    if (!gif) return false;
    const bool whole = DGifSlurp(gif) == GIF_OK;
    bool transparency = false;
    int transparent = 0;
    for (int i = 0; whole && i < gif->ImageCount; ++i) {
        const SavedImage& saved = gif->SavedImages[i];
        for (int e = 0; e < saved.ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = saved.ExtensionBlocks[e];
            if (block.Function == GRAPHICS_EXT_FUNC_CODE && block.ByteCount >= 4) {
                transparency = block.Bytes[0] & 1;
                transparent = block.Bytes[3];
            }
        }
        const GifImageDesc& d = saved.ImageDesc;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        CReferenceImage image{d.Left, d.Top, d.Width, d.Height, {}};
        for (long long p = 0; p < 1ll * d.Width * d.Height; ++p) {
            const int index = saved.RasterBits[p];
            uint32_t argb = 0xFF000000u;
            if (transparency && index == transparent) {
                argb = 0;
            } else if (map && index < map->ColorCount) {
                const GifColorType& c = map->Colors[index];
                argb |= (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue;
            }
            image.argb.push_back(argb);
        }
        images.push_back(std::move(image));
    }
    DGifCloseFile(gif, &error);
    return whole;
}

// The part of a reference image inside the screen, as the decoder cuts it.
CGifFrame OnScreen(const CReferenceImage& image, int screenWidth, int screenHeight) {
    CGifFrame f;
    const int x0 = std::max(0, image.left), y0 = std::max(0, image.top);
    const int x1 = std::min(screenWidth, image.left + image.width);
    const int y1 = std::min(screenHeight, image.top + image.height);
    if (x1 <= x0 || y1 <= y0) return f;
    f = {x0, y0, x1 - x0, y1 - y0, {}};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            f.pixels.push_back(image.argb[size_t(y - image.top) * image.width + (x - image.left)]);
    return f;
}

bool SameFrame(const CGifFrame& a, const CGifFrame& b) {
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height &&
           a.pixels == b.pixels;
}

// One walk over the blocks, as the picture player makes it: what each step
// gives (an image or nothing), up to where the walk comes round.
std::vector<std::optional<CGifFrame>> WalkOnce(CGifAnimator& a) {
    std::vector<std::optional<CGifFrame>> steps;
    for (;;) {
        const size_t before = a.GetWalkPosition();
        CGifFrame f;
        const bool got = a.NextFrame(f) != FALSE;
        if (a.GetWalkPosition() <= before) break;
        steps.push_back(got ? std::optional<CGifFrame>(std::move(f)) : std::nullopt);
    }
    return steps;
}

// Where each image's own bytes lie in a file of our writer: its code bytes
// (length bytes left out), and the fields that change no block's length:
// the descriptor's place and size, the packed byte and transparent index of
// the graphic control before it.
struct CImageBytes {
    std::vector<size_t> codes, fields;
};

std::vector<CImageBytes> ImageBytes(const std::string& gif) {
    const auto b = [&](size_t at) { return static_cast<unsigned char>(gif[at]); };
    std::vector<CImageBytes> images(1);
    size_t at = 13 + ((b(10) & 0x80) ? 3u * (2 << (b(10) & 7)) : 0);
    auto subBlocks = [&](std::vector<size_t>* bytes) {
        while (b(at) != 0) {
            for (size_t i = at + 1; i <= at + b(at); ++i)
                if (bytes) bytes->push_back(i);
            at += 1 + b(at);
        }
        ++at;
    };
    while (b(at) != ';') {
        if (b(at) == '!') {
            if (b(at + 1) == 0xF9)
                images.back().fields.insert(images.back().fields.end(), {at + 3, at + 6});
            at += 2;
            subBlocks(nullptr);
        } else {
            for (size_t i = at + 1; i < at + 9; ++i) images.back().fields.push_back(i);
            const int flags = b(at + 9);
            at += 10 + ((flags & 0x80) ? 3u * (2 << (flags & 7)) : 0) + 1;
            subBlocks(&images.back().codes);
            images.emplace_back();
        }
    }
    images.pop_back();
    return images;
}

}  // namespace

// Damaged copies of a four-image file, decoded beside giflib, the reference:
// every image the decoder gives lies within the screen and is, pixel for
// pixel, an image giflib reads from the same bytes, in the same order. When
// only one image's own bytes are damaged, the walk finds its way past it
// and the other three decode as they were. (Under the address sanitizer the
// same run shows that nothing is read or written out of bounds.)
TEST(GifDecoder, MutatedFilesDecodeAsTheReferenceDecoderReadsThem) {
    const std::vector<BYTE> pal = Palette(16);
    std::vector<CGifWriterFrame> frames;
    for (int i = 0; i < 4; ++i) {
        CGifWriterFrame f = Frame(20, 10, RandomIndices(200, 16, 20 + i));
        f.left = i * 3;
        f.top = i;
        f.interlaced = i % 2;
        f.transparentIndex = i == 2 ? 5 : -1;
        f.disposal = i;
        frames.push_back(f);
    }
    const std::string good = WriteGif(30, 14, pal, frames);
    std::vector<CReferenceImage> goodImages;
    ASSERT_TRUE(ReadWithGiflib(good, goodImages));
    ASSERT_EQ(goodImages.size(), 4u);
    const std::vector<CImageBytes> imageBytes = ImageBytes(good);
    ASSERT_EQ(imageBytes.size(), 4u);

    std::mt19937 rng(1234);
    int loaded = 0, compared = 0, passedOver = 0;
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(round);
        std::string bad = good;
        // Two rounds in three damage one image's own bytes only (its codes,
        // or its place, size and transparency), so that the blocks around it
        // stay whole; the third damages any bytes.
        const bool oneImage = round % 3 != 2;
        const size_t damaged = rng() % 4;
        const std::vector<size_t>& own =
            round % 3 == 0 ? imageBytes[damaged].codes : imageBytes[damaged].fields;
        const int edits = 1 + rng() % 6;
        for (int e = 0; e < edits && !bad.empty(); ++e) {
            if (oneImage) {
                bad[own[rng() % own.size()]] = static_cast<char>(rng());
                continue;
            }
            const size_t at = rng() % bad.size();
            switch (rng() % 3) {
                case 0:
                    bad[at] = static_cast<char>(rng());
                    break;
                case 1:
                    bad.erase(at, 1 + rng() % 8);
                    break;
                case 2:
                    bad.resize(at);
                    break;
            }
        }
        CGifAnimator a;
        if (!Load(a, bad)) continue;
        ++loaded;
        const int w = a.GetScreenWidth(), h = a.GetScreenHeight();
        const std::vector<std::optional<CGifFrame>> steps = WalkOnce(a);
        for (const auto& f : steps) {
            if (!f) continue;
            ASSERT_TRUE(f->left >= 0 && f->top >= 0 && f->left + f->width <= w &&
                        f->top + f->height <= h)
                << f->left << "," << f->top << " " << f->width << "x" << f->height;
            ASSERT_EQ(f->pixels.size(), size_t(f->width) * f->height);
        }
        std::vector<CReferenceImage> reference;
        if (ReadWithGiflib(bad, reference)) {
            // The decoder may refuse an image that giflib reads (it stops at
            // a code the table does not hold yet), never show another one.
            size_t next = 0;
            for (const auto& f : steps) {
                if (!f) continue;
                while (next < reference.size() && !SameFrame(*f, OnScreen(reference[next], w, h))) {
                    ++next;
                    ++passedOver;
                }
                ASSERT_LT(next, reference.size()) << "an image giflib does not read from the bytes";
                ++next;
                ++compared;
            }
        }
        if (oneImage) {
            ASSERT_EQ(steps.size(), 4u);
            for (size_t i = 0; i < 4; ++i) {
                if (i == damaged) continue;
                ASSERT_TRUE(steps[i].has_value()) << "image " << i;
                EXPECT_TRUE(SameFrame(*steps[i], OnScreen(goodImages[i], w, h))) << "image " << i;
            }
        }
        // And composed, disposals and all, for the sanitizer to watch.
        for (int step = 0; step < 12; ++step) a.AnimationStep();
    }
    // The rounds reach every outcome.
    EXPECT_GT(loaded, 1000);
    EXPECT_GT(compared, 1000);
    EXPECT_GT(passedOver, 10);
}

TEST(GifDecoder, BusyStripIsOurOwnAnimatedPicture) {
    CGifAnimator a;
    ASSERT_TRUE(a.LoadGifResource(IDR_GIF_BUSY_STRIP));
    EXPECT_EQ(a.GetScreenWidth(), 300);
    EXPECT_EQ(a.GetScreenHeight(), 9);
    EXPECT_EQ(GetBusyStripGif().substr(0, 6), "GIF89a");
    std::vector<std::vector<uint32_t>> seen;
    for (int i = 0; i < 8; ++i) {
        a.AnimationStep();
        seen.push_back(a.GetComposite());
    }
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[7]);
    EXPECT_EQ(a.FrameDelayMs(), 50);
    // Its rounded ends show what is behind.
    EXPECT_EQ(seen[0][0] >> 24, 0u);
    CGifAnimator none;
    EXPECT_FALSE(none.LoadGifResource(9999));
}

TEST(GifDecoder, StopWhenNotRunningReturnsTheState) {
    CGifAnimator a;
    EXPECT_EQ(a.Stop(), CGifAnimator::kIdle);
    ASSERT_TRUE(a.LoadGifResource(IDR_GIF_BUSY_STRIP));
    a.Start();  // no owner: nothing starts
    EXPECT_EQ(a.GetState(), CGifAnimator::kIdle);
    EXPECT_EQ(a.Stop(), CGifAnimator::kIdle);
}
