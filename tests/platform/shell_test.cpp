/*
 * Checks opening targets, finding the user's folders, writing desktop entries and replacing files,
 * using real scripts and files in a temporary folder. Environment variables steer the code under
 * test: QV_OPENER names a script that leaves its arguments or process id on disk, and HOME and the
 * XDG variables point folder lookups into the test's own tree. Each variable has to be set before
 * the call that depends on it. Desktop entries are checked by a round trip: a small parser here
 * reads the Exec line back into arguments, which must equal the ones that went in.
 */
#include "platform/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/atomicfile.h"
#include "namedthreads.h"
#include "testfiles.h"
#include "testwait.h"

namespace fs = std::filesystem;

namespace {

using testfiles::ReadAll;
using testfiles::WriteText;
using testfiles::CScopedEnv;

// Gives each test a folder of its own, so files such as "args" or "out.txt" left by one test
// cannot satisfy another. The fatal assertion in SetUp keeps the test body from running when the
// folder could not be made.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.Ok());
        m_dir = m_tmp.Path();
    }
    testfiles::CTempDir m_tmp{"qv-shell"};
    fs::path m_dir;
};

// A stand-in opener that records its arguments, one per line.
fs::path MakeRecordingOpener(const fs::path& dir, int exitCode = 0) {
    fs::path script = dir / "opener";
    // The redirection covers the whole loop, so each run replaces the record of the run before and
    // a call without arguments leaves an empty file. Printing every argument on its own line shows
    // splitting: "a b" passed as one argument gives one line, passed as two it gives two.
    WriteText(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                          (dir / "args").string() + "\"\nexit " + std::to_string(exitCode) + "\n");
    chmod(script.c_str(), 0755);
    return script;
}

// Reads an Exec value back the way launchers do: string escapes first, then
// the quoting rules, then field-code '%%'.
std::vector<std::string> ParseExec(const std::string& value) {
    std::string s;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            char c = value[++i];
            // Any other escaped character stands for itself, which is how a doubled backslash
            // becomes a single one. Four backslashes in the file leave this pass as two, and the
            // quoting pass below turns those into one.
            s += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == 's' ? ' ' : c;
        } else {
            s += value[i];
        }
    }
    std::vector<std::string> args;
    std::string cur;
    // Whether an argument has begun is tracked apart from its text, because a quoted empty string
    // is an argument with no characters. Testing cur.empty() instead would lose the "" that
    // ExecSurvivesHostilePaths expects back.
    bool inArg = false, quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (quoted) {
            if (c == '\\' && i + 1 < s.size()) {
                cur += s[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                cur += c;
            }
        } else if (c == ' ') {
            // Only a blank outside quotes ends an argument, and a run of blanks adds no empty ones
            // since inArg is already false after the first.
            if (inArg) args.push_back(cur), cur.clear(), inArg = false;
        } else if (c == '"') {
            quoted = inArg = true;
        } else {
            cur += c;
            inArg = true;
        }
    }
    if (inArg) args.push_back(cur);
    for (auto& a : args) {
        std::string u;
        for (size_t i = 0; i < a.size(); ++i) {
            u += a[i];
            // The first sign has been copied, so skipping the second folds the pair: "100%%" comes
            // back as "100%". A lone sign is kept as it is.
            if (a[i] == '%' && i + 1 < a.size() && a[i + 1] == '%') ++i;
        }
        a = u;
    }
    return args;
}

// Returns what follows "Exec=" on the first line that starts with it, still escaped and quoted,
// ready for ParseExec. An entry without such a line gives an empty string, which parses to no
// arguments.
std::string ExecLine(const std::string& file) {
    std::istringstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Exec=", 0) == 0) return line.substr(5);
    return {};
}

}  // namespace

