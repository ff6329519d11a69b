// Data placed so that it ends where an inaccessible page begins: a read or write one
// unit past it faults at once instead of passing unnoticed.
#pragma once
#include <windows.h>
#include <cstring>

class CPageEndBuffer {
public:
    explicit CPageEndBuffer (size_t capacityBytes) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        m_page  = info.dwPageSize;
        m_bytes = (capacityBytes + m_page - 1) / m_page * m_page;
        m_base  = (unsigned char *)VirtualAlloc(nullptr, m_bytes + m_page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        DWORD previous;
        VirtualProtect(m_base + m_bytes, m_page, PAGE_NOACCESS, &previous);
    }
    ~CPageEndBuffer () { VirtualFree(m_base, 0, MEM_RELEASE); }
    CPageEndBuffer (const CPageEndBuffer &) = delete;
    CPageEndBuffer & operator= (const CPageEndBuffer &) = delete;

    // Copies count elements so that the last is the last accessible one.
    template <class T>
    T * Place (const T * data, size_t count) {
        T * at = (T *)(m_base + m_bytes) - count;
        if (count)
            memcpy(at, data, count * sizeof(T));
        return at;
    }

private:
    unsigned char * m_base;
    size_t          m_bytes;
    size_t          m_page;
};
