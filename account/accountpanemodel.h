// The account pane's decisions without windows: the server's link list, the
// commands of the function bar and which account commands are enabled, the
// avatar number checked against the image list, the placing of the user's
// picture in its frame, and the one-at-a-time download of the link tabs'
// icons.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/app/commands.h"
#include "platform/wintypes.h"

class CDownloadEngine;
class CNetworkSettings;

// One link page of the server ("/Server.aspx?op=2").
struct CAccountLink {
    int id = 0;
    std::string url;      // page path below the server address
    std::string icon;     // icon path below the server address
    std::string tooltip;  // UTF-8; empty when the Base64 text does not decode
};

// The tab strip holds tab 0 and at most this many link tabs.
inline constexpr size_t kMaxLinkTabs = 99;

// Reads the link list; FALSE when the reply is not the INFO document or has
// no ITEM. Items past kMaxLinkTabs are left out.
BOOL ParseLinkList(const std::string& reply, std::vector<CAccountLink>& links);
// Fetches and reads the list (may run on a worker thread).
BOOL RequestLinkList(const CNetworkSettings& net, std::vector<CAccountLink>& links);
// server + "/" + path, the "/" not doubled.
std::string LinkPageUrl(const std::string& server, const std::string& path);

// The function bar: icon, text and the command each item posts.
struct CAccountFunction {
    UINT icon;
    const char* text;
    UINT command;
};
inline constexpr CAccountFunction kAccountFunctions[8] = {{154, "登陆", ID_LOGON},
                                                          {207, "更新密码", ID_EDIT_PASSWORD},
                                                          {265, "博客发布", ID_PUBLISH_BLOG},
                                                          {155, "基本信息", ID_EDIT_BASIC_INFO},
                                                          {204, "个人图片", ID_EDIT_PICTURE},
                                                          {129, "详细信息", ID_EDIT_DETAILS},
                                                          {289, "多媒体", ID_EDIT_MEDIA},
                                                          {205, "属性", ID_MY_BLOG_PROPERTIES}};
// The commands that need a log-on.
inline constexpr UINT kNeedLogonCommands[11] = {
    ID_DOWNLOAD_BLOGS,     ID_UPLOAD_BLOGS, ID_DOWNLOAD_FAVORITES, ID_UPLOAD_FAVORITES,
    ID_EDIT_BASIC_INFO,    ID_EDIT_PICTURE, ID_EDIT_DETAILS,       ID_EDIT_PASSWORD,
    ID_MY_BLOG_PROPERTIES, ID_PUBLISH_BLOG, ID_EDIT_MEDIA};
bool IsNeedLogonCommand(UINT id);
// The main window's rule for those commands: enabled exactly while there is
// a log-on identifier. The log-on command itself is always enabled.
bool IsAccountCommandEnabled(UINT id, const std::string& logonGuid);

// The image-list index of an avatar number from the server, or -1 when the
// text is not a decimal number within the list.
int AvatarIndex(const std::string& pic, int imageCount);

// The user's picture centred in its frame: each offset at least 2, and the
// picture cut to the frame less 2 pixels on the right and 4 at the bottom.
struct CPictureRect {
    int x = 0, y = 0, width = 0, height = 0;
};
CPictureRect CentrePicture(int frameWidth, int frameHeight, int pictureWidth, int pictureHeight);

// The status panel's first line.
std::string StatusLine(const std::string& feedCount);
// "已登陆" / "未登陆".
std::string LogonStateText(const std::string& logonGuid);

// The link tabs' icons, fetched one after the other (tab 1 first), each only
// after the previous one has reported; a tab whose icon fails keeps its
// placeholder and the chain goes on. The pane drives it from its timer and
// the engine's messages.
class CLinkIconChain {
public:
    struct CSource {
        std::string server;
        BOOL proxyAuth = FALSE;
        std::string proxyUser, proxyPassword;
        std::string tempDir;  // with a trailing "/"
    };
    // setIcon(tab, file) gives a tab its downloaded icon; schedule(ms) asks
    // for OnTimer after that delay.
    CLinkIconChain(CDownloadEngine& engine, HWND owner,
                   std::function<void(int tab, const std::string& file)> setIcon,
                   std::function<void(int ms)> schedule);

    // Starts with tab 1 after 100 ms; icons[k - 1] is tab k's icon path.
    void Begin(const CSource& source, std::vector<std::string> icons);
    void OnTimer();
    // WM_DOWNLOAD_DONE / WM_DOWNLOAD_FAILED of the engine.
    void OnDone(LPARAM lParam);
    void OnFailed(LPARAM lParam);
    int GetNextIcon() const { return m_next; }
    bool IsRunning() const { return m_running; }
    // The file a tab's icon is kept in.
    std::string IconFile(int tab) const;

private:
    void Advance();

    CDownloadEngine& m_engine;
    HWND m_owner;
    std::function<void(int, const std::string&)> m_setIcon;
    std::function<void(int)> m_schedule;
    CSource m_source;
    std::vector<std::string> m_icons;
    int m_next = 1;
    bool m_running = false;
    bool m_waiting = false;
};
