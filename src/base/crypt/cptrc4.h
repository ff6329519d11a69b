// RC4 stream cipher state, kept by the key objects of the crypt module.
#pragma once
#include <cstdint>

struct Rc4State {
    uint8_t i;
    uint8_t j;
    uint8_t s[256];
};

// The standard key schedule; i and j start at 0. A key of at least one byte.
void Rc4Init (Rc4State * state, unsigned bytes, const void * data);
// dest = source XOR the next bytes of the key stream. dest may be source, or lie
// before it in the same buffer.
void Rc4Process (Rc4State * state, void * dest, unsigned bytes, const void * source);
