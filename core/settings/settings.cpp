#include "core/settings/settings.h"

#include "core/settings/passwordcipher.h"
#include "core/storage/datastore.h"
#include "platform/debugchecks.h"
#include "platform/log.h"

BOOL LoadProgramSettings(CProgramSettings& settings) {
    QV_UI_THREAD_ONLY("LoadProgramSettings");
    LoadPasswordKey();
    CBaseSettings base = settings.Base();
    CNetworkSettings network = settings.Network();
    CLogonSettings logon = settings.Logon();
    CAdSettings ad = settings.Ad();
    const BOOL baseLoaded = CDataStore::LoadBaseSettings(base);
    const BOOL networkLoaded = CDataStore::LoadNetworkSettings(network);
    const BOOL logonLoaded = CDataStore::LoadLogonSettings(logon);
    const BOOL adLoaded = CDataStore::LoadAdSettings(ad);
    settings.SetBase(base);
    settings.SetNetwork(network);
    settings.SetLogon(logon);
    settings.SetAd(ad);
    // Secrets that an earlier version kept ciphered in the rows go to the
    // Secret Service now, and leave the database.
    if (networkLoaded && logonLoaded && !CDataStore::MoveSecretsOutOfRows(network, logon))
        LogError("the stored passwords could not be cleared from the settings rows");
    return baseLoaded && networkLoaded && logonLoaded && adLoaded ? TRUE : FALSE;
}
