/*
 * Checks that shortcuts are written as .desktop files in the right folder, with the right Exec,
 * Comment and Icon lines, and that bad names are refused. The fixture turns HOME and
 * XDG_CONFIG_HOME to a temporary folder, so the helper's files land there and can be read back as
 * text.
 */
#include "core/files/shortcuthelper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/shell.h"
#include "testfiles.h"

namespace fs = std::filesystem;

namespace {

using testfiles::ReadAll;

class ShortcutTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.Ok());
        m_dir = m_tmp.Path();
        // Only variables that are set are remembered, so one that was unset before the test is
        // unset again after it.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"})
            if (const char* v = std::getenv(name)) m_saved.emplace_back(name, v);
        setenv("HOME", (m_dir / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_dir / "cfg").c_str(), 1);
    }
    // Both are cleared first and then the remembered ones restored; restoring alone would leave
    // the test's value in a variable that had none.
    void TearDown() override {
        unsetenv("HOME");
        unsetenv("XDG_CONFIG_HOME");
        for (const auto& [k, v] : m_saved) setenv(k.c_str(), v.c_str(), 1);
    }
    testfiles::CTempDir m_tmp{"qv-lnk"};
    fs::path m_dir;
    std::vector<std::pair<std::string, std::string>> m_saved;
};

}  // namespace

TEST_F(ShortcutTest, StartupLinkLifecycle) {
    CShortcutHelper helper;
    EXPECT_FALSE(helper.ShortcutExists("Varnelle", CSIDL_STARTUP));
    ASSERT_TRUE(helper.CreateShortcut("_this", "Varnelle", CSIDL_STARTUP, "Varnelle", "", 0));
    EXPECT_TRUE(helper.ShortcutExists("Varnelle", CSIDL_STARTUP));
    const fs::path file = m_dir / "cfg" / "autostart" / "Varnelle.desktop";
    const std::string text = ReadAll(file);
    // The target "_this" stands for the running program, so its own path is expected here, quoted
    // as an Exec line needs.
    EXPECT_NE(text.find("Exec=" + QuoteExecArgument(GetExecutablePath()) + "\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Comment=Varnelle\n"), std::string::npos);
    // An empty icon path leaves the line out altogether.
    EXPECT_EQ(text.find("Icon="), std::string::npos);
    // The same entry the run-at-logon layer sees.
    EXPECT_TRUE(RunAtLogonEntryExists("Varnelle"));

    EXPECT_TRUE(helper.DeleteShortcut("Varnelle", CSIDL_STARTUP));
    EXPECT_FALSE(helper.ShortcutExists("Varnelle", CSIDL_STARTUP));
    // Deleting a link that is already gone is reported as false.
    EXPECT_FALSE(helper.DeleteShortcut("Varnelle", CSIDL_STARTUP));
}

TEST_F(ShortcutTest, TargetWithBlanksArgumentsAndIcon) {
    CShortcutHelper helper;
    helper.m_strArguments = "-min  /tmp/a b";
    ASSERT_TRUE(helper.CreateShortcut("/opt/My Apps/Quorvel", "Reader", CSIDL_DESKTOP, "博客阅读",
                                      "/opt/My Apps/icon.png", 3));
    const std::string text = ReadAll(m_dir / "home" / "Desktop" / "Reader.desktop");
    // The program's path is quoted because of its blank. The arguments follow unquoted, and the
    // two blanks after -min have become one.
    EXPECT_NE(text.find("Exec=\"/opt/My Apps/Quorvel\" -min /tmp/a b\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Icon=/opt/My Apps/icon.png\n"), std::string::npos);
    EXPECT_NE(text.find("Comment=博客阅读\n"), std::string::npos);
}

// The same names must be refused by creating, looking up and deleting alike.
TEST_F(ShortcutTest, RefusesBadNamesAndUnknownFolders) {
    CShortcutHelper helper;
    for (const char* bad : {"", ".", "..", "../../x", "a/b"}) {
        EXPECT_FALSE(helper.CreateShortcut("_this", bad, CSIDL_STARTUP, "", "", 0)) << bad;
        EXPECT_FALSE(helper.ShortcutExists(bad, CSIDL_STARTUP)) << bad;
        EXPECT_FALSE(helper.DeleteShortcut(bad, CSIDL_STARTUP)) << bad;
    }
    EXPECT_FALSE(helper.CreateShortcut("_this", "Varnelle", 0x4242, "", "", 0));
    std::string path = "unchanged";
    EXPECT_FALSE(CShortcutHelper::GetSpecialFolder(0x4242, path));
    ASSERT_TRUE(CShortcutHelper::GetSpecialFolder(CSIDL_STARTUP, path));
    // The folder comes back with a slash at its end, so a file name can be appended directly.
    EXPECT_EQ(path, (m_dir / "cfg" / "autostart").string() + "/");
    // From cfg/autostart, the name "../../x" would lead up two levels to this very file.
    EXPECT_FALSE(fs::exists(m_dir / "x.desktop"));
}
