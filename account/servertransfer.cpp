/*
 * Turns a transfer into a request body and the server's reply back into local data. An upload runs
 * export, pack, read-back and Base64 in that order inside BuildUploadBody; a download's reply goes
 * through HandleTransferReply to ParseDownloadReply and then ImportRestoredFile. Errors travel as
 * text that is appended to the mode's failure message. Nothing is remembered between calls: the
 * steps hand data on through files in the temporary folder, removed either by a CTempFiles guard
 * or by whoever holds the path at that point.
 */
#include "account/servertransfer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "account/kxzip.h"
#include "core/files/filehelpers.h"
#include "core/files/installdir.h"
#include "core/text/texthelpers.h"
#include "core/transport/accountserver.h"
#include "core/transport/base64.h"
#include "core/xml/xmldocument.h"
#include "feeds/favexchange.h"
#include "feeds/opmlexchange.h"

namespace {

// The row number is the ETransferMode value, so the rows must stay in the enum's order. Upload
// rows leave the last text empty because HandleTransferReply returns before reading it for them.
const CTransferTexts kTexts[4] = {
    {"程序将自动从服务器端下载并导入收藏的日记信息,继续吗？",
     "<font size=\"0\" face=\"宋体\" color=\"blue\">下载收藏夹</font>",
     "/UserResource.aspx?op=0&type=1", "下载并导入收藏夹成功!", "下载收藏夹失败!",
     "下载成功但导入收藏夹失败!"},
    {"程序将自动导出收藏的日记信息并上传到服务器端,继续吗？",
     "<font size=\"0\" face=\"宋体\" color=\"blue\">上传收藏夹</font>",
     "/UserResource.aspx?op=1&type=1", "上传收藏夹成功!", "上传收藏夹失败!", ""},
    {"程序将自动从服务器端下载并导入博客信息,继续吗？",
     "<font size=\"0\" face=\"宋体\" color=\"blue\">下载博客树</font>",
     "/UserResource.aspx?op=0&type=2", "下载并导入博客树成功!", "下载博客树失败!",
     "下载成功但导入博客树失败!"},
    {"程序将自动导出博客信息并上传到服务器端,继续吗？",
     "<font size=\"0\" face=\"宋体\" color=\"blue\">上传博客树</font>",
     "/UserResource.aspx?op=1&type=2", "上传博客树成功!", "上传博客树失败!", ""},
};

// Removes the files when the step ends, whichever way.
class CTempFiles {
public:
    // A path may be registered before its file exists: unlink on a missing file just fails, and
    // its result is ignored.
    explicit CTempFiles(std::vector<std::string> paths) : m_paths(std::move(paths)) {}
    ~CTempFiles() {
        for (const std::string& p : m_paths)
            if (!p.empty()) unlink(p.c_str());
    }

private:
    std::vector<std::string> m_paths;
};

// The favourites file holds both halves (the whole document loads).
bool HasBothFavoriteHalves(const std::string& path) {
    // Parsing starts at the root tag, so a declaration in front of it never reaches the parser. A
    // root such as <favourites> also matches the search, but then fails both path tests.
    std::string text;
    if (!ReadTextFile(path, text)) return false;
    const size_t start = text.find("<fav");
    if (start == std::string::npos) return false;
    CXmlDocument doc;
    return doc.loadXML(text.substr(start)) && doc.selectSingleNode("/fav/blogfav") &&
           doc.selectSingleNode("/fav/webfav");
}

// Works like the favourites check, but asks only for the body element; an empty body passes.
bool IsWholeOpml(const std::string& path) {
    std::string text;
    if (!ReadTextFile(path, text)) return false;
    const size_t start = text.find("<opml");
    if (start == std::string::npos) return false;
    CXmlDocument doc;
    return doc.loadXML(text.substr(start)) && doc.selectSingleNode("/opml/body");
}

}  // namespace

