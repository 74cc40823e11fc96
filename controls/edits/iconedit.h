// An edit box with a small picture inside its left edge; the text starts to
// the right of the picture. A frame holding the picture and a frameless text
// control, since a text control cannot move its own text rectangle here.
#pragma once

#include <wx/textctrl.h>
#include <wx/window.h>

#include "controls/skin/closebuttonstatic.h"
#include "platform/wintypes.h"

constexpr int IDC_ICONEDIT_PICTURE = 103;

class CIconEdit : public wxWindow {
public:
    // The frame line round the box, and the room the text keeps from the
    // picture.
    static constexpr int kFrame = 1;
    static constexpr int kGap = 4;

    CIconEdit();
    CIconEdit(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long textStyle = 0);
    ~CIconEdit() override;
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long textStyle = 0);

    // The picture shown in the left edge (also while the mouse is over it).
    void SetEditBitmap(UINT id);
    // Puts the text to the right of the picture.
    void UpdateTextRect();
    // Where the text starts for a picture of that width.
    static int TextStart(int imageWidth) { return kFrame + imageWidth + kGap; }

    wxString GetValue() const { return m_edit->GetValue(); }
    void SetValue(const wxString& text) { m_edit->ChangeValue(text); }
    wxTextCtrl* GetEdit() const { return m_edit; }
    CCloseButtonStatic* GetPicture() const { return m_picture; }
    bool SetFont(const wxFont& font) override;
    void SetFocus() override;
    bool AcceptsFocus() const override { return false; }

private:
    void OnPaint(wxPaintEvent&);
    void OnSize(wxSizeEvent&);

    wxTextCtrl* m_edit = nullptr;
    CCloseButtonStatic* m_picture = nullptr;
};
