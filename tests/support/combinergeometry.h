// Geometry for the model transform combiner described in a test: per group its world
// transform indexes, and per group a bound (by default one made up from the group's
// number). Header only, for test programs.
#pragma once

#include <cstdint>
#include <vector>
#include "engine/gr/grcombiner.h"

typedef std::vector<std::vector<uint32_t>> CombinerGroups;     // per group its world transform indexes

class CTestGeometry : public CGrCombinerGeometry {
public:
    explicit CTestGeometry (const CombinerGroups & groups, bool dynamic = false,
                            const std::vector<GrBound> & bounds = std::vector<GrBound>())
        : m_dynamic(dynamic), m_slots(0), m_bounds(bounds) {
        for (const std::vector<uint32_t> & group : groups) {
            m_counts.push_back((uint32_t)group.size());
            for (uint32_t index : group) {
                m_indexes.push_back(index);
                m_slots = index + 1 > m_slots ? index + 1 : m_slots;
            }
        }
        for (size_t g = m_bounds.size(); g < groups.size(); ++g) {
            const float k = (float)g;
            m_bounds.push_back({ { k, 2 * k, -k }, 1 + k, { 0.5f, 0.5f + k * 0.5f, 0.25f } });
        }
        m_current = bounds.empty() ? GrBound{ { 0, 0, 0 }, 1, { 0.5f, 0.5f, 0.5f } } : bounds[0];
    }
    bool     IsDynamic () const override { return m_dynamic; }
    unsigned GetGroupCount () const override { return (unsigned)m_counts.size(); }
    unsigned GetTransformSlotCount () const override { return m_slots; }
    void     GetGroupTransforms (const uint32_t ** counts, const uint32_t ** indexes) const override {
        *counts = m_counts.data();
        *indexes = m_indexes.data();
    }
    void     CalcGroupBounds (GrBound bounds[]) const override {
        for (size_t i = 0; i < m_bounds.size(); ++i)
            bounds[i] = m_bounds[i];
    }
    void     GetCurrentBound (GrBound * bound) const override { *bound = m_current; }

    bool                  m_dynamic;
    unsigned              m_slots;
    std::vector<uint32_t> m_counts;
    std::vector<uint32_t> m_indexes;
    std::vector<GrBound>  m_bounds;
    GrBound               m_current;
};
