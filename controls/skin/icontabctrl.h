// A skinned page container with a vertical strip of icon tabs along its left
// edge: each tab shows a 32 x 32 icon on a tab image, has a tooltip and owns
// one page window; a click on another tab shows its page and tells the
// parent (WM_ICONTAB_SELCHANGED). The frame around the pages is tiled from
// edge bitmaps.
//
// The decisions (tab rectangles, the hot and selected tab, which image a tab
// gets, the page area) are kept in CIconTabModel, which needs no display.
// Tabs live in vectors: any number of tabs, and an index out of range is
// refused everywhere.
#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

#include <string>
#include <vector>

#include "controls/pictures/gifplayer.h"
#include "platform/wintypes.h"

// One tab's record: a value and two texts whose meaning the owner chooses.
struct CIconTabItem {
    int data = 0;
    std::string first;
    std::string second;
};

class CIconTabModel {
public:
    enum class EImage { Normal, FirstNormal, Selected, Hot, FirstHot };

    // Replaces every tab: items, icons and pages start empty; tab 0 is
    // selected and none is hot.
    void SetTabCount(int count);
    int GetTabCount() const { return static_cast<int>(m_items.size()); }
    bool IsTab(int index) const { return index >= 0 && index < GetTabCount(); }
    // FALSE for an index out of range.
    BOOL SetTabItem(int index, const CIconTabItem& item);
    BOOL GetTabItem(int index, CIconTabItem& item) const;
    BOOL SetTabTooltip(int index, const std::string& text);
    std::string GetTabTooltip(int index) const;

    // The strip's tab width and one tab's height.
    void SetTabOrigin(int width, int height) {
        m_tabWidth = width;
        m_tabHeight = height;
    }
    int GetTabWidth() const { return m_tabWidth; }
    // (0, 2 + index x height) to (width, 2 + (index + 1) x height), worked out
    // when asked, so the order of the owner's calls does not matter.
    wxRect GetTabRect(int index) const;
    // The tab under the point, -1 when none.
    int HitTest(const wxPoint& p) const;

    int GetSelectedTab() const { return m_selected; }
    int GetHotTab() const { return m_hot; }
    // The mouse moved to p; TRUE when the hot tab changed.
    BOOL OnMouseMove(const wxPoint& p);
    // The mouse left the control; TRUE when a tab was hot.
    BOOL OnMouseLeave();
    // A click at p: TRUE when it selected another tab (which becomes hot).
    BOOL OnClick(const wxPoint& p);
    // The image a tab is drawn with.
    EImage ImageOf(int index) const;

    // Where the pages go in a client area of that size, inside the edges.
    wxRect PageArea(const wxSize& client, const wxSize& left, const wxSize& top,
                    const wxSize& right, const wxSize& bottom) const;

private:
    std::vector<CIconTabItem> m_items;
    std::vector<std::string> m_tooltips;
    int m_tabWidth = 32;
    int m_tabHeight = 48;
    int m_selected = 0;
    int m_hot = -1;
};

// Top-left corners of the copies that tile a bitmap of size tile over the
// rectangle (the last ones may reach past its right and bottom edges).
std::vector<wxPoint> TilePositions(const wxSize& tile, const wxRect& area);

class CIconTabCtrl : public wxWindow {
public:
    static constexpr COLORREF kTransparentColor = 0xF4DED4;

    CIconTabCtrl(wxWindow* parent, wxWindowID id);

    CIconTabModel& GetModel() { return m_model; }
    const CIconTabModel& GetModel() const { return m_model; }

    void SetTabCount(int count);
    BOOL SetTabItem(int index, const CIconTabItem& item) { return m_model.SetTabItem(index, item); }
    BOOL GetTabItem(int index, CIconTabItem& item) const { return m_model.GetTabItem(index, item); }
    // The icon of a tab (drawn 32 x 32); FALSE for a bad index or picture.
    BOOL SetTabIcon(int index, const wxBitmap& icon);
    // An icon file from outside: at most kMaxIconFileBytes, decoded as an
    // outside picture (gifplayer.h).
    BOOL SetTabIconFile(int index, const std::string& path);
    BOOL SetTabIconResource(int index, UINT id);
    const wxBitmap& GetTabIcon(int index) const;
    void SetTabOrigin(int width, int height);
    BOOL SetTabPage(int index, wxWindow* page);
    wxWindow* GetTabPage(int index) const;
    BOOL SetTabTooltip(int index, const std::string& text);
    int GetSelectedTab() const { return m_model.GetSelectedTab(); }
    int GetHotTab() const { return m_model.GetHotTab(); }

    void SetBackgroundBitmap(UINT id) { m_background = Load(id); }
    void SetTopBitmap(UINT id) { m_top = Load(id); }
    void SetBottomBitmap(UINT id) { m_bottom = Load(id); }
    void SetLeftBitmap(UINT id) { m_left = Load(id); }
    void SetRightBitmap(UINT id) { m_right = Load(id); }
    void SetTabBitmaps(UINT normal, UINT firstNormal, UINT selected, UINT hot, UINT firstHot);

    // Hides every other page, shows the selected tab's page, then tells the
    // parent; nothing when the selected tab has no page.
    void ShowSelectedPage();
    // The rectangle the pages are placed in.
    wxRect GetPageArea() const;

    // The mouse as the window receives it (also used by tests).
    void HandleMouseMove(const wxPoint& p);
    void HandleMouseLeave();
    void HandleClick(const wxPoint& p);

    static constexpr size_t kMaxIconFileBytes = 256 * 1024;
    static constexpr CPictureLimits kIconLimits = {kMaxIconFileBytes, CGifPlayer::kMaxSide,
                                                   CGifPlayer::kUserPictureLimits.maxPixels, 1,
                                                   CGifPlayer::kMaxGifPixels};

private:
    // At the display's scale.
    wxBitmap Load(UINT id) const;
    void OnPaint(wxPaintEvent&);
    void OnSize(wxSizeEvent&);
    void PlacePages();
    void UpdateTooltip();
    void Tile(wxDC& dc, const wxBitmap& bmp, const wxRect& area) const;
    void DrawTab(wxDC& dc, int index, const wxBitmap& image) const;

    CIconTabModel m_model;
    std::vector<wxBitmap> m_icons;
    std::vector<wxWindow*> m_pages;
    wxBitmap m_background, m_top, m_bottom, m_left, m_right;
    wxBitmap m_images[5];
};
