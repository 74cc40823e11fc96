/*
 * Builds a constant table from the command list in the header and searches it front to back by
 * number or by name; callers get pointers into the table itself, so nothing is copied or freed.
 */
#include "core/app/commands.h"

#include <algorithm>

namespace {

constexpr CCommandInfo kCommands[] = {
#define QV_COMMAND_INFO(name, number, key, text) {number, #name, key, text},
    QV_COMMAND_LIST(QV_COMMAND_INFO)
#undef QV_COMMAND_INFO
};

}  // namespace

std::span<const CCommandInfo> AllCommands() {
    return kCommands;
}

const CCommandInfo* FindCommand(UINT id) {
    const auto* it = std::find_if(std::begin(kCommands), std::end(kCommands),
                                  [id](const CCommandInfo& c) { return c.id == id; });
    // find_if reports no match with the end pointer, which must become null here.
    return it == std::end(kCommands) ? nullptr : it;
}

const CCommandInfo* FindCommandByName(std::string_view name) {
    const auto* it = std::find_if(std::begin(kCommands), std::end(kCommands),
                                  [name](const CCommandInfo& c) { return name == c.name; });
    return it == std::end(kCommands) ? nullptr : it;
}
