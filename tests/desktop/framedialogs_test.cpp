// Every dialog a user opens from the main frame, in the real program, opened
// as the user opens it (the menu bar's keys, after a click on what the
// command works on) on a desktop with a window manager: the dialog is a new
// window on the screen whose controls all lie inside their parents; Esc leaves a skinned
// dialog open (its keys go to the focused control) and closes those that
// close on Esc; each of its ways out (its close button, its close box) closes
// it and gives the focus back to the frame. A screenshot of every dialog is
// kept.
#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "accountserver.h"
#include "controls/skin/skindialog.h"
#include "core/app/commands.h"
#include "core/settings/secretstore.h"
#include "core/storage/datastore.h"
#include "desktopprogram.h"
#include "desktoptestutil.h"
#include "mainwnd/app/teststate.h"
#include "programcopy.h"
#include "readerrun.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "wxtestutil.h"

namespace fs = std::filesystem;

namespace {

using qvtest::CProgramCopy;
using qvtest::CProgramState;
using State = std::optional<CProgramState>;

using qvtest::Centre;

// What the command works on, clicked before its keys.
enum class ENeed { Nothing, Feed, Group, Item, FavRoot, FavFolder, WebPage };
// How Esc is to leave the dialog.
enum class EEsc { Stays, Closes };

struct CDialogCase {
    unsigned command;
    const char* name;  // of the screenshot, and in messages
    ENeed need;
    EEsc esc;
    // The controls that close it: its close button, its close box.
    std::vector<unsigned> closers;
};

constexpr unsigned kClose = wxID_CANCEL;
constexpr unsigned kCloseBox = IDC_SKIN_CLOSE;

// A window of the size of a dialog: not the frame, and larger than the
// frame's own small windows (the collection box), whose place the window
// manager may still change after the start.
bool DialogSized(const CProgramState::Top& t) {
    return t.cls != "wxFrame" && t.rect.width > 100 && t.rect.height > 30;
}

// The reader started on its own desktop, with a feed holding two items, a
// group, a favourites folder, and a log-on held with the account server.
class CFrameRun {
public:
    CFrameRun() : m_wm({"openbox", "--sm-disable"}) {
        qvtest::WaitUntil([] { return qvtest::HasWindowManager(); }, 10000);
        qvtest::CServerAccount alice;
        alice.nickname = "爱丽丝";
        alice.pic = "3";
        server.AddAccount("alice", alice);
        server.AddSession("GUID-dialogs", "alice");
        qvtest::CServerMessage message;
        message.id = 7;
        message.title = "留言";
        message.fromUser = "鲍勃";
        message.pubDate = "2030-01-01 08:00:00";
        message.body = "<p>你好</p>";
        server.AddMessage(message);
        server.SetReply("/page.html", 200, "text/html; charset=utf-8",
                        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>网页</title>"
                        "</head><body><p>一页文字。</p></body></html>");
        stateFile = copy.root / "state.txt";
    }
    ~CFrameRun() {
        if (pid > 0 && kill(pid, TestExitSignal()) == 0) CProgramCopy::WaitExit(pid, 30000);
    }

    bool Start(bool showBoxes = false) {
        const bool prepared = copy.EditDatabase([&] {
            CBlogNode group;
            group.isfolder = 1;
            group.title = "技术";
            CBlogNode feed;
            feed.title = "博客一";
            feed.xml_url = server.Url("/feed.xml");
            if (!TestStore().InsertBlog(&group) || !TestStore().InsertBlog(&feed)) return FALSE;
            for (int i = 1; i <= 2; ++i) {
                CBlogItem item;
                item.blog_id = feed.id;
                item.title = "日记" + std::to_string(i);
                item.link = server.Url("/item" + std::to_string(i) + ".html");
                item.description = "<p>正文</p>";
                item.pubdate = item.downdate = CDateTime::Now().AddSeconds(-60 * i);
                if (!TestStore().InsertItem(&item)) return FALSE;
            }
            CFavFolderNode folder;
            folder.title = "收藏一";
            return TestStore().InsertFavFolder(&folder) &&
                           CProgramCopy::SetSetting("_KX_NETWORKSET", "SERVER", server.BaseUrl()) &&
                           CProgramCopy::SetSetting("_KX_LOGONSET", "USERGUID", "GUID-dialogs") &&
                           CProgramCopy::SetSetting("_KX_LOGONSET", "USERID", "alice") &&
                           CProgramCopy::SetSetting("_KX_LOGONSET", "ISSAVEPWD", "1")
                       ? TRUE
                       : FALSE;
        });
        if (!prepared) return false;
        // No refresh or poll of its own while the dialogs come and go.
        copy.childEnv = {{"QV_TEST_STATE_FILE", stateFile.string()},
                         {"QV_TEST_JOB_TIMES", "600000/600000,600000/600000"}};
        // The boxes on the screen, not in their log.
        if (showBoxes) copy.childEnv.push_back({"QV_MESSAGEBOX_LOG", ""});
        pid = copy.Start();
        if (pid == 0) return false;
        state = qvtest::WaitForState(pid, stateFile, qvtest::FrameStarted, 60000);
        return state && qvtest::FrameStarted(*state);
    }

