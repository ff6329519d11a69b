// A buffer whose last byte is followed by an inaccessible page: reading or writing
// past the bytes placed at its end faults at once. Header only, for test programs.
#pragma once
#include <windows.h>
#include <cstdint>
#include <cstring>

class CPageEndBuffer {
public:
    explicit CPageEndBuffer (size_t capacity) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        m_page  = info.dwPageSize;
        m_bytes = (capacity + m_page - 1) / m_page * m_page;
        m_base  = (uint8_t *)VirtualAlloc(nullptr, m_bytes + m_page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        DWORD previous;
        VirtualProtect(m_base + m_bytes, m_page, PAGE_NOACCESS, &previous);
    }
    ~CPageEndBuffer () { VirtualFree(m_base, 0, MEM_RELEASE); }
    CPageEndBuffer (const CPageEndBuffer &) = delete;
    CPageEndBuffer & operator= (const CPageEndBuffer &) = delete;

    // The last n writable bytes.
    uint8_t * Tail (size_t n) { return m_base + m_bytes - n; }

    // Places data so that its last byte is the last accessible one.
    const uint8_t * Place (const uint8_t * data, size_t n) {
        uint8_t * at = m_base + m_bytes - n;
        if (n)
            memcpy(at, data, n);
        return at;
    }

private:
    uint8_t * m_base;
    size_t    m_bytes;
    size_t    m_page;
};
