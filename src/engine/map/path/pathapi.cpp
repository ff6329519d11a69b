// The path layer's outward face: what the map's chunk row for kind 8, the map queries
// and the mission client call. Each routine forwards to the module that does the work
// or answers from the layer's data.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "engine/map/path/pathlocal.h"
#include "engine/map/maplocal.h"
#include "base/rtl/err.h"

using namespace IPath;

namespace {

// Answers questions about points, props and planes, and draws the ground's walkable area into a
// tile map. Geometry, obstacles and prop keys are read from the layer's staticData, while
// switching a plane on or off changes only planeFlags. The chunk routines put a layer into the
// map's empty path pointer, by creation or import, and destroying it empties the pointer again.
// The tile map takes its size from the current map and not from the layer, so the two must belong
// together.
const float    TILE_DIMS = 96;                  // world units of a map tile
const uint8_t  TILE_OPEN = 1;
const uint8_t  TILE_WALKABLE = 0;
const MathVec2 DEFAULT_SEED = { 0, 0 };

// A binary search, so the keys must be in ascending order. It stops at the first key not below the
// wanted one, hence the equality test: looking for 3 among 1 and 5 lands on 5 and gives null.
const PlaneKey * FindPlaneKey (const TArray<PlaneKey> & keys, uint32_t key) {
    const PlaneKey * end = keys.Ptr() + keys.Count();
    const PlaneKey * found = std::lower_bound(keys.Ptr(), end, key,
        [] (const PlaneKey & entry, uint32_t k) { return entry.key < k; });
    return found != end && found->key == key ? found : nullptr;
}

// Marks the tiles of one row from x (measured from the map's x0) for the span's width,
// within the row.
void MarkRow (CByteArray * tiles, uint32_t width, uint32_t height, float rowDist, float left, float right) {
    const float row = floorf(rowDist / TILE_DIMS);
    // Written as a negation so that a NaN is refused too, before the row is converted to an
    // unsigned index.
    if (!(row >= 0 && row < (float)height))
        return;
    float first = floorf(left / TILE_DIMS);
    // The end comes from the span's width, not from its right edge: 90 to 200 is 110 wide and
    // marks tiles 0 and 1.
    float last = first + floorf((right - left) / TILE_DIMS);
    // Clamping has to wait until the end is known. A span from -100 to 100 starts at tile -2 and
    // ends at 0; clamped first, it would reach tile 2.
    first = MathMaxFloat(first, 0);
    last = MathMinFloat(last, (float)width - 1);
    // A span wholly beside the row leaves the start past the end.
    if (!(first <= last))
        return;
    uint8_t * at = tiles->Ptr() + (size_t)row * width;
    memset(at + (size_t)first, TILE_WALKABLE, (size_t)(last - first) + 1);
}

} // namespace

//===========================================================================
// Inside the layer
//===========================================================================
int PathMapId () {
    // Gives 0 when no map is current, so log messages can use it at any time.
    const CMap * map = MapGetCurrent();
    return map ? map->mapId : 0;
}

// Without a current map the rectangle is unbounded and holds every finite point.
void PathMapRect (PartitionRect * rect) {
    if (const CMap * map = MapGetCurrent())
        *rect = { map->params.x0, map->params.y0, map->params.x1, map->params.y1 };
    else
        *rect = { -INFINITY, -INFINITY, INFINITY, INFINITY };
}

//===========================================================================
// Walks, points and obstacles
//===========================================================================
void PathLineWalk (CPathMap * path, const MapPoint & start, const MathVec2 & direction, float distance, bool stop,
    unsigned maxCount, unsigned * pathCount, MapPoint pathArray[]) {
    ASSERT(pathCount);
    ASSERT(pathArray);
    PathDir(path, start, direction, distance, stop, maxCount, pathCount, pathArray);
}