    State Now() {
        if (State s = qvtest::RequestState(pid, stateFile)) state = s;
        return state;
    }
    State Wait(const std::function<bool(const CProgramState&)>& done, int ms = 15000) {
        State s = qvtest::WaitForState(pid, stateFile, done, ms);
        if (s) state = s;
        return s;
    }
    State Act(const std::function<bool()>& act,
              const std::function<bool(const CProgramState&)>& done,
              const std::function<void()>& retry = {}) {
        State s = qvtest::ActUntil(pid, stateFile, act, done, qvtest::KeepingTheScreen(retry));
        if (s) state = s;
        return s;
    }

    static bool FrameActive(const CProgramState& s) { return s.ActiveClass() == "wxFrame"; }

    // The frame gets the focus, as a user's click on it gives it.
    bool FocusFrame() {
        return Act(
                   [] {
                       return qvtest::Xdotool(
                           "search --onlyvisible --name '^Varnelle$' windowactivate --sync");
                   },
                   FrameActive)
            .has_value();
    }

    // Clicks what the command works on; false when it is not on the screen.
    bool Select(ENeed need) {
        if (need == ENeed::Nothing) return true;
        if (need == ENeed::FavRoot || need == ENeed::FavFolder)
            return SelectFavourites(need == ENeed::FavFolder);
        if (need == ENeed::WebPage) return ShowWebPage();
        const char* caption = need == ENeed::Group ? "技术" : "博客一(";
        const CProgramState::TreeItem* node = state ? state->Item(caption) : nullptr;
        if (!node || !node->placed) return false;
        const wxRect at = node->rect;
        auto listed = [](const CProgramState& s) {
            for (const auto& r : s.rows)
                if (!r.header && r.placed) return true;
            return false;
        };
        State s = Act([&] { return qvtest::Click(Centre(at)); },
                      [&](const CProgramState& st) { return need == ENeed::Group || listed(st); });
        if (!s) return false;
        if (need != ENeed::Item) return true;
        wxRect row;
        for (const auto& r : s->rows)
            if (!r.header && r.placed && row.IsEmpty()) row = r.rect;
        return Act([&] { return qvtest::Click(wxPoint(row.x + 200, row.y + row.height / 2)); },
                   [](const CProgramState& st) {
                       for (const auto& r : st.rows)
                           if (!r.header && r.selected) return true;
                       return false;
                   })
            .has_value();
    }

    // The favourites pane, its tab clicked, and the folder of favourite
    // items selected (its second row), or the first folder inside it.
    bool SelectFavourites(bool folder) {
        auto paneShown = [](const CProgramState& st) {
            const CProgramState::Win* pane = st.Control(ID_VIEW_FAV_PANE);
            return pane && !pane->rect.IsEmpty();
        };
        for (int x = 100; x <= 190 && !(state && paneShown(*state)); x += 30) {
            const CProgramState::Win* tabs = nullptr;
            for (const auto& w : state->wins)
                if (w.top == 0 && w.cls == "wxAuiTabCtrl" && w.rect.x < 100) tabs = &w;
            if (!tabs) return false;
            const wxPoint at(tabs->rect.x + x, tabs->rect.y + tabs->rect.height / 2);
            qvtest::Click(at);
            Wait(paneShown, 3000);
        }
        if (!state || !paneShown(*state)) return false;
        const wxRect pane = state->Control(ID_VIEW_FAV_PANE)->rect;
        qvtest::Click(wxPoint(pane.x + 80, pane.y + 30));
        if (folder) {
            // Opened, its first folder is the row below it.
            qvtest::Key({"Right"});
            Now();
            qvtest::Click(wxPoint(pane.x + 100, pane.y + 50));
        }
        Now();
        return true;
    }

