/*
 * Fills a contact list, looks up each ticked contact's web space by background page jobs, and
 * writes the spaces found out as feeds, to a database or an OPML file. LoadContacts resets the
 * rows and the row cursor; OnPassTick then moves the cursor on and starts jobs, whose notices come
 * back through OnJobNotify. Both mark a settled row with item data 1, and OnEndTick ends the
 * loading once every row has it. The list itself holds the results: the exports read the check
 * marks and the space column, so a stopped loading can still be exported.
 */
#include "importer/importmodel.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "core/storage/blogcounts.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "core/storage/records.h"
#include "core/xml/xmldocument.h"
#include "importer/spaceaddress.h"

namespace {

constexpr char kFolderDescription[] = "MSN 个人空间导入工具";
// The blank outline is a pattern: SaveOpml clones it for each row, fills the four attributes of
// the clone and removes the pattern before saving.
constexpr char kOpmlTemplate[] =
    "<?xml version='1.0' encoding='gb2312' ?>\r\n"
    "<opml><head><title>Varnelle</title></head>\r\n"
    "<body>\r\n"
    "<outline text=\"\" title=\"\" htmlUrl=\"\" xmlUrl=\"\"/>\r\n"
    "</body>\r\n</opml>";

}  // namespace

// Several statuses share one picture, and an unknown one counts as offline. LoadContacts also
// decides from the result whether a contact gets a chat link.
int StatusImage(int status) {
    switch (status) {
        case MISTATUS_ONLINE:
            return IMG_ONLINE;
        case MISTATUS_BUSY:
        case MISTATUS_ON_THE_PHONE:
            return IMG_BUSY;
        case MISTATUS_BE_RIGHT_BACK:
        case MISTATUS_IDLE:
        case MISTATUS_AWAY:
        case MISTATUS_OUT_TO_LUNCH:
            return IMG_AWAY;
        case MISTATUS_INVISIBLE:
            return IMG_INVISIBLE;
        default:
            return IMG_OFFLINE;
    }
}

// The flags stand in the order load, exportDb, opml, stop. While loading only stop is on, which
// keeps a second loading or an export from meeting running jobs; Finished and Stopped share the
// default case.
CImportButtons ButtonsFor(CImportState state) {
    switch (state) {
        case CImportState::SetUp:
            return {true, false, false, false};
        case CImportState::Loading:
            return {false, false, false, true};
        default:
            return {true, true, true, false};
    }
}

// Only the part after the last slash is searched, so a dot in a folder name does not count. A
// leading or a trailing dot is no extension either: "/a.b/list" becomes "/a.b/list.opml", ".list"
// becomes ".list.opml", while "list.txt" stays.
std::string WithOpmlExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && dot + 1 < name.size()) return path;
    return path + ".opml";
}

// The list and the queue are held by reference, so both must outlive the model.
CImportModel::CImportModel(CContactListModel& list, CDownloadQueue& queue)
    : m_list(list), m_queue(queue), m_memberHost(GetMemberPagesHost()) {}

void CImportModel::InsertColumns() {
    m_list.InsertColumn(COL_NUMBER, "序号", 36);
    m_list.InsertColumn(COL_CONTACT, "联系人", 120);
    m_list.InsertColumn(COL_ADDRESS, "邮件地址", 130);
    m_list.InsertColumn(COL_SPACE, "个人空间", 130);
    m_list.InsertColumn(COL_PROGRESS, "解析", 140);
}

void CImportModel::SetCell(int row, int col, const std::string& text, const std::string& link) {
    m_list.SetLinkItemText(row, col, text, link);
}

// All checks that can fail come before the list is cleared, so a failure leaves the earlier rows
// and state alone. A complete but empty contact list is a success with no rows.
BOOL CImportModel::LoadContacts(IContactSource& source, BOOL useAuth, const std::string& user,
                                const std::string& password, std::string& message) {
    message.clear();
    const std::string me = source.GetMySigninName();
    if (me.empty()) {
        message = "您尚未登陆MSN,请打开MSN Messenger应用程序,登陆后重试.";
        return FALSE;
    }
    std::vector<CContact> contacts;
    std::string error;
    const BOOL complete = source.GetContacts(contacts, error);
    if (!complete && contacts.empty()) {
        message = "初始化失败：" + (error.empty() ? std::string("获取Contacts对象失败!") : error);
        return FALSE;
    }
    // A partial read goes on with the contacts it got; the message is set although the result is
    // TRUE.
    if (!complete) message = "初始化失败：获取Contact对象失败!";
    m_mySigninName = me;

    m_list.DeleteAllItems();
    for (const CContact& c : contacts) {
        const int row = m_list.InsertLinkItem(m_list.GetItemCount(),
                                              std::to_string(m_list.GetItemCount() + 1), "");
        if (row < 0) continue;
        const int image = StatusImage(c.status);
        m_list.SetItemImage(row, COL_NUMBER, image);
        // Offline and invisible contacts get no chat link.
        const bool reachable = image == IMG_ONLINE || image == IMG_BUSY || image == IMG_AWAY;
        SetCell(row, COL_CONTACT, c.friendlyName, reachable ? "msn:" + c.friendlyName : "");
        SetCell(row, COL_ADDRESS, c.signinName, "mailto:" + c.signinName);
        // Every loading reads the member pages again: a space found by an
        // earlier one may have moved or gone since.
        SetCell(row, COL_SPACE, "");
        SetCell(row, COL_PROGRESS, "");
        // 0 means still open, 1 settled; OnEndTick waits for the 1.
        m_list.SetItemData(row, 0);
        m_list.SetCheck(row, true);
    }
    // The cursor stands before the first row because OnPassTick steps before it reads.
    m_rowCursor = -1;
    m_useAuth = useAuth;
    m_user = user;
    m_password = password;
    m_state = CImportState::Loading;
    return TRUE;
}

