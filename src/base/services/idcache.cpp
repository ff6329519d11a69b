// Id set: a flat power-of-two table probed linearly from id & mask. The table is
// rebuilt at twice the ids before it passes two thirds full.
#include "base/services/idcache.h"
#include <cstring>
#include "base/rtl/err.h"

// Smallest power of two not below n: 5 gives 1 << (32 - 29) = 8, and 8 stays 8 because n - 1 is
// used. 0 and 1 return early, as __builtin_clz(0) is undefined.
static unsigned RoundUpPow2 (unsigned n) {
    if (n <= 1)
        return n;
    ASSERT(n <= 0x80000000u);
    return 1u << (32 - __builtin_clz(n - 1));
}

void CIdCache::Init (unsigned capacity) {
    if (m_count)
        return;
    unsigned slots = RoundUpPow2(2 * capacity);
    m_slots.SetAllocCount(slots, slots);
    if (slots)
        memset(m_slots.Ptr(), 0, slots * sizeof(uint32_t));
    // With no slots the mask becomes all ones. Contains returns before using it while the set is
    // empty, and AddArray rebuilds before inserting.
    m_mask = slots - 1;
}

unsigned CIdCache::Insert (uint32_t id) {
    if (!id) {
        if (m_hasZero)
            return 0;
        m_hasZero = true;
        ++m_count;
        return 1;
    }
    // This never grows the table, so AddArray and Rebuild make room before they call it.
    ASSERT(m_slots.Count());
    uint32_t * slots = m_slots.Ptr();
    unsigned start = id & m_mask;
    unsigned index = start;
    for (;;) {
        if (slots[index] == id)
            return 0;
        if (!slots[index]) {
            slots[index] = id;
            ++m_count;
            return 1;
        }
        index = (index + 1) & m_mask;
        ASSERT(index != start);
    }
}

// The held ids are copied out first because the slots are then reset for the new size. Id 0 has no
// slot: its flag survives the reset, and m_count restarts at 1 to include it.
void CIdCache::Rebuild (unsigned count, const uint32_t ids[]) {
    // Held ids first, in slot order, then the new ones; duplicates count once.
    TArray<uint32_t> all;
    for (unsigned i = 0; i < m_slots.Count(); ++i) {
        if (m_slots[i])
            all.Add(m_slots[i]);
    }
    all.AddRange(ids, count);
    unsigned held = m_count;
    bool hasZero = m_hasZero;

    unsigned slots = RoundUpPow2(2 * (held + count));
    m_slots.SetAllocCount(slots, slots);
    memset(m_slots.Ptr(), 0, slots * sizeof(uint32_t));
    m_mask = slots - 1;
    m_count = hasZero ? 1 : 0;
    for (unsigned i = 0; i < all.Count(); ++i)
        Insert(all[i]);
}

unsigned CIdCache::Add (uint32_t id) {
    if (Contains(id))
        return 0;
    AddArray(1, &id);
    return 1;
}

void CIdCache::AddArray (unsigned count, const uint32_t ids[]) {
    ASSERT(ids || !count);
    // With 16 slots, 10 ids pass (30 < 32) and 11 cause a rebuild to 32 slots. Duplicates are
    // counted here too, so a rebuild can come earlier than the distinct ids require.
    if ((uint64_t)(m_count + count) * 3 < (uint64_t)m_slots.Count() * 2) {
        for (unsigned i = 0; i < count; ++i)
            Insert(ids[i]);
    }
    else {
        Rebuild(count, ids);
    }
}

unsigned CIdCache::Contains (uint32_t id) const {
    if (!m_count)
        return 0;
    if (!id)
        return m_hasZero ? 1 : 0;
    const uint32_t * slots = m_slots.Ptr();
    unsigned start = id & m_mask;
    unsigned index = start;
    do {
        if (slots[index] == id)
            return 1;
        // An empty slot ends the chain, which holds because ids are not removed singly, only by
        // Clear.
        if (!slots[index])
            return 0;
        index = (index + 1) & m_mask;
    } while (index != start);
    return 0;
}

void CIdCache::Clear () {
    if (m_slots.Count())
        memset(m_slots.Ptr(), 0, m_slots.Count() * sizeof(uint32_t));
    m_count = 0;
    m_hasZero = false;
}
