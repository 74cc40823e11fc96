/*
 * Presents a flat store of page visits as period and site folders, which are worked out again on
 * each call and stored nowhere. A path is split into names: the first is matched against the
 * periods built from the clock, the second filters that period's visits by host. Looking up,
 * listing and deleting by path all resolve it through FindFolder, so they act only on folders that
 * hold a visit at that moment. Since the clock is read each time, a path kept past midnight can
 * name other days than before.
 */
#include "mainwnd/panes/historyfolder.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "core/dates/datetime.h"

namespace {

const char* const kHistoryToday = "今天";
// tm_wday order: Sunday first.
const char* const kHistoryWeekdays[7] = {"星期日", "星期一", "星期二", "星期三",
                                         "星期四", "星期五", "星期六"};
// This also sets the age at which visits are deleted, since PurgeExpired cuts at the start of the
// oldest period.
constexpr int kHistoryWeeksBack = 3;

// Local midnight of the day `days` after the day of t (negative: before).
std::time_t HistoryDayStart(std::time_t t, int days) {
    std::tm tm{};
    localtime_r(&t, &tm);
    // The day may leave the month's range, since mktime normalises it: the 3rd less 5 days gives
    // -2, which becomes a day late in the month before.
    tm.tm_mday += days;
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    // With -1 mktime works out itself whether daylight saving applies on the target day; keeping
    // the flag of t would shift midnight by an hour across a change.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

}  // namespace

CHistoryFolder::CHistoryFolder(CHistoryStore* store, Clock clock)
    : m_store(store), m_clock(std::move(clock)) {}

std::time_t CHistoryFolder::Now() const {
    return m_clock ? m_clock() : std::time(nullptr);
}

std::vector<CHistoryPeriod> CHistoryFolder::GetPeriods() const {
    const std::time_t now = Now();
    std::tm tm{};
    localtime_r(&now, &tm);
    // Days since Monday.
    const int sinceMonday = (tm.tm_wday + 6) % 7;
    std::vector<CHistoryPeriod> periods;
    periods.push_back({kHistoryToday, HistoryDayStart(now, 0), HistoryDayStart(now, 1)});
    // On a Wednesday (tm_wday 3) sinceMonday is 2, so this adds Tuesday and then Monday; on a
    // Monday it adds nothing. The + 7 keeps the index from going negative on a Sunday.
    for (int back = 1; back <= sinceMonday; ++back)
        periods.push_back({kHistoryWeekdays[(tm.tm_wday + 7 - back) % 7],
                           HistoryDayStart(now, -back), HistoryDayStart(now, -back + 1)});
    // On a Wednesday the first week runs from day -9 up to day -2, which is this week's Monday.
    // Each period ends where the next newer one starts, so no visit falls between two or into
    // both.
    for (int week = 1; week <= kHistoryWeeksBack; ++week)
        periods.push_back({std::to_string(week) + " 周前",
                           HistoryDayStart(now, -sinceMonday - 7 * week),
                           HistoryDayStart(now, -sinceMonday - 7 * (week - 1))});
    return periods;
}

// Cuts the host out step by step, so "me@Host:8080" between the scheme and the path becomes
// "host". An address without "://" has no site.
std::string CHistoryFolder::SiteOf(const std::string& address) {
    size_t at = address.find("://");
    if (at == std::string::npos) return {};
    at += 3;
    size_t end = address.find_first_of("/?#", at);
    std::string host = address.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // User information goes before the port is looked for, because a password part brings a colon
    // of its own.
    if (size_t user = host.rfind('@'); user != std::string::npos) host.erase(0, user + 1);
    if (!host.empty() && host[0] == '[') {
        // An IPv6 literal keeps its brackets; the port follows them.
        const size_t close = host.find(']');
        if (close != std::string::npos) host.erase(close + 1);
    } else if (size_t colon = host.find(':'); colon != std::string::npos) {
        host.erase(colon);
    }
    // The cast matters: tolower is undefined for a negative char, which bytes above 127 can be.
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return host;
}

std::vector<std::string> CHistoryFolder::SplitPath(const std::string& path) {
    std::vector<std::string> names;
    size_t from = 0;
    while (from <= path.size()) {
        size_t sep = path.find(kHistoryPathSeparator, from);
        if (sep == std::string::npos) sep = path.size();
        // Two separators in a row, or one at the end, leave sep equal to from, and no name is
        // added.
        if (sep > from) names.push_back(path.substr(from, sep - from));
        from = sep + 1;
    }
    return names;
}

// TRUE means only that the store could be read; the result may still be empty, so callers that
// need a folder to exist test for that too.
BOOL CHistoryFolder::VisitsOf(const CHistoryPeriod& period, const std::string& site,
                              std::vector<CHistoryVisit>& visits) const {
    visits.clear();
    if (!m_store || !m_store->IsOpen()) return FALSE;
    if (!m_store->ListVisits(period.start, period.end, visits)) return FALSE;
    if (!site.empty())
        visits.erase(
            std::remove_if(visits.begin(), visits.end(),
                           [&](const CHistoryVisit& v) { return SiteOf(v.address) != site; }),
            visits.end());
    return TRUE;
}

// The outputs are written only on success. An empty site then tells the caller that the path named
// a whole period.
BOOL CHistoryFolder::FindFolder(const std::string& path, CHistoryPeriod* period,
                                std::string* site) const {
    const std::vector<std::string> names = SplitPath(path);
    if (names.empty() || names.size() > 2 || !m_store || !m_store->IsOpen()) return FALSE;
    for (const CHistoryPeriod& p : GetPeriods()) {
        if (p.name != names[0]) continue;
        std::vector<CHistoryVisit> visits;
        if (!VisitsOf(p, names.size() == 2 ? names[1] : std::string(), visits) || visits.empty())
            return FALSE;
        if (period) *period = p;
        if (site) *site = names.size() == 2 ? names[1] : std::string();
        return TRUE;
    }
    return FALSE;
}

BOOL CHistoryFolder::DeleteFolder(const std::string& path) {
    CHistoryPeriod period;
    std::string site;
    if (!FindFolder(path, &period, &site)) return FALSE;
    // A period goes by its time range in one call; a site has to go address by address, as the
    // range says nothing about hosts.
    if (site.empty()) return m_store->DeleteVisits(period.start, period.end) >= 0;
    std::vector<CHistoryVisit> visits;
    if (!VisitsOf(period, site, visits)) return FALSE;
    // One failure does not stop the loop: the remaining pages are still deleted and the result
    // reports FALSE.
    BOOL all = TRUE;
    for (const CHistoryVisit& v : visits)
        if (!m_store->DeleteVisit(v.address)) all = FALSE;
    return all;
}

BOOL CHistoryFolder::FindEntry(const std::string& path, const std::string& address) const {
    CHistoryPeriod period;
    std::string site;
    if (!FindFolder(path, &period, &site) || site.empty()) return FALSE;
    std::vector<CHistoryVisit> visits;
    VisitsOf(period, site, visits);
    for (const CHistoryVisit& v : visits)
        if (v.address == address || strcasecmp(v.address.c_str(), address.c_str()) == 0)
            return TRUE;
    return FALSE;
}

BOOL CHistoryFolder::DeleteEntry(const std::string& path, const std::string& address) {
    CHistoryPeriod period;
    std::string site;
    if (!FindFolder(path, &period, &site) || site.empty()) return FALSE;
    std::vector<CHistoryVisit> visits;
    VisitsOf(period, site, visits);
    // An exact match wins and ends the search; otherwise the first match that ignores case is
    // used. The pointer leads into visits, which must not change before the deletion below.
    const CHistoryVisit* match = nullptr;
    for (const CHistoryVisit& v : visits) {
        if (v.address == address) {
            match = &v;
            break;
        }
        if (!match && strcasecmp(v.address.c_str(), address.c_str()) == 0) match = &v;
    }
    return match && m_store->DeleteVisit(match->address);
}

BOOL CHistoryFolder::FindLastVisit(const std::string& address, std::time_t start, std::time_t end,
                                   std::time_t* out) const {
    if (!m_store || !m_store->IsOpen()) return FALSE;
    CHistoryVisit visit;
    if (!m_store->FindVisit(address, visit)) return FALSE;
    if (visit.lastVisit < start || visit.lastVisit >= end) return FALSE;
    if (out) *out = visit.lastVisit;
    return TRUE;
}

BOOL CHistoryFolder::ListEntries(const ListRowCallback& rowCb, const std::string& path,
                                 const DoneCallback& doneCb) const {
    if (SplitPath(path).empty() || !m_store || !m_store->IsOpen()) {
        if (doneCb) doneCb(0);
        return FALSE;
    }
    CHistoryPeriod period;
    std::string site;
    if (FindFolder(path, &period, &site) && !site.empty()) {
        std::vector<CHistoryVisit> visits;
        VisitsOf(period, site, visits);
        for (const CHistoryVisit& v : visits) {
            CListRow row;
            row.nFirst = -4;
            row.nSecond = 0;
            row.strFirst = v.title.empty() ? v.address : v.title;
            row.strSecond = v.address;
            // FindLastVisit writes the time only when it succeeds, so this start value is also the
            // fallback.
            std::time_t when = period.start;
            FindLastVisit(v.address, period.start, period.end, &when);
            row.date = CDateTime::FromTimeT(when);
            if (rowCb) rowCb(&row);
        }
    }
    if (doneCb) doneCb(1);
    return TRUE;
}

// The parent is reported before its sites, so a receiver can attach them as they come. The nodes
// are locals: a callback that needs one later has to copy it.
BOOL CHistoryFolder::WalkTree(const HistoryFolderCallback& callback) const {
    for (const CHistoryPeriod& p : GetPeriods()) {
        std::vector<CHistoryVisit> visits;
        if (!VisitsOf(p, {}, visits) || visits.empty()) continue;
        CFavFolderNode node;
        node.id = -5;
        node.parent_id = -4;
        node.title = p.name;
        if (callback) callback(&node, std::string());
        std::set<std::string> sites;
        for (const CHistoryVisit& v : visits) {
            const std::string s = SiteOf(v.address);
            // The set removes repeated hosts and puts them in name order. A visit without a host
            // adds no site, though it still makes its period appear.
            if (!s.empty()) sites.insert(s);
        }
        for (const std::string& s : sites) {
            CFavFolderNode child;
            child.id = -5;
            child.parent_id = -4;
            child.title = s;
            if (callback) callback(&child, p.name);
        }
    }
    return TRUE;
}

int CHistoryFolder::PurgeExpired() {
    if (!m_store || !m_store->IsOpen()) return -1;
    const std::vector<CHistoryPeriod> periods = GetPeriods();
    // GetPeriods returns at least today and the earlier weeks, so back() is valid.
    return m_store->DeleteVisits(0, periods.back().start);
}
