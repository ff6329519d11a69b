// Vertex intensity: the sun's diffuse light on the ground's slope at each vertex, from
// the normals of the four triangles around it. Normalisation uses the base library's
// table root, as the rest of the terrain's lighting does.
#include <cmath>
#include <cstring>
#include <vector>
#include "engine/map/terrain/trnlocal.h"
#include "base/rtl/err.h"

namespace ITerrain {

namespace {

const float FULL_LIGHT = 255;

MathVec3 Sub (const MathVec3 & a, const MathVec3 & b) {
    return { a.x - b.x, a.y - b.y, a.z - b.z };
}

MathVec3 Cross (const MathVec3 & a, const MathVec3 & b) {
    return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}

MathVec3 Normalise (const MathVec3 & v) {
    const float lengthSq = v.x * v.x + v.y * v.y + v.z * v.z;
    // Heights far beyond any map's overflow the square: such a vertex gets no light.
    if (!(lengthSq > 0 && lengthSq < INFINITY))
        return { 0, 0, 0 };
    const float scale = MathRecipSqrt(lengthSq);
    return { v.x * scale, v.y * scale, v.z * scale };
}

// The unit normal of triangle (a, b, c) as (c - b) x (a - b).
MathVec3 Normal (const MathVec3 & a, const MathVec3 & b, const MathVec3 & c) {
    return Normalise(Cross(Sub(c, b), Sub(a, b)));
}

} // namespace

uint8_t TerrainVertexIntensity (float centre, float left, float right, float up, float down, const MathVec3 & lightDir) {
    const MathVec3 u = { 0, -XY_DIST, up }, l = { -XY_DIST, 0, left }, c = { 0, 0, centre };
    const MathVec3 r = { XY_DIST, 0, right }, d = { 0, XY_DIST, down };
    const MathVec3 n1 = Normal(u, c, l), n2 = Normal(u, r, c), n3 = Normal(l, c, d), n4 = Normal(c, r, d);
    const MathVec3 n = Normalise({ n1.x + n2.x + n3.x + n4.x, n1.y + n2.y + n3.y + n4.y, n1.z + n2.z + n3.z + n4.z });
    float s = n.x * lightDir.x + n.z * lightDir.z;
    s = s > 0 ? (s < 1 ? s : 1) : 0;            // an undefined product is no light
    const float dark = (1 - s) * (1 - s);
    return (uint8_t)MathRoundToUnsigned(FULL_LIGHT * (1 - dark * dark));
}

} // namespace ITerrain

using namespace ITerrain;

void TerrainComputeIntensityMap (uint32_t w, uint32_t h, const MathVec3 & lightDir, const void * blockHeights,
    CByteArray * out) {
    ASSERT(lightDir.y == 0);
    ASSERT(w % CHUNK_SIZE == 0 && h % CHUNK_SIZE == 0);
    // The block-ordered heights into one row-major grid.
    std::vector<float> grid((size_t)w * h);
    const uint8_t * source = (const uint8_t *)blockHeights;
    const uint32_t blocksX = w / CHUNK_SIZE, blocksY = h / CHUNK_SIZE;
    for (uint32_t by = 0; by < blocksY; ++by) {
        for (uint32_t bx = 0; bx < blocksX; ++bx) {
            for (unsigned row = 0; row < CHUNK_SIZE; ++row, source += CHUNK_SIZE * sizeof(float))
                memcpy(&grid[(size_t)(by * CHUNK_SIZE + row) * w + bx * CHUNK_SIZE], source, CHUNK_SIZE * sizeof(float));
        }
    }
    auto at = [&] (uint32_t x, uint32_t y) { return grid[(size_t)y * w + x]; };
    uint8_t * dest = out->AddCount(w * h);
    for (uint32_t by = 0; by < blocksY; ++by) {
        for (uint32_t bx = 0; bx < blocksX; ++bx) {
            for (uint32_t y = by * CHUNK_SIZE; y < (by + 1) * CHUNK_SIZE; ++y) {
                for (uint32_t x = bx * CHUNK_SIZE; x < (bx + 1) * CHUNK_SIZE; ++x) {
                    // Neighbours beyond the grid are the vertex itself.
                    const float centre = at(x, y);
                    *dest++ = TerrainVertexIntensity(centre, x ? at(x - 1, y) : centre,
                        x + 1 < w ? at(x + 1, y) : centre, y ? at(x, y - 1) : centre, y + 1 < h ? at(x, y + 1) : centre,
                        lightDir);
                }
            }
        }
    }
}

void TerrainComputeIntensity (CTerrain * terrain, const MapTileRect & rect) {
    TerrainCheck(terrain);
    const uint32_t vertsX = terrain->dims.x + 1, vertsY = terrain->dims.y + 1;
    MapTileRect clipped = { rect.x0, rect.y0, rect.x1 < vertsX ? rect.x1 : vertsX, rect.y1 < vertsY ? rect.y1 : vertsY };
    if (clipped.x0 >= clipped.x1 || clipped.y0 >= clipped.y1)
        return;
    // The heights with a border of one vertex where the map has one.
    const MapTileRect around = { clipped.x0 ? clipped.x0 - 1 : 0, clipped.y0 ? clipped.y0 - 1 : 0,
        clipped.x1 < vertsX ? clipped.x1 + 1 : vertsX, clipped.y1 < vertsY ? clipped.y1 + 1 : vertsY };
    const uint32_t width = around.x1 - around.x0, height = around.y1 - around.y0;
    std::vector<float> heights((size_t)width * height);
    CTileCursor<float> cursor;
    TerrainHeightCursorBegin(terrain, around, &cursor);
    for (float & value : heights) {
        value = *cursor;
        cursor.Next();
    }
    auto at = [&] (uint32_t x, uint32_t y) { return heights[(size_t)(y - around.y0) * width + (x - around.x0)]; };
    const MathVec3 & light = terrain->tex.lightDir;
    CTileCursor<uint8_t> write;
    TerrainIntensityCursorBegin(terrain, clipped, &write);
    for (uint32_t y = clipped.y0; y < clipped.y1; ++y) {
        for (uint32_t x = clipped.x0; x < clipped.x1; ++x, write.Next()) {
            const float centre = at(x, y);
            *write = TerrainVertexIntensity(centre, x > around.x0 ? at(x - 1, y) : centre,
                x + 1 < around.x1 ? at(x + 1, y) : centre, y > around.y0 ? at(x, y - 1) : centre,
                y + 1 < around.y1 ? at(x, y + 1) : centre, light);
        }
    }
}
