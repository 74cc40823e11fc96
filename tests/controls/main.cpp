// The window test program: one wx application for the whole run, started
// before the tests and taken down after them. Needs a display (Xvfb).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>

#include "controls/wxdispatcher.h"

namespace {

class CTestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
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
