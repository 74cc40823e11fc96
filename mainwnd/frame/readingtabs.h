// The tab row of the reading windows: a wxAuiNotebook whose tabs are painted
// by our own art as slanted property-page tabs with an icon and a caption
// (bold for the selected tab). The art records each tab's rectangle, so the
// row knows where a tab's icon lies. Clicks on the row:
//   - a left click on the icon of a tab that shows one (a feed page) asks to
//     subscribe to that page;
//   - a second left click on the same tab within the double-click time
//     closes it;
//   - a right click opens the tab menu over a tab (popup 8 of menu 258) or
//     the row's menu elsewhere (popup 9).
#pragma once

#include <wx/aui/auibook.h>
#include <wx/aui/tabart.h>
#include <wx/bitmap.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/app/commands.h"
#include "mainwnd/frame/readingtabmodel.h"
#include "platform/wintypes.h"

class wxMenu;

// The "关闭" command of the tab menu.
// The second press of a double click, as the tab row hears it.
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr size_t kTabMenuPopup = 8;
constexpr size_t kTabRowMenuPopup = 9;

class CReadingTabArt : public wxAuiGenericTabArt {
public:
    // Where a tab's body was last drawn, shared by every clone of the art
    // (each tab control of the notebook has its own clone).
    struct CTabPlace {
        wxWindow* ctrl = nullptr;
        wxRect body;  // L, T, R, B without the slant, in the control's pixels
    };
    using CPlaces = std::map<wxWindow*, CTabPlace>;

    CReadingTabArt();
    wxAuiTabArt* Clone() override;

    void DrawTab(wxDC& dc, wxWindow* wnd, const wxAuiNotebookPage& page, const wxRect& inRect,
                 int closeButtonState, wxRect* outTabRect, wxRect* outButtonRect,
                 int* xExtent) override;
    wxSize GetTabSize(wxDC& dc, wxWindow* wnd, const wxString& caption,
                      const wxBitmapBundle& bitmap, bool active, int closeButtonState,
                      int* xExtent) override;
    int GetBestTabCtrlSize(wxWindow* wnd, const wxAuiNotebookPageArray& pages,
                           const wxSize& requiredBmpSize) override;

    bool GetTabPlace(wxWindow* page, CTabPlace& place) const;
    void Forget(wxWindow* page) { m_places->erase(page); }

    static constexpr int kIconSize = 16;
    static constexpr int kMaxTabWidth = 240;

private:
    int TabHeight(wxDC& dc) const;

    std::shared_ptr<CPlaces> m_places;
};

class CReadingTabs : public wxAuiNotebook {
public:
    CReadingTabs(wxWindow* parent, wxWindowID id = wxID_ANY);
    ~CReadingTabs() override;

    // The tab image list (the feed-found animation's frames).
    void SetTabImages(std::vector<wxBitmap> images) { m_images = std::move(images); }
    size_t GetTabImageCount() const { return m_images.size(); }
    // -1 shows no icon.
    void SetTabImage(wxWindow* page, int image);
    int GetTabImage(wxWindow* page) const;
    // The body of the page's tab on the screen; false when not drawn.
    bool GetTabScreenRect(wxWindow* page, wxRect& rect) const;

    // What the row's clicks ask of its owner.
    std::function<void(wxWindow* page)> onSubscribe;  // the icon of a feed page
    std::function<void(wxWindow* page)> onClose;      // double click, "关闭"
    std::function<void(UINT id)> onCommand;           // any other menu command
    std::function<bool(UINT id)> isEnabled;           // the menus' enabling
    // Shows a menu at a point of the row and returns the chosen wx id
    // (wxID_NONE when cancelled); the toolkit's by default.
    std::function<int(wxMenu& menu, const wxPoint& at)> runMenu;

    // A press of the mouse at pt of a tab control (WM_LBUTTONDOWN,
    // WM_RBUTTONDOWN or WM_LBUTTONDBLCLK); TRUE when the row took it.
    BOOL OnTabMouse(wxAuiTabCtrl* ctrl, UINT button, const wxPoint& pt);
    CTabClickMemory& GetClickMemory() { return m_clicks; }
    // Every tab control of the row, for the tests.
    std::vector<wxAuiTabCtrl*> GetTabControls() const;

    bool DeletePage(size_t page) override;
    bool RemovePage(size_t page) override;

    // Binds the row's mouse handling to tab controls made since (the first
    // page and every split make one); runs on idle as well.
    void HookTabControls();

private:
    void Forget(wxWindow* page);
    // The menu over a tab (page) or the row (null) at a point of the screen.
    void ShowMenu(wxWindow* page, const wxPoint& screen);

    CReadingTabArt* m_art = nullptr;
    std::vector<wxBitmap> m_images;
    std::map<wxWindow*, int> m_imageOf;
    std::shared_ptr<std::set<wxWindow*>> m_hooked = std::make_shared<std::set<wxWindow*>>();
    CTabClickMemory m_clicks;
};

// The tab image list: the eleven frames of the feed-found animation.
std::vector<wxBitmap> MakeFeedTabImages();
