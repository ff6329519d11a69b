// Cloth: dynamic geometry whose vertices are simulated instead of animated (capes,
// banners, skirts). Position Verlet at a fixed 30 steps a second, iterated distance
// constraints, a leading set of vertices pinned to animated transforms, and cylinder,
// plane and sphere colliders. Models draw a cloth as a submodel; each frame the
// drawing blends the last two steps and maps them back into the model's space.
//
// Cloth data comes from model files: creation and every setter check counts, indices,
// groups, types and values, and refuse bad data with a log line (null or no change).
//
// Threads: the thread that drives the graphics device; handles are created only in an
// interactive property context and closed with HandleClose.
#pragma once
#include <cstdint>
#include "base/rtl/mathutil.h"
#include "engine/gr/grmodel.h"

struct GrClothHandle;
typedef GrClothHandle * HGrCloth;

// Creation flags.
const uint32_t GR_CLOTH_TWO_SIDED  = 0x1;   // a back copy of every vertex with reversed triangles
const uint32_t GR_CLOTH_NORMALIZE  = 0x2;   // unit normals, else area-weighted sums
const uint32_t GR_CLOTH_SOFT_LOCK  = 0x4;   // unlocked vertices pulled toward their animation

// Collider types.
const uint32_t GR_CLOTH_COLLIDE_CYLINDER = 0;   // half-infinite, from the point along the axis
const uint32_t GR_CLOTH_COLLIDE_PLANE    = 1;   // vertices end on the side the axis points to
const uint32_t GR_CLOTH_COLLIDE_SPHERE   = 2;
const uint32_t GR_CLOTH_COLLIDE_TYPES    = 3;

// setCount (1 to 4) texture-coordinate sets. vertices: per vertex 3 floats of position
// then setCount x 2 floats. The first lockedCount vertices follow the transform of
// their group; groups (one per locked vertex, or per vertex with GR_CLOTH_SOFT_LOCK)
// may be null for group 0. Group tables as GrGeosetCreateGrouped. Null when refused.
HGrCloth GrClothCreate (uint32_t setCount, uint32_t vertexCount, const float vertices[], uint32_t indexCount,
    const uint16_t indices[], uint32_t lockedCount, const uint32_t groups[], uint32_t groupCount,
    const uint32_t groupTransformCounts[], uint32_t transformIndexCount, const uint32_t transformIndexes[],
    uint32_t flags);
// Replaces a level's constraints: count index pairs with their rest lengths. Kept
// sorted by first then second index; relaxation visits them in that order.
bool GrClothSetConstraints (HGrCloth cloth, uint32_t level, uint32_t count, const uint16_t pairs[],
    const float restLengths[]);
// point, axis and radius in the space of the model's world transform transformIndex.
bool GrClothAddCollider (HGrCloth cloth, uint32_t type, uint32_t transformIndex, const MathVec3 & point,
    const MathVec3 & axis, float radius);
// Level 1: the first vertexCount vertices of level 0 with their own triangles; each
// dropped vertex of level 0 is rebuilt on the way back as the weighted sum of three
// level-1 vertices (weights and indices three per dropped vertex). Once per cloth.
bool GrClothAddLod (HGrCloth cloth, uint32_t vertexCount, uint32_t indexCount, const uint16_t indices[],
    const float weights[], const uint16_t rebuildIndices[]);
// One weight (0 pure simulation .. 1 pure animation) per unlocked vertex of level 0.
bool GrClothSetSoftLock (HGrCloth cloth, uint32_t count, const float weights[]);
// Clamped to the highest level. Vertices the levels share keep their velocity.
void GrClothSetLod (HGrCloth cloth, uint32_t level);
// Advances at most one 1/30 s step, against the transforms of the model's submodel.
// acceleration in world units per second squared; inertia divisor scales how much
// the root's own motion drags the cloth (0 counts as 1e-8).
void GrClothUpdate (HGrCloth cloth, float dt, uint32_t iterations, HGrModel model, uint32_t submodel,
    const MathVec3 & acceleration, float inertiaDivisor);
// All cloth on (1, the default) or off: off, updates do nothing and cloth draws nothing.
void GrClothSetEnabled (uint32_t on);
