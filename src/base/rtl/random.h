// Random numbers. The context generator lives in the current property context (each
// event context has its own; threads without one share a static record). CRandom is a
// private generator whose sequence for a given seed never changes: stored seeds rely
// on it.
#pragma once

// Context generator: two 16-bit multiply-with-carry generators.
void     RandSeed (unsigned low, unsigned high);    // a zero word takes its default
unsigned RandGet ();
unsigned RandRange (unsigned a, unsigned b);        // [a, b); the caller ensures b > a
float    RandFloat ();                              // [0, 1)
float    RandFloatRange (float a, float b);         // a + RandFloat() * (b - a)

// Park-Miller, multiplier 48271, with Schrage's split.
class CRandom {
public:
    CRandom () { Seed(0); }
    explicit CRandom (unsigned seed) { Seed(seed); }

    void     Seed (unsigned seed);                  // 0 stands for 123459876
    unsigned Get ();                                // 1 .. 2^31 - 1
    unsigned GetRange (unsigned a, unsigned b);     // [a, b]; b - a + 1 must not be 0
    float    GetFloat ();                           // [0, 1]

private:
    unsigned m_seed;
    unsigned m_state;
};
