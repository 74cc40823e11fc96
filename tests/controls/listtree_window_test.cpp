// The list, the trees and the bars on a display: clicks, modifier clicks,
// keys, header sorts, thumb drags, expanding, editing in place, dragging a
// node, pixel checks of what they paint, and screenshots of each.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/imaglist.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "controls/skin/colorgroupbox.h"
#include "controls/toolkit/controlevents.h"
#include "controls/edits/emoticonrichedit.h"
#include "controls/pictures/resourcebitmaps.h"
#include "controls/skin/skinlistctrl.h"
#include "controls/skin/skintreectrl.h"
#include "controls/skin/treecombobox.h"
#include "controls/skin/treelistctrl.h"
#include "controls/skin/verticlescrollwnd.h"
#include "wxtestutil.h"

namespace {

// A pixel as text, so that a failure shows the colour.
std::string Pixel(const wxImage& img, int x, int y) {
    return wxColour(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y))
        .GetAsString(wxC2S_HTML_SYNTAX)
        .utf8_string();
}
std::string Hex(const wxColour& c) {
    return c.GetAsString(wxC2S_HTML_SYNTAX).utf8_string();
}

// What a window paints, through its own drawing code, into a bitmap.
template <class T>
wxImage Render(T* w) {
    const wxSize s = w->GetClientSize();
    wxBitmap bmp(s.x, s.y, 24);
    wxMemoryDC dc(bmp);
    dc.SetFont(w->GetFont());
    if constexpr (std::is_base_of_v<CSkinRowWindow, T>)
        w->PaintTo(dc);
    else
        w->Draw(dc);
    dc.SelectObject(wxNullBitmap);
    return bmp.ConvertToImage();
}

void Screenshot(wxWindow* frame, const char* name) {
    frame->Raise();
    EXPECT_TRUE(WaitLaidOut(frame));
    frame->Update();
    const char* program = std::getenv("QV_PROGRAM_DIR");
    const std::string dir =
        program && *program ? std::string(program) + "../artifacts" : "artifacts";
    std::filesystem::create_directories(dir);
    const wxRect r(frame->ClientToScreen(wxPoint(0, 0)), frame->GetClientSize());
    std::ostringstream cmd;
    cmd << "import -window root -crop " << r.width << "x" << r.height << "+" << r.x << "+" << r.y
        << " +repage '" << dir << "/" << name << "' 2>/dev/null";
    EXPECT_EQ(std::system(cmd.str().c_str()), 0);
}

class CFakeLink : public IMainWindowLink {
public:
    bool TryMainAccelerator(const wxKeyEvent& e) override {
        ++offered;
        return takesAll || e.GetKeyCode() == WXK_F5;
    }
    void SendMainCommand(UINT cmd) override { commands.push_back(cmd); }
    bool takesAll = false;
    int offered = 0;
    std::vector<UINT> commands;
};

class ListTreeWindowTest : public testing::Test {
protected:
    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "lists", wxPoint(40, 40), wxSize(760, 560));
        m_panel = new wxPanel(m_frame);
        m_frame->Show();
        ASSERT_TRUE(RunEventLoopUntil([this] { return m_frame->IsShownOnScreen(); }, 3000));
        m_images = new wxImageList(16, 16, true);
        m_images->Add(wxBitmap(LoadResourceImage(229)), *wxBLACK);  // closed, open, closed
        m_images->Add(wxBitmap(LoadResourceImage(325)), *wxBLACK);  // feed, closed, open, page
    }
    void TearDown() override {
        m_frame->Destroy();
        EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(m_frame); }));
        delete m_images;
    }
    // Presses, lets the events arrive, releases. A click whose release
    // goes to a popup's grab (no window of the program sees it) is waited
    // for by its caller.
    void Click(const wxPoint& screen, int button = wxMOUSE_BTN_LEFT, bool waitRelease = true) {
        EXPECT_TRUE(SimPointTo(m_sim, screen));
        const wxEventType released = button == wxMOUSE_BTN_RIGHT ? wxEVT_RIGHT_UP : wxEVT_LEFT_UP;
        if (waitRelease)
            EXPECT_TRUE(SimInput(released, [&] { m_sim.MouseClick(button); }));
        else
            m_sim.MouseClick(button);
    }
    void Key(int key, int modifiers = wxMOD_NONE) {
        EXPECT_TRUE(SimInput(wxEVT_KEY_UP, [&] { m_sim.Char(key, modifiers); }));
    }
    void Settle() { PumpEvents(700); }  // past the double-click time

    wxFrame* m_frame = nullptr;
    wxPanel* m_panel = nullptr;
    wxImageList* m_images = nullptr;
    wxUIActionSimulator m_sim;
};

