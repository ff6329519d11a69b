// The terrain: the height field that covers a whole map, a grid of square tiles of 96
// world units (XY_DIST) grouped into chunks of 32 x 32 tiles (3072 units a side). One
// terrain belongs to each map: empty for a default map, or imported from the map file's
// terrain chunk (kind 2), which arrives stripped and is converted once into its
// loadable ("bloated") form.
//
// Axes: x grows right; y grows up, so tile row 0 is the map's top edge and rows count
// down; heights are z values and a smaller z is higher ground. Per-vertex grids are
// (dims.x + 1) x (dims.y + 1): the last row and column repeat their neighbours.
//
// Terrain chunks are outside data: conversion and import fail (logged "Terrain: Failed
// to import data." for the import) and never assert on what a chunk holds; the asserts
// below guard the callers' arguments. Game thread.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/mathutil.h"
#include "engine/map/mapiter.h"

class CTerrain;
class MsProgress;
struct GrGeosetHandle;
struct GrTextureHandle;
struct GrModelHandle;
struct CMap;
struct MapConvertState;

const float    XY_DIST         = 96;            // world units across a tile
const unsigned CHUNK_SIZE_LOG2 = 5;
const unsigned CHUNK_SIZE      = 1 << CHUNK_SIZE_LOG2;      // tiles across a chunk
const float    CHUNK_DIST      = XY_DIST * CHUNK_SIZE;
const unsigned TERRAIN_DIMS_MAX = 4096;         // tiles a side

// Terrain flags, given by the map (its parameters' flags).
const uint32_t TERRAIN_FLAG_ZERO_FLOOR       = 0x01;   // the queries' zero floor
const uint32_t TERRAIN_FLAG_SHINE_NAME       = 0x08;   // the first dependency name is the shine texture
const uint32_t TERRAIN_FLAG_MATERIAL_VARIANT = 0x20;   // texturing starts with material variant 1

// World rectangle of a map or terrain.
struct TerrainRect {
    float x0, y0, x1, y1;
};

// The world box of a chunk.
struct TerrainChunkBox {
    float x0, y0, x1, y1;
    float minZ, maxZ;
};

struct TerrainChunkBounds {
    float minZ, maxZ;                           // over the chunk's 33 x 33 vertices
};

//===========================================================================
// Creation, conversion, import
//===========================================================================
// An empty terrain over rect: tiles = the sides / 96 rounded, 0 giving 64, else rounded
// up to whole chunks (at most TERRAIN_DIMS_MAX), anchored at the left and top edges.
// Heights -100 (the last row and column 0), tile id 0, full intensity.
CTerrain * TerrainCreate (const TerrainRect & rect, uint32_t flags);
// Builds a terrain from a bloated chunk and its dependency names (null or a list of
// NUL-ended names ended by an empty one). Null, logged, for a chunk it cannot read.
CTerrain * TerrainImport (const TerrainRect & rect, uint32_t flags, unsigned bytes, const void * data,
    const wchar_t names[], MsProgress * progress);
// Converts a stripped chunk to the bloated form, appended to out; the map rectangle
// must be the terrain's. False, logged, for a chunk it cannot read.
bool TerrainBloat (const TerrainRect & rect, unsigned bytes, const void * data, MsProgress * progress,
    CByteArray * out);
void TerrainDestroy (CTerrain * terrain);
// The tile texture file made from a tile image (a 256 x 256 DXT3 image, ATTX or DDS):
// the image with all its levels, then the terrain's data derived from it. False (out
// untouched) for any other image or bytes that are none.
bool TerrainTexFileBuild (unsigned bytes, const void * data, CByteArray * out);

// The map's routines of chunk kind 2.
void TerrainMapCreate (const MathVec2 & dims, unsigned mapType, unsigned stage, MsProgress * progress, CMap * map);
void TerrainMapDestroy (unsigned stage, CMap * map);
int  TerrainMapLoad (unsigned stage, const wchar_t fileName[], unsigned mapType, unsigned bytes, const void * data,
    const wchar_t names[], MsProgress * progress, CMap * map);
int  TerrainMapConvert (unsigned stage, unsigned mapType, unsigned bytes, const void * data, const wchar_t names[],
    MapConvertState * state, MsProgress * progress, CByteArray * dst);

