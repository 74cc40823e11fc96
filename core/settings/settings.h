// The program's settings, filled at start-up from the tbl_Setting rows
// (_KX_BASESET, _KX_NETWORKSET, _KX_LOGONSET, _KX_ADSET) and written back by
// the dialogs that own them (CDataStore::Load...Settings,
// CDataStore::Save...Settings): three process-wide objects, and the message
// poll's date mark, which the application object owns and passes on.
//
// The objects are changed on the user-interface thread; a worker thread that
// reads them (the message poll, a request thread) takes a copy with the
// Copy...Settings functions (the mark: under the lock). Code that changes
// fields holds a CSettingsLock while it does, so a copy never sees a
// half-written text.
#pragma once

#include <mutex>
#include <string>

#include "core/dates/datetime.h"
#include "platform/wintypes.h"

class CBaseSettings {
public:
    virtual ~CBaseSettings() = default;

    int BLOGTIME = 30;  // refresh interval of feeds without their own, minutes
    int ITEMTIME = 5;   // time-out handed to the item documents, seconds
    int ISDELITEM = 1;  // ask before deleting items
    int ISSHOWSTYLE = 0;
    std::string FAVPATH;    // folder of saved favourite pages
    std::string MEDIAPATH;  // folder of downloaded media
};

class CNetworkSettings {
public:
    virtual ~CNetworkSettings() = default;

    std::string SERVER;  // account server base address, no trailing "/"
    std::string PROXYNAME;
    std::string PROXYPWD;  // kept in the Secret Service, never in the row
    int ISPROXY = 0;       // offer PROXYNAME/PROXYPWD to an authenticating proxy
};

class CLogonSettings {
public:
    virtual ~CLogonSettings() = default;

    std::string USERID;
    std::string USERPWD;   // kept (in the Secret Service) only with ISSAVEPWD
    std::string USERGUID;  // the log-on identifier; empty: logged off; kept as USERPWD
    std::string RSSNUM;    // feed count text of the last log-on reply; never stored
    int ISAUTOLOGON = 0;
    int ISSAVEPWD = 0;
};

// The mark of the message poll. The application object owns it and shares
// it with the message poll and the message viewer; both read and change it
// under a CSettingsLock.
class CAdSettings {
public:
    virtual ~CAdSettings() = default;

    // Publication time of the last server message shown.
    CDateTime LASTTIME = CDateTime::DefaultDate();
};

extern CBaseSettings g_BaseSettings;
extern CNetworkSettings g_NetworkSettings;
extern CLogonSettings g_LogonSettings;

// The lock of the four objects (recursive, so a holder may call the savers).
std::recursive_mutex& SettingsMutex();
class CSettingsLock {
public:
    CSettingsLock() : m_lock(SettingsMutex()) {}

private:
    std::lock_guard<std::recursive_mutex> m_lock;
};

CBaseSettings CopyBaseSettings();
CNetworkSettings CopyNetworkSettings();
CLogonSettings CopyLogonSettings();

// Start-up step of the application object, after the database is open: the
// password key setting, then the four settings rows (the secrets from the
// Secret Service; the message mark into ad); secrets an older row still
// holds are moved out of it. A row that is missing or broken leaves its
// object at its defaults. TRUE when all four loaded.
BOOL LoadProgramSettings(CAdSettings& ad);
