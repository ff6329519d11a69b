// What the mesh adjacency and the mesh reduction share: a table from 64-bit keys to
// record numbers, sized once for the most records a call can hold.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "engine/model/mesh.h"

namespace IMesh {

// Open addressing with linear probing; removal shifts the following entries back, so
// no tombstones build up over a reduction's many removals. Capacity is fixed at Init:
// inserting past it asserts.
class CKeyTable {
public:
    static const int32_t NONE = -1;

    void Init (unsigned maxEntries) {
        unsigned slots = 16;
        while (slots < 2 * maxEntries)
            slots *= 2;
        m_keys.SetCount(slots);
        m_values.SetCount(slots);
        for (unsigned i = 0; i < slots; ++i)
            m_values[i] = NONE;
        m_mask = slots - 1;
        m_count = 0;
        m_max = maxEntries;
    }
    int32_t Find (uint64_t key) const {
        for (unsigned i = Slot(key);; i = (i + 1) & m_mask) {
            if (m_values.Ptr()[i] == NONE)
                return NONE;
            if (m_keys.Ptr()[i] == key)
                return m_values.Ptr()[i];
        }
    }
    // The key must not be present.
    void Insert (uint64_t key, int32_t value) {
        ASSERT(m_count < m_max && value != NONE);
        unsigned i = Slot(key);
        while (m_values.Ptr()[i] != NONE)
            i = (i + 1) & m_mask;
        m_keys.Ptr()[i] = key;
        m_values.Ptr()[i] = value;
        ++m_count;
    }
    void Remove (uint64_t key) {
        uint64_t * keys = m_keys.Ptr();
        int32_t * values = m_values.Ptr();
        unsigned i = Slot(key);
        while (keys[i] != key || values[i] == NONE) {
            ASSERT(values[i] != NONE);
            i = (i + 1) & m_mask;
        }
        // Shift back every following entry whose home slot does not lie after the hole.
        for (unsigned j = (i + 1) & m_mask; values[j] != NONE; j = (j + 1) & m_mask) {
            const unsigned home = Slot(keys[j]);
            if (((j - home) & m_mask) >= ((j - i) & m_mask)) {
                keys[i] = keys[j];
                values[i] = values[j];
                i = j;
            }
        }
        values[i] = NONE;
        --m_count;
    }
    unsigned Count () const { return m_count; }

private:
    unsigned Slot (uint64_t key) const {
        uint64_t h = key * 0x9E3779B97F4A7C15ull;
        return (unsigned)(h >> 32) & m_mask;
    }

    TArray<uint64_t> m_keys;
    TArray<int32_t>  m_values;
    unsigned         m_mask = 0;
    unsigned         m_count = 0;
    unsigned         m_max = 0;
};

} // namespace IMesh

// The vertex quadrics a reduction starts from (after constraint planes and shared
// positions), for the tests.
void MeshReduceQuadrics (uint32_t fvf, unsigned vertexCount, const void * vertices, unsigned indexCount,
    const uint16_t indices[], const MeshAdjacency & adjacency, float boundaryWeight, float seamWeight,
    TArray<MeshQuadric> * quadrics, TArray<MeshTexQuadric> * texQuadrics);
// The starting cost of the edge (a, b), which must exist, and the end it would remove.
float MeshReduceEdgeCost (uint32_t fvf, unsigned vertexCount, const void * vertices, unsigned indexCount,
    const uint16_t indices[], const MeshAdjacency & adjacency, float boundaryWeight, float seamWeight, uint16_t a,
    uint16_t b, uint16_t * removed);
