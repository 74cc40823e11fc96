// The "工具箱" menu's plug-in tools: which files of the PlugIn folder are
// tools, the menu built from them, and a real tool started from the menu
// that talks to the frame through the shared block.
#include "mainwnd/app/plugintools.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/menu.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commandname.h"
#include "controls/toolkit/commandids.h"
#include "core/app/commands.h"
#include "core/settings/settings.h"
#include "feeds/opmlexchange.h"
#include "frametestfixture.h"
#include "mainwnd/app/resourceids.h"
#include "mainwnd/frame/mainframe.h"
#include "platform/sharedlink.h"
#include "testfiles.h"
#include "wxtestutil.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

void MakeFile(const fs::path& path, mode_t mode, const std::string& text = "#!/bin/true\n") {
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
}

std::vector<std::string> Names(const std::vector<CPlugInTool>& tools) {
    std::vector<std::string> names;
    for (const CPlugInTool& t : tools) names.push_back(t.name);
    return names;
}

TEST(PlugInTools, OnlySafeProgramsAreToolsSortedWithoutCaseAndCutAfterTheSort) {
    testfiles::CTempDir tmp("qv-plugin");
    const fs::path dir = tmp.Path() / "PlugIn";
    fs::create_directories(dir);
    chmod(dir.c_str(), 0755);
    MakeFile(dir / "b-tool", 0755);
    MakeFile(dir / "A-Tool", 0700);
    MakeFile(dir / "a-tool", 0755);
    MakeFile(dir / "记事本", 0755);
    MakeFile(dir / "with space", 0755);
    // Not tools: hidden, not executable, writable by group or others, a
    // folder, a link to a refused file.
    MakeFile(dir / ".hidden", 0755);
    MakeFile(dir / "notes.txt", 0644);
    MakeFile(dir / "group-writable", 0775);
    MakeFile(dir / "world-writable", 0757);
    fs::create_directories(dir / "folder");
    fs::create_symlink(dir / "group-writable", dir / "link-to-refused");
    fs::create_symlink(dir / "b-tool", dir / "link-to-tool");

    const std::vector<CPlugInTool> tools = FindPlugInTools(dir.string());
    const std::vector<std::string> expected = {"A-Tool",       "a-tool",     "b-tool",
                                               "link-to-tool", "with space", "记事本"};
    EXPECT_EQ(Names(tools), expected);
    ASSERT_FALSE(tools.empty());
    EXPECT_EQ(tools[0].path, (dir / "A-Tool").string()) << "with or without the slash";
    EXPECT_EQ(FindPlugInTools(dir.string() + "/")[0].path, (dir / "A-Tool").string());

    // Anyone may drop a program into a folder that group or others can write.
    chmod(dir.c_str(), 0775);
    EXPECT_TRUE(FindPlugInTools(dir.string()).empty());
    EXPECT_TRUE(FindPlugInTools((tmp.Path() / "missing").string()).empty());
    EXPECT_TRUE(FindPlugInTools("").empty());

    // Forty programs, made in reverse name order: the menu takes the first
    // 37 by name, whatever order the folder lists them in.
    const fs::path many = tmp.Path() / "many";
    fs::create_directories(many);
    chmod(many.c_str(), 0755);
    for (int i = 40; i >= 1; --i) {
        char name[16];
        std::snprintf(name, sizeof name, i % 2 ? "Tool%02d" : "tool%02d", i);
        MakeFile(many / name, 0755);
    }
    const std::vector<CPlugInTool> capped = FindPlugInTools(many.string());
    ASSERT_EQ(capped.size(), kMaxPlugInTools);
    EXPECT_EQ(capped.front().name, "Tool01");
    EXPECT_EQ(capped[1].name, "tool02");
    EXPECT_EQ(capped.back().name, "Tool37");
}

TEST(PlugInTools, OnlyListedCommandsWithoutAPointerMayBeForwarded) {
    struct Case {
        DWORD msg, wParam, lParam;
        bool allowed;
    } cases[] = {
        {0x0111, ID_ORGANIZE_BLOG_TREE, 0, true},
        {0x0111, ID_ORGANIZE_BLOG_TREE, 1, false},               // a pointer from another process
        {0x0111, ID_ORGANIZE_BLOG_TREE | (1u << 16), 0, false},  // not a menu command
        {0x0111, ID_EXIT_PROGRAM, 0, false},                     // exit
        {0x0111, ID_SYSTEM_SETTINGS, 0, false},
        {0x0010, 0, 0, false},                      // WM_CLOSE
        {0x103C, ID_ORGANIZE_BLOG_TREE, 0, false},  // a request's answer
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsForwardAllowed(c.msg, c.wParam, c.lParam), c.allowed)
            << c.msg << " " << c.wParam << " " << c.lParam;
}

