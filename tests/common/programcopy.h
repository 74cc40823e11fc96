// The real reader started from a temporary copy of the program folder, and
// what a test needs to drive it from outside as a user does: the report of
// its windows (the test setting QV_TEST_STATE_FILE, mainwnd/app/teststate.h)
// and the key strokes that reach a command of the menu bar; the keys and
// clicks themselves are userinput.h's.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/gdicmn.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/files/installdir.h"
#include "core/storage/adorecordset.h"
#include "core/storage/database.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "testwait.h"
#include "userinput.h"

extern char** environ;

namespace qvtest {

// A copy of the built program folder with its own runtime folder, registry
// folder and shared-memory name, so that runs never meet each other or the
// user's own copy. The test process uses the same environment, so its link
// calls reach the copy it started.
class CProgramCopy {
public:
    // Without a copy the test names the program to start (exe) and its
    // program folder itself: an installed one.
    explicit CProgramCopy(bool copyProgram = true) {
        root = tmp.Path();
        const char* built = std::getenv("QV_PROGRAM_DIR");
        if (!built) throw std::runtime_error("QV_PROGRAM_DIR not set");
        programDir = root / "Quorvel";
        if (copyProgram) {
            std::filesystem::copy(built, programDir, std::filesystem::copy_options::recursive);
            // Whatever the build folder's own runs left behind is not part
            // of the installed program.
            std::filesystem::remove_all(programDir / "Temp");
            std::filesystem::remove_all(programDir / "Style");
        }
        exe = programDir / "Quorvel";
        for (const char* sub : {"run", "reg", "config"})
            std::filesystem::create_directories(root / sub);
        chmod((root / "run").c_str(), 0700);
        // The user's folders of the copy's runs; the program makes them at
        // its first start.
        userDir = root / "data" / "quorvel";
        tempDir = root / "cache" / "quorvel" / "Temp";
        env = {{"XDG_RUNTIME_DIR", (root / "run").string()},
               {"QV_REGISTRY_DIR", (root / "reg").string()},
               {"XDG_CONFIG_HOME", (root / "config").string()},
               {"XDG_DATA_HOME", (root / "data").string()},
               {"XDG_CACHE_HOME", (root / "cache").string()},
               {"QV_SHARED_MEM_NAME",
                "/qv-test-" + std::to_string(getpid()) + "-" + root.filename().string().substr(7)},
               {"QV_MESSAGEBOX_LOG", (root / "messages.log").string()},
               {"QV_TEST_EXIT_SIGNAL", "1"}};
        for (auto& [k, v] : env) {
            saved.push_back({k, std::getenv(k.c_str()) ? std::getenv(k.c_str()) : ""});
            setenv(k.c_str(), v.c_str(), 1);
        }
    }
    ~CProgramCopy() {
        for (pid_t pid : started) {
            if (waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
        for (auto& [k, v] : saved) setenv(k.c_str(), v.c_str(), 1);
    }

    // The user's database of the copy's runs.
    std::filesystem::path Database() const { return userDir / "Data" / "KXClient.mdb"; }

    // Makes the user's folder before the first start, by the program's own
    // rule (what the first start would do); FALSE when that fails.
    BOOL PrepareUser() const {
        SetInstallDir(programDir.string());
        std::string error;
        const BOOL ok = PrepareUserDir(error);
        SetInstallDir("");
        return ok;
    }

    // Changes the copy's database before the start, in this process (which
    // must not have another database open); FALSE when it cannot be opened
    // or the change fails.
    BOOL EditDatabase(const std::function<BOOL()>& change) const {
        if (!PrepareUser() || !OpenDatabase(Database().string())) return FALSE;
        const BOOL ok = change();
        CloseDatabase();
        return ok;
    }

    // Sets one element of a settings row (kind "_KX_NETWORKSET" and the
    // like) in the open database, as the settings dialog stores it.
    static BOOL SetSetting(const std::string& kind, const std::string& element,
                           const std::string& value) {
        CAdoRecordset rs(TestDatabase());
        std::string xml;
        if (!rs.Open("select mysetting from tbl_Setting where mytype=?", {kind}) || rs.IsEOF() ||
            !rs.GetString("mysetting", &xml))
            return FALSE;
        rs.Close();
        const std::string open = "<" + element + ">", close = "</" + element + ">";
        const size_t from = xml.find(open), to = xml.find(close);
        if (from == std::string::npos || to == std::string::npos || to < from) return FALSE;
        xml = xml.substr(0, from + open.size()) + value + xml.substr(to);
        return ExecuteSql("update tbl_Setting set mysetting=? where mytype=?", {xml, kind});
    }

    // Starts the program (or another of the copy's, such as its tool) with
    // the copy's environment and childEnv on top, behind the launcher's
    // words when there are any.
    pid_t Start() { return Start(exe); }
    pid_t Start(const std::filesystem::path& program) {
        std::vector<std::string> args = launcher;
        args.push_back(program.string());
        std::vector<std::string> envText;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (auto& [k, v] : childEnv) replaced = replaced || entry.rfind(k + "=", 0) == 0;
            for (const std::string& k : childUnset)
                replaced = replaced || entry.rfind(k + "=", 0) == 0;
            if (!replaced) envText.push_back(entry);
        }
        for (auto& [k, v] : childEnv) envText.push_back(k + "=" + v);
        std::vector<char*> envp;
        for (auto& s : envText) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        // Started from another working folder: the program must find its
        // files through its own location.
        // Its standard error goes to a file the test can read.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        std::string errPath = (root / "stderr.log").string();
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        int rc = posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return 0;
        started.push_back(pid);
        return pid;
    }

    // The exit status, or -1000 when the process has not ended in time.
    static int WaitExit(pid_t pid, int timeoutMs) {
        int status = 0;
        bool ended = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeoutMs);
        if (!ended) return -1000;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2000 - WTERMSIG(status);
    }

