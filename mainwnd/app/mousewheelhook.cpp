/*
 * Keeps one flag, so installing or removing twice changes nothing more.
 */
#include "mainwnd/app/mousewheelhook.h"

namespace {
bool g_installed = false;
}

void InstallMouseWheelHook() {
    g_installed = true;
}
void RemoveMouseWheelHook() {
    g_installed = false;
}
bool IsMouseWheelHookInstalled() {
    return g_installed;
}
