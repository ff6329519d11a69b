/*
 * Builds a Windows CRITICAL_SECTION in place inside the object's own bytes, so a CCritSect must
 * stay at one address and outlive every Enter and Leave on it.
 */
#include <windows.h>
#include "base/os/win32/oscritsect.h"

static CRITICAL_SECTION * Cs (unsigned char * storage) {
    return reinterpret_cast<CRITICAL_SECTION *>(storage);
}

CCritSect::CCritSect () {
    static_assert(sizeof(CRITICAL_SECTION) == sizeof(m_storage), "CCritSect storage out of step with CRITICAL_SECTION");
    InitializeCriticalSection(Cs(m_storage));
}

CCritSect::~CCritSect () {
    DeleteCriticalSection(Cs(m_storage));
}

void CCritSect::Enter () {
    EnterCriticalSection(Cs(m_storage));
}

void CCritSect::Leave () {
    LeaveCriticalSection(Cs(m_storage));
}