// A list laid out as the item list pane does: 12 pixels for each bar.
CSkinListCtrl* MakeList(wxWindow* parent, int rows, const wxRect& r) {
    auto* list = new CSkinListCtrl(parent, 112, r.GetPosition(), r.GetSize());
    list->InsertColumn(0, " ", HDF_ALIGN_LEFT, 38);
    list->InsertColumn(1, " ", HDF_ALIGN_LEFT, 21);
    list->InsertColumn(2, wxString::FromUTF8("主题"), HDF_ALIGN_LEFT, 260);
    list->InsertColumn(3, wxString::FromUTF8("作者"), HDF_ALIGN_LEFT, 100);
    list->InsertColumn(4, "", HDF_ALIGN_LEFT, 0);  // hidden data column
    list->InsertColumn(5, wxString::FromUTF8("发布时间"), HDF_ALIGN_LEFT, 140);
    for (int i = 0; i < rows; ++i) {
        const int row = list->InsertItem(i, " ", 2);
        char title[64];
        std::snprintf(title, sizeof title, "第 %03d 篇 日记的标题", (i * 37) % rows);
        list->SetItemText(row, 2, title);
        list->SetItemText(row, 3, i % 2 ? "作者乙" : "author");
        list->SetItemText(row, 4, std::to_string(i));
        list->SetItemText(row, 5, "2026-12-16 08:00:00");
    }
    list->InitSkin();
    list->GetVScrollBar()->Show();
    list->GetHScrollBar()->Show();
    list->RepositionScrollBars();
    return list;
}

TEST_F(ListTreeWindowTest, ListRowsSelectionKeysAndHeaderSort) {
    CSkinListCtrl* list = MakeList(m_panel, 60, wxRect(10, 10, 560, 300));
    list->SetImageList(m_images);
    CFakeLink link;
    list->SetMainWindowLink(&link);
    ASSERT_TRUE(WaitLaidOut(m_frame));
    const int h = list->GetRowHeight();
    auto rowPoint = [&](int row) {
        return list->ClientToScreen(wxPoint(200, 20 + (row - list->GetTopIndex()) * h + h / 2));
    };
    Click(rowPoint(2));
    EXPECT_EQ(list->GetNextItem(-1, LVNI_SELECTED), 2);
    m_sim.KeyDown(WXK_SHIFT);
    Click(rowPoint(5));
    m_sim.KeyUp(WXK_SHIFT);
    EXPECT_EQ(list->GetSelectedCount(), 4);
    m_sim.KeyDown(WXK_CONTROL);
    Click(rowPoint(3));
    EXPECT_TRUE(SimInput(wxEVT_KEY_UP, [&] { m_sim.KeyUp(WXK_CONTROL); }));
    EXPECT_EQ(list->GetSelectedCount(), 3);
    EXPECT_EQ(list->GetItemState(3, LVIS_SELECTED), 0u);
    Key(WXK_DOWN);
    EXPECT_EQ(list->GetNextItem(-1, LVNI_FOCUSED), 4);
    EXPECT_EQ(list->GetSelectedCount(), 1);
    Key(WXK_END);
    EXPECT_EQ(list->GetNextItem(-1, LVNI_SELECTED), 59);
    EXPECT_GT(list->GetTopIndex(), 0);  // the last row was brought into view
    Key(WXK_HOME);
    EXPECT_EQ(list->GetNextItem(-1, LVNI_SELECTED), 0);
    EXPECT_EQ(list->GetTopIndex(), 0);
    // A key the main window binds goes there and not to the list.
    Key(WXK_F5);
    EXPECT_GT(link.offered, 0);
    EXPECT_EQ(list->GetNextItem(-1, LVNI_SELECTED), 0);

    // Rows alternate white and 0xF6F5F5; the focused selection is the
    // highlight colour.
    Settle();
    list->SetFocus();
    EXPECT_TRUE(RunEventLoopUntil([&] { return list->HasFocus(); }, 10000));
    EXPECT_TRUE(RunQueuedCalls());
    wxImage img = Render(list);
    EXPECT_EQ(Pixel(img, 410, 20 + h + h / 2), "#F5F5F6");
    EXPECT_EQ(Pixel(img, 410, 20 + 2 * h + h / 2), "#FFFFFF");
    EXPECT_EQ(Pixel(img, 410, 20 + h / 2),
              Hex(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));

    // Header sort: ascending, then descending on a second click.
    const wxPoint title = list->GetHeader()->ClientToScreen(wxPoint(38 + 21 + 100, 10));
    Click(title);
    Settle();
    int col = -2;
    BOOL asc = FALSE;
    list->GetSortState(&col, &asc);
    EXPECT_EQ(col, 2);
    EXPECT_TRUE(asc);
    EXPECT_EQ(list->GetItemText(0, 2), "第 000 篇 日记的标题");
    Click(title);
    Settle();
    list->GetSortState(&col, &asc);
    EXPECT_FALSE(asc);
    EXPECT_EQ(list->GetItemText(0, 2), "第 059 篇 日记的标题");
    // The header bar is drawn (its light top, its dividers).
    const wxImage head = Render(list->GetHeader());
    EXPECT_EQ(head.GetBlue(300, 1), 0xFD);
}

