// The tool's windows under the test display: the import dialog through a
// whole loading against a loopback server, its buttons by state, the list's
// links, progress cells and cursor, the exports from the window, and the
// about box's credits. Screenshots go to the artifacts folder.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/storage/database.h"
#include "importer/importaboutdlg.h"
#include "importer/importdlg.h"
#include "importer/spaceaddress.h"
#include "importtestutil.h"
#include "pageserver.h"
#include "screengrab.h"
#include "testfiles.h"
#include "userinput.h"
#include "wxtestutil.h"

namespace {

using qvtest::CPageServer;

struct CMessages {
    std::vector<std::string> texts;
    int answer = wxOK;
    CImportDlg::MessageHook Hook() {
        return [this](const std::string& text, const std::string&, long) {
            texts.push_back(text);
            return answer;
        };
    }
    bool Has(const std::string& text) const {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
};

// The whole window once it has painted what it holds now.
void Shot(wxWindow* w, const std::string& name) {
    w->Refresh();
    w->Update();
    EXPECT_TRUE(WaitLaidOut(w));
    SaveScreenshot(w, name);
}

bool Enabled(CImportDlg& d, int id) {
    return d.GetButton(id)->IsEnabled();
}

// Counts the pixels of a colour in a rectangle of a screenshot.
int CountColour(const wxImage& img, const wxRect& r, unsigned rgb, int tolerance = 12) {
    int n = 0;
    for (int y = std::max(0, r.y); y < std::min(img.GetHeight(), r.GetBottom() + 1); ++y)
        for (int x = std::max(0, r.x); x < std::min(img.GetWidth(), r.GetRight() + 1); ++x) {
            const unsigned p = PixelRgb(img, x, y);
            if (std::abs(int(p >> 16) - int(rgb >> 16)) <= tolerance &&
                std::abs(int((p >> 8) & 255) - int((rgb >> 8) & 255)) <= tolerance &&
                std::abs(int(p & 255) - int(rgb & 255)) <= tolerance)
                ++n;
        }
    return n;
}

class ImportWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        RememberSigninName("");
        RememberListFolder("");
    }
    std::string WriteContacts(const std::vector<std::string>& addresses) {
        const std::string path = (m_dir / "contacts.ctt").string();
        std::ofstream out(path);
        out << "<?xml version=\"1.0\"?>\n<messenger><service name=\".NET Messenger Service\">"
               "<contactlist>";
        for (auto& a : addresses) out << "<contact>" << a << "</contact>";
        out << "</contactlist></service></messenger>\n";
        return path;
    }
    CImportDlg* MakeDialog(CMessages& messages, const std::string& contacts) {
        auto* d = new CImportDlg;
        d->SetMessageHook(messages.Hook());
        d->SetFileChooser([contacts](const std::string&) { return contacts; });
        d->SetSigninAsker([] { return std::string("me@hotmail.com"); });
        d->SetTimerPeriods(60, 20);
        d->Show();
        RunEventLoopUntil([&] { return d->IsShownOnScreen(); }, 3000);
        EXPECT_TRUE(WaitLaidOut(d));
        return d;
    }

    CPageServer m_server;
    testfiles::CScopedEnv m_host{"KESTRIN_MEMBER_HOST", m_server.Host()};
    testfiles::CTempDir m_temp{"kestrin-win"};
    const std::filesystem::path& m_dir = m_temp.Path();
    // The remembered name and folder in a registry of the test's own: the
    // other test programs of a run share the test home and its registry.
    testfiles::CScopedEnv m_registry{"QV_REGISTRY_DIR", (m_dir / "registry").string()};
};

