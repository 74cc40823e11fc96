// The picture control for outside pictures: frame timing and disposal, the
// size and byte caps, bytes that are no picture or a damaged one, and the
// hostile shapes of the picture loaders' fuzz corpus.
#include "controls/pictures/gifstatic.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/mstream.h>

#include <map>

#include "controls/pictures/gifwriter.h"
#include "controls/pictures/imageholder.h"
#include "hostilepictures.h"
#include "peakmemory.h"
#include "testwait.h"
#include "wxtestutil.h"

namespace {

// Three colours: 0 red, 1 green, 2 blue.
const std::vector<BYTE> kPalette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};

CGifWriterFrame Block(int left, int top, int w, int h, BYTE index, int delay, int disposal) {
    CGifWriterFrame f;
    f.left = left;
    f.top = top;
    f.width = w;
    f.height = h;
    f.indices.assign(static_cast<size_t>(w * h), index);
    f.delay = delay;
    f.disposal = disposal;
    return f;
}

unsigned Rgb(const wxImage& i, int x, int y) {
    return (i.GetRed(x, y) << 16) | (i.GetGreen(x, y) << 8) | i.GetBlue(x, y);
}

TEST(GifPlayer, DelaysAndDisposals) {
    EXPECT_EQ(GifFrameDelayMs(30), 100);
    EXPECT_EQ(GifFrameDelayMs(200), 200);
    EXPECT_EQ(GifFrameDelayMs(-1), 100);
    EXPECT_EQ(GifFrameDelayMs(50), 50);

    // Frame 0 fills the screen red; frame 1 (green, kept) covers the left
    // half; frame 2 (blue) covers the top row and goes back to the
    // background; frame 3 (green) restores what was under it.
    const std::string gif = WriteGif(4, 2, kPalette,
                                     {Block(0, 0, 4, 2, 0, 3, 1), Block(0, 0, 2, 2, 1, 20, 1),
                                      Block(0, 0, 4, 1, 2, 10, 2), Block(2, 1, 2, 1, 1, 0, 3)});
    CGifPlayer p;
    p.m_background = wxColour(1, 2, 3);
    ASSERT_TRUE(p.Load(gif.data(), gif.size()));
    ASSERT_EQ(p.FrameCount(), 4u);
    EXPECT_EQ(p.GetSize(), wxSize(4, 2));
    EXPECT_EQ(p.GetFrame(0).delayMs, 100);  // 3 hundredths: too short
    EXPECT_EQ(p.GetFrame(1).delayMs, 200);
    EXPECT_EQ(Rgb(p.Current(), 3, 1), 0xFF0000u);
    EXPECT_EQ(p.Advance(), 200);
    EXPECT_EQ(Rgb(p.Current(), 0, 1), 0x00FF00u);
    EXPECT_EQ(Rgb(p.Current(), 3, 1), 0xFF0000u);
    p.Advance();
    EXPECT_EQ(Rgb(p.Current(), 3, 0), 0x0000FFu);
    p.Advance();  // frame 2's rows go to the background
    EXPECT_EQ(Rgb(p.Current(), 3, 0), 0x010203u);
    EXPECT_EQ(Rgb(p.Current(), 3, 1), 0x00FF00u);
    p.Advance();  // frame 3 restored: back to frame 0
    EXPECT_EQ(p.CurrentIndex(), 0u);
    EXPECT_EQ(Rgb(p.Current(), 3, 1), 0xFF0000u);

    // One frame is a still picture.
    const std::string still = WriteGif(2, 2, kPalette, {Block(0, 0, 2, 2, 2, 10, 1)});
    ASSERT_TRUE(p.Load(still.data(), still.size()));
    EXPECT_FALSE(p.IsAnimated());
    EXPECT_EQ(p.Advance(), 0);
}

TEST(GifPlayer, OutsideBytesThatAreRefused) {
    CGifPlayer p;
    const std::string text = "not a picture at all";
    EXPECT_FALSE(p.Load(text.data(), text.size()));
    EXPECT_FALSE(p.IsLoaded());
    // A screen of 65535 x 65535 is refused before anything is allocated.
    std::string huge = WriteGif(4, 2, kPalette, {Block(0, 0, 4, 2, 0, 10, 1)});
    huge[6] = huge[7] = huge[8] = huge[9] = static_cast<char>(0xFF);
    EXPECT_FALSE(p.Load(huge.data(), huge.size()));
    // Cut off at every length: never a crash.
    const std::string gif = WriteGif(8, 8, kPalette, {Block(0, 0, 8, 8, 1, 10, 1)});
    for (size_t n = 0; n < gif.size(); ++n) p.Load(gif.data(), n);
    std::string big(CGifPlayer::kMaxBytes + 1, 'x');
    EXPECT_FALSE(p.Load(big.data(), big.size()));
}

