// Test main of the main-window suite: a wx application without a main loop
// of its own, so tests can make windows and pump events themselves.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // A failed wx check fails the test instead of opening a dialog.
    wxSetAssertHandler([](const wxString& file, int line, const wxString& func,
                          const wxString& cond, const wxString& msg) {
        ADD_FAILURE() << "wx assertion " << cond.utf8_string() << " in " << func.utf8_string()
                      << " (" << file.utf8_string() << ":" << line << "): " << msg.utf8_string();
    });
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        fprintf(stderr, "cannot start wx (is there a display?)\n");
        return 1;
    }
    // Errors the toolkit logs go to the output: a log box at exit would wait
    // for a click that never comes.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    int rc = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
