// Helpers of the import tests: a temporary reader folder with a fresh
// database, a contact source of the test's own, and the pass driven to its
// end as the dialog's timers drive it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files/installdir.h"
#include "core/storage/database.h"
#include "importer/contactsource.h"
#include "testfiles.h"

namespace importtest {

// <tmp>/reader/ with Data/KXClient.mdb made from the shipped schema and
// rows, and an empty PlugIn/; the program folder points there while it
// lives.
class CReaderFolder {
public:
    CReaderFolder() {
        dir = m_root.Path() / "reader";
        std::filesystem::create_directories(dir / "Data");
        std::filesystem::create_directories(dir / "PlugIn");
        const char* data = std::getenv("QV_TEST_DATA");
        const std::filesystem::path src =
            std::filesystem::path(data ? data : "tests") / ".." / "data";
        ok = m_root.Ok() && CreateDatabaseFile((dir / "Data" / "KXClient.mdb").string(),
                                               testfiles::ReadAll(src / "schema.sql"),
                                               testfiles::ReadAll(src / "settings.sql")) != FALSE;
        // The reader's folder is its user's folder too: the tool finds the
        // user's database made and opens it.
        SetInstallDir(dir.string());
        SetUserDir(dir.string());
    }
    ~CReaderFolder() {
        CloseDatabase();
        SetInstallDir("");
        SetUserDir("");
    }

private:
    testfiles::CTempDir m_root{"kestrin"};

public:
    std::filesystem::path dir;
    bool ok = false;
};

class CFakeSource : public IContactSource {
public:
    std::string me = "me@hotmail.com";
    std::vector<CContact> contacts;
    bool failAfter = false;  // the list breaks off after the contacts given
    std::vector<std::string> conversations;
    std::string GetMySigninName() override { return me; }
    BOOL GetContacts(std::vector<CContact>& out, std::string& error) override {
        out = contacts;
        if (failAfter) error = "broken";
        return failAfter ? FALSE : TRUE;
    }
    BOOL StartConversation(const std::string& name) override {
        conversations.push_back(name);
        return TRUE;
    }
};

}  // namespace importtest
