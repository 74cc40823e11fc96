// A command as the tests write it in their records: its name, or its number
// when it is no command of the program's (a plug-in tool, a control).
#pragma once

#include <string>

#include "core/app/commands.h"

namespace qvtest {

inline std::string CommandName(UINT id) {
    const CCommandInfo* command = FindCommand(id);
    return command ? command->name : std::to_string(id);
}

}  // namespace qvtest
