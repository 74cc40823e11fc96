// The main of a window test program: one wx application for the whole run,
// started before the tests and taken down after them. It needs a display
// (Xvfb); with headlessWithoutDisplay set, a run without one starts no
// application and runs the tests that need none.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>

#include "controls/toolkit/wxdispatcher.h"

namespace qvtest {

class CTestApp : public wxApp {
public:
    bool OnInit() override {
        // Log messages and failed wx assertions would open modal boxes that
        // nobody closes: they go to the test output instead.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        return true;
    }
    void OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                         const wxChar* msg) override {
        ADD_FAILURE() << "wx assertion failed: " << wxString(cond) << " " << wxString(msg) << " in "
                      << wxString(func) << " (" << wxString(file) << ":" << line << ")";
    }
};

inline int RunWxTests(int argc, char** argv, bool headlessWithoutDisplay = false) {
    ::testing::InitGoogleTest(&argc, argv);
    if (headlessWithoutDisplay) {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) return RUN_ALL_TESTS();
    }
    wxApp::SetInstance(new CTestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "cannot start the wx application (is there a display?)\n");
        return 1;
    }
    int rc = RUN_ALL_TESTS();
    CWxDispatcher::Get().Stop();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}

}  // namespace qvtest
