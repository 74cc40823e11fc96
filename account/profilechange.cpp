/*
 * Carries out changes to a user's basic information, password and picture, on the server and in
 * the local store. The Build functions make a request body, PostProfileChange sends it and
 * ReadProfileChangeReply sorts the answer into a result, whose text the failure messages can show.
 * The Store functions write locally and do not look at that result, so the caller decides when
 * they run.
 */
#include "account/profilechange.h"

#include "core/files/filehelpers.h"
#include "core/settings/settings.h"
#include "core/storage/datastore.h"
#include "core/text/texthelpers.h"
#include "core/transport/accountserver.h"
#include "core/transport/base64.h"
#include "core/xml/xmldocument.h"

namespace {

// The format must contain "%s": without it find gives npos and replace throws. The text is
// inserted as it is, so a percent sign in a server's answer is not taken as a format.
std::string Fill(const char* format, const std::string& text) {
    std::string out = format;
    out.replace(out.find("%s"), 2, text);
    return out;
}

}  // namespace

// There are three outcomes: no answer gives the default result, an answer that is not the INFO
// document gives its own text, and an INFO document gives ok with the text of its root.
CProfileChangeResult ReadProfileChangeReply(BOOL answered, const std::string& reply) {
    CProfileChangeResult result;
    if (!answered) return result;
    CXmlDocument doc;
    if (!LoadInfoReply(reply, doc)) {
        result.text = Trim(StripUtf16Prolog(reply));
        return result;
    }
    doc.GetNodeText("/INFO", result.text);
    result.ok = TRUE;
    return result;
}

CProfileChangeResult PostProfileChange(const CNetworkSettings& net, const char* path,
                                       const std::string& body) {
    std::string reply;
    const BOOL answered = PostAccountRequest(net, path, body, reply);
    return ReadProfileChangeReply(answered, reply);
}

std::string BasicInfoFailureMessage(const std::string& text) {
    return Fill("更改基本信息失败!%s", text);
}
std::string PasswordFailureMessage(const std::string& text) {
    return Fill("更改密码失败!%s", text);
}
std::string PictureFailureMessage(const std::string& text) {
    return Fill("更改图片失败!%s", text);
}

// The nickname and MSN go as Base64 of their GBK bytes, the avatar as a decimal number, so 7 is
// sent as "7". StoreBasicInfo keeps the avatar in the same form.
std::string BuildBasicInfoBody(const std::string& guid, const std::string& nickname,
                               const std::string& msn, int avatar) {
    const std::string index = std::to_string(avatar);
    return BuildInfoRequest({{"GUID", guid},
                             {"NICKNAME", Base64EncodeGbkText(nickname)},
                             {"MSN", Base64EncodeGbkText(msn)},
                             {"PIC", index}});
}

std::string BuildPasswordBody(const std::string& guid, const std::string& oldPassword,
                              const std::string& newPassword) {
    return BuildInfoRequest({{"GUID", guid}, {"OLDPWD", oldPassword}, {"NEWPWD", newPassword}});
}

// Base64 makes text of the raw picture bytes. They go under PIC2, because PIC is the avatar number
// in the basic information.
std::string BuildPictureBody(const std::string& guid, const std::vector<BYTE>& picture) {
    std::string base64;
    CBase64().Encode(picture, base64);
    return BuildInfoRequest({{"GUID", guid}, {"PIC2", base64}});
}

// The first failing test decides the message. focus is 0 for the old password and 1 for the new
// one, and is left untouched on success. A new password and confirmation that are both empty pass
// the comparison and are caught by the last test.
BOOL CheckPasswordChange(const std::string& currentPassword, const std::string& oldPassword,
                         const std::string& newPassword, const std::string& confirm,
                         std::string& message, int& focus) {
    if (oldPassword != currentPassword) {
        message = "输入的旧密码不对,请重新输入!";
        focus = 0;
        return FALSE;
    }
    if (newPassword != confirm) {
        message = "输入的新密码和确认密码不同,请重新输入!";
        focus = 1;
        return FALSE;
    }
    // An empty password could not log on again.
    if (newPassword.empty() || !IsValidAccountName(newPassword)) {
        message = "输入的新密码不合法,请只输入字母和数字的组合!";
        focus = 1;
        return FALSE;
    }
    message.clear();
    return TRUE;
}

// The user object is changed first and stays changed even if the update fails. An id of 0 or less
// means there is no row to update, which counts as success.
BOOL StoreBasicInfo(CDataStore& store, CUserInfo& user, const std::string& nickname,
                    const std::string& msn, int avatar) {
    user.lasttime = CDateTime::Now();
    user.msn = msn;
    user.nickname = nickname;
    user.pic = std::to_string(avatar);
    return user.id > 0 ? store.UpdateUser(&user) : TRUE;
}

BOOL StorePasswordChange(CDataStore& store, CProgramSettings& settings,
                         const std::string& newPassword) {
    // The password is set in the program's settings, and the copy handed back is what gets saved.
    // If saving fails, the settings in memory still hold the new password.
    const CLogonSettings stored = settings.ChangeLogon([&](CLogonSettings& logon) {
        logon.USERPWD = newPassword;
        return logon;
    });
    return store.SaveLogonSettings(stored);
}

BOOL StoreUserPicture(CDataStore& store, int userId, const std::vector<BYTE>& picture) {
    // Without a row id there is nowhere to write the picture; this counts as success, as in
    // StoreBasicInfo.
    if (userId <= 0) return TRUE;
    CBlobData blob;
    blob.id = userId;
    blob.data = picture;
    return store.WriteUserPicture(&blob);
}