// The tools inherit the frame's environment and so find this frame.
class ToolsMenuTest : public qvtest::CFrameTest {
protected:
    ToolsMenuTest() : CFrameTest("qv-tools-test") {}
    void PrepareFrame() override {
        m_dir = Dir();
        m_plugIn = m_dir / "PlugIn";
        fs::create_directories(m_plugIn);
        chmod(m_plugIn.c_str(), 0755);
        m_frame->SetPlugInFolder(m_plugIn.string());
    }
    void TearDown() override {
        for (const char* name : {"QV_TOOL_REQUESTS", "QV_TOOL_REPORT", "QV_TOOL_WAIT"})
            unsetenv(name);
        SetRebuildBlogTreeHook({});
        CFrameTest::TearDown();
    }

    // The menu's entries as "id caption", separators as "-".
    std::vector<std::string> MenuEntries() {
        std::vector<std::string> entries;
        wxMenu* menu = m_frame->GetToolsMenu();
        if (!menu) return entries;
        for (wxMenuItem* item : menu->GetMenuItems())
            entries.push_back(item->IsSeparator()
                                  ? std::string("-")
                                  : qvtest::CommandName(CommandFromWxId(item->GetId())) + " " +
                                        item->GetItemLabelText().utf8_string());
        return entries;
    }

    // Copies the test tool into the PlugIn folder under that name.
    fs::path InstallTool(const std::string& name) {
        const fs::path tool = m_plugIn / name;
        fs::copy_file(QV_PLUGIN_TOOL, tool, fs::copy_options::overwrite_existing);
        chmod(tool.c_str(), 0755);
        return tool;
    }

    static std::string WaitForReport(const fs::path& report) {
        RunEventLoopUntil([&] { return fs::exists(report); }, 20000);
        return testfiles::ReadAll(report);
    }

    fs::path m_dir, m_plugIn;
};

TEST_F(ToolsMenuTest, TheMenuListsTheFoldersToolsAfterItsFixedItemEachTimeItOpens) {
    EXPECT_EQ(MenuEntries(), std::vector<std::string>{"ID_SYSTEM_SETTINGS 系统设置"}) << "no tools";

    MakeFile(m_plugIn / "Kestrin", 0755);
    MakeFile(m_plugIn / "记事本", 0755);
    MakeFile(m_plugIn / "R&D notes", 0755);
    // The folder is watched: the menu has the tools before it opens, and
    // shows on the screen with them.
    EXPECT_TRUE(RunEventLoopUntil([&] { return MenuEntries().size() == 5; }, 5000))
        << "the folder's change was seen";
    wxMenu* menu = m_frame->GetToolsMenu();
    ASSERT_NE(menu, nullptr);
    bool opened = false;
    wxTimer close;
    m_frame->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& e) {
        e.Skip();
        if (e.GetMenu() == menu) opened = true;
    });
    // The bar's entry of the menu sits in the bar's menu shell.
    GtkMenuShell* shell = GTK_MENU_SHELL(gtk_widget_get_parent(menu->m_owner));
    close.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        SaveScreenshot(wxRect(wxPoint(0, 0), wxGetDisplaySize()), "mainframe_tools_menu");
        gtk_menu_shell_deactivate(shell);
    });
    gtk_menu_shell_select_item(shell, menu->m_owner);
    close.StartOnce(1200);
    EXPECT_TRUE(RunEventLoopUntil([&] { return opened && !close.IsRunning(); }, 5000));
    const std::vector<std::string> expected = {"ID_SYSTEM_SETTINGS 系统设置", "-", "3115 Kestrin",
                                               "3116 R&D notes", "3117 记事本"};
    EXPECT_EQ(MenuEntries(), expected);
    EXPECT_TRUE(m_frame->GetCommandRouter().IsEnabled(3117));
    EXPECT_FALSE(m_frame->GetCommandRouter().IsEnabled(3118)) << "no fourth tool";

    // Rebuilt again without the tools, the menu is back to its fixed item;
    // with forty it lists 37 with the ids 3115 to 3151.
    fs::remove_all(m_plugIn);
    fs::create_directories(m_plugIn);
    chmod(m_plugIn.c_str(), 0755);
    m_frame->RebuildToolsMenu();
    EXPECT_EQ(MenuEntries(), std::vector<std::string>{"ID_SYSTEM_SETTINGS 系统设置"});
    for (int i = 1; i <= 40; ++i) MakeFile(m_plugIn / ("t" + std::to_string(100 + i)), 0755);
    m_frame->RebuildToolsMenu();
    const std::vector<std::string> many = MenuEntries();
    ASSERT_EQ(many.size(), 2 + kMaxPlugInTools);
    EXPECT_EQ(many[2], "3115 t101");
    EXPECT_EQ(many.back(), "3151 t137");
}

