// The native path layer: where agents can walk on a map without a path-engine mesh.
// The walkable area is split into planes (0 the ground, every other one a walkable
// surface on a prop), each decomposed into trapezoids with horizontal tops and
// bottoms; portals join the sides of trapezoids of one plane to those of another, and
// circular obstacles lie in a grid of 1024-unit cells beside the planes. The layer is
// map chunk kind 8 ("Path"), loaded from its bloated form by PathImport.
//
// Points are world units. Walks and searches write at most maxCount points and never
// the start itself; a count of 0 means no way was found. In the points they write,
// MapPoint::reserved names the trapezoid holding the point.
//
// Threads: the thread of the map that owns the layer. The search scratch lives in the
// layer, so walks and searches are not reentrant. While an event recording plays back
// the layer logs nothing.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/mathutil.h"
#include "engine/map/map.h"
#include "engine/services/partition.h"

class CMap;
class CPathMap;
struct GrModelHandle;
typedef GrModelHandle * HGrModel;
class MsProgress;
struct MapConvertState;

// The unit cell of the obstacle grid, from the map rectangle's minimum x and maximum y.
const float PATH_OBSTACLE_CELL = 1024;

//============================================================================
// Layers
//============================================================================
// A layer without planes; seedCount seed points of the ground (may be 0 with null).
CPathMap * PathCreate (const uint32_t guid[4], unsigned seedCount, const MathVec2 seeds[]);
// The layer of a bloated path chunk; null (logged by the loader) for data that is
// damaged in any way: nothing in it is asserted. guid names the map in messages.
CPathMap * PathImport (const uint32_t guid[4], unsigned bytes, const void * data, MsProgress * progress);
void       PathDestroy (CPathMap * path);
// Builds the bloated chunk of a stripped one with the layers of the conversion.
// Fails, logged, when the stripped chunk is damaged or a plane cannot be built.
bool       PathConvert (unsigned slopeProfile, MapConvertState * state, uint32_t mapFlags, unsigned bytes,
    const void * data, MsProgress * progress, CByteArray * buffer);

//============================================================================
// Walks and searches
//============================================================================
// Moves from start along a unit direction for distance, writing the points where the
// course changes: with stop set it ends at the first wall, otherwise it slides along
// walls and around their corners until the distance is used up or it runs into a
// corner. Crossing a portal writes the crossing point with the new plane.
void PathLineWalk (CPathMap * path, const MapPoint & start, const MathVec2 & direction, float distance, bool stop,
    unsigned maxCount, unsigned * pathCount, MapPoint pathArray[]);
// The corners of a walking route from start to goal no longer than maxDistance; the last
// point is the goal (moved inside when it lay up to 50 units outside). A goal that
// cannot be reached gives the straight walk toward it that stops at the first wall.
void PathSearch (CPathMap * path, const MapPoint & start, const MapPoint & goal, float maxDistance,
    unsigned maxCount, unsigned * pathCount, MapPoint pathArray[]);

//============================================================================
// Points and obstacles
//============================================================================
// The distance along direction at which a circle of radius moving from origin meets an
// obstacle circle (0 when it overlaps one already), searching the cells within bounds;
// +infinity, with centre (+infinity, +infinity) and radius 0, when it meets none.
float PathQueryObstacleHit (CPathMap * path, const PartitionRect & mapRect, const MathVec2 & origin,
    const MathVec2 & direction, float radius, const PartitionRect & bounds, MathVec2 * obstacleCenter,
    float * obstacleRadius);
// Whether the point lies in a trapezoid of its plane (not merely near one) and inside
// no obstacle circle.
bool PathIsPointFree (CPathMap * path, const PartitionRect & mapRect, const MapPoint & point);
// Whether the point lies in a trapezoid of its plane or within 50 units of one.
bool PathIsPointOnMap (CPathMap * path, const MapPoint & point);

//============================================================================
// Planes
//============================================================================
// The prop index and prop layer of a plane (-1 and -1 for the ground). A plane beyond
// the layer's planes is logged and leaves the outputs unwritten.
void     PathGetProp (CPathMap * path, unsigned plane, int * propIndex, int * propLayer);
// The plane lying on a prop's layer; 0 when none does.
unsigned PathGetPlane (CPathMap * path, unsigned propIndex, unsigned propLayer);
// A disabled plane is never entered through its portals.
void     PathDisablePlane (CPathMap * path, unsigned plane);
void     PathEnablePlane (CPathMap * path, unsigned plane);
// False when the client built different path data than the map's authoring side.
bool     PathIsInSync (CPathMap * path);

//============================================================================
// Debugging
//============================================================================
// One byte per 96-unit tile of the current map, rows from its top: 0 where a ground
// trapezoid reaches the tile, 1 elsewhere. tileDims receives {width, height}.
void PathBuildTileMap (CPathMap * path, uint32_t tileDims[2], CByteArray * tileMap);
// Builds the outline model of the ground's walls and obstacles in colour (ARGB), or
// frees it when it exists. Interactive property contexts only.
void PathToggleDebugModel (CPathMap * path, uint32_t color);
// Appends the outline model, when there is one.
void PathAddDebugModel (CPathMap * path, TArray<HGrModel> * models);

//============================================================================
// The map's chunk kind 8
//============================================================================
void PathChunkCreate (const MathVec2 & dims, unsigned mapType, unsigned stage, MsProgress * progress, CMap * map);
void PathChunkDestroy (unsigned stage, CMap * map);
int  PathChunkLoad (unsigned stage, const wchar_t fileName[], unsigned mapType, unsigned bytes, const void * data,
    const wchar_t names[], MsProgress * progress, CMap * map);
int  PathChunkConvert (unsigned stage, unsigned mapType, unsigned bytes, const void * data, const wchar_t names[],
    MapConvertState * state, MsProgress * progress, CByteArray * dst);