TEST_F(ShellTest, OpenPassesTargetAsOneArgumentWithoutShell) {
    CScopedEnv opener("QV_OPENER", MakeRecordingOpener(m_dir).string());
    // The targets below carry commands that would create this file if a shell ever interpreted
    // them, so its absence at the end shows they were passed as plain text.
    const std::string marker = (m_dir / "pwned").string();
    struct Case {
        std::string target, received;
    } cases[] = {
        {"http://example.invalid/a?b=1&c=2", "http://example.invalid/a?b=1&c=2"},
        {"/tmp/my file; touch " + marker, "/tmp/my file; touch " + marker},
        {"$(touch " + marker + ")`touch " + marker + "`",
         "$(touch " + marker + ")`touch " + marker + "`"},
        {"中文 文件.htm", "中文 文件.htm"},
        // A name that looks like an option is passed as a relative path.
        {"--help", "./--help"},
    };
    for (const auto& c : cases) {
        // Starts at a value the script does not return, so the 0 checked below must have been
        // stored by the call. Asking for the exit code also means the script has ended by then,
        // and its record can be read without polling.
        int code = -5;
        ASSERT_TRUE(ShellOpen(c.target, &code)) << c.target;
        EXPECT_EQ(code, 0);
        EXPECT_EQ(ReadAll(m_dir / "args"), c.received + "\n") << c.target;
    }
    EXPECT_FALSE(fs::exists(marker));
}

// Separates an opener that could not be started from one that ran and failed. An empty target or a
// missing program makes the call return false, while a script that exits with 3 still counts as
// opened and hands the 3 back through the pointer.
TEST_F(ShellTest, OpenReportsFailures) {
    {
        CScopedEnv opener("QV_OPENER", MakeRecordingOpener(m_dir, 3).string());
        EXPECT_FALSE(ShellOpen(""));
        int code = 0;
        EXPECT_TRUE(ShellOpen("x", &code));
        EXPECT_EQ(code, 3);
    }
    CScopedEnv missing("QV_OPENER", (m_dir / "no-such-opener").string());
    EXPECT_FALSE(ShellOpen("http://example.invalid/"));
}

TEST_F(ShellTest, OpenWithoutWaitingStartsOpener) {
    CScopedEnv opener("QV_OPENER", MakeRecordingOpener(m_dir).string());
    ASSERT_TRUE(ShellOpen("doc.txt"));
    // The opener runs on its own; look for its record for a while.
    for (int i = 0; i < 500 && ReadAll(m_dir / "args") != "doc.txt\n"; ++i) usleep(10000);
    // The loop above compares the whole text rather than testing for the file, which the shell
    // creates empty before anything is printed. It gives up after about five seconds (500 rounds
    // of 10 ms), and this check then reports what was found.
    EXPECT_EQ(ReadAll(m_dir / "args"), "doc.txt\n");
}

// Openers started without waiting are reaped as they end, all by one thread.
TEST_F(ShellTest, OpenersStartedWithoutWaitingAreReaped) {
    const fs::path script = m_dir / "opener";
    // The script writes its own process id under a temporary name and then renames it, so once
    // "pid.a" exists it is complete. Writing straight to that name would let the test read an
    // empty file.
    WriteText(script, "#!/bin/sh\necho $$ > \"" + m_dir.string() + "/pid.$1.tmp\"\nmv \"" +
                          m_dir.string() + "/pid.$1.tmp\" \"" + m_dir.string() + "/pid.$1\"\n");
    chmod(script.c_str(), 0755);
    CScopedEnv opener("QV_OPENER", script.string());
    const std::vector<std::string> targets = {"a", "b", "c"};
    for (const std::string& t : targets) ASSERT_TRUE(ShellOpen(t));
    for (const std::string& t : targets) {
        const fs::path pidFile = m_dir / ("pid." + t);
        ASSERT_TRUE(qvtest::WaitUntil([&] { return fs::exists(pidFile); })) << t;
        const std::string pid = ReadAll(pidFile).substr(0, ReadAll(pidFile).find('\n'));
        // A zombie keeps its /proc entry until it is waited for.
        EXPECT_TRUE(qvtest::WaitUntil([&] { return !fs::exists("/proc/" + pid); })) << t;
    }
    // Three openers have run and been reaped by now, so a count of one shows that they shared a
    // thread and that it stays after its children have ended.
    EXPECT_EQ(qvtest::CountThreadsNamed(kOpenerReaperThreadName), 1);
}