    std::string Messages() const { return testfiles::ReadAll(root / "messages.log"); }
    std::string Errors() const { return testfiles::ReadAll(root / "stderr.log"); }

    testfiles::CTempDir tmp{"qv-app"};  // declared first, so removed last
    std::filesystem::path root;
    std::filesystem::path programDir;
    std::filesystem::path userDir, tempDir;
    std::filesystem::path exe;
    std::vector<std::string> launcher;
    std::vector<std::pair<std::string, std::string>> env, saved;
    // Only for the started program (test settings such as the report file).
    std::vector<std::pair<std::string, std::string>> childEnv;
    // Variables of this process the started program does not get (as on a
    // desktop that does not set them).
    std::vector<std::string> childUnset;
    std::vector<pid_t> started;
};

// The program's report of its windows, read back (see mainwnd/app/teststate.h).
struct CProgramState {
    struct Top {
        int index = 0;
        std::string cls, title;
        wxRect rect;
        wxRect client;        // where its children are to lie
        unsigned paints = 0;  // the frames it has drawn
    };
    struct Win {
        int top = 0, index = 0, parent = -1;
        std::string cls, label;
        unsigned id = 0;
        wxRect rect;
        bool enabled = true;
        wxRect client;
        bool scrolls = false;  // its children move with its scroll bars
    };
    struct Tool {
        std::string bar, tip;
        unsigned id = 0;
        bool icon = false, control = false;
        wxRect rect;
    };
    struct Field {
        wxRect rect;
        std::string text;
    };
    // What a reading view did for its page on show: the page scripting
    // object's calls it answered, the notices it put on the page, the web
    // addresses a page of the program's asked for (the item page's timed
    // move), the windows and dialogs it refused.
    struct CViewActivity {
        int calls = 0, notices = 0, leaves = 0, refused = 0;
    };
    struct Tab {
        wxRect rect;
        std::string caption;
        int image = -1;  // the tab's icon, -1 for none
        CViewActivity activity;
    };
    struct TreeItem {
        int blogId = 0;
        bool group = false, bold = false, placed = false;
        wxRect rect;
        std::string caption;
    };
    // A node of the favourites tree.
    struct FavItem {
        int kind = 0;
        bool placed = false;
        wxRect rect;
        std::string caption;
    };
    // A row of the item list pane's shown list.
    struct Row {
        int list = 0, index = 0;
        bool header = false, selected = false, read = false, important = false, placed = false;
        wxRect rect;
        std::string first, title;
    };
    struct MenuItem {
        std::string path, kind, label;
        unsigned id = 0;
        bool enabled = false;
    };
    // A menu open on the screen and its entries ("-" for a separator).
    struct PopupItem {
        wxRect rect;
        bool enabled = false, checked = false;
        std::string label;
    };
    struct Popup {
        wxRect rect;
        std::vector<PopupItem> items;
    };

