/*
 * Checks that one thread at a time holds the user-interface role, and that a swallowed exception
 * leaves a line on stderr. MarkUiThread gives the role to its caller and takes it from the
 * previous holder; IsUiThread asks whether the caller holds it. The role is shared by the whole
 * process, so the first test takes it back after lending it to another thread.
 */
#include "platform/debugchecks.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

TEST(DebugChecks, OnlyTheMarkedThreadIsTheUserInterfaceThread) {
    MarkUiThread();
    EXPECT_TRUE(IsUiThread());
    bool elsewhere = true;
    std::thread([&] { elsewhere = IsUiThread(); }).join();
    EXPECT_FALSE(elsewhere);
    // A thread that opens the program's connection takes the role over.
    std::thread([&] {
        MarkUiThread();
        elsewhere = IsUiThread();
    }).join();
    EXPECT_TRUE(elsewhere);
    EXPECT_FALSE(IsUiThread());
    MarkUiThread();
}

#ifndef NDEBUG
TEST(DebugChecksDeathTest, ACallOffTheUserInterfaceThreadStopsADebugBuild) {
    // This style runs the statement in a freshly started copy of the program, which matters
    // because the statement starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            MarkUiThread();
            std::thread([] { QV_UI_THREAD_ONLY("ExecuteSql"); }).join();
        },
        "ExecuteSql called off the user-interface thread");
}
#endif

// Every build logs what a catch-all handler swallowed.
TEST(DebugChecks, ADroppedExceptionIsLogged) {
    testing::internal::CaptureStderr();
    try {
        throw std::runtime_error("disk full");
    } catch (...) {
        ReportDroppedException("a periodic job");
    }
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find(" error: exception dropped in a periodic job: disk full\n"),
              std::string::npos)
        << logged;
}