    // A page of the web in the reading view: its address typed into the
    // address box (again until the box shows it), then Enter.
    bool ShowWebPage() {
        const std::string url = server.Url("/page.html");
        const CProgramState::Win* box = state ? state->Control(117) : nullptr;
        if (!box) return false;
        const wxRect at = box->rect;
        State typed = Act(
            [&] {
                return qvtest::Click(Centre(at)) && qvtest::Key({"ctrl+a", "BackSpace"}) &&
                       qvtest::TypeText(url);
            },
            [&](const CProgramState& st) { return st.BoxText(117) == url; });
        if (!typed || typed->BoxText(117) != url) return false;
        return Act([] { return qvtest::Key({"Return"}); },
                   [&](const CProgramState& st) { return st.address == url && !st.loading; })
            .has_value();
    }

    // Reports until the dialog (of the size it was first shown at) and its
    // controls stand still, painted, where its controls are shown: the
    // settled report, nothing when it did not come to rest.
    State Settled(const wxRect& dialog) {
        State s = qvtest::WaitSettled(
            pid, stateFile, [&](const CProgramState& st) -> const CProgramState::Top* {
                const CProgramState::Top* top = nullptr;
                for (const auto& t : st.tops)
                    if (t.rect.GetSize() == dialog.GetSize() && t.cls != "wxFrame") top = &t;
                return top;
            });
        if (s) state = s;
        return s;
    }

    // Closes every dialog that is not one of the given windows: its close
    // box, its close button, its OK button, else Esc.
    void CloseStrays(const std::vector<wxRect>& own) {
        for (int round = 0; round < 4; ++round) {
            State s = Now();
            if (!s) return;
            const CProgramState::Top* stray = nullptr;
            for (const auto& t : s->tops)
                if (DialogSized(t) && std::find(own.begin(), own.end(), t.rect) == own.end())
                    stray = &t;
            if (!stray) return;
            const CProgramState::Win* button = nullptr;
            for (unsigned id : {kCloseBox, kClose, static_cast<unsigned>(wxID_OK), 1017u})
                for (const auto& w : s->wins)
                    if (!button && w.top == stray->index && w.id == id) button = &w;
            const wxRect strayRect = stray->rect;
            if (button)
                qvtest::Click(Centre(button->rect));
            else
                qvtest::Key({"Escape"});
            // Gone, or given another try in the next round.
            Wait(
                [&](const CProgramState& st) {
                    for (const auto& t : st.tops)
                        if (t.rect == strayRect) return false;
                    return true;
                },
                10000);
        }
    }

