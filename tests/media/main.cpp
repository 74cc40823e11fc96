// The media suite: the engines and models run without windows; the
// download window's tests start one wx application on first use
// (StartWxApp), so a run of only the engine tests, as under the thread
// sanitizer, never starts GTK.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>

#include "wxtestapp.h"

namespace {

bool g_wxStarted = false;
bool g_wxFailed = false;

}  // namespace

bool StartWxApp() {
    if (g_wxStarted) return true;
    if (g_wxFailed) return false;
    // A failed wx check fails the test instead of opening a dialog.
    wxSetAssertHandler([](const wxString& file, int line, const wxString& func,
                          const wxString& cond, const wxString& msg) {
        ADD_FAILURE() << "wx assertion " << cond.utf8_string() << " in " << func.utf8_string()
                      << " (" << file.utf8_string() << ":" << line << "): " << msg.utf8_string();
    });
    wxApp::SetInstance(new wxApp);
    int argc = 1;
    char name[] = "test_media";
    char* argv[] = {name, nullptr};
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "cannot start wx (is there a display?)\n");
        g_wxFailed = true;
        return false;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);
    g_wxStarted = true;
    return true;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    if (g_wxStarted) {
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
    return rc;
}
