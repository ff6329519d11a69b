// The line-of-sight layer (chunk kind 17, "Sight"): convex solids of the map's prop and
// ground-cover models, each placed by a world-to-model transform, and a 2-D tree over
// the map (x split at even depths, y at odd ones) that finds the placements a segment
// may meet. A downloaded map carries the chunk stripped to its 8-byte header; the
// conversion builds the full data from the props and zones (SightBuild).
//
// The loaded chunk, little-endian, tagged sections with lengths:
//   header      u32 SIGHT_SIGNATURE, u32 SIGHT_VERSION
//   section 0   tree nodes at byte offsets, the root at 0: {u32 child 0 (below the
//               split), u32 child 1 (at or above it), f32 split, u32 count, count x u32
//               placement index}; a child offset of 0 is none
//   section 1   56-byte placements: {u32 model offset in section 2, 3 rows {a, b, c, d}
//               of the world-to-model transform, i32 key (-1 none)}
//   section 2   models {u32 n, n x u32 solid offset} and solids {u32 flags, u32 k,
//               k x {nx, ny, nz, d}}; a point p is inside when n . p + d <= 0 for all
//   section 255 the end
//
// Game thread.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/mathutil.h"

struct CMap;
class CSight;
class MsProgress;
struct MapConvertState;

const uint32_t SIGHT_SIGNATURE      = 0x53474854;   // "THGS"
const uint32_t SIGHT_VERSION        = 2;
const unsigned SIGHT_PLACEMENT_BYTES = 56;

// Query flags: which solids block (a solid blocks when its flags & the query's & 0xC).
// 0 stands for SIGHT_QUERY_SIGHT.
const uint32_t SIGHT_QUERY_MASK  = 0xC;
const uint32_t SIGHT_QUERY_SIGHT = 0x8;
// Solid flags: block only while the placement's state value is 1, or 2.
const uint32_t SIGHT_SOLID_STATE1 = 0x1;
const uint32_t SIGHT_SOLID_STATE2 = 0x2;

// An empty layer: every segment is free.
CSight * SightCreate ();
// The layer of a loaded chunk; null when anything in it is damaged (an offset, a count
// or an index outside its section, a tree that is no tree): queries never check again.
CSight * SightImport (unsigned bytes, const void * data);
void     SightDestroy (CSight * sight);

// Whether the segment from a to b (world x, y, z), swept by radius when it is above 0,
// meets a solid that blocks the flags; *fraction the part of the way to the first hit
// (1 when free). A segment starting inside a solid passes it unless swept.
bool SightQueryLine (CSight * sight, const MathVec3 & a, const MathVec3 & b, uint32_t flags, float * fraction,
    float radius);
// The state value of the placement with the key; an unknown key changes nothing.
void SightSet (CSight * sight, int32_t key, uint32_t value);

// Builds the loaded chunk of a stripped one from the conversion's props and zones;
// false when the stripped header or end differs or there is no props layer.
bool SightBuild (unsigned bytes, const void * data, MapConvertState * state, CByteArray * out);

// The map's routines of chunk kind 17.
void SightChunkCreate (const MathVec2 & dims, unsigned mapType, unsigned stage, MsProgress * progress, CMap * map);
void SightChunkDestroy (unsigned stage, CMap * map);
int  SightChunkLoad (unsigned stage, const wchar_t fileName[], unsigned mapType, unsigned bytes, const void * data,
    const wchar_t names[], MsProgress * progress, CMap * map);
int  SightChunkConvert (unsigned stage, unsigned mapType, unsigned bytes, const void * data, const wchar_t names[],
    MapConvertState * state, MsProgress * progress, CByteArray * dst);
