// What the real reader says at start when the user's machine lets it down:
// a damaged database (cut short, a page of every table overwritten, its
// header overwritten), a home that cannot be written, a full disk under an
// existing profile, no font with Chinese characters. Each start is the
// program's own, from a copy of the program folder; the boxes are read
// from the message-box log, which answers each box with its default button.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "damageddatabase.h"
#include "programcopy.h"
#include "readerrun.h"
#include "testfiles.h"

namespace fs = std::filesystem;

namespace {

using qvtest::CDamageCase;
using qvtest::CProgramCopy;
using qvtest::EDamage;

class StartChecksDamage : public testing::TestWithParam<CDamageCase> {};

// The box names the damage and its reason, the damaged file is kept beside
// the new one under a dated name, and the new database holds every feed,
// item and other row that could still be read; the frame comes up on it.
TEST_P(StartChecksDamage, ADamagedDatabaseIsNamedKeptAndWhatCanBeReadGoesOn) {
    qvtest::CReaderRun run;
    ASSERT_TRUE(run.copy.PrepareUser());
    const std::string db = run.copy.Database().string();
    ASSERT_NO_FATAL_FAILURE(qvtest::FillDatabase(db));
    const qvtest::CTableRows before = qvtest::AllRows(db);
    // What a file without its header held.
    const fs::path original = run.copy.root / "original.mdb";
    fs::copy_file(db, original);
    ASSERT_NO_FATAL_FAILURE(qvtest::Damage(db, GetParam().damage));
    const qvtest::CTableRows readable = qvtest::ReadableRows(db, before, GetParam().damage);

    auto state = run.Start();
    ASSERT_TRUE(state) << run.copy.Errors() << run.copy.Messages();
    const std::string messages = run.copy.Messages();
    EXPECT_NE(messages.find("数据库已损坏!"), std::string::npos) << messages;
    EXPECT_NE(messages.find(db), std::string::npos) << "the box names the file: " << messages;
    EXPECT_NE(
        messages.find("已从损坏的数据库中恢复 " +
                      std::to_string(qvtest::DatabaseScalar(db, "select count(*) from tbl_Blog")) +
                      " 个博客"),
        std::string::npos)
        << messages;
    ASSERT_EQ(kill(run.pid, TestExitSignal()), 0);
    EXPECT_EQ(CProgramCopy::WaitExit(run.pid, 30000), 255);
    run.pid = 0;

    std::vector<fs::path> kept;
    for (const auto& e : fs::directory_iterator(run.copy.userDir / "Data"))
        if (e.path().filename().string().rfind("KXClient-damaged-", 0) == 0 &&
            e.path().extension() == ".mdb")
            kept.push_back(e.path());
    ASSERT_EQ(kept.size(), 1u) << "the damaged file, kept under a dated name";
    const std::vector<std::string> missing = qvtest::MissingRows(db, readable);
    EXPECT_TRUE(missing.empty()) << "readable rows that did not come over: "
                                 << testing::PrintToString(missing);
    const std::vector<std::string> made = qvtest::RowsNotFrom(
        db, GetParam().damage == EDamage::Header ? original.string() : kept[0].string());
    EXPECT_TRUE(made.empty()) << "rows the damaged file does not give: "
                              << testing::PrintToString(made);
}

INSTANTIATE_TEST_SUITE_P(StartChecks, StartChecksDamage, testing::ValuesIn(qvtest::kDamageCases),
                         qvtest::DamageCaseName);

// Runs the copy's program inside a mount namespace of its own, where
// `script` (sh, with the copy's root as $1) has set the file systems up
// first; the start is expected to fail. The boxes it showed.
std::string FailedStartMessages(CProgramCopy& copy, const std::string& script,
                                const std::vector<std::pair<std::string, std::string>>& env) {
    copy.launcher = {"unshare",         "-m", "sh", "-c", script + " && shift && exec \"$@\"", "sh",
                     copy.root.string()};
    copy.childEnv = env;
    const pid_t pid = copy.Start();
    if (pid == 0) return "not started";
    const int status = CProgramCopy::WaitExit(pid, 60000);
    EXPECT_EQ(status, 255) << copy.Errors();
    return copy.Messages();
}

// The first cause, not the step that met it last: a home that cannot be
// written says so, where the folder's creation used to report the missing
// parent ("No such file or directory").
TEST(StartChecks, AHomeThatCannotBeWrittenIsTheReason) {
    if (system("unshare -m true") != 0) GTEST_SKIP() << "no mount namespaces here";
    CProgramCopy copy;
    fs::create_directories(copy.root / "home");
    const std::string home = (copy.root / "home").string();
    const std::string messages = FailedStartMessages(
        copy, "mount --bind -o ro \"$1/home\" \"$1/home\" && mount -o remount,bind,ro \"$1/home\"",
        {{"HOME", home},
         {"XDG_DATA_HOME", home + "/.local/share"},
         {"XDG_CACHE_HOME", home + "/.cache"},
         {"XDG_STATE_HOME", home + "/.local/state"}});
    EXPECT_NE(messages.find("创建用户数据文件夹失败!"), std::string::npos) << messages;
    EXPECT_NE(messages.find(home + "/.local: Read-only file system"), std::string::npos)
        << messages;
    EXPECT_EQ(messages.find("No such file or directory"), std::string::npos) << messages;
}

// A profile that exists on a disk that is full: the box names the disk's
// state, not SQLite's word for the step that met it ("disk I/O error"
// alone).
TEST(StartChecks, AFullDiskUnderAnExistingProfileIsTheReason) {
    if (system("unshare -m true") != 0) GTEST_SKIP() << "no mount namespaces here";
    CProgramCopy copy;
    ASSERT_TRUE(copy.PrepareUser());
    fs::create_directories(copy.root / "full");
    const std::string full = (copy.root / "full").string();
    const std::string messages = FailedStartMessages(
        copy,
        "mount -t tmpfs -o size=4m tmpfs \"$1/full\" && cp -a \"$1/data\" \"$1/full/data\" && "
        "{ cat /dev/zero > \"$1/full/filler\" 2>/dev/null; true; }",
        {{"XDG_DATA_HOME", full + "/data"},
         {"XDG_CACHE_HOME", full + "/cache"},
         {"XDG_STATE_HOME", full + "/state"}});
    EXPECT_NE(messages.find("打开数据库失败!"), std::string::npos) << messages;
    EXPECT_NE(messages.find("No space left on device"), std::string::npos) << messages;
}

// Without a font that has Chinese characters every text of the menus, the
// tree and the list is drawn as boxes: the start says so in the log and in
// a box written in ASCII, its button too, and goes on once it is answered.
TEST(StartChecks, NoChineseFontIsSaidInTheLogAndInABoxThatReadsWithoutIt) {
    qvtest::CReaderRun run;
    const fs::path conf = run.copy.root / "fonts.conf";
    testfiles::WriteText(conf, R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <selectfont><rejectfont>
    <pattern><patelt name="lang"><string>zh-cn</string></patelt></pattern>
    <pattern><patelt name="lang"><string>zh-tw</string></patelt></pattern>
    <pattern><patelt name="lang"><string>ja</string></patelt></pattern>
    <pattern><patelt name="lang"><string>ko</string></patelt></pattern>
  </rejectfont></selectfont>
</fontconfig>
)");
    const fs::path state = run.copy.root / "state";
    run.copy.childEnv.push_back({"FONTCONFIG_FILE", conf.string()});
    run.copy.childEnv.push_back({"XDG_STATE_HOME", state.string()});
    // The box on the screen, not in its log.
    run.copy.childEnv.push_back({"QV_MESSAGEBOX_LOG", ""});
    run.pid = run.copy.Start();
    ASSERT_GT(run.pid, 0) << run.copy.Errors();

    // The box: the top-level window whose text names the missing font.
    auto box = [](const qvtest::CProgramState& s) -> const qvtest::CProgramState::Top* {
        for (const auto& w : s.wins)
            if (w.label.find("No installed font") == 0)
                for (const auto& t : s.tops)
                    if (t.index == w.top) return &t;
        return nullptr;
    };
    auto shown = run.Settled(box, 60000);
    ASSERT_TRUE(shown && box(*shown)) << run.copy.Errors();
    const int top = box(*shown)->index;
    std::string text;
    std::vector<const qvtest::CProgramState::Win*> buttons;
    for (const auto& w : shown->wins) {
        if (w.top != top) continue;
        if (w.label.find("No installed font") == 0) text = w.label;
        if (w.cls == "wxButton") buttons.push_back(&w);
    }
    for (unsigned char c : text) EXPECT_LT(c, 0x80) << "the box reads without the font: " << text;
    EXPECT_NE(text.find("fonts-wqy-zenhei"), std::string::npos) << text;
    // Its title bar too.
    EXPECT_EQ(box(*shown)->title, "Quorvel");
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->label, "OK") << "the button reads without the font too";
    run.Shot("startchecks_no_chinese_font");

    // Answered, the start goes on to the frame.
    const wxRect ok = buttons[0]->rect;
    auto started = run.Act([&] { return qvtest::Click(ok); },
                           [](const qvtest::CProgramState& s) {
                               return s.hasFrame && s.maximized && s.hasView && !s.loading;
                           });
    EXPECT_TRUE(started) << run.copy.Errors();
    EXPECT_NE(testfiles::ReadAll(state / "quorvel" / "quorvel.log")
                  .find("fonts: no installed font has the characters of the menus"),
              std::string::npos);
}

}  // namespace