TEST_F(ImportWindowTest, ALoadingRunsToItsEndWithLinksAndProgressCells) {
    const std::vector<std::string> people{"ann@x.cn", "bob@x.cn", "cat@x.cn",
                                          "dan@x.cn", "eve@x.cn", "fay@x.cn"};
    for (const std::string& p : people)
        m_server.Route("/" + p, CPageServer::Page("<link href=\"http://" + p.substr(0, 3) +
                                                      ".spaces.example/feed.rss\">",
                                                  20, 30));
    // One slow page, so that a progress cell shows while the others are done.
    m_server.Route(
        "/fay@x.cn",
        CPageServer::Page(std::string(3000, ' ') + "http://fay.example/feed.rss", 100, 150));
    m_server.Route("/eve@x.cn", CPageServer::Page("no space here"));
    CMessages messages;
    CImportDlg* d = MakeDialog(messages, WriteContacts(people));
    EXPECT_EQ(d->GetClientSize(), d->FromDIP(wxSize(719, 486)));

    // Set-up: only loading is possible; the credentials wait for their box.
    EXPECT_TRUE(Enabled(*d, IDC_LOAD_CONTACTS));
    EXPECT_FALSE(Enabled(*d, IDC_EXPORT));
    EXPECT_FALSE(Enabled(*d, IDC_SAVE_OPML));
    EXPECT_FALSE(Enabled(*d, IDC_STOP));
    EXPECT_TRUE(Enabled(*d, IDC_ABOUT));
    EXPECT_FALSE(d->GetUserEdit()->IsEnabled());
    d->GetAuthCheck()->SetValue(true);
    d->OnAuthCheck();
    EXPECT_TRUE(d->GetUserEdit()->IsEnabled());
    EXPECT_TRUE(d->GetPasswordEdit()->IsEnabled());
    d->GetAuthCheck()->SetValue(false);
    d->OnAuthCheck();
    Shot(d, "kestrin_setup");

    d->OnLoadContacts();
    EXPECT_EQ(LoadRememberedSigninName(), "me@hotmail.com") << "asked once, then remembered";
    EXPECT_FALSE(Enabled(*d, IDC_LOAD_CONTACTS));
    EXPECT_TRUE(Enabled(*d, IDC_STOP));
    EXPECT_TRUE(d->IsPassTimerRunning());
    CContactListModel& list = d->GetListModel();
    ASSERT_EQ(list.GetItemCount(), 6);

    // While the slow page comes in, its row shows a bar.
    ASSERT_TRUE(RunEventLoopUntil(
        [&] {
            return IsProgressText(list.GetItemText(5, COL_PROGRESS)) &&
                   list.GetItemText(5, COL_PROGRESS) != "0 %" && list.GetItemData(0) == 1;
        },
        15000));
    EXPECT_TRUE(RunQueuedCalls());
    CContactListCtrl* ctrl = d->GetListCtrl();
    const wxImage during = GrabWindow(ctrl, "kestrin_loading");
    ASSERT_TRUE(during.IsOk());
    const wxRect bar = ctrl->GetCellRect(5, COL_PROGRESS);
    EXPECT_GT(CountColour(during, bar, 0x0080FF), 10) << "the bar's fill";

    ASSERT_TRUE(RunEventLoopUntil([&] { return messages.Has("加载完毕."); }, 20000));
    EXPECT_TRUE(Enabled(*d, IDC_LOAD_CONTACTS));
    EXPECT_TRUE(Enabled(*d, IDC_EXPORT));
    EXPECT_TRUE(Enabled(*d, IDC_SAVE_OPML));
    EXPECT_FALSE(Enabled(*d, IDC_STOP));
    EXPECT_FALSE(d->IsPassTimerRunning());
    EXPECT_FALSE(d->IsEndTimerRunning());
    EXPECT_EQ(list.GetItemText(0, COL_SPACE), "ann.spaces.example");
    EXPECT_EQ(list.GetItemText(4, COL_PROGRESS), "未申请个人空间");
    EXPECT_EQ(list.GetItemText(5, COL_SPACE), "fay.example");
    EXPECT_TRUE(RunQueuedCalls());
    const wxImage done = GrabWindow(ctrl, "kestrin_loaded");
    ASSERT_TRUE(done.IsOk());
    // A found space is drawn as a blue link.
    EXPECT_GT(CountColour(done, ctrl->GetCellRect(0, COL_SPACE), 0x0000FF, 40), 5);
    Shot(d, "kestrin_dialog");

    // The hand over a link, the arrow over a plain cell; a click opens the
    // link with the exact text and turns it visited.
    std::vector<std::string> opened;
    ctrl->SetOpener([&](const std::string& t) {
        opened.push_back(t);
        return TRUE;
    });
    const wxRect space = ctrl->GetCellRect(0, COL_SPACE);
    const wxPoint onLink(space.x + 8, space.y + space.height / 2);
    wxMouseEvent move(wxEVT_MOTION);
    move.SetPosition(onLink);
    ctrl->GetEventHandler()->ProcessEvent(move);
    EXPECT_TRUE(ctrl->GetCursor().IsOk());
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetPosition(onLink);
    ctrl->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(opened, std::vector<std::string>{"http://ann.spaces.example"});
    EXPECT_EQ(list.GetCellLink(0, COL_SPACE)->m_visited, 1);
    const wxRect number = ctrl->GetCellRect(0, COL_PROGRESS);
    move.SetPosition(wxPoint(number.x + 5, number.y + 5));
    ctrl->GetEventHandler()->ProcessEvent(move);
    EXPECT_FALSE(ctrl->GetCursor().IsOk()) << "the plain cell has the default cursor";
    // A text its column cuts shows whole in the tooltip; one that fits has
    // none.
    EXPECT_EQ(ctrl->GetToolTipText(), wxString());
    const std::string reason = "下载失败: 服务器没有响应, 连接在六十秒后被放弃";
    list.SetItemText(0, COL_PROGRESS, reason);
    ctrl->GetEventHandler()->ProcessEvent(move);
    EXPECT_EQ(ctrl->GetToolTipText().utf8_string(), reason);
    list.SetItemText(0, COL_PROGRESS, "已解析");
    ctrl->GetEventHandler()->ProcessEvent(move);
    EXPECT_EQ(ctrl->GetToolTipText(), wxString());
    // The check box of a row.
    const wxRect box = ctrl->GetCheckRect(1);
    click.SetPosition(wxPoint(box.x + 5, box.y + 5));
    ctrl->GetEventHandler()->ProcessEvent(click);
    EXPECT_FALSE(list.GetCheck(1));
    EXPECT_EQ(opened.size(), 1u);

    // Into the reader's database, and into an OPML file.
    importtest::CReaderFolder reader;
    ASSERT_TRUE(reader.ok);
    messages.texts.clear();
    d->OnExport();
    EXPECT_TRUE(messages.Has("共有 4 条MSN联系人个人空间成功导入到Varnelle."))
        << (messages.texts.empty() ? "" : messages.texts.back());
    const std::string opml = (reader.dir / "list").string();
    d->SetSaveChooser([&] { return opml; });
    d->OnSaveOpml();
    EXPECT_TRUE(std::filesystem::exists(opml + ".opml"));
    ASSERT_FALSE(messages.texts.empty());
    EXPECT_EQ(messages.texts.back(),
              "共有 4 条MSN联系人个人空间成功另存到OPML文件: \r\n\r\n" + opml + ".opml ");
    // Declined confirmation: nothing is written.
    messages.answer = wxCANCEL;
    messages.texts.clear();
    d->OnExport();
    EXPECT_EQ(messages.texts.size(), 1u);
    d->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(d); }));
}

