// The tool's report list of contacts: a row window over a CContactListModel
// with a column header, a check box in each row, row and cell images, cells
// drawn as links (link colour, underlined, hand cursor) and column-4 cells
// whose text ends in "%" drawn as progress bars. A click on a link goes to
// the model, which opens it (the desktop's handler, never a shell) or, for
// "msn:", asks the contact source for a conversation.
#pragma once

#include <wx/cursor.h>
#include <wx/font.h>
#include <wx/imaglist.h>

#include "controls/skin/skinheaderctrl.h"
#include "controls/skin/skinrowwindow.h"
#include "importer/contactlistmodel.h"

class IContactSource;

// The progress bar's fill.
constexpr COLORREF kProgressFillColor = 0x00FF8000;  // RGB(0, 128, 255)

class CContactListCtrl : public CSkinRowWindow {
public:
    CContactListCtrl(wxWindow* parent, wxWindowID id, CContactListModel& model,
                     const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~CContactListCtrl() override;

    // Takes the model's columns into the header, makes the two fonts and
    // the bars.
    void Init();
    void SetImageList(wxImageList* images) { m_images = images; }
    void SetOpener(CContactListModel::Opener opener) { m_opener = std::move(opener); }
    void SetContactSource(IContactSource* source) { m_source = source; }
    CContactListModel& GetModel() { return m_model; }

    // The rectangle of a cell in client coordinates; column 0 without the
    // check box.
    wxRect GetCellRect(int row, int col) const;
    // The check box of a row.
    wxRect GetCheckRect(int row) const;
    // The row and column under a client point (-1 for none).
    int RowAt(const wxPoint& p) const { return RowFromPoint(p); }
    int ColumnAt(int x) const;
    // The link of the cell under a client point, null for none.
    CCellLink* LinkAt(const wxPoint& p, int* row = nullptr, int* col = nullptr) const;
    std::vector<int> GetColumnWidths() const;
    // The whole text of the cell under a client point when the cell cuts it,
    // else empty: the row's tooltip shows it.
    wxString GetCutTextAt(const wxPoint& p);
    CSkinHeaderCtrl* GetHeader() const { return m_header; }

    int GetRowCount() const override { return m_model.GetItemCount(); }

protected:
    int GetContentWidth() override;
    int GetRowsTop() const override;
    void DrawRow(wxDC& dc, int row, const wxRect& rect) override;

private:
    void DrawProgress(wxDC& dc, const wxRect& cell, const std::string& text);
    void OnLeftDown(wxMouseEvent& e);
    void OnMotion(wxMouseEvent& e);
    void OnModelChanged(int row);

    CContactListModel& m_model;
    CSkinHeaderCtrl* m_header = nullptr;
    wxImageList* m_images = nullptr;
    wxFont m_linkFont, m_plainFont;
    CContactListModel::Opener m_opener;
    IContactSource* m_source = nullptr;
    bool m_handCursor = false;
    wxString m_tip;
};