const CTransferTexts& GetTransferTexts(int mode) {
    // A mode outside 0 to 3 gets the first row, so the reference returned is valid for any
    // argument.
    return kTexts[mode >= 0 && mode < 4 ? mode : 0];
}

std::string MakeTransferTempFile() {
    std::string pattern = PrepareTempDir() + "BODYXXXXXX.tmp";
    // mkstemps writes the name it chose over the X characters, so it needs a writable, terminated
    // copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // The 4 is the length of ".tmp"; a different suffix needs a different number here. The call
    // also creates the file, which reserves the name.
    const int fd = mkstemps(buf.data(), 4);
    if (fd < 0) return std::string();
    close(fd);
    return std::string(buf.data());
}

std::string ZipTwinPath(const std::string& tempPath) {
    static const std::string kTmp = ".tmp";
    // The length test comes first because the subtraction would wrap round on a shorter path.
    // "BODY12.tmp" becomes "BODY12.zip", while "BODY12.tmp.bak" becomes "BODY12.tmp.bak.zip".
    if (tempPath.size() >= kTmp.size() &&
        tempPath.compare(tempPath.size() - kTmp.size(), kTmp.size(), kTmp) == 0)
        return tempPath.substr(0, tempPath.size() - kTmp.size()) + ".zip";
    return tempPath + ".zip";
}

CBackupSteps DefaultBackupSteps(CDataStore& store) {
    CBackupSteps steps;
    steps.exportFile = [&store](int mode, const std::string& path) -> BOOL {
        if (mode == kUploadBlogTree) return ExportOpmlFile(store, path);
        // Both halves go to the same path, program half first. If it fails the web half is not
        // tried, so a file with one half never counts as exported.
        return ExportFavoritesXmlFile(store, path) && ExportWebFavorites(path);
    };
    steps.pack = [](const std::string& source, const std::string& archive,
                    std::string& error) -> BOOL {
        CKXZip zip(source);
        if (zip.KXToZipFile(archive)) return TRUE;
        error = zip.GetErrorMessage();
        return FALSE;
    };
    return steps;
}

std::string BuildDownloadBody(const std::string& guid) {
    return BuildInfoRequest({{"GUID", guid}});
}

BOOL BuildUploadBody(int mode, const std::string& guid, std::string& body, std::string& error,
                     const CBackupSteps& steps) {
    body.clear();
    error.clear();
    const std::string temp = MakeTransferTempFile();
    if (temp.empty()) {
        error = kTransferUnexpectedError;
        return FALSE;
    }
    const std::string archive = ZipTwinPath(temp);
    // Set up before the first step that can fail, and already covering the archive that pack has
    // yet to make, so the returns below need no clean-up of their own.
    CTempFiles cleanup({temp, archive});
    // An empty step counts as a failed one; calling an empty std::function would throw.
    if (!steps.exportFile || !steps.exportFile(mode, temp)) {
        error = kTransferExportError;
        return FALSE;
    }
    // pack writes to a string of its own so that the prefix can stand in front; when pack gives no
    // reason, the prefix is shown alone.
    std::string reason;
    if (!steps.pack || !steps.pack(temp, archive, reason)) {
        error = std::string(kTransferZipError) + reason;
        return FALSE;
    }
    std::vector<BYTE> bytes;
    // An archive of zero bytes is refused too, since sending it would replace the server's copy
    // with nothing.
    if (!ReadFileToBytes(archive, bytes) || bytes.empty()) {
        error = kTransferReadError;
        return FALSE;
    }
    std::string base64;
    CBase64().Encode(bytes, base64);
    body = BuildInfoRequest({{"GUID", guid}, {"NOTE", ""}, {"BODY", base64}});
    return TRUE;
}

std::string ParseUploadReply(const std::string& reply) {
    CXmlDocument doc;
    if (!doc.loadXML(reply)) return Trim(StripUtf16Prolog(reply));
    if (doc.documentElement().nodeName() == "INFO") return std::string();
    return kTransferUnexpectedError;
}