    qvtest::CPointerBack pointerBack;
    qvtest::CDesktopProgram m_wm;
    qvtest::CAccountServer server;
    CProgramCopy copy;
    fs::path stateFile;
    pid_t pid = 0;
    State state;
};

// The dialogs, each reached through the menu bar.
const CDialogCase kDialogs[] = {
    {ID_NEW_BLOG, "frame_addblog", ENeed::Nothing, EEsc::Stays, {kClose, kCloseBox}},
    {ID_NEW_BLOG_GROUP, "frame_bloggroup", ENeed::Nothing, EEsc::Stays, {kClose, kCloseBox}},
    {ID_BLOG_INTERVAL, "frame_blog_interval", ENeed::Feed, EEsc::Stays, {kClose, kCloseBox}},
    {ID_BLOG_PROPERTIES, "frame_blog_card", ENeed::Feed, EEsc::Stays, {kClose, kCloseBox}},
    {ID_BLOG_PROPERTIES, "frame_rename_group", ENeed::Group, EEsc::Stays, {kClose, kCloseBox}},
    {ID_ORGANIZE_BLOG_TREE,
     "frame_blogtree_organizer",
     ENeed::Nothing,
     EEsc::Stays,
     {wxID_OK, kCloseBox}},
    {ID_IMPORT_BLOGS, "frame_opml_import", ENeed::Nothing, EEsc::Stays, {kClose, kCloseBox}},
    {ID_EXPORT_BLOGS, "frame_opml_export", ENeed::Nothing, EEsc::Stays, {kClose, kCloseBox}},
    {ID_SEARCH_ITEMS, "frame_item_search", ENeed::Nothing, EEsc::Stays, {kClose, kCloseBox}},
    {ID_COLLECT_ITEM, "frame_collect_item", ENeed::Item, EEsc::Stays, {kClose, kCloseBox}},
    {ID_SAVE_PAGE, "frame_save_item_page", ENeed::Item, EEsc::Stays, {kClose, kCloseBox}},
    {ID_NEW_FAV_FOLDER, "frame_new_fav_folder", ENeed::FavRoot, EEsc::Stays, {kClose, kCloseBox}},
    {ID_RENAME_FAV_FOLDER,
     "frame_rename_fav_folder",
     ENeed::FavFolder,
     EEsc::Stays,
     {kClose, kCloseBox}},
    {ID_ADD_WEB_FAVORITE,
     "frame_add_web_favorite",
     ENeed::WebPage,
     EEsc::Stays,
     {kClose, kCloseBox}},
    {ID_ORGANIZE_FAVORITES,
     "frame_fav_organizer",
     ENeed::Nothing,
     EEsc::Stays,
     {wxID_OK, kCloseBox}},
    {ID_ORGANIZE_WEB_FAVORITES,
     "frame_webfav_organizer",
     ENeed::Nothing,
     EEsc::Stays,
     {wxID_OK, kCloseBox}},
    {ID_IMPORT_FAVORITES, "frame_fav_import", ENeed::Nothing, EEsc::Stays, {kClose, kCloseBox}},
    {ID_EXPORT_FAVORITES, "frame_fav_export", ENeed::Nothing, EEsc::Stays, {kClose, kCloseBox}},
    {ID_LOGON, "frame_logon", ENeed::Nothing, EEsc::Stays, {kClose, kCloseBox}},
    {ID_MY_BLOG_PROPERTIES, "frame_my_card", ENeed::Nothing, EEsc::Stays, {kClose, kCloseBox}},
    {ID_EDIT_BASIC_INFO, "frame_basic_info", ENeed::Nothing, EEsc::Stays, {kClose, kCloseBox}},
    {ID_EDIT_PICTURE, "frame_picture", ENeed::Nothing, EEsc::Stays, {kClose, kCloseBox}},
    {ID_EDIT_PASSWORD, "frame_password", ENeed::Nothing, EEsc::Stays, {kClose, kCloseBox}},
    {ID_EDIT_DETAILS, "frame_note_editor", ENeed::Nothing, EEsc::Stays, {kClose, kCloseBox}},
    {ID_EDIT_MEDIA, "frame_multimedia", ENeed::Nothing, EEsc::Stays, {kClose, kCloseBox}},
    {ID_PUBLISH_BLOG, "frame_publish", ENeed::Nothing, EEsc::Stays, {kClose, kCloseBox}},
    {ID_SYSTEM_SETTINGS, "frame_settings", ENeed::Nothing, EEsc::Stays, {1017}},
    // The poll finds the server's message and the viewer shows it.
    {ID_RECEIVE_MESSAGES, "frame_message_viewer", ENeed::Nothing, EEsc::Stays, {kClose}},
    {ID_APP_ABOUT, "frame_about", ENeed::Nothing, EEsc::Closes, {wxID_OK}},
};

// The dialog: a shown window the screen did not show before the command.
const CProgramState::Top* NewDialog(const CProgramState& s, const std::vector<wxRect>& before) {
    for (const auto& t : s.tops)
        if (DialogSized(t) && std::find(before.begin(), before.end(), t.rect) == before.end())
            return &t;
    return nullptr;
}

}  // namespace

