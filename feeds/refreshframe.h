// What the feed engine's background refresh needs of the main window, and
// the main window's handlers of the refresh messages. The wx main frame
// derives from CRefreshFrameBase and provides the window parts (status bar,
// blog tree, new-items popup, message viewer); the headless tests do the
// same without a display.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/app/commands.h"
#include "core/settings/settings.h"
#include "feeds/idqueuehelper.h"
#include "feeds/refreshwork.h"
#include "platform/wintypes.h"

class CDataStore;

// The message viewer of the main window (filled in by the account client).
class IMessageViewer {
public:
    virtual ~IMessageViewer() = default;
    // Replaces the list of message ids (the message on display stays first
    // while the viewer is open); the current index becomes 1.
    virtual void SetMessageIds(const std::vector<int>& ids) = 0;
    // Fetches and shows message number index (from 1) when forced or while
    // the viewer is closed.
    virtual void ShowMessage(int index, BOOL force) = 0;
    // Centres the viewer, shows it, clears its closed flag and raises it.
    virtual void ShowOpened() = 0;
    // Whether the viewer is open on a file message (its title says "文件"),
    // whose page then owns the element a save asks for.
    virtual bool IsShowingFileMessage() const { return false; }
    // Saves the Base64 element of the file message's page to the path.
    virtual BOOL SaveFileMessage(const std::string& elementId, const std::string& path) {
        return FALSE;
    }
};

class IRefreshFrame {
public:
    virtual ~IRefreshFrame() = default;
    // Pane 0 of the status bar.
    virtual void SetStatusText(const std::string& text) = 0;
    // Rewrites the tree node of the feed or group (captions with counts,
    // busy image while the refresh queue runs it); recount: also the groups above.
    virtual void RefreshBlogNode(int id, BOOL recount) = 0;
    // Gives the feed's tree node the busy image (when it has one).
    virtual void SetBlogNodeBusy(int id) = 0;
    // The new-items popup: counts reset at each tick, items announced.
    virtual void ResetNewItemCounts() = 0;
    virtual void ShowNewItems(int feedId, int count) = 0;
    // Reloads the item list when it shows the feed's items in normal mode.
    virtual void ReloadItemsIfShown(int feedId) = 0;
    // Null while the frame has no viewer.
    virtual IMessageViewer* GetMessageViewer() = 0;
    // Plays a sound of the Data folder.
    virtual void PlayDataSound(const std::string& name) = 0;
    // A message poll has ended: failed or unusable (nothingNew false, its
    // warning follows), with new messages, or with none (nothingNew true).
    virtual void MessagePollEnded(bool nothingNew) {}
    // The threads and stores that keep the refresh off this thread; without
    // them every reply is read and stored in its handler.
    virtual CRefreshWork* GetRefreshWork() { return nullptr; }
    // The refresh queue whose entries the reply handlers finish; null while
    // the frame refreshes nothing.
    virtual CIDQueue_Helper* GetRefreshQueue() { return nullptr; }
    // The program's settings: the server and proxy the requests go through.
    virtual CProgramSettings& GetSettings() = 0;
    // The store the replies are written to.
    virtual CDataStore& GetStore() = 0;
};

// The main window's side of the refresh road: the handlers report to this
// frame itself. Its window must be the application's main window
// (GetAppMainWindow): requests are answered there.
class CRefreshFrameBase : public IRefreshFrame {
public:
    // store: the program's, which outlives the frame. settings: the
    // program's own, shared with what outlives the frame (the periodic jobs);
    // a frame made without them has fresh ones.
    explicit CRefreshFrameBase(CDataStore& store, std::shared_ptr<CProgramSettings> settings =
                                                      std::make_shared<CProgramSettings>())
        : m_store(store), m_settings(std::move(settings)) {}

    // WM_AUTO_REFRESH_BLOGS: queues the due feeds; 1, or -1 when the due
    // query fails.
    LRESULT OnAutoRefresh();
    // WM_REFRESH_BLOG: starts the owner POST and the feed GET of the feed; 1.
    LRESULT OnRefreshBlog(WPARAM feedId);
    // WM_ASYNC_REQUEST_DONE (with the reply) / WM_ASYNC_REQUEST_FAILED
    // (with the reason): 1.
    LRESULT OnRequestDone(WPARAM requestId, const std::string& text);
    LRESULT OnRequestFailed(WPARAM requestId, const std::string& reason);
    // WM_NEW_ITEMS_STORED: 0.
    LRESULT OnNewItems(WPARAM feedId, LPARAM count);

    // The manual refresh of a tree node (the selection's id for ID_REFRESH_SELECTED_BLOG, 0 for
    // every feed with ID_REFRESH_ALL_BLOGS): the feeds under it go to the serving end of
    // the queue in list order, ahead of every waiting feed, and the node is
    // remembered; a feed already waiting or running is not added again.
    // FALSE when the node's feeds cannot be listed.
    BOOL RefreshNode(int nodeId);
    // ID_STOP_REFRESH: the waiting entries of the last manually refreshed node leave
    // the queue (running ones finish); then there is no such node.
    void OnStopRefresh();
    // The node of the last manual refresh: -1 none, 0 all feeds, else an id.
    int GetLastRefreshedNode() const { return m_nLastRefreshedNode; }

    CRefreshWork* GetRefreshWork() override { return &m_work; }
    CIDQueue_Helper* GetRefreshQueue() override { return m_queue.get(); }
    // The queue for the periodic jobs, which may still run after the frame
    // is gone.
    std::shared_ptr<CIDQueue_Helper> SharedRefreshQueue() const { return m_queue; }
    CProgramSettings& GetSettings() override { return *m_settings; }
    CDataStore& GetStore() override { return m_store; }
    std::shared_ptr<CProgramSettings> SharedSettings() const { return m_settings; }

    // Routes the four messages above that carry no text, and the refresh
    // work's own (WM_FEED_DOCUMENT_READ, WM_FEED_STORE_SLICE,
    // WM_OWNER_PROFILE_FETCHED); FALSE for any other message.
    BOOL HandleRefreshMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Routes WM_ASYNC_REQUEST_DONE with its reply and WM_ASYNC_REQUEST_FAILED
    // with its reason; FALSE for any other message.
    BOOL HandleRefreshTextMessage(UINT msg, WPARAM wParam, const std::string& text,
                                  LRESULT* result);

private:
    CDataStore& m_store;
    std::shared_ptr<CProgramSettings> m_settings;
    int m_nLastRefreshedNode = -1;
    std::shared_ptr<CIDQueue_Helper> m_queue = std::make_shared<CIDQueue_Helper>();
    CRefreshWork m_work;
};
