// Private to the graphics core and its tests: the lightning object behind HGrLightning.
#pragma once
#include <cstdint>
#include "engine/gr/greffectlocal.h"
#include "engine/gr/grlightning.h"
#include "base/rtl/array.h"

// Holds everything one lightning effect needs between frames: its creation parameters, its
// endpoints, its live bolts and the colour table. Sources and targets share one record type, and
// each bolt keeps its own copies of both end positions plus the source and target they came from,
// which lets an endpoint that moves carry its live bolts along. The object itself is a dynamic
// geometry: Update is given the time step and the masks, and OutputVertices writes vertices in the
// one format that GetVertexFvf names.
struct GrLightningParams {
    GrRange  lifetime;
    uint32_t flags;
    float    regeneration;
    uint32_t numSegments;
    float    scrollSpeed;
    float    textureLength;
    float    halfWidth;
    float    jaggedness;
};

struct GrLightningEnd {
    MathVec3 position;
    uint32_t shape;
    GrRange  radius;
    float    timer;         // sources only
    float    period;
    // One bit per target index, which fits one word because an effect has at most
    // GR_LIGHTNING_MAX_TARGETS, 32, targets.
    uint32_t targetMask;
};

struct GrLightningBolt {
    MathVec3           start;
    MathVec3           end;
    float              age;
    float              lifetime;
    // With numSegments 3 the path has 5 entries, and entries 0 and 4 stay zero so that the ribbon
    // meets its two ends exactly.
    TArray<MathVec2> * path;        // numSegments + 2 offsets, both ends 0
    float              phase;
    uint32_t           source;
    uint32_t           target;
};

class CIGrLightning : public CIGrDynamicGeometry {
public:
    CIGrLightning (uint32_t transformIndex, const GrLightningParams & params);
    ~CIGrLightning () override;

    uint32_t GetVertexFvf () const override { return GR_EFFECT_FVF; }
    void     OutputVertices (uint32_t vertexCount, void * vertices, uint32_t fvf, uint32_t indexCount,
        uint16_t * indices, const GrMatrix * view, const GrMatrix * transforms, uint32_t * changed,
        uint32_t outputFlags) override;
    uint32_t GetIndexCount () const override;
    uint32_t GetVertexCount () const override;

    uint32_t Update (float dt, uint32_t sourceMask, uint32_t targetMask);

    TArray<GrLightningBolt>    m_bolts;
    TArray<uint32_t>           m_colorTable;
    uint32_t                   m_targetBits = 0;
    float                      m_countdown = 0;
    TArray<TArray<MathVec2> *> m_freePaths;
    GrLightningParams          m_params;
    float                      m_rampRate = 0;
    TArray<GrLightningEnd>     m_sources;
    TArray<GrLightningEnd>     m_targets;
    float                      m_sway = 0;
    // Keeps the message about the vertex limit to one line per effect, however many bolts are
    // refused.
    bool                       m_loggedCap = false;

private:
    void Fire (uint32_t sourceIndex, uint32_t targetMask);
    void Shape (GrLightningBolt * bolt);
    void Displace (MathVec2 * path, uint32_t first, uint32_t last);
};

CIGrLightning * IGrLightningFromHandle (HGrLightning effect);    // null (logged) for another handle
// The endpoint offset of a source or target toward direction.
void IGrLightningEndpointOffset (MathVec3 * out, const GrLightningEnd & end, const MathVec3 & direction);
