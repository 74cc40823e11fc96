/*
 * Opens real message boxes and plays the user from inside their modal loops, then checks the value
 * the call returns. RunBox queues a poll before the blocking call; once OpenBox finds the new box
 * on screen, the test's inspect function reads it and ends it with Press or an Escape event. The
 * last test takes the other path, where an environment variable makes the call answer by itself
 * and write to a log. That variable is state of the whole process, so RunBox clears it first.
 */
#include "controls/windows/messagebox.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "wxtestutil.h"

namespace {

// The box that is open now, other than the windows the test made.
wxDialog* OpenBox(wxWindow* besides) {
    // Only a modal dialog counts, and a test that runs a modal dialog of its own must pass it as
    // besides, or that dialog could be taken for the box.
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = wxDynamicCast(window, wxDialog);
            dialog && dialog != besides && dialog->IsModal())
            return dialog;
    return nullptr;
}

std::vector<std::string> ButtonTexts(wxWindow* box) {
    std::vector<std::string> texts;
    for (wxWindow* child : box->GetChildren())
        if (auto* button = wxDynamicCast(child, wxButton))
            texts.push_back(button->GetLabel().utf8_string());
    return texts;
}

// Runs the box with `inspect` called once it shows; `inspect` ends it.
int RunBox(wxWindow* parent, wxWindow* besides, long style,
           const std::function<void(wxDialog*)>& inspect) {
    // With the variable set the call answers without a box, and inspect would never run.
    unsetenv("QV_MESSAGEBOX_LOG");
    bool seen = false;
    // Queues itself again until the box is on screen. It holds references to RunBox's locals,
    // which live on while the modal loop runs inside ShowMessageBox.
    std::function<void()> poll = [&] {
        wxDialog* box = OpenBox(besides);
        if (!box || !box->IsShownOnScreen()) {
            wxTheApp->CallAfter(poll);
            return;
        }
        seen = true;
        inspect(box);
    };
    wxTheApp->CallAfter(poll);
    const int answer = ShowMessageBox(parent, "已经保存。", "Quorvel 阅读器 - 博客频道管理", style);
    EXPECT_TRUE(seen);
    return answer;
}

void Press(wxDialog* box, int id) {
    auto* button = wxDynamicCast(box->FindWindow(id), wxButton);
    ASSERT_NE(button, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
}

}  // namespace

// The answer is the wxYES or wxNO style flag, not the button's id: pressing wxID_NO must return
// wxNO. The captions are compared in child order, so a changed button order fails too.
TEST(MessageBox, ButtonsAreChineseAndEachReturnsItsAnswer) {
    struct Case {
        long style;
        std::vector<std::string> buttons;
        int press;
        int answer;
    } cases[] = {
        {wxOK, {"确定"}, wxID_OK, wxOK},
        {wxOK | wxCANCEL, {"确定", "取消"}, wxID_CANCEL, wxCANCEL},
        {wxYES_NO | wxICON_QUESTION, {"是", "否"}, wxID_NO, wxNO},
        {wxYES_NO | wxCANCEL, {"是", "否", "取消"}, wxID_YES, wxYES},
    };
    for (const Case& c : cases) {
        const int answer = RunBox(nullptr, nullptr, c.style, [&](wxDialog* box) {
            EXPECT_EQ(ButtonTexts(box), c.buttons);
            Press(box, c.press);
        });
        EXPECT_EQ(answer, c.answer) << c.style;
    }
}

TEST(MessageBox, EscapeAnswersCancelThenNoThenOk) {
    struct Case {
        long style;
        int answer;
    } cases[] = {{wxOK, wxOK}, {wxYES_NO, wxNO}, {wxYES_NO | wxCANCEL, wxCANCEL}};
    for (const Case& c : cases) {
        const int answer = RunBox(nullptr, nullptr, c.style, [](wxDialog* box) {
            wxKeyEvent esc(wxEVT_CHAR_HOOK);
            esc.m_keyCode = WXK_ESCAPE;
            esc.SetEventObject(box);
            box->ProcessWindowEvent(esc);
        });
        EXPECT_EQ(answer, c.answer) << c.style;
    }
}

// A box asked for by a window behind a running dialog belongs to the dialog,
// so that the window manager keeps it above what the user is looking at.
TEST(MessageBox, TheBoxBelongsToTheRunningDialogAndIsWideEnoughForItsCaption) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "frame", wxPoint(0, 0), wxSize(800, 600));
    frame->Show();
    auto* dialog = new wxDialog(frame, wxID_ANY, "dialog", wxDefaultPosition, wxSize(400, 300));
    wxWindow* owner = nullptr;
    int width = 0, captionWidth = 0;
    // This event comes before the dialog's own modal loop runs, so the box is put off with
    // CallAfter until that loop dispatches calls.
    dialog->Bind(wxEVT_INIT_DIALOG, [&](wxInitDialogEvent& event) {
        event.Skip();
        wxTheApp->CallAfter([&] {
            RunBox(frame, dialog, wxOK, [&](wxDialog* box) {
                // Everything is read before Press, since the box may not outlive its answer.
                owner = box->GetParent();
                width = box->GetSize().GetWidth();
                captionWidth = box->GetTextExtent(box->GetTitle()).GetWidth();
                EXPECT_TRUE(box->GetScreenRect().Intersects(dialog->GetScreenRect()));
                EXPECT_TRUE(WaitLaidOut(box));
                EXPECT_TRUE(SaveScreenshot(box, "messagebox_over_dialog").IsOk());
                Press(box, wxID_OK);
            });
            dialog->EndModal(wxID_OK);
        });
    });
    dialog->ShowModal();
    EXPECT_EQ(owner, dialog);
    EXPECT_GT(width, captionWidth + 60);
    dialog->Destroy();
    // With no dialog running, the hint's own window owns it.
    EXPECT_EQ(FindDialogOwner(frame), frame);
    frame->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(frame) && !TopLevelStands(dialog); }));
}

TEST(MessageBox, TheTestLogAnswersWithTheDefaultButton) {
    const std::string log = testing::TempDir() + "qv-messagebox.log";
    // The three calls add to one file, so lines left by an earlier run would break the comparison.
    std::remove(log.c_str());
    setenv("QV_MESSAGEBOX_LOG", log.c_str(), 1);
    EXPECT_EQ(ShowMessageBox(nullptr, "一", "c", wxYES_NO), wxYES);
    EXPECT_EQ(ShowMessageBox(nullptr, "二", "c", wxYES_NO | wxNO_DEFAULT), wxNO);
    EXPECT_EQ(ShowMessageBox(nullptr, "三", "c", wxOK | wxCANCEL | wxCANCEL_DEFAULT), wxCANCEL);
    unsetenv("QV_MESSAGEBOX_LOG");
    FILE* f = std::fopen(log.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char text[64] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(text, n), "一\n二\n三\n");
}
