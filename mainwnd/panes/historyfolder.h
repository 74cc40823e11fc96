// The history folders of the favourites tree and list over the program's own
// history store: first-level folders for periods of time ("今天", each
// earlier day of this week by its weekday name, then "1 周前", "2 周前" and
// "3 周前" for the three weeks before), each holding one folder per site (the
// host of the address) with the pages last visited in that period.
//
// A folder is named by a path of names joined with "\" from the history
// root: "今天" or "今天\www.example.com". Empty names are skipped, so doubled
// and trailing separators name the same folder; names compare byte for byte,
// letter case significant. The period windows come from the clock: weeks
// start on Monday at 00:00:00 local time, and days follow the calendar (a
// day across a daylight-saving change is 23 or 25 hours long).
//
// The store keeps one row per address with its last visit, so a page is in
// exactly one period. Visits older than the oldest period are dropped by
// PurgeExpired. User-interface thread only, like the store.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "core/storage/datastore.h"
#include "core/storage/historystore.h"
#include "core/storage/records.h"
#include "platform/wintypes.h"

// The separator of history paths.
inline constexpr char kHistoryPathSeparator = '\\';

// A folder found by the walk: id -5, parent_id -4, title = its name; and the
// path of the folder it is in (empty at the top).
using HistoryFolderCallback = std::function<void(CFavFolderNode*, const std::string&)>;

struct CHistoryPeriod {
    std::string name;
    std::time_t start = 0;  // start <= t < end
    std::time_t end = 0;
};

class CHistoryFolder {
public:
    using Clock = std::function<std::time_t()>;

    // store may be null or closed: then nothing is found. Without a clock
    // the system's time is used.
    explicit CHistoryFolder(CHistoryStore* store, Clock clock = {});

    // The periods at the clock's present, newest first.
    std::vector<CHistoryPeriod> GetPeriods() const;

    // The period and (for a second name) the site of a path. FALSE for an
    // empty path, more than two names, or a name that names nothing: a
    // site folder exists only while a page of it lies in its period.
    BOOL FindFolder(const std::string& path, CHistoryPeriod* period = nullptr,
                    std::string* site = nullptr) const;
    BOOL FolderExists(const std::string& path) const { return FindFolder(path); }
    // Removes every page of the folder from the store; TRUE when the folder
    // existed and all its pages went.
    BOOL DeleteFolder(const std::string& path);

    // Whether the site folder holds the page (the address compared exactly,
    // else without regard to case).
    BOOL FindEntry(const std::string& path, const std::string& address) const;
    BOOL DeleteEntry(const std::string& path, const std::string& address);

    // The pages of a site folder, newest first, as rows (nFirst -4,
    // nSecond 0, strFirst the title or the address when it has none,
    // strSecond the address, strThird empty, date the last visit in the
    // period, the period's start when it has none there). An empty path, or
    // no store: done(0) and FALSE. A path that names nothing, or a period
    // (which holds folders only): no rows and done(1). Either callback may
    // be empty.
    BOOL ListEntries(const ListRowCallback& rowCb, const std::string& path,
                     const DoneCallback& doneCb) const;
    // The last visit of exactly that address when start <= t < end.
    BOOL FindLastVisit(const std::string& address, std::time_t start, std::time_t end,
                       std::time_t* out) const;

    // Every period folder that holds a page, newest first, each followed by
    // its site folders in name order. Always TRUE.
    BOOL WalkTree(const HistoryFolderCallback& callback) const;

    // Drops the visits older than the oldest period; the number dropped,
    // -1 on failure or without a store.
    int PurgeExpired();

    // The site of an address: its host in lower case, without user
    // information or port; empty when it has none.
    static std::string SiteOf(const std::string& address);
    // The non-empty names of a path.
    static std::vector<std::string> SplitPath(const std::string& path);

private:
    std::time_t Now() const;
    // The pages of one period (and of one site when it is not empty).
    BOOL VisitsOf(const CHistoryPeriod& period, const std::string& site,
                  std::vector<CHistoryVisit>& visits) const;

    CHistoryStore* m_store;
    Clock m_clock;
};
