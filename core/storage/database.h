// A database connection (an SQLite 3 file; the program's is Data/KXClient.mdb)
// and the statement layer every store operation goes through. Values are
// always bound as parameters; SQL text is program text only.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/dates/datetime.h"
#include "platform/wintypes.h"

struct sqlite3;
struct sqlite3_stmt;

// One bound value of a statement. Dates are bound as their stored text.
class CSqlParam {
public:
    CSqlParam() : m_value(std::monostate{}) {}
    CSqlParam(std::nullptr_t) : m_value(std::monostate{}) {}
    CSqlParam(int v) : m_value(static_cast<std::int64_t>(v)) {}
    CSqlParam(unsigned v) : m_value(static_cast<std::int64_t>(v)) {}
    CSqlParam(long v) : m_value(static_cast<std::int64_t>(v)) {}
    CSqlParam(long long v) : m_value(static_cast<std::int64_t>(v)) {}
    CSqlParam(double v) : m_value(v) {}
    CSqlParam(const char* v) : m_value(std::string(v ? v : "")) {}
    CSqlParam(std::string v) : m_value(std::move(v)) {}
    CSqlParam(std::string_view v) : m_value(std::string(v)) {}
    // The stored text of the date (FormatSqlDate).
    CSqlParam(const CDateTime& v);
    // A text the caller keeps alive while the statement runs (CDatabase::Execute, or
    // CAdoRecordset::Open, which copies it when binding); not copied here.
    static CSqlParam Ref(const std::string& text) {
        CSqlParam p;
        p.m_value = std::string_view(text);
        return p;
    }
    // A binary value; the bytes are copied.
    static CSqlParam Blob(std::span<const BYTE> bytes) {
        CSqlParam p;
        p.m_value = std::vector<BYTE>(bytes.begin(), bytes.end());
        return p;
    }

    // Binds this value as parameter `index` (1-based); the SQLite result code.
    // Without `copy` the statement points into this value, which must then
    // outlive every step until the bindings are cleared.
    int Bind(sqlite3_stmt* stmt, int index, bool copy = true) const;

private:
    std::variant<std::monostate, std::int64_t, double, std::string, std::vector<BYTE>,
                 std::string_view>
        m_value;
};
using CSqlParams = std::vector<CSqlParam>;

// A statement with its values, for operations that hand queries around.
struct CSqlQuery {
    std::string sql;
    CSqlParams params;
};

// The database file in the user's folder: <user's folder>Data/KXClient.mdb
// (core/files/installdir.h).
std::string GetDatabaseFile();

// What a failed open or first read of a database file says: the file, then
// the system's reason where a system call failed under SQLite's message
// (which is then put after it), else SQLite's message.
std::string DatabaseFailureText(sqlite3* db, const std::string& path, int rc);

// A prepared statement lent by a connection's statement cache (keyed by the
// SQL text). Preparing costs more than running most of the program's
// statements, and the same few run for every item of every feed. A text that
// is already lent out gets a statement of its own, finalised on release.
struct CStatementLease {
    sqlite3_stmt* stmt = nullptr;
    void* entry = nullptr;    // the cache entry; null for a private statement
    unsigned generation = 0;  // the connection the statement belongs to
};

// One connection to a database file with its statement cache and its
// transaction depth; closed while nothing is open. Each profile the process
// opens has one, owned by whoever opened it (the application for the
// program's database) and handed to what reads and writes it. User-interface
// thread only: the thread that opens it owns it, and debug builds check every
// statement against that thread (platform/debugchecks.h). Not copyable: the
// leases point into its cache.
class CDatabase {
public:
    CDatabase();
    // Closes the connection when one is open.
    ~CDatabase();
    CDatabase(const CDatabase&) = delete;
    CDatabase& operator=(const CDatabase&) = delete;

    // Opens the program's database (GetDatabaseFile) or the given file. The
    // file must exist and be a database; nothing is created. A connection
    // already open is closed first. Every connection gets the busy time-out
    // and the program's collations.
    BOOL Open();
    BOOL Open(const std::string& path);
    // The same with the reason of a failure: the file and SQLite's message
    // (DatabaseFailureText).
    BOOL Open(const std::string& path, std::string& error);
    // Adds the per-feed refresh interval to databases made before it existed.
    // Always TRUE: a failed upgrade must not stop start-up.
    BOOL Upgrade();
    // Closes the connection when one is open. A statement still open at that
    // moment is finalised, so the close itself cannot fail.
    void Close();
    BOOL IsOpen() const { return m_db ? TRUE : FALSE; }
    // The SQLite connection, null while closed: for what the statement layer
    // does not cover (the last row id, the changes of a statement, the error
    // of the last one).
    sqlite3* Handle() const { return m_db; }

    // Runs one statement (or several, when there are no parameters) on the
    // connection; FALSE when there is no connection or the statement fails.
    // Every statement of the connection that fails (here, in the statement
    // cache and in CAdoRecordset) leaves a line in the log with its SQL text
    // (program text: values are bound, never written into it) and SQLite's
    // message.
    [[nodiscard]] BOOL Execute(const std::string& sql, const CSqlParams& params = {});
    // That log line, for the connection's last failure.
    void LogSqlFailure(const std::string& sql) const;

