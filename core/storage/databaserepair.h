// The start check of the user's database and what can be saved from a
// damaged one. A file whose pages SQLite cannot read looks, once opened,
// like a database that lost its rows: the start checks it first, and a
// damaged file is kept aside while a fresh database made from the program's
// empty one takes its place, with every row of the old file that can still
// be read, or none.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/dates/datetime.h"
#include "platform/wintypes.h"

enum class EDatabaseState {
    Sound,       // opened, and its pages check out
    Damaged,     // not a database any more, or pages that cannot be read
    Unopenable,  // it cannot be opened for another reason (no room, no rights)
};

struct CDatabaseCheck {
    EDatabaseState state = EDatabaseState::Sound;
    // For a damaged or unopenable file: the file and what is wrong with it.
    std::string reason;
};

// Opens the file on a connection of its own and checks its pages with
// SQLite's quick check, for at most kDatabaseCheckBudgetMs: a check that
// runs out of time counts the file as sound (the log says so), so a large
// database never holds up the start for long.
CDatabaseCheck CheckDatabaseFile(const std::string& path);
constexpr int kDatabaseCheckBudgetMs = 3000;

// The name a damaged database is kept under, beside it and dated:
// <folder>/KXClient-damaged-20261217-140512.mdb for Data/KXClient.mdb, with
// "-2", "-3", ... before the extension when that name is taken.
std::string DamagedDatabaseName(const std::string& path, const CDateTime& when);
// Renames the damaged file to `kept` (DamagedDatabaseName), its write-ahead
// log with it (which would otherwise be replayed into the next file of that
// name); its shared-memory index is removed. FALSE with the reason when the
// file cannot be moved; it then stays where it was.
BOOL SetDamagedDatabaseAside(const std::string& path, const std::string& kept, std::string& error);
// Undoes SetDamagedDatabaseAside (a recovery that failed).
BOOL PutDamagedDatabaseBack(const std::string& kept, const std::string& path);

// The rows of each table of a recovered database (the settings rows with
// the empty database's own).
struct CRecoveredRows {
    std::vector<std::pair<std::string, long long>> tables;
    long long Count(const std::string& table) const;
};

// Makes the database `path` (which must not exist) from the program's
// empty database `templateFile` and copies into it every row of every
// table of `damaged` that can still be read (the columns both have; a
// settings row replaces the empty database's row of its kind). A stretch of
// a table that cannot be read (a damaged page) is stepped over, and reading
// goes on behind it. A file whose header is damaged is read through a copy
// with the header of the empty database. The damaged file is only read. The
// new file takes its name whole or not at all: FALSE with the reason, and
// nothing at `path`, when it cannot be made.
BOOL RecoverDatabase(const std::string& damaged, const std::string& templateFile,
                     const std::string& path, CRecoveredRows& rows, std::string& error);
