/*
 * Checks three helpers against real wxWidgets state: text copied to the clipboard is read back, a
 * frame's layered state is toggled and queried, and waiting messages are pumped inside and outside
 * an event loop. The clipboard and the pump hook outlive a single test, so each is closed or reset
 * after use.
 */
#include "controls/toolkit/windowhelpers.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/evtloop.h>
#include <wx/frame.h>

#include "core/files/filehelpers.h"
#include "wxtestutil.h"

TEST(WindowHelpers, CopyTextToClipboardReplacesTheText) {
    for (const std::string text : {"第一 first", "博客阅读 second\r\nline"}) {
        ASSERT_TRUE(CopyTextToClipboard(text));
        ASSERT_TRUE(wxTheClipboard->Open());
        wxTextDataObject data;
        EXPECT_TRUE(wxTheClipboard->GetData(data));
        wxTheClipboard->Close();
        // Comparing UTF-8 bytes also proves that the Chinese characters and the \r\n survive
        // unchanged.
        EXPECT_EQ(std::string(data.GetText().utf8_str()), text);
    }
}

TEST(WindowHelpers, ToggleLayeredWindowFlipsTheState) {
    EXPECT_FALSE(ToggleLayeredWindow(nullptr, 176));
    auto* frame = new wxFrame(nullptr, wxID_ANY, "popup");
    frame->Show();
    EXPECT_TRUE(WaitLaidOut(frame));
    EXPECT_FALSE(IsLayeredWindow(frame));
    EXPECT_TRUE(ToggleLayeredWindow(frame, 176));
    EXPECT_TRUE(IsLayeredWindow(frame));
    EXPECT_TRUE(ToggleLayeredWindow(frame, 176));
    EXPECT_FALSE(IsLayeredWindow(frame));
    // The frame is destroyed while layered, so a state left behind could show up on the next
    // window.
    EXPECT_TRUE(ToggleLayeredWindow(frame, 176));
    frame->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(frame); }));
    // A new window is never taken for the destroyed one.
    auto* other = new wxFrame(nullptr, wxID_ANY, "other");
    EXPECT_FALSE(IsLayeredWindow(other));
    other->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(other); }));
}

TEST(WindowHelpers, MessagePumpRunsWaitingWorkAndSeesTheLoopEnd) {
    InstallWxMessagePump();
    bool ran = false;
    wxTheApp->CallAfter([&] { ran = true; });
    EXPECT_TRUE(PumpWaitingMessages());
    EXPECT_TRUE(ran);

    // Inside a loop that has been told to end the pump says so.
    BOOL inLoop = TRUE;
    wxGUIEventLoop loop;
    wxTheApp->CallAfter([&] {
        // Exit() has to come first: the pump is expected to return FALSE only because the loop is
        // already ending.
        loop.Exit();
        inLoop = PumpWaitingMessages();
    });
    loop.Run();
    EXPECT_FALSE(inLoop);
    SetMessagePumpHook(nullptr);
}
