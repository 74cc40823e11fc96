/*
 * Carries a logon or registration from the typed fields to the stored settings, and builds the
 * texts shown afterwards. CheckLogonInput comes first, since the later requests rely on a name it
 * has accepted. RequestLogon posts the request and lets ReadLogonReply turn the answer into a
 * result, whose guid StoreLogon then keeps. StoreLogon blanks the feed count, so StoreFeedCount
 * has to follow it, with the value from RequestFeedCount.
 */
#include "account/logon.h"

#include <algorithm>
#include <cctype>

#include "core/files/filehelpers.h"
#include "core/settings/settings.h"
#include "core/storage/datastore.h"
#include "core/text/texthelpers.h"
#include "core/transport/accountserver.h"
#include "core/xml/xmldocument.h"

namespace {

const char* const kWrongPasswordText = "用户名密码不正确!";

// True for "-3" or "12", false for an empty text. ReadLogonReply uses it to keep bare codes away
// from the user.
bool IsErrorNumber(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isdigit(c) || c == '-';
    });
}

// Replaces the first "%s" by plain text substitution, so percent signs inside the value have no
// effect.
std::string FormatOne(const char* format, const std::string& value) {
    std::string out = format;
    const size_t at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, value);
    return out;
}

}  // namespace

// The first failing check wins and names the field to focus. Empty fields are tested before the
// character rule, so they get their own message. The confirmation counts only when registering,
// and success resets failure so that no earlier message lingers.
BOOL CheckLogonInput(const std::string& name, const std::string& password,
                     const std::string& confirm, BOOL registerMode, CLogonCheckFailure& failure) {
    auto fail = [&](const char* message, ELogonField focus) {
        failure.message = message;
        failure.focus = focus;
        return FALSE;
    };
    if (name.empty()) return fail("请输入用户名!", ELogonField::Name);
    if (password.empty()) return fail("请输入密码!", ELogonField::Password);
    if (registerMode && password != confirm)
        return fail("输入的密码和确认密码不同,请重新输入!", ELogonField::Confirm);
    if (!IsValidAccountName(name))
        return fail("用户名不合法,请只输入字母和数字的组合!", ELogonField::Name);
    if (!IsValidAccountName(password))
        return fail("密码不合法,请只输入字母和数字的组合!", ELogonField::Password);
    failure = CLogonCheckFailure();
    return TRUE;
}

CLogonResult ReadLogonReply(BOOL answered, const std::string& reply, BOOL registerMode) {
    CLogonResult result;
    if (!answered) return result;
    CXmlDocument doc;
    if (!LoadInfoReply(reply, doc)) {
        // A reply that does not load as an info document is shown to the user as text, without its
        // prolog.
        result.errorText = StripUtf16Prolog(reply);
        return result;
    }
    std::string guid;
    ReadInfoText(doc, "LOGONGUID", guid);
    guid = Trim(guid);
    // A guid that is not blank is the sole sign of success, for logon and registration alike.
    if (!guid.empty()) {
        result.ok = TRUE;
        result.guid = guid;
        return result;
    }
    result.errorText = kWrongPasswordText;
    // Registration may bring its own reason as the text of /INFO. A sentence there replaces the
    // default message; an empty text or a number such as "-3" leaves the default in place.
    if (registerMode) {
        std::string reason;
        doc.GetNodeText("/INFO", reason);
        reason = Trim(reason);
        if (!reason.empty() && !IsErrorNumber(reason)) result.errorText = reason;
    }
    return result;
}

std::string LogonFailureMessage(BOOL registerMode, const std::string& errorText) {
    return FormatOne(registerMode ? "注册失败!%s" : "登陆失败!%s", errorText);
}

// A failed post is not handled here: ReadLogonReply gets the answered flag and returns a result
// without a guid.
CLogonResult RequestLogon(const CNetworkSettings& net, BOOL registerMode, const std::string& name,
                          const std::string& password) {
    const std::string body =
        BuildLogonRequest(registerMode ? kLogonOpRegister : kLogonOpLogon, name, password);
    std::string reply;
    const BOOL answered = PostAccountRequest(net, kUserLogonPath, body, reply);
    return ReadLogonReply(answered, reply, registerMode);
}

BOOL StoreLogon(CDataStore& store, CProgramSettings& settings, const std::string& guid,
                const std::string& name, const std::string& password, BOOL remember) {
    const CLogonSettings stored = settings.ChangeLogon([&](CLogonSettings& logon) {
        logon.ISSAVEPWD = remember ? 1 : 0;
        logon.USERGUID = guid;
        logon.USERID = name;
        logon.USERPWD = password;
        // The count belonged to the previous logon, so it stays blank until StoreFeedCount sets
        // it.
        logon.RSSNUM.clear();
        return logon;
    });
    return store.SaveLogonSettings(stored);
}

BOOL RequestFeedCount(const CNetworkSettings& net, const std::string& name, std::string& count) {
    count.clear();
    // The name passed IsValidAccountName, which lets nothing through that
    // would change the address.
    std::string reply;
    if (!GetAccountRequest(net, std::string(kUserRssCountPath) + name, reply)) return FALSE;
    return ReadFeedCountReply(reply, count);
}

// TRUE says only that the reply could be loaded; count may still be empty. It is cleared first so
// that a failure does not leave an old value behind.
BOOL ReadFeedCountReply(const std::string& reply, std::string& count) {
    count.clear();
    CXmlDocument doc;
    if (!LoadInfoReply(reply, doc)) return FALSE;
    ReadInfoText(doc, "RSSNUM", count);
    count = Trim(count);
    return TRUE;
}

// Changes the count in the settings only; unlike StoreLogon, it does not save to the data store.
void StoreFeedCount(CProgramSettings& settings, const std::string& count) {
    settings.ChangeLogon([&](CLogonSettings& logon) { logon.RSSNUM = count; });
}

// Each bound belongs to the next greeting: 8 gives index 1, 9 gives 2, and 22 and 23 give 7. There
// is no range check, so a negative hour falls to index 0 and one above 23 to index 7.
std::string LogonGreeting(int hour) {
    static const char* const kGreetings[] = {"凌晨好！", "早上好！", "上午好！", "中午好！",
                                             "下午好！", "傍晚好！", "晚上好！", "夜里好！"};
    int k;
    if (hour < 6)
        k = 0;
    else if (hour < 9)
        k = 1;
    else if (hour < 12)
        k = 2;
    else if (hour < 14)
        k = 3;
    else if (hour < 17)
        k = 4;
    else if (hour < 19)
        k = 5;
    else if (hour < 22)
        k = 6;
    else
        k = 7;
    return std::string(kGreetings[k]) + "\u3000\u3000\u3000\u3000";
}

std::string NicknameLedText(const std::string& nickname) {
    return FormatOne("  %s\u3000\u3000    ", nickname);
}

// An empty count, as StoreLogon leaves it, gives the label and the unit with nothing between them.
std::string FeedCountLedText(const std::string& count) {
    return FormatOne("聚合：%s次      ", count);
}
