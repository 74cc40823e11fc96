/*
 * Keeps the visited web addresses in an SQLite table, one row per address. Open creates the file
 * and the schema and leaves the connection in m_db, which the other methods share; while it is
 * null their statements fail to prepare and they report failure. Times pass through FormatTime on
 * the way in and ParseTime on the way out, so range queries compare plain text.
 */
#include "core/storage/historystore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/shell.h"

namespace {

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS visits ("
    " address TEXT PRIMARY KEY NOT NULL,"
    " title TEXT NOT NULL DEFAULT '',"
    " lastvisit TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS visits_by_time ON visits(lastvisit);";

// Zero padding keeps text order equal to time order: unpadded, month "9" would sort after month
// "10". Stored times and range bounds both come from here, so a new format would no longer compare
// with rows already in the file.
std::string FormatTime(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::time_t ParseTime(const unsigned char* text) {
    // A NULL column gives 0, as does text without all six numbers.
    if (!text) return 0;
    std::tm tm{};
    if (std::sscanf(reinterpret_cast<const char*>(text), "%d-%d-%d %d:%d:%d", &tm.tm_year,
                    &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec) != 6)
        return 0;
    // std::tm counts years from 1900 and months from 0, so "2024-03-05" becomes tm_year 124 and
    // tm_mon 2.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // -1 lets mktime work out whether daylight saving applied at that time.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

std::string ColumnText(sqlite3_stmt* st, int col) {
    const unsigned char* t = sqlite3_column_text(st, col);
    // SQLite owns the text and may free it at the next step or finalize, so it is copied into a
    // string here.
    return t ? reinterpret_cast<const char*>(t) : "";
}

// A prepared statement freed at scope end.
class CStmt {
public:
    CStmt(sqlite3* db, const char* sql) {
        // With a null connection or a failed prepare m_st stays null, which callers test through
        // operator bool before binding.
        if (db) sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr);
    }
    ~CStmt() { sqlite3_finalize(m_st); }
    CStmt(const CStmt&) = delete;
    CStmt& operator=(const CStmt&) = delete;
    explicit operator bool() const { return m_st != nullptr; }
    sqlite3_stmt* get() const { return m_st; }
    void Text(int index, const std::string& value) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary such as FormatTime's result
        // may be gone before the step.
        sqlite3_bind_text(m_st, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    }

private:
    sqlite3_stmt* m_st = nullptr;
};

}  // namespace

std::string GetHistoryStoreFile() {
    return GetDataHomeFolder() + "/quorvel/History.sqlite";
}

bool IsHistoryAddress(const std::string& address) {
    size_t rest = 0;
    if (strncasecmp(address.c_str(), "http://", 7) == 0)
        rest = 7;
    else if (strncasecmp(address.c_str(), "https://", 8) == 0)
        rest = 8;
    else
        return false;
    return address.size() > rest && address[rest] != '/' && address[rest] != '?' &&
           address[rest] != '#';
}

CHistoryStore::~CHistoryStore() {
    Close();
}

BOOL CHistoryStore::Open(const std::string& path) {
    Close();
    const std::string file = path.empty() ? GetHistoryStoreFile() : path;
    MakePrivateParentFolders(file);
    // Made here with the mode it keeps, before SQLite opens it: SQLite
    // would make it with the umask's mode.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return FALSE;
    ::fchmod(fd, 0600);
    ::close(fd);
    if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK) {
        // SQLite can hand back a connection even when opening fails, so it must still be released.
        Close();
        return FALSE;
    }
    // Waits up to 2000 ms for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(m_db, 2000);
    // SQLite reads the file lazily, so a file that is not a database is found out here rather than
    // at the open.
    if (sqlite3_exec(m_db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        Close();
        return FALSE;
    }
    return TRUE;
}

void CHistoryStore::Close() {
    if (m_db) sqlite3_close_v2(m_db);
    m_db = nullptr;
}

BOOL CHistoryStore::RecordVisit(const std::string& address, const std::string& title,
                                std::time_t when) {
    if (!IsHistoryAddress(address)) return FALSE;
    // In the update, title is the stored value and excluded.title the new one: a row titled "News"
    // keeps it when visited with '' and changes when visited with "Sport". The conflict clause
    // relies on address being the primary key.
    CStmt st(m_db,
             "INSERT INTO visits(address, title, lastvisit) VALUES(?1, ?2, ?3) "
             "ON CONFLICT(address) DO UPDATE SET lastvisit = excluded.lastvisit, "
             "title = CASE WHEN excluded.title = '' THEN title ELSE excluded.title END");
    if (!st) return FALSE;
    st.Text(1, address);
    st.Text(2, title);
    st.Text(3, FormatTime(when));
    return sqlite3_step(st.get()) == SQLITE_DONE;
}

BOOL CHistoryStore::SetTitle(const std::string& address, const std::string& title) {
    CStmt st(m_db, "UPDATE visits SET title = ?2 WHERE address = ?1");
    if (!st) return FALSE;
    st.Text(1, address);
    st.Text(2, title);
    // An update that matches no row also ends in SQLITE_DONE; the change count tells the two
    // apart.
    return sqlite3_step(st.get()) == SQLITE_DONE && sqlite3_changes(m_db) > 0;
}

BOOL CHistoryStore::ListVisits(std::time_t from, std::time_t to,
                               std::vector<CHistoryVisit>& visits) const {
    visits.clear();
    CStmt st(m_db,
             "SELECT address, title, lastvisit FROM visits WHERE lastvisit >= ?1 AND "
             "lastvisit < ?2 ORDER BY lastvisit DESC, address");
    if (!st) return FALSE;
    st.Text(1, FormatTime(from));
    st.Text(2, FormatTime(to));
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW)
        visits.push_back({ColumnText(st.get(), 0), ColumnText(st.get(), 1),
                          ParseTime(sqlite3_column_text(st.get(), 2))});
    // The loop also ends on an error; rows read before it then stay in visits, and FALSE marks
    // them as incomplete.
    return rc == SQLITE_DONE;
}

BOOL CHistoryStore::FindVisit(const std::string& address, CHistoryVisit& visit) const {
    CStmt st(m_db, "SELECT address, title, lastvisit FROM visits WHERE address = ?1");
    if (!st) return FALSE;
    st.Text(1, address);
    // No row and a failed step both return here, leaving visit as the caller passed it.
    if (sqlite3_step(st.get()) != SQLITE_ROW) return FALSE;
    visit = {ColumnText(st.get(), 0), ColumnText(st.get(), 1),
             ParseTime(sqlite3_column_text(st.get(), 2))};
    return TRUE;
}

BOOL CHistoryStore::DeleteVisit(const std::string& address) {
    CStmt st(m_db, "DELETE FROM visits WHERE address = ?1");
    if (!st) return FALSE;
    st.Text(1, address);
    return sqlite3_step(st.get()) == SQLITE_DONE && sqlite3_changes(m_db) > 0;
}

int CHistoryStore::DeleteVisits(std::time_t from, std::time_t to) {
    CStmt st(m_db, "DELETE FROM visits WHERE lastvisit >= ?1 AND lastvisit < ?2");
    if (!st) return -1;
    st.Text(1, FormatTime(from));
    st.Text(2, FormatTime(to));
    // Failure needs its own value because 0 is a valid result, meaning no visit lay in the range.
    if (sqlite3_step(st.get()) != SQLITE_DONE) return -1;
    return sqlite3_changes(m_db);
}