// The cursor is the last row dealt with, and it stays put while the queue is full. With seven
// ticked rows the first tick starts rows 0 to 4 and returns true; when two jobs have gone, the
// next starts rows 5 and 6. Only a later tick with a free place moves the cursor to 7, the row
// count, and returns false.
bool CImportModel::OnPassTick() {
    while (m_queue.GetQueueCount() < kMaxRunningJobs) {
        if (m_rowCursor < m_list.GetItemCount()) ++m_rowCursor;
        const int row = m_rowCursor;
        if (row >= m_list.GetItemCount()) return false;
        if (!m_list.GetCheck(row)) {
            // An unticked row gets no job and so no notice; it is settled here, or the loading
            // would never end.
            m_list.SetItemData(row, 1);
            continue;
        }
        if (!m_list.GetItemText(row, COL_SPACE).empty()) continue;
        const std::string key = m_list.GetItemText(row, COL_ADDRESS);
        auto* job = new CDownloadJob(m_owner, key, MakeMemberPageUrl(m_memberHost, key), m_useAuth,
                                     m_user, m_password);
        // A job that was not started still belongs to this method. No notice will come for it, so
        // the row is settled here too.
        if (!m_queue.StartDownloadJob(job)) {
            delete job;
            SetCell(row, COL_PROGRESS, "启动线程失败!");
            m_list.SetItemImage(row, COL_PROGRESS, IMG_NO_SPACE);
            m_list.SetItemData(row, 1);
        }
    }
    return true;
}

bool CImportModel::OnEndTick() {
    // A stopped loading must not turn into a finished one.
    if (m_state != CImportState::Loading) return false;
    const int count = m_list.GetItemCount();
    // With an empty list the cursor is still -1 until the first pass tick moves it to 0, so the
    // loading cannot end before the pass has run.
    if (m_rowCursor < count) return false;
    // Every row, not only the last few: a row whose page is still coming
    // keeps the loading open, so a new loading never meets a running job.
    for (int row = 0; row < count; ++row)
        if (m_list.GetItemData(row) != 1) return false;
    m_state = CImportState::Finished;
    return true;
}

LRESULT CImportModel::OnJobNotify(WPARAM code, LPARAM lParam) {
    auto* job = reinterpret_cast<CDownloadJob*>(lParam);
    // Only jobs of this queue that are still alive are read.
    if (code > JOB_PROGRESS || !m_queue.IsLiveJob(job)) return 1;
    // The row is found by address, not by a stored index. With no such row the cells are left
    // alone, but an ended job is still taken off the queue.
    const int row = FindRowByKey(job->GetKey());
    switch (code) {
        case JOB_DONE: {
            if (row >= 0) {
                // A page without a space is a normal result: the row is settled just the same,
                // only with the other picture and an empty space cell, which keeps it out of the
                // exports.
                const std::string host = FindSpaceHost(job->GetBodyText());
                if (host.empty()) {
                    SetCell(row, COL_SPACE, "");
                    SetCell(row, COL_PROGRESS, "未申请个人空间");
                    m_list.SetItemImage(row, COL_PROGRESS, IMG_NO_SPACE);
                } else {
                    SetCell(row, COL_SPACE, host, "http://" + host);
                    SetCell(row, COL_PROGRESS, job->GetStatusText());
                    m_list.SetItemImage(row, COL_PROGRESS, IMG_SPACE_FOUND);
                }
                m_list.SetItemData(row, 1);
                m_list.EnsureVisible(row);
            }
            // This comes last because the job's text is read above; it also frees the place for
            // the next pass tick.
            m_queue.DelQueue(job);
            break;
        }
        case JOB_STATUS:
            if (row >= 0) SetCell(row, COL_PROGRESS, job->GetStatusText());
            break;
        case JOB_STARTED:
            if (row >= 0) SetCell(row, COL_PROGRESS, "0 %");
            break;
        case JOB_PROGRESS: {
            // A page of length 0 has no percentage; the cell stays.
            const int percent = job->GetPercent();
            if (row >= 0 && percent >= 0)
                SetCell(row, COL_PROGRESS, std::to_string(percent) + " %");
            break;
        }
        // Both endings settle the row, so one failed page does not hold up the end of the loading.
        case JOB_ABORTED:
        case JOB_ERROR:
            if (row >= 0) {
                SetCell(row, COL_PROGRESS, job->GetStatusText());
                m_list.SetItemImage(row, COL_PROGRESS, IMG_NO_SPACE);
                m_list.SetItemData(row, 1);
            }
            m_queue.DelQueue(job);
            break;
    }
    return 1;
}

