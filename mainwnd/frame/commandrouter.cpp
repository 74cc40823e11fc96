/*
 * Maps command ids to a handler and two optional rules. The rules are called anew on each query,
 * so they must stay callable as long as the router is in use, and Execute asks IsEnabled before it
 * runs anything.
 */
#include "mainwnd/frame/commandrouter.h"

void CCommandRouter::Add(UINT id, Handler run, Rule enabled, Rule checked) {
    if (id == 0) return;
    m_commands[id] = CEntry{std::move(run), std::move(enabled), std::move(checked)};
}

void CCommandRouter::AddDisabled(UINT id) {
    Add(id, {}, [] { return false; });
}

void CCommandRouter::AddDisabled(std::initializer_list<UINT> ids) {
    for (UINT id : ids) AddDisabled(id);
}

bool CCommandRouter::IsKnown(UINT id) const {
    return m_commands.count(id) != 0;
}

bool CCommandRouter::IsEnabled(UINT id) const {
    auto it = m_commands.find(id);
    // A missing handler disables the command whatever its rule says.
    if (it == m_commands.end() || !it->second.run) return false;
    return !it->second.enabled || it->second.enabled();
}

bool CCommandRouter::IsChecked(UINT id) const {
    auto it = m_commands.find(id);
    return it != m_commands.end() && it->second.checked && it->second.checked();
}

BOOL CCommandRouter::Execute(UINT id) const {
    // IsEnabled has also found the entry and its handler, which at() and the call below rely on.
    if (!IsEnabled(id)) return FALSE;
    // A handler may replace entries (or close the frame): run a copy.
    const Handler run = m_commands.at(id).run;
    run();
    return TRUE;
}

std::vector<UINT> CCommandRouter::GetIds() const {
    std::vector<UINT> ids;
    // The map's order makes the ids ascending and free of duplicates.
    for (const auto& [id, entry] : m_commands) ids.push_back(id);
    return ids;
}
