// The reader's main window, first form: the frame with its menu bar,
// accelerators and status bar, the reading windows in a tab row, the
// running-instance mark, the plug-ins' shared-memory requests and the tray
// restore message.
#pragma once

#include <wx/accel.h>
#include <wx/frame.h>

#include <cstddef>
#include <set>
#include <string>

#include "controls/wxdispatcher.h"
#include "feeds/refreshframe.h"
#include "platform/messages.h"
#include "platform/sharedlink.h"

class wxAuiNotebook;
class CChildFrame;
class CQuorvelView;

// Sent to the main window by the tray icon and by whoever wants the window
// back: wParam 0, lParam WM_LBUTTONDOWN shows and raises it.
constexpr UINT WM_TRAY_NOTIFY = 0x5F4;

class CMainFrame : public wxFrame, public CWxMessageTarget, public CRefreshFrameBase {
public:
    CMainFrame();
    ~CMainFrame() override;

    // Creates the window from resource id: caption, menu bar, status bar,
    // the tab row of reading windows, the running-instance mark and the
    // shared-memory link. FALSE when the window cannot be made.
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
    // Plug-in tools this program started; only they may ask for the log-on
    // identifier.
    void AddStartedTool(DWORD pid) { m_startedTools.insert(pid); }

    using wxFrame::SetStatusText;
    // Puts the text into status pane 0.
    void SetStatusText(const std::string& text) override;

    // The refresh road's view of the frame (the blog tree, the item list and
    // the new-items popup take their parts when they are built).
    void RefreshBlogNode(int id, BOOL recount) override;
    void SetBlogNodeBusy(int id) override;
    void ResetNewItemCounts() override;
    void ShowNewItems(int feedId, int count) override;
    void ReloadItemsIfShown(int feedId) override;
    IMessageViewer* GetMessageViewer() override { return m_pMessageViewer; }
    void PlayDataSound(const std::string& name) override;
    // The message viewer window, made by the account client; null until then.
    void SetMessageViewer(IMessageViewer* viewer) { m_pMessageViewer = viewer; }

    // Opens the address in the active reading window, or in a new one.
    void Navigate(const std::string& address, BOOL newWindow);
    CQuorvelView* GetHtmlView(BOOL newWindow);
    CQuorvelView* GetActiveHtmlView() const;
    // A new reading window (the new-document command).
    CChildFrame* NewReadingWindow();
    int GetReadingWindowCount() const;

    // Runs a command as if chosen from the menu (frame handlers first, then
    // the application's).
    void ExecuteCommand(int id);

    wxAcceleratorTable m_hAccelTable;

private:
    LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
    void OnClose(wxCloseEvent& event);
    void OnFileNew(wxCommandEvent& event);
    // What the window's destruction undoes of its creation; runs once.
    void OnDestroyWindow();

    HWND m_hWnd = 0;  // kept after the handle is withdrawn, to undo the mark
    bool m_destroyed = false;
    std::set<DWORD> m_startedTools;
    wxAuiNotebook* m_tabs = nullptr;
    IMessageViewer* m_pMessageViewer = nullptr;
};