TEST(FrameDialogs, EveryDialogOpensFromTheFrameLiesWholeAndClosesByEachWayOut) {
    qvtest::ReleaseTheScreen();
    CFrameRun run;
    ASSERT_TRUE(run.Start()) << run.copy.Errors();
    // The windows the frame shows of its own (the collection box).
    std::vector<wxRect> own;
    for (const auto& t : run.state->tops) own.push_back(t.rect);
    for (const CDialogCase& d : kDialogs) {
        SCOPED_TRACE(d.name);
        // A case that fails leaves what it opened: closed by its close box
        // or button before the next one.
        struct CCleanUp {
            CFrameRun& run;
            const std::vector<wxRect>& own;
            ~CCleanUp() { run.CloseStrays(own); }
        } cleanUp{run, own};
        [&] {
            // Each way out on a dialog opened for it; 0 stands for Esc.
            std::vector<unsigned> exits = d.closers;
            if (d.esc == EEsc::Closes) exits.push_back(0);
            for (size_t way = 0; way < exits.size(); ++way) {
                ASSERT_TRUE(run.FocusFrame()) << "the frame takes the focus";
                ASSERT_TRUE(run.Now());
                ASSERT_TRUE(run.Select(d.need)) << "what the command works on is on the screen";
                ASSERT_TRUE(run.FocusFrame());
                const std::vector<std::string> keys = run.state->MenuKeys(d.command);
                ASSERT_FALSE(keys.empty()) << d.command << " is in reach of the menu bar";
                std::vector<wxRect> before;
                for (const auto& t : run.state->tops) before.push_back(t.rect);
                State s = run.Act([&] { return qvtest::Key(keys); },
                                  [&](const CProgramState& st) { return NewDialog(st, before); },
                                  [] {
                                      qvtest::Key({"Escape", "Escape", "Escape"});
                                  });
                ASSERT_TRUE(s && NewDialog(*s, before)) << "the command opened no window";
                const wxRect shown = NewDialog(*s, before)->rect;
                // Painted and settled: it and its controls stand still.
                s = run.Settled(shown);
                ASSERT_TRUE(s && NewDialog(*s, before));
                const CProgramState::Top dialog = *NewDialog(*s, before);
                auto open = [&](const CProgramState& st) {
                    for (const auto& t : st.tops)
                        if (t.rect == dialog.rect) return true;
                    return false;
                };
                EXPECT_TRUE(wxRect(wxPoint(0, 0), s->display).Contains(dialog.rect))
                    << "the dialog stands off the screen";
                if (way == 0) {
                    SaveScreenshot(dialog.rect, d.name);
                    int controls = 0;
                    for (const auto& w : s->wins)
                        if (w.top == dialog.index && !w.rect.IsEmpty()) ++controls;
                    EXPECT_GE(controls, 2) << "a dialog without controls";
                    for (const std::string& cut : s->CutControls(dialog.index))
                        ADD_FAILURE() << cut << ": cut by its parent";
                    if (d.esc == EEsc::Stays) {
                        ASSERT_TRUE(qvtest::Key({"Escape"}));
                        // Two reports later the key has long been handled.
                        run.Now();
                        s = run.Now();
                        ASSERT_TRUE(s);
                        EXPECT_TRUE(open(*s))
                            << "Esc closed it; its keys go to the focused control";
                        if (!open(*s)) continue;
                    }
                }
                auto closed = [&](const CProgramState& st) {
                    return !open(st) && CFrameRun::FrameActive(st);
                };
                if (exits[way] == 0) {
                    s = run.Act([] { return qvtest::Key({"Escape"}); }, closed);
                    EXPECT_TRUE(s && closed(*s)) << "Esc closes it and the frame has the focus";
                    continue;
                }
                const CProgramState::Win* closer = nullptr;
                for (const auto& w : s->wins)
                    if (w.top == dialog.index && w.id == exits[way]) closer = &w;
                ASSERT_NE(closer, nullptr) << "no control " << exits[way] << " to close it";
                const wxPoint at = Centre(closer->rect);
                s = run.Act([&] { return qvtest::Click(at); }, closed);
                ASSERT_TRUE(s && closed(*s))
                    << "control " << exits[way] << " closed it and the frame has the focus";
            }
        }();
    }
}