// Bytes that are not UTF-8 (a file name, an old row, a device name) show as
// U+FFFD in a caption and in a list row; the rest of the text stays.
TEST_F(ListTreeWindowTest, InvalidBytesShowAsReplacementCharacters) {
    const std::string bad =
        "坏\xff\xfe字节 \xc0\xaf"
        "end";
    auto* box = new CColorGroupBox(m_panel, wxID_ANY, bad, wxPoint(10, 320), wxSize(300, 60));
    EXPECT_EQ(box->GetLabel().utf8_string(),
              "坏\xef\xbf\xbd\xef\xbf\xbd字节 "
              "\xef\xbf\xbd\xef\xbf\xbd"
              "end");

    CSkinListCtrl* list = MakeList(m_panel, 3, wxRect(10, 10, 560, 120));
    list->SetItemText(0, 2, bad);
    list->SetItemText(1, 2, "");
    list->SetItemText(2, 3, "\x80");
    ASSERT_TRUE(WaitLaidOut(m_frame));
    const wxImage img = Render(list);
    const int h = list->GetRowHeight();
    // Dark pixels of the title column in a row: the ink of its text.
    auto ink = [&](int row) {
        int n = 0;
        for (int y = 20 + row * h; y < 20 + (row + 1) * h; ++y)
            for (int x = 38 + 21; x < 38 + 21 + 260; ++x)
                if (img.GetRed(x, y) < 128 && img.GetGreen(x, y) < 128) ++n;
        return n;
    };
    EXPECT_EQ(ink(1), 0) << "the empty title";
    EXPECT_GT(ink(0), 40) << "the title with bad bytes was drawn";
    Screenshot(m_frame, "list_invalid_utf8.png");
}

TEST_F(ListTreeWindowTest, ThumbDragArrowAndTrackScrollTheList) {
    CSkinListCtrl* list = MakeList(m_panel, 500, wxRect(10, 10, 560, 300));
    ASSERT_TRUE(WaitLaidOut(m_frame));
    CSkinVScrollBar* bar = list->GetVScrollBar();
    const int limit = list->GetSkinScrollLimit(wxVERTICAL);
    ASSERT_GT(limit, 400);
    EXPECT_EQ(bar->GetThumbPos(), 36);
    // A click on the down arrow, released at once, scrolls one line.
    Click(bar->ClientToScreen(wxPoint(6, bar->GetClientSize().y - 20)));
    EXPECT_EQ(list->GetTopIndex(), 1);
    // Dragging the thumb half way down the track.
    const int track = bar->GetClientSize().y - 98;
    EXPECT_TRUE(SimPointTo(m_sim, bar->ClientToScreen(wxPoint(6, bar->GetThumbPos() + 13))));
    EXPECT_TRUE(SimInput(wxEVT_LEFT_DOWN, [&] { m_sim.MouseDown(); }));
    for (int step = 1; step <= 5; ++step)
        EXPECT_TRUE(
            SimPointTo(m_sim, bar->ClientToScreen(wxPoint(6, 36 + 13 + track * step / 10))));
    EXPECT_TRUE(SimInput(wxEVT_LEFT_UP, [&] { m_sim.MouseUp(); }));
    EXPECT_NEAR(list->GetTopIndex(), limit / 2, limit / 20);
    EXPECT_NEAR(bar->GetThumbPos(), 36 + track / 2, 3);
    // The thumb is painted where it stands: its picture, not the track's.
    const wxImage painted = Render(bar);
    const wxImage thumbArt = LoadResourceImage(188);
    EXPECT_EQ(Pixel(painted, 6, bar->GetThumbPos() + 13), Pixel(thumbArt, 6, 13));
    // A click on the track below the thumb pages down.
    const int before = list->GetTopIndex();
    Settle();
    Click(bar->ClientToScreen(wxPoint(6, bar->GetClientSize().y - 45)));
    EXPECT_EQ(list->GetTopIndex(), std::min(limit, before + list->GetCountPerPage()));
}

