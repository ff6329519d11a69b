// Surface normals, and the geometry under a disc or a quadrilateral on which the map's
// ground overlays are drawn, with a change hash so that an unchanged area keeps its
// geoset.
#include <cmath>
#include <cstring>
#include "engine/map/terrain/trnlocal.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/services/space.h"

namespace ITerrain {

namespace {

// Discs with a smaller radius take the normal of the single triangle under their centre.
const float    NORMAL_DISC_MIN = XY_DIST;
// Surface normals here are the gradient (dz/dx, dz/dy, -1), pointing up along negative z. Scaling
// it by the tile's area avoids dividing the height differences by the tile width.
const float    TILE_NORMAL_Z = -XY_DIST * XY_DIST;     // -9216
// Vertex normals difference the heights two tiles apart, so the same gradient is scaled by twice
// the tile width.
const float    VERTEX_NORMAL_Z = -2 * XY_DIST;         // -192
// Keeps each vertex number well within the 16-bit indices that QueryGeometry builds.
const unsigned GEOMETRY_VERTICES_MAX = 16 * 1024;
const unsigned BOX_STACK_BYTES = 5460;
const unsigned NODE_STACK_BYTES = 16376;

// Triangle list, three vertices per triangle, shared by all the geometry queries. Each query
// empties it at the start, so one query must finish before the next begins.
TArray<MathVec3> s_queryVertices;

MathVec3 Normalized (float x, float y, float z) {
    MathVec3 n;
    MathVec3NormalizeTo(&n, { x, y, z });
    return n;
}

// What a geometry query covers: its bounding box, and overlap with box squares and
// triangles (world x, y).
class CGeometryArea {
public:
    virtual ~CGeometryArea () = default;
    // Returns false for an area that cannot be used, such as one with a coordinate that is not
    // finite; the query then ends with no geometry.
    virtual bool Bounds (TerrainRect * box) const = 0;
    // May accept a square that the area misses, but must not refuse one it overlaps, because a
    // refusal drops everything below that box.
    virtual bool OverlapsSquare (float x0, float y0, float x1, float y1) const = 0;
    virtual bool OverlapsTriangle (const MathVec3 v[3]) const = 0;
};

class CCircleArea : public CGeometryArea {
public:
    explicit CCircleArea (const MathCircle & circle) : m_c(circle) {}
    bool Bounds (TerrainRect * box) const override {
        // The negated comparison refuses a zero, negative or NaN radius.
        if (!std::isfinite(m_c.x) || !std::isfinite(m_c.y) || !std::isfinite(m_c.radius) || !(m_c.radius > 0))
            return false;
        *box = { m_c.x - m_c.radius, m_c.y - m_c.radius, m_c.x + m_c.radius, m_c.y + m_c.radius };
        return true;
    }
    bool OverlapsSquare (float x0, float y0, float x1, float y1) const override {
        const float r = m_c.radius;
        // Tests the disc's bounding square, so a box near a corner can pass without touching the
        // disc; OverlapsTriangle sorts that out in triangulated chunks. Strict comparisons leave
        // out squares that merely touch.
        return x0 < m_c.x + r && x1 > m_c.x - r && y0 < m_c.y + r && y1 > m_c.y - r;
    }
    bool OverlapsTriangle (const MathVec3 v[3]) const override {
        MathVec3 local[3];
        // Moved so that the disc's centre is the origin.
        for (unsigned k = 0; k < 3; ++k)
            local[k] = { v[k].x - m_c.x, v[k].y - m_c.y, v[k].z };
        return TriangleTouchesDisc(local, m_c.radius, 0, nullptr, nullptr);
    }
private:
    MathCircle m_c;
};

// Positive when p lies to the left of a -> b.
float Cross (const MathVec2 & a, const MathVec2 & b, const MathVec2 & p) {
    // For a = (0, 0), b = (1, 0) and p = (0, 1) this gives 1 * 1 - 0 * 0 = 1, so p is on the left.
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// Each segment's ends must lie strictly on opposite sides of the other. Segments that only touch
// at an end or run along each other do not count.
bool SegmentsCross (const MathVec2 & a, const MathVec2 & b, const MathVec2 & c, const MathVec2 & d) {
    const float d1 = Cross(c, d, a), d2 = Cross(c, d, b), d3 = Cross(a, b, c), d4 = Cross(a, b, d);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// The corners must form a convex quadrilateral listed clockwise, with y up. Listed the other way,
// Inside is false for every point and only overlaps found through the edges remain.
class CQuadArea : public CGeometryArea {
public:
    explicit CQuadArea (const MathVec2 quad[4]) { memcpy(m_q, quad, sizeof(m_q)); }
    bool Bounds (TerrainRect * box) const override {
        *box = { INFINITY, INFINITY, -INFINITY, -INFINITY };
        for (const MathVec2 & p : m_q) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return false;
            *box = { MathMinFloat(p.x, box->x0), MathMinFloat(p.y, box->y0), MathMaxFloat(p.x, box->x1),
                MathMaxFloat(p.y, box->y1) };
        }
        return true;
    }
    bool Inside (const MathVec2 & p) const {
        for (unsigned k = 0; k < 4; ++k) {
            // Inside is strictly to the right of all four edges; a point on an edge is outside.
            if (!(Cross(m_q[k], m_q[(k + 1) % 4], p) < 0))
                return false;
        }
        return true;
    }
    bool OverlapsSquare (float x0, float y0, float x1, float y1) const override {
        for (unsigned k = 0; k < 4; ++k) {
            // Parametric clipping of the edge against the square's slabs.
            const MathVec2 & a = m_q[k], & b = m_q[(k + 1) % 4];
            // t0 to t1 is the part of the edge still within the slabs. An edge from (0, 0) to (10,
            // 0) against x 4..6, y -1..1 keeps 0.4 to 0.6 after the x slab, and y leaves that
            // alone, so it hits.
            float t0 = 0, t1 = 1;
            const float d[2] = { b.x - a.x, b.y - a.y }, lo[2] = { x0 - a.x, y0 - a.y }, hi[2] = { x1 - a.x, y1 - a.y };
            bool hit = true;
            for (unsigned axis = 0; axis < 2 && hit; ++axis) {
                // An edge parallel to this slab has no crossing fractions and would divide by
                // zero: it is either within the slab all along or not at all.
                if (d[axis] == 0) {
                    hit = lo[axis] <= 0 && hi[axis] >= 0;
                    continue;
                }
                float ta = lo[axis] / d[axis], tb = hi[axis] / d[axis];
                // An edge running in the negative direction meets the far side first.
                if (ta > tb) {
                    const float swap = ta;
                    ta = tb;
                    tb = swap;
                }
                t0 = MathMaxFloat(ta, t0);
                t1 = MathMinFloat(tb, t1);
                hit = t0 <= t1;
            }
            if (hit)
                return true;
        }
        // With no edge in the square, the square lies either wholly inside the quadrilateral or
        // wholly outside it, so one corner decides.
        return Inside({ x1, y1 });
    }
    bool OverlapsTriangle (const MathVec3 v[3]) const override {
        const MathVec2 t[3] = { { v[0].x, v[0].y }, { v[1].x, v[1].y }, { v[2].x, v[2].y } };
        for (unsigned k = 0; k < 4; ++k) {
            for (unsigned e = 0; e < 3; ++e) {
                if (SegmentsCross(m_q[k], m_q[(k + 1) % 4], t[e], t[(e + 1) % 3]))
                    return true;
            }
        }
        // Terrain triangles turn clockwise too: inside is to the right of every edge.
        if (Cross(t[0], t[1], m_q[0]) <= 0 && Cross(t[1], t[2], m_q[0]) <= 0 && Cross(t[2], t[0], m_q[0]) <= 0)
            return true;
        // The last way to overlap without crossing edges is a triangle wholly inside the
        // quadrilateral, for which one corner is enough.
        return Inside(t[0]);
    }
private:
    MathVec2 m_q[4];
};

// The triangles of one chunk that overlap the area, appended to s_queryVertices.
void CollectChunk (CTerrain * terrain, uint32_t cx, uint32_t cy, const CGeometryArea & area) {
    const TerrainTables & t = g_terrainTables;
    // Null when the chunk has no triangulation ready; the walk below then treats the surface as
    // split down to single tiles.
    const CChunkBox * state = ChunkReadyTriangulation(terrain, cx, cy);
    const float chunkX0 = terrain->mapRect.x0 + CHUNK_DIST * cx, chunkY1 = terrain->mapRect.y1 - CHUNK_DIST * cy;
    // Both stacks are released at the end of the function, so a return added in between has to
    // free them as well.
    uint16_t * boxes = (uint16_t *)SpaceAlloc(BOX_STACK_BYTES, false);
    uint16_t * nodes = (uint16_t *)SpaceAlloc(NODE_STACK_BYTES, false);
    unsigned boxDepth = 0;
    // Box 0 is the whole chunk and box b has children 4b + 1 to 4b + 4. They are pushed last to
    // first so that the lowest is popped first. The order has to be stable, since the vertex order
    // enters the hash.
    if (!state || state->BoxIsSplit(0)) {
        for (unsigned k = 4; k; --k)
            boxes[boxDepth++] = (uint16_t)k;
    }
    else
        boxes[boxDepth++] = 0;
    while (boxDepth) {
        const unsigned box = boxes[--boxDepth];
        const unsigned size = t.boxSize[box];
        const float x0 = chunkX0 + XY_DIST * t.boxX[box], y1 = chunkY1 - XY_DIST * t.boxY[box];
        // Refusing a box here also discards its descendants, which keeps the walk near the area.
        if (!area.OverlapsSquare(x0, y1 - XY_DIST * size, x0 + XY_DIST * size, y1))
            continue;
        // Without a triangulation: the full surface, down to one-tile boxes.
        const bool split = state ? state->BoxIsSplit(box) : size > 1;
        if (split) {
            ASSERT(boxDepth + 4 <= BOX_STACK_BYTES / sizeof(uint16_t));
            for (unsigned k = 4; k; --k)
                boxes[boxDepth++] = (uint16_t)(4 * box + k);
            continue;
        }
        if (!state) {
            // Both halves of the tile are added without a triangle test, so the geometry can reach
            // past the area's outline in such a chunk.
            MathVec3 halves[2][3];
            NodeWorldVertices(terrain, cx, cy, box, 0, halves[0]);
            NodeWorldVertices(terrain, cx, cy, box, 1, halves[1]);
            // TL, TR, BL, then BR, TR, BL.
            const MathVec3 six[6] = { halves[0][0], halves[0][1], halves[0][2], halves[1][0], halves[1][2], halves[1][1] };
            s_queryVertices.AddRange(six, 6);
            continue;
        }
        // A leaf box is two triangles, nodes 0 and 1, and a split node n has children 2n + 2 and
        // 2n + 3: node 1 leads to 4 and 5. Again the lower number is popped first.
        unsigned nodeDepth = 0;
        nodes[nodeDepth++] = 1;
        nodes[nodeDepth++] = 0;
        while (nodeDepth) {
            const unsigned node = nodes[--nodeDepth];
            MathVec3 v[3];
            NodeWorldVertices(terrain, cx, cy, box, node, v);
            // A triangle outside the area takes its descendants with it, as they subdivide the
            // same ground.
            if (!area.OverlapsTriangle(v))
                continue;
            if (TriNodeCanSplit(size, node) && state->TriIsSplit(box, node)) {
                ASSERT(nodeDepth + 2 <= NODE_STACK_BYTES / sizeof(uint16_t));
                nodes[nodeDepth++] = (uint16_t)(2 * node + 3);
                nodes[nodeDepth++] = (uint16_t)(2 * node + 2);
                continue;
            }
            s_queryVertices.AddRange(v, 3);
        }
    }
    SpaceFree(nodes);
    SpaceFree(boxes);
}

// Collects the overlapping triangles from the chunks in view, hashes them, and builds a new geoset
// only when the hash differs. The caller keeps geoset and hash together between calls, since they
// describe the previous result, and starts with a null geoset.
void QueryGeometry (CTerrain * terrain, const CGeometryArea & area, HGrGeoset * geoset, uint32_t * hash,
    bool * changed) {
    TerrainCheck(terrain);
    ASSERT(geoset && hash && changed);
    s_queryVertices.SetCount(0);
    TerrainRect box;
    const TerrainRect & rect = terrain->mapRect;
    if (area.Bounds(&box)) {
        // Clipping to the map first keeps the chunk numbers below from being negative before they
        // are cast to unsigned.
        box = TerrainRectIntersect(box, rect);
        if (box.x0 < box.x1 && box.y0 < box.y1) {
            const MapTileRect & view = terrain->update.view;
            const float gx = (float)terrain->gridDims.x, gy = (float)terrain->gridDims.y;
            // Starts are rounded down and the exclusive ends up: a box from 1.2 to 2.5 chunks
            // gives x0 = 1 and x1 = 3, columns 1 and 2. Chunks outside the current view contribute
            // nothing.
            const uint32_t x0 = MaxU32((uint32_t)MathMinFloat(floorf((box.x0 - rect.x0) / CHUNK_DIST), gx), view.x0);
            // Rows count down from the top edge, so the box's upper y gives the first row.
            const uint32_t y0 = MaxU32((uint32_t)MathMinFloat(floorf((rect.y1 - box.y1) / CHUNK_DIST), gy), view.y0);
            const uint32_t x1 = MinU32((uint32_t)MathMinFloat(ceilf((box.x1 - rect.x0) / CHUNK_DIST), gx), view.x1);
            const uint32_t y1 = MinU32((uint32_t)MathMinFloat(ceilf((rect.y1 - box.y0) / CHUNK_DIST), gy), view.y1);
            for (uint32_t cy = y0; cy < y1; ++cy) {
                for (uint32_t cx = x0; cx < x1; ++cx)
                    CollectChunk(terrain, cx, cy, area);
            }
        }
    }
    unsigned count = s_queryVertices.Count();
    if (!count) {
        *hash = 0;
        // Nothing under the area: the old geoset is released, and the change is reported even if
        // there was none before.
        HandleCloseSafe((HHandle)*geoset);
        *geoset = nullptr;
        *changed = true;
        return;
    }
    if (count >= GEOMETRY_VERTICES_MAX) {
        // An area too large for one geoset: its first triangles only.
        LogMsg(2, "Terrain: geometry query of %u vertices cut to %u", count, GEOMETRY_VERTICES_MAX - 4);
        // 16384 - 4 = 16380 is divisible by 3, so the cut falls between triangles: 5460 whole ones
        // remain. Another limit must keep that property.
        count = GEOMETRY_VERTICES_MAX - 4;
        s_queryVertices.SetCount(count);
    }
    // Taken after the cut and over the raw vertex bytes, so a change in height or in level of
    // detail shows up, while triangles beyond the cut do not count.
    const uint32_t newHash = HashBytes(s_queryVertices.Ptr(), count * sizeof(MathVec3)) ^ count;
    // The null test forces a build when there is no geoset yet, even if the stored hash happens to
    // match.
    if (newHash == *hash && *geoset) {
        *changed = false;
        return;
    }
    *hash = newHash;
    HandleCloseSafe((HHandle)*geoset);
    // The triangles share no vertices, so the indices simply count up.
    uint16_t * indices = (uint16_t *)SpaceAlloc(count * sizeof(uint16_t), false);
    for (unsigned k = 0; k < count; ++k)
        indices[k] = (uint16_t)k;
    *geoset = GrGeosetCreate(count, GR_FVF_POSITION, s_queryVertices.Ptr(), count, indices, 0);
    SpaceFree(indices);
    *changed = true;
}

} // namespace

void TerrainQueryReleaseScratch () {
    s_queryVertices.Clear();
}

} // namespace ITerrain

using namespace ITerrain;

// Takes the normal of the full-resolution triangle under the point. A point that is not finite
// gets straight up, (0, 0, -1).
void TerrainQueryPointNormal (const CTerrain * terrain, const MathVec2 & point, MathVec3 * normal) {
    TerrainCheck(terrain);
    ASSERT(normal);
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
        *normal = { 0, 0, -1 };
        return;
    }
    // Agents stand up to a tile and more outside the map: clamped onto it first.
    const TerrainRect & rect = terrain->mapRect;
    const float x = MathMinFloat(MathMaxFloat(point.x, rect.x0), rect.x1);
    const float y = MathMinFloat(MathMaxFloat(point.y, rect.y0), rect.y1);
    // A point on the right edge gives dims.x; the minimum moves it into the last tile, so that tx
    // + 1 is still a valid vertex.
    const uint32_t tx = MinU32((uint32_t)((x - rect.x0) / XY_DIST), terrain->dims.x - 1);
    const uint32_t ty = MinU32((uint32_t)((rect.y1 - y) / XY_DIST), terrain->dims.y - 1);
    // Offsets from the tile's top left corner, with dy growing downwards.
    const float dx = x - (rect.x0 + XY_DIST * tx), dy = (rect.y1 - XY_DIST * ty) - y;
    // The tile is divided from top right to bottom left, so dx + dy > XY_DIST means the lower
    // right half. Each half uses its own three corners: if the top edge gains 96 in z from left to
    // right and the left edge is level, the upper left half gives (9216, 0, -9216), a 45 degree
    // slope.
    const float h00 = TerrainHeightAt(terrain, tx, ty), h10 = TerrainHeightAt(terrain, tx + 1, ty);
    const float h01 = TerrainHeightAt(terrain, tx, ty + 1), h11 = TerrainHeightAt(terrain, tx + 1, ty + 1);
    if (dx + dy > XY_DIST)
        *normal = Normalized(XY_DIST * (h11 - h01), XY_DIST * (h10 - h11), TILE_NORMAL_Z);
    else
        *normal = Normalized(XY_DIST * (h10 - h00), XY_DIST * (h00 - h01), TILE_NORMAL_Z);
}

