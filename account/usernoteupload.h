// Sending the user's note to the account server (/UserNote.aspx): the plain
// text and the archive of its RTF travel together; the archive is stored in
// tbl_User.mynote only once the server has taken it.
//
// A note whose archive cannot be made is not sent at all (sending it
// without would replace the rich note on the server with nothing, and the
// local one with an empty archive). The reply counts only when it is the
// server's message document, an INFO element holding text; anything else,
// well-formed or not, is a failure shown to the user.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/text/richdocument.h"
#include "platform/wintypes.h"

// The message of a failed change ("更改描述信息失败!" + the reason).
extern const char* const kNoteUploadFailedFormat;

// "<INFO>\r\n<GUID>g</GUID>\r\n<MYNOTE2>text</MYNOTE2><MYNOTE>archive</MYNOTE>\r\n</INFO>":
// the plain text as Base64 of its GBK bytes, the archive as Base64.
std::string BuildUserNoteRequest(const std::string& guid, const std::string& plainText,
                                 const std::vector<BYTE>& archive);

// The server's message in a reply: TRUE with the text of the INFO element
// when the reply is that document (root INFO, text only, not empty).
BOOL ReadNoteReplyMessage(const std::string& reply, std::string& message);

struct CNoteUploadResult {
    BOOL done = FALSE;
    BOOL sent = FALSE;          // a request went out
    std::string message;        // what the user is shown
    std::vector<BYTE> archive;  // stored locally when done
};

// The whole send: packs the document (nothing is sent when that fails),
// posts through post (the transport: TRUE when a reply came back), and
// reads the reply. The caller stores the archive when done.
using NotePostFn = std::function<BOOL(const std::string& body, std::string& reply)>;
CNoteUploadResult UploadUserNote(const CRichDocument& doc, const std::string& guid,
                                 const std::string& tempFolder, const NotePostFn& post);
