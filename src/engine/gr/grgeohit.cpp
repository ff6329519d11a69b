// Geoset hit tests: the nearest hit of a thin ray, a cylinder or a cone, and the
// collection of touched triangles. Every vertex goes into ray space (the ray along +z
// from the origin), where whole geosets and single triangles are rejected by outcodes
// and facing before any root is taken.
#include <cmath>
#include "engine/gr/grgeometry.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grtrans.h"
#include "base/rtl/err.h"

namespace {

// The thin ray's depth lies between the triangle's nearest and farthest corner, and
// the wide shapes' within this of them; rounding on flat or far triangles can leave
// those ranges, and the depth is then brought back to the nearer end.
const float TOLERANCE = 0.1f;

enum EHitShape {
    HIT_RAY,
    HIT_CYLINDER,       // size: the radius
    HIT_CONE,           // size: the slope, widening per unit of depth
};

struct HitShape {
    EHitShape kind;
    float     size;
};

// Outcodes: which side of the shape a ray-space point lies on.
const uint8_t OUT_LEFT   = 0x01;
const uint8_t OUT_RIGHT  = 0x02;
const uint8_t OUT_BELOW  = 0x04;
const uint8_t OUT_ABOVE  = 0x08;
const uint8_t OUT_BEHIND = 0x10;
const uint8_t OUT_BEYOND = 0x20;
const uint8_t OUT_ALL    = 0x3F;

// Shared by every hit test, grown to the largest draw count seen: not re-entrant.
struct GrGeosetScratch {
    TArray<uint8_t>  m_codes;
    TArray<MathVec3> m_positions;
};

GrGeosetScratch * s_scratch;

uint8_t Outcode (const MathVec3 & p, const HitShape & shape, float maxDistance) {
    uint8_t code = 0;
    switch (shape.kind) {
        case HIT_RAY:
            code |= p.x < 0 ? OUT_LEFT : OUT_RIGHT;
            code |= p.y < 0 ? OUT_BELOW : OUT_ABOVE;
            code |= p.z < 0 ? OUT_BEHIND : p.z > maxDistance ? OUT_BEYOND : 0;
            break;
        case HIT_CYLINDER: {
            const float r = shape.size;
            code |= p.x < -r ? OUT_LEFT : p.x > r ? OUT_RIGHT : 0;
            code |= p.y < -r ? OUT_BELOW : p.y > r ? OUT_ABOVE : 0;
            code |= p.z < 0 ? OUT_BEHIND : p.z > maxDistance ? OUT_BEYOND : 0;
            break;
        }
        case HIT_CONE: {
            if (p.z <= 0) {
                code |= OUT_BEHIND;
                code |= p.x < 0 ? OUT_LEFT : OUT_RIGHT;
                code |= p.y < 0 ? OUT_BELOW : OUT_ABOVE;
                break;
            }
            const float w = shape.size * p.z;
            code |= p.x < -w ? OUT_LEFT : p.x > w ? OUT_RIGHT : 0;
            code |= p.y < -w ? OUT_BELOW : p.y > w ? OUT_ABOVE : 0;
            code |= p.z > maxDistance ? OUT_BEYOND : 0;
            break;
        }
        default:
            ASSERT_SWITCH(shape.kind);
    }
    return code;
}

float Min3 (float a, float b, float c) {
    return MathMinFloat(a, MathMinFloat(b, c));
}

float Max3 (float a, float b, float c) {
    return MathMaxFloat(a, MathMaxFloat(b, c));
}

MathVec3 Sub (const MathVec3 & a, const MathVec3 & b) {
    return { a.x - b.x, a.y - b.y, a.z - b.z };
}

MathVec3 Cross (const MathVec3 & a, const MathVec3 & b) {
    return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}

float Dot (const MathVec3 & a, const MathVec3 & b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The z of (e - s) x (q - s) in the x-y plane.
float EdgeSide (const MathVec3 & s, const MathVec3 & e, float qx, float qy) {
    return (e.x - s.x) * (qy - s.y) - (e.y - s.y) * (qx - s.x);
}

// Points on an edge are inside.
bool InsideTriangle (const MathVec3 & a, const MathVec3 & b, const MathVec3 & c, float qx, float qy) {
    return EdgeSide(a, b, qx, qy) <= 0 && EdgeSide(b, c, qx, qy) <= 0 && EdgeSide(c, a, qx, qy) <= 0;
}

void Lower (float * distance, float z) {
    if (z < *distance)
        *distance = z;
}

// A wide shape's candidate depth, brought back near the triangle's depth range.
float ClampDepth (float z, float minZ, float maxZ) {
    if (z < minZ - TOLERANCE)
        return minZ;
    if (z > maxZ + TOLERANCE)
        return maxZ;
    return z;
}

void RayTest (const MathVec3 & p0, const MathVec3 & p1, const MathVec3 & p2, float * distance) {
    if (!InsideTriangle(p0, p1, p2, 0, 0))
        return;
    MathVec3 n = Cross(Sub(p2, p1), Sub(p0, p1));
    const float scale = MathRecipSqrt(Dot(n, n));
    n = { n.x * scale, n.y * scale, n.z * scale };
    const float minZ = Min3(p0.z, p1.z, p2.z);
    const float maxZ = Max3(p0.z, p1.z, p2.z);
    float z = minZ;
    if (n.z != 0) {
        // Where the plane meets the axis, kept within the corners' depths: far or
        // nearly edge-on triangles round outside them.
        z = Dot(n, p0) / n.z;
        if (!(z >= minZ))
            z = minZ;
        if (!(z <= maxZ))
            z = maxZ;
    }
    Lower(distance, z);
}

// The cone's surface equation also holds on its mirror behind the origin, which is
// not part of it.
bool InsideShape (const MathVec3 & p, const HitShape & shape) {
    if (shape.kind == HIT_CONE && p.z < 0)
        return false;
    const float bound = shape.kind == HIT_CYLINDER ? shape.size : shape.size * p.z;
    return p.x * p.x + p.y * p.y <= bound * bound;
}

// The nearest depth of the part of edge a + s e (s in 0..1) inside the shape. Depth is
// linear along the edge, so it is least at an end of an inside stretch: a corner
// inside the shape or a crossing of its surface. Which side of the roots is inside
// depends on the quadratic's sign: an edge steeper than the cone is inside outside
// its roots, and may cross the mirror behind the origin.
void EdgeTest (const MathVec3 & a, const MathVec3 & e, const HitShape & shape, float minZ, float maxZ,
               float * distance) {
    float qa, qb, qc;
    if (shape.kind == HIT_CYLINDER) {
        qa = e.x * e.x + e.y * e.y;
        qb = 2 * (a.x * e.x + a.y * e.y);
        qc = a.x * a.x + a.y * a.y - shape.size * shape.size;
    }
    else {
        const float k2 = shape.size * shape.size;
        qa = e.x * e.x + e.y * e.y - k2 * e.z * e.z;
        qb = 2 * (a.x * e.x + a.y * e.y - k2 * a.z * e.z);
        qc = a.x * a.x + a.y * a.y - k2 * a.z * a.z;
    }
    float z = INFINITY;
    const MathVec3 b = { a.x + e.x, a.y + e.y, a.z + e.z };
    if (InsideShape(a, shape))
        z = a.z;
    if (InsideShape(b, shape))
        z = MathMinFloat(z, b.z);
    const float disc = qb * qb - 4 * qa * qc;
    if (disc >= 0 && !(shape.kind == HIT_CYLINDER && qa == 0)) {
        const float root = sqrtf(disc);
        float roots[2];
        if (qa != 0) {
            roots[0] = (-qb - root) / (2 * qa);
            roots[1] = (root - qb) / (2 * qa);
        }
        else {
            const float q = qb > 0 ? -root : root;
            roots[0] = roots[1] = 2 * qc / (q - qb);
        }
        for (float s : roots) {
            const float at = a.z + s * e.z;
            if (s >= 0 && s <= 1 && (shape.kind == HIT_CYLINDER || at >= 0))
                z = MathMinFloat(z, at);
        }
    }
    if (z < INFINITY)
        Lower(distance, ClampDepth(z, minZ, maxZ));
}

void WideTest (const MathVec3 & p0, const MathVec3 & p1, const MathVec3 & p2, const HitShape & shape,
               float * distance) {
    ASSERT(shape.size);
    const float minZ = Min3(p0.z, p1.z, p2.z);
    const float maxZ = Max3(p0.z, p1.z, p2.z);
    if (!(minZ < *distance))
        return;
    if (InsideShape(p0, shape) && InsideShape(p1, shape) && InsideShape(p2, shape)) {
        *distance = minZ;
        return;
    }
    MathVec3 n = Cross(Sub(p2, p1), Sub(p0, p1));
    const float length = sqrtf(Dot(n, n));
    if (length > 0)
        n = { n.x / length, n.y / length, n.z / length };
    const float dp = -Dot(n, p0);
    if (n.z != 0) {
        // The shape's first contact with the triangle's plane.
        float qx = 0, qy = 0, t;
        if (n.x == 0 && n.y == 0)
            t = -dp * n.z;
        else {
            const float s = sqrtf(n.x * n.x + n.y * n.y);
            if (shape.kind == HIT_CYLINDER) {
                qx = -shape.size * n.x / s;
                qy = -shape.size * n.y / s;
                t = -(n.x * qx + n.y * qy + dp) / n.z;
            }
            else {
                const float k = shape.size;
                const float t0 = -dp / n.z;
                const float u = k * t0 / (1 - k * s / n.z);
                qx = -u * n.x / s;
                qy = -u * n.y / s;
                t = t0 + u * s / n.z;
            }
        }
        if (!(t < *distance))
            return;
        if (InsideTriangle(p0, p1, p2, qx, qy)) {
            *distance = ClampDepth(t, minZ, maxZ);
            return;
        }
    }
    EdgeTest(p0, Sub(p1, p0), shape, minZ, maxZ, distance);
    EdgeTest(p1, Sub(p2, p1), shape, minZ, maxZ, distance);
    EdgeTest(p2, Sub(p0, p2), shape, minZ, maxZ, distance);
}

void ExactTest (const MathVec3 & p0, const MathVec3 & p1, const MathVec3 & p2, const HitShape & shape,
                float * distance) {
    if (shape.kind == HIT_RAY)
        RayTest(p0, p1, p2, distance);
    else
        WideTest(p0, p1, p2, shape, distance);
}

// Ray-space positions and outcodes of the draw vertices, group by group under its
// transform (one for all when perGroup is false). The count of vertices placed, 0
// when every one lies outside on a common side.
uint32_t Prepare (const GrGeosetData & data, const GrMatrix transforms[], bool perGroup, const MathVec3 & origin,
                  const MathVec3 & direction, const HitShape & shape, float maxDistance) {
    GrMatrix view;
    const MathVec3 up = fabsf(direction.y) > fabsf(direction.x) ? MathVec3{ 1, 0, 0 } : MathVec3{ 0, 1, 0 };
    GrMatrixView(&view, origin, direction, up);

    const uint32_t drawCount = data.m_drawVertexCount;
    s_scratch->m_positions.SetCount(drawCount);
    s_scratch->m_codes.SetCount(drawCount);
    MathVec3 * positions = s_scratch->m_positions.Ptr();
    uint8_t * codes = s_scratch->m_codes.Ptr();
    uint32_t done = 0;
    uint8_t common = OUT_ALL;
    for (uint32_t group = 0; group < data.m_activeGroupCount && done < drawCount; ++group) {
        GrMatrix m;
        GrMatrixMultiply(&m, view, transforms[perGroup ? group : 0]);
        const uint32_t left = drawCount - done;
        const uint32_t count = data.m_groupVertexCount[group] < left ? data.m_groupVertexCount[group] : left;
        const uint8_t * vertex = data.m_vertex + (size_t)done * data.m_stride;
        for (uint32_t i = 0; i < count; ++i, vertex += data.m_stride) {
            float p[3];
            memcpy(p, vertex, sizeof(p));
            MathVec3 & out = positions[done + i];
            out.x = m.m[0][0] * p[0] + m.m[0][1] * p[1] + m.m[0][2] * p[2] + m.m[0][3];
            out.y = m.m[1][0] * p[0] + m.m[1][1] * p[1] + m.m[1][2] * p[2] + m.m[1][3];
            out.z = m.m[2][0] * p[0] + m.m[2][1] * p[1] + m.m[2][2] * p[2] + m.m[2][3];
            codes[done + i] = Outcode(out, shape, maxDistance);
            common &= codes[done + i];
        }
        done += count;
    }
    return common ? 0 : done;
}

// Runs the exact test on every candidate triangle; with `collect` each triangle on its
// own from +infinity, appending the corners of those hit.
bool Intersect (const GrGeosetData & data, const GrMatrix transforms[], bool perGroup, const MathVec3 & origin,
                const MathVec3 & direction, const HitShape & shape, float * distance, TArray<MathVec3> * collect) {
    const float start = *distance;
    const uint32_t placed = Prepare(data, transforms, perGroup, origin, direction, shape,
        collect ? INFINITY : start);
    if (!placed)
        return false;
    const MathVec3 * positions = s_scratch->m_positions.Ptr();
    const uint8_t * codes = s_scratch->m_codes.Ptr();
    const uint16_t * index = data.m_index;
    for (uint32_t t = 0; t + 3 <= data.m_indexCount; t += 3) {
        const uint32_t i0 = index[t], i1 = index[t + 1], i2 = index[t + 2];
        if (i0 >= placed || i1 >= placed || i2 >= placed)
            continue;                           // past the draw count
        if (codes[i0] & codes[i1] & codes[i2] & OUT_ALL)
            continue;
        const MathVec3 & p0 = positions[i0];
        const MathVec3 & p1 = positions[i1];
        const MathVec3 & p2 = positions[i2];
        if ((p0.y - p1.y) * (p2.x - p1.x) - (p2.y - p1.y) * (p0.x - p1.x) > 0)
            continue;                           // faces away
        if (!collect) {
            ExactTest(p0, p1, p2, shape, distance);
            continue;
        }
        float own = INFINITY;
        ExactTest(p0, p1, p2, shape, &own);
        if (std::isfinite(own)) {
            const uint16_t corners[3] = { index[t], index[t + 1], index[t + 2] };
            for (uint16_t corner : corners) {
                MathVec3 p;
                memcpy(&p, data.m_vertex + (size_t)corner * data.m_stride, sizeof(p));
                collect->Add(p);
            }
        }
    }
    return *distance != start;
}

HitShape Shape (EHitShape wide, float size) {
    return size == 0 ? HitShape{ HIT_RAY, 0 } : HitShape{ wide, size };
}

bool IntersectHandle (HGrGeoset geoset, const MathVec3 & origin, const MathVec3 & direction, const HitShape & shape,
                      float * distance) {
    const CIGrGeoset * ptr = IGrGeosetFromHandle(geoset);
    if (!ptr)
        return false;
    return Intersect(ptr->Data(), GrTransformGetTop(GR_TRANSFORM_WORLD), false, origin, direction, shape, distance,
        nullptr);
}

} // namespace

void IGrGeosetStartup () {
    s_scratch = new GrGeosetScratch;
}

void IGrGeosetShutdown () {
    delete s_scratch;
    s_scratch = nullptr;
}

bool IGrGeosetIntersect (const CIGrGeoset * geoset, const GrMatrix transforms[], const MathVec3 & origin,
                         const MathVec3 & direction, float slope, float * distance) {
    return Intersect(geoset->Data(), transforms, true, origin, direction, Shape(HIT_CONE, slope), distance, nullptr);
}

bool GrGeosetIntersectCylinder (HGrGeoset geoset, const MathVec3 & origin, const MathVec3 & direction, float radius,
                                float * distance) {
    return IntersectHandle(geoset, origin, direction, Shape(HIT_CYLINDER, radius), distance);
}

bool GrGeosetIntersectCone (HGrGeoset geoset, const MathVec3 & origin, const MathVec3 & direction, float slope,
                            float * distance) {
    return IntersectHandle(geoset, origin, direction, Shape(HIT_CONE, slope), distance);
}

void GrGeosetCollectTriangles (HGrGeoset geoset, const MathVec3 & origin, const MathVec3 & direction, float radius,
                               TArray<MathVec3> * positions) {
    const CIGrGeoset * ptr = IGrGeosetFromHandle(geoset);
    if (!ptr)
        return;
    float distance = INFINITY;
    Intersect(ptr->Data(), GrTransformGetTop(GR_TRANSFORM_WORLD), false, origin, direction,
        Shape(HIT_CYLINDER, radius), &distance, positions);
}
