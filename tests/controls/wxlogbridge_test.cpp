#include "controls/toolkit/wxlogbridge.h"

#include <gtest/gtest.h>
#include <wx/debug.h>
#include <wx/log.h>

#include <string>

#include "platform/log.h"
#include "testfiles.h"

// This build defines NDEBUG, as the shipped one does: wx's checks still run,
// and what they find goes to the program's log rather than to a dialog.
TEST(WxLogBridge, FailedAssertionsAndWxMessagesReachTheProgramsLog) {
    testfiles::CTempDir dir("qv-wxlog");
    const std::string file = (dir.Path() / "quorvel.log").string();
    ASSERT_TRUE(LogToFile(file));
    RouteWxDiagnosticsToLog();
    wxFAIL_MSG("checked in a release build");
    wxLogError("wx could not open %s", "a.png");
    wxLog::FlushActive();
    // The test program's own handlers again.
    wxSetDefaultAssertHandler();
    delete wxLog::SetActiveTarget(new wxLogStderr);
    LogToStderr();
    const std::string text = testfiles::ReadAll(file);
    EXPECT_NE(text.find(" error: wx assertion failed in "), std::string::npos) << text;
    EXPECT_NE(text.find("checked in a release build"), std::string::npos) << text;
    EXPECT_NE(text.find(" error: wx: wx could not open a.png"), std::string::npos) << text;
}