float PathQueryObstacleHit (CPathMap * path, const PartitionRect & mapRect, const MathVec2 & origin,
    const MathVec2 & direction, float radius, const PartitionRect & bounds, MathVec2 * obstacleCenter,
    float * obstacleRadius) {
    ASSERT(path);
    ASSERT(obstacleCenter);
    ASSERT(obstacleRadius);
    return PathObstacleTestRay(path->staticData->obstacles, mapRect, origin, direction, radius, bounds,
        obstacleCenter, obstacleRadius);
}

bool PathIsPointFree (CPathMap * path, const PartitionRect & mapRect, const MapPoint & point) {
    ASSERT(path);
    PathPoint located;
    // The lookup also accepts a point near a trapezoid and moves it inside. Unchanged coordinates
    // are what tells a point that was inside already, so the exact comparison is intended.
    if (!PathLocate(path, point, &located) || located.x != point.x || located.y != point.y)
        return false;
    return !PathObstacleTestPoint(path->staticData->obstacles, mapRect, point.x, point.y);
}

// Here a point that had to be moved inside counts as well, and obstacles are not looked at.
bool PathIsPointOnMap (CPathMap * path, const MapPoint & point) {
    ASSERT(path);
    PathPoint located;
    return PathLocate(path, point, &located) != nullptr;
}

//===========================================================================
// Planes
//===========================================================================
void PathGetProp (CPathMap * path, unsigned plane, int * propIndex, int * propLayer) {
    ASSERT(path);
    const PathStaticData & data = *path->staticData;
    // The ground is an entry like the others, so a layer without planes ends up here even for
    // plane 0.
    if (plane >= data.map.Count()) {
        MapLogMsg(1, "PathGetProp: Map=%d (guid=%08x-%08x-%08x-%08x)", (int)plane, data.guid[0], data.guid[1],
            data.guid[2], data.guid[3]);
        MapLogMsg(1, "PathGetProp: mission=%d map=%d", PathMapId(), (int)plane);
        return;
    }
    ASSERT(propIndex && propLayer);
    *propIndex = data.map[plane].propIndex;
    *propLayer = data.map[plane].propLayer;
}

unsigned PathGetPlane (CPathMap * path, unsigned propIndex, unsigned propLayer) {
    ASSERT(path);
    // The key holds the layer in its low 16 bits and the prop index above them: layer 2 of prop 3
    // is 0x00030002. A layer number of 65536 or more would run into the index.
    const PlaneKey * found = FindPlaneKey(path->staticData->planeKeys, propLayer | propIndex << 16);
    return found ? found->plane : 0;
}

// The plane is used as an index without a check, so callers must pass one the layer has. Other
// flags of the plane are kept.
void PathDisablePlane (CPathMap * path, unsigned plane) {
    ASSERT(path);
    path->planeFlags[plane] |= PLANE_FLAG_DISABLED;
}

void PathEnablePlane (CPathMap * path, unsigned plane) {
    ASSERT(path);
    path->planeFlags[plane] &= ~PLANE_FLAG_DISABLED;
}

bool PathIsInSync (CPathMap * path) {
    ASSERT(path);
    return !path->staticData->outOfSync;
}

