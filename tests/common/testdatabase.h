// The database a test process works in when the code under test is handed
// one: a connection and its store that the fixtures open and close
// (CProgramHome) and the tests hand to the windows, models and functions
// they make, as the application object hands its own to the main frame. A
// test that needs a second profile opens a CDatabase of its own beside it.
// The free functions are this connection's members, for the tests' helpers.
#pragma once

#include <string>

#include "core/storage/database.h"
#include "core/storage/datastore.h"

// Made on first use and left to the process's end: tests close it between
// cases (CProgramHome::Close), never destroy it.
inline CDatabase& TestDatabase() {
    static CDatabase* const database = new CDatabase;
    return *database;
}
inline CDataStore& TestStore() {
    static CDataStore* const store = new CDataStore(TestDatabase());
    return *store;
}

inline BOOL OpenDatabase() {
    return TestDatabase().Open();
}
inline BOOL OpenDatabase(const std::string& path) {
    return TestDatabase().Open(path);
}
inline BOOL OpenDatabase(const std::string& path, std::string& error) {
    return TestDatabase().Open(path, error);
}
inline BOOL UpgradeDatabase() {
    return TestDatabase().Upgrade();
}
inline void CloseDatabase() {
    TestDatabase().Close();
}
[[nodiscard]] inline BOOL ExecuteSql(const std::string& sql, const CSqlParams& params = {}) {
    return TestDatabase().Execute(sql, params);
}
inline BOOL AcquireStatement(const std::string& sql, CStatementLease& lease) {
    return TestDatabase().AcquireStatement(sql, lease);
}
inline void ReleaseStatement(CStatementLease& lease) {
    TestDatabase().ReleaseStatement(lease);
}
inline void ClearStatementCache() {
    TestDatabase().ClearStatementCache();
}
[[nodiscard]] inline BOOL BeginTransaction() {
    return TestDatabase().BeginTransaction();
}
[[nodiscard]] inline BOOL CommitTransaction() {
    return TestDatabase().CommitTransaction();
}
inline BOOL RollbackTransaction() {
    return TestDatabase().RollbackTransaction();
}
