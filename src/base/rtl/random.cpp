#include "base/rtl/random.h"

const unsigned RANDOM_DEFAULT_SEED = 123459876;

void CRandom::Seed (unsigned seed) {
    if (!seed)
        seed = RANDOM_DEFAULT_SEED;
    m_seed = seed;
    m_state = seed;
}

unsigned CRandom::Get () {
    // state * 48271 mod (2^31 - 1) by Schrage's split, in wrapping 32-bit arithmetic.
    // A negative intermediate gets 2^31 rather than 2^31 - 1: stored sequences were
    // made that way, so it stays.
    unsigned x = m_state * 48271u - (m_state / 44488u) * 2147483647u;
    if ((int)x < 0)
        x += 0x80000000u;
    if (!x)
        x = RANDOM_DEFAULT_SEED;
    m_state = x;
    return x;
}

unsigned CRandom::GetRange (unsigned a, unsigned b) {
    return a + Get() % (b - a + 1);
}

float CRandom::GetFloat () {
    return (float)Get() * (1.0f / 2147483648.0f);
}
