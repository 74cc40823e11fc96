// A fresh database file from the shipped schema in a temporary folder, opened
// as the program's connection, with the clock fixed.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/dates/datetime.h"
#include "core/storage/database.h"
#include "programhome.h"
#include "testfiles.h"

namespace dbtest {

std::string ReadTextFile(const std::filesystem::path& path);
std::string SchemaSql();
std::string SettingsSql();
// Creates the shipped empty database at path.
inline void CreateShippedDatabase(const std::string& path) {
    ASSERT_TRUE(qvtest::MakeShippedDatabase(path));
}
// Runs a query that returns one integer.
long long QueryInt(const std::string& sql, const CSqlParams& params = {});
std::string QueryText(const std::string& sql, const CSqlParams& params = {});

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Fixes "now" for every store operation.
    void SetNow(const CDateTime& now);

    qvtest::CProgramHome m_home{"qv_db"};
    std::filesystem::path m_dir;
    std::string m_file;
    CDateTime m_now;
};

}  // namespace dbtest