TEST_F(ListTreeWindowTest, GroupedListDrawsHeaderRowsAndDragsItems) {
    CSkinListCtrl* list = MakeList(m_panel, 0, wxRect(10, 10, 700, 320));
    list->SetImageList(m_images);
    list->SetOwnerDrawFixed(true);
    // Two groups as the pane fills them: header rows -1 (unread) and -2.
    const char* groups[] = {"今天 (2/3)", "上周 (0/2)"};
    std::vector<int> headers;
    int row = 0;
    for (int g = 0; g < 2; ++g) {
        headers.push_back(row);
        list->InsertItem(row, groups[g], 1);
        list->SetItemData(row, g == 0 ? kGroupRowBold : kGroupRowRegular);
        ++row;
        for (int i = 0; i < 3 - g; ++i, ++row) {
            list->InsertItem(row, " ", 2);
            list->SetItemData(row, g);
            list->SetItemText(row, 2, std::string(g ? "旧的日记 " : "新的日记 ") + char('c' - i));
            list->SetItemText(row, 3, "作者");
            if (i == 0 && g == 0) list->SetItemBold(row, true);
            if (i == 1) list->SetItemTextColour(row, 0x000000C0);
        }
    }
    list->SetGroupRowFinder([headers](int r) {
        for (size_t i = 0; i < headers.size(); ++i)
            if (headers[i] == r) return static_cast<int>(i);
        return static_cast<int>(headers.size());
    });
    EXPECT_TRUE(list->SortList(2, true));
    EXPECT_EQ(list->GetItemData(0), kGroupRowBold);
    EXPECT_EQ(list->GetItemText(1, 2), "新的日记 a");
    EXPECT_EQ(list->GetItemData(4), kGroupRowRegular);
    EXPECT_EQ(list->GetItemText(5, 2), "旧的日记 b");
    EXPECT_FALSE(list->SortList(4, true));  // a column without a caption sorts nothing

    // The header row's 3-pixel bar in the group colour.
    const wxImage img = Render(list);
    const int h = list->GetRowHeight();
    EXPECT_EQ(Pixel(img, 300, 20 + h - 2), "#647AAC");
    EXPECT_NE(Pixel(img, 300, 20 + h + h - 2), "#647AAC");

    // Dragging: a header row does not move, an item row reports its drop.
    list->m_bDragEnabled = TRUE;
    wxPoint dropped(-1, -1);
    int moves = 0;
    list->m_dropCallback = [&](CSkinListCtrl*, int, int x, int y) { dropped = {x, y}; };
    list->m_dragMoveCallback = [&](CSkinListCtrl*, int, int, int) { ++moves; };
    EXPECT_TRUE(RunQueuedCalls());
    auto drag = [&](int fromRow, const wxPoint& toClient, int button = wxMOUSE_BTN_LEFT) {
        const bool right = button == wxMOUSE_BTN_RIGHT;
        EXPECT_TRUE(SimPointTo(m_sim, list->ClientToScreen(wxPoint(200, 20 + fromRow * h + h / 2))));
        EXPECT_TRUE(SimInput(right ? wxEVT_RIGHT_DOWN : wxEVT_LEFT_DOWN,
                             [&] { m_sim.MouseDown(button); }));
        for (int i = 1; i <= 4; ++i)
            EXPECT_TRUE(SimPointTo(
                m_sim, list->ClientToScreen(wxPoint(200 + i * 10, 20 + fromRow * h + i * 12))));
        EXPECT_TRUE(SimPointTo(m_sim, list->ClientToScreen(toClient)));
        EXPECT_TRUE(
            SimInput(right ? wxEVT_RIGHT_UP : wxEVT_LEFT_UP, [&] { m_sim.MouseUp(button); }));
    };
    drag(0, wxPoint(300, 200));
    EXPECT_EQ(dropped, wxPoint(-1, -1));
    Settle();
    drag(2, wxPoint(320, 220));
    EXPECT_EQ(dropped, list->ClientToScreen(wxPoint(320, 220)));
    EXPECT_GT(moves, 0);
    EXPECT_FALSE(list->IsDragging());
    // A drag ended with the right button reports the point in the list's
    // own coordinates.
    wxPoint rightDropped(-1, -1);
    list->m_rightDropCallback = [&](CSkinListCtrl*, int, int x, int y) { rightDropped = {x, y}; };
    Settle();
    drag(2, wxPoint(330, 230), wxMOUSE_BTN_RIGHT);
    EXPECT_EQ(rightDropped, wxPoint(330, 230));
    EXPECT_EQ(dropped, list->ClientToScreen(wxPoint(320, 220)));  // the left one stays as it was
    list->SelectOnly(2);
    list->SetFocus();
    Screenshot(m_frame, "list_grouped.png");
}

// The cells of a virtual list, counting which rows were asked for.
class CCountingSource : public IListRowSource {
public:
    std::string GetListCellText(int row, int col) const override {
        asked.insert(row);
        if (row % 4 == 0) return col == 0 ? "今天 (" + std::to_string(row) + "/9)" : "";
        if (col == 2) return "第 " + std::to_string(row) + " 篇 日记的标题";
        if (col == 3) return row % 2 ? "作者乙" : "author";
        return col == 5 ? "2026-12-16 08:00:00" : "";
    }
    int GetListCellImage(int row, int col) const override {
        return col == 0 ? (row % 4 == 0 ? 1 : 2) : -1;
    }
    LPARAM GetListRowData(int row) const override {
        return row % 4 == 0 ? (row % 8 == 0 ? kGroupRowBold : kGroupRowRegular) : row / 4;
    }
    bool IsListRowBold(int row) const override { return row == 1; }
    COLORREF GetListRowTextColour(int row) const override {
        return row == 2 ? 0x000000C0 : CLR_DEFAULT;
    }
    mutable std::set<int> asked;
};

