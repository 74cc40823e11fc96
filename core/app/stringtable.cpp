/*
 * Turns the compiled-in string table into a map at the first lookup and answers from it, falling
 * back on the command list for numbers the table lacks. LoadResString fetches the resource text
 * and gives it to ParseStringTable, which hands back each line's number and unescaped text. After
 * that single load the map is only read, so lookups take no lock.
 */
#include "core/app/stringtable.h"

#include <map>
#include <mutex>
#include <string_view>

#include "core/app/commands.h"
#include "core/app/resourcetable.h"

namespace {

std::string Unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash that ends the text has nothing to escape and is kept.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        switch (c) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            // Covers the doubled backslash, which gives one.
            default:
                out += c;
                break;
        }
    }
    return out;
}

}  // namespace

BOOL ParseStringTable(std::string_view text, void (*add)(UINT, std::string&&, void*), void* ctx) {
    BOOL ok = TRUE;
    while (!text.empty()) {
        size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        size_t tab = line.find('\t');
        UINT id = 0;
        bool digits = tab != std::string_view::npos && tab > 0;
        for (size_t i = 0; digits && i < tab; ++i) {
            // Testing id before it grows keeps it at 655359 or less, so it cannot wrap round.
            if (line[i] < '0' || line[i] > '9' || id > 0xFFFF)
                digits = false;
            else
                id = id * 10 + (line[i] - '0');
        }
        if (!digits || id > 0xFFFF) {
            ok = FALSE;
            continue;
        }
        add(id, Unescape(line.substr(tab + 1)), ctx);
    }
    return ok;
}

std::string LoadResString(UINT id) {
    static std::once_flag once;
    static std::map<UINT, std::string> table;
    // Runs once: without the resource at the first call, the map stays empty for good.
    std::call_once(once, [] {
        std::string_view text;
        if (!FindResource(RT_STRING, 1, text)) return;
        ParseStringTable(
            text,
            [](UINT i, std::string&& s, void* m) {
                (*static_cast<std::map<UINT, std::string>*>(m))[i] = std::move(s);
            },
            &table);
    });
    auto it = table.find(id);
    // A table entry wins over the command, even with an empty text.
    if (it != table.end()) return it->second;
    const CCommandInfo* command = FindCommand(id);
    return command ? command->text : std::string();
}
