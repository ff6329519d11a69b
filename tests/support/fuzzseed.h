// The seed of a fuzz test: VD_FUZZ_SEED when set (decimal or 0x hex), so that a failing
// run can be repeated as it was, else a fresh random one. The test prints the seed it
// used. Header only, for test programs.
#pragma once
#include <cstdlib>
#include <random>

inline unsigned FuzzSeed () {
    const char * given = getenv("VD_FUZZ_SEED");
    return given ? (unsigned)strtoul(given, nullptr, 0) : (unsigned)std::random_device()();
}
