// What the feed engine's tests share: a fresh database from the shipped
// schema in a temporary program folder, a fixed clock, a main window that
// records what it is told, and the fixture files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/dates/datetime.h"
#include "core/storage/records.h"
#include "platform/messages.h"
#include "programhome.h"
#include "testfiles.h"

namespace feedtest {

// The bytes of tests/feeds/fixtures/<name>.
std::string Fixture(const std::string& name);
std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);

struct CSeenMessage {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

class FeedDbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void SetNow(const CDateTime& now);

    // Rows of tbl_Blog / tbl_BlogItem as the store reads them.
    CBlogNode Blog(int id);
    std::vector<CBlogItem> Items(int blogId);
    std::vector<CBlogItem> AllItems();
    long long Count(const std::string& sql);
    // A feed row as the add-blog dialog leaves it before the parse.
    CBlogNode NewFeed(const std::string& xmlUrl, int parentId = 0);
    // Inserts a folder or feed and returns its id.
    int AddFolder(const std::string& title, int parentId = 0);
    int AddFeed(const std::string& title, const std::string& xmlUrl, int parentId = 0);

    qvtest::CProgramHome m_home{"qv-feeds"};
    std::filesystem::path m_dir;
    std::string m_file;
    CDateTime m_now;
    std::unique_ptr<CMessageLoop> m_loop;
    std::unique_ptr<CMessageWindow> m_main;
    std::vector<CSeenMessage> m_seen;
    int m_rebuilds = 0;
};

}  // namespace feedtest
