// The one road of the main frame's commands. Every source (menu, key, tool
// bar, a pane's or a page's WM_COMMAND, a plug-in's forward) runs a command
// through Execute, which runs its handler only while its update rule
// enables it. Headless: the frame fills it, tests read it without a display.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "platform/wintypes.h"

class CCommandRouter {
public:
    using Handler = std::function<void()>;
    using Rule = std::function<bool()>;

    // Adds or replaces a command. Without an enabling rule the command is
    // always enabled; without a check rule it is never checked.
    void Add(UINT id, Handler run, Rule enabled = {}, Rule checked = {});
    // A command that is listed in the menus and bars but does nothing here:
    // always disabled.
    void AddDisabled(UINT id);
    // Several of those.
    void AddDisabled(std::initializer_list<UINT> ids);

    bool IsKnown(UINT id) const;
    // False for id 0, an unknown id and a disabled command.
    bool IsEnabled(UINT id) const;
    bool IsChecked(UINT id) const;
    // Runs the handler when the command is enabled; TRUE when it ran.
    BOOL Execute(UINT id) const;

    std::vector<UINT> GetIds() const;

private:
    struct CEntry {
        Handler run;
        Rule enabled;
        Rule checked;
    };
    std::map<UINT, CEntry> m_commands;
};
