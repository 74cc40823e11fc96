// The program's about box: its picture under water that the mouse
// disturbs, a gradient OK button, a link that thanks the toolkit the
// program is built on and one that writes to the program's support address.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <string>

#include "controls/art/dibsection.h"
#include "controls/pictures/waterripple.h"
#include "platform/wintypes.h"

class CGradientButton;
class CHyperLink;

constexpr UINT IDD_ABOUTBOX = 100;
constexpr UINT IDB_ABOUT_PICTURE = 220;  // 234 x 82
constexpr int IDC_LINK_KIT = 1018;
constexpr int IDC_LINK_MAIL = 1019;

class CAboutDlg : public wxDialog {
public:
    static constexpr int kTimerId = 1971;
    static constexpr int kFrameMs = 30;
    static constexpr const char* kToolkitSite = "https://www.wxwidgets.org/";
    static constexpr const char* kSupportMail = "support@quorvel.example";

    // The version is written on the picture under the program's name.
    explicit CAboutDlg(wxWindow* parent, const std::string& version = std::string());
    ~CAboutDlg() override;
    void EndModal(int retCode) override;
    bool Destroy() override;

    // Where a point of the picture lies in the water, whose rows count from
    // the bottom.
    static wxPoint PictureToWater(const wxPoint& p, int pictureHeight) {
        return wxPoint(p.x, pictureHeight - 1 - p.y);
    }
    wxRect GetPictureRect() const;
    bool IsAnimating() const { return m_timer.IsRunning(); }
    int GetFrameCount() const { return m_nFrames; }
    const CDibSection& GetSource() const { return m_dibSource; }
    const CDibSection& GetTarget() const { return m_dibTarget; }
    CWaterRipple& GetWater() { return m_water; }
    CGradientButton* GetOkButton() const { return m_btnOK; }
    CHyperLink* GetKitLink() const { return m_linkKit; }
    CHyperLink* GetMailLink() const { return m_linkMail; }

private:
    void OnTimer(wxTimerEvent&);
    void OnPaint(wxPaintEvent&);
    void OnMouse(wxMouseEvent&);
    void StopAnimation();

    CGradientButton* m_btnOK = nullptr;
    CDibSection m_dibSource;
    CDibSection m_dibTarget;
    CWaterRipple m_water;
    CHyperLink* m_linkKit = nullptr;
    CHyperLink* m_linkMail = nullptr;
    wxTimer m_timer;
    int m_nFrames = 0;
};