// The backup of the blog tree: its question box, answered No and then Yes,
// and the window that shows while the server takes its time; the window goes
// when the server answers and the box that says how it went is closed by its
// button.
TEST(FrameDialogs, TheBlogTreeBackupAsksShowsItsWindowAndSaysHowItWent) {
    qvtest::ReleaseTheScreen();
    CFrameRun run;
    run.server.SetStall("/UserResource.aspx");
    ASSERT_TRUE(run.Start(true)) << run.copy.Errors();
    std::vector<wxRect> own;
    for (const auto& t : run.state->tops) own.push_back(t.rect);
    // The start's own word that the passwords last for this run only (the
    // desktop may have no Secret Service running yet) comes when the
    // toolkit's loop first runs after the start, which on a loaded machine
    // can be inside a box of the backup's, and over it. It is none of the
    // backup's boxes, and before an action is given again it is closed, as
    // a user would close it.
    auto notice = [](const CProgramState& st) -> const CProgramState::Top* {
        for (const auto& t : st.tops)
            if (t.cls != "wxFrame" && st.Labeled(t.index, kSecretNotKeptText)) return &t;
        return nullptr;
    };
    auto box = [&](const CProgramState& st) -> const CProgramState::Top* {
        for (const auto& t : st.tops)
            if (t.title == "Varnelle" && t.cls != "wxFrame" && &t != notice(st)) return &t;
        return nullptr;
    };
    auto closeNotice = [&] {
        const State now = run.Now();
        const CProgramState::Top* shown = now ? notice(*now) : nullptr;
        const CProgramState::Win* ok = shown ? now->Labeled(shown->index, "确定") : nullptr;
        if (!ok) return;
        std::fprintf(stderr, "closing the start's word on the passwords\n");
        qvtest::Click(Centre(ok->rect));
        run.Wait([&](const CProgramState& st) { return !notice(st); });
    };
    auto inside = [](const CProgramState& st, const CProgramState::Top& top) {
        int controls = 0;
        for (const auto& w : st.wins)
            if (w.top == top.index && !w.rect.IsEmpty()) ++controls;
        EXPECT_GE(controls, 2);
        for (const std::string& cut : st.CutControls(top.index))
            ADD_FAILURE() << cut << ": cut by its parent";
    };
    for (const bool yes : {false, true}) {
        const std::string answer = yes ? "是" : "否";
        SCOPED_TRACE(answer);
        closeNotice();
        ASSERT_TRUE(run.FocusFrame());
        const std::vector<std::string> keys = run.state->MenuKeys(ID_UPLOAD_BLOGS);
        ASSERT_FALSE(keys.empty()) << "上传到服务器端 is in reach";
        State s = run.Act([&] { return qvtest::Key(keys); },
                          [&](const CProgramState& st) { return box(st) != nullptr; },
                          [&] {
                              closeNotice();
                              qvtest::Key({"Escape", "Escape", "Escape"});
                          });
        ASSERT_TRUE(s && box(*s)) << "the question";
        // Its buttons where the window manager has put it.
        s = run.Settled(box(*s)->rect);
        ASSERT_TRUE(s && box(*s)) << "the question at rest";
        const CProgramState::Top question = *box(*s);
        EXPECT_NE(s->Labeled(question.index, "程序将自动导出博客信息并上传到服务器端,继续吗？"),
                  nullptr);
        inside(*s, question);
        SaveScreenshot(question.rect,
                       yes ? "frame_backup_question_yes" : "frame_backup_question_no");
        const CProgramState::Win* button = s->Labeled(question.index, answer);
        ASSERT_NE(button, nullptr);
        const wxPoint at = Centre(button->rect);
        if (!yes) {
            s = run.Act(
                [&] { return qvtest::Click(at); },
                [&](const CProgramState& st) { return !box(st) && CFrameRun::FrameActive(st); },
                closeNotice);
            ASSERT_TRUE(s && !box(*s)) << "No closes the question and nothing else opens";
            EXPECT_EQ(NewDialog(*s, own), nullptr);
            continue;
        }
        // Yes: the window stands while the server holds its answer.
        s = run.Act([&] { return qvtest::Click(at); },
                    [&](const CProgramState& st) { return !box(st) && NewDialog(st, own); },
                    closeNotice);
        ASSERT_TRUE(s && NewDialog(*s, own)) << "the backup's window";
        const CProgramState::Top window = *NewDialog(*s, own);
        s = run.Settled(window.rect);
        ASSERT_TRUE(s);
        inside(*s, window);
        SaveScreenshot(window.rect, "frame_backup_window");
        run.server.ReleaseStalls();
        s = run.Wait([&](const CProgramState& st) {
            if (!box(st)) return false;
            for (const auto& t : st.tops)
                if (t.rect == window.rect) return false;
            return true;
        });
        ASSERT_TRUE(s && box(*s)) << "the window went and a box says how it went";
        s = run.Settled(box(*s)->rect);
        ASSERT_TRUE(s && box(*s)) << "the box at rest";
        const CProgramState::Top told = *box(*s);
        inside(*s, told);
        SaveScreenshot(told.rect, "frame_backup_told");
        const CProgramState::Win* ok = s->Labeled(told.index, "确定");
        ASSERT_NE(ok, nullptr);
        const wxPoint okAt = Centre(ok->rect);
        s = run.Act([&] { return qvtest::Click(okAt); },
                    [&](const CProgramState& st) { return !box(st) && CFrameRun::FrameActive(st); },
                    closeNotice);
        ASSERT_TRUE(s && !box(*s));
    }
}

