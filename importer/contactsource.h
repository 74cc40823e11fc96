// Where the tool's contacts come from. The messenger's own contact list is
// not reachable here, so a contact source reads what the messenger can
// export: its contact file (".ctt", an XML list of sign-in names) or a plain
// list with one address per line. Neither holds the user's own sign-in name;
// the dialog asks for it once and the tool remembers it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/wintypes.h"

// Messenger status values as the row images know them.
constexpr int MISTATUS_OFFLINE = 1;
constexpr int MISTATUS_ONLINE = 2;
constexpr int MISTATUS_INVISIBLE = 6;
constexpr int MISTATUS_BUSY = 10;
constexpr int MISTATUS_BE_RIGHT_BACK = 14;
constexpr int MISTATUS_IDLE = 18;
constexpr int MISTATUS_AWAY = 34;
constexpr int MISTATUS_ON_THE_PHONE = 50;
constexpr int MISTATUS_OUT_TO_LUNCH = 66;

struct CContact {
    std::string friendlyName;
    std::string signinName;  // an e-mail address
    int status = MISTATUS_OFFLINE;
};

class IContactSource {
public:
    virtual ~IContactSource() = default;
    // The signed-in user's own sign-in name; empty when there is none.
    virtual std::string GetMySigninName() = 0;
    // The contacts in list order. FALSE when the list cannot be had (error
    // says why); contacts read before a failure stay in the vector.
    virtual BOOL GetContacts(std::vector<CContact>& contacts, std::string& error) = 0;
    // Starts a conversation with the contact of that sign-in name. FALSE
    // when the source cannot (a file cannot hold a conversation).
    virtual BOOL StartConversation(const std::string& signinName) { return FALSE; }
};

// Contacts of a messenger contact file. The file holds sign-in names only:
// each contact's friendly name is its sign-in name and its status offline.
// The own sign-in name is given by the caller.
class CFileContactSource : public IContactSource {
public:
    CFileContactSource(std::string path, std::string mySigninName)
        : m_path(std::move(path)), m_mySigninName(std::move(mySigninName)) {}
    std::string GetMySigninName() override { return m_mySigninName; }
    BOOL GetContacts(std::vector<CContact>& contacts, std::string& error) override;

private:
    std::string m_path;
    std::string m_mySigninName;
};

// A file larger than this is no contact list.
constexpr size_t kMaxContactFileBytes = size_t{4} << 20;

// The contacts of a contact file's text: the XML form (every "contact"
// element of a "contactlist", its text the sign-in name) when the text is
// XML, else one address per line (blank lines and lines starting with '#'
// skipped). Only texts that look like an address (something@something, no
// blanks or control characters) count; duplicates are dropped, first kept.
// FALSE when the text is XML that does not parse, or holds no contactlist.
BOOL ParseContactFileText(const std::string& text, std::vector<CContact>& contacts);
// True for "local@domain" without blanks, control characters, '<', '>' or
// quotes, at most 320 bytes.
bool LooksLikeSigninName(const std::string& text);

// The own sign-in name the user gave last time, and remembering a new one
// (the current user's registry hive, key Software\Quorvel\Kestrin).
std::string LoadRememberedSigninName();
BOOL RememberSigninName(const std::string& name);
// The folder of the contact list loaded last, where the file chooser opens
// next time; empty when none is remembered or it is gone.
std::string LoadRememberedListFolder();
BOOL RememberListFolder(const std::string& folder);
