// The world map core: the thread's current map (loaded from a map file, or an empty
// default one) and what other subsystems ask of it. Positions are world units; a map
// tile is 96 units, a terrain chunk 3072. Map files themselves: mapfile.h.
//
// Contract: game thread only; each thread's property context holds its own current map.
// Every accessor but MapIsCreated, MapUnload and the queries asserts a current map.
#pragma once
#include <cstdint>
#include "base/rtl/mathutil.h"
#include "engine/map/services/msprogress.h"

class CByteArray;
template <class T> class CTileCursor;
struct MapTileRect;
struct GrTextureHandle;
struct PartitionRect;

// A position on the map: plane 0 is the ground, another plane a walkable surface on a
// prop. In the points that path searches and walks return, `reserved` names the
// trapezoid that holds the point; callers copy it along and never read it.
struct MapPoint {
    float    x, y;
    uint32_t plane;
    uint32_t reserved;
};

//============================================================================
// The current map
//============================================================================
// Loads the named map (an archive file's id path, "(null)" for an empty map, or a file
// on disk) and makes it current once it is complete; a map that cannot be loaded is
// logged and an empty 6144 x 6144 map is made current instead. The previous map is
// destroyed only then. progress (optional) is called as the load advances. True when
// a map was made current.
bool MapLoad (const wchar_t fileName[], MsProgressCallback progress, void * userData);
// Stops all sounds and destroys the current map, if any.
void MapUnload ();
bool MapIsCreated ();

// The map rectangle: x0, y0, x1, y1.
void MapGetRect (float rect[4]);
// The number the game-start flow gives the map.
void MapSetId (int mapId);
int  MapGetId ();

//============================================================================
// Drawing. Least form until the map's layers draw: a one-off render has nothing of the
// map to draw, and the map's camera stays as it was.
//============================================================================
// Updates and renders the current map once from eye towards target, with the up vector
// given, into renderTarget (null: the screen's models); the map's camera afterwards is
// the one before the call.
void MapRenderFrame (const MathVec3 & eye, const MathVec3 & target, const MathVec3 & up,
    GrTextureHandle * renderTarget);

//============================================================================
// Mission: the loading picture's camera and the start points
//============================================================================
const unsigned MAP_MISSION_START_TYPES = 3;

// A start record: lists 0 and 1 hold points, list 2 pairs of values.
union MapMissionStart {
    struct {
        float    x, y;
        float    angle;                     // radians
        uint32_t value;
    } point;
    struct {
        uint32_t a, b;
        uint32_t reserved[2];               // 0
    } pair;
};
static_assert(sizeof(MapMissionStart) == 16, "start records are four words");

void                    MapGetLoadingView (MathVec3 * eye, MathVec3 * target);
// Null when index is not below the list's count.
const MapMissionStart * MapMissionGetStart (unsigned type, unsigned index);
unsigned                MapMissionGetStartCount (unsigned type);

//============================================================================
// Downloaded map files
//============================================================================
// Converts a downloaded client map (a container of type 3) to the loadable form and
// stores it as stream 1 of the archive file; outBuffer (optional) receives it. False,
// logged, when the map is damaged or cannot be stored.
bool MapBloat (uint32_t fileId, unsigned bytes, const void * data, CByteArray * outBuffer,
    MsProgressCallback progress, void * userData);
// The download hook of terrain tile textures ("ATTX" files): the converted file into
// newData (emptied first). False, newData empty, when the file holds no 256 x 256 DXT3
// image: it is then stored as it came and reads as solid white.
bool MapBloatTerrainTexture (unsigned bytes, const void * data, CByteArray * newData);

//============================================================================
// The terrain's vertex grids: heights (z, growing downward) and tile ids, over a
// vertex rectangle within (tiles + 1) x (tiles + 1) of the map
//============================================================================
void MapTileCursorBegin (CTileCursor<float> * cursor, const MapTileRect & rect);
void MapTileIdCursorBegin (CTileCursor<uint8_t> * cursor, const MapTileRect & rect);

//============================================================================
// Queries
//============================================================================
const uint32_t MAP_SIGHT_TERRAIN = 0x10;   // MapQueryLineOfSight: the terrain blocks too

// Whether the segment from one point to the other (x, y, z), swept by radius when it
// is above 0, is blocked by the map's sight data (with MAP_SIGHT_TERRAIN also by the
// terrain); *fraction (may be null) the nearest blocking point as a part of the way, 1
// when free. False for equal points and without a map. Flags 4 and 8 pick the solids.
bool MapQueryLineOfSight (const float from[3], const float to[3], uint32_t flags, float * fraction, float radius);
// The state value of the sight placement with the key: solids that block only in one
// state follow it.
void MapSightSet (int32_t key, uint32_t value);

// Walking queries over the current map's native path data (least form: the path layer
// alone; a map without path data, or no map, is open ground without obstacles).
// Seconds until a circle of radius moving at velocity from origin meets an obstacle
// within bounds (world units), +infinity when it meets none; never negative.
float MapQueryPathObstacle (const MathVec2 & origin, const MathVec2 & velocity, float radius,
    const PartitionRect & bounds, MathVec2 * obstacleCenter, float * obstacleRadius);
bool  MapPathIsPointFree (const MapPoint & point);
// Walking distance between two points, at most maxDistance + 1 (straight: as the crow flies).
float MapQueryPathDistance (const MapPoint & a, const MapPoint & b, float maxDistance, bool straight);
// The walk from start along direction (its length the walk's), flags bit 0: stop at the
// first wall. At most maxCount points.
void  MapQueryPathLine (const MapPoint & start, const MathVec2 & direction, uint32_t flags, unsigned maxCount,
    unsigned * pathCount, MapPoint pathArray[]);
// The corners of a walk from start to goal no longer than maxDistance; 0 points: none.
void  MapQueryPath (const MapPoint & start, const MapPoint & goal, float maxDistance, unsigned maxCount,
    unsigned * pathCount, MapPoint pathArray[]);

//============================================================================
// Map preferences, process-wide: 1 reflections (below 4), 2 terrain texture quality
// (below 5), 3 low-detail mode (0 or 1). Least form until terrain exists: the values
// are kept, and applying them to the map does nothing.
//============================================================================
const uint32_t MAP_PREF_REFLECTIONS    = 1;
const uint32_t MAP_PREF_TEX_QUALITY    = 2;
const uint32_t MAP_PREF_LOW_DETAIL     = 3;
uint32_t MapPrefGet (uint32_t pref);
void     MapPrefSet (uint32_t pref, uint32_t value);
// Applies the terrain preferences to the current map; nothing without one.
void     MapApplyTerrainPrefs ();