    unsigned number = 0;
    wxSize display;
    std::vector<Top> tops;
    std::vector<Win> wins;
    bool hasFrame = false, maximized = false, iconized = false;
    unsigned refreshTicks = 0;  // the refresh ticks the frame handled
    wxRect frame;
    std::vector<Tool> tools;
    std::vector<Field> status;
    bool hasBackground = false, backgroundShown = false, animating = false;
    wxRect picture;
    std::vector<Tab> tabs;
    bool hasView = false, programPage = false, loading = false;
    int contentId = 0, viewMode = 0;
    std::string address;
    wxRect viewRect;         // the page on the screen
    CViewActivity activity;  // the active view's
    std::vector<TreeItem> tree;
    std::vector<Row> rows;
    std::vector<MenuItem> menu;
    int active = -1;                   // the top-level window with the focus
    int focusTop = -1, focusWin = -1;  // the window with the keyboard focus
    std::vector<Popup> popups;
    // The texts of the toolkit's own dialogs on the screen (the file
    // chooser).
    std::vector<std::string> toolkitLabels;
    std::vector<FavItem> favTree;
    // The tabs of the panes on the left, by pane id.
    std::vector<std::pair<unsigned, wxRect>> paneTabs;

    static std::optional<CProgramState> Parse(const std::string& text) {
        CProgramState s;
        std::istringstream lines(text);
        std::string line;
        bool any = false;
        while (std::getline(lines, line)) {
            std::vector<std::string> f;
            size_t start = 0;
            for (;;) {
                const size_t tab = line.find('\t', start);
                f.push_back(line.substr(start, tab - start));
                if (tab == std::string::npos) break;
                start = tab + 1;
            }
            auto rect = [](const std::string& t) {
                wxRect r;
                std::istringstream in(t);
                in >> r.x >> r.y >> r.width >> r.height;
                return r;
            };
            auto num = [](const std::string& t) { return std::atoi(t.c_str()); };
            auto activity = [&](const std::vector<std::string>& fields, size_t at) {
                return CViewActivity{num(fields[at]), num(fields[at + 1]), num(fields[at + 2]),
                                     num(fields[at + 3])};
            };
            const std::string& k = f[0];
            if (k == "state" && f.size() >= 2) {
                s.number = static_cast<unsigned>(num(f[1]));
                any = true;
            } else if (k == "display" && f.size() >= 2) {
                std::istringstream in(f[1]);
                in >> s.display.x >> s.display.y;
            } else if (k == "top" && f.size() >= 5) {
                s.tops.push_back({num(f[1]), f[2], f[4], rect(f[3]),
                                  f.size() >= 6 ? rect(f[5]) : rect(f[3]),
                                  f.size() >= 7 ? static_cast<unsigned>(num(f[6])) : 0u});
            } else if (k == "win" && f.size() >= 8) {
                s.wins.push_back(
                    {num(f[1]), num(f[2]), num(f[3]), f[4], f[7], static_cast<unsigned>(num(f[5])),
                     rect(f[6]), f.size() < 9 || f[8] == "1",
                     f.size() >= 10 ? rect(f[9]) : rect(f[6]), f.size() >= 11 && f[10] == "1"});
            } else if (k == "frame" && f.size() >= 4) {
                s.hasFrame = true;
                s.frame = rect(f[1]);
                s.maximized = f[2] == "1";
                s.iconized = f[3] == "1";
                if (f.size() >= 5) s.refreshTicks = static_cast<unsigned>(num(f[4]));
            } else if (k == "tool" && f.size() >= 6) {
                s.tools.push_back({f[1], f[5], static_cast<unsigned>(num(f[2])), f[3] == "1",
                                   f[4] == "1", f.size() >= 7 ? rect(f[6]) : wxRect()});
            } else if (k == "status" && f.size() >= 4) {
                s.status.push_back({rect(f[2]), f[3]});
            } else if (k == "background" && f.size() >= 4) {
                s.hasBackground = true;
                s.backgroundShown = f[1] == "1";
                s.animating = f[2] == "1";
                s.picture = rect(f[3]);
            } else if (k == "tab" && f.size() >= 4) {
                s.tabs.push_back({rect(f[2]), f[3], f.size() >= 5 ? num(f[4]) : -1,
                                  f.size() >= 9 ? activity(f, 5) : CViewActivity()});
            } else if (k == "view" && f.size() >= 6) {
                s.hasView = true;
                s.contentId = num(f[1]);
                s.viewMode = num(f[2]);
                s.programPage = f[3] == "1";
                s.loading = f[4] == "1";
                s.address = f[5];
                if (f.size() >= 7) s.viewRect = rect(f[6]);
                if (f.size() >= 11) s.activity = activity(f, 7);
            } else if (k == "tree" && f.size() >= 6) {
                TreeItem t;
                t.blogId = num(f[1]);
                t.group = f[2] == "1";
                t.bold = f[3] == "1";
                t.placed = f[4].rfind("-", 0) != 0;
                if (t.placed) t.rect = rect(f[4]);
                t.caption = f[5];
                s.tree.push_back(t);
            } else if (k == "row" && f.size() >= 10) {
                Row r;
                r.list = num(f[1]);
                r.index = num(f[2]);
                r.header = f[3] == "1";
                r.selected = f[4] == "1";
                r.read = f[5] == "1";
                r.important = f[6] == "1";
                r.placed = f[7].rfind("-", 0) != 0;
                if (r.placed) r.rect = rect(f[7]);
                r.first = f[8];
                r.title = f[9];
                s.rows.push_back(r);
            } else if (k == "menu" && f.size() >= 6) {
                s.menu.push_back({f[1], f[2], f[5], static_cast<unsigned>(num(f[3])), f[4] == "1"});
            } else if (k == "active" && f.size() >= 2) {
                s.active = num(f[1]);
            } else if (k == "focus" && f.size() >= 3) {
                s.focusTop = num(f[1]);
                s.focusWin = num(f[2]);
            } else if (k == "favtree" && f.size() >= 4) {
                FavItem t;
                t.kind = num(f[1]);
                t.placed = f[2].rfind("-", 0) != 0;
                if (t.placed) t.rect = rect(f[2]);
                t.caption = f[3];
                s.favTree.push_back(t);
            } else if (k == "panetab" && f.size() >= 3) {
                s.paneTabs.push_back({static_cast<unsigned>(num(f[1])), rect(f[2])});
            } else if (k == "toolkitlabel" && f.size() >= 2) {
                s.toolkitLabels.push_back(f[1]);
            } else if (k == "popup" && f.size() >= 3) {
                s.popups.push_back({rect(f[2]), {}});
            } else if (k == "popupitem" && f.size() >= 6 && !s.popups.empty()) {
                s.popups.back().items.push_back({rect(f[2]), f[3] == "1", f[4] == "1", f[5]});
            }
        }
        if (!any) return std::nullopt;
        return s;
    }

