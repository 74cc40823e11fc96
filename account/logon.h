// Log-on and registration without windows: the checks of the typed values,
// the two requests of the log-on dialog and the reading of their replies,
// what a successful log-on stores, and the texts of the greeting lines.
//
// The request functions only talk to the server (they may run on a worker
// thread); StoreLogon changes the settings and runs on the user-interface
// thread.
#pragma once

#include <string>

#include "platform/wintypes.h"

class CDataStore;

class CNetworkSettings;
class CProgramSettings;

// The edit a failed check puts the focus on.
enum class ELogonField { None, Name, Password, Confirm };

struct CLogonCheckFailure {
    std::string message;
    ELogonField focus = ELogonField::None;
};

// The checks of the dialog on the trimmed values, in their order; TRUE when
// all pass, else FALSE with the first failure. The account-name rule keeps
// every character that XML or an address would need escaped out of both
// requests.
BOOL CheckLogonInput(const std::string& name, const std::string& password,
                     const std::string& confirm, BOOL registerMode, CLogonCheckFailure& failure);

// The answer of a log-on or registration request.
struct CLogonResult {
    BOOL ok = FALSE;
    std::string guid;       // the new log-on identifier
    std::string errorText;  // what follows "登陆失败!" / "注册失败!"
};

// Reads the reply of the log-on request. No reply: an empty error text. A
// reply that is not the INFO document: the reply itself without its UTF-16
// declaration. An INFO document without a log-on identifier:
// "用户名密码不正确!", except that a refused registration shows the
// server's own reason when the document gives one (an error number is not
// one).
CLogonResult ReadLogonReply(BOOL answered, const std::string& reply, BOOL registerMode);

// "注册失败!%s" in registration mode, else "登陆失败!%s".
std::string LogonFailureMessage(BOOL registerMode, const std::string& errorText);

// Sends the log-on (or registration) of the trimmed, checked values and
// reads the reply.
CLogonResult RequestLogon(const CNetworkSettings& net, BOOL registerMode, const std::string& name,
                          const std::string& password);

// After a successful log-on: the identifier, name, password and remember
// flag go into the log-on settings, which are saved (the identifier and the
// password only when remembered). The feed count of the previous account is
// cleared, so that it is never shown for this one. FALSE when the row could
// not be saved (the log-on still holds for this run).
BOOL StoreLogon(CDataStore& store, CProgramSettings& settings, const std::string& guid,
                const std::string& name, const std::string& password, BOOL remember);

// The account's number of published feeds; FALSE when there is no reply or
// it is not the INFO document. A document without RSSNUM gives "".
BOOL RequestFeedCount(const CNetworkSettings& net, const std::string& name, std::string& count);
// Reads the count's reply as RequestFeedCount does.
BOOL ReadFeedCountReply(const std::string& reply, std::string& count);
// Puts the count into the log-on settings (shown by the status panel).
void StoreFeedCount(CProgramSettings& settings, const std::string& count);

// The greeting of LED line 1 for the local hour (0 to 23).
std::string LogonGreeting(int hour);
// LED line 2 with the nickname, LED line 3 with the feed count.
std::string NicknameLedText(const std::string& nickname);
std::string FeedCountLedText(const std::string& count);
// LED lines 2 and 3 while the profile and the count are being fetched.
inline constexpr const char* kLogonWaitLine2 = "  ...     ";
inline constexpr const char* kLogonWaitLine3 = "...     ";

// Messages of the dialog.
inline constexpr const char* kProfileUnavailableText = "获取用户信息失败!";
