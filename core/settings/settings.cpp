#include "core/settings/settings.h"

#include "core/settings/passwordcipher.h"
#include "core/storage/datastore.h"
#include "platform/debugchecks.h"
#include "platform/log.h"

CBaseSettings g_BaseSettings;
CNetworkSettings g_NetworkSettings;
CLogonSettings g_LogonSettings;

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

BOOL LoadProgramSettings(CAdSettings& ad) {
    QV_UI_THREAD_ONLY("LoadProgramSettings");
    LoadPasswordKey();
    BOOL base = CDataStore::LoadBaseSettings(g_BaseSettings);
    BOOL network = CDataStore::LoadNetworkSettings(g_NetworkSettings);
    BOOL logon = CDataStore::LoadLogonSettings(g_LogonSettings);
    BOOL adLoaded = CDataStore::LoadAdSettings(ad);
    // Secrets that an earlier version kept ciphered in the rows go to the
    // Secret Service now, and leave the database.
    if (network && logon && !CDataStore::MoveSecretsOutOfRows(g_NetworkSettings, g_LogonSettings))
        LogError("the stored passwords could not be cleared from the settings rows");
    return base && network && logon && adLoaded ? TRUE : FALSE;
}
