/*
 * Holds the account pane's rules as plain functions, plus the chain that downloads the link tabs'
 * icons one by one. The functions keep no state, so the same input gives the same answer. The
 * chain is a small state machine: Begin asks for a timer call, OnTimer starts a download, and
 * OnDone or OnFailed moves to the next tab and asks for the timer again. It creates no thread or
 * timer itself and relies on its owner to deliver those calls.
 */
#include "account/accountpanemodel.h"

#include <algorithm>
#include <cstdio>

#include "core/settings/settings.h"
#include "core/text/texthelpers.h"
#include "core/transport/accountserver.h"
#include "core/transport/base64.h"
#include "core/xml/xmldocument.h"
#include "media/download/downloadengine.h"

// The output is cleared first, so FALSE goes with an empty list. An item is kept even when
// attributes are missing, and without a readable ID its id stays 0.
BOOL ParseLinkList(const std::string& reply, std::vector<CAccountLink>& links) {
    links.clear();
    CXmlDocument doc;
    if (!LoadInfoReply(reply, doc)) return FALSE;
    for (const CXmlNode& item : doc.selectNodes("/INFO/ITEM")) {
        if (links.size() >= kMaxLinkTabs) break;
        CAccountLink link;
        std::string text;
        if (CXmlDocument::GetNodeTextAt("./@ID", text, item)) link.id = std::atoi(text.c_str());
        CXmlDocument::GetNodeTextAt("./@URL", link.url, item);
        CXmlDocument::GetNodeTextAt("./@ICON", link.icon, item);
        std::string decoded;
        if (Base64DecodeGbkText(item.text(), decoded)) link.tooltip = decoded;
        links.push_back(std::move(link));
    }
    return links.empty() ? FALSE : TRUE;
}

BOOL RequestLinkList(const CNetworkSettings& net, std::vector<CAccountLink>& links) {
    std::string reply;
    if (!GetAccountRequest(net, kLinkPagesPath, reply)) {
        links.clear();
        return FALSE;
    }
    return ParseLinkList(reply, links);
}

// Strips slashes at the end of the server and at the start of the path, then joins them with one:
// "host/" and "//a.aspx" give "host/a.aspx". An empty path gives "host/".
std::string LinkPageUrl(const std::string& server, const std::string& path) {
    std::string base = server;
    while (!base.empty() && base.back() == '/') base.pop_back();
    size_t skip = 0;
    while (skip < path.size() && path[skip] == '/') ++skip;
    return base + "/" + path.substr(skip);
}

bool IsNeedLogonCommand(UINT id) {
    return std::find(std::begin(kNeedLogonCommands), std::end(kNeedLogonCommands), id) !=
           std::end(kNeedLogonCommands);
}

bool IsAccountCommandEnabled(UINT id, const std::string& logonGuid) {
    if (id == ID_LOGON) return true;
    // A command outside the list gets false even during a log-on, so this is no general test for
    // menu commands.
    return IsNeedLogonCommand(id) && !logonGuid.empty();
}

int AvatarIndex(const std::string& pic, int imageCount) {
    const std::string text = Trim(pic);
    // Six digits at most keep the value at or below 999999, so atoi cannot overflow. A sign fails
    // the digit test, so a negative index cannot come out.
    if (text.empty() || text.size() > 6 ||
        !std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return c >= '0' && c <= '9'; }))
        return -1;
    const int n = std::atoi(text.c_str());
    return n < imageCount ? n : -1;
}

// A picture larger than the frame is cut, not scaled: 100 by 100 in a 49 by 49 frame gives offset
// 2, width min(102, 47) - 2 = 45 and height min(102, 45) - 2 = 43.
CPictureRect CentrePicture(int frameWidth, int frameHeight, int pictureWidth, int pictureHeight) {
    CPictureRect r;
    r.x = std::max(2, (frameWidth - pictureWidth) / 2);
    r.y = std::max(2, (frameHeight - pictureHeight) / 2);
    r.width = std::max(0, std::min(r.x + pictureWidth, frameWidth - 2) - r.x);
    r.height = std::max(0, std::min(r.y + pictureHeight, frameHeight - 4) - r.y);
    return r;
}

std::string StatusLine(const std::string& feedCount) {
    if (feedCount.empty()) return "我的状态:";
    return "我的状态(聚合" + feedCount + "次):";
}

std::string LogonStateText(const std::string& logonGuid) {
    return logonGuid.empty() ? "未登陆" : "已登陆";
}

CLinkIconChain::CLinkIconChain(CDownloadEngine& engine, HWND owner,
                               std::function<void(int, const std::string&)> setIcon,
                               std::function<void(int)> schedule)
    : m_engine(engine),
      m_owner(owner),
      m_setIcon(std::move(setIcon)),
      m_schedule(std::move(schedule)) {}

std::string CLinkIconChain::IconFile(int tab) const {
    return m_source.tempDir + "Quorvel_Res_" + std::to_string(tab) + ".ico";
}

// Clearing m_waiting makes the chain ignore a report from an earlier run until OnTimer has started
// a new download. An empty list schedules nothing.
void CLinkIconChain::Begin(const CSource& source, std::vector<std::string> icons) {
    m_source = source;
    m_icons = std::move(icons);
    m_next = 1;
    m_waiting = false;
    m_running = !m_icons.empty();
    if (m_running) m_schedule(100);
}

// Starts the download for m_next, or ends the run once that passes the last icon: with 3 icons the
// call that finds 4 clears m_running. The m_waiting test keeps a stray timer call from starting a
// second download.
void CLinkIconChain::OnTimer() {
    if (!m_running || m_waiting) return;
    const int k = m_next;
    if (k > static_cast<int>(m_icons.size())) {
        m_running = false;
        return;
    }
    if (!m_engine.Init(m_owner, LinkPageUrl(m_source.server, m_icons[k - 1]), IconFile(k),
                       m_source.proxyAuth, m_source.proxyUser, m_source.proxyPassword) ||
        !m_engine.Start(TRUE)) {
        // A download that cannot start counts as failed, and the tab keeps its placeholder.
        Advance();
        return;
    }
    m_waiting = true;
}

// Goes on through the timer rather than by calling OnTimer, so a row of failing starts does not
// nest calls.
void CLinkIconChain::Advance() {
    m_waiting = false;
    ++m_next;
    m_schedule(100);
}

void CLinkIconChain::OnDone(LPARAM lParam) {
    if (!m_waiting || !m_engine.IsCurrentMessage(lParam)) return;
    const std::string file = IconFile(m_next);
    // The old icon goes first because rename does not replace an existing file on every platform.
    std::remove(file.c_str());
    // The finished download lies under the partial name; the tab gets its icon only once the file
    // has its final name.
    if (std::rename((file + DOWNLOAD_PARTIAL_SUFFIX).c_str(), file.c_str()) == 0 && m_setIcon)
        m_setIcon(m_next, file);
    // Must follow the icon call, since Advance changes m_next.
    Advance();
}

void CLinkIconChain::OnFailed(LPARAM lParam) {
    if (!m_waiting || !m_engine.IsCurrentMessage(lParam)) return;
    Advance();
}
