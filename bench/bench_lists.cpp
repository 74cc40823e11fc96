// The report list and the tree at two sizes in one run: the time to fill
// them, to paint one screen and to scroll a page, at 100 rows and at 100,000
// (the tree at 100 and 10,000 nodes). Painting and scrolling must not grow
// with the number of rows: the large figures may be at most 1.5 times the
// small ones. Needs a display (run under xvfb-run).
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "controls/skin/skinlistctrl.h"
#include "controls/skin/skintreectrl.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(const std::function<void()>& f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The median of several runs, in milliseconds.
double Median(int runs, const std::function<void()>& f) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) t.push_back(Ms(f));
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

struct CFigures {
    double fill = 0, paint = 0, page = 0;
};

void Paint(CSkinRowWindow* w, wxMemoryDC& dc) {
    w->PaintTo(dc);
}

CFigures MeasureList(wxWindow* parent, int rows) {
    CFigures f;
    auto* list = new CSkinListCtrl(parent, wxID_ANY, wxPoint(0, 0), wxSize(800, 600));
    list->InsertColumn(0, " ", HDF_ALIGN_LEFT, 38);
    list->InsertColumn(1, " ", HDF_ALIGN_LEFT, 21);
    list->InsertColumn(2, wxString::FromUTF8("主题"), HDF_ALIGN_LEFT, 300);
    list->InsertColumn(3, wxString::FromUTF8("作者"), HDF_ALIGN_LEFT, 100);
    list->InsertColumn(4, wxString::FromUTF8("发布时间"), HDF_ALIGN_LEFT, 140);
    list->SetOwnerDrawFixed(true);
    f.fill = Ms([&] {
        for (int i = 0; i < rows; ++i) {
            const int r = list->InsertItem(i, i % 50 == 0 ? "今天 (3/50)" : " ", 1);
            list->SetItemData(r, i % 50 == 0 ? kGroupRowBold : i / 50);
            list->SetItemText(r, 2, "一篇日记的标题，长短不一 " + std::to_string(i));
            list->SetItemText(r, 3, "作者");
            list->SetItemText(r, 4, "2026-12-16 08:00:00");
        }
    });
    wxBitmap bmp(800, 600, 24);
    wxMemoryDC dc(bmp);
    Paint(list, dc);  // fonts and text caches warm
    f.paint = Median(15, [&] { Paint(list, dc); });
    // From the middle, so that each page is a page of new rows.
    list->SetTopIndex(rows / 2 - list->GetCountPerPage());
    f.page = Median(15, [&] {
        list->SkinScroll(wxVERTICAL, SB_PAGEDOWN, 0);
        Paint(list, dc);
    });
    dc.SelectObject(wxNullBitmap);
    list->Destroy();
    return f;
}

CFigures MeasureTree(wxWindow* parent, int nodes) {
    CFigures f;
    auto* tree = new CSkinTreeCtrl(parent, wxID_ANY, wxPoint(0, 0), wxSize(300, 600));
    const int perGroup = 100;
    f.fill = Ms([&] {
        const HTREEITEM root = tree->InsertItem("博客树", 0, 1);
        // Open from the start, as the blog pane fills it.
        tree->SetItemHasChildren(root, TRUE);
        tree->GetModel().SetExpanded(root, true);
        HTREEITEM group = 0;
        for (int i = 1; i < nodes; ++i) {
            if ((i - 1) % perGroup == 0) {
                group = tree->InsertItem("博客组 " + std::to_string(i / perGroup), 0, 1, root);
                continue;
            }
            tree->InsertItem("一个博客的名字 " + std::to_string(i), 3, 3, group);
        }
        // Every branch open: all the nodes are rows.
        for (HTREEITEM g = tree->GetChildItem(root); g; g = tree->GetNextSiblingItem(g))
            tree->GetModel().SetExpanded(g, true);
        tree->SetTopIndex(0);
    });
    wxBitmap bmp(300, 600, 24);
    wxMemoryDC dc(bmp);
    Paint(tree, dc);
    f.paint = Median(15, [&] { Paint(tree, dc); });
    tree->SetTopIndex(tree->GetRowCount() / 2 - tree->GetCountPerPage());
    f.page = Median(15, [&] {
        tree->SkinScroll(wxVERTICAL, SB_PAGEDOWN, 0);
        Paint(tree, dc);
    });
    dc.SelectObject(wxNullBitmap);
    tree->Destroy();
    return f;
}

bool Report(const char* what, int small, int large, const CFigures& a, const CFigures& b) {
    std::printf("%s, %d and %d rows (ms):\n", what, small, large);
    std::printf("  fill        %10.2f %10.2f\n", a.fill, b.fill);
    std::printf("  paint       %10.3f %10.3f   ratio %.2f\n", a.paint, b.paint, b.paint / a.paint);
    std::printf("  page scroll %10.3f %10.3f   ratio %.2f\n", a.page, b.page, b.page / a.page);
    return b.paint <= 1.5 * a.paint && b.page <= 1.5 * a.page;
}

}  // namespace

int main(int argc, char** argv) {
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "cannot start the wx application (is there a display?)\n");
        return 1;
    }
    int rc = 0;
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(840, 640));
        frame->Show();
        // A first round warms the toolkit's font and text caches; it is not shown.
        MeasureList(frame, 100);
        MeasureTree(frame, 100);
        const CFigures l1 = MeasureList(frame, 100), l2 = MeasureList(frame, 100000);
        const CFigures t1 = MeasureTree(frame, 100), t2 = MeasureTree(frame, 10000);
        const bool ok = Report("list", 100, 100000, l1, l2) & Report("tree", 100, 10000, t1, t2);
        std::printf("%s: painting and page scrolling stay within 1.5 times\n",
                    ok ? "met" : "NOT MET");
        rc = ok ? 0 : 2;
        frame->Destroy();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
