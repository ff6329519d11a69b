// Shared by the terrain's update and query tests: synthetic terrains, draining the
// terrain's work, and the triangles its chunks draw (read back from their geosets).
#pragma once
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>
#include "engine/map/terrain/trnlocal.h"
#include "engine/gr/grgeometry.h"

namespace trnview {

// A terrain destroyed with the scope; module settings back to their defaults.
struct CTerrainScope {
    explicit CTerrainScope (CTerrain * t) : terrain(t) {}
    ~CTerrainScope () {
        if (terrain)
            TerrainDestroy(terrain);
        TerrainSetViewScale(1);
        TerrainSetDetail(nullptr, 1);
        TerrainPrefSet(TERRAIN_PREF_TEX_QUALITY, 2);
    }
    CTerrainScope (const CTerrainScope &) = delete;
    CTerrainScope & operator= (const CTerrainScope &) = delete;
    CTerrain * operator-> () const { return terrain; }
    operator CTerrain * () const { return terrain; }
    CTerrain * terrain;
};

// Every vertex height from f(x, y) (vertex coordinates), with the chunk bounds.
template <class F>
void SetHeights (CTerrain * terrain, F f) {
    CTileCursor<float> cursor;
    const uint32_t w = terrain->dims.x + 1, h = terrain->dims.y + 1;
    TerrainHeightCursorBegin(terrain, { 0, 0, w, h }, &cursor);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x, cursor.Next())
            *cursor = f(x, y);
    }
    TerrainUpdateChunkHeightBounds(terrain, { 0, 0, terrain->gridDims.x, terrain->gridDims.y });
}

// Hills of a few sines with ridges sharp enough to give boxes large errors.
inline float Hills (uint32_t seed, uint32_t x, uint32_t y) {
    const float s = (float)(seed % 97) * 0.37f;
    const float fx = (float)x, fy = (float)y;
    float h = 600 * sinf(fx * 0.05f + s) * cosf(fy * 0.043f - s) + 250 * sinf((fx + fy) * 0.11f + 2 * s);
    h += 120 * sinf(fx * 0.9f + s) * sinf(fy * 0.7f);                  // tile-scale roughness
    if ((x / 37 + y / 53 + seed) % 5 == 0)
        h -= 400;                                                       // cliffs
    return h - 200;
}

// Runs the terrain's work until nothing is queued or waits to be installed.
inline void Drain (CTerrain * terrain) {
    for (unsigned pass = 0; pass < 100000; ++pass) {
        if (!terrain->tasks.m_total && !terrain->update.installList.Count())
            return;
        ITerrain::TerrainUpdatePass(terrain, 5000);
    }
    ADD_FAILURE() << "the terrain's work does not end";
}

struct Triangle {
    int32_t x[3], y[3];                         // map vertex coordinates
};

// The triangles a chunk draws, from its installed geoset.
inline std::vector<Triangle> ChunkTriangles (const CTerrain * terrain, const ITerrain::CChunk * chunk) {
    std::vector<Triangle> out;
    if (!chunk->m_geoset)
        return out;
    const GrGeosetData & data = IGrGeosetFromHandle(chunk->m_geoset)->Data();
    for (uint32_t i = 0; i + 2 < data.m_indexCount; i += 3) {
        Triangle t;
        for (unsigned k = 0; k < 3; ++k) {
            const float * p = (const float *)(data.m_vertex + (size_t)data.m_index[i + k] * data.m_stride);
            t.x[k] = (int32_t)lroundf((p[0] - terrain->mapRect.x0) / XY_DIST);
            t.y[k] = (int32_t)lroundf((terrain->mapRect.y1 - p[1]) / XY_DIST);
        }
        out.push_back(t);
    }
    return out;
}

} // namespace trnview
