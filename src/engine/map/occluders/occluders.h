// Occluders of a map (chunk kind 21): flat polygons placed in the world that hide what
// lies behind them. Each render pass collects those near the eye and hands their
// outlines to the graphics core, which culls models against them. The chunk keeps
// one-byte section tags without lengths in every stage. The occluders are found
// through a two-way sphere tree, rebuilt on the first query after one is added.
// Game thread.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/mathutil.h"

struct CMap;
class COccluders;
class MsProgress;
struct GrModelHandle;

const uint32_t OCCLUDERS_MAGIC   = 0x46554342;   // "BCUF"
const uint32_t OCCLUDERS_VERSION = 1;
const float    OCCLUDERS_RANGE   = 20000;        // units from the eye

COccluders * OccludersCreate ();
// Null when the chunk cannot be read.
COccluders * OccludersLoad (unsigned bytes, const void * data);
void         OccludersDestroy (COccluders * occluders);
// Appends an occluder of count vertices (at least one); the tree is rebuilt on the
// next query.
void         OccludersAdd (COccluders * occluders, uint32_t value, unsigned count, const MathVec3 vertices[]);
unsigned     OccludersGetCount (const COccluders * occluders);

// The occluders within OCCLUDERS_RANGE of the eye: their vertices, in order, appended
// to vertices; their number in *count.
void OccludersCollect (COccluders * occluders, const MathVec3 & eye, TArray<MathVec3> * vertices, unsigned * count);
// Each occluder's debug model, when the debug display is on (never in this build).
void OccludersAppendDebugModels (const COccluders * occluders, TArray<GrModelHandle *> * models);
void MapOccludersToggleDebug ();

// The map's routines of chunk kind 21.
void OccludersChunkCreate (const MathVec2 & dims, unsigned mapType, unsigned stage, MsProgress * progress, CMap * map);
void OccludersChunkDestroy (unsigned stage, CMap * map);
int  OccludersChunkLoad (unsigned stage, const wchar_t fileName[], unsigned mapType, unsigned bytes,
    const void * data, const wchar_t names[], MsProgress * progress, CMap * map);
