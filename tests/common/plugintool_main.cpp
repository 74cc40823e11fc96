// A plug-in tool for the main window's tests: it talks to the running
// reader through the shared block as a real tool does, and writes what it
// was answered to a report file.
//
// It reads no command line (the menu starts a tool with its path alone):
// QV_TOOL_REQUESTS lists the requests, comma-separated, "q<type>" for a
// query of that type (the text starts as "keep") and "f<command>" for a
// forward of WM_COMMAND with that command to the reader's main window;
// QV_TOOL_REPORT names the report, one line per request:
// "q<type> <result> <text>" or "f<command> <result>", written when all are
// done. With QV_TOOL_WAIT naming a file, the tool waits (up to 20 s) until
// that file exists before it ends.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/sharedlink.h"

namespace {

constexpr DWORD kWmCommand = 0x0111;
constexpr DWORD kTimeoutMs = 10000;

std::string Request(const std::string& item) {
    if (item.size() < 2 || (item[0] != 'q' && item[0] != 'f')) return item + " bad";
    const DWORD value = static_cast<DWORD>(std::strtoul(item.c_str() + 1, nullptr, 10));
    CSharedMemView view;
    if (!view.OpenForRequest(kTimeoutMs)) return item + " noblock";
    SHARED_LINK_BLOCK* b = view.Get();
    // The sender word is the tool's own claim: the reader must not trust it.
    b->hwndSender = b->hwndMain;
    b->lResult = -1;
    std::memset(b->szText, 0, sizeof b->szText);
    if (item[0] == 'q') {
        b->dwKind = 1;
        b->uMsg = value;
        std::strcpy(b->szText, "keep");
    } else {
        b->dwKind = 0;
        b->hwndTarget = b->hwndMain;
        b->uMsg = kWmCommand;
        b->wParam = value;
        b->lParam = 0;
    }
    LRESULT ignored = 0;
    if (!SendSharedMsg(b->hwndMain, 0, 0, kTimeoutMs, &ignored)) return item + " nosend";
    std::ostringstream line;
    line << item << ' ' << b->lResult;
    if (item[0] == 'q') line << ' ' << std::string(b->szText, strnlen(b->szText, sizeof b->szText));
    return line.str();
}

}  // namespace

int main() {
    const char* requests = std::getenv("QV_TOOL_REQUESTS");
    const char* report = std::getenv("QV_TOOL_REPORT");
    if (!requests || !report) return 2;
    std::ostringstream out;
    std::istringstream list(requests);
    for (std::string item; std::getline(list, item, ',');)
        if (!item.empty()) out << Request(item) << '\n';
    // Written whole under a temporary name, so the test never reads half.
    const std::string tmp = std::string(report) + ".part";
    std::ofstream(tmp) << out.str();
    std::rename(tmp.c_str(), report);
    if (const char* wait = std::getenv("QV_TOOL_WAIT")) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (access(wait, F_OK) != 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}