// The first loading asks for the own sign-in name in a box whose buttons
// read 确定 and 取消; the name is typed and Enter pressed as a user does.
// The next loading's chooser opens in the folder of the list loaded last,
// also in a new run of the tool.
TEST_F(ImportWindowTest, TheSigninPromptSpeaksChineseAndTheChooserOpensAtTheLastList) {
    const std::filesystem::path lists = m_dir / "lists";
    std::filesystem::create_directories(lists);
    const std::string contacts = WriteContacts({"ann@x.cn", "bob@x.cn"});
    const std::string moved = (lists / "contacts.ctt").string();
    std::filesystem::rename(contacts, moved);
    CMessages messages;
    std::vector<std::string> folders;
    auto* d = new CImportDlg;
    d->SetMessageHook(messages.Hook());
    d->SetFileChooser([&](const std::string& folder) {
        folders.push_back(folder);
        return moved;
    });
    d->SetTimerPeriods(60, 20);
    d->Show();
    ASSERT_TRUE(RunEventLoopUntil([&] { return d->IsShownOnScreen(); }, 3000));
    ASSERT_TRUE(WaitLaidOut(d));

    // While the prompt runs its own loop, a timer finds it, reads its
    // buttons and types into its box (a click there gives it the keys).
    // Should the keys never arrive, the prompt is cancelled after some
    // hundred turns, so that the test fails instead of waiting for ever.
    std::vector<std::string> labels;
    bool typed = false;
    int turns = 0;
    wxTimer watch;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* prompt = dynamic_cast<wxTextEntryDialog*>(w);
            if (!prompt || !prompt->IsShownOnScreen()) continue;
            if (typed) {
                if (++turns == 300) {
                    ADD_FAILURE() << "the prompt holds \"" << prompt->GetValue().utf8_string()
                                  << "\" and is still open";
                    prompt->EndModal(wxID_CANCEL);
                }
                continue;
            }
            for (int id : {wxID_OK, wxID_CANCEL})
                if (wxWindow* b = prompt->FindWindow(id))
                    labels.push_back(b->GetLabel().utf8_string());
            SaveScreenshot(prompt, "kestrin_signin_prompt");
            wxWindow* box = nullptr;
            for (wxWindow* c : prompt->GetChildren())
                if (dynamic_cast<wxTextCtrl*>(c)) box = c;
            if (!box) continue;
            const wxPoint at = qvtest::Centre(box->GetScreenRect());
            // A click into the box and the keys, as a user gives them.
            wxUIActionSimulator sim;
            sim.MouseMove(at);
            sim.MouseClick();
            sim.Text("me@hotmail.com");
            sim.Char(WXK_RETURN);
            typed = true;
        }
    });
    watch.Start(100);
    const wxRect load = d->GetButton(IDC_LOAD_CONTACTS)->GetScreenRect();
    ASSERT_TRUE(InputUntil([&] { return qvtest::Click(load); },
                           [&] { return d->GetListModel().GetItemCount() == 2; }, 60000));
    watch.Stop();
    EXPECT_EQ(labels, (std::vector<std::string>{"确定", "取消"}));
    EXPECT_EQ(LoadRememberedSigninName(), "me@hotmail.com");
    ASSERT_TRUE(RunEventLoopUntil([&] { return messages.Has("加载完毕."); }, 20000));
    d->OnLoadContacts();
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0], "") << "no list loaded before";
    EXPECT_EQ(folders[1], lists.string());
    ASSERT_TRUE(RunEventLoopUntil([&] { return messages.texts.size() >= 2; }, 20000));
    d->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(d); }));

    CMessages again;
    CImportDlg* next = MakeDialog(again, moved);
    std::string folder;
    next->SetFileChooser([&](const std::string& f) {
        folder = f;
        return std::string();
    });
    next->OnLoadContacts();
    EXPECT_EQ(folder, lists.string()) << "a new run of the tool";
    next->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(next); }));
}

