// The recording test program: the sound devices of alsatest.h and one wx
// application for the whole run, started before the tests and taken down
// after them. Needs a display (Xvfb).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>

#include "alsatest.h"
#include "controls/toolkit/wxdispatcher.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    qvtest::SetUpAlsaTestDevices();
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
