// A scoped lock on a recursive mutex that remembers who holds it. The name
// is kept for inspection in a debugger; the program never reads it.
#pragma once

#include <mutex>
#include <string>

class CNamedLock {
public:
    // Locks at once; the lock does not own the mutex.
    CNamedLock(std::recursive_mutex* cs, const char* name);
    virtual ~CNamedLock();
    CNamedLock(const CNamedLock&) = delete;
    CNamedLock& operator=(const CNamedLock&) = delete;

    void Lock();
    void Unlock();
    const std::string& GetName() const { return m_name; }

private:
    std::recursive_mutex* m_cs;
    std::string m_name;
    int m_depth = 0;  // Lock calls not yet undone by this object
};
