// The backup and restore of the blog tree and the favourites on the account
// server, without windows: the four transfers, their request bodies, the
// reading of the replies, the temporary files and the import of a restored
// file.
//
// A backup replaces the one the server keeps, so it is sent only when the
// whole file was exported, packed and read back; any failed step sends
// nothing and says which step failed. A restore imports nothing until the
// downloaded archive has been decoded, unpacked (its entry name ignored, its
// size capped) and found to hold the whole document; each import is then
// one transaction, so a damaged restore leaves the local data as it was.
//
// Temporary files are "BODYxxxxxx.tmp" in the program folder's Temp folder
// with a ".zip" twin of the same name; both are gone when a step returns.
#pragma once

#include <functional>
#include <string>

#include "core/storage/database.h"
#include "platform/wintypes.h"

class CDataStore;

// The transfers of the backup window (the closing countdown is a window of
// its own).
enum ETransferMode {
    kDownloadFavorites = 0,
    kUploadFavorites = 1,
    kDownloadBlogTree = 2,
    kUploadBlogTree = 3,
};

inline bool IsTransferDownload(int mode) {
    return mode == kDownloadFavorites || mode == kDownloadBlogTree;
}

// The command's question, the window's label (mark-up), the address path
// after SERVER and the result messages of a mode.
struct CTransferTexts {
    const char* question;
    const char* label;
    const char* path;
    const char* success;
    const char* failure;        // followed directly by the reason
    const char* importFailure;  // downloads: received but not imported
};
const CTransferTexts& GetTransferTexts(int mode);

// Reasons that follow the failure message.
inline constexpr char kTransferUnexpectedError[] = "意外错误!";
inline constexpr char kTransferDecodeError[] = "解码错误!";
inline constexpr char kTransferUnzipError[] = "解压错误:";
inline constexpr char kTransferExportError[] = "导出文件失败!";
inline constexpr char kTransferZipError[] = "压缩错误:";
inline constexpr char kTransferReadError[] = "读取压缩文件失败!";
inline constexpr char kTransferLinkInvalid[] = "KX网络服务链接无效!";

// The largest file a restore unpacks.
constexpr size_t kRestoreLimitBytes = size_t{32} << 20;

// A new empty "BODYxxxxxx.tmp" in <program folder>Temp/ (made when
// missing); empty when none can be made.
std::string MakeTransferTempFile();
// The archive twin of a temporary file: its ".tmp" suffix (only at the end)
// becomes ".zip"; the path is otherwise unchanged.
std::string ZipTwinPath(const std::string& tempPath);

// The steps a backup runs, replaceable by tests. Each returns FALSE on
// failure; pack may put its reason into error.
struct CBackupSteps {
    std::function<BOOL(int mode, const std::string& path)> exportFile;
    std::function<BOOL(const std::string& source, const std::string& archive, std::string& error)>
        pack;
};
// Export from the store with ExportOpmlFile, or ExportFavoritesXmlFile then
// ExportWebFavorites; pack with CKXZip. The store outlives the steps.
CBackupSteps DefaultBackupSteps(CDataStore& store);

// The download request: the log-on identifier only.
std::string BuildDownloadBody(const std::string& guid);
// The upload request of a mode: GUID, an empty NOTE and the Base64 of the
// packed export as BODY. FALSE, with the reason that follows the failure
// message, when a step failed; nothing is to be sent then.
BOOL BuildUploadBody(int mode, const std::string& guid, std::string& body, std::string& error,
                     const CBackupSteps& steps);

// An upload's reply: "" when it is the INFO document; the reply without its
// UTF-16 declaration when it is not XML; "意外错误!" otherwise.
std::string ParseUploadReply(const std::string& reply);
// A download's reply: TRUE with the unpacked file at path (the caller
// deletes it) and error empty; else FALSE with the reason and no file left.
BOOL ParseDownloadReply(const std::string& reply, std::string& path, std::string& error);

// Imports a restored file into the store: the blog tree under its root, or both halves of
// the favourites, each half only when the whole file loads with both of
// them. afterFavorites runs once the favourites' program half went in (the
// window reloads its branches). TRUE when everything went in. The import's
// reading and store run with the runner (the dialog's, which keeps the
// windows painting and shows the progress), at once without one.
BOOL ImportRestoredFile(CDataStore& store, int mode, const std::string& path,
                        const std::function<void()>& afterFavorites = {},
                        const CImportRunner& runner = {});

// The message box text of a handled reply of an answered request, with the
// restored file imported (downloads) through ImportRestoredFile.
std::string HandleTransferReply(CDataStore& store, int mode, const std::string& reply,
                                const std::function<void()>& afterFavorites = {},
                                const CImportRunner& runner = {});
