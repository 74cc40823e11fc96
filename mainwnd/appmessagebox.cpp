/*
 * Asks the user through a wx message box, or, under the test setting, logs the text and answers at
 * once.
 */
#include "mainwnd/appmessagebox.h"

#include <wx/msgdlg.h>

#include <cstdio>
#include <cstdlib>

#include "controls/wxtext.h"

int AppMessageBox(const std::string& text, const std::string& caption, long style) {
    if (const char* log = std::getenv("QV_MESSAGEBOX_LOG"); log && *log) {
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%s\n", text.c_str());
            std::fclose(f);
        }
        if (style & wxYES_NO) return (style & wxNO_DEFAULT) ? wxNO : wxYES;
        return (style & wxCANCEL_DEFAULT) ? wxCANCEL : wxOK;
    }
    // A style with only icon flags gets an OK button; a log that cannot be opened also ends here.
    if (!(style & (wxOK | wxYES_NO | wxCANCEL))) style |= wxOK;
    return wxMessageBox(WxFromUtf8(text), WxFromUtf8(caption), style, nullptr);
}
