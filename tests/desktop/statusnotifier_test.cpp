// The tray on a desktop that shows StatusNotifier items: a watcher of the
// test's own owns org.kde.StatusNotifierWatcher on the test's session bus
// and records what the real program registers. The item's properties and
// icon, its menu as a host reads it, the close box hiding to that tray, the
// menu's first entry and the secondary click restoring, and the exit entry.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktopprogram.h"
#include "mainwnd/app/teststate.h"
#include "programcopy.h"
#include "testfiles.h"
#include "wxtestutil.h"

namespace fs = std::filesystem;

namespace {

using qvtest::CProgramCopy;
using qvtest::CProgramState;

constexpr char kWatcherXml[] =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "</interface></node>";

// The watcher, on a connection and a main loop of its own thread.
class CTestWatcher {
public:
    CTestWatcher() {
        m_thread = std::thread([this] { Run(); });
        qvtest::WaitUntil([this] { return Owned(); }, 10000);
    }
    ~CTestWatcher() {
        if (m_loop) g_main_loop_quit(m_loop);
        m_thread.join();
    }
    bool Owned() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_owned;
    }
    // The bus name and object path of the first item registered.
    bool Item(std::string& sender, std::string& path) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_items.empty()) return false;
        sender = m_items[0].first;
        path = m_items[0].second;
        return true;
    }
    GDBusConnection* Connection() const { return m_connection; }

private:
    void Run() {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        m_connection = address ? g_dbus_connection_new_for_address_sync(
                                     address,
                                     static_cast<GDBusConnectionFlags>(
                                         G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                     nullptr, nullptr, nullptr)
                               : nullptr;
        g_free(address);
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
        static const GDBusInterfaceVTable vtable = {
            &CTestWatcher::OnCall, &CTestWatcher::OnGet, nullptr, {}};
        guint owner = 0;
        if (m_connection && info) {
            g_dbus_connection_register_object(m_connection, "/StatusNotifierWatcher",
                                              info->interfaces[0], &vtable, this, nullptr, nullptr);
            owner = g_bus_own_name_on_connection(
                m_connection, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                [](GDBusConnection*, const gchar*, gpointer self) {
                    auto* w = static_cast<CTestWatcher*>(self);
                    std::lock_guard<std::mutex> lock(w->m_mutex);
                    w->m_owned = true;
                },
                nullptr, this, nullptr);
            m_loop = g_main_loop_new(context, FALSE);
            g_main_loop_run(m_loop);
        }
        if (owner) g_bus_unown_name(owner);
        if (m_connection) {
            g_dbus_connection_flush_sync(m_connection, nullptr, nullptr);
            g_object_unref(m_connection);
        }
        if (info) g_dbus_node_info_unref(info);
        if (m_loop) g_main_loop_unref(m_loop);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }
    static void OnCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                       const gchar* method, GVariant* params, GDBusMethodInvocation* call,
                       gpointer self) {
        auto* w = static_cast<CTestWatcher*>(self);
        if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
            const gchar* service = nullptr;
            g_variant_get(params, "(&s)", &service);
            std::lock_guard<std::mutex> lock(w->m_mutex);
            w->m_items.push_back({sender, service ? service : ""});
        }
        g_dbus_method_invocation_return_value(call, nullptr);
    }
    static GVariant* OnGet(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* property, GError**, gpointer self) {
        auto* w = static_cast<CTestWatcher*>(self);
        if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0)
            return g_variant_new_boolean(TRUE);
        if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
        std::lock_guard<std::mutex> lock(w->m_mutex);
        for (const auto& item : w->m_items)
            g_variant_builder_add(&b, "s", (item.first + item.second).c_str());
        return g_variant_builder_end(&b);
    }

    std::thread m_thread;
    std::mutex m_mutex;
    bool m_owned = false;
    std::vector<std::pair<std::string, std::string>> m_items;
    GDBusConnection* m_connection = nullptr;
    GMainLoop* m_loop = nullptr;
};