TEST_F(ShellTest, SpecialFoldersFollowXdgSettings) {
    const fs::path home = m_dir / "home";
    const fs::path config = m_dir / "cfg";
    // Only the configuration folder is created. The home folder does not exist, so the lookups
    // below must succeed by working out the path alone.
    fs::create_directories(config);
    CScopedEnv h("HOME", home.string());
    CScopedEnv c("XDG_CONFIG_HOME", config.string());
    CScopedEnv d("XDG_DATA_HOME", (m_dir / "data").string());
    WriteText(config / "user-dirs.dirs",
              "# written by xdg-user-dirs-update\n"
              "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n"
              "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n"
              "XDG_MUSIC_DIR=\"$HOME/My \\\"Music\\\"\"\n"
              "XDG_VIDEOS_DIR=relative/not-quoted\n"
              "XDG_PICTURES_DIR=\"$HOMEX/pics\"\n");
    // Expected paths end in exactly one slash, whether or not the entry had one: "/srv/docs/"
    // stays as it is, while the desktop entry gains one. The $HOMEX entry checks that the
    // variable's name is matched whole and not just by its first letters.
    struct Case {
        int csidl;
        std::string path;
    } cases[] = {
        {CSIDL_DESKTOP, home.string() + "/桌面/"},
        {CSIDL_DESKTOPDIRECTORY, home.string() + "/桌面/"},
        {CSIDL_PERSONAL, "/srv/docs/"},
        {CSIDL_MYMUSIC, home.string() + "/My \"Music\"/"},
        {CSIDL_MYVIDEO, home.string() + "/"},     // unusable entry: the home folder
        {CSIDL_MYPICTURES, home.string() + "/"},  // not $HOME itself
        {CSIDL_STARTUP, config.string() + "/autostart/"},
        {CSIDL_FAVORITES, (m_dir / "data").string() + "/quorvel/Favorites/"},
    };
    for (const auto& cs : cases) {
        std::string p;
        ASSERT_TRUE(GetSpecialFolderPath(cs.csidl, p)) << cs.csidl;
        EXPECT_EQ(p, cs.path) << cs.csidl;
    }
    std::string p = "unchanged";
    EXPECT_FALSE(GetSpecialFolderPath(0x7777, p));

    // Without the file: the desktop has its usual name, the rest is home.
    fs::remove(config / "user-dirs.dirs");
    ASSERT_TRUE(GetSpecialFolderPath(CSIDL_DESKTOP, p));
    EXPECT_EQ(p, home.string() + "/Desktop/");
    ASSERT_TRUE(GetSpecialFolderPath(CSIDL_PERSONAL, p));
    EXPECT_EQ(p, home.string() + "/");

    SetFavoritesStoreFolder("/srv/fav");
    EXPECT_EQ(GetFavoritesStoreFolder(), "/srv/fav/");
    // An empty name drops the override and brings back the folder under XDG_DATA_HOME. It also
    // keeps "/srv/fav" from lasting into later tests of the same process, as no scoped variable
    // undoes it.
    SetFavoritesStoreFolder("");
    EXPECT_EQ(GetFavoritesStoreFolder(), (m_dir / "data").string() + "/quorvel/Favorites/");
}

TEST(DesktopEntry, ExecSurvivesHostilePaths) {
    const std::vector<std::string> programs = {
        "/opt/Quorvel/Quorvel",
        "/home/u/My Programs/Quorvel 8/Quorvel",
        "/a\"b/c'd/$HOME/`id`/x\\y/100%/z;w&v|u<t>s*r?q#p(o)n~m",
        "/tab\there/new\nline",
        " /leading-blank",
    };
    for (const auto& prog : programs) {
        CDesktopEntry e{"Varnelle", "Varnelle", prog, {"--min", "50% off", ""}, ""};
        std::string text = FormatDesktopEntry(e);
        std::vector<std::string> want = {prog, "--min", "50% off", ""};
        // Compares whole argument lists, so a path split at a blank, a lost empty argument or an
        // unfolded percent sign all show up.
        EXPECT_EQ(ParseExec(ExecLine(text)), want) << text;
        // One key per line: nothing in the path may start a new line.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6) << text;
    }
    EXPECT_EQ(QuoteExecArgument("/usr/bin/Quorvel"), "/usr/bin/Quorvel");
    EXPECT_EQ(QuoteExecArgument("/a b/Quorvel"), "\"/a b/Quorvel\"");
    // A backslash is escaped by the quoting and again by the string rules.
    EXPECT_EQ(EscapeDesktopString(QuoteExecArgument("a\\b")), "\"a\\\\\\\\b\"");
    // Quoting puts one backslash before the dollar sign and the string rules double it, so the
    // file holds two.
    EXPECT_EQ(EscapeDesktopString(QuoteExecArgument("$x")), "\"\\\\$x\"");
}

