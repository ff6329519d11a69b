// Private to the graphics core and its tests: the cloth object behind HGrCloth, its
// simulation state per level, and the vertex converters that write it for drawing.
#pragma once
#include <cstdint>
#include "engine/gr/grcloth.h"
#include "engine/gr/grgeometry.h"
#include "base/rtl/array.h"

const float GR_CLOTH_STEP = 0.033333335f;          // seconds, 30 steps a second
const uint32_t GR_CLOTH_LEVELS = 2;

struct GrClothConstraint {
    uint32_t index0;
    uint32_t index1;
    float    restLength;
};

struct GrClothCollider {
    uint32_t type;
    uint32_t transformIndex;
    MathVec3 point;
    MathVec3 axis;
    float    radius;
};

// Level 1 drops the trailing vertices of level 0; each comes back as a weighted sum.
struct GrClothRebuild {
    float    weight[3];
    uint16_t index[3];
};

// One level's simulation, in world space after the first step.
struct GrClothLevel {
    TArray<MathVec3>          positions;
    TArray<MathVec3>          previous;
    uint32_t                  count = 0;
    TArray<GrClothConstraint> constraints;
    TArray<MathVec3>          lockedRest;     // model space, the leading locked vertices
    TArray<MathVec3>          locked;         // where they must be this step
};

class CIGrCloth : public CIGrDynamicGeometry {
public:
    CIGrCloth (unsigned groupCount, const uint32_t counts[], unsigned indexCount, const uint32_t indexes[]);

    uint32_t GetDebugValue () const override { return m_modelDebugId; }
    uint32_t GetVertexFvf () const override { return m_fvf; }
    void     OutputVertices (uint32_t vertexCount, void * vertices, uint32_t fvf, uint32_t indexCount,
        uint16_t * indices, const GrMatrix * view, const GrMatrix * transforms, uint32_t * changed,
        uint32_t outputFlags) override;
    uint32_t GetIndexCount () const override;
    uint32_t GetVertexCount () const override;

    void SetupLevel (uint32_t level, uint32_t count, const MathVec3 positions[], uint32_t indexCount,
        const uint16_t indices[]);
    void SetLod (uint32_t level);
    // transforms: the submodel's, one per group; colliderTransforms: each collider's
    // world transform, in collider order.
    void Update (float dt, uint32_t iterations, const GrMatrix transforms[], uint32_t transformCount,
        const GrMatrix * const colliderTransforms[], uint32_t modelDebugId, MathVec3 acceleration,
        float inertiaDivisor);
    void CalcNormals ();
    // The group's transform, or transform 0 (logged once per cloth) past the count.
    const GrMatrix & GroupTransform (const GrMatrix transforms[], uint32_t count, uint32_t group);
    void             LogTransformOnce (uint32_t index, uint32_t count);

    GrClothLevel          m_cps[GR_CLOTH_LEVELS];
    TArray<uint16_t>      m_ib[GR_CLOTH_LEVELS];
    uint32_t              m_twoSided = 0;
    uint32_t              m_firstStep = 1;
    uint32_t              m_flags = 0;
    uint32_t              m_fvf = 0;
    GrMatrix              m_root;              // newest
    GrMatrix              m_rootPrev;
    float                 m_rootScale = 1;
    uint32_t              m_lodLevel = 0;
    float                 m_accumulator = 0;   // counts down to the next step
    TArray<MathVec3>      m_normals;
    TArray<MathVec3>      m_normalsPrev;
    uint32_t              m_numLockedVerts = 0;
    uint32_t              m_numLodLevels = 1;
    TArray<GrClothCollider> m_colliders;
    uint32_t              m_vertexSize = 0;
    TArray<float>         m_texCoords;         // sets x (u, v) per vertex, vertex-major
    uint32_t              m_setCount = 1;
    TArray<GrClothRebuild> m_rebuild;
    uint32_t              m_drawCount[GR_CLOTH_LEVELS] = {};
    TArray<uint32_t>      m_vertGroups;
    TArray<MathVec3>      m_restPositions;
    TArray<float>         m_softLock;
    uint32_t              m_modelDebugId = 0;
    bool                  m_loggedTransform = false;
};

inline void IGrClothApplyPoint (MathVec3 * out, const GrMatrix & m, const MathVec3 & p) {
    out->x = m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3];
    out->y = m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3];
    out->z = m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3];
}

// A cloth handle's object, or null (logged) for another handle.
CIGrCloth * IGrClothFromHandle (HGrCloth cloth);
bool        IGrClothIsEnabled ();

// The normal scaled toward unit length without a square root: one Newton step from a
// bit-trick estimate of 1 / |n|, every value rounded to f32.
void IGrClothNormalize (MathVec3 * n);

// A static vertex writer: count vertices of position, normal (negated when flipped)
// and `sets` texture-coordinate pairs.
class CGrClothConverter {
public:
    CGrClothConverter (uint32_t sets, uint32_t flip) : m_sets(sets), m_flip(flip) {}
    virtual ~CGrClothConverter () {}
    virtual void Write (void * dest, uint32_t count, const MathVec3 positions[], const MathVec3 normals[],
        const float texCoords[]) const = 0;

    uint32_t m_sets;
    uint32_t m_flip;
};

// Start-up only; the table is keyed by sets << flip.
void GrClothRegisterConverter (const CGrClothConverter * converter);
const CGrClothConverter * IGrClothFindConverter (uint32_t sets, uint32_t flip);   // null when none
