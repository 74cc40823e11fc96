// The start check of a user's database and the recovery of a damaged one: a
// filled database damaged in each way a disk or a crash damages files is
// found damaged, and a recovery into a fresh copy of the empty database
// holds every row that can still be read from the damaged file, with its
// values, and nothing else.
#include "core/storage/databaserepair.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "core/storage/database.h"
#include "damageddatabase.h"
#include "programhome.h"
#include "testfiles.h"

namespace fs = std::filesystem;

namespace {

using qvtest::CDamageCase;
using qvtest::EDamage;

class DatabaseRepair : public testing::TestWithParam<CDamageCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.Ok());
        ASSERT_TRUE(qvtest::MakeShippedDatabase(m_template));
        ASSERT_TRUE(qvtest::MakeShippedDatabase(m_user));
        ASSERT_NO_FATAL_FAILURE(qvtest::FillDatabase(m_user));
        m_before = qvtest::AllRows(m_user);
        fs::copy_file(m_user, m_original);
    }

    testfiles::CTempDir m_tmp{"qv-repair"};
    std::string m_template = (m_tmp.Path() / "template.mdb").string();
    std::string m_user = (m_tmp.Path() / "KXClient.mdb").string();
    // The file before the damage: what a file without its header held.
    std::string m_original = (m_tmp.Path() / "original.mdb").string();
    qvtest::CTableRows m_before;
};

TEST_P(DatabaseRepair, TheDamageIsFoundAndEveryRowThatCanBeReadIsRecovered) {
    EXPECT_EQ(CheckDatabaseFile(m_user).state, EDatabaseState::Sound);
    ASSERT_NO_FATAL_FAILURE(qvtest::Damage(m_user, GetParam().damage));
    const CDatabaseCheck check = CheckDatabaseFile(m_user);
    EXPECT_EQ(check.state, EDatabaseState::Damaged) << check.reason;
    EXPECT_NE(check.reason.find(m_user), std::string::npos) << check.reason;

    qvtest::CTableRows readable = qvtest::ReadableRows(m_user, m_before, GetParam().damage);
    size_t lost = 0, total = 0;
    for (const auto& [table, rows] : m_before) {
        total += rows.size();
        lost += rows.size() - readable[table].size();
    }
    if (GetParam().damage != EDamage::Header) {
        EXPECT_GT(lost, 0u) << "the damage lost rows";
    }
    EXPECT_LT(lost, total / 2) << "most rows can still be read";

    const std::string kept = DamagedDatabaseName(m_user, CDateTime(2026, 12, 17, 14, 5, 12));
    EXPECT_EQ(fs::path(kept).filename(), "KXClient-damaged-20261217-140512.mdb");
    std::string error;
    ASSERT_TRUE(SetDamagedDatabaseAside(m_user, kept, error)) << error;
    EXPECT_FALSE(fs::exists(m_user));
    const auto keptSize = fs::file_size(kept);

    CRecoveredRows rows;
    ASSERT_TRUE(RecoverDatabase(kept, m_template, m_user, rows, error)) << error;
    EXPECT_EQ(fs::file_size(kept), keptSize) << "the damaged file is only read";
    EXPECT_EQ(CheckDatabaseFile(m_user).state, EDatabaseState::Sound);
    // Nothing but the new file (with SQLite's own companions), the kept
    // one and the empty database.
    for (const auto& leftover : fs::directory_iterator(m_tmp.Path()))
        EXPECT_TRUE((leftover.path().string().rfind(m_user, 0) == 0 &&
                     leftover.path().string().size() <= m_user.size() + 4) ||
                    leftover.path() == m_template || leftover.path() == m_original ||
                    leftover.path().string().rfind(kept, 0) == 0)
            << "left behind: " << leftover.path();

    const std::vector<std::string> missing = qvtest::MissingRows(m_user, readable);
    EXPECT_TRUE(missing.empty()) << "readable rows that did not come over: "
                                 << testing::PrintToString(missing);
    const std::vector<std::string> made =
        qvtest::RowsNotFrom(m_user, GetParam().damage == EDamage::Header ? m_original : kept);
    EXPECT_TRUE(made.empty()) << "rows the damaged file does not give: "
                              << testing::PrintToString(made);
    sqlite3* db = qvtest::OpenPlain(m_user, SQLITE_OPEN_READONLY);
    for (const char* table : qvtest::kTables)
        EXPECT_EQ(rows.Count(table),
                  qvtest::Scalar(db, std::string("SELECT count(*) FROM ") + table))
            << table;
    // Every kind of setting the program expects: the user's where it was
    // read, else the empty database's.
    EXPECT_EQ(qvtest::Scalar(db, "SELECT count(*) FROM tbl_Setting"), 4);
    // No id the old file gave out is given again.
    EXPECT_EQ(qvtest::Scalar(db, "SELECT seq FROM sqlite_sequence WHERE name='tbl_BlogItem'"),
              9000);
    sqlite3_close(db);
}

INSTANTIATE_TEST_SUITE_P(Damage, DatabaseRepair, testing::ValuesIn(qvtest::kDamageCases),
                         qvtest::DamageCaseName);

TEST(DatabaseCheck, AFileThatCannotBeOpenedIsNotCalledDamaged) {
    testfiles::CTempDir tmp("qv-check");
    const std::string missing = (tmp.Path() / "none.mdb").string();
    const CDatabaseCheck none = CheckDatabaseFile(missing);
    EXPECT_EQ(none.state, EDatabaseState::Unopenable);
    EXPECT_NE(none.reason.find("none.mdb"), std::string::npos);
    EXPECT_FALSE(fs::exists(missing)) << "nothing is made";

    // A file that is no database at all is damaged; its log goes aside with
    // it, and a second damaged file of the same second gets a name of its own.
    const std::string path = (tmp.Path() / "KXClient.mdb").string();
    testfiles::WriteText(path, std::string(8192, 'x'));
    testfiles::WriteText(path + "-wal", "log");
    EXPECT_EQ(CheckDatabaseFile(path).state, EDatabaseState::Damaged);
    const CDateTime when(2026, 1, 2, 3, 4, 5);
    const std::string kept = DamagedDatabaseName(path, when);
    std::string error;
    ASSERT_TRUE(SetDamagedDatabaseAside(path, kept, error)) << error;
    EXPECT_TRUE(fs::exists(kept + "-wal"));
    EXPECT_FALSE(fs::exists(path + "-wal")) << "no log left to be replayed into the next file";
    testfiles::WriteText(path, "again");
    EXPECT_EQ(fs::path(DamagedDatabaseName(path, when)).filename(),
              "KXClient-damaged-20260102-030405-2.mdb");
}

}  // namespace
