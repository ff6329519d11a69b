// The binding of the outside path-finding library "PathEngine.dll". A map may carry a
// navigation mesh for it (chunk kind 22); the map's altitude, line-walk and path
// queries are then answered by the library instead of the native path data. The
// library is optional: without it (or its export ordinal 1) a layer has no engine and
// no mesh, and the map queries take the native path data.
//
// The library is loaded by its full path from the program's own folder only, never
// through the system's search order. Points are sent rounded to whole units (ties to
// even); a point beyond +-0x1FFFFF units cannot be placed. Heights come back growing
// downward, as the map's do.
//
// Threads: the thread of the map that owns the layer.
#pragma once
#include <cstdint>
#include "base/rtl/mathutil.h"
#include "engine/map/map.h"

class CByteArray;
class CMap;
class CPathEngine;
class MsProgress;
struct MapConvertState;

// A layer without a mesh.
CPathEngine * PathEngineCreate ();
// A layer with the mesh of a chunk; null when the library refuses the data. No data
// (or no library) gives a layer without a mesh.
CPathEngine * PathEngineLoad (unsigned bytes, const void * data);
// Replaces the layer's mesh: the old one is released first. False when refused.
bool          PathEngineLoadMesh (CPathEngine * layer, unsigned bytes, const void * data);
void          PathEngineDestroy (CPathEngine * layer);
bool          PathEngineHasEngine (const CPathEngine * layer);
bool          PathEngineHasMesh (const CPathEngine * layer);

// The mesh's height at a point; false, with 0, where the point cannot be placed.
bool PathEngineGetAltitude (CPathEngine * layer, float x, float y, float * height);
// A walk from start by move: one point at its end, or the point where it meets a
// blocking edge and (without stop) the end of one slide along that edge. Points are
// on plane 0.
void PathEngineLineWalk (CPathEngine * layer, const MapPoint & start, const MathVec2 & move, bool stop,
    unsigned maxCount, unsigned * pathCount, MapPoint pathArray[]);
// The mesh's path from start to goal, at most maxCount of its points.
void PathEngineFindPath (CPathEngine * layer, const MapPoint & start, const MapPoint & goal, unsigned maxCount,
    unsigned * pathCount, MapPoint pathArray[]);

// For tests: the folder the library is loaded from (null: the program's folder).
void PathEngineSetLibraryFolder (const wchar_t folder[]);

//============================================================================
// The map's chunk kind 22
//============================================================================
void PathEngineChunkCreate (const MathVec2 & dims, unsigned mapType, unsigned stage, MsProgress * progress,
    CMap * map);
void PathEngineChunkDestroy (unsigned stage, CMap * map);
int  PathEngineChunkLoad (unsigned stage, const wchar_t fileName[], unsigned mapType, unsigned bytes,
    const void * data, const wchar_t names[], MsProgress * progress, CMap * map);
int  PathEngineChunkConvert (unsigned stage, unsigned mapType, unsigned bytes, const void * data,
    const wchar_t names[], MapConvertState * state, MsProgress * progress, CByteArray * dst);
