// Private to the graphics core and its tests: the streak object behind HGrStreak.
#pragma once
#include <cstdint>
#include "engine/gr/greffectlocal.h"
#include "engine/gr/grstreak.h"
#include "base/rtl/array.h"

// Holds the state of streak trails: a streak owns emitters, and each emitter keeps its
// cross-sections in a ring from oldest to newest. UpdateEmitter changes the ring and the shared
// total, from which the vertex count is taken. OutputVertices then reads the rings through At, so
// buffers must be sized after the last update.
struct GrStreakDrop {
    MathVec3 a;
    MathVec3 b;
    MathVec3 velocityA;
    MathVec3 velocityB;
    float    life;          // 1 when dropped, falling to 0
    float    texture;       // texture position
};

struct GrStreakEmitter {
    uint32_t             color = 0xFFFFFFFF;
    float                timer = 0;
    float                dropPeriod = 0;
    // Nonzero until the first update has set the point history.
    uint32_t             first = 1;
    uint32_t             flags = 0;
    // The points two updates back; with currentA and currentB they shape the curve on which new
    // drops are placed.
    MathVec3             previousA = {}, previousB = {};
    MathVec3             currentA = {}, currentB = {};
    float                lifetime = 0;
    GrEffectBox          box;
    uint32_t             capacity = 0;
    uint32_t             count = 0;
    TArray<GrStreakDrop> drops;         // ring of capacity
    uint32_t             head = 0;      // the oldest drop
    float                textureScale = 1;
    float                textureClock = 0;

    // i counts from the oldest drop and must be below count; capacity must not be 0.
    GrStreakDrop & At (uint32_t i) { return drops[(head + i) % capacity]; }
    const GrStreakDrop & At (uint32_t i) const { return drops[(head + i) % capacity]; }
};

class CIGrStreak : public CIGrDynamicGeometry {
public:
    explicit CIGrStreak (uint32_t transformIndex) : CIGrDynamicGeometry(transformIndex) {}
    ~CIGrStreak () override;

    uint32_t GetVertexFvf () const override { return GR_EFFECT_FVF; }
    void     OutputVertices (uint32_t vertexCount, void * vertices, uint32_t fvf, uint32_t indexCount,
        uint16_t * indices, const GrMatrix * view, const GrMatrix * transforms, uint32_t * changed,
        uint32_t outputFlags) override;
    uint32_t GetIndexCount () const override;
    uint32_t GetVertexCount () const override { return 2 * m_totalSegments; }

    void UpdateEmitter (GrStreakEmitter * e, float dt, const MathVec3 & newA, const MathVec3 & velocityA,
        const MathVec3 & newB, const MathVec3 & velocityB);

    TArray<GrStreakEmitter *> m_emitters;
    // Sum of the emitters' counts, live ends included.
    uint32_t                  m_totalSegments = 0;
    bool                      m_loggedCap = false;
};

CIGrStreak * IGrStreakFromHandle (HGrStreak streak);    // null (logged) for another handle
