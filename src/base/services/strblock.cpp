/*
 * Walks blocks of zero-terminated strings, one template serving both the wide and the narrow
 * version, and copies arrays of 32-bit words.
 */
#include "base/services/strblock.h"
#include "base/rtl/err.h"

template <class T>
static const T * BlockNext (const T ** cursor, const T * end) {
    ASSERT(cursor);
    const T * start = *cursor;
    for (const T * p = start; p < end; ++p) {
        if (!*p) {
            *cursor = p + 1;
            return start;
        }
    }
    // A cursor already at end lands here too, so a loop that runs until null stops after the last
    // string.
    return nullptr;
}

const wchar_t * StrBlockNext (const wchar_t ** cursor, const wchar_t * end) {
    return BlockNext(cursor, end);
}

const char * StrBlockNextA (const char ** cursor, const char * end) {
    return BlockNext(cursor, end);
}

void MemCopyU32 (uint32_t * dest, const uint32_t * source, unsigned count) {
    ASSERT((dest && source) || !count);
    for (unsigned i = 0; i < count; ++i)
        dest[i] = source[i];
}
