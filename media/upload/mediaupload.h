// The multimedia upload without windows: the server's list of media types,
// its file filters in the form the file dialog takes, the upload's body and
// the reading of the reply.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/transport/httpnetwork.h"
#include "platform/wintypes.h"

struct CMediaTypeItem {
    int typeId = 0;
    std::string filter;   // as the server sends it: "desc|pat|...||"
    std::string caption;  // UTF-8
};

// Files larger than this are not read into an upload.
constexpr size_t kMaxMediaUploadBytes = 20u << 20;

// The items of "/INFO/ITEM" in document order: "ID", the Base64 (code page
// 936) "VALUE" as the filter and the element's Base64 text as the caption.
// A value that does not decode gives an empty text. FALSE when the reply is
// no document.
BOOL ParseMediaTypeList(const std::string& reply, std::vector<CMediaTypeItem>& items);

// "desc|pat|desc|pat||" to the wildcard of wx's file dialog; each pattern
// also in upper and lower case, since GTK's file filters tell case apart.
std::string ConvertFileFilter(const std::string& windowsFilter);

// The upload document, exactly as the server reads it.
std::string BuildMediaUploadBody(const std::string& guid, const std::string& note,
                                 const std::vector<BYTE>& file);
std::string MediaUploadUrl(const std::string& server, int typeId);

enum class EMediaUploadResult { Done, Failed };
// The reply of the upload: an INFO document is done, with the text of INFO
// as the server's message; anything else failed, with the reply (without
// its UTF-16 declaration) as the failure text.
EMediaUploadResult ReadMediaUploadReply(const std::string& reply, std::string& text);

// Reads the file for an upload: FALSE with the failure text when it cannot
// be read or is larger than the limit.
BOOL ReadMediaFile(const std::string& path, std::vector<BYTE>& bytes, std::string& failure);

// Where and as whom an upload goes: copies of the settings, taken on the
// window's thread, so a worker never reads the settings themselves.
class CProgramSettings;

struct CMediaUploadTarget {
    std::string server;
    std::string guid;
    BOOL proxyAuth = FALSE;
    std::string proxyUser;
    std::string proxyPassword;
    // The profile's network, which the requests follow.
    std::shared_ptr<const CHttpNetwork> network = std::make_shared<CHttpNetwork>();
    static CMediaUploadTarget FromSettings(const CProgramSettings& settings);
};

// The whole upload through the account server's transport: the file, the
// body, the POST and the reply. Done with the server's message, or failed
// with the failure text ("" when the transport failed).
EMediaUploadResult UploadMediaFile(const CMediaUploadTarget& target, const std::string& path,
                                   int typeId, const std::string& note, std::string& text);
// The server's media types; FALSE when the list cannot be fetched or read.
BOOL FetchMediaTypeList(const CMediaUploadTarget& target, std::vector<CMediaTypeItem>& items);