TEST(GifPlayer, EveryInputOfItsFuzzCorpusLoadsWithinTheCapsOrIsRefused) {
    struct Expected {
        bool loads;
        wxSize size;
        size_t frames;
    };
    // Inputs that crashed wx's GIF decoder (reached for anything that starts
    // with "GIF"), hung the player or made a decoder ask for gigabytes, and
    // real pictures of every kind beside them.
    const std::map<std::string, Expected> expected = {
        {"wx_gif_decoder_crash_4", {false, {}, 0}},  // "GIF" without a version
        {"frame_outside_screen.gif", {false, {}, 0}},
        {"png_chunk_of_600_mb", {false, {}, 0}},  // a chunk that runs past the end
        {"png_declares_40000.png", {false, {}, 0}},
        {"animated.gif", {true, {6, 6}, 2}},
        {"interlaced.gif", {true, {8, 6}, 1}},
        {"still.png", {true, {8, 6}, 1}},
        {"still.jpg", {true, {8, 6}, 1}},
        {"still.bmp", {true, {8, 6}, 1}},
        {"icon.ico", {true, {16, 16}, 1}},
    };
    size_t checked = 0;
    for (const auto& path : qvtest::FuzzCorpusInputs("gifplayer")) {
        const std::string name = path.filename().string();
        SCOPED_TRACE(name);
        const std::string bytes = qvtest::ReadCorpusInput(path);
        qvtest::CHangGuard guard("loading " + name, std::chrono::seconds(60));
        CGifPlayer p;
        const bool loaded = p.Load(bytes.data(), bytes.size());
        if (loaded) {
            EXPECT_GT(p.GetSize().x, 0);
            EXPECT_GT(p.GetSize().y, 0);
            EXPECT_LE(p.GetSize().x, CGifPlayer::kMaxSide);
            EXPECT_LE(p.GetSize().y, CGifPlayer::kMaxSide);
            EXPECT_LE(p.FrameCount(), CGifPlayer::kMaxFrames);
            for (size_t i = 0; i < 2 * p.FrameCount(); ++i) {
                p.Advance();
                ASSERT_EQ(p.Current().GetSize(), p.GetSize());
            }
        } else {
            EXPECT_FALSE(p.IsLoaded());
        }
        const auto e = expected.find(name);
        if (e == expected.end()) continue;
        ++checked;
        EXPECT_EQ(loaded, e->second.loads);
        if (!loaded) continue;
        EXPECT_EQ(p.GetSize(), e->second.size);
        EXPECT_EQ(p.FrameCount(), e->second.frames);
    }
    EXPECT_EQ(checked, expected.size()) << "the corpus lost a named input";
}

TEST(GifPlayer, APictureDeclaringAHugeSizeIsRefusedBeforeItIsDecoded) {
    EnsureImageHandlers();
    wxImage small(16, 16);
    wxMemoryOutputStream out;
    ASSERT_TRUE(small.SaveFile(out, wxBITMAP_TYPE_JPEG));
    std::string jpeg(out.GetSize(), '\0');
    out.CopyTo(jpeg.data(), jpeg.size());
    // 87 KB of PNG that decodes to 270 MB.
    struct Case {
        const char* kind;
        std::string bytes;
    } cases[] = {
        {"PNG", qvtest::BlackPng(10000, 9000)},
        {"JPEG", qvtest::JpegDeclaring(jpeg, 10000, 9000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        qvtest::CPeakMemory peak;
        CGifPlayer player;
        EXPECT_FALSE(player.Load(c.bytes.data(), c.bytes.size()));
        wxImage image;
        EXPECT_FALSE(CImageHolder::PictureFromMemory(c.bytes.data(), c.bytes.size(), image));
        EXPECT_LT(peak.Growth(), 32ll << 20) << c.bytes.size() << " bytes";
    }
    // At the cap the same kinds decode.
    const std::string atCap = qvtest::BlackPng(CGifPlayer::kMaxSide, CGifPlayer::kMaxSide);
    CGifPlayer player;
    ASSERT_TRUE(player.Load(atCap.data(), atCap.size()));
    EXPECT_EQ(player.GetSize(), wxSize(CGifPlayer::kMaxSide, CGifPlayer::kMaxSide));
    const std::string declared = qvtest::JpegDeclaring(jpeg, 16, 16);
    EXPECT_TRUE(player.Load(declared.data(), declared.size()));
}

TEST(GifStatic, PlaysOnItsTimer) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "gif", wxPoint(40, 40), wxSize(120, 120));
    auto* pic = new CGifStatic(frame, wxID_ANY, wxPoint(0, 0), wxSize(40, 20));
    frame->Show();
    const std::string gif =
        WriteGif(4, 2, kPalette, {Block(0, 0, 4, 2, 0, 5, 1), Block(0, 0, 4, 2, 1, 5, 1)});
    ASSERT_TRUE(pic->Load(gif.data(), gif.size()));
    EXPECT_TRUE(pic->IsPlaying());
    ASSERT_TRUE(RunEventLoopUntil([&] { return pic->GetPlayer().CurrentIndex() == 1; }, 3000));
    pic->Unload();
    EXPECT_FALSE(pic->IsPlaying());
    pic->Refresh();
    pic->Update();  // paints the empty picture
    frame->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(frame); }));
}

}  // namespace