// Notices handled during the wait still reach OnJobNotify and settle their rows. OnPassTick does
// not look at the state, so its ticks must have ended before this call, or they would start new
// jobs.
void CImportModel::Stop(const std::function<void()>& pumpMessages) {
    m_queue.ClearQueue(pumpMessages);
    m_state = CImportState::Stopped;
}

int CImportModel::FindRowByKey(const std::string& key) const {
    for (int row = 0; row < m_list.GetItemCount(); ++row)
        if (m_list.GetItemText(row, COL_ADDRESS) == key) return row;
    return -1;
}

std::string CImportModel::GetFolderTitle() const {
    return "请重命名: " + m_mySigninName + " MSN 联系人个人空间";
}

int CImportModel::ExportToDatabase(CDataStore& store) {
    // One transaction: the reader (or its compaction) sees the whole
    // import or nothing of it.
    CDbTransaction tx(store.Database());
    if (!tx.IsActive()) return 0;
    const std::string title = GetFolderTitle();
    int folderId = 0;
    // The folder is looked up by its title, so once the user renames it the next export makes a
    // new one.
    if (!FindBlogFolderByTitle(store, title, 0, &folderId) || folderId <= 0) {
        CBlogNode folder;
        folder.isfolder = 1;
        folder.parent_id = 0;
        folder.title = title;
        folder.description = kFolderDescription;
        folderId = store.InsertBlog(&folder) ? folder.id : 0;
    }
    if (folderId <= 0) return 0;
    int count = 0;
    // Contacts that share a space give one feed, the first one's: its title
    // and description stay one contact's, and the count is of feeds.
    std::set<std::string> written;
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
        const std::string host = m_list.GetItemText(row, COL_SPACE);
        // The host came from a web page: only a plain host goes in.
        if (!m_list.GetCheck(row) || host.empty() || !IsValidSpaceHost(host)) continue;
        // Host names do not depend on case, so "Anna" and "anna" count as one space; the stored
        // address keeps the spelling of the first row.
        std::string key = host;
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (!written.insert(key).second) continue;
        CBlogNode feed;
        feed.isfolder = 0;
        feed.parent_id = folderId;
        feed.xml_url = "http://" + host + "/feed.rss";
        feed.web_url = "http://" + host;
        feed.title = m_list.GetItemText(row, COL_CONTACT);
        feed.description = "MSN: " + m_list.GetItemText(row, COL_ADDRESS);
        BOOL exists = FALSE;
        int id = 0;
        if (!store.FindBlogByXmlUrl(feed.xml_url, &exists, &id)) continue;
        // Only the two texts change; the feed stays in the folder it is in.
        if (exists && id > 0) {
            // A feed stored before (an earlier export) is this contact's now:
            // its title and description both.
            if (store.Database().Execute("update tbl_Blog set title=?,description=? where ID=?",
                                         {feed.title, feed.description, id}))
                ++count;
        } else if (store.InsertBlog(&feed)) {
            ++count;
        }
    }
    // Without a commit nothing was stored, so the count collected so far does not hold.
    if (!tx.Commit()) return 0;
    return count;
}

// Unlike the database export, contacts sharing a space each get an outline here. With no row to
// write, the file is still saved with an empty body.
BOOL CImportModel::SaveOpml(const std::string& path, int* count) {
    if (count) *count = 0;
    CXmlDocument doc;
    if (!doc.loadXML(kOpmlTemplate)) return FALSE;
    CXmlNode body = doc.selectSingleNode("/opml/body");
    CXmlNode outline = doc.selectSingleNode("/opml/body/outline");
    if (!body || !outline) return FALSE;
    int n = 0;
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
        const std::string host = m_list.GetItemText(row, COL_SPACE);
        if (!m_list.GetCheck(row) || host.empty() || !IsValidSpaceHost(host)) continue;
        CXmlNode item = body.appendChild(outline.cloneNode(false));
        const std::string name = m_list.GetItemText(row, COL_CONTACT);
        CXmlDocument::SetNodeTextAt("./@title", name, item);
        CXmlDocument::SetNodeTextAt("./@text", name, item);
        CXmlDocument::SetNodeTextAt("./@xmlUrl", "http://" + host + "/feed.rss", item);
        CXmlDocument::SetNodeTextAt("./@htmlUrl", "http://" + host, item);
        ++n;
    }
    // The pattern can go only after the last clone; left in, it would show up as a blank feed.
    body.removeChild(outline);
    if (!doc.save(path)) return FALSE;
    // Set only after the save, so a failure leaves the caller's count at 0.
    if (count) *count = n;
    return TRUE;
}
