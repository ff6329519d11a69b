// RC4: the standard key schedule and generator, all arithmetic modulo 256.
#include "base/crypt/cptrc4.h"
#include "base/rtl/err.h"

// Shuffles the numbers 0..255 under a key, then walks that table to make one key stream byte per
// data byte. Rc4Init must come before Rc4Process, which swaps entries as it goes and stores i and
// j back at the end, so a message split over several calls comes out as it would in one.
void Rc4Init (Rc4State * state, unsigned bytes, const void * data) {
    ASSERT(state);
    ASSERT(bytes);
    ASSERT(data);
    const uint8_t * key = (const uint8_t *)data;
    uint8_t * s = state->s;
    for (unsigned i = 0; i < 256; ++i)
        s[i] = (uint8_t)i;
    uint8_t j = 0;
    unsigned index1 = 0;
    for (unsigned i = 0; i < 256; ++i) {
        ASSERT(index1 < bytes);
        uint8_t t = s[i];
        j = (uint8_t)(j + t + key[index1]);
        s[i] = s[j];
        s[j] = t;
        if (++index1 == bytes)
            index1 = 0;
    }
    state->i = 0;
    state->j = 0;
}

void Rc4Process (Rc4State * state, void * dest, unsigned bytes, const void * source) {
    ASSERT(state);
    ASSERT((dest && source) || !bytes);
    const uint8_t * src = (const uint8_t *)source;
    uint8_t * dst = (uint8_t *)dest;
    uint8_t * s = state->s;
    uint8_t i = state->i;
    uint8_t j = state->j;
    for (unsigned n = 0; n < bytes; ++n) {
        i = (uint8_t)(i + 1);
        uint8_t si = s[i];
        j = (uint8_t)(j + si);
        uint8_t sj = s[j];
        s[i] = sj;
        s[j] = si;
        // Source byte n is read just before dest byte n is written, so dest may trail the source
        // but not run ahead of it.
        dst[n] = src[n] ^ s[(uint8_t)(si + sj)];
    }
    state->i = i;
    state->j = j;
}
