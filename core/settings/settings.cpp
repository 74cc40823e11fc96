#include "core/settings/settings.h"

#include <algorithm>

#include "core/settings/passwordcipher.h"
#include "core/storage/datastore.h"
#include "core/text/texthelpers.h"
#include "platform/debugchecks.h"
#include "platform/log.h"

BOOL LoadProgramSettings(CDataStore& store, CProgramSettings& settings) {
    QV_UI_THREAD_ONLY("LoadProgramSettings");
    LoadPasswordKey();
    CBaseSettings base = settings.Base();
    CNetworkSettings network = settings.Network();
    CLogonSettings logon = settings.Logon();
    CAdSettings ad = settings.Ad();
    const BOOL baseLoaded = store.LoadBaseSettings(base);
    const BOOL networkLoaded = store.LoadNetworkSettings(network);
    const BOOL logonLoaded = store.LoadLogonSettings(logon);
    const BOOL adLoaded = store.LoadAdSettings(ad);
    settings.SetBase(base);
    settings.SetNetwork(network);
    settings.SetLogon(logon);
    // The poll's mark of a row from before the marks were kept per account
    // belongs to the account that was logged on.
    if (ad.USERID.empty()) ad.USERID = logon.USERID;
    settings.SetAd(ad);
    // Secrets that an earlier version kept ciphered in the rows go to the
    // Secret Service now, and leave the database.
    if (networkLoaded && logonLoaded && !store.MoveSecretsOutOfRows(network, logon))
        LogError("the stored passwords could not be cleared from the settings rows");
    return baseLoaded && networkLoaded && logonLoaded && adLoaded ? TRUE : FALSE;
}

namespace {

// Account names compare as the database compares them.
std::string AccountKey(const std::string& account) {
    return AsciiLowerCase(account);
}

}  // namespace

CDateTime CMessageMark::PollDate() const {
    return shownIds.empty() ? time : time.AddSeconds(-1);
}

bool CMessageMark::ShownAlready(int id) const {
    return std::find(shownIds.begin(), shownIds.end(), id) != shownIds.end();
}

void CMessageMark::Shown(const CDateTime& published, int id) {
    if (!published.IsValid() || published < time) return;
    if (time < published) {
        time = published;
        shownIds.clear();
    }
    // A message without its id cannot be told apart when it is listed again.
    if (id > 0 && !ShownAlready(id)) shownIds.push_back(id);
}

CMessageMark CAdSettings::MarkOf(const std::string& account) const {
    if (USERID.empty() || AccountKey(USERID) == AccountKey(account)) return {LASTTIME, SHOWN};
    const auto other = OTHERS.find(AccountKey(account));
    return other == OTHERS.end() ? CMessageMark() : other->second;
}

void CAdSettings::SetMark(const std::string& account, const CMessageMark& mark) {
    if (USERID.empty()) USERID = account;
    if (AccountKey(USERID) == AccountKey(account)) {
        LASTTIME = mark.time;
        SHOWN = mark.shownIds;
    } else {
        OTHERS[AccountKey(account)] = mark;
    }
}
