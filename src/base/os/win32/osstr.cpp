/*
 * Converts text between UTF-16 and the system's ANSI code page in two functions that mirror each
 * other. Each first asks Windows for the full size, terminator included, then converts straight
 * into the destination or, when the text does not fit, into a heap buffer of full size from which
 * it copies what fits. A source that cannot be converted gives an empty string and 0.
 */
#include <windows.h>
#include "base/os/win32/osstr.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"

unsigned OsWideToAnsi (char dest[], const wchar_t source[], unsigned destBytes) {
    unsigned destChars = destBytes;
    ASSERT(destChars != (unsigned)-1);
    ASSERT(dest != NULL);
    int needed = WideCharToMultiByte(CP_ACP, 0, source, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) {
        if (destChars)
            dest[0] = 0;
        return 0;
    }
    unsigned length = (unsigned)needed - 1;
    if (!destChars)
        return length;
    // length leaves out the terminator, so a text of exactly destChars bytes already takes the
    // cutting path.
    if (length < destChars) {
        WideCharToMultiByte(CP_ACP, 0, source, -1, dest, (int)destChars, nullptr, nullptr);
        return length;
    }
    // Cut: convert whole, keep what fits, never split a double-byte character.
    char * full = (char *)MEMALLOC(needed, 0);
    WideCharToMultiByte(CP_ACP, 0, source, -1, full, needed, nullptr, nullptr);
    unsigned keep = 0;
    while (keep < destChars - 1) {
        // With destBytes 4 there is room for 3 bytes: after two single-byte characters a
        // double-byte one would end at 4, so keep stops at 2.
        unsigned step = IsDBCSLeadByte((BYTE)full[keep]) ? 2 : 1;
        if (keep + step > destChars - 1)
            break;
        keep += step;
    }
    memcpy(dest, full, keep);
    dest[keep] = 0;
    MemFree(full);
    return destChars - 1;
}

unsigned OsAnsiToWide (wchar_t dest[], const char source[], unsigned destChars) {
    ASSERT(destChars != (unsigned)-1);
    ASSERT(dest != NULL);
    int needed = MultiByteToWideChar(CP_ACP, 0, source, -1, nullptr, 0);
    if (needed <= 0) {
        if (destChars)
            dest[0] = 0;
        return 0;
    }
    unsigned length = (unsigned)needed - 1;
    if (!destChars)
        return length;
    if (length < destChars) {
        MultiByteToWideChar(CP_ACP, 0, source, -1, dest, (int)destChars);
        return length;
    }
    wchar_t * full = (wchar_t *)MEMALLOC(needed * sizeof(wchar_t), 0);
    MultiByteToWideChar(CP_ACP, 0, source, -1, full, needed);
    memcpy(dest, full, (destChars - 1) * sizeof(wchar_t));
    dest[destChars - 1] = 0;
    MemFree(full);
    return destChars - 1;
}