// A virtual list paints what a list holding the same cells paints, asks its
// source only for the rows on screen, keeps selections by row and leaves
// the sorting of its rows to its owner.
TEST_F(ListTreeWindowTest, VirtualListAsksOnlyForPaintedRows) {
    CCountingSource source;
    CSkinListCtrl* held = MakeList(m_panel, 0, wxRect(10, 10, 700, 240));
    CSkinListCtrl* virt = MakeList(m_panel, 0, wxRect(10, 260, 700, 240));
    for (CSkinListCtrl* l : {held, virt}) {
        l->SetImageList(m_images);
        l->SetOwnerDrawFixed(true);
    }
    for (int i = 0; i < 40; ++i) {
        held->InsertItem(i, source.GetListCellText(i, 0), source.GetListCellImage(i, 0));
        for (int c = 2; c <= 5; ++c) held->SetItemText(i, c, source.GetListCellText(i, c));
        held->SetItemData(i, source.GetListRowData(i));
        held->SetItemBold(i, source.IsListRowBold(i));
        held->SetItemTextColour(i, source.GetListRowTextColour(i));
    }
    virt->SetRowSource(&source);
    virt->SetItemCount(100000);
    EXPECT_TRUE(virt->IsVirtual());
    EXPECT_EQ(virt->GetItemCount(), 100000);
    EXPECT_FALSE(virt->SetItemText(3, 2, "x"));  // the source holds the cells
    for (CSkinListCtrl* l : {held, virt}) l->SetItemState(5, LVIS_SELECTED, LVIS_SELECTED);
    source.asked.clear();
    const wxImage a = Render(held), b = Render(virt);
    ASSERT_EQ(a.GetSize(), b.GetSize());
    EXPECT_TRUE(
        std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData()));
    ASSERT_FALSE(source.asked.empty());
    EXPECT_LE(*source.asked.rbegin(), virt->GetCountPerPage() + 1);

    // Selections and ranges by row; a new count unselects every row.
    virt->SelectOnly(99990);
    EXPECT_GE(virt->GetTopIndex(), 99990 - virt->GetCountPerPage());
    virt->SetItemState(99995, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(virt->GetSelectedCount(), 2);
    EXPECT_EQ(virt->GetNextItem(99990, LVNI_SELECTED), 99995);
    EXPECT_EQ(virt->GetNextItem(-1, LVNI_FOCUSED), 99990);
    EXPECT_EQ(virt->GetItemText(99993, 3), "作者乙");
    EXPECT_EQ(virt->GetItemData(99992), kGroupRowBold);
    virt->SetItemCount(50);
    EXPECT_EQ(virt->GetSelectedCount(), 0);
    EXPECT_LT(virt->GetTopIndex(), 50);

    // A header click turns the mark and reports the column; the rows stay.
    int clicked = -1;
    virt->Bind(wxEVT_LIST_COL_CLICK, [&](wxListEvent& e) { clicked = e.GetColumn(); });
    virt->GetHeader()->onClick(2);
    int col = -1;
    BOOL asc = FALSE;
    virt->GetSortState(&col, &asc);
    EXPECT_EQ(clicked, 2);
    EXPECT_EQ(col, 2);
    EXPECT_TRUE(asc);
    EXPECT_EQ(virt->GetItemText(1, 2), "第 1 篇 日记的标题");
    EXPECT_FALSE(virt->SortList(2, true));
    virt->SetRowSource(nullptr);  // the source goes before the window
}

