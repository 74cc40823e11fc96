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
#include "programhome.h"
#include "testfiles.h"

namespace importtest {

// A reader's folder with Data/KXClient.mdb made from the shipped schema and
// rows, and an empty PlugIn/; the program folder points there while it
// lives. The reader's folder is its user's folder too: the tool finds the
// user's database made and opens it.
class CReaderFolder {
public:
    CReaderFolder() : dir(m_home.Dir()), ok(m_home.Prepare({"PlugIn"})) {}

private:
    qvtest::CProgramHome m_home{"kestrin"};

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
