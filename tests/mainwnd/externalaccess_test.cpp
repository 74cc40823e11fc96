// The page scripting object's access table, checked against a table of its
// own here, the server-page test, and what ShellExecuteFromIE may open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "mainwnd/reading/external.h"
#include "mainwnd/reading/readingviewmodel.h"
#include "testfiles.h"

namespace {

// Two stages: MayPageCall is tried for each of the 20 methods with each of the 4 page kinds, 80
// answers in all, then one method is run through CExternal::Invoke.
TEST(ExternalAccess, WhoMayCallWhat) {
    // P program page, S server page, M message page, O other page.
    const struct {
        const char* method;
        // One letter for each page kind that may call the method: "PS" expects true for P and S
        // and false for M and O.
        const char* callers;
    } table[] = {
        {"AddBlogFromIE", "PSO"},     {"ShellExecuteFromIE", "PS"}, {"DownStream", "PS"},
        {"ShellNewWebWindow", "PSO"}, {"SaveFromIE", "PSMO"},       {"InitUserInfo", "S"},
        {"InitPlugInInfo", "PS"},     {"GetVersion", "PSMO"},       {"UserLogon", "S"},
        {"SetBlogRead", "PS"},        {"SetItemRead", "PS"},        {"SetItemImportmant", "PS"},
        {"LocateItem", "PS"},         {"PublishBlog", "PS"},        {"GetIE_1406", "PSMO"},
        {"GetIE_1607", "PSMO"},       {"SetIE_1406", "S"},          {"SetIE_1607", "S"},
        {"AddTrustSite", "S"},        {"DelTrustSite", "S"},
    };
    // With equal sizes and every row found below, a rule added to the program without a row here
    // fails the test.
    ASSERT_EQ(ExternalRules().size(), std::size(table));
    const struct {
        char letter;
        EPageKind kind;
    } kinds[] = {{'P', EPageKind::Program},
                 {'S', EPageKind::Server},
                 {'M', EPageKind::Message},
                 {'O', EPageKind::Other}};
    for (const auto& row : table) {
        ASSERT_TRUE(FindExternalRule(row.method)) << row.method;
        for (const auto& k : kinds)
            EXPECT_EQ(MayPageCall(row.method, k.kind),
                      std::string(row.callers).find(k.letter) != std::string::npos)
                << row.method << " from " << k.letter;
    }
    // Names are found without regard to case, unknown ones never.
    EXPECT_TRUE(MayPageCall("getversion", EPageKind::Other));
    EXPECT_FALSE(MayPageCall("Eval", EPageKind::Program));

    // The table is enforced when a call is run, whatever the handler does.
    CExternal external;
    // Counts handler runs, so a refusal is shown to come before the handler and not merely to
    // spoil its result.
    int ran = 0;
    external.AddMethod("InitUserInfo", true, [&](const auto&, EPageKind) {
        ++ran;
        return std::string("G");
    });
    CExternalCall call;
    // Registered as "InitUserInfo" and called in another case, so Invoke has to match names the
    // way the lookup does.
    call.method = "initUSERinfo";
    std::string result;
    // The table gives this method to "S" alone, so a message page and even the program's own page
    // are turned away.
    EXPECT_FALSE(external.Invoke(call, EPageKind::Message, true, result));
    EXPECT_FALSE(external.Invoke(call, EPageKind::Program, true, result));
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(external.Invoke(call, EPageKind::Server, true, result));
    EXPECT_EQ(result, "G");
}

// A page belongs to the server only if scheme, host and port agree; a common beginning is not
// enough. In "kx.test.evil" the host merely starts alike, in "kx.test@evil" the part before the @
// is user info and the host is "evil", and port 81 is not the default 80. An empty server address
// matches no page.
TEST(ExternalAccess, ServerPages) {
    const struct {
        const char* url;
        const char* server;
        bool server_page;
    } cases[] = {
        {"HTTP://KX.TEST", "http://kx.test", true},
        {"http://kx.test/a", "http://kx.test", true},
        {"http://kx.test/a", "http://kx.test/", true},
        {"http://kx.test.evil/", "http://kx.test", false},
        {"http://kx.test@evil/", "http://kx.test", false},
        {"http://kx.test:81/", "http://kx.test", false},
        {"http://kx.test/", "", false},
        {"", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsServerPage(c.url, c.server), c.server_page) << c.url << " / " << c.server;
}

// DecideShellOpen returns what to open, or an empty string to refuse. Server pages get http and
// https addresses, program pages get existing files from the openable list, message and other
// pages get nothing.
TEST(ExternalAccess, WhatShellExecuteOpens) {
    testfiles::CTempDir dir("qv_shell");
    const std::string media = (dir.Path() / "song.mp3").string();
    std::ofstream(media) << "x";
    // Each of these two files fails one condition: "gone.mp3" is on the list but never created,
    // "other.sh" exists but is not on the list.
    const std::string missing = (dir.Path() / "gone.mp3").string();
    const std::string other = (dir.Path() / "other.sh").string();
    std::ofstream(other) << "x";
    const std::vector<std::string> openable = {media, missing};
    const std::string viaDots = (dir.Path() / "." / "song.mp3").string();
    const struct {
        EPageKind kind;
        std::string text;
        std::string opened;
    } cases[] = {
        {EPageKind::Server, "https://kx.test/page", "https://kx.test/page"},
        {EPageKind::Server, "http://kx.test/x", "http://kx.test/x"},
        {EPageKind::Server, "file:///etc/passwd", ""},
        {EPageKind::Server, "/usr/bin/xterm", ""},
        {EPageKind::Server, "javascript:alert(1)", ""},
        {EPageKind::Program, media, media},
        {EPageKind::Program, viaDots, media},  // the same file on its canonical path
        {EPageKind::Program, missing, ""},
        {EPageKind::Program, other, ""},
        {EPageKind::Program, "https://kx.test/", ""},
        {EPageKind::Message, media, ""},
        {EPageKind::Message, "https://kx.test/", ""},
        {EPageKind::Other, media, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecideShellOpen(c.kind, c.text, openable), c.opened) << c.text;
    // The comparison is exact: another case is another file here.
    std::string upper = media;
    // "SONG.MP3" is 8 characters like the name it replaces, so the folder part of the path stays
    // as it was.
    upper.replace(upper.size() - 8, 8, "SONG.MP3");
    EXPECT_EQ(DecideShellOpen(EPageKind::Program, upper, openable), "");
}

}  // namespace