namespace {

// Another program's link, dragged as a browser drags one: the link formats
// and its text, from a small window of the test's own at the screen's top
// left. A press on it starts the drag; while the drag runs, this process
// carries the pointer to the place in steps and lets go only once the
// place has accepted the drag (the toolkit drops nothing that the target
// has not answered for yet), so a loaded target is waited for, not raced.
// A drag that no place took in ten seconds is let go, with what the drag
// saw, for the test to make again.
class CLinkSource {
public:
    explicit CLinkSource(const std::string& url)
        : m_frame(new wxFrame(nullptr, wxID_ANY, "link source", wxPoint(10, 10), wxSize(120, 80),
                              wxSTAY_ON_TOP | wxBORDER_NONE)),
          m_url(url) {
        auto* panel = new wxPanel(m_frame);
        panel->SetBackgroundColour(*wxBLUE);
        panel->Bind(wxEVT_LEFT_DOWN, [this, panel](wxMouseEvent&) { Drag(panel); });
        m_frame->Show();
        RunEventLoopUntil([&] { return m_frame->IsShownOnScreen(); }, 3000);
        PumpEvents(300);
    }
    ~CLinkSource() { m_frame->Destroy(); }
    wxPoint Centre() const { return ::Centre(m_frame->GetScreenRect()); }
    bool Dropped() const { return m_done; }
    // What the drag saw when no place took it; empty when one did.
    const std::string& Why() const { return m_why; }
    // Presses on the source; the drag then carries the link to `to`.
    bool DragTo(const wxPoint& to) {
        m_done = false;
        m_why.clear();
        m_to = to;
        return qvtest::Xdotool(qvtest::MoveTo(Centre()) + " mousedown 1", true);
    }

private:
    void Drag(wxWindow* from) {
        wxDataObjectComposite data;
        auto* uris = new wxCustomDataObject(wxDataFormat("text/uri-list"));
        const std::string list = m_url + "\r\n";
        uris->SetData(list.size(), list.data());
        data.Add(uris, true);
        data.Add(new wxTextDataObject(wxString::FromUTF8(m_url)));
        wxDropSource source(data, from);
        // The steps run from a timer, which the drag's own loop keeps going.
        const wxPoint start = Centre();
        const wxPoint steps[] = {start + wxPoint(20, 20), (start + m_to) / 2, m_to};
        int step = 0;
        bool released = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        wxTimer carry;
        carry.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (released) return;
            const auto at = [](const wxPoint& p) {
                return std::to_string(p.x) + " " + std::to_string(p.y);
            };
            if (step < 3) {
                qvtest::Xdotool("mousemove " + at(steps[step++]));
                return;
            }
            const bool accepted = source.m_dragContext &&
                                  gdk_drag_context_get_selected_action(source.m_dragContext) != 0;
            if (accepted || std::chrono::steady_clock::now() > end) {
                if (!accepted) m_why = Untaken(source.m_dragContext);
                released = true;
                qvtest::Xdotool("mouseup 1", true);
            } else {
                // A motion over the place asks it again.
                qvtest::Xdotool("mousemove " + at(m_to + wxPoint(step++ % 2, 0)));
            }
        });
        carry.Start(150);
        source.DoDragDrop(wxDrag_CopyOnly);
        carry.Stop();
        m_done = true;
    }

    // The drag's target as the toolkit has it, and the window under the
    // pointer, for a drag no place took.
    std::string Untaken(GdkDragContext* context) const {
        std::string why = context ? "" : "no drag context; ";
        if (context) {
            GdkWindow* dest = gdk_drag_context_get_dest_window(context);
            why += "target window " +
                   (dest ? std::to_string(gdk_x11_window_get_xid(dest)) : std::string("none")) +
                   ", protocol " + std::to_string(gdk_drag_context_get_protocol(context)) +
                   ", actions " + std::to_string(gdk_drag_context_get_actions(context)) + "; ";
        }
        return why + "pointer: " + qvtest::PointerReport();
    }

    wxFrame* m_frame;
    std::string m_url;
    std::string m_why;
    wxPoint m_to;
    bool m_done = false;
};

}  // namespace

