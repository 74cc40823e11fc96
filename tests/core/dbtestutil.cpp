/*
 * Opens a test database with a fixed clock for the storage tests and gives them short queries that
 * return one value.
 */
#include "dbtestutil.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/storage/adorecordset.h"
#include "testdatabase.h"

namespace dbtest {

// Binary mode keeps line ends as they are in the file.
std::string ReadTextFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

static std::filesystem::path DataFolder() {
    const char* tests = std::getenv("QV_TEST_DATA");
    std::filesystem::path base = tests ? tests : "tests";
    return base / ".." / "data";
}

std::string SchemaSql() {
    return ReadTextFile(DataFolder() / "schema.sql");
}
std::string SettingsSql() {
    return ReadTextFile(DataFolder() / "settings.sql");
}

// The query is wrapped as a subselect, so it must yield a single column; -999999 remains if no
// value is read.
long long QueryInt(const std::string& sql, const CSqlParams& params) {
    CAdoRecordset rs(TestDatabase());
    EXPECT_TRUE(rs.Open("select (" + sql + ") as v", params)) << sql;
    int v = -999999;
    rs.GetInt("v", &v);
    return v;
}

std::string QueryText(const std::string& sql, const CSqlParams& params) {
    CAdoRecordset rs(TestDatabase());
    EXPECT_TRUE(rs.Open("select (" + sql + ") as v", params)) << sql;
    std::string v;
    rs.GetString("v", &v);
    return v;
}

void DatabaseTest::SetUp() {
    ASSERT_TRUE(m_home.OpenDatabaseOnly());
    m_dir = m_home.Dir();
    m_file = m_home.Database();
    SetNow(CDateTime(2026, 12, 16, 12, 0, 0));  // a Wednesday
}

void DatabaseTest::TearDown() {
    m_home.Close();
    // The installed clock captures this fixture, so it must go before the fixture is destroyed.
    SetClockForTesting(nullptr);
}

void DatabaseTest::SetNow(const CDateTime& now) {
    m_now = now;
    // Reads m_now at each call, so the member must stay alive while the clock is installed.
    SetClockForTesting([this] { return m_now; });
}

}  // namespace dbtest
