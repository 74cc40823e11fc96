// One running copy per user: a lock on a file named by the executable's base
// name in the user's runtime folder. The system drops the lock when the
// process ends, however it ends.
#pragma once

#include <string>

#include "wintypes.h"

class CSingleInstance {
public:
    CSingleInstance() = default;
    ~CSingleInstance() { Release(); }
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // TRUE when this process now holds the lock of that name; FALSE when
    // another process holds it, or for a name that is not a plain file name.
    // Any failure but another holder sets error (when given): the lock file
    // cannot be had at all.
    BOOL Acquire(const std::string& name, std::string* error = nullptr);
    void Release();
    BOOL IsHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The lock file of a name: <runtime folder>/<name>.lock; empty when the
// name is not a plain file name or there is no safe runtime folder.
std::string GetInstanceLockPath(const std::string& name);

// The executable's base name (the file name of /proc/self/exe without an
// extension).
std::string GetExecutableBaseName();

// Asks the running copy to restore, show and raise its window that carries
// the property named as the lock is. TRUE when that copy found the window
// and took the request; FALSE when no copy answers or it has no such window
// yet, which reason (when given) tells.
BOOL RaiseRunningInstance(const std::string& name, DWORD timeoutMs = 3000,
                          std::string* reason = nullptr);

// The registered message ("QuorvelRaiseWindow") that the running copy sends
// to that window; the window raises itself and its last active popup.
UINT GetRaiseWindowMessage();
