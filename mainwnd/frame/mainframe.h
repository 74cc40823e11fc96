// The reader's main window: the menu bar, the standard and browse tool bars,
// the docking panes (a tabbed group of blog channel, favourites and the KX
// box on the left, the item list on top), the reading windows in a tab row
// in the centre with the animated background while none is open, the status
// bar with its progress, icon, queue and logo panes, the tray icon, the
// balloon and the new-items popup. Every command runs through one command
// router behind its update rule. The close box and minimise hide the window
// to the tray (minimise only where the desktop has no tray); at exit with
// refreshes still running the window fades to grey.
#pragma once

#include <wx/accel.h>
#include <wx/aui/aui.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "controls/toolkit/wxdispatcher.h"
#include "core/app/appglobals.h"
#include "core/app/commands.h"
#include "core/settings/settings.h"
#include "feeds/refreshframe.h"
#include "mainwnd/app/plugintools.h"
#include "mainwnd/dialogs/fileexchange.h"
#include "mainwnd/frame/commandrouter.h"
#include "mainwnd/frame/mainframemodel.h"
#include "mainwnd/frame/statusprogress.h"
#include "mainwnd/panes/itemcommands.h"
#include "mainwnd/reading/quorvelview.h"
#include "platform/messages.h"
#include "platform/sharedlink.h"

class CDataStore;

class wxAuiNotebook;
class wxAuiToolBar;
class wxComboBox;
class wxMenu;
class wxDialog;
class wxSimplebook;
class wxStaticBitmap;
class wxTextCtrl;
class CAccountPane;
class CBalloonTip;
class CBrowserMenus;
class CLogonSessionCheck;
class CBlogChannelPane;
class CAddBlogRunner;
class CBlogItem;
class CChildFrame;
class CFavoritesPane;
class CItemListPane;
class CCollectionBox;
class ICollectionBoxHost;
class CMdiClient;
class CMediaDownloadDlg;
class CQuorvelView;
class CReadingWindows;
class CReadingTabs;
class CNewItemsNotifier;
class CTrayIcon;
class CStatusNotifierTray;
class CFocusReturn;

// Sent to the main window by the tray icon and by whoever wants the window
// back: wParam 0, lParam WM_LBUTTONDOWN shows and raises it, WM_RBUTTONDOWN
// opens the tray menu. The answer is 1.
constexpr UINT WM_TRAY_NOTIFY = 0x5F4;
// Posted by the backup and restore window; answered with 1 and ignored.
constexpr UINT WM_SERVER_TRANSFER_DONE = 0xFB9;

// Docking panes; the ids are also their commands and the string ids of
// their titles.
constexpr UINT IDW_BLOG_CHANNEL_PANE = ID_VIEW_BLOG_PANE;
constexpr UINT IDW_FAVORITES_PANE = ID_VIEW_FAV_PANE;
constexpr UINT IDW_ITEM_LIST_PANE = ID_VIEW_ITEM_LIST_PANE;
constexpr UINT IDW_ACCOUNT_PANE = ID_VIEW_ACCOUNT_PANE;

// The add-blog dialog as the frame needs it: run modally over the frame
// with an address filled in.
class IAddBlogDialog {
public:
    virtual ~IAddBlogDialog() = default;
    virtual int RunAddBlog(wxWindow* parent, const std::string& address) = 0;
};