    // The tree item whose caption starts with the text, or null.
    // The control with the id, in any top-level window.
    const Win* Control(unsigned id) const {
        for (const auto& w : wins)
            if (w.id == id) return &w;
        return nullptr;
    }
    // What an edit or combo box with the id shows: the text of the text box
    // inside it, else its own label.
    std::string BoxText(unsigned id) const {
        const Win* own = Control(id);
        if (!own) return std::string();
        for (const auto& w : wins)
            if (w.top == own->top && w.parent == own->index) return w.label;
        return own->label;
    }
    const TreeItem* Item(const std::string& captionStart) const {
        for (const TreeItem& t : tree)
            if (t.caption.rfind(captionStart, 0) == 0) return &t;
        return nullptr;
    }
    // The first row of the item list pane whose title (or, for a header,
    // first column) starts with the text, or null.
    const Row* ListRow(const std::string& textStart) const {
        for (const Row& r : rows)
            if ((r.header ? r.first : r.title).rfind(textStart, 0) == 0) return &r;
        return nullptr;
    }
    // The shown top-level window of that index in this report, or null.
    const Top* TopAt(int index) const {
        for (const Top& t : tops)
            if (t.index == index) return &t;
        return nullptr;
    }
    const Top* TopWindow(const std::string& cls) const {
        for (const Top& t : tops)
            if (t.cls == cls) return &t;
        return nullptr;
    }
    // The entry of an open menu whose label (mnemonic marks left out) is the
    // text, or null.
    const PopupItem* PopupEntry(const std::string& label) const {
        for (const Popup& p : popups)
            for (const PopupItem& i : p.items) {
                std::string plain;
                for (char c : i.label)
                    if (c != '_') plain += c;
                if (plain == label || i.label == label) return &i;
            }
        return nullptr;
    }
    // The labels of the first open menu, separators as "-".
    std::vector<std::string> PopupLabels() const {
        std::vector<std::string> labels;
        if (!popups.empty())
            for (const PopupItem& i : popups[0].items) labels.push_back(i.label);
        return labels;
    }
    // Whether the keyboard focus is in the window with that id (in it or
    // in one of its children).
    bool FocusWithin(unsigned id) const {
        for (int at = focusWin; at >= 0;) {
            const Win* w = nullptr;
            for (const Win& c : wins)
                if (c.top == focusTop && c.index == at) w = &c;
            if (!w) return false;
            if (w->id == id) return true;
            at = w->parent;
        }
        return false;
    }
    // The window the focus is in: its class, empty when none has it.
    std::string ActiveClass() const {
        for (const Top& t : tops)
            if (t.index == active) return t.cls;
        return std::string();
    }
    std::string StatusText(size_t field) const {
        return field < status.size() ? status[field].text : std::string();
    }
    const Tool* ToolOf(unsigned id) const {
        for (const Tool& t : tools)
            if (t.id == id) return &t;
        return nullptr;
    }
    // The first control of a top-level window whose label is the text.
    const Win* Labeled(int top, const std::string& label) const {
        for (const Win& w : wins)
            if (w.top == top && w.label == label) return &w;
        return nullptr;
    }
    // The shown controls of a top-level window that stand outside their
    // parent's client area (cut off on the screen), one line each; the
    // children of a window that scrolls them are left out.
    std::vector<std::string> CutControls(int top) const {
        std::vector<std::string> cut;
        const Top* owner = nullptr;
        for (const Top& t : tops)
            if (t.index == top) owner = &t;
        if (!owner) return cut;
        auto text = [](const wxRect& r) {
            return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) +
                   "x" + std::to_string(r.height);
        };
        for (const Win& w : wins) {
            if (w.top != top || w.rect.IsEmpty()) continue;
            const Win* parent = nullptr;
            for (const Win& p : wins)
                if (p.top == top && p.index == w.parent) parent = &p;
            if (parent && (parent->scrolls || parent->rect.IsEmpty())) continue;
            const wxRect area = parent ? parent->client : owner->client;
            if (area.Contains(w.rect)) continue;
            cut.push_back(w.cls + " " + std::to_string(w.id) + " \"" + w.label + "\" at " +
                          text(w.rect) + " outside " +
                          (parent ? parent->cls + " " + std::to_string(parent->id) : owner->cls) +
                          " " + text(area));
        }
        return cut;
    }
    // The shown top-level window with the title, or null.
    const Top* Titled(const std::string& title) const {
        for (const Top& t : tops)
            if (t.title == title) return &t;
        return nullptr;
    }