TEST_F(ImportWindowTest, AStopEndsTheRunningRowsAndClosingJoinsTheWorkers) {
    std::vector<std::string> people;
    for (int i = 0; i < 8; ++i) {
        people.push_back("p" + std::to_string(i) + "@x.cn");
        m_server.Route("/" + people.back(), CPageServer::Page(std::string(4000, 'x'), 40, 200));
    }
    CMessages messages;
    CImportDlg* d = MakeDialog(messages, WriteContacts(people));
    d->OnLoadContacts();
    CContactListModel& list = d->GetListModel();
    ASSERT_TRUE(RunEventLoopUntil([&] { return IsProgressText(list.GetItemText(4, COL_PROGRESS)); },
                                  10000));
    d->OnStop();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(list.GetItemText(i, COL_PROGRESS), "用户中断") << i;
    EXPECT_EQ(list.GetItemText(7, COL_PROGRESS), "");
    EXPECT_TRUE(Enabled(*d, IDC_LOAD_CONTACTS));
    EXPECT_FALSE(Enabled(*d, IDC_STOP));
    Shot(d, "kestrin_stopped");

    // Loading again and closing in the middle: the workers are joined.
    d->OnLoadContacts();
    ASSERT_TRUE(RunEventLoopUntil([&] { return IsProgressText(list.GetItemText(4, COL_PROGRESS)); },
                                  10000));
    const auto start = std::chrono::steady_clock::now();
    d->Close();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(d); }, 10000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST_F(ImportWindowTest, TheAboutBoxScrollsItsCreditsAndGoesOnWhereItStopped) {
    CCreditsScroll scroll;
    auto* about = new CImportAboutDlg(nullptr, &scroll);
    EXPECT_EQ(about->GetTitle(), wxString::FromUTF8("关于 Kestrin"));
    about->Show();
    RunEventLoopUntil([&] { return about->IsShownOnScreen(); }, 3000);
    EXPECT_TRUE(about->IsScrolling());
    about->BuildStrip();
    const int height = about->GetStripHeight();
    EXPECT_GT(height, about->GetClientSize().y + 100) << "one empty screenful, then the lines";
    // Into the strip until the program's picture has risen into sight.
    RunEventLoopUntil([&] { return scroll.GetOffset() > about->GetClientSize().y - 40; }, 8000);
    about->StopCredits();
    const int stopped = scroll.GetOffset();
    EXPECT_TRUE(RunQueuedCalls());
    const wxImage shot = GrabWindow(about, "kestrin_about");
    ASSERT_TRUE(shot.IsOk());
    // The picture shows, and over it the credits' own dark text.
    const wxRect all(0, 0, shot.GetWidth(), shot.GetHeight());
    EXPECT_GT(CountColour(shot, all, 0xE0EAF8, 16), 1000) << "the background";
    SaveScreenshot(about, "kestrin_about_window");
    // Esc, pressed on the X display over the box, closes it.
    const wxPoint middle = about->GetScreenRect().GetPosition() + about->GetSize() / 2;
    qvtest::PointAt(middle);
    EXPECT_TRUE(
        InputUntil([] { return qvtest::Key({"Escape"}, true); }, [&] { return !about->IsShown(); }))
        << "Esc leaves the about box open";
    about->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(about); }));

    // A second opening goes on from the same offset.
    auto* again = new CImportAboutDlg(nullptr, &scroll);
    EXPECT_EQ(again->GetOffset(), stopped);
    again->RenderStep();
    EXPECT_EQ(again->GetOffset(), stopped + 1);
    again->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(again); }));
}

}  // namespace
