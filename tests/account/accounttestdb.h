// A fresh program database from the shipped schema in a temporary folder,
// opened as the program's connection, with the settings objects reset; and
// the account-server double with short transfer limits, so that a stalled
// reply ends within a couple of seconds.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "accountserver.h"
#include "core/settings/settings.h"
#include "core/storage/adorecordset.h"
#include "core/storage/database.h"
#include "core/transport/httptransport.h"
#include "testfiles.h"

namespace accounttest {

inline std::string ReadDataFile(const char* name) {
    const char* tests = std::getenv("QV_TEST_DATA");
    std::ifstream in(std::string(tests ? tests : "tests") + "/../data/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string QueryText(const std::string& sql, const CSqlParams& params = {}) {
    CAdoRecordset rs;
    EXPECT_TRUE(rs.Open("select (" + sql + ") as v", params)) << sql;
    std::string v;
    rs.GetString("v", &v);
    return v;
}

class AccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.Ok());
        const std::string schema = ReadDataFile("schema.sql");
        ASSERT_FALSE(schema.empty()) << "schema.sql not found; QV_TEST_DATA must be set";
        const std::string file = (m_tmp.Path() / "KXClient.mdb").string();
        ASSERT_TRUE(CreateDatabaseFile(file, schema, ReadDataFile("settings.sql")));
        ASSERT_TRUE(OpenDatabase(file));
        ResetSettings();
        g_NetworkSettings.SERVER = server.BaseUrl();
        CHttpTransportOptions o;
        o.connectTimeoutSeconds = 2;
        o.lowSpeedSeconds = 1;
        SetHttpTransportOptions(o);
    }
    void TearDown() override {
        server.ReleaseStalls();
        SetHttpTransportOptions(CHttpTransportOptions());
        ResetSettings();
        CloseDatabase();
    }
    static void ResetSettings() {
        CSettingsLock lock;
        g_NetworkSettings = CNetworkSettings();
        g_LogonSettings = CLogonSettings();
    }
    static std::string LogonRow() {
        return QueryText("select mysetting from tbl_Setting where mytype=?", {"_KX_LOGONSET"});
    }

    testfiles::CTempDir m_tmp{"qv_account"};
    // The message poll's date mark, as the application shares it.
    std::shared_ptr<CAdSettings> m_ad = std::make_shared<CAdSettings>();
    qvtest::CAccountServer server;
};

}  // namespace accounttest
