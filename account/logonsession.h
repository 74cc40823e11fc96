// Confirms, off the user-interface thread, a log-on identifier kept from the
// last run. Until the server confirms it the identifier is held aside: the
// log-on settings carry none, so no request (the message poll, a page's
// question) sends a stale identifier and the account commands stay
// disabled. A refusal, a failed request or an unusable reply leave the user
// logged off for this run; the stored row is left as it is. A confirmed
// log-on of a named account then asks for its number of published feeds,
// as a log-on in the dialog does, for the status panel.
#pragma once

#include <functional>
#include <string>

#include "platform/messages.h"
#include "platform/wintypes.h"

class CProgramSettings;

class CLogonSessionCheck {
public:
    // done runs on the dispatcher's thread with the outcome, once per Start;
    // counted, after a confirmation, once the feed count is in the settings
    // (not when it cannot be had). The settings outlive the check.
    CLogonSessionCheck(IDispatcher* dispatcher, CProgramSettings& settings,
                       std::function<void(BOOL confirmed)> done,
                       std::function<void()> counted = {});
    CLogonSessionCheck(const CLogonSessionCheck&) = delete;
    CLogonSessionCheck& operator=(const CLogonSessionCheck&) = delete;

    // Takes the kept identifier out of the settings and asks the server
    // about it. FALSE when there is none (nothing sent, done not run).
    BOOL Start();
    bool IsRunning() const { return m_running; }

private:
    void OnAnswer(BOOL answered, const std::string& reply);
    void RequestCount(const std::string& guid);
    void OnCount(BOOL answered, const std::string& reply);

    CProgramSettings& m_settings;
    std::function<void(BOOL)> m_done;
    std::function<void()> m_counted;
    std::string m_guid;
    std::string m_countedGuid, m_countedAccount;  // the log-on the count is asked for
    bool m_running = false;
    CMessageWindow m_window;
};
