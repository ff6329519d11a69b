// Cloth simulation: creation and its checks, constraints, colliders, levels of
// detail, soft lock and the fixed 30 Hz step.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "engine/gr/grclothlocal.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grmodellocal.h"
#include "engine/gr/grtrans.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"

namespace {

const float TELEPORT_DISTANCE_SQ = 1600;        // a root jump past 40 units re-places the cloth
const float STEP_SQ = 0.0011111113f;            // (1/30 s)^2
const float EPSILON = 1e-8f;
const uint32_t MAX_SETS = 4;
const uint32_t MAX_VERTICES = 65536;            // 16-bit indices, back copy included

// One switch for all cloths. While it is 0 their index and vertex counts read as zero and Update
// returns before it counts time, so no backlog builds up.
uint32_t s_enabled = 1;

bool Finite (const MathVec3 & v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool AllFinite (const float values[], size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (!std::isfinite(values[i]))
            return false;
    }
    return true;
}

MathVec3 Add (const MathVec3 & a, const MathVec3 & b) { return { a.x + b.x, a.y + b.y, a.z + b.z }; }
MathVec3 Sub (const MathVec3 & a, const MathVec3 & b) { return { a.x - b.x, a.y - b.y, a.z - b.z }; }
MathVec3 Scale (const MathVec3 & a, float s) { return { a.x * s, a.y * s, a.z * s }; }
float    Dot (const MathVec3 & a, const MathVec3 & b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Translation sits in the fourth column of each row.
MathVec3 Translation (const GrMatrix & m) {
    return { m.m[0][3], m.m[1][3], m.m[2][3] };
}

// A count of 0 passes without touching the array, so callers may pass null for an empty list.
bool IndicesBelow (const uint16_t indices[], uint32_t count, uint32_t limit) {
    for (uint32_t i = 0; i < count; ++i) {
        if (indices[i] >= limit)
            return false;
    }
    return true;
}

} // namespace

//===========================================================================
// Object
//===========================================================================
CIGrCloth::CIGrCloth (unsigned groupCount, const uint32_t counts[], unsigned indexCount, const uint32_t indexes[])
    : CIGrDynamicGeometry(groupCount, counts, indexCount, indexes) {
    GrMatrixIdentity(&m_root);
    GrMatrixIdentity(&m_rootPrev);
}

uint32_t CIGrCloth::GetIndexCount () const {
    // The array already holds the back faces of a two-sided cloth, so unlike the vertex count this
    // needs no doubling.
    return s_enabled ? m_ib[m_lodLevel].Count() : 0;
}

uint32_t CIGrCloth::GetVertexCount () const {
    if (!s_enabled)
        return 0;
    return m_drawCount[m_lodLevel] << (m_twoSided ? 1 : 0);
}

// Fills one level from caller data. m_twoSided and m_numLockedVerts must be set before the call,
// as both are read here. Locked vertices are the first ones of the level, which is why a plain
// prefix of the positions serves as their rest positions.
void CIGrCloth::SetupLevel (uint32_t level, uint32_t count, const MathVec3 positions[], uint32_t indexCount,
                            const uint16_t indices[]) {
    GrClothLevel & state = m_cps[level];
    m_drawCount[level] = count;
    state.count = count;
    TArray<uint16_t> & ib = m_ib[level];
    ib.Assign(indices, indexCount);
    if (m_twoSided) {
        uint16_t * back = ib.AddCount(indexCount);
        // The back copy's vertices follow the front's, so its indices are raised by the count, and
        // each triangle is reversed to face the other way. With 100 vertices, triangle 0, 1, 2
        // becomes 102, 101, 100.
        for (uint32_t i = 0; i + 2 < indexCount; i += 3) {
            back[i + 0] = (uint16_t)(indices[i + 2] + count);
            back[i + 1] = (uint16_t)(indices[i + 1] + count);
            back[i + 2] = (uint16_t)(indices[i + 0] + count);
        }
    }
    state.positions.Assign(positions, count);
    state.lockedRest.Assign(positions, m_numLockedVerts);
    state.locked.SetCount(m_numLockedVerts);
    // Equal current and previous positions mean the cloth starts with no velocity.
    state.previous = state.positions;
}

// Bad indices tend to recur on each step, so the flag limits the message to one per cloth, shared
// by vertex groups and colliders.
void CIGrCloth::LogTransformOnce (uint32_t index, uint32_t count) {
    if (m_loggedTransform)
        return;
    m_loggedTransform = true;
    LogMsg(2, "Cloth of model %u: transform %u past the model's %u; transform 0 used.\n", m_modelDebugId, index,
        count);
}

// Needs at least one transform, because an index out of range falls back to entry 0. GrClothUpdate
// turns away a submodel without any.
const GrMatrix & CIGrCloth::GroupTransform (const GrMatrix transforms[], uint32_t count, uint32_t group) {
    if (group < count)
        return transforms[group];
    LogTransformOnce(group, count);
    return transforms[0];
}

// Switches level while keeping the motion: the vertices both levels have carry over their current
// and previous positions. A level above the highest is lowered to it, and asking for the current
// level changes nothing.
void CIGrCloth::SetLod (uint32_t level) {
    if (level > m_numLodLevels - 1)
        level = m_numLodLevels - 1;
    if (level == m_lodLevel)
        return;
    // With nothing left to wait for, the next update that gets past its early exits takes a step
    // at once, giving the new level its normals and bound.
    m_accumulator = 0;
    // Normals of vertices new to the level are zero until the next step.
    const uint32_t newCount = m_drawCount[level];
    const uint32_t oldCount = m_normals.Count();
    m_normals.SetCount(newCount);
    m_normalsPrev.SetCount(newCount);
    if (newCount > oldCount) {
        memset(m_normals.Ptr() + oldCount, 0, (newCount - oldCount) * sizeof(MathVec3));
        memset(m_normalsPrev.Ptr() + oldCount, 0, (newCount - oldCount) * sizeof(MathVec3));
    }
    GrClothLevel & from = m_cps[m_lodLevel];
    GrClothLevel & to = m_cps[level];
    // The smaller level's vertices are the first ones of the larger, so one copy of the shorter
    // length covers those they have in common.
    const uint32_t shared = std::min(from.count, to.count);
    memcpy(to.positions.Ptr(), from.positions.Ptr(), shared * sizeof(MathVec3));
    memcpy(to.previous.Ptr(), from.previous.Ptr(), shared * sizeof(MathVec3));
    if (level < m_lodLevel) {
        // Back to level 0: the dropped vertices start at rest where their weights put them.
        for (uint32_t i = shared; i < to.count; ++i) {
            // Record 0 belongs to the first dropped vertex. With 100 vertices in level 0 and 40 in
            // level 1, vertex 45 uses record 5, whose three source indices are all below 40 and so
            // already copied.
            const GrClothRebuild & r = m_rebuild[i - shared];
            MathVec3 p = Scale(from.positions[r.index[0]], r.weight[0]);
            p = Add(p, Scale(from.positions[r.index[1]], r.weight[1]));
            p = Add(p, Scale(from.positions[r.index[2]], r.weight[2]));
            to.positions[i] = p;
            // Without this the previous position would be left from the last time level 0 ran, and
            // the difference would act as a large velocity.
            to.previous[i] = p;
        }
    }
    m_lodLevel = level;
}

//===========================================================================
// The step
//===========================================================================
namespace {

// Scales both levels, not just the one in use, so a later change of level finds rest lengths that
// match m_rootScale.
void ScaleRestLengths (CIGrCloth * cloth, float factor) {
    for (GrClothLevel & level : cloth->m_cps) {
        for (unsigned i = 0; i < level.constraints.Count(); ++i)
            level.constraints[i].restLength *= factor;
    }
}

bool UsableScale (float scale) {
    return scale > EPSILON && std::isfinite(scale);
}

// Makes one pass over the constraints and moves both ends of each by the same amount. Corrections
// are applied at once, so later constraints see them and the order of the list affects the result.
// Locked vertices are moved too; Update puts them back after each pass.
void Relax (MathVec3 * P, const GrClothConstraint * c, unsigned count) {
    for (const GrClothConstraint * end = c + count; c < end; ++c) {
        MathVec3 & p0 = P[c->index0];
        MathVec3 & p1 = P[c->index1];
        const MathVec3 d = Sub(p1, p0);
        const float r = c->restLength;
        const float twoR = r + r;
        // A positive rest length keeps this above zero even when both ends coincide, so neither
        // reciprocal divides by zero.
        const float f = r * r + Dot(d, d);
        // sqrt(f - r^2) ~ f / 2r: a first-order estimate of |d| near the rest length.
        const float l = f * MathRecip(twoR);
        // One over the estimated length. For rest length 1 and actual length 1.2, f is 2.44, l is
        // 1.22 and g about 0.82, so s is about 0.09 and the new length about 0.98. For estimates
        // below 1 the cap holds g at 1, which makes short edges correct more gently.
        float g = MathRecip(f) * twoR;
        if (g > 1)
            g = 1;
        const float s = g * (l - r) * 0.5f;
        p0 = Add(p0, Scale(d, s));
        p1 = Sub(p1, Scale(d, s));
    }
}

// The collider in world space: point, unit axis, radius.
struct WorldCollider {
    uint32_t type;
    MathVec3 point;
    MathVec3 axis;
    float    radius;
};

// Pushes vertices from first up to, but not including, count out of one collider; count is an end
// index, not a number of vertices. Update passes the locked count as first, so locked vertices are
// not pushed.
void Collide (MathVec3 * P, uint32_t first, uint32_t count, const WorldCollider & c) {
    const float R = c.radius;
    const float RR = R * R;
    // For radius 0 this is infinite but goes unused: no squared distance is below 0, and the plane
    // case does not read it.
    const float twoRRecip = 1 / (R + R);
    switch (c.type) {
    case GR_CLOTH_COLLIDE_CYLINDER:
        for (uint32_t i = first; i < count; ++i) {
            const MathVec3 v = Sub(P[i], c.point);
            const float t = Dot(v, c.axis);
            // The cylinder starts at its point and runs on without end along the axis; vertices
            // behind the start are left alone.
            if (t < 0)
                continue;
            const MathVec3 w = Sub(v, Scale(c.axis, t));
            const float ww = Dot(w, w);
            // The divisor estimates the distance from the axis without a root, well near the
            // surface and too high deep inside. At radius 2 a vertex 1 from the axis gets 2 / 1.25
            // and lands at 1.6; the next pass takes it to about 1.95.
            if (ww < RR)
                P[i] = Add(Add(c.point, Scale(c.axis, t)), Scale(w, R / ((ww + RR) * twoRRecip + EPSILON)));
        }
        break;
    case GR_CLOTH_COLLIDE_PLANE: {
        const float h = Dot(c.axis, c.point);
        for (uint32_t i = first; i < count; ++i) {
            const float side = Dot(c.axis, P[i]);
            // The axis is the plane's normal and has unit length, so this moves the vertex exactly
            // onto the plane.
            if (side < h)
                P[i] = Add(P[i], Scale(c.axis, h - side));
        }
        break;
    }
    case GR_CLOTH_COLLIDE_SPHERE:
        // The cylinder's estimate again, measured from a point. A vertex exactly at the centre has
        // no direction to go in and stays there.
        for (uint32_t i = first; i < count; ++i) {
            const MathVec3 v = Sub(P[i], c.point);
            const float vv = Dot(v, v);
            if (vv < RR)
                P[i] = Add(c.point, Scale(v, R / ((RR + vv) * twoRRecip + EPSILON)));
        }
        break;
    default:
        // Types are checked as colliders are added.
        ASSERT_SWITCH(c.type);
    }
}

} // namespace

// Takes at most one fixed step per call: place the cloth under its root, integrate, then relax,
// collide and restore the locked vertices in each iteration. Positions are in world space from the
// first step on.
void CIGrCloth::Update (float dt, uint32_t iterations, const GrMatrix transforms[], uint32_t transformCount,
                        const GrMatrix * const colliderTransforms[], uint32_t modelDebugId, MathVec3 a,
                        float inertiaDivisor) {
    // The first step may run with dt 0, so a new cloth can be placed before any time passes.
    if (!s_enabled || (dt < EPSILON && !m_firstStep))
        return;
    m_accumulator -= dt;
    if (m_accumulator > 0)
        return;
    m_accumulator += GR_CLOTH_STEP;
    // Time beyond one step is dropped, not made up. After a step, two calls of 1/60 s bring the
    // next one; a single call of 0.1 s still brings just one.
    if (m_accumulator < 0)
        m_accumulator = 0;
    // Dividing by 0 would give an infinite factor, and infinity times a zero component of the
    // root's movement is NaN.
    if (inertiaDivisor == 0)
        inertiaDivisor = EPSILON;

    // Set ahead of the group lookup, whose message prints it.
    m_modelDebugId = modelDebugId;
    // The first vertex's group acts as the root; the fallback is for a cloth given group data but
    // no locked vertices, whose table is empty.
    const GrMatrix & R = GroupTransform(transforms, transformCount, m_vertGroups.Count() ? m_vertGroups[0] : 0);
    const bool first = m_firstStep != 0;
    if (first) {
        m_root = R;
        m_rootPrev = R;
        // A root scaled to nothing (a hidden bone) would zero the rest lengths for good.
        const float scale = GrMatrixMaxScale(R);
        m_rootScale = UsableScale(scale) ? scale : 1;
        if (m_rootScale != 1)
            ScaleRestLengths(this, m_rootScale);
        // Both levels are moved from model into world space now, so the one not in use is ready
        // for SetLod.
        for (GrClothLevel & level : m_cps) {
            for (unsigned i = 0; i < level.positions.Count(); ++i)
                {
                // Copied first because the same element is about to be overwritten.
                const MathVec3 p = level.positions[i];
                IGrClothApplyPoint(&level.positions[i], R, p);
            }
            level.previous = level.positions;
        }
        m_firstStep = 0;
    }
    GrClothLevel & L = m_cps[m_lodLevel];
    MathVec3 * P = L.positions.Ptr();
    MathVec3 * Q = L.previous.Ptr();
    const uint32_t n = L.count;
    const uint32_t k = m_numLockedVerts;

    const MathVec3 D = Sub(Translation(R), Translation(m_root));
    bool teleported = false;
    // A jump of 41 units gives 1681 and counts as a teleport. The cloth is carried along by the
    // same offset, since the constraints would otherwise drag it across the gap.
    if (!first && Dot(D, D) > TELEPORT_DISTANCE_SQ) {
        for (uint32_t i = 0; i < n; ++i) {
            Q[i] = Add(Q[i], D);
            P[i] = Q[i];
        }
        teleported = true;
    }
    // Must come before m_root is replaced. After a first step or a teleport both roots are equal,
    // so the jump does not turn into inertia.
    m_rootPrev = first || teleported ? R : m_root;
    m_root = R;

    // Rest lengths follow the root's scale, but not down to nothing: they could not
    // come back from 0.
    const float s = GrMatrixMaxScale(R);
    if (UsableScale(s) && fabsf(s - m_rootScale) > EPSILON) {
        // The lengths already contain the old scale, so only the ratio is applied: going from 2 to
        // 0.5 multiplies them by 0.25.
        ScaleRestLengths(this, s / m_rootScale);
        m_rootScale = s;
    }

    const MathVec3 moved = Sub(Translation(m_root), Translation(m_rootPrev));
    // Movement per step times 30 is the root's speed; the cloth is accelerated against it. Half a
    // unit in one step with divisor 1 adds -15 along the movement, and a larger divisor weakens
    // the effect.
    if (MathSqrt(Dot(moved, moved)) > EPSILON && !first && !teleported)
        a = Add(a, Scale(moved, -30 / inertiaDivisor));

    ASSERT(m_vertGroups.Count() >= k);
    const MathVec3 step = Scale(a, STEP_SQ);
    for (uint32_t i = 0; i < n; ++i) {
        // Verlet integration: velocity is not stored but implied by the last two positions. From
        // 0.9 to 1.0 with an acceleration of -90 gives 2 - 0.9 - 0.1 = 1.0. Previous must take the
        // old position before the new one is written.
        const MathVec3 x = Add(Sub(Scale(P[i], 2), Q[i]), step);
        Q[i] = P[i];
        P[i] = x;
    }
    // Targets for the locked vertices, each placed by its own group. They are worked out once and
    // copied in after each iteration.
    for (uint32_t j = 0; j < k; ++j)
        IGrClothApplyPoint(&L.locked[j], GroupTransform(transforms, transformCount, m_vertGroups[j]),
            L.lockedRest[j]);

    // Colliders in world space, once per step.
    TArray<WorldCollider> colliders;
    colliders.SetCount(m_colliders.Count());
    for (unsigned i = 0; i < m_colliders.Count(); ++i) {
        const GrClothCollider & c = m_colliders[i];
        const GrMatrix & M = *colliderTransforms[i];
        WorldCollider & w = colliders[i];
        w.type = c.type;
        IGrClothApplyPoint(&w.point, M, c.point);
        GrMatrixRotateVector(&w.axis, M, c.axis);
        const float length = sqrtf(Dot(w.axis, w.axis));
        // The matrix may scale the axis, and Collide needs unit length for its projections. A zero
        // axis, which a sphere may have, becomes +z so that nothing divides by zero.
        w.axis = length > 0 ? Scale(w.axis, 1 / length) : MathVec3{ 0, 0, 1 };
        // Under uneven scaling the largest factor is used, so the collider errs on the large side.
        w.radius = GrMatrixMaxScale(M) * c.radius;
    }
    for (uint32_t it = 0; it < iterations; ++it) {
        Relax(P, L.constraints.Ptr(), L.constraints.Count());
        for (unsigned c = 0; c < colliders.Count(); ++c)
            Collide(P, k, n, colliders[c]);
        // Last in the pass, so that the next relaxation starts from the locked places and the
        // final state has them exact. It takes at least one iteration for the locked vertices to
        // get there.
        memcpy(P, L.locked.Ptr(), k * sizeof(MathVec3));
    }
    // Relaxation and collisions have just moved the vertices. Without this copy that settling
    // would count as velocity in the next step.
    if (first || teleported)
        memcpy(Q, P, n * sizeof(MathVec3));

    // Any finite vertex replaces both start values; a level has at least one vertex, as creation
    // and GrClothAddLod refuse zero.
    MathVec3 lo = { INFINITY, INFINITY, INFINITY };
    MathVec3 hi = { -INFINITY, -INFINITY, -INFINITY };
    for (uint32_t i = 0; i < n; ++i) {
        lo = { std::min(lo.x, P[i].x), std::min(lo.y, P[i].y), std::min(lo.z, P[i].z) };
        hi = { std::max(hi.x, P[i].x), std::max(hi.y, P[i].y), std::max(hi.z, P[i].z) };
    }
    MathVec3 c0, c1;
    GrMatrixInverseTransformPoint(m_root, &c0, lo.x, lo.y, lo.z);
    GrMatrixInverseTransformPoint(m_root, &c1, hi.x, hi.y, hi.z);
    // A rotation may swap the corners; the box keeps its minimum below its maximum.
    SetBoundFromBox({ std::min(c0.x, c1.x), std::min(c0.y, c1.y), std::min(c0.z, c1.z) },
        { std::max(c0.x, c1.x), std::max(c0.y, c1.y), std::max(c0.z, c1.z) });
    CalcNormals();
}

//===========================================================================
// Handles and checks
//===========================================================================
CIGrCloth * IGrClothFromHandle (HGrCloth cloth) {
    GrIdObject * object = GrIdFromHandle((HHandle)cloth, HANDLE_KEY_GR_GEOM, DDI_TYPE_DYNASET);
    // The handle's type only says dynamic geometry, which need not be a cloth; the dynamic cast
    // settles that.
    CIGrCloth * ptr = dynamic_cast<CIGrCloth *>(static_cast<CIGrDynamicGeometry *>(object));
    if (!ptr)
        LogMsg(2, "Cloth call on a dynamic geometry that is no cloth.\n");
    return ptr;
}

bool IGrClothIsEnabled () {
    return s_enabled != 0;
}

// Checks all input before allocating anything, so a refusal has nothing to free. The tests form a
// chain and later ones rely on earlier ones: the set count is known to be small before it sizes
// the vertex data.
HGrCloth GrClothCreate (uint32_t setCount, uint32_t vertexCount, const float vertices[], uint32_t indexCount,
                        const uint16_t indices[], uint32_t lockedCount, const uint32_t groups[], uint32_t groupCount,
                        const uint32_t groupTransformCounts[], uint32_t transformIndexCount,
                        const uint32_t transformIndexes[], uint32_t flags) {
    ASSERT(PropIsInteractive());
    const bool twoSided = (flags & GR_CLOTH_TWO_SIDED) != 0;
    const char * problem = nullptr;
    if (!setCount || setCount > MAX_SETS)
        problem = "texture-coordinate set count";
    else if (!vertexCount || !vertices || vertexCount > (twoSided ? MAX_VERTICES / 2 : MAX_VERTICES))
        problem = "vertex count";
    else if (indexCount % 3 || (indexCount && !indices) || !IndicesBelow(indices, indexCount, vertexCount))
        problem = "indices";
    else if (lockedCount > vertexCount)
        problem = "locked count";
    else if (!IGrGeometryCheckGroupTables("Cloth", groupCount, groupTransformCounts, transformIndexCount,
                                          transformIndexes))
        problem = "group tables";
    else if (!AllFinite(vertices, (size_t)vertexCount * (3 + 2 * setCount)))
        problem = "vertex values";
    // Soft lock needs a group for each vertex, otherwise the locked ones are enough. The groups
    // array must have this many entries, since it is both checked and copied to that length.
    const uint32_t groupsGiven = (flags & GR_CLOTH_SOFT_LOCK) ? vertexCount : lockedCount;
    if (!problem && groups) {
        // A cloth without group tables still has group 0, so 0 is then the only index accepted.
        const uint32_t groupLimit = groupCount ? groupCount : 1;
        for (uint32_t i = 0; i < groupsGiven && !problem; ++i) {
            if (groups[i] >= groupLimit)
                problem = "vertex groups";
        }
    }
    if (problem) {
        LogMsg(2, "Cloth refused: bad %s (%u vertices, %u indices, %u locked, %u sets).\n", problem, vertexCount,
            indexCount, lockedCount, setCount);
        return nullptr;
    }

    CIGrCloth * cloth = new CIGrCloth(groupCount, groupTransformCounts, transformIndexCount, transformIndexes);
    cloth->m_flags = flags;
    cloth->m_twoSided = twoSided ? 1 : 0;
    cloth->m_setCount = setCount;
    // One bit per texture-coordinate set, starting at bit 8: two sets give 0x300, combined with
    // position and normal.
    cloth->m_fvf = (((1u << setCount) - 1) << 8) | GR_FVF_POSITION | GR_FVF_NORMAL;
    cloth->m_vertexSize = GrFvfGetVertexBytes(cloth->m_fvf);
    // Input vertices are three position floats and then two per set, so 5 floats for one set and 7
    // for two. The loop splits them into separate position and coordinate arrays.
    const uint32_t stride = 3 + 2 * setCount;
    cloth->m_restPositions.SetCount(vertexCount);
    cloth->m_texCoords.SetCount(vertexCount * 2 * setCount);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const float * v = vertices + (size_t)i * stride;
        cloth->m_restPositions[i] = { v[0], v[1], v[2] };
        memcpy(cloth->m_texCoords.Ptr() + (size_t)i * 2 * setCount, v + 3, 2 * setCount * sizeof(float));
    }
    cloth->m_numLockedVerts = lockedCount;
    // Without groups every vertex follows group 0, so soft lock may come later.
    if (groups)
        cloth->m_vertGroups.Assign(groups, groupsGiven);
    else {
        cloth->m_vertGroups.SetCount(vertexCount);
        memset(cloth->m_vertGroups.Ptr(), 0, vertexCount * sizeof(uint32_t));
    }
    cloth->m_normals.SetCount(vertexCount);
    cloth->m_normalsPrev.SetCount(vertexCount);
    memset(cloth->m_normals.Ptr(), 0, vertexCount * sizeof(MathVec3));
    memset(cloth->m_normalsPrev.Ptr(), 0, vertexCount * sizeof(MathVec3));
    // Comes after the flags and the locked count are stored, because SetupLevel reads them.
    cloth->SetupLevel(0, vertexCount, cloth->m_restPositions.Ptr(), indexCount, indices);
    return (HGrCloth)HandleCreate(cloth, "HGrCloth", HANDLE_KEY_GR_GEOM);
}

