#include "account/logonsession.h"

#include "core/settings/settings.h"
#include "core/transport/accountserver.h"
#include "feeds/asynchttprequest.h"

namespace {
constexpr int kSessionRequestId = 1;
}

CLogonSessionCheck::CLogonSessionCheck(IDispatcher* dispatcher, CProgramSettings& settings,
                                       std::function<void(BOOL confirmed)> done)
    : m_settings(settings),
      m_done(std::move(done)),
      m_window(
          dispatcher, [](UINT, WPARAM, LPARAM) -> LRESULT { return 1; },
          [this](UINT msg, WPARAM, const std::string& text) -> LRESULT {
              if (msg == WM_ASYNC_REQUEST_DONE) OnAnswer(TRUE, text);
              if (msg == WM_ASYNC_REQUEST_FAILED) OnAnswer(FALSE, std::string());
              return 1;
          }) {}

BOOL CLogonSessionCheck::Start() {
    if (m_running) return TRUE;
    m_guid = m_settings.ChangeLogon([](CLogonSettings& logon) {
        std::string kept;
        kept.swap(logon.USERGUID);
        return kept;
    });
    if (m_guid.empty()) return FALSE;
    m_running = true;
    const CNetworkSettings net = m_settings.Network();
    CAsyncHttpRequest().Post(m_window.GetHwnd(), kSessionRequestId,
                             AccountServerUrl(net, kUserLogonPath), net.ISPROXY > 0, net.PROXYNAME,
                             net.PROXYPWD, BuildLogonRequest(kLogonOpSession, m_guid, ""));
    return TRUE;
}

void CLogonSessionCheck::OnAnswer(BOOL answered, const std::string& reply) {
    if (!m_running) return;
    m_running = false;
    BOOL confirmed = answered && !ReadLogonGuid(reply).empty();
    if (confirmed) {
        // A log-on made meanwhile is newer than the kept one.
        confirmed = m_settings.ChangeLogon([this](CLogonSettings& logon) {
            if (!logon.USERGUID.empty()) return FALSE;
            logon.USERGUID = m_guid;
            return TRUE;
        });
    }
    m_guid.clear();
    if (m_done) m_done(confirmed);
}
