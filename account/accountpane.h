// The account pane ("KX功能箱"): at its top the user's status panel (picture,
// nickname, log-on state, number of published feeds); below it an icon tab
// strip whose first tab holds the eight account functions and whose further
// tabs show the account server's link pages in a browser, their icons
// fetched from the server one after the other.
//
// Every server request runs off the user-interface thread: the link list on
// a request thread, the icons on the HTTP download engine.
#pragma once

#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account/accountpanemodel.h"
#include "controls/buttons/flatbutton.h"
#include "controls/skin/icontabctrl.h"
#include "controls/toolkit/wxdispatcher.h"
#include "core/settings/settings.h"
#include "media/download/httpdownloadengine.h"

class CDataStore;

class CUserStatusPanel : public wxWindow {
public:
    static constexpr int kPanelHeight = 57;

    // The settings outlive the panel.
    CUserStatusPanel(wxWindow* parent, CDataStore& store, const CProgramSettings& settings,
                     wxWindowID id);
    // Reads the user's row and the log-on state again; RefreshAndRedraw also
    // repaints.
    void RefreshStatus();
    void RefreshAndRedraw();

    const std::string& GetNickname() const { return m_nickname; }
    const std::string& GetStateText() const { return m_state; }
    // The first line ("我的状态..."), read with the state: the count shows
    // only beside "已登陆", and both lines tell of the same moment.
    const std::string& GetStatusLine() const { return m_statusLine; }
    const wxBitmap& GetPicture() const { return m_picture; }
    // Where the picture is drawn inside its frame.
    wxRect GetPictureRect() const { return m_pictureRect; }

    // A stored picture is outside input: at most this many bytes, decoded by
    // the stock decoders only, and at most this many pixels a side.
    static constexpr size_t kMaxPictureBytes = 1u << 20;
    static constexpr int kMaxPictureSide = 1024;

private:
    void OnPaint(wxPaintEvent&);

    CDataStore& m_store;
    const CProgramSettings& m_settings;
    wxBitmap m_background, m_right, m_frame, m_picture;
    std::string m_nickname, m_state, m_statusLine;
    wxRect m_pictureRect;
};

class CAccountPane : public wxPanel, public CWxMessageTarget {
public:
    // The page that shows the link pages; navigate opens an address in it.
    struct CBrowser {
        std::function<wxWindow*(wxWindow* parent)> make;
        std::function<void(wxWindow* browser, const std::string& url)> navigate;
    };
    // How a function item's command reaches the main window (posted as
    // WM_COMMAND to the application's main window by default).
    using PostCommand = std::function<void(UINT id)>;

    // The settings outlive the pane. The link icons are downloaded into
    // tempDir (the program's temporary folder; empty: /tmp/).
    CAccountPane(wxWindow* parent, CDataStore& store, const CProgramSettings& settings,
                 std::string tempDir, CBrowser browser = {}, PostCommand post = {});
    ~CAccountPane() override;

    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnTextMessage(UINT msg, WPARAM wParam, const std::string& text) override;

    // After a log-on or a profile change.
    void UpdateUserPictureTab();
    void UpdateFunctionIcons();
    CUserStatusPanel* GetStatusPanel() const { return m_status; }
    // All three, as the main window calls them after a log-on.
    void RefreshAfterLogon();

    CIconTabCtrl* GetTabs() const { return m_tabs; }
    wxWindow* GetBrowser() const { return m_browser; }
    wxWindow* GetContainer() const { return m_container; }
    CFlatButton* GetFunctionButton(int index) const { return m_functions[index]; }
    bool AreFunctionIconsGrey() const { return m_iconsGrey; }
    int GetLinkCount() const { return static_cast<int>(m_links.size()); }
    bool IsLinkListPending() const { return m_linkListPending; }
    const CLinkIconChain& GetIconChain() const { return *m_chain; }
    // The address the browser was last sent to.
    const std::string& GetBrowserUrl() const { return m_browserUrl; }
    // A click on a function item.
    void OnFunction(int index);

private:
    void BuildLinkTabs(const std::vector<CAccountLink>& links);
    void OnTabSelected(wxCommandEvent&);
    void OnSize(wxSizeEvent&);
    void PlaceChildren();

    CDataStore& m_store;
    const CProgramSettings& m_settings;
    const std::string m_tempDir;
    CBrowser m_browserFns;
    PostCommand m_post;
    CUserStatusPanel* m_status = nullptr;
    CIconTabCtrl* m_tabs = nullptr;
    wxScrolledWindow* m_bar = nullptr;
    CFlatButton* m_functions[8] = {};
    wxPanel* m_container = nullptr;
    wxWindow* m_browser = nullptr;
    std::vector<CAccountLink> m_links;
    bool m_linkListPending = false;
    bool m_iconsGrey = true;
    std::string m_browserUrl;
    CHttpDownloadEngine m_engine;
    std::unique_ptr<CLinkIconChain> m_chain;
    wxTimer m_chainTimer;
};