// Replaces the level's whole list; a count of 0 clears it. Call it before the first update: that
// step scales the lengths present by the root's scale, and lengths set later start without that
// factor. Level 1 has to be added before it can be given constraints.
bool GrClothSetConstraints (HGrCloth cloth, uint32_t level, uint32_t count, const uint16_t pairs[],
                            const float restLengths[]) {
    CIGrCloth * ptr = IGrClothFromHandle(cloth);
    if (!ptr)
        return false;
    const char * problem = nullptr;
    if (level >= ptr->m_numLodLevels)
        problem = "level";
    else if (count && (!pairs || !restLengths))
        problem = "arrays";
    else if (!IndicesBelow(pairs, 2 * count, ptr->m_cps[level].count))
        problem = "indices";
    for (uint32_t i = 0; i < count && !problem; ++i) {
        // Relaxation divides by the rest length.
        if (!(restLengths[i] > 0) || !std::isfinite(restLengths[i]))
            problem = "rest lengths";
    }
    if (problem) {
        LogMsg(2, "Cloth constraints refused: bad %s (level %u, %u constraints).\n", problem, level, count);
        return false;
    }
    TArray<GrClothConstraint> & constraints = ptr->m_cps[level].constraints;
    constraints.SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
        constraints[i] = { pairs[2 * i], pairs[2 * i + 1], restLengths[i] };
    // Neighbouring constraints then touch neighbouring vertices. Relax also depends on the order,
    // so distinct pairs give the same result whatever order the caller lists them in.
    std::sort(constraints.Ptr(), constraints.Ptr() + count, [](const GrClothConstraint & a,
                                                               const GrClothConstraint & b) {
        return a.index0 != b.index0 ? a.index0 < b.index0 : a.index1 < b.index1;
    });
    return true;
}

