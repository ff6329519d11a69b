// Little-endian values of map chunks read through a cursor that never passes the end:
// the caller checks Fits before a Read, and a Read that does not fit asserts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "base/rtl/err.h"

class CMsReader {
public:
    CMsReader (const void * data, unsigned bytes) : at((const uint8_t *)data), end(at + bytes) {}
    size_t Left () const { return (size_t)(end - at); }
    bool   Fits (uint64_t bytes) const { return bytes <= Left(); }
    template <class T>
    T Read () {
        T value;
        ASSERT(Fits(sizeof(value)));
        memcpy(&value, at, sizeof(value));
        at += sizeof(value);
        return value;
    }

    const uint8_t * at;
    const uint8_t * end;
};
