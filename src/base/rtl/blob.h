// Versioned binary blocks (such as a stored preference block) brought up to the
// current version through a chain of upgrade procedures.
#pragma once
#include <cstdint>

template <class T> class TArray;

// Upgrades a blob of version v (bytes, data) into outArray as version v + 1; non-zero on
// success. user is passed through.
typedef int (* BlobUpgradeProc) (unsigned bytes, const void * data, void * user, TArray<uint8_t> * outArray);

// Runs procedures[v] for v from fromVersion while v < toVersion, stopping at a null
// entry or a failure. out receives the last blob reached (the input itself when no
// step succeeded); returns its version. data must not lie inside out.
unsigned BlobUpgrade (unsigned bytes, const void * data, unsigned fromVersion, unsigned toVersion,
    const BlobUpgradeProc procedures[], void * user, TArray<uint8_t> * out);