//===========================================================================
// The terrain map
//===========================================================================
void     TerrainGetDims (const CTerrain * terrain, uint32_t * dimsX, uint32_t * dimsY);
void     TerrainGetRect (const CTerrain * terrain, TerrainRect * rect);
// Cursors over the vertices of rect, which lies within (dims.x + 1) x (dims.y + 1).
void     TerrainHeightCursorBegin (const CTerrain * terrain, const MapTileRect & rect, CTileCursor<float> * cursor);
void     TerrainTileCursorBegin (const CTerrain * terrain, const MapTileRect & rect, CTileCursor<uint8_t> * cursor);
void     TerrainIntensityCursorBegin (const CTerrain * terrain, const MapTileRect & rect,
    CTileCursor<uint8_t> * cursor);
// The tile-value word of the tile id at a vertex (bits 2..5: the footstep surface).
uint32_t TerrainGetTileValue (const CTerrain * terrain, uint32_t x, uint32_t y);
// The tile-value table; count receives the tile count.
const uint32_t * TerrainGetTileValues (const CTerrain * terrain, unsigned * count);
const uint8_t *  TerrainGetTileTypes (const CTerrain * terrain, unsigned * count);
void     TerrainSetTileValues (CTerrain * terrain, unsigned count, const uint32_t values[]);
void     TerrainSetTileTypes (CTerrain * terrain, unsigned count, const uint8_t types[]);
// The heights of vertices x < dims.x, y < dims.y, row-major (not the repeated last row
// and column); heights is resized to exactly that.
void     TerrainCopyHeights (const CTerrain * terrain, uint32_t dims[2], TArray<float> * heights);
// A chunk's world box from a table of chunk bounds (row-major, gridDims.x wide).
TerrainChunkBox TerrainGetChunkBox (const TerrainChunkBounds bounds[], unsigned gridDimsX, const TerrainRect & rect,
    uint32_t cx, uint32_t cy);
const TerrainChunkBounds * TerrainGetChunkBounds (const CTerrain * terrain);
// Recomputes the bounds of the half-open chunk rectangle.
void     TerrainUpdateChunkHeightBounds (CTerrain * terrain, const MapTileRect & chunks);
// Fills the 341 box errors of the chunk record at (cx, cy), which must exist.
void     TerrainComputeBoxErrors (CTerrain * terrain, uint32_t cx, uint32_t cy);
void     TerrainToggleChunkBorders (CTerrain * terrain);
bool     TerrainChunkBordersShown (const CTerrain * terrain);

//===========================================================================
// Intensity: the sun's diffuse light on the slope at each vertex, 0..255
//===========================================================================
// Appends the intensity of every vertex of a w x h grid of heights in block order (32 x
// 32 blocks, row by row, each row-major: the order of the bloated sections), for the
// light direction (x, 0, z).
void     TerrainComputeIntensityMap (uint32_t w, uint32_t h, const MathVec3 & lightDir, const void * blockHeights,
    CByteArray * out);
// Recomputes the intensity of the vertex rectangle [x0, x1) x [y0, y1) in place.
void     TerrainComputeIntensity (CTerrain * terrain, const MapTileRect & rect);

//===========================================================================
// Per frame: the chunks around the camera, built within a budget
//===========================================================================
// Budgets of TerrainSetBudget: 0 the frame's (3000), 1 a cinematic's (5000), 2 all (5000000).
const unsigned MAP_TERRAIN_BUDGETS = 3;
const unsigned TERRAIN_PREF_REFLECTIONS = 1;
const unsigned TERRAIN_PREF_TEX_QUALITY = 2;
const unsigned MAP_PREF_REFLECTIONS_TERM = 4;
const unsigned MAP_PREF_TEX_QUALITY_TERM = 5;

// The camera's eye and second point; with run, one budgeted pass of terrain work. An
// eye that is not finite changes nothing.
void     TerrainUpdateCamera (CTerrain * terrain, const MathVec3 & eye, const MathVec3 & second, bool run);
// Appends the models of the visible built chunks (visibility type `pass`).
void     TerrainRender (CTerrain * terrain, unsigned pass, TArray<GrModelHandle *> * models);
void     TerrainSetBudget (CTerrain * terrain, unsigned budget);
void     TerrainSetUpdate (CTerrain * terrain, bool on);       // off pauses the work
unsigned TerrainPrefGet (unsigned pref);
void     TerrainPrefSet (unsigned pref, unsigned value);
// A changed texture-quality preference rebuilds the view.
void     TerrainApplyPrefs (CTerrain * terrain);
// The view radius multiplier (0 counts as 1).
void     TerrainSetViewScale (unsigned multiplier);
// The level-of-detail scale 1 / max(detail, 0.1); terrain may be null.
void     TerrainSetDetail (CTerrain * terrain, float detail);
// The environment's light of this frame for the ground's materials (colour bytes blue,
// green, red) and the sun's direction.
void     TerrainSetLighting (CTerrain * terrain, const uint8_t diffuse[3], float diffuseIntensity,
    const uint8_t ambient[3], float ambientIntensity, const MathVec3 & sunDir);
