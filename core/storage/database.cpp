#include "core/storage/database.h"

#include <iconv.h>
#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "core/files/installdir.h"
#include "core/storage/walcheckpointer.h"
#include "core/storage/walwritebuffer.h"
#include "platform/codepage.h"
#include "platform/debugchecks.h"
#include "platform/log.h"

namespace {

// Texts built with a variable number of values (id lists, save point names)
// would otherwise grow a cache without bound.
constexpr size_t kMaxCachedStatements = 64;

bool MentionsVacuum(const std::string& sql) {
    static const char kWord[] = "vacuum";
    const size_t n = sizeof(kWord) - 1;
    for (size_t i = 0; i + n <= sql.size(); ++i)
        if (sqlite3_strnicmp(sql.c_str() + i, kWord, static_cast<int>(n)) == 0) return true;
    return false;
}

// Converts UTF-8 to GBK with one converter per thread: the collation runs for
// every comparison of a sort, far too often to open a converter each time.
// Characters GBK lacks become '?', as in Utf8ToGbk.
void ToGbk(std::string_view utf8, std::string& out) {
    thread_local iconv_t cd = iconv_open("GBK", "UTF-8");
    out.clear();
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        out.assign(utf8);
        return;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* inp = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char buf[1024];
    while (inLeft > 0) {
        char* outp = buf;
        size_t outLeft = sizeof(buf);
        size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
        out.append(buf, static_cast<size_t>(outp - buf));
        if (rc != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        unsigned char c = static_cast<unsigned char>(*inp);
        size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (len > inLeft) len = inLeft;
        out.push_back('?');
        inp += len;
        inLeft -= len;
    }
}

// Lower-cases the single-byte letters of a GBK text; the second byte of a
// double-byte character may look like a letter and is left alone.
void FoldGbk(std::string& gbk) {
    for (size_t i = 0; i < gbk.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(gbk[i]);
        if (c >= 0x81 && i + 1 < gbk.size()) {
            ++i;
        } else if (c >= 'A' && c <= 'Z') {
            gbk[i] = static_cast<char>(c - 'A' + 'a');
        }
    }
}

int CompareFoldedAscii(std::string_view a, std::string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool IsAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

int GbkCollation(void*, int lenA, const void* a, int lenB, const void* b) {
    return CompareGbkTitles(std::string_view(static_cast<const char*>(a), lenA),
                            std::string_view(static_cast<const char*>(b), lenB));
}

// Opening succeeds on any file; only the first read tells a database.
constexpr char kProbeSql[] = "SELECT count(*) FROM sqlite_master";

bool ProbeDatabase(sqlite3* db) {
    return sqlite3_exec(db, kProbeSql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

void RemoveDatabaseFiles(const std::string& path) {
    std::error_code ec;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        std::filesystem::remove(path + suffix, ec);
}

std::string GbkTitleKey(std::string_view utf8) {
    std::string key;
    if (IsAscii(utf8)) {
        // ASCII is its own GBK.
        key.assign(utf8);
    } else {
        ToGbk(utf8, key);
    }
    FoldGbk(key);
    return key;
}

int CompareGbkTitles(std::string_view a, std::string_view b) {
    if (IsAscii(a) && IsAscii(b)) return CompareFoldedAscii(a, b);
    std::string ga, gb;
    ToGbk(a, ga);
    ToGbk(b, gb);
    FoldGbk(ga);
    FoldGbk(gb);
    int c = ga.compare(gb);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

CSqlParam::CSqlParam(const CDateTime& v) {
    m_value = FormatSqlDate(v);
}

int CSqlParam::Bind(sqlite3_stmt* stmt, int index, bool copy) const {
    const sqlite3_destructor_type keep = copy ? SQLITE_TRANSIENT : SQLITE_STATIC;
    switch (m_value.index()) {
        case 0:
            return sqlite3_bind_null(stmt, index);
        case 1:
            return sqlite3_bind_int64(stmt, index, std::get<1>(m_value));
        case 2:
            return sqlite3_bind_double(stmt, index, std::get<2>(m_value));
        case 3:
        case 5: {
            const std::string_view s = m_value.index() == 3 ? std::string_view(std::get<3>(m_value))
                                                            : std::get<5>(m_value);
            // Text columns hold UTF-8 only: one bad byte from a feed or a file
            // would otherwise break every page and caption that shows the row.
            if (!IsValidUtf8(s)) {
                const std::string valid = ToValidUtf8(s);
                return sqlite3_bind_text64(stmt, index, valid.data(), valid.size(),
                                           SQLITE_TRANSIENT, SQLITE_UTF8);
            }
            return sqlite3_bind_text64(stmt, index, s.data(), s.size(), keep, SQLITE_UTF8);
        }
        default: {
            const std::vector<BYTE>& v = std::get<4>(m_value);
            // A zero-length blob must still be a blob, not NULL.
            if (v.empty()) return sqlite3_bind_zeroblob(stmt, index, 0);
            return sqlite3_bind_blob64(stmt, index, v.data(), v.size(), keep);
        }
    }
}

std::string DatabaseFailureText(sqlite3* db, const std::string& path, int rc) {
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // SQLite names the failed step ("disk I/O error" for a shared-memory
    // file that could not be grown); the system's reason is the cause.
    const int system = db ? sqlite3_system_errno(db) : 0;
    const int primary = rc & 0xFF;
    if (system != 0 && (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN ||
                        primary == SQLITE_FULL || primary == SQLITE_READONLY))
        return path + ": " + SystemErrorText(system) + " (" + message + ")";
    return path + ": " + message;
}

std::string GetDatabaseFile() {
    return GetUserDataDir() + "KXClient.mdb";
}

BOOL PrepareConnection(sqlite3* db) {
    if (!db) return FALSE;
    if (sqlite3_busy_timeout(db, kDatabaseBusyTimeoutMs) != SQLITE_OK) return FALSE;
    if (sqlite3_create_collation(db, "GBK", SQLITE_UTF8, nullptr, GbkCollation) != SQLITE_OK)
        return FALSE;
    return TRUE;
}

CDatabase::CDatabase() = default;

CDatabase::~CDatabase() {
    Close();
}

BOOL CDatabase::Open() {
    return Open(GetDatabaseFile());
}

BOOL CDatabase::Open(const std::string& path) {
    std::string error;
    return Open(path, error);
}

BOOL CDatabase::Open(const std::string& path, std::string& error) {
    Close();
    UseWalWriteBuffer();
    error.clear();
    sqlite3* db = nullptr;
    // No SQLITE_OPEN_CREATE: a missing file is an error, never a new empty one.
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK && !PrepareConnection(db)) rc = SQLITE_ERROR;
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, kProbeSql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        error = DatabaseFailureText(db, path, rc);
        sqlite3_close_v2(db);
        return FALSE;
    }
    // The file is in WAL mode; commits need not wait for a full disk sync.
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    // Each checkpoint syncs the log and the file. A refresh burst commits one
    // transaction per feed, and at the default of 1000 pages these syncs were
    // most of the time a burst spent writing; the log now grows to about
    // 16 MB before it is copied back, by a thread of its own.
    AttachWalCheckpointer(db, path);
    m_db = db;
    m_transactionDepth = 0;
    MarkUiThread();
    return TRUE;
}

void CDatabase::Close() {
    if (!m_db) return;
    QV_UI_THREAD_ONLY("CDatabase::Close");
    if (!sqlite3_get_autocommit(m_db)) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    // The cached statements, and statements a caller forgot, would keep the
    // file open; finalise them all.
    while (sqlite3_stmt* stmt = sqlite3_next_stmt(m_db, nullptr)) sqlite3_finalize(stmt);
    m_statements.clear();
    ++m_generation;
    DetachWalCheckpointer(m_db);
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_transactionDepth = 0;
}

void CDatabase::LogSqlFailure(const std::string& sql) const {
    // Long texts (lists of ids) are cut: the start names the statement.
    constexpr size_t kShown = 160;
    const std::string shown = sql.size() > kShown ? sql.substr(0, kShown) + "..." : sql;
    if (!m_db) {
        LogError("database: no connection for \"" + shown + "\"");
        return;
    }
    LogPrintf(ELogLevel::Error, "database: \"%s\" failed: %s (%d)", shown.c_str(),
              sqlite3_errmsg(m_db), sqlite3_extended_errcode(m_db));
}

void CDatabase::EvictLeastRecentStatement() {
    auto victim = m_statements.end();
    for (auto it = m_statements.begin(); it != m_statements.end(); ++it)
        if (!it->second.inUse &&
            (victim == m_statements.end() || it->second.lastUse < victim->second.lastUse))
            victim = it;
    if (victim == m_statements.end()) return;
    sqlite3_finalize(victim->second.stmt);
    m_statements.erase(victim);
}

BOOL CDatabase::AcquireStatement(const std::string& sql, CStatementLease& lease) {
    lease = CStatementLease();
    if (!m_db || sql.empty()) return FALSE;
    QV_UI_THREAD_ONLY("a statement of the program's connection");
    auto it = m_statements.find(sql);
    if (it != m_statements.end() && !it->second.inUse) {
        it->second.inUse = true;
        it->second.lastUse = ++m_statementUses;
        lease.stmt = it->second.stmt;
        lease.entry = &it->second;
        lease.generation = m_generation;
        return TRUE;
    }
    // A text already lent out (a nested walk running the same query) gets a
    // private statement.
    const bool cache = it == m_statements.end();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(m_db, sql.c_str(), static_cast<int>(sql.size()),
                           cache ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, nullptr) != SQLITE_OK ||
        !stmt) {
        // A text without a statement gives no statement and no error.
        if (sqlite3_errcode(m_db) != SQLITE_OK) LogSqlFailure(sql);
        sqlite3_finalize(stmt);
        return FALSE;
    }
    lease.stmt = stmt;
    lease.generation = m_generation;
    if (cache) {
        if (m_statements.size() >= kMaxCachedStatements) EvictLeastRecentStatement();
        CCachedStatement& entry = m_statements[sql];
        entry.stmt = stmt;
        entry.inUse = true;
        entry.lastUse = ++m_statementUses;
        lease.entry = &entry;
    }
    return TRUE;
}

void CDatabase::ReleaseStatement(CStatementLease& lease) {
    if (lease.stmt && m_db && lease.generation == m_generation) {
        if (lease.entry) {
            // Reset ends the statement's read (or write) at once, as
            // finalising did; the cleared bindings drop any pointer into the
            // caller's values.
            sqlite3_reset(lease.stmt);
            sqlite3_clear_bindings(lease.stmt);
            static_cast<CCachedStatement*>(lease.entry)->inUse = false;
        } else {
            sqlite3_finalize(lease.stmt);
        }
    }
    lease = CStatementLease();
}

void CDatabase::ClearStatementCache() {
    for (auto it = m_statements.begin(); it != m_statements.end();) {
        if (it->second.inUse) {
            ++it;
            continue;
        }
        sqlite3_finalize(it->second.stmt);
        it = m_statements.erase(it);
    }
}

BOOL CDatabase::RunScript(const std::string& sql) {
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return TRUE;
    LogSqlFailure(sql);
    return FALSE;
}

BOOL CDatabase::Execute(const std::string& sql, const CSqlParams& params) {
    if (!m_db || sql.empty()) return FALSE;
    QV_UI_THREAD_ONLY("CDatabase::Execute");
    if (params.empty()) {
        // Compaction refuses to run beside prepared statements.
        const bool vacuum = MentionsVacuum(sql);
        if (vacuum) ClearStatementCache();
        // Texts of several statements run as a script; single ones (the
        // transaction statements of every feed) come from the cache below.
        if (vacuum || sql.find(';') != std::string::npos) return RunScript(sql);
    }
    CStatementLease lease;
    if (!AcquireStatement(sql, lease)) {
        // A text without a statement (only blanks or comments) succeeds as
        // a script does; a bad one fails the same way.
        if (params.empty()) return RunScript(sql);
        return FALSE;
    }
    sqlite3_stmt* stmt = lease.stmt;
    // Without values, placeholders stay NULL, as in a script.
    bool ok =
        params.empty() || static_cast<size_t>(sqlite3_bind_parameter_count(stmt)) == params.size();
    // The values outlive the steps below and the release clears the
    // bindings, so they need not be copied.
    for (size_t i = 0; ok && i < params.size(); ++i)
        ok = params[i].Bind(stmt, static_cast<int>(i + 1), false) == SQLITE_OK;
    if (ok) {
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        ok = rc == SQLITE_DONE;
    }
    if (!ok) LogSqlFailure(sql);
    ReleaseStatement(lease);
    return ok ? TRUE : FALSE;
}

BOOL CDatabase::Upgrade() {
    if (!m_db) return TRUE;
    bool hasInterval = false;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, "PRAGMA table_info(tbl_Blog)", -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return TRUE;
    }
    bool anyColumn = false;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        anyColumn = true;
        const char* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        if (name && sqlite3_stricmp(name, "intervalTime") == 0) hasInterval = true;
    }
    sqlite3_finalize(stmt);
    if (anyColumn && !hasInterval) {
        CDbTransaction tx(*this);
        if (!Execute("alter table tbl_blog add column intervalTime INTEGER NOT NULL DEFAULT 0") ||
            !Execute("update tbl_blog set intervalTime=0") || !tx.Commit())
            LogError("database: the refresh interval column could not be added");
    }
    return TRUE;
}

int CompactDatabase(const std::string& path) {
    UseWalWriteBuffer();
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK || !PrepareConnection(db) || !ProbeDatabase(db)) {
        LogError("database: cannot open " + path +
                 " to compact it: " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
        sqlite3_close_v2(db);
        return -1;
    }
    // The plug-in tool may be writing the file right now. Compaction is
    // worth nothing next to its rows, so it does not wait for the tool: a
    // busy file is left for the next exit.
    sqlite3_busy_timeout(db, 0);
    // VACUUM in place is one transaction: it either completes or leaves the
    // file as it was. Renaming a copy over the file instead would lose what
    // another program (the plug-in tool) writes to it meanwhile.
    rc = sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr);
    if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED) {
        sqlite3_close_v2(db);
        return kCompactSkippedBusy;
    }
    int result = rc == SQLITE_OK ? 0 : -2;
    if (result != 0) LogError("database: compacting " + path + " failed: " + sqlite3_errmsg(db));
    if (result == 0 &&
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) != SQLITE_OK)
        result = 0;  // the compacted pages are committed in the log already
    sqlite3_close_v2(db);
    return result;
}

