// The import dialog's logic apart from its window: loading the contacts
// into the list, the download pass that looks up each ticked contact's
// member page (at most five at a time), the end of loading, the jobs'
// notices, stopping, and the two exports (the reader's database, an OPML
// file). The window (CImportDlg) runs the timers, the buttons and the
// message boxes around it.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "importer/contactlistmodel.h"
#include "importer/contactsource.h"
#include "importer/downloadjob.h"
#include "platform/wintypes.h"

class CDataStore;

// Row images.
constexpr int IMG_ONLINE = 0;
constexpr int IMG_BUSY = 1;
constexpr int IMG_AWAY = 2;
constexpr int IMG_OFFLINE = 3;
constexpr int IMG_INVISIBLE = 4;
constexpr int IMG_SPACE_FOUND = 5;
constexpr int IMG_NO_SPACE = 6;
constexpr int kRowImageCount = 7;

// The list's columns.
constexpr int COL_NUMBER = 0;
constexpr int COL_CONTACT = 1;
constexpr int COL_ADDRESS = 2;
constexpr int COL_SPACE = 3;
constexpr int COL_PROGRESS = 4;

// At most this many page downloads run at once.
constexpr int kMaxRunningJobs = 5;

// The row image of a messenger status.
int StatusImage(int status);

enum class CImportState { SetUp, Loading, Finished, Stopped };
struct CImportButtons {
    bool load, exportDb, opml, stop;
};
CImportButtons ButtonsFor(CImportState state);

class CImportModel {
public:
    CImportModel(CContactListModel& list, CDownloadQueue& queue);

    // The window that receives the jobs' notices.
    void SetOwner(HWND owner) { m_owner = owner; }
    // The member pages' host (GetMemberPagesHost unless set).
    void SetMemberHost(const std::string& host) { m_memberHost = host; }
    // The five columns with their headers and widths.
    void InsertColumns();

    // Fills the list from the source. FALSE, with message set and the list
    // and state as they were, when there is no own sign-in name or no
    // contact could be read; TRUE when the list is filled and the pass is
    // to start (message then tells of a list read only in part, else is
    // empty). The credentials go to every job of this loading.
    BOOL LoadContacts(IContactSource& source, BOOL useAuth, const std::string& user,
                      const std::string& password, std::string& message);
    // One tick of the pass: starts jobs while fewer than five run. false
    // once the pass has gone through every row (its timer stops).
    bool OnPassTick();
    // One tick of the end test: true once the pass is over and every row is
    // finished (loading is then finished).
    bool OnEndTick();
    // A job's notice (WM_JOB_NOTIFY). Returns 1.
    LRESULT OnJobNotify(WPARAM code, LPARAM lParam);
    // Stops the pass: aborts every job and waits for them, handling their
    // notices through pumpMessages meanwhile.
    void Stop(const std::function<void()>& pumpMessages);

    // The first row whose column-2 text equals the key byte for byte; -1.
    int FindRowByKey(const std::string& key) const;
    CImportState GetState() const { return m_state; }
    const std::string& GetMySigninName() const { return m_mySigninName; }
    int GetRowCursor() const { return m_rowCursor; }

    // "请重命名: <own sign-in name> MSN 联系人个人空间".
    std::string GetFolderTitle() const;
    // Writes the ticked rows that have a host into the open database (the
    // reader's): under the top-level folder of GetFolderTitle, made when
    // missing; a feed whose address is stored is only renamed. All rows or
    // none: the count of rows written, 0 when the folder cannot be had.
    int ExportToDatabase(CDataStore& store);
    // Writes the ticked rows that have a host as a flat OPML file in
    // gb2312. FALSE when the file cannot be written; *count the outlines.
    BOOL SaveOpml(const std::string& path, int* count);

private:
    void SetCell(int row, int col, const std::string& text, const std::string& link = {});

    CContactListModel& m_list;
    CDownloadQueue& m_queue;
    HWND m_owner = 0;
    std::string m_memberHost;
    CImportState m_state = CImportState::SetUp;
    std::string m_mySigninName;
    int m_rowCursor = -1;
    BOOL m_useAuth = FALSE;
    std::string m_user, m_password;
};

// "<path>.opml" when the file name has no extension, else the path.
std::string WithOpmlExtension(const std::string& path);
