/*
 * Passes no owner window, which leaves that choice to ShowMessageBox.
 */
#include "mainwnd/app/appmessagebox.h"

#include "controls/windows/messagebox.h"

int AppMessageBox(const std::string& text, const std::string& caption, long style) {
    return ShowMessageBox(nullptr, text, caption, style);
}
