// The database a benchmark measures: one connection and its store, opened
// and closed by the benchmark and handed to the code it runs.
#pragma once

#include "core/storage/database.h"
#include "core/storage/datastore.h"

// Made on first use and left to the process's end.
inline CDatabase& BenchDatabase() {
    static CDatabase* const database = new CDatabase;
    return *database;
}
inline CDataStore& BenchStore() {
    static CDataStore* const store = new CDataStore(BenchDatabase());
    return *store;
}