// Calls a method of the program's item; the reply, or null.
GVariant* CallItem(GDBusConnection* bus, const std::string& sender, const std::string& path,
                   const char* iface, const char* method, GVariant* args) {
    return g_dbus_connection_call_sync(bus, sender.c_str(), path.c_str(), iface, method, args,
                                       nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
}

std::string StringProperty(GVariant* all, const char* name) {
    GVariant* dict = g_variant_get_child_value(all, 0);
    const gchar* s = nullptr;
    std::string out;
    if (g_variant_lookup(dict, name, "&s", &s) && s) out = s;
    if (out.empty() && g_variant_lookup(dict, name, "&o", &s) && s) out = s;
    g_variant_unref(dict);
    return out;
}

// The menu's entries as a host reads them: id, label (mnemonic mark
// removed) and whether it can be chosen; separators left out.
struct CEntry {
    int id = 0;
    std::string label;
    bool enabled = true;
};
std::vector<CEntry> MenuEntries(GDBusConnection* bus, const std::string& sender,
                                const std::string& menu) {
    std::vector<CEntry> entries;
    GVariant* reply = CallItem(bus, sender, menu, "com.canonical.dbusmenu", "GetLayout",
                               g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    if (!reply) return entries;
    guint revision = 0;
    GVariant* layout = nullptr;
    g_variant_get(reply, "(u@(ia{sv}av))", &revision, &layout);
    GVariant* children = g_variant_get_child_value(layout, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        GVariant* boxed = g_variant_get_child_value(children, i);
        GVariant* child = g_variant_get_variant(boxed);
        CEntry e;
        GVariant* props = nullptr;
        g_variant_get(child, "(i@a{sv}av)", &e.id, &props, nullptr);
        const gchar* type = nullptr;
        const gchar* label = nullptr;
        gboolean enabled = TRUE;
        const bool separator =
            g_variant_lookup(props, "type", "&s", &type) && g_strcmp0(type, "separator") == 0;
        if (g_variant_lookup(props, "label", "&s", &label) && label)
            for (const char* c = label; *c; ++c)
                if (*c != '_') e.label += *c;
        if (g_variant_lookup(props, "enabled", "b", &enabled)) e.enabled = enabled != FALSE;
        if (!separator) entries.push_back(e);
        g_variant_unref(props);
        g_variant_unref(child);
        g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(layout);
    g_variant_unref(reply);
    return entries;
}

TEST(StatusNotifierTray, TheProgramRegistersItsItemAndTheMenuAndClicksWork) {
    qvtest::CPointerBack pointerBack;
    qvtest::CDesktopProgram wm({"openbox", "--sm-disable"});
    ASSERT_TRUE(wm.Started());
    ASSERT_TRUE(qvtest::WaitUntil([] { return qvtest::HasWindowManager(); }, 10000));
    CTestWatcher watcher;
    ASSERT_TRUE(watcher.Owned()) << "the watcher's name on the session bus";

    CProgramCopy copy;
    const fs::path stateFile = copy.root / "state.txt";
    copy.childEnv = {{"QV_TEST_STATE_FILE", stateFile.string()},
                     {"QV_TEST_JOB_TIMES", ",600000/600000"},
                     {"XDG_STATE_HOME", (copy.root / "state").string()}};
    const pid_t pid = copy.Start();
    ASSERT_NE(pid, 0);
    auto state = qvtest::WaitForState(pid, stateFile, qvtest::FrameStarted, 60000);
    ASSERT_TRUE(state && qvtest::FrameStarted(*state)) << copy.Errors();
    std::string sender, path;
    ASSERT_TRUE(qvtest::WaitUntil([&] { return watcher.Item(sender, path); }, 15000))
        << "the program registered no item";
    // The program has heard the watcher's answer too (it says so in its
    // log): until then it knows of no tray, and a close only minimises.
    const fs::path log = copy.root / "state" / "quorvel" / "quorvel.log";
    ASSERT_TRUE(qvtest::WaitUntil(
        [&] {
            return testfiles::ReadAll(log).find("the tray icon is a StatusNotifier item") !=
                   std::string::npos;
        },
        15000))
        << testfiles::ReadAll(log);
    GDBusConnection* bus = watcher.Connection();

    // What the item shows: its id, tip, icon (a file in the folder it names)
    // and menu.
    GVariant* all = CallItem(bus, sender, path, "org.freedesktop.DBus.Properties", "GetAll",
                             g_variant_new("(s)", "org.kde.StatusNotifierItem"));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(StringProperty(all, "Id"), "quorvel");
    EXPECT_EQ(StringProperty(all, "Title"), "欢迎使用Varnelle");
    EXPECT_EQ(StringProperty(all, "Status"), "Active");
    const std::string icon =
        StringProperty(all, "IconThemePath") + "/" + StringProperty(all, "IconName") + ".png";
    EXPECT_TRUE(fs::is_regular_file(icon)) << icon;
    EXPECT_EQ(icon.rfind(copy.tempDir.string(), 0), 0u) << "in the user's temporary folder";
    const std::string menu = StringProperty(all, "Menu");
    g_variant_unref(all);
    ASSERT_FALSE(menu.empty());

    // As a host does before it shows the menu.
    CallItem(bus, sender, menu, "com.canonical.dbusmenu", "AboutToShow", g_variant_new("(i)", 0));
    std::vector<CEntry> entries = MenuEntries(bus, sender, menu);
    std::vector<std::string> shown;
    for (const CEntry& e : entries) shown.push_back(e.label + (e.enabled ? "" : " (disabled)"));
    const std::vector<std::string> expected = {"显示浏览器主界面", "收集框显示", "刷新全部博客",
                                               "关于 Quorvel(A)...", "退出Varnelle"};
    ASSERT_EQ(shown, expected);

    // The frame's class, to tell whether it is on the screen: from a report
    // where the frame and its top window lie on one place (the report reads
    // them one after the other, and the window manager may move it between).
    std::string frameClass;
    state = qvtest::WaitForState(pid, stateFile, [&](const CProgramState& s) {
        for (const auto& t : s.tops)
            if (t.rect == s.frame) frameClass = t.cls;
        return !frameClass.empty();
    });
    ASSERT_TRUE(state && !frameClass.empty());
    auto frameShown = [&](const CProgramState& s) { return s.TopWindow(frameClass) != nullptr; };
    // The close box (the window manager's Alt+F4) hides to this tray.
    const wxPoint statusAt(state->frame.x + 40, state->frame.GetBottom() - 8);
    auto hide = [&] {
        return qvtest::ActUntil(
            pid, stateFile, [&] { return qvtest::Click(statusAt) && qvtest::Key({"alt+F4"}); },
            [&](const CProgramState& s) { return !frameShown(s); });
    };
    state = hide();
    ASSERT_TRUE(state && !frameShown(*state)) << "hidden to the tray";
    EXPECT_FALSE(state->iconized) << "hidden, not minimised";
    // The menu's first entry, as a host sends its click.
    auto click = [&](const std::string& label) {
        for (const CEntry& e : entries)
            if (e.label == label)
                return CallItem(bus, sender, menu, "com.canonical.dbusmenu", "Event",
                                g_variant_new("(isvu)", e.id, "clicked", g_variant_new_int32(0),
                                              0u)) != nullptr;
        return false;
    };
    ASSERT_TRUE(click("显示浏览器主界面"));
    state = qvtest::WaitForState(pid, stateFile, frameShown, 10000);
    ASSERT_TRUE(state && frameShown(*state)) << "the menu's first entry restores";
    SaveScreenshot(wxRect(wxPoint(0, 0), wxGetDisplaySize()), "statusnotifier_restored");

    // The secondary click restores as well.
    state = hide();
    ASSERT_TRUE(state && !frameShown(*state));
    ASSERT_NE(CallItem(bus, sender, path, "org.kde.StatusNotifierItem", "SecondaryActivate",
                       g_variant_new("(ii)", 0, 0)),
              nullptr);
    state = qvtest::WaitForState(pid, stateFile, frameShown, 10000);
    ASSERT_TRUE(state && frameShown(*state)) << "the secondary click restores";

    // The exit entry ends the program.
    ASSERT_TRUE(click("退出Varnelle"));
    EXPECT_EQ(CProgramCopy::WaitExit(pid, 30000), 255) << copy.Errors();
}

}  // namespace
