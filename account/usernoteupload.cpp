/*
 * Turns a rich-text note into one XML request and decides from the answer whether the change took
 * effect. UploadUserNote packs the RTF first, because a failure there must end the call before the
 * body is built and posted. The transport is passed in as a function, and its reply goes to
 * ReadNoteReplyMessage, which accepts or rejects it. The archive is in the result before posting,
 * so callers must test done, not archive, before storing it.
 */
#include "account/usernoteupload.h"

#include <libxml/tree.h>

#include "account/notearchive.h"
#include "core/text/rtfcodec.h"
#include "core/text/texthelpers.h"
#include "core/transport/accountserver.h"
#include "core/transport/base64.h"
#include "core/xml/xmldocument.h"
#include "platform/codepage.h"

const char* const kNoteUploadFailedFormat = "更改描述信息失败!%s";

namespace {

std::string NoteFailure(const std::string& reason) {
    std::string text = kNoteUploadFailedFormat;
    // Plain replacement instead of printf formatting keeps a percent sign in the server's text
    // literal. The format must hold %s, since replace throws when find returns npos.
    text.replace(text.find("%s"), 2, reason);
    return text;
}

}  // namespace

std::string BuildUserNoteRequest(const std::string& guid, const std::string& plainText,
                                 const std::vector<BYTE>& archive) {
    CBase64 base64;
    std::string note;
    base64.Encode(archive, note);
    // The GUID needs escaping as raw text; Base64 output has no markup characters.
    return "<INFO>\r\n<GUID>" + EscapeMarkupText(guid) + "</GUID>\r\n<MYNOTE2>" +
           Base64EncodeGbkText(plainText) + "</MYNOTE2><MYNOTE>" + note + "</MYNOTE>\r\n</INFO>";
}

BOOL ReadNoteReplyMessage(const std::string& reply, std::string& message) {
    message.clear();
    CXmlDocument doc;
    if (!LoadInfoReply(reply, doc)) return FALSE;
    const xmlNode* root = xmlDocGetRootElement(doc.Raw());
    if (!root) return FALSE;
    for (const xmlNode* n = root->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE) return FALSE;  // another document
    std::string text;
    doc.GetNodeText("/INFO", text);
    text = Trim(text);
    if (text.empty()) return FALSE;
    message = text;
    return TRUE;
}

CNoteUploadResult UploadUserNote(const CRichDocument& doc, const std::string& guid,
                                 const std::string& tempFolder, const NotePostFn& post) {
    CNoteUploadResult result;
    std::string error;
    if (!PackNoteArchive(WriteRtf(doc), tempFolder, result.archive, error)) {
        result.message = NoteFailure("无法压缩详细信息(" + error + "),没有发送。");
        return result;
    }
    const std::string body = BuildUserNoteRequest(guid, doc.PlainText(), result.archive);
    std::string reply;
    result.sent = TRUE;
    if (!post || !post(body, reply)) {
        result.message = NoteFailure("");
        return result;
    }
    std::string message;
    if (ReadNoteReplyMessage(reply, message)) {
        result.done = TRUE;
        result.message = message;
        return result;
    }
    const std::string shown = StripUtf16Prolog(reply);
    result.message = NoteFailure(ToValidUtf8(Trim(shown)));
    return result;
}