class CMainFrame : public wxFrame,
                   public CWxMessageTarget,
                   public CRefreshFrameBase,
                   public IReadingViewHost {
public:
    // Makes the window of a pane's page when the page is first shown.
    using PaneFactory = std::function<wxWindow*(wxWindow* parent)>;

    // store: the program's, which outlives the frame; the frame hands it to
    // the windows, models and dialogs that read or write the database.
    // settings: the program's, shared with the periodic jobs and passed to
    // every window and request that reads them; a frame made without them
    // has fresh ones. app: the folders and resources the application object
    // prepared, which the frame passes on to its windows; a frame made
    // without it has none (no styles folder, no glyph table).
    explicit CMainFrame(
        CDataStore& store,
        std::shared_ptr<CProgramSettings> settings = std::make_shared<CProgramSettings>(),
        std::shared_ptr<const CAppContext> app = std::make_shared<CAppContext>());
    ~CMainFrame() override;

    // Creates the window from resource id: caption, menu bar, tool bars,
    // panes, status bar, the reading area, tray icon, balloon and popup,
    // the running-instance mark and the shared-memory link. FALSE when the
    // window, its status bar or a tool bar cannot be made.
    BOOL LoadFrame(UINT resourceId);
    // Loads accelerator table id into the frame and into m_hAccelTable.
    BOOL LoadAccelTable(UINT id);

    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnTextMessage(UINT msg, WPARAM wParam, const std::string& text) override;

    // Handler of "QuorvelSharedMsg": serves the request in the shared block.
    // Returns 1.
    LRESULT OnSharedMemRequest(WPARAM wParam, LPARAM lParam);
    // Serves one request written into the block by the process peerPid.
    void ServeSharedMemRequest(SHARED_LINK_BLOCK& block, DWORD peerPid);
    // Plug-in tools this program started and that still run; only they may
    // ask for the log-on identifier.
    void AddStartedTool(DWORD pid) { m_startedTools.Add(pid); }
    bool IsStartedTool(DWORD pid) const { return m_startedTools.Contains(pid); }

    // The "工具箱" menu's tools (mainframetools.cpp): the programs of the
    // PlugIn folder (the program folder's unless another is set), listed
    // after the menu's fixed items each time it opens, with the commands
    // 3115 to 3151. Choosing one starts it (OnToolSelected gives its process
    // id, 0 when it did not start).
    void SetPlugInFolder(const std::string& folder);
    std::string GetPlugInFolder() const;
    wxMenu* GetToolsMenu() const;
    void RebuildToolsMenu();
    const std::vector<CPlugInTool>& GetPlugInTools() const { return m_tools; }
    DWORD OnToolSelected(UINT id);

    // The new-items popup (mainframenotifier.cpp). A click leads to the feed
    // of its last announcement: the window comes back and the feed is
    // selected in the blog tree, its groups opened on the way.
    void OnNotifierClicked();

    using wxFrame::SetStatusText;
    // Puts the text into status pane 0 and repaints it at once.
    void SetStatusText(const std::string& text) override;

    // The refresh road's view of the frame (the blog tree, the item list and
    // the new-items popup fill these in).
    void RefreshBlogNode(int id, BOOL recount) override;
    void SetBlogNodeBusy(int id) override;
    void ResetNewItemCounts() override;
    void ShowNewItems(int feedId, int count) override;
    void ReloadItemsIfShown(int feedId) override;
    IMessageViewer* GetMessageViewer() override { return m_pMessageViewer; }
    void PlayDataSound(const std::string& name) override;
    // After 接收留言: a poll that found nothing says so in the status bar.
    void MessagePollEnded(bool nothingNew) override;
    // The message viewer window, made by the account client; null until then.
    void SetMessageViewer(IMessageViewer* viewer) { m_pMessageViewer = viewer; }

    // Reading windows. They are pages of the centre tab row: a reading
    // window is made with GetReadingWindowParent() as its parent and added
    // with AddReadingWindow; closing its tab (or destroying it) removes it.
    void Navigate(const std::string& address, BOOL newWindow);
    CQuorvelView* GetHtmlView(BOOL newWindow);
    CQuorvelView* GetActiveHtmlView() const;
    CChildFrame* NewReadingWindow();
    wxWindow* GetReadingWindowParent() const;
    void AddReadingWindow(wxWindow* page, const std::string& title, bool select = true);
    int GetReadingWindowCount() const;
    // The tab row while a reading window is open, the animated background
    // while none is (1 when one opened, 0 when one closed).
    void SwitchMdiBackground(BOOL opened);
    BOOL IsBackgroundShown() const;
    // The refresh ticks of the timer queue the frame has handled.
    unsigned GetRefreshTicks() const { return m_refreshTicks; }
    // The tab row of the reading windows.
    CReadingTabs* GetReadingTabs() const { return m_tabs; }
    // What a click on a feed page's tab icon opens; null opens nothing.
    void SetAddBlogDialog(IAddBlogDialog* dialog) { m_addBlog = dialog; }
    IAddBlogDialog* GetAddBlogDialog() const { return m_addBlog; }
    // The collection box on the desktop (made with the window).
    CCollectionBox* GetCollectionBox() const { return m_collectionBox; }
    // A download window for the address of an item (0 for none); it
    // deletes itself when closed.
    CMediaDownloadDlg* OpenDownloadWindow(const std::string& url, int itemId);

    // The reading views' tab captions, icons and places.
    void OnViewTitleChanged(CQuorvelView* view, const std::string& title) override;
    void OnViewStatusText(CQuorvelView* view, const std::string& text) override;
    int GetViewTabImage(CQuorvelView* view) override;
    void SetViewTabImage(CQuorvelView* view, int image) override;
    bool GetViewTabRect(CQuorvelView* view, wxRect& screenRect) override;
    std::string GetStyleFolder() override { return m_app->strStyleDir; }
    const CAppContext& GetAppContext() const { return *m_app; }
    // The caption of the program's message boxes (CAppContext::strCaption).
    std::string GetMessageCaption() override { return m_app->strCaption; }
    // Shows a dialog's text in the program's box over the dialog (which may
    // be a modeless one): what the frame hands its dialogs to tell the user.
    std::function<void(wxWindow* dialog, const std::string& text)> DialogMessenger() const;

    // The active reading view's load progress, 0 to 100, or -1 while it
    // is not loading; shown in the status bar's progress and icon panes.
    void SetActiveViewProgress(int percent);
    // How the reading views are hosted (their tabs, new windows, history).
    CReadingWindows* GetReadingWindows() const { return m_reading.get(); }

    // The item page of the templates in the active or a new reading view,
    // when RenderContent gave nothing: down.htm for an item with an
    // enclosure document, load.htm otherwise.
    void ShowItemPage(const std::string& link, BOOL newWindow, const std::string& title,
                      const std::string& description, const std::string& author,
                      const std::string& pubDate, int itemId, const std::string& myext);
    // The page of a local media file (media.htm with its summary properties).
    void ShowMediaPage(const std::string& path, BOOL newWindow);
    // Asks where to save (starting at the default file name), then saves the
    // Base64 element of the message viewer's file message when it shows
    // one, else of the active reading view's page.
    void SaveElementToFile(const std::string& elementId, const std::string& defaultName);

    // Runs a command through the router, as from the menu.
    void ExecuteCommand(int id);
    CCommandRouter& GetCommandRouter() { return m_router; }
    // The status-bar prompt of a command (its string's first line).
    static std::string GetCommandPrompt(UINT id);

    // Docking panes.
    void SetPaneFactory(UINT pane, PaneFactory factory);
    bool IsPaneOpen(UINT pane) const { return m_panes.IsOpen(pane); }
    bool IsPaneMade(UINT pane) const { return m_panes.IsMade(pane); }
    void TogglePane(UINT pane);
    // The page window of a pane (the pane's own window goes inside it).
    wxWindow* GetPanePage(UINT pane) const;
    // The blog channel pane's window; null until the pane is first shown.
    CBlogChannelPane* GetBlogChannelPane() const { return m_blogPane; }
    // The caption of a pane.
    void SetPaneCaption(UINT pane, const std::string& caption);

    // The item list pane's window; null until the pane is first shown.
    CItemListPane* GetItemListPane() const { return m_itemPane; }
    // One cell of the item list; FALSE while the favourites list is shown,
    // without the pane, or for a row past the end.
    BOOL GetItemListText(int row, int column, std::string& text) const;
    // The first selected row of the item list; -1 while the favourites list
    // is shown, without the pane, or with nothing selected.
    int GetSelectedItemIndex() const;
    // Runs the add-blog dialog with the address (white space trimmed).
    void AddBlogFromUrl(const std::string& address);
    // The refresh interval of the blog tree's selected feed or group.
    void OnBlogInterval();
    // A page's call on the item list: "SetItemRead", "SetItemImportmant" or
    // "LocateItem" (flag: in a new reading window); or on the blog tree:
    // "SetBlogRead" marks every item of that feed read after the user's
    // confirmation (a feed not in the tree: nothing).
    void ItemCallFromPage(const std::string& method, int itemId, BOOL flag);

    // The favourites pane (mainframefavorites.cpp): its window, null until
    // the pane is first shown; its branches built again from their stores.
    CFavoritesPane* GetFavoritesPane() const { return m_favPane; }
    void ReloadFavFolders();
    void ReloadWebFavorites();
    // The file dialog of the frame's saves and of the exchange dialogs it
    // opens; empty (the default) is the system's. Tests put their own.
    void SetFileChooser(CFileChooser chooser) { m_fileChooser = std::move(chooser); }
    // What an exchange dialog opened here works with: the frame's chooser
    // and the reloads of its favourites branches.
    CFileExchangeContext ExchangeContext();
    // The item commands (mainframeitems.cpp): the state their update rules
    // read, a search result shown flat in the item list, locating the
    // selected item's feed in the blog tree (its node selected without a
    // selection of the user's, so the list stays), and hiding read items.
    CItemCommandState GetItemCommandState() const;
    void ShowItemSearchResult(std::vector<CBlogItem>& items);
    void OnLocateItemBlog();
    void OnHideReadItems();
    // Runs a dialog that has no parent modally; FALSE when the frame went
    // while it ran (the exit command), when nothing may touch the frame.
    bool RunModalDialog(wxDialog& dlg);
    // The account pane's window; null until the pane is first shown.
    CAccountPane* GetAccountPane() const { return m_accountPane; }
    // ID_LOGON: the log-on dialog; after a log-on the account pane is refreshed.
    void OnLogon();
    // The account's dialogs (mainframeaccount.cpp): the backup and restore
    // windows (ID_DOWNLOAD_BLOGS, ID_UPLOAD_BLOGS, ID_DOWNLOAD_FAVORITES, ID_UPLOAD_FAVORITES), the
    // profile dialogs (ID_EDIT_BASIC_INFO, ID_EDIT_PICTURE, ID_EDIT_PASSWORD), the multimedia
    // dialog (ID_EDIT_MEDIA) and the publish dialog (ID_PUBLISH_BLOG), each enabled only while
    // logged on.
    void OnServerTransfer(int mode);
    void OnEditBasicInfo();
    void OnEditPicture();
    void OnChangePassword();
    void OnEditMultimedia();
    void OnPublishBlog();
    // The open publish dialog; null while none is open.
    wxWindow* GetPublishDialog() const { return m_publishDialog.get(); }

    // Hides the window to the tray as the close box and minimise do: where
    // the desktop has no tray it is minimised instead.
    void HideToTray();
    bool IsTrayAvailable() const;
    CTrayIcon* GetTrayIcon() const { return m_tray.get(); }
    // The tray as a StatusNotifier item, shown where a watcher takes it.
    CStatusNotifierTray* GetStatusNotifierTray() const { return m_statusNotifier.get(); }
    CBalloonTip* GetBalloonTip() const { return m_balloon; }
    CNewItemsNotifier* GetNotifier() const { return m_notifier; }
    // The tray menu (popup 2 of menu 258), shown at the cursor.
    void ShowTrayMenu();
    // Its entries' prompts, enabled and checked states as the commands'
    // rules give them now.
    void PrepareTrayMenu(wxMenu& menu);
    // That menu as the tray and the collection box show it: its items in the
    // state of their commands, with their prompts in the status bar.
    std::unique_ptr<wxMenu> MakeTrayMenu();

    // The grey fade of the exit: the window is taken once and an overlay
    // turns it grey over about five seconds (every 100 ms, 5 of 255).
    void StartGreyFade();
    int GetFadeCounter() const { return m_nFadeCounter; }
    bool IsFading() const { return m_fadeTimer.IsRunning(); }

    // Address box history (typed addresses).
    std::vector<std::string> GetAddressEntries() const;

    // The browser commands, the browse tool bar's boxes and menu buttons,
    // the offline switch and the menus filled when they open
    // (mainframebrowser.cpp).
    // 1 and Enter in the address box: opens the typed address in the
    // current reading view and puts it at the top of the history.
    void OnGo();
    // Enter in the search box: the web search in a new reading window.
    void OnSearchEnter();
    // ID_FULL_SCREEN: closes the four panes, or shows them again.
    void OnFullScreen();
    // ID_WORK_OFFLINE: the program's offline switch, kept across runs.
    void OnWorkOffline();
    // ID_BROWSER_REFRESH: the active view's page again, past every cache.
    void RefreshActiveView();
    // A link of the favourites menus, opened in the current reading view
    // (web addresses only).
    void OnFavoriteSelected(const std::string& url);
    // A style of the style menus: stored as the selected one, and the
    // active view shows its content in it.
    void OnStyleSelected(int styleId);
    // TRUE, with the reason in the status bar, while the program works
    // offline: no refresh starts then.
    BOOL RefuseRefreshWhileOffline();
    // The submenu a placeholder item (ID_WEB_FAVORITES_MENU, ID_FAV_FOLDERS_MENU, ID_STYLES_MENU)
    // stood for; null when the menu bar has none.
    wxMenu* GetDynamicMenu(UINT placeholder) const;
    // Fills that submenu as opening its menu does.
    void FillDynamicMenu(UINT placeholder, wxMenu* menu);
    // What the built menu items stand for.
    CBrowserMenus* GetBrowserMenus() const { return m_browserMenus.get(); }
    // Runs a built menu item (a link or a style) by its wx id.
    void OnBuiltMenuItem(int wxId);
    // The reading views of every tab.
    std::vector<CQuorvelView*> GetReadingViews() const;

    wxAcceleratorTable m_hAccelTable;

    // Flags read by the panes and popups.
    BOOL m_bShowNewItemPopup = TRUE;
    BOOL m_bHideReadItems = FALSE;
    BOOL m_bFullScreen = FALSE;
    int m_nTextSize = 2;
    // The page templates as read at creation.
    std::string m_strLoadTemplate, m_strMediaTemplate, m_strDownTemplate;

private:
    void CreateMenuBar();
    BOOL CreateToolBars();
    void CreatePanes();
    void CreateStatusPanes(BOOL create);
    void CreateReadingArea();
    void OnTabSubscribe(wxWindow* page);
    void CloseReadingWindow(wxWindow* page);
    void CreatePopups();
    void CreateStatusNotifierTray();
    void RegisterCommands();
    BOOL LoadTemplateFile(const std::string& path, std::string& text);
    void LayoutStatusPanes();
    void UpdateStatusPanes();
    void SizeAddressBox();
    // The status bar shows the prompt of the tool bar button or box under
    // the pointer (0: none, what stood there before comes back).
    void ShowToolPrompt(UINT cmd);
    void ShowPromptUnderPointer(wxWindow* control, UINT cmd);
    void MakePaneWindow(UINT pane);
    void ForwardToApp(UINT id);
    // The favourites pane's factory and the commands of the favourites and
    // the organisers (mainframefavorites.cpp).
    void InstallFavoritesPane();
    void RegisterFavoritesCommands();
    // The tools menu's and the new-items popup's commands
    // (mainframetools.cpp, mainframenotifier.cpp).
    void RegisterToolCommands();
    void OnToolsMenuOpen(wxMenuEvent& event);
    void OnToolsFolderTimer(wxTimerEvent& event);
    void RegisterNotifierCommands();
    // The blog information card and the note editor (mainframeblogcard.cpp).
    void RegisterBlogCardCommands();
    // The account functions' dialogs (mainframeaccount.cpp).
    void RegisterAccountCommands();
    // The item commands (mainframeitems.cpp); whether the key of an
    // accelerator-sent command belongs to the focused edit box or web view.
    void RegisterItemCommands();
    void ConnectFavouritesList(CFavoritesPane* pane);
    void ShowAcceleratorKeys(const std::vector<wxAcceleratorEntry>& entries);
    bool KeyStaysWithFocus(UINT id) const;
    wxWindow* MakeAccountPane(wxWindow* page);
    void StartLogonSessionCheck();
    void CreateMessageViewer();
    IReadingViewHost* SideViewHost();
    // The browser commands and the built menus (mainframebrowser.cpp).
    void RegisterBrowserCommands();
    void InstallBrowserMenus();
    void ShowToolBarMenu(UINT button);
    void SetFrameTextSize(int size);
    void OpenInOutsideBrowser();

    LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
    void OnClose(wxCloseEvent& event);
    void OnIconize(wxIconizeEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMenu(wxCommandEvent& event);
    void OnUpdateUI(wxUpdateUIEvent& event);
    void OnMenuHighlight(wxMenuEvent& event);
    void OnStatusTimer(wxTimerEvent& event);
    void OnFadeTimer(wxTimerEvent& event);
    void OnLeftPageChanged(wxAuiNotebookEvent& event);
    void OnTabClosed(wxAuiNotebookEvent& event);
    void OnPaneClose(wxAuiManagerEvent& event);
    // What the window's destruction undoes of its creation; runs once.
    void OnDestroyWindow();

    HWND m_hWnd = 0;  // kept after the handle is withdrawn, to undo the mark
    bool m_destroyed = false;
    bool m_closing = false;
    unsigned m_refreshTicks = 0;
    CStartedTools m_startedTools;
    std::string m_plugInFolder;
    std::vector<CPlugInTool> m_tools;
    wxTimer m_toolsFolderTimer;
    std::string m_toolsFolderStamp;
    IMessageViewer* m_pMessageViewer = nullptr;
    wxWindow* m_messageViewer = nullptr;  // the viewer this window made
    // The host of the web views outside the reading windows (the account
    // pane's link pages, the message viewer's page).
    std::unique_ptr<IReadingViewHost> m_sideViewHost;

    CCommandRouter m_router;
    wxAuiManager m_mgr;
    wxAuiToolBar* m_standardBar = nullptr;
    wxAuiToolBar* m_browseBar = nullptr;
    wxComboBox* m_addressBox = nullptr;
    wxTextCtrl* m_searchBox = nullptr;
    UINT m_toolPrompt = 0;

    wxAuiNotebook* m_leftGroup = nullptr;
    std::map<UINT, wxWindow*> m_panePages;
    std::map<UINT, PaneFactory> m_paneFactories;
    CPaneStates m_panes;
    CBlogChannelPane* m_blogPane = nullptr;
    CFavoritesPane* m_favPane = nullptr;
    CFileChooser m_fileChooser;
    std::shared_ptr<const CAppContext> m_app;
    CItemListPane* m_itemPane = nullptr;
    CAccountPane* m_accountPane = nullptr;
    std::unique_ptr<CLogonSessionCheck> m_sessionCheck;
    // 接收留言 asked for a poll whose end has not come yet.
    bool m_messagesAsked = false;
    wxWeakRef<wxWindow> m_publishDialog;

    wxSimplebook* m_centre = nullptr;
    CReadingTabs* m_tabs = nullptr;
    std::unique_ptr<CReadingWindows> m_reading;
    IAddBlogDialog* m_addBlog = nullptr;
    // The add-blog dialog the frame runs unless another is set; also what
    // the blog dialogs update the tree through.
    std::unique_ptr<CAddBlogRunner> m_blogDialogs;
    std::unique_ptr<ICollectionBoxHost> m_boxHost;
    CCollectionBox* m_collectionBox = nullptr;
    CMdiClient* m_background = nullptr;

    CStatusProgressBar* m_progress = nullptr;
    wxStaticBitmap* m_loadingIcon = nullptr;
    int m_activeProgress = -1;
    wxTimer m_statusTimer;

    std::unique_ptr<CTrayIcon> m_tray;
    std::unique_ptr<CStatusNotifierTray> m_statusNotifier;
    CBalloonTip* m_balloon = nullptr;
    BOOL m_bTrayBalloonShown = FALSE;
    CNewItemsNotifier* m_notifier = nullptr;

    wxTimer m_fadeTimer;
    int m_nFadeCounter = 0;
    wxWindow* m_fadeOverlay = nullptr;
    wxImage m_fadeOriginal;
    std::vector<unsigned char> m_fadeGray;
    wxBitmap m_fadeFrame;
    // After a modal dialog the focus comes back here (not to the collection
    // box, which the desktop may pick), or to the modal dialog still open.
    std::unique_ptr<CFocusReturn> m_focusReturn;

    struct CDynamicMenu {
        UINT kind;     // the placeholder's id
        wxMenu* menu;  // the submenu filled
        wxMenu* top;   // the menu of the bar whose opening fills it
    };
    std::vector<CDynamicMenu> m_dynamicMenus;
    std::unique_ptr<CBrowserMenus> m_browserMenus;
};
