// The reader on a display that GTK scales by two (GDK_SCALE=2), as on a
// high-density screen: the program's own art, drawn in code, is drawn at
// the display's scale, and the pictures it takes from files are scaled
// smoothly, where a picture made for a scale of one would be shown with
// every pixel doubled. The program reports its windows in the display's
// logical pixels; the screen is grabbed in its own, twice as many.
#include <gtest/gtest.h>
#include <wx/image.h>

#include <algorithm>
#include <map>
#include <string>

#include "core/app/commands.h"
#include "desktoptestutil.h"
#include "programcopy.h"
#include "readerrun.h"
#include "wxtestutil.h"

namespace {

using qvtest::CProgramState;

constexpr int kScale = 2;

wxRect OnScreen(const wxRect& logical) {
    return wxRect(logical.x * kScale, logical.y * kScale, logical.width * kScale,
                  logical.height * kScale);
}

// Of the 2 x 2 blocks of the screen's pixels that make up each logical
// pixel of the area, the share whose four pixels are not all alike, among
// the blocks that are not of the area's most common colour (its ground).
// A picture made for a scale of one and doubled has none; one drawn at the
// display's scale, or scaled up smoothly, has them along every edge. A
// window may lie at an odd pixel of the screen, its logical pixels across
// two blocks of the area's: of the four ways to cut the area into blocks,
// the one with the fewest mixed counts.
double MixedBlocks(const wxImage& screen, const wxRect& logical) {
    auto rgb = [&](int x, int y) -> unsigned {
        return (screen.GetRed(x, y) << 16) | (screen.GetGreen(x, y) << 8) | screen.GetBlue(x, y);
    };
    const wxRect area = OnScreen(logical).Intersect(wxRect(screen.GetSize()));
    std::map<unsigned, int> colours;
    for (int y = area.y; y < area.GetBottom(); ++y)
        for (int x = area.x; x < area.GetRight(); ++x) ++colours[rgb(x, y)];
    if (colours.empty()) return 0;
    const unsigned ground =
        std::max_element(colours.begin(), colours.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    double fewest = 1;
    for (int phase = 0; phase < kScale * kScale; ++phase) {
        int mixed = 0, drawn = 0;
        for (int y = area.y + phase / kScale; y + 1 < area.GetBottom(); y += kScale)
            for (int x = area.x + phase % kScale; x + 1 < area.GetRight(); x += kScale) {
                const unsigned c[4] = {rgb(x, y), rgb(x + 1, y), rgb(x, y + 1), rgb(x + 1, y + 1)};
                const bool alike = c[0] == c[1] && c[0] == c[2] && c[0] == c[3];
                if (alike && c[0] == ground) continue;
                ++drawn;
                if (!alike) ++mixed;
            }
        fewest = std::min(fewest, drawn ? static_cast<double>(mixed) / drawn : 0);
    }
    return fewest;
}

// The dialog that has the focus.
const CProgramState::Top* ActiveDialog(const CProgramState& s) {
    for (const auto& t : s.tops)
        if (t.cls == "wxDialog" && t.index == s.active) return &t;
    return nullptr;
}

// Starts the reader at twice the scale, with the pointer out of its way.
qvtest::CReaderRun::State StartScaled(qvtest::CReaderRun& run) {
    run.copy.childEnv.push_back({"GDK_SCALE", std::to_string(kScale)});
    auto state = run.Start();
    if (state) qvtest::PointAt(wxPoint(5, 5));
    return state;
}

// Opens the dialog of a menu command with its keys and waits until it has
// settled; no state when the command has no keys or no dialog came.
qvtest::CReaderRun::State OpenDialog(qvtest::CReaderRun& run, const CProgramState& state,
                                     unsigned command) {
    const std::vector<std::string> keys = state.MenuKeys(command);
    if (keys.empty()) return std::nullopt;
    run.Act([&] { return qvtest::Key(keys); },
            [](const CProgramState& s) { return ActiveDialog(s) != nullptr; },
            [] { qvtest::Key({"Escape"}); });
    return run.Settled(ActiveDialog);
}

// A picture shown at the display's scale has edges of its own in at least
// this share of its blocks; a doubled one has none.
constexpr double kSharp = 0.2;

// A tool-bar icon (a picture of the icon theme, from a file), the XML badge
// of the favourites exchange dialog (drawn by the program) and the feed
// mark in the corner of that skinned dialog's picture (drawn by the
// controls), measured on the screen; and the dialog's caption, text that
// the skin draws through its off-screen buffer, which must be made at the
// display's scale too.
TEST(DisplayScale, TheProgramsArtIsDrawnAtTheDisplaysScaleAndItsPicturesScaledSmoothly) {
    qvtest::ReleaseTheScreen();
    qvtest::CReaderRun run;
    auto state = StartScaled(run);
    ASSERT_TRUE(state) << run.copy.Errors();
    ASSERT_EQ(state->display.x * kScale, wxGetDisplaySize().x)
        << "the program sees half the pixels";

    const CProgramState::Tool* tool = nullptr;
    for (const auto& t : state->tools)
        if (t.id == ID_NEW_BLOG) tool = &t;
    ASSERT_TRUE(tool && tool->icon);
    const wxRect toolRect = tool->rect;
    ASSERT_TRUE(run.Painted(OnScreen(toolRect), "scale2_tool").IsOk());

    const auto dialog = ActiveDialog;
    state = OpenDialog(run, *state, ID_EXPORT_FAVORITES);
    ASSERT_TRUE(state && dialog(*state)) << run.copy.Errors();
    const CProgramState::Top top = *dialog(*state);
    // The hint (IDC_EXCHANGE_LABEL) and the picture beside it.
    const CProgramState::Win* label = state->Control(1001);
    wxRect badge;
    for (const auto& w : state->wins)
        if (w.top == top.index && label && w.cls == "wxWindow" && w.rect.y == label->rect.y &&
            w.rect.x >= label->rect.GetRight())
            badge = w.rect;
    ASSERT_FALSE(badge.IsEmpty()) << "the badge beside the hint";
    // The feed mark's arcs at the lower left of the skin's picture (298 x
    // 210, drawn 2 pixels in), and the caption's text.
    const wxRect mark(top.client.x + 2 + 20, top.client.y + 2 + 210 - 44, 32, 32);
    const wxRect caption(top.client.x + 4, top.client.y + 4, 120, 22);
    ASSERT_TRUE(run.Painted(OnScreen(top.rect), "scale2_exchange_dialog").IsOk());
    const wxImage screen = run.Shot("scale2_screen");
    ASSERT_TRUE(screen.IsOk());

    EXPECT_GE(MixedBlocks(screen, caption), kSharp) << "the caption's text";
    EXPECT_GE(MixedBlocks(screen, toolRect), kSharp) << "the tool-bar icon";
    EXPECT_GE(MixedBlocks(screen, badge), kSharp) << "the XML badge";
    EXPECT_GE(MixedBlocks(screen, mark), kSharp) << "the skin picture's feed mark";
}

// The account pane's art, drawn in one size only until it was drawn at the
// display's scale: the status panel's picture frame with the personal icon
// in it, the icon of the function bar's log-on button and the first tab of
// the tab strip, its skin and its icon.
TEST(DisplayScale, TheAccountPanesArtIsDrawnAtTheDisplaysScale) {
    qvtest::ReleaseTheScreen();
    qvtest::CReaderRun run;
    auto state = StartScaled(run);
    ASSERT_TRUE(state) << run.copy.Errors();

    auto panel = [](const CProgramState& s) -> const CProgramState::Win* {
        for (const auto& w : s.wins)
            if (w.label.rfind("我的状态", 0) == 0 && !w.rect.IsEmpty()) return &w;
        return nullptr;
    };
    const std::vector<std::string> keys = state->MenuKeys(ID_VIEW_ACCOUNT_PANE);
    ASSERT_FALSE(keys.empty());
    state = run.Act([&] { return qvtest::Key(keys); },
                    [&](const CProgramState& s) { return panel(s) != nullptr; });
    ASSERT_TRUE(state && panel(*state)) << run.copy.Errors();
    const wxRect status = panel(*state)->rect;
    const CProgramState::Win* logOn = nullptr;
    for (const auto& w : state->wins)
        if (w.label == "登陆" && w.top == panel(*state)->top) logOn = &w;
    ASSERT_TRUE(logOn) << "the function bar's log-on button";
    const wxRect button = logOn->rect;
    // The tab strip holds the function bar as its first tab's page.
    auto parentOf = [&](const CProgramState::Win* w) -> const CProgramState::Win* {
        for (const auto& p : state->wins)
            if (w && p.top == w->top && p.index == w->parent) return &p;
        return nullptr;
    };
    const CProgramState::Win* tabs = parentOf(parentOf(logOn));
    ASSERT_TRUE(tabs) << "the tab strip";
    const wxRect tab(tabs->rect.x, tabs->rect.y + 2, 32, 48);
    ASSERT_TRUE(
        run.Painted(OnScreen(status.Union(button).Union(tab)), "scale2_account_pane").IsOk());
    const wxImage screen = run.Shot("scale2_account_screen");
    ASSERT_TRUE(screen.IsOk());

    // The frame (49 x 49, 2 and 4 pixels in) and the icon centred in it.
    const wxRect frame(status.x + 2, status.y + 4, 49, 49);
    // The button's icon, 32 pixels above its caption.
    const wxRect icon(button.x + (button.width - 32) / 2, button.y + 2, 32, 32);
    EXPECT_GE(MixedBlocks(screen, frame), kSharp) << "the status panel's picture";
    EXPECT_GE(MixedBlocks(screen, icon), kSharp) << "the log-on button's icon";
    EXPECT_GE(MixedBlocks(screen, tab), kSharp) << "the first tab";
}

// The size grip in the lower right corner of the settings dialog, an icon
// that was drawn at one size only: drawn 16 x 16, 19 pixels in from the
// client area's right and bottom edges, its upper dots measured (the 8 x 8
// pixels 3 in from its corner, clear of the dialog's border).
TEST(DisplayScale, TheSettingsDialogsSizeGripIsDrawnAtTheDisplaysScale) {
    qvtest::ReleaseTheScreen();
    qvtest::CReaderRun run;
    auto state = StartScaled(run);
    ASSERT_TRUE(state) << run.copy.Errors();

    const auto dialog = ActiveDialog;
    state = OpenDialog(run, *state, ID_SYSTEM_SETTINGS);
    ASSERT_TRUE(state && dialog(*state)) << run.copy.Errors();
    const wxRect client = dialog(*state)->client;
    const wxRect grip(client.GetRight() + 1 - 16, client.GetBottom() + 1 - 16, 8, 8);
    ASSERT_TRUE(run.Painted(OnScreen(dialog(*state)->rect), "scale2_settings_dialog").IsOk());
    const wxImage screen = run.Shot("scale2_settings_screen");
    ASSERT_TRUE(screen.IsOk());
    EXPECT_GE(MixedBlocks(screen, grip), kSharp) << "the size grip";
}

}  // namespace