// A link dragged from another program and dropped on the publish dialog
// replaces its address, whether it lands on the address box (which would
// put the text in at its caret) or on the hint beside it.
TEST(FrameDialogs, ALinkDroppedAnywhereOnThePublishDialogReplacesItsAddress) {
    qvtest::ReleaseTheScreen();
    CFrameRun run;
    ASSERT_TRUE(run.Start()) << run.copy.Errors();
    const std::string url = run.server.Url("/ming/rss.xml");
    CLinkSource source(url);
    ASSERT_TRUE(run.FocusFrame());
    const std::vector<std::string> keys = run.state->MenuKeys(ID_PUBLISH_BLOG);
    ASSERT_FALSE(keys.empty());
    std::vector<wxRect> before;
    for (const auto& t : run.state->tops) before.push_back(t.rect);
    State s = run.Act([&] { return qvtest::Key(keys); },
                      [&](const CProgramState& st) { return NewDialog(st, before); });
    ASSERT_TRUE(s && NewDialog(*s, before)) << "the publish dialog";
    const wxRect shown = NewDialog(*s, before)->rect;
    s = run.Settled(shown);
    ASSERT_TRUE(s && NewDialog(*s, before));
    const int top = NewDialog(*s, before)->index;
    auto address = [top](const CProgramState& st) -> const CProgramState::Win* {
        for (const auto& w : st.wins)
            if (w.top == top && w.cls == "wxTextCtrl") return &w;
        return nullptr;
    };
    const CProgramState::Win* hint = nullptr;
    for (const auto& w : s->wins)
        if (w.top == top && w.label.rfind("发布提示", 0) == 0) hint = &w;
    ASSERT_TRUE(address(*s) && hint);
    const struct {
        const char* where;
        const char* shot;
        wxRect rect;
    } places[] = {{"the address box", "frame_publish_dropped_on_address", address(*s)->rect},
                  {"the hint", "frame_publish_dropped_on_hint", hint->rect}};
    for (const auto& place : places) {
        SCOPED_TRACE(place.where);
        // The box holds a start of an address, the caret at its end.
        const wxRect box = address(*s)->rect;
        s = run.Act(
            [&] {
                return qvtest::Click(::Centre(box)) && qvtest::Key({"ctrl+a", "BackSpace"}) &&
                       qvtest::TypeText("http://");
            },
            [&](const CProgramState& st) {
                return address(st) && address(st)->label == "http://";
            });
        ASSERT_TRUE(s && address(*s)->label == "http://");
        // Pressed on the source, carried in steps over the screen, let go
        // on the place once it took the drag; a drag no place took is let
        // go and made again.
        for (int attempt = 1;; ++attempt) {
            ASSERT_TRUE(source.DragTo(::Centre(place.rect)));
            ASSERT_TRUE(RunEventLoopUntil([&] { return source.Dropped(); }, 15000))
                << "the drag ended";
            if (source.Why().empty()) break;
            SaveScreenshot(wxRect(wxPoint(0, 0), wxGetDisplaySize()),
                           std::string(place.shot) + "_untaken");
            ASSERT_LT(attempt, 3) << "no drag was taken; the last: " << source.Why();
            std::fprintf(stderr, "retrying the drag (attempt %d): no place took it; %s\n",
                         attempt + 1, source.Why().c_str());
        }
        s = run.Wait(
            [&](const CProgramState& st) { return address(st) && address(st)->label == url; },
            5000);
        ASSERT_TRUE(s && address(*s)) << "the dialog stays";
        EXPECT_EQ(address(*s)->label, url) << "the dropped link is the address, whole";
        SaveScreenshot(shown, place.shot);
    }
}

// In the log-on dialog one Tab leads from the name to the password, the
// labels between them being no stops.
TEST(FrameDialogs, OneTabLeadsFromTheNameToThePassword) {
    qvtest::ReleaseTheScreen();
    CFrameRun run;
    ASSERT_TRUE(run.Start()) << run.copy.Errors();
    ASSERT_TRUE(run.FocusFrame());
    const std::vector<std::string> keys = run.state->MenuKeys(ID_LOGON);
    ASSERT_FALSE(keys.empty());
    std::vector<wxRect> before;
    for (const auto& t : run.state->tops) before.push_back(t.rect);
    State s = run.Act([&] { return qvtest::Key(keys); },
                      [&](const CProgramState& st) { return NewDialog(st, before); });
    ASSERT_TRUE(s && NewDialog(*s, before)) << "the log-on dialog";
    s = run.Settled(NewDialog(*s, before)->rect);
    ASSERT_TRUE(s && NewDialog(*s, before));
    const int top = NewDialog(*s, before)->index;
    // The name and password boxes, in the order the dialog made them.
    std::vector<CProgramState::Win> boxes;
    for (const auto& w : s->wins)
        if (w.top == top && w.cls == "wxTextCtrl") boxes.push_back(w);
    ASSERT_GE(boxes.size(), 2u);
    auto focused = [&](const CProgramState& st, const CProgramState::Win& box) {
        return st.focusTop == top && st.focusWin == box.index;
    };
    s = run.Act([&] { return qvtest::Click(::Centre(boxes[0].rect)); },
                [&](const CProgramState& st) { return focused(st, boxes[0]); });
    ASSERT_TRUE(s && focused(*s, boxes[0])) << "the name box has the focus";
    ASSERT_TRUE(qvtest::Key({"Tab"}));
    s = run.Wait([&](const CProgramState& st) { return focused(st, boxes[1]); }, 5000);
    ASSERT_TRUE(s);
    EXPECT_TRUE(focused(*s, boxes[1])) << "one Tab reaches the password box";
    run.CloseStrays(before);
}
