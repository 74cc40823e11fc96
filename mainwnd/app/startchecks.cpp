/*
 * Decides whether the start can go on with the user's database file, and warns when the menus
 * cannot be drawn. For a damaged file the order matters: the user chooses first, then the file is
 * moved aside, and then a new one is written under the old path, from the template or from
 * recovered rows. A failure after the move puts the damaged file back under its old path. The font
 * check has no result and does not stop the start.
 */
#include "mainwnd/app/startchecks.h"

#include <wx/defs.h>

#include <string_view>

#include "controls/windows/messagebox.h"
#include "core/app/resourcetable.h"
#include "core/files/installdir.h"
#include "core/storage/database.h"
#include "core/storage/databaserepair.h"
#include "mainwnd/app/appmessagebox.h"
#include "mainwnd/app/fontaliases.h"
#include "platform/log.h"

namespace {

constexpr UINT kMenuResource = 4;  // RT_MENU
constexpr UINT kMainMenu = 129;

// The checks run before the main window is shown: their boxes have no
// caption yet (CAppContext::strCaption).
const std::string kNoCaption;

std::string FileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void ReportStartFailure(const std::string& text, const std::string& reason) {
    LogError("start-up failed: " + text + (reason.empty() ? "" : " " + reason));
    AppMessageBox(reason.empty() ? text : text + "\n" + reason, kNoCaption);
}

BOOL CheckUserDatabase() {
    const std::string path = GetDatabaseFile();
    const CDatabaseCheck check = CheckDatabaseFile(path);
    if (check.state == EDatabaseState::Sound) return TRUE;
    if (check.state == EDatabaseState::Unopenable) {
        ReportStartFailure("打开数据库失败!", check.reason);
        return FALSE;
    }
    LogError("database: damaged: " + check.reason);
    // The name is fixed once, before the question, so that the box, the move and the later
    // messages all speak of the same file.
    const std::string kept = DamagedDatabaseName(path, CDateTime::Now());
    const int answer = AppMessageBox(
        "数据库已损坏!\n" + check.reason + "\n\n损坏的文件将保存为 " + FileName(kept) +
            "。\n是: 用损坏的文件中还能读出的数据开始\n否: 从空数据库开始\n取消: 退出, "
            "不改动文件",
        kNoCaption, wxYES_NO | wxCANCEL | wxICON_ERROR);
    if (answer == wxCANCEL) {
        LogError("start-up ended: the damaged database is left as it is");
        return FALSE;
    }
    std::string error;
    // Both ways on write a new file to path, so the damaged one has to leave that name first.
    if (!SetDamagedDatabaseAside(path, kept, error)) {
        ReportStartFailure("打开数据库失败!", error);
        return FALSE;
    }
    if (answer == wxNO) {
        if (!CopyDatabaseTemplate(path, error)) {
            PutDamagedDatabaseBack(kept, path);
            ReportStartFailure("打开数据库失败!", error);
            return FALSE;
        }
        LogWarning("database: started from the empty database; the damaged one is " + kept);
        return TRUE;
    }
    CRecoveredRows rows;
    // The rows are read from kept, because the damaged file no longer lies at path.
    if (!RecoverDatabase(kept, GetDatabaseTemplateFile(), path, rows, error)) {
        PutDamagedDatabaseBack(kept, path);
        ReportStartFailure("恢复数据库失败!", error);
        return FALSE;
    }
    std::string counts;
    // Joins the tables as, for example, "tbl_Blog 12, tbl_BlogItem 340".
    for (const auto& [table, count] : rows.tables)
        counts += (counts.empty() ? "" : ", ") + table + " " + std::to_string(count);
    LogWarning("database: recovered from " + kept + ": " + counts);
    AppMessageBox("已从损坏的数据库中恢复 " + std::to_string(rows.Count("tbl_Blog")) +
                      " 个博客和博客组, " + std::to_string(rows.Count("tbl_BlogItem")) +
                      " 条日记, " + std::to_string(rows.Count("tbl_FavItem")) +
                      " 条收藏。\n损坏的文件保存为 " + kept,
                  kNoCaption, wxOK | wxICON_INFORMATION);
    return TRUE;
}

void CheckInterfaceFont() {
    std::string_view menu;
    // The menu's raw text serves as the sample of characters; without that resource the check ends
    // silently.
    if (!FindResource(kMenuResource, kMainMenu, menu)) return;
    const std::string missing = CharactersWithoutFont(std::string(menu));
    if (missing.empty()) return;
    // The first few of them name the trouble well enough.
    size_t cut = 0;
    // True for a UTF-8 continuation byte, whose two top bits are 10. The bound is tested first, so
    // an index at the end is not read.
    auto continues = [&](size_t at) {
        return at < missing.size() && (static_cast<unsigned char>(missing[at]) & 0xC0) == 0x80;
    };
    // Steps over at most eight whole characters, so the cut does not split one. Ten missing
    // characters of three bytes give cut 24 of 30, and "..." follows.
    for (int chars = 0; cut < missing.size() && chars < 8; ++chars)
        for (++cut; continues(cut);) ++cut;
    LogError("fonts: no installed font has the characters of the menus (" + missing.substr(0, cut) +
             (cut < missing.size() ? "..." : "") +
             "): the interface shows boxes in place of its texts; install a Chinese font, "
             "such as the Debian package fonts-wqy-zenhei");
    // Its caption and buttons too are in ASCII: the program's own are Chinese.
    ShowAsciiMessageBox(
        nullptr,
        "No installed font can show Chinese characters, so the menus, the blog tree and the "
        "item list will show empty boxes in place of their texts.\n\nInstall a Chinese font, "
        "for example the Debian package fonts-wqy-zenhei (apt install fonts-wqy-zenhei), and "
        "start the program again.",
        GetReaderExecutableName(), wxOK | wxICON_WARNING);
}