// Averages the vertex normals under the disc, those near the centre counting most. Where it has no
// interior vertices to work with, it falls back on the triangle under the centre.
void TerrainQueryNormal (const CTerrain * terrain, const MathCircle & circle, MathVec3 * normal) {
    TerrainCheck(terrain);
    ASSERT(normal);
    ASSERT(!(circle.radius < 0) && "circle.radius >= 0");
    const float r = circle.radius;
    // Also takes a NaN radius, which passes the assertion above, and an infinite one, which would
    // make the weights meaningless.
    if (!(r >= NORMAL_DISC_MIN) || !std::isfinite(r)) {
        TerrainQueryPointNormal(terrain, { circle.x, circle.y }, normal);
        return;
    }
    const TerrainRect & rect = terrain->mapRect;
    const TerrainRect box = TerrainRectIntersect({ circle.x - r, circle.y - r, circle.x + r, circle.y + r }, rect);
    // A disc off the map (or not finite) has no vertices of its own: the clamped point's normal.
    if (!(box.x0 < box.x1) || !(box.y0 < box.y1)) {
        TerrainQueryPointNormal(terrain, { circle.x, circle.y }, normal);
        return;
    }
    const float dimsX = (float)terrain->dims.x, dimsY = (float)terrain->dims.y;
    // Border vertices are left out because the differences below read the neighbours on both
    // sides: i starts at 1 so that i - 1 exists, and the exclusive end keeps i + 1 on the map.
    const uint32_t x0 = MaxU32((uint32_t)floorf((box.x0 - rect.x0) / XY_DIST), 1);
    const uint32_t y0 = MaxU32((uint32_t)floorf((rect.y1 - box.y1) / XY_DIST), 1);
    const uint32_t x1 = MinU32((uint32_t)MathMinFloat(ceilf((box.x1 - rect.x0) / XY_DIST), dimsX), terrain->dims.x - 1);
    const uint32_t y1 = MinU32((uint32_t)MathMinFloat(ceilf((rect.y1 - box.y0) / XY_DIST), dimsY), terrain->dims.y - 1);
    // Happens for a disc that reaches just the outermost vertices of the map.
    if (x0 >= x1 || y0 >= y1) {
        TerrainQueryPointNormal(terrain, { circle.x, circle.y }, normal);
        return;
    }
    MathVec3 sum = {};
    const float r2 = r * r;
    for (uint32_t j = y0; j < y1; ++j) {
        for (uint32_t i = x0; i < x1; ++i) {
            const float dx = rect.x0 + XY_DIST * i - circle.x, dy = rect.y1 - XY_DIST * j - circle.y;
            // The weight is 1 at the centre and 0 on the rim. For r = 192 a vertex 96 away gets 1
            // - 9216 / 36864 = 0.75. Vertices in the corners of the box come out negative and are
            // skipped.
            const float w = 1 - (dx * dx + dy * dy) / r2;
            if (w < 0)
                continue;
            const MathVec3 n = Normalized(TerrainHeightAt(terrain, i + 1, j) - TerrainHeightAt(terrain, i - 1, j),
                TerrainHeightAt(terrain, i, j - 1) - TerrainHeightAt(terrain, i, j + 1), VERTEX_NORMAL_Z);
            sum = { sum.x + w * n.x, sum.y + w * n.y, sum.z + w * n.z };
        }
    }
    // Normalizing makes dividing by the sum of the weights unnecessary.
    MathVec3NormalizeTo(normal, sum);
}

void TerrainQueryGeometryCircle (CTerrain * terrain, const MathCircle & circle, HGrGeoset * geoset, uint32_t * hash,
    bool * changed) {
    QueryGeometry(terrain, CCircleArea(circle), geoset, hash, changed);
}

void TerrainQueryGeometryQuad (CTerrain * terrain, const MathVec2 quad[4], HGrGeoset * geoset, uint32_t * hash,
    bool * changed) {
    QueryGeometry(terrain, CQuadArea(quad), geoset, hash, changed);
}