//===========================================================================
// The walkable-area tiles
//===========================================================================
void PathBuildTileMap (CPathMap * path, uint32_t tileDims[2], CByteArray * tileMap) {
    ASSERT(path);
    ASSERT(tileDims);
    ASSERT(tileMap);
    float rect[4];
    MapGetRect(rect);
    // Rounded to the nearest whole tile: a map 1000 units wide gets 10 tiles, and the 40 units
    // left over have none.
    const uint32_t width = MathRoundToUnsigned((rect[2] - rect[0]) / TILE_DIMS);
    const uint32_t height = MathRoundToUnsigned((rect[3] - rect[1]) / TILE_DIMS);
    tileDims[0] = width;
    tileDims[1] = height;
    tileMap->SetCount(width * height);
    // Each tile starts as not walkable, and the trapezoids then only clear tiles, so overlaps and
    // their order do not matter.
    memset(tileMap->Ptr(), TILE_OPEN, tileMap->Bytes());
    // A map whose path data has no planes (the default map's) has no walkable tiles.
    const PathSubMap * ground = GetPlane(path, 0);
    if (!ground)
        return;
    for (uint32_t i = 0; i < ground->trapezoidCount; ++i) {
        const PathTrapezoid & t = ground->trapezoids[i];
        // Flat or inverted trapezoids are skipped, which also keeps the divisions below from
        // dividing by zero.
        const float rise = t.yTop - t.yBottom;
        if (!(rise > 0))
            continue;
        // Down the trapezoid a tile at a time while above its bottom, from the top side's
        // ends along its sides; rows above the map are skipped and the map's last row
        // ends the walk, whatever the trapezoid's size.
        const float leftStep = TILE_DIMS * (t.xLeftBottom - t.xLeftTop) / rise;
        // How far each side shifts in x for one tile of descent: a side moving 40 units over a
        // rise of 192 shifts 20 per row.
        const float rightStep = TILE_DIMS * (t.xRightBottom - t.xRightTop) / rise;
        // Rounded up so that a partial last tile is visited: a rise of 200 gives rows at 0, 96 and
        // 192 below the top.
        const float steps = ceilf(rise / TILE_DIMS);
        // Starts close to the map's top edge when the trapezoid reaches above it. With its top at
        // 1000 and the map's at 800 it skips 2 steps; the first row then lies 8 units above the
        // map and is refused, the next is row 0.
        float step = t.yTop > rect[3] ? floorf((t.yTop - rect[3]) / TILE_DIMS) : 0;
        // The limit allows one row more than the map has, for that refused first one. Counting
        // rows separately also ends the loop when step is so large that adding 1 no longer changes
        // a float.
        for (uint32_t rows = 0; step < steps && rows <= height; ++step, ++rows) {
            // Distances run down from the map's largest y, so row 0 is its top edge.
            const float rowDist = rect[3] - (t.yTop - step * TILE_DIMS);
            MarkRow(tileMap, width, height, rowDist, t.xLeftTop - rect[0] + step * leftStep,
                t.xRightTop - rect[0] + step * rightStep);
        }
    }
}

//===========================================================================
// The map's chunk kind 8
//===========================================================================
void PathChunkCreate (const MathVec2 &, unsigned, unsigned, MsProgress *, CMap * map) {
    ASSERT(!map->path);
    // The fresh layer has no planes, just one seed point at the origin.
    map->path = PathCreate(map->params.guid, 1, &DEFAULT_SEED);
}

void PathChunkDestroy (unsigned, CMap * map) {
    ASSERT(map->path);
    PathDestroy(map->path);
    map->path = nullptr;
}

int PathChunkLoad (unsigned stage, const wchar_t *, unsigned, unsigned bytes, const void * data, const wchar_t *,
    MsProgress * progress, CMap * map) {
    switch (stage) {
        case MAP_STAGE_BLOAT: break;
        default: ASSERT_SWITCH(stage);
    }
    ASSERT(!map->path);
    // Damaged data gives null, which is stored and reported as failure; the map then has no layer
    // at all, not an empty one.
    map->path = PathImport(map->params.guid, bytes, data, progress);
    return map->path != nullptr;
}

int PathChunkConvert (unsigned stage, unsigned mapType, unsigned bytes, const void * data, const wchar_t *,
    MapConvertState * state, MsProgress * progress, CByteArray * dst) {
    // Other stages count as success and leave dst untouched.
    if (stage != MAP_STAGE_BLOAT)
        return 1;
    if (mapType == MAP_TYPE_SERVER)
        ASSERTMSG("Only servers can bloat server maps");
    // The planes are built from the terrain and the props.
    if (!state->terrain || !state->props)
        return 0;
    return PathConvert(MapParamsGetRevision(state->params), state, state->params.flags, bytes, data, progress, dst);
}
