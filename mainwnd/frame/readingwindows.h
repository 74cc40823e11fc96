// How the main frame hosts its reading views: each view sits in a reading
// window (a child frame) that is a page of the frame's centre tab row. The
// view's title becomes the tab caption and the document title, the active
// view's progress goes to the status bar, a page's new window becomes a new
// reading window, a page that closes itself closes its reading window, the
// feed-found animation steps the tab's icon, and visited web pages go to the
// history store.
#pragma once

#include <wx/timer.h>

#include <map>
#include <memory>

#include "core/storage/historystore.h"
#include "mainwnd/reading/quorvelview.h"

class wxWindow;
class CChildFrame;
class CMainFrame;
class CReadingTabs;

class CReadingWindows : public IReadingViewHost {
public:
    // tabs is the frame's tab row of reading windows.
    CReadingWindows(CMainFrame& frame, CReadingTabs* tabs);
    ~CReadingWindows() override;

    // A new reading window, its view set up as the first of the run (the
    // server's page) or a blank one; null when no web view can be made.
    CChildFrame* Open();
    // The reading window (tab page) that holds the view; null for none.
    wxWindow* WindowOf(CQuorvelView* view) const;
    // The store visited pages go to; another file for tests (empty: the
    // default file). The store opens at the first visit.
    void SetHistoryFile(const std::string& path) { m_historyFile = path; }

    // IReadingViewHost
    void OnViewTitleChanged(CQuorvelView* view, const std::string& title) override;
    void OnViewProgress(CQuorvelView* view, int progress) override;
    void OnViewStatusText(CQuorvelView* view, const std::string& text) override;
    void OnViewCloseRequest(CQuorvelView* view) override;
    CQuorvelView* OpenNewReadingView(CQuorvelView* opener) override;
    void NavigateFromPage(CQuorvelView* view, const std::string& url, BOOL newWindow) override;
    int GetViewTabImage(CQuorvelView* view) override;
    void SetViewTabImage(CQuorvelView* view, int image) override;
    bool GetViewTabRect(CQuorvelView* view, wxRect& screenRect) override;
    CHistoryStore* GetHistoryStore() override;
    std::string GetStyleFolder() override;
    std::string GetMessageCaption() override;
    void AddBlogFromPage(CQuorvelView* view, const std::string& url) override;
    void DownloadFromPage(CQuorvelView* view, const std::string& url, int itemId) override;
    void SaveElementFromPage(CQuorvelView* view, const std::string& elementId,
                             const std::string& defaultName) override;
    void CommandFromPage(CQuorvelView* view, UINT id) override;
    void SetItemReadFromPage(CQuorvelView* view, int itemId) override;
    void SetBlogReadFromPage(CQuorvelView* view, int feedId) override;
    void SetItemImportantFromPage(CQuorvelView* view, int itemId) override;
    void LocateItemFromPage(CQuorvelView* view, int itemId, BOOL newWindow) override;

private:
    CMainFrame& m_frame;
    CReadingTabs* m_tabs;
    bool m_firstOpened = false;
    // Starts the web process a moment after the first reading window
    // opened, once the frame is idle (see readingwebviews.h).
    wxTimer m_prewarm;
    std::string m_historyFile;
    std::unique_ptr<CHistoryStore> m_history;
    bool m_historyFailed = false;
};
