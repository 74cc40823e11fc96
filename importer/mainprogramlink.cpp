#include "importer/mainprogramlink.h"

#include <sys/stat.h>

#include <cstring>

#include "core/files/installdir.h"
#include "core/storage/database.h"
#include "platform/log.h"
#include "platform/sharedlink.h"

namespace {
constexpr UINT kWmCommand = 0x0111;
}

std::string GetMainProgramFolder() {
    return GetReaderDirFromTool();
}

bool OpenMainDatabase(CDatabase& db) {
    if (GetInstallDir().empty()) return false;
    // The tool works only from a reader's PlugIn folder, whose program
    // folder holds the empty database every user's folder starts from.
    struct stat st {};
    if (stat((GetInstallDir() + "Data/KXClient.mdb").c_str(), &st) != 0) {
        LogError("no reader's program folder at " + GetInstallDir());
        return false;
    }
    std::string error;
    if (!PrepareUserDir(error) || !db.Open(GetDatabaseFile(), error)) {
        LogError("cannot open the reader's database: " + error);
        return false;
    }
    return true;
}

std::string GetDatabaseFailureMessage() {
    return std::string("连接数据库失败：请确保本程序在PlugIn目录下面。") + "\r\n\r\n" +
           "如安装目录：" + GetMainProgramFolder() + "PlugIn 下面。";
}

BOOL NotifyMainProgram(HWND sender) {
    CSharedMemView view;
    // The requesters' lock is held while the block is written and served,
    // so another tool cannot write over this request.
    if (!view.OpenForRequest(kNoticeTimeoutMs)) return FALSE;
    SHARED_LINK_BLOCK* block = view.Get();
    block->dwKind = 0;
    block->hwndSender = sender;
    block->hwndTarget = block->hwndMain;
    block->uMsg = kWmCommand;
    block->wParam = kOrganizeBlogTreeCommand;
    block->lParam = 0;
    block->lResult = 0;
    std::memset(block->szText, 0, sizeof block->szText);
    const HWND mainWindow = block->hwndMain;
    if (mainWindow == 0) return FALSE;
    LRESULT result = 0;
    return SendSharedMsg(mainWindow, 0, 0, kNoticeTimeoutMs, &result);
}