int CompactProgramDatabase() {
    std::string file = GetDatabaseFile();
    std::string dir = file.substr(0, file.size() - std::strlen("KXClient.mdb"));
    std::error_code ec;
    std::filesystem::remove(dir + "KXClientTmp.mdb", ec);
    std::filesystem::remove(dir + "KXClientTmp2.mdb", ec);
    return CompactDatabase(file);
}

BOOL CreateDatabaseFile(const std::string& path, const std::string& schemaSql,
                        const std::string& rowsSql) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return FALSE;
    // Built under a temporary name and renamed when complete, so a failure
    // never leaves a half-made database under the real name.
    std::string tmp = path + ".new";
    RemoveDatabaseFiles(tmp);
    UseWalWriteBuffer();
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(tmp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              nullptr) == SQLITE_OK &&
              PrepareConnection(db) &&
              sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, schemaSql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
              (rowsSql.empty() ||
               sqlite3_exec(db, rowsSql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) &&
              sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK &&
              // Readers do not block the writer, nor the writer the readers.
              sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok)
        LogError("database: cannot make " + path + ": " + (db ? sqlite3_errmsg(db) : "no memory"));
    if (sqlite3_close(db) != SQLITE_OK) ok = false;
    if (ok) {
        std::filesystem::rename(tmp, path, ec);
        ok = !ec;
    }
    RemoveDatabaseFiles(tmp);
    return ok ? TRUE : FALSE;
}