// The transform index is stored unchecked, since no model is known yet; GrClothUpdate uses
// transform 0 when the model has no such index.
bool GrClothAddCollider (HGrCloth cloth, uint32_t type, uint32_t transformIndex, const MathVec3 & point,
                         const MathVec3 & axis, float radius) {
    CIGrCloth * ptr = IGrClothFromHandle(cloth);
    if (!ptr)
        return false;
    const char * problem = nullptr;
    if (type >= GR_CLOTH_COLLIDE_TYPES)
        problem = "type";
    else if (!Finite(point) || !Finite(axis) || !std::isfinite(radius) || radius < 0)
        problem = "values";
    else if (type != GR_CLOTH_COLLIDE_SPHERE && Dot(axis, axis) == 0)
        problem = "axis";
    if (problem) {
        LogMsg(2, "Cloth collider refused: bad %s (type %u).\n", problem, type);
        return false;
    }
    ptr->m_colliders.Add({ type, transformIndex, point, axis, radius });
    return true;
}

// Adds the one coarser level, made of the first vertexCount vertices of level 0, with a weighted
// record for each dropped one. Call it before the first update: level 0 holds the rest positions
// until that step moves them into world space.
bool GrClothAddLod (HGrCloth cloth, uint32_t vertexCount, uint32_t indexCount, const uint16_t indices[],
                    const float weights[], const uint16_t rebuildIndices[]) {
    CIGrCloth * ptr = IGrClothFromHandle(cloth);
    if (!ptr)
        return false;
    const uint32_t full = ptr->m_cps[0].count;
    // Wraps round when vertexCount is above the full count, but the vertex count test refuses that
    // case before this value is used.
    const uint32_t dropped = full - vertexCount;
    const char * problem = nullptr;
    if (ptr->m_numLodLevels != 1)
        problem = "second level";
    else if (vertexCount < ptr->m_numLockedVerts || vertexCount > full || !vertexCount)
        problem = "vertex count";
    else if (indexCount % 3 || (indexCount && !indices) || !IndicesBelow(indices, indexCount, vertexCount))
        problem = "indices";
    else if (dropped && (!weights || !rebuildIndices))
        problem = "rebuild arrays";
    else if (dropped && (!AllFinite(weights, 3 * (size_t)dropped)
                         || !IndicesBelow(rebuildIndices, 3 * dropped, vertexCount)))
        problem = "rebuild records";
    if (problem) {
        LogMsg(2, "Cloth level refused: bad %s (%u of %u vertices).\n", problem, vertexCount, full);
        return false;
    }
    ptr->SetupLevel(1, vertexCount, ptr->m_cps[0].positions.Ptr(), indexCount, indices);
    ptr->m_rebuild.SetCount(dropped);
    for (uint32_t i = 0; i < dropped; ++i) {
        GrClothRebuild & r = ptr->m_rebuild[i];
        for (unsigned c = 0; c < 3; ++c) {
            r.weight[c] = weights[3 * i + c];
            r.index[c] = rebuildIndices[3 * i + c];
        }
    }
    // Raised only once the level is complete, as SetLod and GrClothSetConstraints go by this
    // number.
    ptr->m_numLodLevels = 2;
    return true;
}

