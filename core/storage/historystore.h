// The browsing history of the reading views: one row per visited web address
// with its page title and the time of the last visit. The desktop has no
// browser history store the program could share, so the reading views feed
// this one and the history folders of the favourites pane read it.
//
// The store is an SQLite file, by default $XDG_DATA_HOME/quorvel/History.sqlite,
// made with mode 0600 (its folder 0700 when this makes it): it lists every
// page the user read. Only http and https addresses are kept; pages the program
// makes itself and every other scheme are refused.
//
// Times are local wall-clock seconds (std::time_t); the file keeps them as
// text "YYYY-MM-DD HH:MM:SS", which sorts as it compares.
//
// One store object belongs to one thread (the user-interface thread).
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/wintypes.h"

struct sqlite3;

// One visited page.
struct CHistoryVisit {
    std::string address;
    std::string title;
    std::time_t lastVisit = 0;
};

// The default file of the store.
std::string GetHistoryStoreFile();

// TRUE for an address the history keeps: http:// or https:// (scheme in any
// letter case) with a host.
bool IsHistoryAddress(const std::string& address);

class CHistoryStore {
public:
    CHistoryStore() = default;
    ~CHistoryStore();
    CHistoryStore(const CHistoryStore&) = delete;
    CHistoryStore& operator=(const CHistoryStore&) = delete;

    // Opens (creating when missing) the store file; the default file when
    // path is empty. A new file and its new folder are private to the user;
    // an existing file is made 0600 too. FALSE when the file cannot be opened
    // or is not a store.
    BOOL Open(const std::string& path = {});
    void Close();
    bool IsOpen() const { return m_db != nullptr; }

    // Records a visit at `when`: a new row, or the address's row with the new
    // title (an empty title keeps the old one) and time. FALSE for an address
    // that IsHistoryAddress refuses, or when the store is closed or the write
    // fails.
    BOOL RecordVisit(const std::string& address, const std::string& title, std::time_t when);
    // Sets the title of a recorded address; FALSE when there is no such row.
    BOOL SetTitle(const std::string& address, const std::string& title);

    // Visits whose last visit t satisfies from <= t < to, newest first.
    BOOL ListVisits(std::time_t from, std::time_t to, std::vector<CHistoryVisit>& visits) const;
    // The row of an address (compared exactly); FALSE when none.
    BOOL FindVisit(const std::string& address, CHistoryVisit& visit) const;

    // Removes one address; FALSE when there was no such row.
    BOOL DeleteVisit(const std::string& address);
    // Removes every visit with from <= t < to; the number removed, -1 on failure.
    int DeleteVisits(std::time_t from, std::time_t to);

private:
    sqlite3* m_db = nullptr;
};