    // The keys from a closed menu bar to the command: Alt and the top
    // menu's mnemonic, Home for the first entry that can be chosen, Down to
    // the one on the way, Right into a submenu, and Return. Empty when the
    // command is not in the menu bar or cannot be chosen now.
    std::vector<std::string> MenuKeys(unsigned command) const {
        const MenuItem* target = nullptr;
        for (const MenuItem& m : menu)
            if (m.id == command && m.kind == "item") target = &m;
        if (!target || !target->enabled) return {};
        std::vector<std::string> parts;
        for (size_t start = 0;;) {
            const size_t dot = target->path.find('.', start);
            parts.push_back(target->path.substr(start, dot - start));
            if (dot == std::string::npos) break;
            start = dot + 1;
        }
        const MenuItem* top = nullptr;
        for (const MenuItem& m : menu)
            if (m.path == parts[0]) top = &m;
        const size_t amp = top ? top->label.find('&') : std::string::npos;
        if (amp == std::string::npos || amp + 1 >= top->label.size()) return {};
        std::vector<std::string> keys = {
            std::string("alt+") +
            static_cast<char>(std::tolower(static_cast<unsigned char>(top->label[amp + 1])))};
        std::string prefix = parts[0];
        for (size_t level = 1; level < parts.size(); ++level) {
            const std::string here = prefix + "." + parts[level];
            // The entries GTK lets the keys reach: neither separators nor
            // disabled ones.
            int downs = 0;
            bool found = false;
            for (const MenuItem& m : menu) {
                const bool sibling = m.path.rfind(prefix + ".", 0) == 0 &&
                                     m.path.find('.', prefix.size() + 1) == std::string::npos;
                if (!sibling) continue;
                if (m.path == here) {
                    found = true;
                    break;
                }
                if (m.kind != "separator" && m.enabled) ++downs;
            }
            if (!found) return {};
            keys.push_back("Home");
            for (int i = 0; i < downs; ++i) keys.push_back("Down");
            keys.push_back(level + 1 < parts.size() ? "Right" : "Return");
            prefix = here;
        }
        return keys;
    }
};