// Takes one weight for each vertex that is not locked, in vertex order: 100 vertices with 10
// locked need exactly 90. Refused if the cloth was created with groups for its locked vertices
// only.
bool GrClothSetSoftLock (HGrCloth cloth, uint32_t count, const float weights[]) {
    CIGrCloth * ptr = IGrClothFromHandle(cloth);
    if (!ptr)
        return false;
    const uint32_t vertices = ptr->m_cps[0].count;
    const char * problem = nullptr;
    if (count != vertices - ptr->m_numLockedVerts || (count && !weights))
        problem = "count";
    else if (!AllFinite(weights, count))
        problem = "weights";
    else if (ptr->m_vertGroups.Count() < vertices)
        problem = "vertex groups (locked vertices' only)";
    if (problem) {
        LogMsg(2, "Cloth soft lock refused: bad %s (%u weights).\n", problem, count);
        return false;
    }
    ptr->m_softLock.Assign(weights, count);
    ptr->m_flags |= GR_CLOTH_SOFT_LOCK;
    return true;
}

void GrClothSetLod (HGrCloth cloth, uint32_t level) {
    if (CIGrCloth * ptr = IGrClothFromHandle(cloth))
        ptr->SetLod(level);
}

// Resolves the handles, rejects bad values and gathers the collider transforms before the step
// runs.
void GrClothUpdate (HGrCloth cloth, float dt, uint32_t iterations, HGrModel model, uint32_t submodel,
                    const MathVec3 & acceleration, float inertiaDivisor) {
    CIGrCloth * ptr = IGrClothFromHandle(cloth);
    CIGrModel * modelPtr = IGrModelFromHandle(model);
    if (!ptr || !modelPtr)
        return;
    if (submodel >= modelPtr->m_submodel.Count()) {
        LogMsg(2, "Cloth update: no submodel %u.\n", submodel);
        return;
    }
    // An infinite divisor is let through, as it simply makes the inertia term zero; NaN would
    // spread into the positions.
    if (!std::isfinite(dt) || !Finite(acceleration) || std::isnan(inertiaDivisor)) {
        LogMsg(2, "Cloth update: values not finite; no step.\n");
        return;
    }
    uint32_t count;
    const GrMatrix * transforms;
    IGrModelGetSubmodelTransforms(modelPtr, submodel, &count, &transforms);
    if (!count) {
        LogMsg(2, "Cloth update: submodel %u has no transforms.\n", submodel);
        return;
    }
    // Each collider's world transform; transform 0 for an index the model lacks.
    static TArray<const GrMatrix *> s_colliderTransforms;
    const uint32_t worldCount = modelPtr->m_combiner.m_worldToCombined.Count();
    s_colliderTransforms.SetCount(ptr->m_colliders.Count());
    for (unsigned i = 0; i < ptr->m_colliders.Count(); ++i) {
        // Collider indices count in the model's whole transform list, unlike vertex groups, which
        // index the submodel's transforms.
        uint32_t index = ptr->m_colliders[i].transformIndex;
        if (index >= worldCount) {
            ptr->LogTransformOnce(index, worldCount);
            index = 0;
        }
        // A model with no transforms in its own list still gives a valid matrix here: the
        // submodel's first, which the count check above guarantees.
        s_colliderTransforms[i] = worldCount ? IGrModelGetTransform(modelPtr, index) : transforms;
    }
    ptr->Update(dt, iterations, transforms, count, s_colliderTransforms.Ptr(), IGrModelGetDebugId(modelPtr),
        acceleration, inertiaDivisor);
}

// Affects all cloths at once and leaves their state alone, so they go on from their last positions
// when switched on again.
void GrClothSetEnabled (uint32_t on) {
    s_enabled = on;
}
