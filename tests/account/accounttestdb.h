// A fresh program database from the shipped schema in a temporary folder,
// opened as the program's connection, with fresh settings that point at
// the account-server double; and
// the account-server double with short transfer limits, so that a stalled
// reply ends within a couple of seconds.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "accountserver.h"
#include "core/settings/settings.h"
#include "core/storage/adorecordset.h"
#include "core/storage/database.h"
#include "core/transport/httptransport.h"
#include "programhome.h"
#include "testdatabase.h"

namespace accounttest {

inline std::string QueryText(const std::string& sql, const CSqlParams& params = {}) {
    CAdoRecordset rs(TestDatabase());
    EXPECT_TRUE(rs.Open("select (" + sql + ") as v", params)) << sql;
    std::string v;
    rs.GetString("v", &v);
    return v;
}

class AccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.OpenDatabaseOnly());
        m_settings.ChangeNetwork([this](CNetworkSettings& n) { n.SERVER = server.BaseUrl(); });
        CHttpTransportOptions o;
        o.connectTimeoutSeconds = 2;
        o.lowSpeedSeconds = 1;
        m_settings.Transport().SetOptions(o);
    }
    void TearDown() override {
        server.ReleaseStalls();
        m_home.Close();
    }
    static std::string LogonRow() {
        return QueryText("select mysetting from tbl_Setting where mytype=?", {"_KX_LOGONSET"});
    }

    // The server and proxy of the settings, as a request thread gets them.
    CNetworkSettings Net() const { return m_settings.Network(); }
    // The settings logged on as the account name with the identifier guid.
    void SetAccount(const std::string& name, const std::string& guid) {
        m_settings.ChangeLogon([&](CLogonSettings& l) {
            l.USERID = name;
            l.USERGUID = guid;
        });
    }

    qvtest::CProgramHome m_home{"qv_account"};
    // The program's settings the code under test is given; they outlive
    // every window a test makes.
    CProgramSettings& m_settings = m_home.Settings();
    qvtest::CAccountServer server;
};

}  // namespace accounttest