BOOL CDatabase::BeginTransaction() {
    if (!m_db) return FALSE;
    std::string sql = m_transactionDepth == 0
                          ? std::string("BEGIN IMMEDIATE")
                          : "SAVEPOINT qv_sp" + std::to_string(m_transactionDepth);
    if (!Execute(sql)) return FALSE;
    ++m_transactionDepth;
    return TRUE;
}

BOOL CDatabase::CommitTransaction() {
    if (!m_db || m_transactionDepth == 0) return FALSE;
    if (m_transactionDepth > 1) {
        --m_transactionDepth;
        return Execute("RELEASE qv_sp" + std::to_string(m_transactionDepth));
    }
    BOOL ok = Execute("COMMIT");
    // A commit that fails (for example busy for too long) leaves nothing
    // pending behind.
    if (!ok && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_transactionDepth = 0;
    return ok;
}

BOOL CDatabase::RollbackTransaction() {
    if (!m_db || m_transactionDepth == 0) return FALSE;
    if (m_transactionDepth > 1) {
        --m_transactionDepth;
        std::string sp = "qv_sp" + std::to_string(m_transactionDepth);
        return Execute("ROLLBACK TO " + sp + "; RELEASE " + sp);
    }
    m_transactionDepth = 0;
    // SQLite may have rolled back by itself after an I/O error.
    if (sqlite3_get_autocommit(m_db)) return TRUE;
    return Execute("ROLLBACK");
}

BOOL RunSlicedTransaction(CDatabase& db, size_t count, const std::function<BOOL(size_t)>& part,
                          const CSliceProgress& progress) {
    CDbTransaction tx(db);
    if (!tx.IsActive()) return FALSE;
    const auto slice = std::chrono::milliseconds(kTransactionSliceMs);
    auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < count; ++i) {
        if (!part(i)) return FALSE;
        if (progress && std::chrono::steady_clock::now() - start >= slice) {
            progress(i + 1, count);
            start = std::chrono::steady_clock::now();
        }
    }
    if (!tx.Commit()) return FALSE;
    if (progress) progress(count, count);
    return TRUE;
}

BOOL RunImportParts(const CImportRunner& runner, const std::function<BOOL()>& read,
                    const std::function<BOOL(const CSliceProgress&)>& store, bool* readOk) {
    bool ok = false;
    const std::function<BOOL()> reading = [&]() -> BOOL {
        ok = read() != FALSE;
        return ok ? TRUE : FALSE;
    };
    const BOOL stored = runner ? runner(reading, store) : reading() && store({});
    if (readOk) *readOk = ok;
    return stored;
}