// A new handle of the light map of the chunk holding vertex (x, y), or null while it
// has none.
GrTextureHandle * TerrainGetLightMap (const CTerrain * terrain, uint32_t x, uint32_t y);
// The colour of each tile id (RGB 565), for the map interface.
const uint16_t *  TerrainGetTileColours (CTerrain * terrain, unsigned * count);
// Runs queued work to its end.
void     TerrainDrainTasks (CTerrain * terrain);

//===========================================================================
// Queries: where the ground is. Heights are z values (smaller is higher). Points from
// outside (server positions) may be anything: a point that is not finite or lies far
// outside the map misses, never asserts.
//===========================================================================
// The highest point of the full-resolution surface under a disc (radius 0 counts as
// 1) and the mean normal there; false (altitude 0, normal untouched) off the map.
bool     TerrainQueryAltitude (const CTerrain * terrain, const MathCircle & circle, float * altitude,
    MathVec3 * normal);
// The same over what is drawn: chunks of the view answer with their triangulation,
// after finishing the work queued for them.
bool     TerrainQueryAltitudeLod (CTerrain * terrain, const MathCircle & circle, float * altitude);
// The unit normal averaged over a disc (radius below 96: the normal at its centre).
void     TerrainQueryNormal (const CTerrain * terrain, const MathCircle & circle, MathVec3 * normal);
// The unit normal of the surface triangle under a point, clamped into the map.
void     TerrainQueryPointNormal (const CTerrain * terrain, const MathVec2 & point, MathVec3 * normal);
// The vertex rectangle of a world rectangle snapped to the vertex grid and aligned to a
// power of two; false when empty.
bool     TerrainWorldRectToVertexRect (const CTerrain * terrain, const TerrainRect & worldRect, unsigned alignment,
    MapTileRect * vertexRect, uint32_t centre[2], uint32_t size[2]);
// Element 0 a chunk, 1 a tile: its size in world units.
MathVec2 TerrainGetElementSize (unsigned element);
bool     TerrainIsPointShadowed (const CTerrain * terrain, const MathVec2 & point);
// The nearest vertex of a point up to half a tile outside the map; false beyond.
bool     TerrainPointToVertex (const CTerrain * terrain, const MathVec2 & point, uint32_t coord[2]);
MapTileRect TerrainGetVertexRect (const CTerrain * terrain);
TerrainRect TerrainRectIntersect (const TerrainRect & a, const TerrainRect & b);

// The triangles under a disc or a convex clockwise quadrilateral as a position-only
// geoset (*geoset replaced, or closed when there are none); *hash tells the caller's
// geoset from the new one, *changed whether it was replaced.
void     TerrainQueryGeometryCircle (CTerrain * terrain, const MathCircle & circle, GrGeosetHandle ** geoset,
    uint32_t * hash, bool * changed);
void     TerrainQueryGeometryQuad (CTerrain * terrain, const MathVec2 quad[4], GrGeosetHandle ** geoset,
    uint32_t * hash, bool * changed);
// The first hit of a ray (direction times *distance, at most 40000) on the full
// surface; *distance becomes the hit's.
bool     TerrainQueryIntersect (const CTerrain * terrain, const MathVec3 & origin, const MathVec3 & direction,
    float * distance);
// The first hit of a segment; *fraction of the segment (0 when none).
bool     TerrainQuerySegment (const CTerrain * terrain, const MathVec3 & start, const MathVec3 & end, float * fraction);
// The polyline the drawn surface traces under a segment, appended to out (at least
// the two ends at height 0); false when the segment never enters the map.
bool     TerrainQueryLine (CTerrain * terrain, const MathVec3 & start, const MathVec3 & end, TArray<MathVec3> * out);

//===========================================================================
// Scratch stacks of the terrain queries (one at a time per slot)
//===========================================================================
const unsigned TERRAIN_STACK_BYTES = 16376;
const unsigned TERRAIN_STACKS      = 4;
void * TerrainStackAlloc (unsigned index);
void * TerrainStackGet (unsigned index);
void   TerrainStackFree (unsigned index);
