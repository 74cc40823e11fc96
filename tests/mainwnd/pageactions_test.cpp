// A web page in a reading view of the real reader opens a window or a dialog
// only in answer to the user's click in it: the page the start reading
// window opens (the account server's home page, on loopback) tries forty
// new windows on every road a page has and the add-blog, save, log-on and
// publishing dialogs as it loads, and again a moment later; then the user
// clicks its buttons (xdotool). The program's report of its windows is the
// evidence.
#include <gtest/gtest.h>

#include <string>

#include "accountserver.h"
#include "mainwnd/app/resourceids.h"
#include "mainwnd/dialogs/addblogdlg.h"
#include "readerrun.h"

namespace {

using qvtest::CProgramState;
using qvtest::CReaderRun;

// The page's buttons sit at fixed places in the view.
const char kPopupPage[] = R"(<!DOCTYPE html><html><head><title>Popups</title>
<style>body { margin: 0 } button { position: absolute; left: 0; width: 300px; height: 100px }</style>
</head><body>
<button id="open" style="top: 0">forty windows</button>
<button id="blog" style="top: 150px">add a blog</button>
<a id="blank" href="/win.html?link" target="_blank">link</a>
<form id="form" action="/win.html" target="_blank"><input name="form" value="1"></form>
<div id="Data">SGk=</div>
<script>
function everything(tag) {
  var ext = window.external;
  for (var i = 0; i < 40; i++) {
    window.open('/win.html?' + tag + i);
    if (ext && ext.ShellNewWebWindow) ext.ShellNewWebWindow(location.origin + '/win.html?ext' + tag + i, 1);
    document.getElementById('blank').click();
  }
  document.getElementById('form').submit();
  if (ext && ext.AddBlogFromIE) ext.AddBlogFromIE(location.origin + '/feed.xml');
  if (ext && ext.SaveFromIE) ext.SaveFromIE('Data', '/tmp/chosen-by-the-page.txt');
  if (ext && ext.UserLogon) ext.UserLogon();
  if (ext && ext.PublishBlog) ext.PublishBlog();
  new Image().src = '/tried?' + tag;
}
everything('load');
setTimeout(function () { everything('later'); }, 300);
document.getElementById('open').onclick = function () {
  for (var i = 0; i < 40; i++) window.open('/win.html?click' + i);
  // Answered by the program after every window asked for above.
  window.external.GetVersion();
};
document.getElementById('blog').onclick = function () {
  window.external.AddBlogFromIE(location.origin + '/feed.xml');
};
</script></body></html>)";

// The calls of the page scripting object each round of tries makes.
constexpr int kCallsPerRound = 44;

bool AddBlogDialogShown(const CProgramState& s) {
    return s.Control(IDC_ADD_BLOG_ADDRESS) != nullptr;
}

}  // namespace

