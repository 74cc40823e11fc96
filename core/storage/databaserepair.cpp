#include "core/storage/databaserepair.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

#include "core/files/installdir.h"
#include "core/storage/database.h"
#include "platform/log.h"

namespace {

namespace fs = std::filesystem;

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

bool IsDamageCode(int rc) {
    const int primary = rc & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string Quoted(const std::string& name) {
    std::string q = "\"";
    for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

// A connection of this file's own, closed when it goes.
struct CConnection {
    sqlite3* db = nullptr;
    ~CConnection() { sqlite3_close_v2(db); }
    int Open(const std::string& path, int flags) {
        const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
        if (rc != SQLITE_OK) return rc;
        return PrepareConnection(db) ? SQLITE_OK : SQLITE_ERROR;
    }
};

struct CStatement {
    sqlite3_stmt* stmt = nullptr;
    ~CStatement() { sqlite3_finalize(stmt); }
    bool Prepare(sqlite3* db, const std::string& sql) {
        return sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && stmt;
    }
};

constexpr char kUserTablesSql[] =
    "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name";

// The first column of every row of a query, as text.
std::vector<std::string> Texts(sqlite3* db, const std::string& sql, int column = 0) {
    std::vector<std::string> texts;
    CStatement st;
    if (!st.Prepare(db, sql)) return texts;
    while (sqlite3_step(st.stmt) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st.stmt, column);
        texts.push_back(t ? reinterpret_cast<const char*>(t) : "");
    }
    return texts;
}

// The columns of a table; empty when its schema cannot be read.
std::vector<std::string> Columns(sqlite3* db, const std::string& table) {
    return Texts(db, "PRAGMA table_info(" + Quoted(table) + ")", 1);
}

// Reads a table's rows in rowid order and hands each to `row` (the
// statement's first column is the rowid, the others `columns`). Where the
// reading fails (a damaged page, a row whose overflow pages are lost) it
// searches for the first rowid from which reading works again: doubling
// steps past the failure, then halving back. A damaged page spans one run
// of rowids, so the rows behind it are found again.
long long ForEachReadableRow(sqlite3* db, const std::string& table,
                             const std::vector<std::string>& columns,
                             const std::function<bool(sqlite3_stmt*)>& row) {
    std::string list = "rowid";
    for (const std::string& c : columns) list += ", " + Quoted(c);
    CStatement st;
    if (!st.Prepare(db, "SELECT " + list + " FROM " + Quoted(table) +
                            " NOT INDEXED WHERE rowid >= ?1 ORDER BY rowid"))
        return 0;
    // Rowids are walked as unsigned places (the sign bit turned round), so
    // the searches' steps cannot overflow.
    using U = std::uint64_t;
    constexpr U kLast = std::numeric_limits<U>::max();
    auto rowid = [](U place) { return static_cast<std::int64_t>(place ^ (U(1) << 63)); };
    auto placeOf = [&] { return static_cast<U>(sqlite3_column_int64(st.stmt, 0)) ^ (U(1) << 63); };
    // Whether a scan from the place reads its first row (or finds none); a
    // row before the place is a damaged page's.
    auto readable = [&](U place) {
        sqlite3_reset(st.stmt);
        sqlite3_bind_int64(st.stmt, 1, rowid(place));
        const int rc = sqlite3_step(st.stmt);
        const bool ok = rc == SQLITE_DONE || (rc == SQLITE_ROW && placeOf() >= place);
        sqlite3_reset(st.stmt);
        return ok;
    };
    long long copied = 0, skipped = 0;
    U from = 0;
    for (;;) {
        sqlite3_reset(st.stmt);
        sqlite3_bind_int64(st.stmt, 1, rowid(from));
        int rc;
        while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
            const U place = placeOf();
            // Rows come in rowid order; one out of it is a damaged page's.
            if (place < from) {
                rc = SQLITE_CORRUPT;
                break;
            }
            if (row(st.stmt)) ++copied;
            if (place == kLast) return copied;
            from = place + 1;
        }
        if (rc == SQLITE_DONE) break;
        ++skipped;
        // Reading from `from` fails; find the first place past it that reads.
        U lo = from, hi = kLast;
        for (U step = 1;;) {
            const U room = kLast - from;
            const U x = step >= room ? kLast : from + step;
            if (readable(x)) {
                hi = x;
                break;
            }
            lo = x;
            if (x == kLast) {
                LogWarning("database recovery: nothing of " + table + " can be read past row " +
                           std::to_string(rowid(from)));
                return copied;
            }
            step = step > room / 2 ? room : step * 2;
        }
        while (hi - lo > 1) {
            const U mid = lo + (hi - lo) / 2;
            (readable(mid) ? hi : lo) = mid;
        }
        from = hi;
    }
    if (skipped)
        LogWarning("database recovery: " + table + ": " + std::to_string(skipped) +
                   " damaged stretch(es) stepped over, " + std::to_string(copied) + " rows read");
    return copied;
}

// Lets a connection read what it can of a damaged file (a file cut short is
// refused whole otherwise: its header counts pages it no longer has), then
// reads its schema; the result of that read.
int ReadDespiteDamage(sqlite3* db) {
    sqlite3_exec(db, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
    return sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
}

// The page sizes SQLite files are made with, the empty database's first.
std::vector<unsigned> CandidatePageSizes(unsigned first) {
    std::vector<unsigned> sizes = {first};
    for (unsigned s = 512; s <= 65536; s *= 2)
        if (s != first) sizes.push_back(s);
    return sizes;
}

// A copy of the damaged file (and its log) at `scratch` whose first 100
// bytes are the empty database's header, with the page size guessed and the
// page count and free list left for SQLite to work out from the file.
// Returns the connection to it, or null when no page size gives a file
// whose schema can be read.
bool OpenWithRepairedHeader(const std::string& damaged, const std::string& templateFile,
                            const std::string& scratch, CConnection& conn) {
    unsigned char header[100];
    {
        FILE* t = std::fopen(templateFile.c_str(), "rb");
        if (!t) return false;
        const bool whole = std::fread(header, 1, sizeof header, t) == sizeof header;
        std::fclose(t);
        if (!whole) return false;
    }
    RemoveDatabaseFiles(scratch);
    std::error_code ec;
    fs::copy_file(damaged, scratch, ec);
    if (ec) return false;
    if (Exists(damaged + "-wal")) fs::copy_file(damaged + "-wal", scratch + "-wal", ec);
    const unsigned templateSize =
        header[16] == 0 && header[17] == 1 ? 65536u : (header[16] << 8 | header[17]);
    // The change counter differs from the one the page count is valid for,
    // so SQLite takes the count from the file's size.
    header[24] = header[25] = header[26] = 0;
    header[27] = 1;
    std::memset(header + 92, 0, 4);
    std::memset(header + 28, 0, 4);
    // No free list: the copy is only read.
    std::memset(header + 32, 0, 8);
    for (unsigned size : CandidatePageSizes(templateSize)) {
        header[16] = static_cast<unsigned char>(size == 65536 ? 0 : size >> 8);
        header[17] = static_cast<unsigned char>(size == 65536 ? 1 : size & 0xFF);
        const int fd = open(scratch.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool written = pwrite(fd, header, sizeof header, 0) == sizeof header;
        close(fd);
        if (!written) return false;
        CConnection candidate;
        if (candidate.Open(scratch, SQLITE_OPEN_READWRITE) != SQLITE_OK ||
            ReadDespiteDamage(candidate.db) != SQLITE_OK)
            continue;
        const std::vector<std::string> check = Texts(candidate.db, "PRAGMA quick_check(1)");
        if (check == std::vector<std::string>{"ok"} || size == templateSize) {
            std::swap(conn.db, candidate.db);
            LogWarning("database recovery: " + damaged + " read with a new header (pages of " +
                       std::to_string(size) + " bytes)");
            return true;
        }
    }
    return false;
}

// Copies what the damaged connection can read into the new one.
bool CopyReadableTables(sqlite3* from, sqlite3* to, std::string& error) {
    if (sqlite3_exec(to, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(to);
        return false;
    }
    const std::vector<std::string> tables = Texts(to, kUserTablesSql);
    for (const std::string& table : tables) {
        const std::vector<std::string> have = Columns(from, table);
        std::vector<std::string> common;
        for (const std::string& c : Columns(to, table))
            for (const std::string& h : have)
                if (sqlite3_stricmp(c.c_str(), h.c_str()) == 0) common.push_back(c);
        if (!common.empty()) {
            std::string names, marks;
            for (size_t i = 0; i < common.size(); ++i) {
                names += (i ? ", " : "") + Quoted(common[i]);
                marks += i ? ", ?" : "?";
            }
            CStatement insert;
            if (!insert.Prepare(to, "INSERT OR REPLACE INTO " + Quoted(table) + " (" + names +
                                        ") VALUES (" + marks + ")")) {
                error = table + ": " + sqlite3_errmsg(to);
                return false;
            }
            bool failed = false;
            ForEachReadableRow(from, table, common, [&](sqlite3_stmt* row) {
                for (size_t i = 0; i < common.size(); ++i)
                    sqlite3_bind_value(insert.stmt, static_cast<int>(i + 1),
                                       sqlite3_column_value(row, static_cast<int>(i + 1)));
                const int rc = sqlite3_step(insert.stmt);
                sqlite3_reset(insert.stmt);
                // A row the new schema refuses (a NULL where it wants a
                // value) is left out; a failure to write is the end.
                if (rc == SQLITE_DONE) return true;
                if ((rc & 0xFF) != SQLITE_CONSTRAINT) failed = true;
                return false;
            });
            if (failed) {
                error = table + ": " + sqlite3_errmsg(to);
                return false;
            }
        }
    }
    // The counters of the numbered tables, so no id of the old file is
    // given out again.
    CStatement seq;
    if (seq.Prepare(from, "SELECT name, seq FROM sqlite_sequence")) {
        CStatement raise;
        if (raise.Prepare(to, "UPDATE sqlite_sequence SET seq=?2 WHERE name=?1 AND seq<?2"))
            while (sqlite3_step(seq.stmt) == SQLITE_ROW) {
                sqlite3_bind_value(raise.stmt, 1, sqlite3_column_value(seq.stmt, 0));
                sqlite3_bind_value(raise.stmt, 2, sqlite3_column_value(seq.stmt, 1));
                sqlite3_step(raise.stmt);
                sqlite3_reset(raise.stmt);
            }
    }
    if (sqlite3_exec(to, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(to);
        return false;
    }
    return true;
}

// The rows each table of the new file holds.
void CountRows(sqlite3* db, CRecoveredRows& rows) {
    for (const std::string& table : Texts(db, kUserTablesSql)) {
        CStatement count;
        long long n = 0;
        if (count.Prepare(db, "SELECT count(*) FROM " + Quoted(table)) &&
            sqlite3_step(count.stmt) == SQLITE_ROW)
            n = sqlite3_column_int64(count.stmt, 0);
        rows.tables.emplace_back(table, n);
    }
}

}  // namespace

CDatabaseCheck CheckDatabaseFile(const std::string& path) {
    CDatabaseCheck check;
    CConnection conn;
    // Read-only: the check writes nothing into a file it may find damaged
    // (a closing connection would copy the log into it).
    int rc = conn.Open(path, SQLITE_OPEN_READONLY);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(conn.db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        check.state = IsDamageCode(rc) ? EDatabaseState::Damaged : EDatabaseState::Unopenable;
        check.reason = DatabaseFailureText(conn.db, path, rc);
        return check;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kDatabaseCheckBudgetMs);
    sqlite3_progress_handler(
        conn.db, 10000,
        [](void* end) {
            return std::chrono::steady_clock::now() >
                           *static_cast<std::chrono::steady_clock::time_point*>(end)
                       ? 1
                       : 0;
        },
        const_cast<std::chrono::steady_clock::time_point*>(&deadline));
    CStatement st;
    if (!st.Prepare(conn.db, "PRAGMA quick_check(1)")) {
        rc = sqlite3_errcode(conn.db);
    } else {
        rc = sqlite3_step(st.stmt);
        if (rc == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(st.stmt, 0);
            const std::string result = text ? reinterpret_cast<const char*>(text) : "";
            if (result == "ok") return check;
            check.state = EDatabaseState::Damaged;
            check.reason = path + ": " + result;
            return check;
        }
    }
    if ((rc & 0xFF) == SQLITE_INTERRUPT) {
        LogInfo("database: the check of " + path + " stopped after " +
                std::to_string(kDatabaseCheckBudgetMs) + " ms; the file is taken as it is");
        return check;
    }
    check.state = IsDamageCode(rc) ? EDatabaseState::Damaged : EDatabaseState::Unopenable;
    check.reason = DatabaseFailureText(conn.db, path, rc);
    return check;
}

std::string DamagedDatabaseName(const std::string& path, const CDateTime& when) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string ext;
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
        ext = name.substr(dot);
        name.resize(dot);
    }
    const std::string stem = folder + name + "-damaged-" + when.Format("%Y%m%d-%H%M%S");
    std::string kept = stem + ext;
    for (int n = 2; Exists(kept) || Exists(kept + "-wal"); ++n)
        kept = stem + "-" + std::to_string(n) + ext;
    return kept;
}

BOOL SetDamagedDatabaseAside(const std::string& path, const std::string& kept, std::string& error) {
    error.clear();
    if (Exists(kept) || Exists(kept + "-wal")) {
        error = kept + ": " + SystemErrorText(EEXIST);
        return FALSE;
    }
    if (Exists(path + "-wal") && rename((path + "-wal").c_str(), (kept + "-wal").c_str()) != 0) {
        error = ErrnoText("cannot rename " + path + "-wal", errno);
        return FALSE;
    }
    if (rename(path.c_str(), kept.c_str()) != 0) {
        error = ErrnoText("cannot rename " + path, errno);
        rename((kept + "-wal").c_str(), (path + "-wal").c_str());
        return FALSE;
    }
    unlink((path + "-shm").c_str());
    unlink((path + "-journal").c_str());
    LogWarning("database: the damaged " + path + " is kept as " + kept);
    return TRUE;
}

BOOL PutDamagedDatabaseBack(const std::string& kept, const std::string& path) {
    if (Exists(path)) return FALSE;
    if (rename(kept.c_str(), path.c_str()) != 0) return FALSE;
    if (Exists(kept + "-wal")) rename((kept + "-wal").c_str(), (path + "-wal").c_str());
    unlink((kept + "-shm").c_str());
    return TRUE;
}

long long CRecoveredRows::Count(const std::string& table) const {
    for (const auto& [name, count] : tables)
        if (sqlite3_stricmp(name.c_str(), table.c_str()) == 0) return count;
    return 0;
}

BOOL RecoverDatabase(const std::string& damaged, const std::string& templateFile,
                     const std::string& path, CRecoveredRows& rows, std::string& error) {
    rows = CRecoveredRows();
    error.clear();
    if (Exists(path)) {
        error = path + ": " + SystemErrorText(EEXIST);
        return FALSE;
    }
    const std::string part = path + ".recovering";
    const std::string scratch = path + ".header";
    RemoveDatabaseFiles(part);
    auto cleanUp = [&] {
        RemoveDatabaseFiles(part);
        RemoveDatabaseFiles(scratch);
    };

    // Only read: a read-only connection neither checkpoints nor removes the
    // damaged file's log.
    CConnection from;
    int rc = from.Open(damaged, SQLITE_OPEN_READONLY);
    // A file cut short is otherwise refused whole: its header counts pages
    // it no longer has.
    if (rc == SQLITE_OK) rc = ReadDespiteDamage(from.db);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(from.db);
        from.db = nullptr;
        if (!OpenWithRepairedHeader(damaged, templateFile, scratch, from)) {
            // Nothing to read: the new file is the empty database.
            LogWarning("database recovery: nothing of " + damaged + " can be read");
        }
    }

    if (!CopyFileFlushed(templateFile, part, error)) {
        cleanUp();
        return FALSE;
    }
    bool ok;
    {
        CConnection to;
        ok = to.Open(part, SQLITE_OPEN_READWRITE) == SQLITE_OK;
        if (!ok) error = DatabaseFailureText(to.db, part, sqlite3_errcode(to.db));
        if (ok && from.db) ok = CopyReadableTables(from.db, to.db, error);
        if (ok) CountRows(to.db, rows);
        // The log copied back, so the new file stands alone.
        if (ok && sqlite3_exec(to.db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr,
                               nullptr) != SQLITE_OK) {
            error = DatabaseFailureText(to.db, part, sqlite3_errcode(to.db));
            ok = false;
        }
        if (sqlite3_close(to.db) != SQLITE_OK) ok = false;
        to.db = nullptr;
    }
    sqlite3_close_v2(from.db);
    from.db = nullptr;
    if (ok) {
        const int fd = open(part.c_str(), O_RDONLY | O_CLOEXEC);
        ok = fd >= 0 && fsync(fd) == 0;
        if (fd >= 0) close(fd);
        if (!ok) error = ErrnoText("cannot write " + part, errno);
    }
    if (ok && rename(part.c_str(), path.c_str()) != 0) {
        error = ErrnoText("cannot rename " + part, errno);
        ok = false;
    }
    cleanUp();
    return ok ? TRUE : FALSE;
}
