#include "core/settings/settings.h"

#include "core/storage/datastore.h"
#include "core/settings/passwordcipher.h"
#include "platform/debugchecks.h"

CBaseSettings g_BaseSettings;
CNetworkSettings g_NetworkSettings;
CLogonSettings g_LogonSettings;
CAdSettings g_AdSettings;

std::recursive_mutex& SettingsMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

CBaseSettings CopyBaseSettings() {
    CSettingsLock lock;
    return g_BaseSettings;
}

CNetworkSettings CopyNetworkSettings() {
    CSettingsLock lock;
    return g_NetworkSettings;
}

CLogonSettings CopyLogonSettings() {
    CSettingsLock lock;
    return g_LogonSettings;
}

CAdSettings CopyAdSettings() {
    CSettingsLock lock;
    return g_AdSettings;
}

BOOL LoadProgramSettings() {
    QV_UI_THREAD_ONLY("LoadProgramSettings");
    LoadPasswordKey();
    BOOL base = CDataStore::LoadBaseSettings(g_BaseSettings);
    BOOL network = CDataStore::LoadNetworkSettings(g_NetworkSettings);
    BOOL logon = CDataStore::LoadLogonSettings(g_LogonSettings);
    BOOL ad = CDataStore::LoadAdSettings(g_AdSettings);
    return base && network && logon && ad ? TRUE : FALSE;
}
