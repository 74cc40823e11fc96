// A frame that hosts reading views the way the main frame does: each view a
// page of a tab row, its caption, progress and tab image kept, new windows
// made as new pages and closing pages closed. It records what the views ask
// of it for the tests.
#pragma once

#include <wx/aui/auibook.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/imaglist.h>

#include <map>
#include <string>
#include <vector>

#include "commandname.h"
#include "core/storage/historystore.h"
#include "mainwnd/reading/quorvelview.h"
#include "testdatabase.h"

// Stands in for the main frame as host of the reading views. AddView makes each view a page of the
// notebook and hands it this frame as its host; the view then calls back through IReadingViewHost.
// Calls that change the tab row look the view up first and leave the row alone if it has no page
// there. Titles, images, closing and navigation take real effect, while other page requests are
// only written down for the tests to compare.
class CReadingTestFrame : public wxFrame, public IReadingViewHost {
public:
    // The views read the settings, which outlive the frame, and their
    // styles from styleDir.
    CReadingTestFrame(const CProgramSettings& settings, std::string styleDir)
        : wxFrame(nullptr, wxID_ANY, "Varnelle", wxPoint(0, 0), wxSize(1024, 720)),
          m_settings(settings),
          m_styleDir(std::move(styleDir)) {
        m_tabs = new wxAuiNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxAUI_NB_TOP | wxAUI_NB_TAB_MOVE | wxAUI_NB_CLOSE_ON_ACTIVE_TAB);
        // Eleven frames of the feed-found animation: a dot that grows.
        for (int i = 0; i <= 10; ++i) {
            wxBitmap bmp(16, 16);
            {
                // The inner scope ends the DC before the bitmap is stored: a bitmap should not be
                // used elsewhere while it is selected into a DC.
                wxMemoryDC dc(bmp);
                dc.SetBackground(*wxWHITE_BRUSH);
                dc.Clear();
                dc.SetBrush(wxBrush(wxColour(255, 140, 0)));
                dc.SetPen(*wxTRANSPARENT_PEN);
                // Integer division makes the radius grow every second frame: 2, 2, 3, 3 and so on
                // up to 7 for i = 10, which still fits the 16 pixel square around (8, 8).
                dc.DrawCircle(8, 8, 2 + i / 2);
            }
            m_images.push_back(bmp);
        }
    }

    CQuorvelView* AddView() {
        // The notebook is the parent and owns the view; callers must not delete it. The last
        // argument of AddPage selects the new page at once.
        auto* view = new CQuorvelView(m_tabs, TestStore(), m_settings, this);
        m_tabs->AddPage(view, wxString::FromUTF8("空白页"), true);
        return view;
    }
    size_t ViewCount() const { return m_tabs->GetPageCount(); }
    // Shows the view's page of the tab row, as a click on its tab does.
    void Select(CQuorvelView* view) { m_tabs->SetSelection(m_tabs->GetPageIndex(view)); }
    // The cast holds because AddView is the one place that adds pages, and it adds nothing but
    // CQuorvelView.
    CQuorvelView* ViewAt(size_t i) const { return static_cast<CQuorvelView*>(m_tabs->GetPage(i)); }
    // Empty for a view that has no page in the row.
    std::string TabCaption(CQuorvelView* view) const {
        const int i = m_tabs->GetPageIndex(view);
        return i < 0 ? std::string() : m_tabs->GetPageText(i).utf8_string();
    }

    // IReadingViewHost
    void OnViewTitleChanged(CQuorvelView* view, const std::string& title) override {
        const int i = m_tabs->GetPageIndex(view);
        if (i >= 0) m_tabs->SetPageText(i, wxString::FromUTF8(title));
    }
    void OnViewProgress(CQuorvelView* view, int progress) override {
        progress_[view].push_back(progress);
    }
    void OnViewCloseRequest(CQuorvelView* view) override {
        // Counted before the lookup, so a request from a view without a page is counted as well.
        // DeletePage destroys the view along with its page, so pointers to it must not be followed
        // afterwards.
        ++closeRequests;
        const int i = m_tabs->GetPageIndex(view);
        if (i >= 0) m_tabs->DeletePage(i);
    }
    CQuorvelView* OpenNewReadingView(CQuorvelView*) override { return AddView(); }
    void NavigateFromPage(CQuorvelView* view, const std::string& url, BOOL newWindow) override {
        // Recorded before navigating, as the url with "|new" or "|same". A new window becomes a
        // new, selected page and the asking view stays where it is.
        pageNavigations.push_back(url + (newWindow ? "|new" : "|same"));
        (newWindow ? AddView() : view)->Navigate(url);
    }
    int GetViewTabImage(CQuorvelView* view) override {
        auto it = m_tabImage.find(view);
        // -1 means that no image was ever set for this view.
        return it == m_tabImage.end() ? -1 : it->second;
    }
    void SetViewTabImage(CQuorvelView* view, int image) override {
        // The map keeps the latest image, imageSteps the whole sequence, and both are updated even
        // if the view has no page. An image from 0 to 10 is an index into m_images; a negative one
        // clears the tab's bitmap.
        m_tabImage[view] = image;
        imageSteps[view].push_back(image);
        const int i = m_tabs->GetPageIndex(view);
        if (i >= 0) m_tabs->SetPageBitmap(i, image < 0 ? wxBitmap() : m_images[image]);
    }
    bool GetViewTabRect(CQuorvelView* view, wxRect& rect) override {
        if (m_tabs->GetPageIndex(view) < 0) return false;
        const wxPoint origin = m_tabs->GetScreenPosition();
        // Not the view's own tab: any view in the row gets the same 120 pixel wide place at the
        // row's left end, with the real tab height. Only successful queries are counted.
        rect = wxRect(origin, wxSize(120, m_tabs->GetTabCtrlHeight()));
        ++tabRectQueries;
        return true;
    }
    void OnFeedBalloonShown(CQuorvelView*) override { ++balloons; }
    // What pages asked of the program, one text per request.
    void AddBlogFromPage(CQuorvelView*, const std::string& url) override {
        pageRequests.push_back("AddBlog|" + url);
    }
    void DownloadFromPage(CQuorvelView*, const std::string& url, int itemId) override {
        pageRequests.push_back("Download|" + url + "|" + std::to_string(itemId));
    }
    void SaveElementFromPage(CQuorvelView*, const std::string& id,
                             const std::string& name) override {
        pageRequests.push_back("Save|" + id + "|" + name);
    }
    void SetBlogReadFromPage(CQuorvelView*, int id) override {
        pageRequests.push_back("BlogRead|" + std::to_string(id));
    }
    void SetItemReadFromPage(CQuorvelView*, int id) override {
        pageRequests.push_back("ItemRead|" + std::to_string(id));
    }
    void SetItemImportantFromPage(CQuorvelView*, int id) override {
        pageRequests.push_back("ItemImportant|" + std::to_string(id));
    }
    void LocateItemFromPage(CQuorvelView*, int id, BOOL newWindow) override {
        pageRequests.push_back("Locate|" + std::to_string(id) + (newWindow ? "|new" : "|same"));
    }
    void CommandFromPage(CQuorvelView*, UINT id) override {
        pageRequests.push_back("Command|" + qvtest::CommandName(id));
    }
    // One list for all kinds of request, in order of arrival, so tests can check the order too. A
    // locate request for item 5 in a new window reads "Locate|5|new".
    std::vector<std::string> pageRequests;
    // Views get no history until a test opens the store below.
    CHistoryStore* GetHistoryStore() override { return history.IsOpen() ? &history : nullptr; }
    std::string GetStyleFolder() override { return m_styleDir; }

    // Indexing adds an empty list for a view that has reported nothing, so this is safe to call
    // for any view but cannot be const.
    const std::vector<int>& Progress(CQuorvelView* view) { return progress_[view]; }

    CHistoryStore history;
    int closeRequests = 0;
    int balloons = 0;
    int tabRectQueries = 0;
    std::vector<std::string> pageNavigations;
    // Entries outlast their view, as the pointer is only a key here, so the steps of a closed view
    // can still be read.
    std::map<CQuorvelView*, std::vector<int>> imageSteps;

private:
    const CProgramSettings& m_settings;
    const std::string m_styleDir;
    wxAuiNotebook* m_tabs;
    std::vector<wxBitmap> m_images;
    std::map<CQuorvelView*, int> m_tabImage;
    std::map<CQuorvelView*, std::vector<int>> progress_;
};
