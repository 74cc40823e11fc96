// A test's own program: a fresh temporary folder that the program takes as
// its program and user folder, with Data/KXClient.mdb made from the schema
// and the settings rows of data/ and opened as the program's connection.
// It holds a fresh settings object of the program for the code under test,
// and the folders and resources the application object would prepare.
// What a test leaves in the process-wide state is put back when it closes:
// the folders unset.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/app/appglobals.h"
#include "core/files/installdir.h"
#include "core/settings/settings.h"
#include "core/storage/database.h"
#include "testdatabase.h"
#include "testfiles.h"

namespace qvtest {

// The empty database the build ships, made at path (not opened); false, with
// the reason as a test failure, when it cannot be.
inline bool MakeShippedDatabase(const std::string& path) {
    const std::filesystem::path data = testfiles::TestData() / ".." / "data";
    const std::string schema = testfiles::ReadAll(data / "schema.sql");
    if (schema.empty()) {
        ADD_FAILURE() << "schema.sql not found; QV_TEST_DATA must be set";
        return false;
    }
    if (!CreateDatabaseFile(path, schema, testfiles::ReadAll(data / "settings.sql"))) {
        ADD_FAILURE() << "cannot make the database " << path;
        return false;
    }
    return true;
}

class CProgramHome {
public:
    explicit CProgramHome(const std::string& prefix = "qv-home") : m_tmp(prefix) {}
    ~CProgramHome() { Close(); }
    CProgramHome(const CProgramHome&) = delete;
    CProgramHome& operator=(const CProgramHome&) = delete;

    // The program's folders point here: Data/ and each of the folders named
    // are made, Data/KXClient.mdb is made and opened.
    bool Open(const std::vector<std::string>& folders = {}) {
        return Prepare(folders) && OpenMade();
    }
    // The same with the database made and left for the code under test to
    // open; Close closes it.
    bool Prepare(const std::vector<std::string>& folders = {}) {
        if (!m_tmp.Ok()) return false;
        std::filesystem::create_directories(Dir() / "Data");
        for (const std::string& f : folders) std::filesystem::create_directories(Dir() / f);
        PointProgramHere();
        return Make((Dir() / "Data" / "KXClient.mdb").string());
    }
    // Only the database, made and opened as name in the folder in place of
    // the one open; the program's folders stay where they are.
    bool OpenDatabaseOnly(const std::string& name = "KXClient.mdb") {
        return m_tmp.Ok() && Make((Dir() / name).string()) && OpenMade();
    }
    // The program's and the user's folder are this one until Close.
    void PointProgramHere() {
        SetInstallDir(Dir().string());
        SetUserDir(Dir().string());
        m_pointed = true;
    }
    // Ends what Open began, in the order the program ends: the connection,
    // then the folders. Closing twice does nothing.
    void Close() {
        if (m_open) CloseDatabase();
        m_open = false;
        if (m_pointed) {
            SetInstallDir("");
            SetUserDir("");
        }
        m_pointed = false;
    }

    const std::filesystem::path& Dir() const { return m_tmp.Path(); }
    const std::string& Database() const { return m_database; }
    // The settings of this program, as a start finds them before it reads
    // the rows.
    CProgramSettings& Settings() { return *m_settings; }
    const std::shared_ptr<CProgramSettings>& SharedSettings() const { return m_settings; }
    // The folders and resources of this program (none until a test sets
    // them), for a frame made here.
    CAppContext& App() { return *m_app; }
    const std::shared_ptr<CAppContext>& SharedApp() const { return m_app; }

private:
    bool Make(const std::string& path) {
        if (m_open) CloseDatabase();
        m_open = true;
        m_database = path;
        return MakeShippedDatabase(path);
    }
    bool OpenMade() {
        if (OpenDatabase(m_database)) return true;
        ADD_FAILURE() << "cannot open the database " << m_database;
        return false;
    }

    testfiles::CTempDir m_tmp;
    std::string m_database;
    std::shared_ptr<CProgramSettings> m_settings = std::make_shared<CProgramSettings>();
    std::shared_ptr<CAppContext> m_app = std::make_shared<CAppContext>();
    bool m_pointed = false, m_open = false;
};

}  // namespace qvtest