BOOL ParseDownloadReply(const std::string& reply, std::string& path, std::string& error) {
    path.clear();
    // Preset for the returns below that give no reason of their own: a wrong root, a missing or
    // blank BODY, no temporary file, or a failed write.
    error = kTransferUnexpectedError;
    CXmlDocument doc;
    if (!doc.loadXML(reply)) {
        error = Trim(StripUtf16Prolog(reply));
        return FALSE;
    }
    std::string text;
    if (doc.documentElement().nodeName() != "INFO" || !ReadInfoText(doc, "BODY", text) ||
        text.find_first_not_of(" \t\r\n") == std::string::npos)
        return FALSE;
    std::vector<BYTE> bytes;
    if (!CBase64().Decode(text, bytes) || bytes.empty()) {
        error = kTransferDecodeError;
        return FALSE;
    }
    const std::string temp = MakeTransferTempFile();
    if (temp.empty()) return FALSE;
    const std::string archive = ZipTwinPath(temp);
    // Only the archive is guarded, because the unpacked file must outlive a success. Each failing
    // return from here on therefore has to unlink temp itself.
    CTempFiles archiveCleanup({archive});
    if (!WriteBytesToFile(archive, bytes.data(), bytes.size())) {
        unlink(temp.c_str());
        return FALSE;
    }
    // The entry's own name is never used: its bytes go to our file.
    CKXUnzip unzip(archive, kRestoreLimitBytes);
    if (!unzip.KXToZipFile(temp)) {
        error = std::string(kTransferUnzipError) + unzip.GetErrorMessage();
        unlink(temp.c_str());
        return FALSE;
    }
    // Set only now, so path stays empty on failure; from here the caller owns the file.
    path = temp;
    error.clear();
    return TRUE;
}

BOOL ImportRestoredFile(CDataStore& store, int mode, const std::string& path,
                        const std::function<void()>& afterFavorites, const CImportRunner& runner) {
    // The file is checked whole with its reading, off this thread when the
    // runner reads on a worker.
    const auto checked = [&](bool (*whole)(const std::string&)) -> CImportRunner {
        // The wrapper holds references to runner and path, so it must not outlive this call. Its
        // store parameter is the import's storing step and hides the CDataStore of that name.
        return [&runner, &path, whole](const std::function<BOOL()>& read,
                                       const std::function<BOOL(const CSliceProgress&)>& store) {
            // The check and the read form one reading step: a file that is not whole makes it
            // FALSE without being read for import.
            return RunImportParts(
                runner, [&]() -> BOOL { return whole(path) && read() ? TRUE : FALSE; }, store);
        };
    };
    if (mode == kDownloadBlogTree)
        return ImportOpmlFile(store, path, RefreshBlogTreeCallback, 0, checked(IsWholeOpml));
    if (!ImportFavoritesXmlFile(store, path, checked(HasBothFavoriteHalves))) return FALSE;
    // Reached only after the program half went in. afterFavorites runs even if this half fails,
    // because the window must show what is already stored; the result then reports the web half.
    const BOOL web = ImportWebFavorites(path);
    if (afterFavorites) afterFavorites();
    return web;
}

std::string HandleTransferReply(CDataStore& store, int mode, const std::string& reply,
                                const std::function<void()>& afterFavorites,
                                const CImportRunner& runner) {
    const CTransferTexts& texts = GetTransferTexts(mode);
    if (!IsTransferDownload(mode)) {
        const std::string error = ParseUploadReply(reply);
        return error.empty() ? texts.success : texts.failure + error;
    }
    std::string path, error;
    if (!ParseDownloadReply(reply, path, error)) return texts.failure + error;
    const BOOL imported = ImportRestoredFile(store, mode, path, afterFavorites, runner);
    // ParseDownloadReply handed the file over, so it is removed here whether or not the import
    // worked.
    unlink(path.c_str());
    return imported ? texts.success : texts.importFailure;
}
