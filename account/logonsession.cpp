/*
 * Asks the server whether the log-on identifier kept from the last run still holds, and afterwards
 * for the account's feed count. Both requests answer to one message window, whose handler sends
 * the reply to OnAnswer or OnCount by request id. m_guid carries the identifier from Start to
 * OnAnswer, m_countedGuid and m_countedAccount the log-on from RequestCount to OnCount. A log-on
 * made during either wait wins over the reply.
 */
#include "account/logonsession.h"

#include "account/logon.h"
#include "core/files/filehelpers.h"
#include "core/settings/settings.h"
#include "core/transport/accountserver.h"
#include "feeds/asynchttprequest.h"

namespace {
constexpr int kSessionRequestId = 1;
constexpr int kCountRequestId = 2;
}  // namespace

CLogonSessionCheck::CLogonSessionCheck(IDispatcher* dispatcher, CProgramSettings& settings,
                                       std::function<void(BOOL confirmed)> done,
                                       std::function<void()> counted)
    : m_settings(settings),
      m_done(std::move(done)),
      m_counted(std::move(counted)),
      m_window(
          dispatcher, [](UINT, WPARAM, LPARAM) -> LRESULT { return 1; },
          [this](UINT msg, WPARAM id, const std::string& text) -> LRESULT {
              if (msg != WM_ASYNC_REQUEST_DONE && msg != WM_ASYNC_REQUEST_FAILED) return 1;
              // The text of a failed request is not a reply, so the handlers get an empty string
              // in its place.
              const BOOL answered = msg == WM_ASYNC_REQUEST_DONE;
              if (id == kCountRequestId)
                  OnCount(answered, answered ? text : std::string());
              else
                  OnAnswer(answered, answered ? text : std::string());
              return 1;
          }) {}

BOOL CLogonSessionCheck::Start() {
    // This test has to come first: during a check the settings hold no identifier, and a second
    // Start would wrongly report that there is none.
    if (m_running) return TRUE;
    // The swap reads and empties the identifier in one change of the settings.
    m_guid = m_settings.ChangeLogon([](CLogonSettings& logon) {
        std::string kept;
        kept.swap(logon.USERGUID);
        return kept;
    });
    if (m_guid.empty()) return FALSE;
    m_running = true;
    const CNetworkSettings net = m_settings.Network();
    CAsyncHttpRequest().Post(net.transport, m_window.GetHwnd(), kSessionRequestId,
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
            // confirmed becomes FALSE here although the server agreed: m_done hears so, and no
            // count is asked for.
            if (!logon.USERGUID.empty()) return FALSE;
            logon.USERGUID = m_guid;
            return TRUE;
        });
    }
    // The state is reset before the callback, which may call Start again and so overwrite m_guid;
    // the local copy serves RequestCount.
    const std::string guid = m_guid;
    m_guid.clear();
    if (m_done) m_done(confirmed);
    if (confirmed) RequestCount(guid);
}

void CLogonSessionCheck::RequestCount(const std::string& guid) {
    const std::string account = m_settings.Logon().USERID;
    // Without an account name there is nothing to count. The name goes into
    // the address as it is: only a name of the log-on rule does.
    if (account.empty() || !IsValidAccountName(account)) return;
    m_countedGuid = guid;
    m_countedAccount = account;
    const CNetworkSettings net = m_settings.Network();
    CAsyncHttpRequest().Get(net.transport, m_window.GetHwnd(), kCountRequestId,
                            AccountServerUrl(net, std::string(kUserRssCountPath) + account),
                            net.ISPROXY > 0, net.PROXYNAME, net.PROXYPWD);
}

// If the user has logged on with another account meanwhile, the identifier or the name differs and
// the late count is dropped, without a call of m_counted.
void CLogonSessionCheck::OnCount(BOOL answered, const std::string& reply) {
    std::string count;
    if (!answered || !ReadFeedCountReply(reply, count)) return;
    // A log-on made since is the dialog's to count.
    const CLogonSettings now = m_settings.Logon();
    if (now.USERGUID != m_countedGuid || now.USERID != m_countedAccount) return;
    StoreFeedCount(m_settings, count);
    if (m_counted) m_counted();
}
