// Inside the shore: chains, the cell grid around the camera and the strips.
#pragma once
#include <cstdint>
#include "engine/map/shore/shore.h"
#include "base/rtl/array.h"

struct GrGeosetHandle;
struct GrMaterialHandle;

const float    SHORE_CHUNK_DIMS   = 3072;
const unsigned SHORE_GRID_DIMS    = 11;
const int32_t  SHORE_WINDOW_REACH = 5;          // chunks before the eye's; as many after, less one
const uint32_t SHORE_FVF          = 0x109;      // position, diffuse colour, one coordinate pair
const uint32_t SHORE_MATERIAL_UNTESTED = 0x1;   // the preferred material is still to be tested
const uint32_t SHORE_MATERIAL_PASSED   = 0x2;
const unsigned SHORE_TEXTURE_DEFAULT_SIDE = 128;
const float    SHORE_LAYER_B_OFFSET = -0.65f;

struct ShoreChain {
    float            waveSpeed;             // cycles per second, 0 still
    float            bounds[4];             // min x, min y, max x, max y
    float            depth;                 // the strip lies depth - 1 below the surface at the shoreline
    uint32_t         loop;
    float            opacity;               // 0..1 at the shoreline
    uint32_t         textureWidth = 0;      // read when first needed
    uint32_t         textureHeight = 0;
    TArray<wchar_t>  texture;
    TArray<MathVec2> points;                // at least two
};

struct ShoreVertex {
    float    x, y, z;
    uint32_t colour;                        // white with an alpha
    float    u, v;
};
static_assert(sizeof(ShoreVertex) == 24, "vertices of format 0x109");

struct ShoreCell {
    TArray<float>   recipSpeeds;            // per chain: 1 / speed, 0 for still chains
    GrModelHandle * modelA = nullptr;
    GrModelHandle * modelB = nullptr;       // A's clone: same strips, own colours and texture transforms
};

class CShoreMap {
public:
    CShoreMap () { visible.SetGrowth(64); }
    ~CShoreMap ();
    CShoreMap (const CShoreMap &) = delete;
    CShoreMap & operator= (const CShoreMap &) = delete;

    void Init (const float rect[4]);
    void UpdateEye (const CShore & shore, const MathVec3 & eye);
    void Animate (float elapsed, float waterHeight);
    void ReleaseCell (ShoreCell * cell);
    ShoreCell * CellOf (int32_t x, int32_t y);

    MathVec3   eye = {};                    // the last, clamped
    int32_t    window[4] = {};              // chunks x0, y0, x1, y1 (half-open); empty at first
    int32_t    bounds[4] = {};              // 0, 0, chunks across, chunks down
    ShoreCell  grid[SHORE_GRID_DIMS * SHORE_GRID_DIMS];
    float      waveTime = 0;
    MathVec3   lightDirection = { 0, 0, 1 };
    uint8_t    colour[4] = { 255, 255, 255, 255 };  // B, G, R, 255
    float      rect[4] = {};
    uint32_t   materialFlags = SHORE_MATERIAL_UNTESTED;
    TArray<GrModelHandle *> visible;
};

class CShore {
public:
    CShore () { chains.SetGrowth(64); }
    ~CShore ();
    CShore (const CShore &) = delete;
    CShore & operator= (const CShore &) = delete;

    TArray<ShoreChain *> chains;
    CShoreMap            map;
};

// The normal (unit, or zero) of the shore at point index: the edges around it, one
// each side for loops of fewer than 8 points, else two.
MathVec2 IShoreNormal (const ShoreChain & chain, unsigned index);
// The strip of the chain's segments that start inside rect (x0, y0, x1, y1, half-open),
// for a texture of width x height. False when none do.
bool IShoreBuildStrip (const ShoreChain & chain, const float rect[4], uint32_t textureWidth, uint32_t textureHeight,
    TArray<ShoreVertex> * vertices, TArray<uint16_t> * indices);
// One wave layer at phase 0..1: its alpha and texture offset.
void IShoreWave (float phase, float * alpha, float * offset);
// The chain's texture size, read from the file once (128 x 128, logged, when it cannot be).
void IShoreTextureSize (ShoreChain * chain);
// Builds the cell of chunk (x, y) from the chains that reach it.
void IShoreBuildCell (CShoreMap * map, const CShore & shore, int32_t x, int32_t y, ShoreCell * cell);
