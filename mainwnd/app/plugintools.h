// The plug-in tools of the "工具箱" menu: the programs of the PlugIn folder,
// the processes started from the menu, and what a running tool may ask of
// the main window through the shared block.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/wintypes.h"

// The command ids of the tool items: one per tool, in name order.
constexpr UINT ID_TOOL_FIRST = 3115;
constexpr UINT ID_TOOL_LAST = 3151;
constexpr size_t kMaxPlugInTools = ID_TOOL_LAST - ID_TOOL_FIRST + 1;

struct CPlugInTool {
    std::string name;  // the file name, shown as the caption
    std::string path;  // folder plus file name
    bool operator==(const CPlugInTool&) const = default;
};

// The tool programs of folder (with or without a trailing '/'): regular,
// executable files whose name does not start with a dot and that neither
// group nor others may write, sorted by name without regard to case (equal
// names in byte order), the first kMaxPlugInTools of them. A symbolic link
// counts by the file it names. Nothing when the folder is missing, or group
// or others may write to it (anyone could then put a program on the menu).
std::vector<CPlugInTool> FindPlugInTools(const std::string& folder);

// The window messages a tool may forward to the main window: WM_COMMAND of
// the commands on this list, with lParam 0 (no pointer travels from another
// process). The command then runs through the frame's command router, so its
// enabling rule still applies.
bool IsForwardAllowed(DWORD msg, DWORD wParam, DWORD lParam);

// The processes the menu started and that still run. Only they get the
// log-on identifier: a process is forgotten when it ends, so a number the
// system gives again later is not taken for the tool.
class CStartedTools {
public:
    void Add(DWORD pid) { m_pids.insert(pid); }
    void Forget(DWORD pid) { m_pids.erase(pid); }
    bool Contains(DWORD pid) const { return pid != 0 && m_pids.count(pid) != 0; }
    size_t Count() const { return m_pids.size(); }

private:
    std::set<DWORD> m_pids;
};

// Starts the program at path as a process of its own, with the path as its
// only argument (no shell reads it, so spaces and quotes in it are the
// file's). onEnd runs on the user-interface thread with the process id when
// the process ends. The process id, 0 when it could not be started.
DWORD StartPlugInTool(const std::string& path, std::function<void(DWORD pid)> onEnd);
