// Shore chains: the normal at a point and the strip of a chain inside one chunk.
#include <cmath>
#include "engine/map/shore/shrlocal.h"
#include "engine/map/terrain/terrain.h"
#include "base/rtl/err.h"

namespace {

const unsigned SMOOTH_SHORT_LOOP = 8;       // loops of fewer points smooth over two edges
// Sets the scale of the strip both ways: a texture 224 pixels high makes it two tiles (2 *
// XY_DIST) wide, and one 112 pixels wide repeats once per tile along the shore.
const float    TEXTURE_PIXELS_PER_TILE = 112;
const uint32_t WHITE = 0x00FFFFFF;

// Half-open, so a point on the border of two neighbouring chunks belongs to just one of them and
// its segment is not built twice.
bool Inside (const MathVec2 & p, const float rect[4]) {
    return p.x >= rect[0] && p.x < rect[2] && p.y >= rect[1] && p.y < rect[3];
}

} // namespace

MathVec2 IShoreNormal (const ShoreChain & chain, unsigned index) {
    const unsigned n = chain.points.Count();
    ASSERT(chain.loop || index < n);
    const int32_t k = chain.loop && n < SMOOTH_SHORT_LOOP ? 1 : 2;
    MathVec2 sum = { 0, 0 };
    // Each edge (dx, dy) is turned to (-dy, dx) and added at its full length, so long edges weigh
    // more. A chain running along +x gives (0, 1).
    for (int32_t c = (int32_t)index - k; c < (int32_t)index + k; ++c) {
        int32_t from = c, to = c + 1;
        if (chain.loop) {
            // The remainder of a negative number is negative in C++, hence the second step: with 8
            // points, edge -1 becomes -1 + 8 = 7, the closing edge.
            from = ((from % (int32_t)n) + (int32_t)n) % (int32_t)n;
            to = ((to % (int32_t)n) + (int32_t)n) % (int32_t)n;
        }
        else if (c < 0 || c > (int32_t)n - 2)
            continue;
        const MathVec2 & a = chain.points[from];
        const MathVec2 & b = chain.points[to];
        sum.x += -(b.y - a.y);
        sum.y += b.x - a.x;
    }
    MathVec2 normal;
    MathVec2NormalizeTo(&normal, sum);
    return normal;
}

bool IShoreBuildStrip (const ShoreChain & chain, const float rect[4], uint32_t textureWidth, uint32_t textureHeight,
    TArray<ShoreVertex> * vertices, TArray<uint16_t> * indices) {
    const unsigned n = chain.points.Count();
    ASSERT(n >= 2);
    vertices->Clear();
    indices->Clear();
    // At a depth of 41 the shoreline vertices get z = 40 and the outer ones 20.
    const float W = chain.depth - 1;
    const float S = (float)textureHeight * XY_DIST / TEXTURE_PIXELS_PER_TILE;
    const float zOut = W / 2;
    // An opacity of 0.5 gives 127.5, floored to 127 in the top byte. The import keeps opacity
    // within 0..1, so the value fits.
    const uint32_t edge = WHITE | (uint32_t)floorf(chain.opacity * 255) << 24;
    const uint32_t outer = WHITE;
    float u = 0;

    // Adds the outer vertex first, then the shoreline one; the quad indices depend on that order.
    // At the ends of an open chain both are transparent.
    auto pair = [&] (unsigned point, const MathVec2 & normal, bool fadedEnd) {
        const MathVec2 & p = chain.points[point];
        vertices->Add({ p.x + S * normal.x, p.y + S * normal.y, zOut, outer, u, 1 });
        vertices->Add({ p.x, p.y, W, fadedEnd ? outer : edge, u, 0 });
    };

    // A loop has one segment more, from its last point back to its first.
    const unsigned segments = chain.loop ? n : n - 1;
    for (unsigned i = 0; i < segments; ++i) {
        ASSERT(i + 1 < n || chain.loop);
        const MathVec2 & p = chain.points[i];
        if (!Inside(p, rect))
            continue;
        const unsigned next = i + 1 < n ? i + 1 : 0;
        const uint16_t b = (uint16_t)vertices->Count();
        pair(i, IShoreNormal(chain, i), !chain.loop && i == 0);
        const MathVec2 & q = chain.points[next];
        const float dx = q.x - p.x, dy = q.y - p.y;
        u += sqrtf(dx * dx + dy * dy) * TEXTURE_PIXELS_PER_TILE / (XY_DIST * (float)textureWidth);
        // Vertices b + 2 and b + 3 do not exist yet: the next segment's pair supplies them, or the
        // closing pair below. Three points of an open chain, all inside, give 6 vertices and 12
        // indices.
        const uint16_t quad[6] = { b, (uint16_t)(b + 3), (uint16_t)(b + 1), b, (uint16_t)(b + 2), (uint16_t)(b + 3) };
        indices->AddRange(quad, 6);
        if (i + 1 == segments || !Inside(q, rect)) {
            // The run closes with the pair of the first point outside (at a loop's end,
            // its first point, with the normal of the segment's start).
            const MathVec2 normal = i + 1 < n ? IShoreNormal(chain, i + 1) : IShoreNormal(chain, i);
            pair(next, normal, !chain.loop && next == n - 1);
        }
    }
    if (!vertices->Count())
        return false;

    // Each quad faces down the z axis whichever way the chain runs.
    ShoreVertex * v = vertices->Ptr();
    for (unsigned q = 0; q + 6 <= indices->Count(); q += 6) {
        const unsigned b = (*indices)[q];
        const MathVec3 e1 = { v[b].x - v[b + 2].x, v[b].y - v[b + 2].y, v[b].z - v[b + 2].z };
        const MathVec3 e2 = { v[b + 3].x - v[b + 2].x, v[b + 3].y - v[b + 2].y, v[b + 3].z - v[b + 2].z };
        const float z = e2.x * e1.y - e2.y * e1.x;
        if (z > 0) {
            const ShoreVertex swap = v[b];
            v[b] = v[b + 2];
            v[b + 2] = swap;
        }
    }
    return true;
}