// One number from a database, read beside the running program; -1 when it
// cannot be read.
inline long long DatabaseScalar(const std::filesystem::path& db, const std::string& sql) {
    sqlite3* h = nullptr;
    long long n = -1;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(h, 3000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return n;
}

// The frame as the start shows it: maximised, its reading view loaded.
inline bool FrameStarted(const CProgramState& s) {
    return s.hasFrame && s.maximized && s.hasView && !s.loading;
}

// Asks the running program for its report and reads it; nothing when no
// report came in time (the program is busy or gone). The program writes its
// first report itself once it takes requests: until then no signal is sent,
// for the signal would end it.
inline std::optional<CProgramState> RequestState(pid_t pid, const std::filesystem::path& file,
                                                 int timeoutMs = 10000) {
    auto read = [&] { return CProgramState::Parse(testfiles::ReadAll(file)); };
    std::optional<CProgramState> before = read();
    if (!before) {
        if (!WaitUntil([&] { return (before = read()).has_value(); }, timeoutMs))
            return std::nullopt;
        return before;
    }
    if (kill(pid, SIGUSR2) != 0) return std::nullopt;
    std::optional<CProgramState> now;
    if (!WaitUntil([&] { return (now = read()) && now->number != before->number; }, timeoutMs))
        return std::nullopt;
    return now;
}

// Asks for reports until one satisfies the predicate; the last one read
// (or nothing) when the time ran out first.
inline std::optional<CProgramState> WaitForState(
    pid_t pid, const std::filesystem::path& file,
    const std::function<bool(const CProgramState&)>& done, int timeoutMs = 30000) {
    std::optional<CProgramState> last;
    WaitUntil(
        [&] {
            if (auto s = RequestState(pid, file, 2000)) {
                last = std::move(s);
                if (done(*last)) return true;
            }
            // Each report walks every window with the display's round trips:
            // asked for too often, it holds back the program's painting.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return false;
        },
        timeoutMs);
    return last;
}

// Does what a user does until the program shows it took it: act, then wait
// for the report to satisfy the predicate, up to three times (a double
// click the loaded program heard as two, keys that came before its window
// had the focus). retry runs before each further attempt. The last report.
inline std::optional<CProgramState> ActUntil(pid_t pid, const std::filesystem::path& file,
                                             const std::function<bool()>& act,
                                             const std::function<bool(const CProgramState&)>& done,
                                             const std::function<void()>& retry = {},
                                             int attemptMs = 15000) {
    std::optional<CProgramState> state;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) {
            std::string shown;
            if (state) {
                shown = "active " + state->ActiveClass() + ";";
                for (const auto& t : state->tops)
                    shown += " " + t.cls + " \"" + t.title + "\" " + std::to_string(t.rect.x) +
                             "," + std::to_string(t.rect.y) + " " + std::to_string(t.rect.width) +
                             "x" + std::to_string(t.rect.height) + ";";
                shown += " " + std::to_string(state->popups.size()) + " menus open";
            }
            // Where the input went: the pointer and the window under it.
            shown += "; pointer " + PointerReport();
            std::fprintf(stderr,
                         "retrying (attempt %d): the program showed no effect yet; it shows: %s\n",
                         attempt + 1, shown.c_str());
            if (retry) retry();
        }
        if (!act()) continue;
        state = WaitForState(pid, file, done, attemptMs);
        if (state && done(*state)) break;
    }
    return state;
}

// Pixels of two rectangles in common beyond a shared edge.
inline bool Overlaps(const wxRect& a, const wxRect& b) {
    if (!a.Intersects(b)) return false;
    const wxRect i = a.Intersect(b);
    return i.GetWidth() > 1 && i.GetHeight() > 1;
}

}  // namespace qvtest
