#include "feeds/namedlock.h"

CNamedLock::CNamedLock(std::recursive_mutex* cs, const char* name)
    : m_cs(cs), m_name(name ? name : "") {
    Lock();
}

CNamedLock::~CNamedLock() {
    // Whatever this object still holds is given back, so an early return
    // after a manual Lock cannot leave the mutex taken.
    while (m_depth > 0) Unlock();
}

void CNamedLock::Lock() {
    if (!m_cs) return;
    m_cs->lock();
    ++m_depth;
}

void CNamedLock::Unlock() {
    if (!m_cs || m_depth == 0) return;
    --m_depth;
    m_cs->unlock();
}
