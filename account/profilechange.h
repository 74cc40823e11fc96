// The changes of the logged-on user's profile on the account server, without
// windows: the three request documents (basic information, password,
// picture), the checks of a new password, the reading of the replies and
// what a successful change stores locally.
//
// A change succeeds only when the server answers with its INFO document; its
// text is the server's message to the user. Passwords travel as the log-on
// sends them and are never written to a log or shown.
#pragma once

#include <string>
#include <vector>

#include "core/storage/records.h"
#include "platform/wintypes.h"

class CDataStore;

class CNetworkSettings;
class CProgramSettings;

// The answer of one change request.
struct CProfileChangeResult {
    BOOL ok = FALSE;
    std::string text;  // ok: the server's message; else what follows the failure format
};

// Reads a reply: the INFO document is success with its text; a reply that
// is not XML, or XML of another document, fails with the reply without its
// UTF-16 declaration; no reply fails with an empty text.
CProfileChangeResult ReadProfileChangeReply(BOOL answered, const std::string& reply);
// Posts the document to the path and reads the reply (any thread).
CProfileChangeResult PostProfileChange(const CNetworkSettings& net, const char* path,
                                       const std::string& body);

// The failure formats, filled.
std::string BasicInfoFailureMessage(const std::string& text);
std::string PasswordFailureMessage(const std::string& text);
std::string PictureFailureMessage(const std::string& text);

// The documents. Nickname and MSN name travel as Base64 of their GBK bytes;
// avatar is the index in the image list (never negative: the dialog sends
// nothing without a choice).
std::string BuildBasicInfoBody(const std::string& guid, const std::string& nickname,
                               const std::string& msn, int avatar);
std::string BuildPasswordBody(const std::string& guid, const std::string& oldPassword,
                              const std::string& newPassword);
std::string BuildPictureBody(const std::string& guid, const std::vector<BYTE>& picture);

// The message without a chosen avatar.
inline constexpr char kNoAvatarText[] = "请选择一个图像!";
// The message for a picture file that cannot be read or is no picture.
inline constexpr char kUnreadablePictureText[] = "无法读取图片文件,请选择其他图片!";

// The password dialog's checks on the trimmed values, in their order (the
// old one against the log-on's current password); the edit that gets the
// focus: 0 the old password, 1 the new one. TRUE when all pass.
BOOL CheckPasswordChange(const std::string& currentPassword, const std::string& oldPassword,
                         const std::string& newPassword, const std::string& confirm,
                         std::string& message, int& focus);

// After a successful change: the user's row (no row: nothing), the password
// of the log-on settings (stored only when remembered), the picture bytes of
// the row.
BOOL StoreBasicInfo(CDataStore& store, CUserInfo& user, const std::string& nickname,
                    const std::string& msn, int avatar);
BOOL StorePasswordChange(CDataStore& store, CProgramSettings& settings,
                         const std::string& newPassword);
BOOL StoreUserPicture(CDataStore& store, int userId, const std::vector<BYTE>& picture);