TEST_F(ShellTest, RunAtLogonEntryLifecycle) {
    CScopedEnv c("XDG_CONFIG_HOME", (m_dir / "cfg").string());
    CDesktopEntry e{"Varnelle", "Varnelle", "/opt/My Reader/Quorvel", {}, ""};
    EXPECT_FALSE(RunAtLogonEntryExists("Varnelle"));
    // The autostart folder has not been made beforehand, so creating the entry has to make it too.
    ASSERT_TRUE(CreateRunAtLogonEntry("Varnelle", e));
    EXPECT_TRUE(RunAtLogonEntryExists("Varnelle"));
    const fs::path file = m_dir / "cfg" / "autostart" / "Varnelle.desktop";
    EXPECT_EQ(ReadAll(file),
              "[Desktop Entry]\nType=Application\nName=Varnelle\nComment=Varnelle\n"
              "Exec=\"/opt/My Reader/Quorvel\"\nTerminal=false\n");
    EXPECT_TRUE(DeleteRunAtLogonEntry("Varnelle"));
    EXPECT_FALSE(RunAtLogonEntryExists("Varnelle"));
    EXPECT_FALSE(DeleteRunAtLogonEntry("Varnelle"));
    // Names that are not plain file names are refused.
    for (const char* bad : {"", ".", "..", "../evil", "a/b"}) {
        EXPECT_FALSE(CreateRunAtLogonEntry(bad, e)) << bad;
        EXPECT_FALSE(DeleteRunAtLogonEntry(bad)) << bad;
    }
    // This is where "../evil" would have landed, one level above the autostart folder.
    EXPECT_FALSE(fs::exists(m_dir / "cfg" / "evil.desktop"));
}

TEST_F(ShellTest, AtomicWriteReplacesWholeOrNothing) {
    const fs::path f = m_dir / "out.txt";
    ASSERT_TRUE(WriteFileAtomically(f.string(), "first", 5));
    // Sets a mode unlike the 0644 a new file gets under the common umask, so the check below can
    // tell a kept mode from a default one.
    chmod(f.c_str(), 0640);
    ASSERT_TRUE(WriteFileAtomically(f.string(), "second!", 7));
    EXPECT_EQ(ReadAll(f), "second!");
    struct stat st {};
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the file keeps its mode
    ASSERT_TRUE(WriteFileAtomically(f.string(), nullptr, 0));
    // A name at the length limit still works (the temporary name is short).
    const fs::path longName = m_dir / std::string(255, 'n');
    ASSERT_TRUE(WriteFileAtomically(longName.string(), "x", 1));
    fs::remove(longName);
    EXPECT_EQ(fs::file_size(f), 0u);

    // A folder in the way, a missing folder: refused, no temporary left over.
    fs::create_directory(m_dir / "sub");
    EXPECT_FALSE(WriteFileAtomically((m_dir / "sub").string(), "x", 1));
    EXPECT_FALSE(WriteFileAtomically((m_dir / "missing" / "f").string(), "x", 1));
    // Root may write to a folder whatever its mode bits say, so the refusal can be tested only as
    // another user.
    if (geteuid() != 0) {
        chmod((m_dir / "sub").c_str(), 0500);
        EXPECT_FALSE(WriteFileAtomically((m_dir / "sub" / "f").string(), "x", 1));
        chmod((m_dir / "sub").c_str(), 0700);
    }
    std::vector<std::string> names;
    for (const auto& de : fs::directory_iterator(m_dir)) names.push_back(de.path().filename());
    // Directory iteration has no fixed order, so the names are sorted before the comparison. A
    // temporary file left in this folder by any write above would appear as an extra name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"out.txt", "sub"}));
}