// DrawFittedText puts a line where DrawLabel puts the fitted text, pixel for
// pixel: texts that fit, texts cut with "...", Chinese and mixed texts.
TEST_F(ListTreeWindowTest, FittedTextLandsWhereDrawLabelPutsIt) {
    const char* texts[] = {"author",
                           "第 000 篇 日记的标题",
                           "2026-12-16 08:00:00",
                           "一个很长很长很长很长很长很长的标题 with words",
                           "g",
                           "“引号”"};
    for (const char* text : texts) {
        for (int width : {40, 120, 300}) {
            wxImage drawn[2];
            for (int way = 0; way < 2; ++way) {
                wxBitmap bmp(320, 24, 24);
                wxMemoryDC dc(bmp);
                dc.SetBackground(*wxWHITE_BRUSH);
                dc.Clear();
                dc.SetFont(m_panel->GetFont());
                dc.SetTextForeground(*wxBLACK);
                const wxRect r(3, 2, width - 4, 19);
                if (way == 0) {
                    CDCTextMeasurer m(dc);
                    dc.DrawLabel(wxString::FromUTF8(FitTextToWidth(m, text, width, 4)), r,
                                 wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
                } else {
                    DrawFittedText(dc, text, r, width, 4);
                }
                dc.SelectObject(wxNullBitmap);
                drawn[way] = bmp.ConvertToImage();
            }
            EXPECT_TRUE(std::equal(drawn[0].GetData(), drawn[0].GetData() + 320 * 24 * 3,
                                   drawn[1].GetData()))
                << text << " in " << width;
        }
    }
}

TEST_F(ListTreeWindowTest, TreeExpandsLazilyMovesByDragAndKeepsUpDown) {
    auto* tree = new CSkinTreeCtrl(m_panel, 110, wxPoint(10, 10), wxSize(300, 400));
    tree->SetImageList(m_images);
    tree->InitSkin();
    tree->GetVScrollBar()->Show();
    tree->GetHScrollBar()->Hide();
    tree->m_bHScrollShown = FALSE;
    tree->RepositionScrollBars();
    const HTREEITEM root = tree->InsertItem("博客树", 0, 1);
    std::vector<HTREEITEM> groups;
    for (const char* g : {"新闻", "技术", "朋友"}) {
        HTREEITEM item = tree->InsertItem(g, 0, 1, root);
        tree->SetItemHasChildren(item, TRUE);  // children come at the first opening
        groups.push_back(item);
    }
    int loads = 0, collapsed = 0;
    m_panel->Bind(wxEVT_WM_TREE_ITEM_EXPANDED, [&](wxCommandEvent& e) {
        const HTREEITEM item = static_cast<HTREEITEM>(e.GetExtraLong());
        if (item != root && tree->GetChildCount(item) == 0) {
            ++loads;
            for (int i = 0; i < 3; ++i)
                tree->InsertItem(tree->GetItemText(item) + " 博客 " + std::to_string(i), 3, 3,
                                 item);
        }
    });
    m_panel->Bind(wxEVT_WM_TREE_ITEM_COLLAPSED, [&](wxCommandEvent&) { ++collapsed; });
    tree->Expand(root, TVE_EXPAND);
    tree->SelectItem(root);
    CFakeLink link;
    link.takesAll = true;
    tree->SetMainWindowLink(&link);
    ASSERT_TRUE(WaitLaidOut(m_frame));
    auto rowPoint = [&](HTREEITEM item) {
        wxRect r;
        EXPECT_TRUE(tree->GetItemRect(item, &r, true));
        return tree->ClientToScreen(wxPoint(r.x + 8, r.y + r.height / 2));
    };
    // Double click opens 新闻 and loads its children.
    EXPECT_TRUE(SimPointTo(m_sim, rowPoint(groups[0])));
    EXPECT_TRUE(SimInput(wxEVT_LEFT_UP, [&] { m_sim.MouseDblClick(); }, 2));
    EXPECT_TRUE(tree->IsExpanded(groups[0]));
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(tree->GetChildCount(groups[0]), 3);
    Settle();
    // Up and Down stay with the tree although the main window takes every key.
    Click(rowPoint(groups[1]));
    Key(WXK_DOWN);
    EXPECT_EQ(tree->GetSelectedItem(), groups[2]);
    Key(WXK_UP);
    EXPECT_EQ(tree->GetSelectedItem(), groups[1]);
    Key(WXK_RIGHT);  // taken by the main window's table here
    EXPECT_FALSE(tree->IsExpanded(groups[1]));
    link.takesAll = false;
    Key(WXK_RIGHT);
    EXPECT_TRUE(tree->IsExpanded(groups[1]));
    EXPECT_EQ(loads, 2);
    Key(WXK_LEFT);
    EXPECT_FALSE(tree->IsExpanded(groups[1]));
    EXPECT_EQ(collapsed, 1);

    // Drag a feed of 新闻 onto 朋友: only feeds may move, onto groups only.
    HTREEITEM moved = 0, movedParent = 0;
    tree->m_canDragCallback = [&](CSkinTreeCtrl*, HTREEITEM i) {
        return tree->GetParentItem(i) != root && i != root ? 1 : 0;
    };
    tree->m_canDropCallback = [&](CSkinTreeCtrl*, HTREEITEM, HTREEITEM target) {
        return tree->GetParentItem(target) == root ? 1 : 0;
    };
    tree->m_movedCallback = [&](CSkinTreeCtrl*, HTREEITEM, HTREEITEM n, HTREEITEM p) {
        moved = n;
        movedParent = p;
    };
    const HTREEITEM feed = tree->GetChildItem(groups[0]);
    tree->SetItemBold(feed, true);
    tree->SetItemData(feed, 4242);
    Settle();
    EXPECT_TRUE(SimPointTo(m_sim, rowPoint(feed)));
    EXPECT_TRUE(SimInput(wxEVT_LEFT_DOWN, [&] { m_sim.MouseDown(); }));
    const wxPoint from = rowPoint(feed), to = rowPoint(groups[2]);
    for (int i = 1; i <= 8; ++i) EXPECT_TRUE(SimPointTo(m_sim, from + (to - from) * i / 8));
    EXPECT_TRUE(tree->IsDragging());
    EXPECT_EQ(tree->GetDropHilightItem(), groups[2]);
    EXPECT_TRUE(SimInput(wxEVT_LEFT_UP, [&] { m_sim.MouseUp(); }));
    ASSERT_NE(moved, 0u);
    EXPECT_EQ(movedParent, groups[2]);
    EXPECT_EQ(tree->GetParentItem(moved), groups[2]);
    EXPECT_EQ(tree->GetItemData(moved), 4242);
    EXPECT_TRUE(tree->GetItemBold(moved));
    EXPECT_EQ(tree->GetChildCount(groups[0]), 2);
    EXPECT_EQ(tree->GetSelectedItem(), moved);
    EXPECT_TRUE(tree->IsExpanded(groups[2]));
    Screenshot(m_frame, "tree.png");
}

TEST_F(ListTreeWindowTest, TreeListChecksAndEditsInPlace) {
    auto* tl = new CTreeListCtrl(m_panel, 1109, wxPoint(10, 10), wxSize(520, 300));
    tl->CreateParts();
    tl->InsertColumn(0, wxString::FromUTF8("标 题"), HDF_ALIGN_LEFT, 220);
    tl->InsertColumn(1, wxString::FromUTF8("作 者"), HDF_ALIGN_LEFT, 120);
    tl->InsertColumn(2, wxString::FromUTF8("描 述"), HDF_ALIGN_LEFT, 200);
    wxImageList checks(13, 13, true);
    checks.Add(wxBitmap(LoadResourceImage(326)), *wxWHITE);
    CCheckTreeCtrl* tree = tl->GetTree();
    tree->SetImageList(m_images);
    tree->SetStateImageList(&checks);
    const HTREEITEM root = tl->InsertItem("博客树", 0, 0);
    tree->SetCheckState(root, 0, TVIS_STATEIMAGEMASK, FALSE);
    const HTREEITEM folder = tl->InsertItem("新闻", 1, 1, root);
    std::vector<HTREEITEM> feeds;
    for (int i = 0; i < 3; ++i) {
        HTREEITEM f = tl->InsertItem("新闻博客 " + std::to_string(i), 3, 3, folder);
        tl->SetItemText(f, 1, "作者 " + std::to_string(i));
        tl->SetItemText(f, 2, "一个很长很长的描述文字，放不下的部分会被截掉");
        tl->SetItemId(f, 100 + i);
        feeds.push_back(f);
    }
    tl->SetItemId(folder, 9);
    tree->Expand(root, TVE_EXPAND);
    tree->Expand(folder, TVE_EXPAND);
    tl->RecalcLayout();
    ASSERT_TRUE(WaitLaidOut(m_frame));
    HTREEITEM found = 0;
    EXPECT_TRUE(tl->FindItemById(root, 9, &found));
    EXPECT_EQ(found, folder);
    EXPECT_FALSE(tl->FindItemById(root, 101, &found));  // leaves are not searched

    // A click on a box toggles it once; the folder shows its leaves' mix.
    wxRect label;
    ASSERT_TRUE(tree->GetItemRect(feeds[0], &label, true));
    const wxPoint box =
        tree->ClientToScreen(wxPoint(label.x - 16 - 3 - 8, label.y + label.height / 2));
    Click(box);
    EXPECT_EQ(tree->GetModel().GetCheck(feeds[0]), 3);
    EXPECT_EQ(tree->GetModel().GetCheck(folder), 2);
    Settle();
    Click(box);
    EXPECT_EQ(tree->GetModel().GetCheck(feeds[0]), 1);
    EXPECT_EQ(tree->GetModel().GetCheck(folder), 1);
    Settle();
    // Space toggles the selected leaf.
    Click(tree->ClientToScreen(wxPoint(label.x + 20, label.y + label.height / 2)));
    Key(' ');
    EXPECT_EQ(tree->GetModel().GetCheck(feeds[0]), 3);

    // A cell that cuts its text shows it whole in the row's tooltip; a cell
    // whose text fits shows none.
    {
        ASSERT_TRUE(tree->GetItemRect(feeds[1], &label, true));
        const int y = label.y + label.height / 2;
        const int description = tl->GetColumnWidth(0) + tl->GetColumnWidth(1) + 20;
        EXPECT_EQ(tree->GetCutTextAt(wxPoint(description, y)).utf8_string(),
                  "一个很长很长的描述文字，放不下的部分会被截掉");
        EXPECT_EQ(tree->GetCutTextAt(wxPoint(tl->GetColumnWidth(0) + 20, y)), wxString());
        EXPECT_EQ(tree->GetCutTextAt(wxPoint(label.x + 4, y)), wxString());
        wxMouseEvent move(wxEVT_MOTION);
        move.SetPosition(wxPoint(description, y));
        tree->GetEventHandler()->ProcessEvent(move);
        EXPECT_EQ(tree->GetToolTipText().utf8_string(),
                  "一个很长很长的描述文字，放不下的部分会被截掉");
        move.SetPosition(wxPoint(label.x + 4, y));
        tree->GetEventHandler()->ProcessEvent(move);
        EXPECT_EQ(tree->GetToolTipText(), wxString());
        ASSERT_TRUE(tree->GetItemRect(feeds[0], &label, true));
    }

    // Editing in place: Enter commits, and so does losing the focus.
    std::vector<std::string> done;
    m_panel->Bind(wxEVT_TREELIST_EDIT_DONE, [&](wxCommandEvent& e) {
        done.push_back(e.GetString().utf8_string());
        tl->SetItemText(static_cast<HTREEITEM>(e.GetExtraLong()), 0, done.back());
    });
    tl->EditItem(feeds[1]);
    ASSERT_TRUE(RunEventLoopUntil([&] { return tl->IsEditing(); }));
    m_sim.Text("  new name ");
    ASSERT_TRUE(RunEventLoopUntil([&] { return tl->GetEdit()->GetValue() == "  new name "; }))
        << tl->GetEdit()->GetValue();
    Key(WXK_RETURN);
    ASSERT_TRUE(RunEventLoopUntil([&] { return done.size() == 1; }));
    EXPECT_FALSE(tl->IsEditing());
    tl->EditItem(feeds[2]);
    ASSERT_TRUE(RunEventLoopUntil([&] { return tl->IsEditing(); }));
    tl->GetEdit()->ChangeValue(wxString::FromUTF8("改名"));
    Settle();
    Click(tree->ClientToScreen(wxPoint(label.x + 20, label.y + label.height / 2)));
    ASSERT_TRUE(RunEventLoopUntil([&] { return done.size() == 2; }));
    EXPECT_EQ(tl->GetItemText(feeds[2], 0), "改名");
    EXPECT_EQ(tl->GetItemText(feeds[2], 1), "作者 2");
    // The edit opens with the row's text selected, so typing replaced it; the
    // text handed on is what was typed, trimmed.
    EXPECT_EQ(done[0], "new name");
    EXPECT_EQ(tl->GetItemText(feeds[1], 0), "new name");

    // A move keeps the record; a row with children does not move.
    const HTREEITEM other = tl->InsertItem("技术", 1, 1, root);
    EXPECT_EQ(tl->MoveItem(folder, other, TVI_LAST), 0u);
    const HTREEITEM movedFeed = tl->MoveItem(feeds[2], other, TVI_LAST);
    ASSERT_NE(movedFeed, 0u);
    EXPECT_EQ(tl->GetItemId(movedFeed), 102);
    EXPECT_EQ(tl->GetItemText(movedFeed, 0), "改名");
    tree->Expand(other, TVE_EXPAND);
    tree->SelectItem(feeds[0]);
    Screenshot(m_frame, "treelist.png");
    // The boxes' pictures go with this test; a later paint draws none.
    tree->SetStateImageList(nullptr);
}

TEST_F(ListTreeWindowTest, TreeComboPicksAFolder) {
    auto* combo = new CTreeComboBox(m_panel, 1200, wxPoint(20, 20), wxSize(240, 24));
    combo->LoadTree(
        "<?xml version=\"1.0\">\r\n<root>\r\n<folder name=\"博客树\" id=\"0\">\r\n"
        "<folder name=\"新闻\" id=\"5\">\r\n<item name=\"pid=3\" id=\"12\" />\r\n"
        "</folder>\r\n<item name=\"朋友\" id=\"7\" />\r\n</folder>\r\n</root>",
        229);
    combo->AcceptTreeSelection();
    EXPECT_EQ(combo->GetText(), wxString::FromUTF8("博客树"));
    ASSERT_NE(combo->GetSelectedNode(), nullptr);
    EXPECT_EQ(combo->GetSelectedNode()->GetAttribute("id"), "0");
    ASSERT_TRUE(WaitLaidOut(m_frame));
    Click(combo->ClientToScreen(wxPoint(230, 12)), wxMOUSE_BTN_LEFT, false);
    ASSERT_TRUE(RunEventLoopUntil([&] { return combo->IsDroppedDown(); }, 2000));
    CTreeComboTree* tree = combo->GetTree();
    ASSERT_TRUE(WaitLaidOut(tree));
    HTREEITEM news = tree->GetChildItem(tree->GetRootItem());
    tree->Expand(news, TVE_EXPAND);
    const HTREEITEM pid = tree->GetChildItem(news);
    ASSERT_TRUE(WaitLaidOut(tree));
    wxRect r;
    ASSERT_TRUE(tree->GetItemRect(pid, &r, true));
    Click(tree->ClientToScreen(wxPoint(r.x + 10, r.y + r.height / 2)), wxMOUSE_BTN_LEFT, false);
    ASSERT_TRUE(RunEventLoopUntil([&] { return !combo->IsDroppedDown(); }, 2000));
    EXPECT_EQ(combo->GetText(), "pid=3");
    EXPECT_EQ(combo->GetSelectedNode()->GetAttribute("id"), "12");
}

TEST_F(ListTreeWindowTest, VerticalBarFollowsARichEdit) {
    // The program's rich edit, which asks for no upside-down repaint when
    // text lands below its view.
    auto* edit = new CEmoticonRichEdit(m_panel, 2000, wxRE_MULTILINE);
    edit->SetSize(20, 20, 300, 160);
    auto* bar = new CVerticleScrollWnd;
    ASSERT_TRUE(bar->Create(m_panel));
    bar->AttachTo(edit);
    ASSERT_TRUE(WaitLaidOut(m_frame));
    EXPECT_FALSE(bar->IsShown());  // the text fits
    for (int i = 0; i < 60; ++i)
        edit->WriteText(wxString::Format(wxString::FromUTF8("第 %d 行\n"), i));
    edit->ShowPosition(0);
    ASSERT_TRUE(RunEventLoopUntil([&] { return bar->IsShown(); }, 3000));
    const wxRect br = bar->GetRect(), er = edit->GetRect();
    EXPECT_EQ(br.GetRight(), er.GetRight());
    EXPECT_EQ(br.height, er.height - (edit->GetBorder() != wxBORDER_NONE ? 4 : 0));
    const CScrollInfo si = CVerticleScrollWnd::ReadScrollInfo(edit);
    const int before = si.nPos;
    for (int i = 0; i < 5; ++i) Click(bar->ClientToScreen(wxPoint(6, bar->GetClientSize().y - 8)));
    EXPECT_GT(CVerticleScrollWnd::ReadScrollInfo(edit).nPos, before);
    // The thumb follows: it left the top of the track.
    EXPECT_TRUE(RunEventLoopUntil([&] { return bar->GetPartRect(VSW_PART_THUMB).top > 26; }));
    EXPECT_GT(bar->GetPartRect(VSW_PART_THUMB).top, 26);
    // Once shown it stays, even when the text shrinks.
    edit->Clear();
    EXPECT_TRUE(WaitLaidOut(m_frame));
    EXPECT_TRUE(bar->IsShown());
}

}  // namespace
