// A set of 32-bit ids with open addressing and linear probing, used to mark visited
// nodes and records already asked for. Not locked: one thread per set.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"

class CIdCache {
public:
    CIdCache () : m_count(0), m_mask(0), m_hasZero(false) {}

    // Sizes an empty set for about capacity ids (2 x capacity slots, rounded up to a
    // power of two); ignored while the set holds ids.
    void     Init (unsigned capacity);
    unsigned Add (uint32_t id);                              // 1 added, 0 already held
    void     AddArray (unsigned count, const uint32_t ids[]);
    unsigned Contains (uint32_t id) const;                   // 1 or 0
    void     Clear ();                                       // keeps the slots

    unsigned Count () const { return m_count; }
    unsigned Slots () const { return m_slots.Count(); }

private:
    unsigned Insert (uint32_t id);
    void     Rebuild (unsigned count, const uint32_t ids[]);

    unsigned         m_count;
    uint32_t         m_mask;
    bool             m_hasZero;   // 0 marks an empty slot, so id 0 is held here
    TArray<uint32_t> m_slots;
};
