// A flat, read-only drop-down list whose items are pictures (the avatar
// box of the profile dialog: one item per picture of the image list, item
// text "%d"). Items keep the order they were inserted in: item n shows
// picture n. The selected item is drawn on a red square.
#pragma once

#include <wx/bitmap.h>
#include <wx/odcombo.h>

#include <string>
#include <vector>

class CIconComboBox : public wxOwnerDrawnComboBox {
public:
    CIconComboBox(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize);

    // Inserts at pos (the end when pos is out of range) with the text "%d"
    // of its place; -1 for a picture that is not usable. Returns the index.
    int InsertIcon(int pos, const wxBitmap& icon);
    // Selects the item with that text, else the first item; nothing on an
    // empty list. Returns the selection (-1 when none).
    int SelectByText(const std::string& text);
    // Deletes the item with that text; FALSE when there is none.
    bool DeleteByText(const std::string& text);
    const wxBitmap& GetIcon(int index) const;
    // An item's height: the tallest picture plus 2.
    int ItemHeight() const { return m_itemHeight; }

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
    wxCoord OnMeasureItem(size_t item) const override { return m_itemHeight; }
    wxCoord OnMeasureItemWidth(size_t item) const override;

private:
    std::vector<wxBitmap> m_icons;
    int m_itemHeight = 36;
};