TEST_F(ToolsMenuTest, AStartedToolGetsTheLogonIdAndMayOnlyForwardTheOrganiser) {
    int organiser = 0, exits = 0;
    SetRebuildBlogTreeHook([] {});
    m_frame->GetCommandRouter().Add(ID_ORGANIZE_BLOG_TREE, [&] { ++organiser; });
    m_frame->GetCommandRouter().Add(ID_EXIT_PROGRAM, [&] { ++exits; });
    {
        m_frame->GetSettings().ChangeLogon(
            [&](CLogonSettings& s) { s.USERGUID = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"; });
    }
    InstallTool("Kestrin Test");  // a space in the path: no shell splits it
    m_frame->RebuildToolsMenu();
    const fs::path report = m_dir / "report.txt", done = m_dir / "done";
    setenv("QV_TOOL_REQUESTS", "q1,q2,q9,f32888,f32911", 1);
    setenv("QV_TOOL_REPORT", report.c_str(), 1);
    setenv("QV_TOOL_WAIT", done.c_str(), 1);

    ASSERT_TRUE(m_frame->GetCommandRouter().IsEnabled(ID_TOOL_FIRST));
    const DWORD started = m_frame->OnToolSelected(ID_TOOL_FIRST);
    ASSERT_NE(started, 0u);
    EXPECT_TRUE(m_frame->IsStartedTool(started));
    const std::string lines = WaitForReport(report);
    EXPECT_EQ(lines,
              "q1 1 8.0\n"
              "q2 1 {6F9619FF-8B86-D011-B42D-00C04FC964FF}\n"
              "q9 0 keep\n"
              "f32888 0\n"
              "f32911 1\n");
    EXPECT_TRUE(RunEventLoopUntil([&] { return organiser == 1; }, 5000));
    EXPECT_EQ(exits, 0);

    // Another process of the same user that the menu did not start gets
    // nothing, whatever its block says; neither does the tool once it ended.
    const fs::path other = m_dir / "other.txt";
    setenv("QV_TOOL_REQUESTS", "q2", 1);
    setenv("QV_TOOL_REPORT", other.c_str(), 1);
    unsetenv("QV_TOOL_WAIT");
    const std::string path = (m_plugIn / "Kestrin Test").string();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
    EXPECT_EQ(WaitForReport(other), "q2 0 keep\n");
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_FALSE(m_frame->IsStartedTool(static_cast<DWORD>(pid)));

    // The tool ends: its number is forgotten, so a process that gets the
    // number later is not taken for it.
    std::ofstream(done) << "";
    EXPECT_TRUE(RunEventLoopUntil([&] { return !m_frame->IsStartedTool(started); }, 10000));
    EXPECT_EQ(m_frame->OnToolSelected(ID_TOOL_FIRST + 1), 0u) << "no second tool";
}

// Any process of the user can map the block: the identifier is there for
// the tool that asked only while it reads its answer.
TEST_F(ToolsMenuTest, TheLogonIdLeavesTheBlockOnceTheToolHasReadIt) {
    const std::string guid = "{0D5F3C2A-1B2C-4D5E-9F80-112233445566}";
    {
        m_frame->GetSettings().ChangeLogon([&](CLogonSettings& s) { s.USERGUID = guid; });
    }
    InstallTool("Kestrin");
    m_frame->RebuildToolsMenu();
    const fs::path report = m_dir / "report.txt";
    setenv("QV_TOOL_REQUESTS", "q2", 1);
    setenv("QV_TOOL_REPORT", report.c_str(), 1);
    ASSERT_NE(m_frame->OnToolSelected(ID_TOOL_FIRST), 0u);
    EXPECT_EQ(WaitForReport(report), "q2 1 " + guid + "\n");
    CSharedMemView view;
    ASSERT_TRUE(view.Open());
    const auto text = [&] { return std::string(view.Get()->szText); };
    EXPECT_TRUE(RunEventLoopUntil([&] { return text().empty(); }, 5000)) << text();
}

}  // namespace
