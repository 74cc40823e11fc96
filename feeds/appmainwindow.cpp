#include "feeds/appmainwindow.h"

#include <atomic>

namespace {
// Read by timer threads as well as the user-interface thread.
std::atomic<HWND> g_mainWindow{0};
}  // namespace

HWND GetAppMainWindow() {
    return g_mainWindow.load();
}

void SetAppMainWindow(HWND hwnd) {
    g_mainWindow.store(hwnd);
}