    // Prepares (or takes from the cache) the statement; FALSE without a
    // connection or when the text does not prepare.
    BOOL AcquireStatement(const std::string& sql, CStatementLease& lease);
    // Resets the statement, clears its bindings and returns it to the cache.
    // A statement of a connection closed since is left alone (already
    // finalised).
    void ReleaseStatement(CStatementLease& lease);
    // Finalises every cached statement that is not lent out.
    void ClearStatementCache();
    // The number of statements in the cache (lent out or not).
    size_t CachedStatementCount() const { return m_statements.size(); }

    // Transactions. They nest: an inner one is a save point, so only the
    // outermost commit reaches the disk.
    [[nodiscard]] BOOL BeginTransaction();
    [[nodiscard]] BOOL CommitTransaction();
    BOOL RollbackTransaction();
    // The depth of the open transactions (0: none).
    int TransactionDepth() const { return m_transactionDepth; }

private:
    struct CCachedStatement {
        sqlite3_stmt* stmt = nullptr;
        bool inUse = false;
        unsigned long long lastUse = 0;
    };
    void EvictLeastRecentStatement();
    BOOL RunScript(const std::string& sql);

    sqlite3* m_db = nullptr;
    int m_transactionDepth = 0;
    // Entries are never moved (a node-based map), so a lease may point at its
    // entry; only entries not lent out are finalised before the connection
    // closes.
    std::unordered_map<std::string, CCachedStatement> m_statements;
    unsigned long long m_statementUses = 0;
    // Counts the connections opened, so a lease outliving its connection
    // (whose statements Close finalised) is recognised on release.
    unsigned m_generation = 1;
};

// Scoped transaction: rolls back unless Commit() was called.
class CDbTransaction {
public:
    explicit CDbTransaction(CDatabase& db) : m_db(db), m_active(db.BeginTransaction() != FALSE) {}
    ~CDbTransaction() {
        if (m_active) m_db.RollbackTransaction();
    }
    CDbTransaction(const CDbTransaction&) = delete;
    CDbTransaction& operator=(const CDbTransaction&) = delete;
    // FALSE when the transaction could not be started.
    BOOL IsActive() const { return m_active ? TRUE : FALSE; }
    [[nodiscard]] BOOL Commit() {
        if (!m_active) return FALSE;
        m_active = false;
        return m_db.CommitTransaction();
    }

private:
    CDatabase& m_db;
    bool m_active;
};

// The database file in the user's folder: <user's folder>Data/KXClient.mdb
// (core/files/installdir.h).
std::string GetDatabaseFile();

// Compacts a database file in place. Returns 0 on success, a negative value
// on failure and kCompactSkippedBusy when another connection (the plug-in
// tool) is writing the file: compaction then does not wait and does nothing.
// Either way but success the file is unchanged. The file must not be one a
// CDatabase of this process has open.
int CompactDatabase(const std::string& path);
constexpr int kCompactSkippedBusy = 1;
// Shut-down step: compacts the program's database (GetDatabaseFile) after the
// connection has been closed; also removes what older versions left behind
// (KXClientTmp.mdb, KXClientTmp2.mdb). The result of CompactDatabase; a busy
// file is skipped for this run.
int CompactProgramDatabase();

// Registers the program's collations ("GBK" for titles) and sets the busy
// time-out on a connection. Used by CDatabase::Open and by tools that open a
// database file of their own.
BOOL PrepareConnection(sqlite3* db);
// Removes a database file with its journal, write-ahead log and
// shared-memory index; files that are not there are no failure.
void RemoveDatabaseFiles(const std::string& path);
// Creates a new database file from schema text (and optional rows text).
// FALSE, and no file left behind, when the file exists or a statement fails.
BOOL CreateDatabaseFile(const std::string& path, const std::string& schemaSql,
                        const std::string& rowsSql = {});

// Between two slices of a long step that keeps one transaction open (an
// import stored whole or not at all): how many of its parts are done, of
// how many. The caller shows the figures and lets its windows paint; while
// it runs, nothing may write to the database, for that would join a
// transaction it did not open (the windows hold input and their messages
// back meanwhile).
using CSliceProgress = std::function<void(size_t done, size_t total)>;
// How long one slice of such a step holds the thread at most (a part that
// has begun is finished).
constexpr int kTransactionSliceMs = 40;
// Runs part(0) .. part(count - 1) in one transaction of db, with progress
// (when given) between slices; FALSE, with nothing kept, when the transaction
// does not begin, a part fails or the commit fails.
BOOL RunSlicedTransaction(CDatabase& db, size_t count, const std::function<BOOL(size_t)>& part,
                          const CSliceProgress& progress);
// How an import runs its two parts: read (the file, no database) and store
// (one transaction, with the progress it is given between slices). A window
// passes one that reads on a worker and paints between the slices; empty:
// both at once (RunImportParts).
using CImportRunner = std::function<BOOL(const std::function<BOOL()>& read,
                                         const std::function<BOOL(const CSliceProgress&)>& store)>;
// *read (when given): whether the reading succeeded.
BOOL RunImportParts(const CImportRunner& runner, const std::function<BOOL()>& read,
                    const std::function<BOOL(const CSliceProgress&)>& store,
                    bool* readOk = nullptr);

// The GBK title order: the texts' GBK bytes compared with ASCII letters
// folded to lower case. Returns <0, 0 or >0.
int CompareGbkTitles(std::string_view a, std::string_view b);
// The bytes CompareGbkTitles compares: for a sort of many texts, one key per
// text, whose plain byte order is CompareGbkTitles' order.
std::string GbkTitleKey(std::string_view utf8);

// The busy time-out of every connection, in milliseconds.
constexpr int kDatabaseBusyTimeoutMs = 5000;
