// Private to the graphics core and its tests: the cloud object behind HGrCloud.
#pragma once
#include <cstdint>
#include "engine/gr/grcloud.h"
#include "engine/gr/greffectlocal.h"
#include "engine/gr/grgeometry.h"
#include "base/rtl/array.h"

// Output flags that ask for the particles sorted farthest first.
const uint32_t GR_CLOUD_SORT_FLAGS = 0x20000 | 0x40000 | 0x80000;

struct GrCloudParticle {
    MathVec3 position;
    MathVec3 velocity;
    MathVec3 acceleration;
    float    inverseMass;
    float    age;
    float    lifetime;
    uint32_t rotation;      // 0..15, sixteenths of a turn of flat quads
};

struct GrCloudObstacle {
    MathPlane plane;
    uint32_t  type;
    float     damping;      // fraction of the velocity lost on contact
};

struct GrCloudEmitter {
    uint32_t         shape = 0;
    float            timer = 0;         // toward the next particle; starts at one period
    float            period = 0;
    GrRange          radius = {};
    MathVec3         baseVelocity = {};
    GrRange          inherit = {};
    GrRange          outward = {};
    GrRange          randomSpeed = {};
    GrRange          mass = {};
    MathVec3         previousPosition = {};
    MathVec3         previousVelocity = {};
    GrIdObject *     model = nullptr;   // one reference, or null
    TArray<uint32_t> submodels;
    GrMatrix         matrix = {};
};

// The cubic Hermite segment an emitter moved along in one step, per axis.
struct GrCloudPath {
    MathVec3 c0, c1, c2, c3;

    void     Init (const MathVec3 & p0, const MathVec3 & p1, const MathVec3 & t0, const MathVec3 & t1);
    MathVec3 At (float s) const;
    MathVec3 Slope (float s) const;
};

class CIGrCloud : public CIGrDynamicGeometry {
public:
    explicit CIGrCloud (uint32_t transformIndex);
    ~CIGrCloud () override;

    uint32_t GetVertexFvf () const override { return GR_EFFECT_FVF; }
    void     OutputVertices (uint32_t vertexCount, void * vertices, uint32_t fvf, uint32_t indexCount,
        uint16_t * indices, const GrMatrix * view, const GrMatrix * transforms, uint32_t * changed,
        uint32_t outputFlags) override;
    uint32_t GetIndexCount () const override;
    uint32_t GetVertexCount () const override;

    uint32_t Update (float dt, uint32_t count, const uint32_t enabled[]);
    void     RemoveEmitters ();
    float    LongestLife () const;
    uint32_t MaxParticles () const;     // what 16-bit indices address

    uint32_t                 m_updated = 0;
    MathVec3                 m_force = {};
    MathVec3                 m_acceleration = {};
    float                    m_drag = 0;
    GrRange                  m_lifetime = {};
    uint32_t                 m_rebirthThreshold = 0;
    CIGrCloud *              m_rebirthCloud = nullptr;    // one reference, never read
    uint32_t                 m_flags = 0;
    TArray<float>            m_flipbook;                  // 4 (u, v) pairs per cell
    uint32_t                 m_flipbookFirst = 0;
    float                    m_flipbookRate = 0;
    TArray<GrCloudEmitter *> m_emitters;
    TArray<GrCloudParticle>  m_particles;
    TArray<GrCloudObstacle>  m_obstacles;
    TArray<uint32_t>         m_colorTable;
    TArray<float>            m_scaleTable;
    float                    m_scale = 0;
    float                    m_rampRate = 0;
    GrEffectBox              m_box;
    TArray<MathVec3>         m_modelVertices;             // position, normal pairs of shape 2
    bool                     m_loggedCap = false;

private:
    void Integrate (unsigned first, float dt);
    void Obstacles (GrCloudParticle * p, const MathVec3 & oldPosition, MathVec3 oldVelocity, float dt, bool * dead);
    void Emit (GrCloudEmitter * emitter, float dt);
    void LoadModelVertices (GrCloudEmitter * emitter);
    void Fill (GrCloudParticle * p, GrCloudEmitter * emitter, const GrCloudPath & path, float s, float dt);
};

CIGrCloud * IGrCloudFromHandle (HGrCloud cloud);    // null (logged) for another handle
