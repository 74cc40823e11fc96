// The program's settings, filled at start-up from the tbl_Setting rows
// (_KX_BASESET, _KX_NETWORKSET, _KX_LOGONSET, _KX_ADSET) and written back by
// the dialogs that own them (CDataStore::Load...Settings,
// CDataStore::Save...Settings). The application object owns one
// CProgramSettings and passes it to the windows and workers that read or
// change it; nothing else holds the live values.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/dates/datetime.h"
#include "core/transport/httpnetwork.h"
#include "platform/wintypes.h"

class CDataStore;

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

    // The live network of the profile (never stored): its transfer options
    // and offline switch. Every copy a CProgramSettings gives out refers to
    // the one it owns; network settings made anywhere else have their own.
    std::shared_ptr<CHttpNetwork> transport = std::make_shared<CHttpNetwork>();
    CHttpNetwork& Transport() const { return *transport; }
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

// The mark of the message poll, one per account: the publication time of
// the last server message shown to it, and which messages of that very
// second it was shown. The server lists what is published after the time
// the poll sends, so a message of the same second that was not shown yet
// (the viewer closed before it, or it came later in that second) must be
// asked for again.
struct CMessageMark {
    CDateTime time = CDateTime::DefaultDate();
    std::vector<int> shownIds;  // messages shown that were published at `time`

    // The date the poll sends: a second before the mark once messages of
    // its second were shown (they are left out of the answer, ShownAlready).
    CDateTime PollDate() const;
    bool ShownAlready(int id) const;
    // A message shown: a later one moves the mark, one of the same second
    // joins the shown ones, an older one changes nothing.
    void Shown(const CDateTime& published, int id);
};

class CAdSettings {
public:
    virtual ~CAdSettings() = default;

    // Publication time of the last server message shown to USERID, the
    // account the stored row belongs to (a row of an earlier version names
    // none: it is the account that was logged on, LoadProgramSettings).
    CDateTime LASTTIME = CDateTime::DefaultDate();
    std::string USERID;
    std::vector<int> SHOWN;  // LASTTIME's shown messages (CMessageMark)
    // The marks of the other accounts, by account name in lower case.
    std::map<std::string, CMessageMark> OTHERS;

    // The account's mark (any letter case); a new account's is the default.
    CMessageMark MarkOf(const std::string& account) const;
    void SetMark(const std::string& account, const CMessageMark& mark);
};

// The four settings objects of a running program under one lock. They are
// changed on the user-interface thread; a worker thread that reads them (the
// message poll, a request thread) takes a copy. Every change goes through a
// Change... call, so a copy never sees a half-written text.
class CProgramSettings {
public:
    CProgramSettings() = default;
    CProgramSettings(const CProgramSettings&) = delete;
    CProgramSettings& operator=(const CProgramSettings&) = delete;

    CBaseSettings Base() const { return Read(m_base); }
    CNetworkSettings Network() const { return Read(m_network); }
    CLogonSettings Logon() const { return Read(m_logon); }
    CAdSettings Ad() const { return Read(m_ad); }

    // Runs change(object&) on the live object under the lock and gives back
    // what it returns. change must not block on another thread: it holds up
    // every reader (save a copy after the change, not inside it). It may call
    // this object again (the lock is recursive): a change of two objects
    // nested in one another is one step for every copy, PollCopy's too.
    template <class F>
    decltype(auto) ChangeBase(F&& change) {
        return Change(m_base, std::forward<F>(change));
    }
    template <class F>
    decltype(auto) ChangeNetwork(F&& change) {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        const CKeepTransport keep{m_network, m_transport};
        return Change(m_network, std::forward<F>(change));
    }
    template <class F>
    decltype(auto) ChangeLogon(F&& change) {
        return Change(m_logon, std::forward<F>(change));
    }
    template <class F>
    decltype(auto) ChangeAd(F&& change) {
        return Change(m_ad, std::forward<F>(change));
    }

    void SetBase(const CBaseSettings& s) { Write(m_base, s); }
    // Keeps the profile's network (CNetworkSettings::transport).
    void SetNetwork(const CNetworkSettings& s) {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_network = s;
        m_network.transport = m_transport;
    }
    void SetLogon(const CLogonSettings& s) { Write(m_logon, s); }
    void SetAd(const CAdSettings& s) { Write(m_ad, s); }

    // What the message poll needs, taken together so the three agree.
    struct CPollCopy {
        CNetworkSettings network;
        CLogonSettings logon;
        CAdSettings ad;
    };
    CPollCopy PollCopy() const {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        return {m_network, m_logon, m_ad};
    }

    // The network of this profile (CNetworkSettings::transport of every
    // copy): its transfer options and offline switch.
    CHttpNetwork& Transport() const { return *m_transport; }

private:
    // A change of the network settings keeps the profile's network, whatever
    // the change assigns.
    struct CKeepTransport {
        CNetworkSettings& network;
        const std::shared_ptr<CHttpNetwork>& transport;
        ~CKeepTransport() { network.transport = transport; }
    };

    template <class T>
    T Read(const T& object) const {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        return object;
    }
    template <class T>
    void Write(T& object, const T& value) {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        object = value;
    }
    template <class T, class F>
    decltype(auto) Change(T& object, F&& change) {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        return std::forward<F>(change)(object);
    }

    mutable std::recursive_mutex m_mutex;
    CBaseSettings m_base;
    CNetworkSettings m_network;
    const std::shared_ptr<CHttpNetwork> m_transport = m_network.transport;
    CLogonSettings m_logon;
    CAdSettings m_ad;
};

// Start-up step of the application object, after the database is open: the
// password key setting, then the four settings rows of the store into
// settings (the secrets from the Secret Service); secrets an older row still
// holds are moved out of it. A row that is missing or broken leaves its
// object as it was. TRUE when all four loaded.
BOOL LoadProgramSettings(CDataStore& store, CProgramSettings& settings);