TEST(PageActionsProcess, APageOpensWindowsAndDialogsOnlyAtTheUsersClick) {
    CReaderRun run;
    ASSERT_TRUE(run.m_wm.Started()) << "openbox is part of the test packages";
    qvtest::CAccountServer account;
    account.SetReply("/", 200, "text/html; charset=utf-8", kPopupPage);
    account.SetReply("/win.html", 200, "text/html", "<html><body>window</body></html>");
    account.SetReply("/tried", 200, "text/plain", "");
    ASSERT_TRUE(run.copy.EditDatabase([&] {
        return qvtest::CProgramCopy::SetSetting("_KX_NETWORKSET", "SERVER", account.BaseUrl());
    }));
    auto state = run.Start();
    ASSERT_TRUE(state) << "the frame with its start reading window; errors: " << run.copy.Errors();
    ASSERT_TRUE(state = run.Wait([&](const CProgramState& s) {
        return s.address.find(account.BaseUrl()) != std::string::npos && !s.loading;
    })) << "the account server's page";
    const size_t tops = state->tops.size();

    // Both rounds of the page's tries have run (each asks for an address
    // when it is done), and the program has answered every call of both
    // (forty new web windows and four dialogs each, in the order the page
    // made them, the new windows and the form in between): nothing opened.
    ASSERT_TRUE(qvtest::WaitUntil([&] { return account.RequestCount("/tried") >= 2; }, 10000));
    state = run.Wait([](const CProgramState& s) { return s.activity.calls >= 2 * kCallsPerRound; });
    if (!state || state->activity.calls < 2 * kCallsPerRound) {
        // Whether the program still answers at all, and what it said.
        const auto now = run.Now();
        FAIL() << "the program answered the page's calls: " << (state ? state->activity.calls : -1)
               << ", refused " << (state ? state->activity.refused : -1) << ", page tries "
               << account.RequestCount("/tried") << ", loads of the page "
               << account.RequestCount("/") << ", new windows asked for on the server "
               << account.RequestCount("/win.html") << "; a report asked for now: "
               << (now ? "report " + std::to_string(now->number) + ", " +
                             std::to_string(now->activity.calls) + " calls"
                       : std::string("no answer"))
               << (state ? " (the last one seen: report " + std::to_string(state->number) + ")"
                         : std::string())
               << "; the program's error output:\n"
               << run.copy.Errors();
    }
    EXPECT_EQ(state->tabs.size(), 1u) << "no reading window without a click";
    EXPECT_EQ(state->tops.size(), tops) << "no dialog without a click";
    EXPECT_FALSE(AddBlogDialogShown(*state));
    EXPECT_EQ(account.RequestCount("/win.html"), 0u);
    ASSERT_FALSE(state->tabs.empty());
    const int calls = state->tabs[0].activity.calls;

    // One click on the page's button: its forty window.open calls open one
    // reading window.
    const wxRect view = state->viewRect;
    const wxRect openButton(view.x, view.y, 300, 100);
    state = run.Once([&] { return qvtest::Click(openButton); },
                     [](const CProgramState& s) {
                         return s.tabs.size() >= 2 &&
                                s.address.find("/win.html?click0") != std::string::npos;
                     },
                     60000);
    ASSERT_TRUE(state) << "the click opened a reading window with the page's first address";
    // The program has answered the call the click's handler makes after its
    // forty windows: nothing more comes.
    state = run.Wait([&](const CProgramState& s) {
        return !s.tabs.empty() && s.tabs[0].activity.calls > calls;
    });
    std::string tabs;
    if (state)
        for (const auto& t : state->tabs)
            tabs += "\n  " + t.caption + ": " + std::to_string(t.activity.calls) + " calls, " +
                    std::to_string(t.activity.refused) + " refused";
    ASSERT_TRUE(state && !state->tabs.empty() && state->tabs[0].activity.calls > calls)
        << "the click's handler ran to its end; before " << calls << tabs;
    EXPECT_EQ(state->tabs.size(), 2u) << "one window for one click";
    // The new window's page is on its way from the web process.
    EXPECT_TRUE(qvtest::WaitUntil([&] { return account.RequestCount("/win.html") >= 1; }, 30000));
    EXPECT_EQ(account.RequestCount("/win.html"), 1u);

    // Back on the page, a click on the other button opens the add-blog
    // dialog.
    state = run.Act([&] { return qvtest::Click(state->tabs[0].rect); },
                    [&](const CProgramState& s) {
                        return s.address.find(account.BaseUrl()) == 0 &&
                               s.address.find("win.html") == std::string::npos;
                    });
    ASSERT_TRUE(state) << "the first tab is shown again";
    const wxRect blogButton(view.x, view.y + 150, 300, 100);
    state = run.Once([&] { return qvtest::Click(blogButton); }, AddBlogDialogShown, 60000);
    ASSERT_TRUE(state) << "the click opened the add-blog dialog";
    run.Shot("page_actions_add_blog");
    EXPECT_EQ(state->tabs.size(), 2u);
}
