// The settings window ("系统设置"): a modal, rounded, resizable window that
// is dragged by its body and sized by its grip. A row of large buttons on
// top picks one of three pages, which slides down into the page area; "保存
// 设置" stores the basic and the network settings. The pages work on copies
// of the texts: nothing reaches the settings before the save.
#pragma once

#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <string>

#include "controls/skin/backgroundprovider.h"
#include "mainwnd/dialogs/settingsmodel.h"
#include "platform/wintypes.h"

class CDataStore;

class wxTextCtrl;
class CFlatButton;
class CHtmlStatic;
class CToggleBitmapButton;
class CColorGroupBox;
class COtherSettingsPage;

// The base of the pages: a child panel that slides down onto its target.
class CSettingsPage : public wxPanel {
public:
    static constexpr int kSlideStep = 10;
    static constexpr int kSlidePeriodMs = 10;
    CSettingsPage(wxWindow* parent, UINT templateId);

    // Places the page one page height above the target, shows it and lets
    // the timer move it down by the step until it lands on the target.
    void SlideIn(const wxRect& target);
    bool IsSliding() const { return m_timer.IsRunning(); }
    // One step of the slide (the timer's tick).
    void SlideStep();
    virtual BOOL Apply() { return TRUE; }
    // A rectangle of the page's template in dialog units, in pixels.
    wxRect DialogRect(int x, int y, int cx, int cy) const;
    // A label in the pages' style (blue, size 0).
    CHtmlStatic* AddLabel(UINT id, const std::string& text, const wxRect& rect);
    CToggleBitmapButton* AddSwitch(UINT id, const std::string& text, const wxRect& rect);

    UINT GetTemplateId() const { return m_nTemplateId; }

private:
    void OnPaint(wxPaintEvent&);
    UINT m_nTemplateId;
    wxRect m_target, m_current;
    wxTimer m_timer;
};

class CBasicSettingsPage : public CSettingsPage {
public:
    // Shows the basic settings as they are.
    CBasicSettingsPage(wxWindow* parent, const CBaseSettings& settings);
    CBasicSettingsInput GetInput() const;
    // Shows the red warning when the download folder's files cannot carry
    // extended attributes; keeps it as it is when that cannot be told.
    void CheckDownloadDrive();
    bool IsDriveWarningShown() const;

    wxTextCtrl *m_minutes, *m_seconds, *m_favorites, *m_downloads;
    CToggleBitmapButton *m_confirmDelete, *m_showStyle;
    CHtmlStatic* m_warning;

private:
    void Browse(wxTextCtrl* edit, const char* title, bool downloads);
};

class CNetworkSettingsPage : public CSettingsPage {
public:
    // Shows the network settings as they are.
    CNetworkSettingsPage(wxWindow* parent, const CNetworkSettings& settings);
    CNetworkSettingsInput GetInput() const;
    // The user and password edits follow the switch.
    void OnAuthCheck();

    wxTextCtrl *m_server, *m_user, *m_password;
    CToggleBitmapButton* m_auth;
    CColorGroupBox* m_frame;
};

// A program icon of the settings window at size x size.
wxBitmap SettingsIcon(UINT id, int size);

class CSettingsDlg : public wxDialog, public IBackgroundProvider {
public:
    static constexpr UINT kTemplateId = 208;
    enum EPage { kBasicPage, kNetworkPage, kOtherPage };
    static wxSize MinimumSize() { return {460, 355}; }

    // The settings the window shows and, after a save, changes; they outlive
    // the window. The other page downloads styles into styleDir. caption:
    // of the window's message boxes (CAppContext::strCaption).
    CSettingsDlg(wxWindow* parent, CDataStore& store, CProgramSettings& settings,
                 std::string styleDir, std::string caption = {});
    ~CSettingsDlg() override;

    // "保存设置": the basic page, then (when it worked) the network page;
    // shows "保存成功!" or "保存失败!". TRUE when both were stored.
    BOOL OnSave();
    void ShowPage(EPage page);
    EPage GetShownPage() const { return m_shown; }
    CSettingsPage* GetPage(EPage page) const;
    CBasicSettingsPage* GetBasicPage() const { return m_basic; }
    CNetworkSettingsPage* GetNetworkPage() const { return m_network; }
    COtherSettingsPage* GetOtherPage() const { return m_other; }
    // Back to the size the window opened with.
    void OnRestore();
    const wxSize& GetInitialClientSize() const { return m_initialClient; }

    void PaintBackground(wxDC& dc, const wxRect& rect) override;

private:
    void OnPaint(wxPaintEvent&);
    void OnSize(wxSizeEvent&);
    void OnLeftDown(wxMouseEvent&);
    void OnMotion(wxMouseEvent&);
    void HidePages();
    void PaintSkin(wxDC& dc);
    wxRect GripRect() const;

    CDataStore& m_store;
    CProgramSettings& m_settings;
    const std::string m_styleDir;
    const std::string m_caption;
    wxWindow* m_pageArea;
    CBasicSettingsPage* m_basic;
    CNetworkSettingsPage* m_network;
    COtherSettingsPage* m_other;
    EPage m_shown = kBasicPage;
    wxSize m_initialClient;
};
