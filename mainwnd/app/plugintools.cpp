#include "mainwnd/app/plugintools.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/process.h>
#include <wx/string.h>
#include <wx/utils.h>

#include <algorithm>
#include <array>
#include <memory>

#include "core/app/commands.h"

namespace {

constexpr DWORD kWmCommand = 0x0111;
// The blog-tree organiser, which the contacts importer opens after it has
// written its feeds.
constexpr std::array<DWORD, 1> kForwardedCommands = {ID_ORGANIZE_BLOG_TREE};

bool WritableByOthers(const struct stat& sb) {
    return (sb.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// Ends with the process: tells the owner, then goes.
class CToolProcess : public wxProcess {
public:
    explicit CToolProcess(std::function<void(DWORD)> onEnd) : m_onEnd(std::move(onEnd)) {}
    void OnTerminate(int pid, int) override {
        if (m_onEnd) m_onEnd(static_cast<DWORD>(pid));
        delete this;
    }

private:
    std::function<void(DWORD)> m_onEnd;
};

}  // namespace

std::vector<CPlugInTool> FindPlugInTools(const std::string& folder) {
    std::vector<CPlugInTool> tools;
    std::string dir = folder;
    if (dir.empty()) return tools;
    if (dir.back() != '/') dir += '/';
    struct stat sb;
    if (stat(dir.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode) || WritableByOthers(sb)) return tools;
    DIR* d = opendir(dir.c_str());
    if (!d) return tools;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.') continue;
        const std::string path = dir + name;
        if (stat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode) || WritableByOthers(sb) ||
            access(path.c_str(), X_OK) != 0)
            continue;
        tools.push_back({name, path});
    }
    closedir(d);
    // All are sorted before the cut, so which tools make the menu does not
    // depend on the order the file system lists them in.
    std::sort(tools.begin(), tools.end(), [](const CPlugInTool& a, const CPlugInTool& b) {
        const int c = wxString::FromUTF8(a.name).CmpNoCase(wxString::FromUTF8(b.name));
        return c != 0 ? c < 0 : a.name < b.name;
    });
    if (tools.size() > kMaxPlugInTools) tools.resize(kMaxPlugInTools);
    return tools;
}

bool IsForwardAllowed(DWORD msg, DWORD wParam, DWORD lParam) {
    if (msg != kWmCommand || lParam != 0) return false;
    // The notification code in the high word must be 0 (a menu command).
    return std::find(kForwardedCommands.begin(), kForwardedCommands.end(), wParam) !=
           kForwardedCommands.end();
}

DWORD StartPlugInTool(const std::string& path, std::function<void(DWORD pid)> onEnd) {
    auto* process = new CToolProcess(std::move(onEnd));
    const char* argv[] = {path.c_str(), nullptr};
    const long pid = wxExecute(argv, wxEXEC_ASYNC, process);
    if (pid <= 0) {
        // wxExecute leaves the object to the caller when nothing started.
        delete process;
        return 0;
    }
    return static_cast<DWORD>(pid);
}
