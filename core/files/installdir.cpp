#include "core/files/installdir.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "platform/shell.h"

const char* const kMissingExecutableMessage = "系统找不到文件:Quorvel.exe,请重新安装!";

namespace {

std::mutex g_mutex;
std::string g_installDir;
std::function<void(const std::string&)> g_fatalHook;

std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string FolderOfPath(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string GetInstallDir() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_installDir.empty()) g_installDir = FolderOfPath(GetExecutablePath());
    return g_installDir;
}

void SetInstallDir(const std::string& dir) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_installDir = dir;
    if (!g_installDir.empty() && g_installDir.back() != '/') g_installDir += '/';
}

std::string GetReaderDirFromTool() {
    std::string own = FolderOfPath(GetExecutablePath());  // ".../Quorvel/PlugIn/"
    if (own.size() < 2) return own;
    return FolderOfPath(own.substr(0, own.size() - 1));
}

BOOL IsReaderExecutable(const std::string& exePath) {
    return BaseName(exePath) == "Quorvel" ? TRUE : FALSE;
}

void SetFatalMessageHook(std::function<void(const std::string&)> hook) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_fatalHook = std::move(hook);
}

void CheckReaderExecutable() {
    if (IsReaderExecutable(GetExecutablePath())) return;
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        hook = g_fatalHook;
    }
    if (hook)
        hook(kMissingExecutableMessage);
    else
        std::fprintf(stderr, "%s\n", kMissingExecutableMessage);
    std::fflush(nullptr);
    _exit(-1);
}
