// The note editor: the logged-on user writes the rich-text note of the
// account (fonts, sizes, bold, italic, underline, colours, emoticons and
// pictures) and sends it to the account server. It opens with the note
// stored in tbl_User.mynote; after a successful send the new archive is
// stored there. A failed send keeps the dialog open with its content.
#pragma once

#include <wx/aui/auibar.h>
#include <wx/choice.h>
#include <wx/panel.h>

#include <functional>
#include <memory>
#include <string>

#include "account/usernoteupload.h"
#include "controls/buttons/flatbutton.h"
#include "controls/edits/emoticonpicker.h"
#include "controls/edits/emoticonrichedit.h"
#include "controls/pictures/gifanimator.h"
#include "controls/skin/skindialog.h"
#include "controls/skin/verticlescrollwnd.h"
#include "core/app/commands.h"
#include "core/settings/settings.h"
#include "core/storage/records.h"

class CDataStore;

constexpr UINT IDD_USER_NOTE = 213;
constexpr int IDC_NOTE_EDITOR = 104;
constexpr int IDC_NOTE_FRAME = 1043;
constexpr int IDR_NOTE_TOOLBAR = 227;
// The window ids of the two boxes (window ids stay below 32768).
constexpr int IDC_NOTE_FONT_NAME_BOX = 2857;
constexpr int IDC_NOTE_FONT_SIZE_BOX = 2858;
constexpr int ID_NOTE_COLOR_AUTOMATIC = 9498;
constexpr int ID_NOTE_MORE_COLORS = 9499;
// The colour entries of the colour menu: 108 + their index.
constexpr int ID_NOTE_COLOR_SELECTOR = 108;

class CUserNoteDialog : public CSkinDialog {
public:
    using MessageFn = std::function<void(wxWindow* owner, const std::string& text)>;
    // Asks for a picture file; empty when none is chosen.
    using PictureFileFn = std::function<std::string(wxWindow* owner)>;

    CUserNoteDialog(wxWindow* parent, CDataStore& store, const CProgramSettings& settings,
                    MessageFn message = {});
    ~CUserNoteDialog() override;

    BOOL OnInitDialog() override;
    // "修改": sends the note.
    void OnOK() override;

    void OnEmoticon();
    // The picker's answer: the index of the chosen item.
    void OnEmoticonSelected(int index);
    void OnEmoticonCancelled();
    void ApplyTextColor(COLORREF color);
    void SetPictureFileSource(PictureFileFn fn) { m_pictureFile = std::move(fn); }

    CEmoticonRichEdit* GetEditor() const { return m_editor; }
    CVerticleScrollWnd* GetScrollBar() const { return m_scrollBar; }
    wxAuiToolBar* GetToolBar() const { return m_toolbar; }
    CEmoticonPicker* GetPicker() const { return m_picker; }
    CFlatButton* GetOkButton() const { return m_ok; }
    const CUserInfo& GetUser() const { return m_user; }
    COLORREF GetTextColor() const { return m_textColor; }

private:
    void BuildToolBar();
    void LoadNote();
    void ShowMessage(const std::string& text);
    void OnUpdateUI(wxUpdateUIEvent& event);
    void OnFontChoice(wxCommandEvent& event);
    void OnSizeChoice(wxCommandEvent& event);
    void OnColorDropDown(wxAuiToolBarEvent& event);
    void UpdateColorTool();
    void ReleaseEmoticonTool();

    CDataStore& m_store;
    const CProgramSettings& m_settings;
    MessageFn m_message;
    PictureFileFn m_pictureFile;
    CFlatButton* m_ok = nullptr;
    CFlatButton* m_cancel = nullptr;
    wxAuiToolBar* m_toolbar = nullptr;
    wxChoice* m_fontChoice = nullptr;
    wxChoice* m_sizeChoice = nullptr;
    wxPanel* m_frame = nullptr;
    CEmoticonRichEdit* m_editor = nullptr;
    CVerticleScrollWnd* m_scrollBar = nullptr;
    CEmoticonPicker* m_picker = nullptr;
    CUserInfo m_user;
    COLORREF m_textColor = static_cast<COLORREF>(-1);
    std::unique_ptr<CGifAnimator> m_pAnimation;
    BOOL m_bAnimationLoaded = FALSE;
};

// The toolbar's own pictures (16 by 16): bold, italic and underline letters
// and the colour letter with its bar in the given colour.
wxBitmap MakeNoteToolBitmap(int command, COLORREF color = 0);
