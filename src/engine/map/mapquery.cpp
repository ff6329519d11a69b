// What other subsystems ask of the current map: where the ground is, what a ray hits,
// what lies underfoot, and the walking queries. A map with a mesh for the outside
// path-finding library answers altitudes and walks from it, else from its native path
// data; a map without path data is open ground.
#include <algorithm>
#include <cmath>
#include "engine/map/maplocal.h"
#include "engine/map/path/path.h"
#include "engine/map/pathengine/pathengine.h"
#include "engine/map/props/props.h"
#include "engine/map/terrain/terrain.h"
#include "engine/model/model.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"

namespace {

// Answers questions about the current map by passing them to its terrain, props, native path data
// or path-finding mesh and combining what they return. Ground and ray queries assert that a map is
// current, while the walking queries treat a missing map like one without path data. A point's
// plane selects the source: plane 0 is the terrain, and another plane is traced through the path
// data to a prop and one of its layers. Up is negative z, so the smaller of two heights is the
// higher one.
const float    INTERSECT_DISTANCE   = 25000;
const MathVec3 UP_NORMAL            = { 0, 0, -1 };
const unsigned PATH_DISTANCE_POINTS = 20;
const float    PATH_DISTANCE_SLACK  = 500;    // a search may wander this much beyond the limit

// For queries that make no sense without a map; the walking queries go through CurrentPath
// instead, which accepts there being none.
CMap * Current () {
    CMap * map = MapGetCurrent();
    ASSERT(map);
    return map;
}

// Null both for a map without the library object and for one whose object holds no mesh, so
// callers need a single test before falling back to other data.
CPathEngine * Mesh (const CMap & map) {
    return map.pathEngine && PathEngineHasMesh(map.pathEngine) ? map.pathEngine : nullptr;
}

// Clamps a point into the map rectangle, logging one that lay outside; points come
// from servers and other peers.
void ClampToMap (const CMap & map, const char query[], float * x, float * y, unsigned plane) {
    // A point on the edge passes unchanged. If either coordinate is outside or NaN, both are
    // brought at least one unit inside: in a rectangle from -3072 to 3072, an x of 4000 becomes
    // 3071 and a y of exactly 3072 becomes 3071 with it.
    const MapParams & r = map.params;
    if (r.x0 <= *x && *x <= r.x1 && r.y0 <= *y && *y <= r.y1)
        return;
    LogMsg(2, "%s() invalid params point=(%f,%f,%u) mapRect=(%f,%f,%f,%f)", query, *x, *y, plane, r.x0, r.y0,
        r.x1, r.y1);
    // The inset shrinks to the rectangle's own side when that is shorter than one unit, so the
    // result stays inside.
    const float mx = std::min(r.x1 - r.x0, 1.0f), my = std::min(r.y1 - r.y0, 1.0f);
    // Written as a negated comparison so that NaN, which fails every ordering test, is replaced by
    // the low edge too.
    if (!(*x > r.x0 + mx))
        *x = r.x0 + mx;
    if (*x >= r.x1 - mx)
        *x = r.x1 - mx;
    if (!(*y > r.y0 + my))
        *y = r.y0 + my;
    if (*y >= r.y1 - my)
        *y = r.y1 - my;
}

} // namespace

//===========================================================================
// Where the ground is
//===========================================================================
bool MapQueryAltitude (const MapPoint & point, float radius, float * height, MathVec3 * normal) {
    // Takes the mesh's answer if there is one; otherwise finds the terrain height and, for a point
    // on another plane, combines it with the height of the prop layer behind that plane. Without
    // ground the height is 0 and the result false.
    CMap * map = Current();
    float localHeight;
    // A caller may pass null to learn just whether there is ground. The local stands in so that
    // the code below can write freely, and its address later tells that no height was asked for.
    if (!height)
        height = &localHeight;
    // The mesh gets the point as given, before any clamping, and its ground is reported as level
    // whatever the slope.
    if (CPathEngine * mesh = Mesh(*map)) {
        if (normal)
            *normal = UP_NORMAL;
        if (PathEngineGetAltitude(mesh, point.x, point.y, height))
            return true;
        *height = 0;
        return false;
    }
    // Copies are clamped, so the caller's point keeps its coordinates.
    float x = point.x, y = point.y;
    ClampToMap(*map, "MapQueryAltitude", &x, &y, point.plane);
    bool found = map->terrain && TerrainQueryAltitude(map->terrain, { x, y, radius }, height, normal);
    if (!found)
        *height = 0;
    if (!point.plane)
        return found;
    if (normal)
        *normal = UP_NORMAL;
    // If no height is wanted, or the plane cannot be traced to a prop, the terrain's answer
    // stands.
    if (height == &localHeight || !map->path || !map->props)
        return found;
    // The plane number is turned back into a prop and a layer of it. Starting from -1 makes the
    // range test below refuse a plane for which no prop is given.
    int propIndex = -1, propLayer = -1;
    PathGetProp(map->path, point.plane, &propIndex, &propLayer);
    float propHeight;
    // A failure here returns false although *height still holds the terrain's height, or 0 if
    // there was none.
    if (propIndex < 0 || (unsigned)propIndex >= PropsGetCount(map->props) || propLayer < 0
        || !PropsQueryAltitude(map->props, (unsigned)propIndex, (unsigned)propLayer, { x, y, *height }, radius,
            &propHeight))
        return false;
    *height = std::min(*height, propHeight);
    // Counts as found even where the terrain had no answer. With terrain at -100 and the prop at
    // -160 the height is -160; with no terrain the prop is compared against 0.
    return true;
}

// Drops the found flag, so a result of 0 can mean either ground at zero or no ground; callers that
// must tell them apart need MapQueryAltitude.
float MapGetAltitude (const MapPoint & point, float radius) {
    float height = 0;
    MapQueryAltitude(point, radius, &height, nullptr);
    return height;
}

// Reads the terrain alone: the mesh, the props and the clamping of MapQueryAltitude play no part.
float MapQueryTerrainAltitude (const MathVec2 & point, float radius) {
    CMap * map = Current();
    float height = 0;
    // Off the terrain (a peer's point) is ground level, not a broken invariant.
    if (!map->terrain || !TerrainQueryAltitude(map->terrain, { point.x, point.y, radius }, &height, nullptr)) {
        LogMsg(2, "MapQueryTerrainAltitude() no terrain at (%f,%f)", point.x, point.y);
        return 0;
    }
    return height;
}

bool MapQueryIntersect (const MathVec3 & origin, const MathVec3 & direction, MathVec3 * point, unsigned * plane) {
    CMap * map = Current();
    // Counted in lengths of direction, as the hit point is origin + direction * distance; the
    // limit is 25000 world units just for a unit vector.
    float distance = INTERSECT_DISTANCE;
    bool hit = false;
    *plane = 0;
    // Layer 0 from the prop test means the hit has no path plane and is reported as plane 0. Other
    // layers are one higher than PathGetPlane counts them, hence the - 1.
    unsigned propIndex = 0, propLayer = 0;
    if (map->props && PropsIntersectWalkable(map->props, origin, direction, &distance, &propIndex, &propLayer)) {
        hit = true;
        *plane = map->path && propLayer ? PathGetPlane(map->path, propIndex, propLayer - 1) : 0;
    }
    // Runs after the props with the distance they left, so a terrain hit takes over the result and
    // resets the plane to 0.
    if (map->terrain && TerrainQueryIntersect(map->terrain, origin, direction, &distance)) {
        hit = true;
        *plane = 0;
    }
    if (!hit) {
        *point = { 0, 0, 0 };
        return false;
    }
    *point = { origin.x + direction.x * distance, origin.y + direction.y * distance,
        origin.z + direction.z * distance };
    return true;
}

// *distance is the limit on entry and the hit distance on return. Each prop is tried with the
// distance left by the ones before it; without a hit *propIndex is left as it was.
bool MapQueryPropIntersect (const MathVec3 & origin, const MathVec3 & direction, float * distance,
    unsigned * propIndex) {
    CMap * map = Current();
    bool hit = false;
    const unsigned count = map->props ? PropsGetCount(map->props) : 0;
    for (unsigned i = 0; i < count; ++i) {
        // The box test works on a copy: a ray may enter a prop's box and miss its models, and that
        // must not shorten the distance for later props.
        float bound = *distance;
        if (PropsIntersectBounds(map->props, i, origin, direction, &bound)
            && PropsIntersectModels(map->props, i, origin, direction, distance)) {
            hit = true;
            *propIndex = i;
        }
    }
    return hit;
}

bool MapQueryTerrainIntersect (const MathVec3 & origin, const MathVec3 & direction, float * distance) {
    CMap * map = Current();
    return map->terrain && TerrainQueryIntersect(map->terrain, origin, direction, distance);
}

bool MapQueryTerrainLine (const MathVec3 & start, const MathVec3 & end, TArray<MathVec3> * out) {
    CMap * map = Current();
    return map->terrain && TerrainQueryLine(map->terrain, start, end, out);
}

// Planes other than the terrain count as level ground, and so does a map without terrain.
void MapQuerySurfaceNormal (const MapPoint & point, float radius, MathVec3 * normal) {
    CMap * map = Current();
    if (point.plane || !map->terrain)
        *normal = UP_NORMAL;
    else
        TerrainQueryNormal(map->terrain, { point.x, point.y, radius }, normal);
}

// On a prop plane the type comes from flags of the prop's model file, otherwise from the terrain
// tile under the point. A result of 0 means no type could be found.
uint32_t MapQuerySurfaceType (const MapPoint & point) {
    CMap * map = Current();
    if (point.plane) {
        if (!map->path || !map->props)
            return 0;
        int propIndex = -1, propLayer = -1;
        PathGetProp(map->path, point.plane, &propIndex, &propLayer);
        if (propIndex < 0 || (unsigned)propIndex >= PropsGetCount(map->props))
            return 0;
        ModelHandle * model = PropsGetModel(map->props, (unsigned)propIndex);
        if (!model)
            return 0;
        const uint32_t flags = ModelGetFileFlags(model);
        // The handle from PropsGetModel is closed as soon as the flags are copied out, ahead of
        // the several returns below.
        HandleClose((HHandle)model);
        // The order matters when a model carries more than one flag: 0x100 wins over 0x10, and
        // 0x10 over 0x80.
        if (flags & 0x100)
            return MAP_SURFACE_PROP_0x100;
        if (flags & 0x10)
            return MAP_SURFACE_PROP_0x10;
        if (flags & 0x80)
            return MAP_SURFACE_PROP_0x80;
        return 0;
    }
    uint32_t vertex[2];
    if (!map->terrain || !TerrainPointToVertex(map->terrain, { point.x, point.y }, vertex))
        return 0;
    const uint32_t code = TerrainGetTileValue(map->terrain, vertex[0], vertex[1]) & MAP_SURFACE_TILE_MASK;
    // A tile code of 0 becomes the default type, keeping 0 free to mean that there is no tile
    // here.
    return code ? code : MAP_SURFACE_TILE_DEFAULT;
}

MathVec2 MapGetElementSize (unsigned element) {
    ASSERT(element < MAP_ELEMENTS && "element < MAP_ELEMENTS");
    return TerrainGetElementSize(element);
}

MapTileRect MapGetVertexRect () {
    CMap * map = Current();
    // Without terrain the answer is a rectangle of one tile, not an empty one.
    if (!map->terrain)
        return { 0, 0, 1, 1 };
    return TerrainGetVertexRect(map->terrain);
}

bool MapWorldRectToVertexRect (const float worldRect[4], unsigned alignment, MapTileRect * vertexRect,
    uint32_t centre[2], uint32_t size[2]) {
    ASSERT(vertexRect && "vertexRect");
    CMap * map = Current();
    if (!map->terrain)
        return false;
    const TerrainRect rect = { worldRect[0], worldRect[1], worldRect[2], worldRect[3] };
    return TerrainWorldRectToVertexRect(map->terrain, rect, alignment, vertexRect, centre, size);
}

//===========================================================================
// Walking
//===========================================================================
static CPathMap * CurrentPath (PartitionRect * rect) {
    // Null stands for open ground and leaves *rect unset, so callers must test the result before
    // using the rectangle.
    CMap * map = MapGetCurrent();
    if (!map || !map->path)
        return nullptr;
    *rect = { map->params.x0, map->params.y0, map->params.x1, map->params.y1 };
    return map->path;
}

float MapQueryPathObstacle (const MathVec2 & origin, const MathVec2 & velocity, float radius,
    const PartitionRect & bounds, MathVec2 * obstacleCenter, float * obstacleRadius) {
    PartitionRect rect;
    CPathMap * path = CurrentPath(&rect);
    if (!path) {
        *obstacleCenter = { INFINITY, INFINITY };
        *obstacleRadius = 0;
        return INFINITY;
    }
    const float t = PathQueryObstacleHit(path, rect, origin, velocity, radius, bounds, obstacleCenter,
        obstacleRadius);
    // A negative time is reported as an immediate hit, so callers see a range from 0 to infinity.
    return t < 0 ? 0 : t;
}

bool MapPathIsPointFree (const MapPoint & point) {
    PartitionRect rect;
    CPathMap * path = CurrentPath(&rect);
    return !path || PathIsPointFree(path, rect, point);
}

void MapQueryPathLine (const MapPoint & start, const MathVec2 & direction, uint32_t flags, unsigned maxCount,
    unsigned * pathCount, MapPoint pathArray[]) {
    ASSERT(maxCount);
    ASSERT(pathCount);
    ASSERT(pathArray);
    // The mesh goes first and gets the direction unscaled; the native walk below wants a unit
    // vector and a length. Bit 0 of flags is passed to either as a yes or no, and the other bits
    // are ignored.
    if (CMap * map = MapGetCurrent()) {
        if (CPathEngine * mesh = Mesh(*map)) {
            PathEngineLineWalk(mesh, start, direction, (flags & 1) != 0, maxCount, pathCount, pathArray);
            ASSERT(*pathCount <= maxCount && "*pathCount <= maxCount");
            return;
        }
    }
    const float length = sqrtf(direction.x * direction.x + direction.y * direction.y);
    PartitionRect rect;
    CPathMap * path = CurrentPath(&rect);
    *pathCount = 1;
    // Must come before the division by length below.
    if (length == 0) {
        pathArray[0] = start;               // its fourth word carried along
        return;
    }
    if (!path) {
        pathArray[0] = { start.x + direction.x, start.y + direction.y, start.plane, 0 };
        return;
    }
    const MathVec2 unit = { direction.x / length, direction.y / length };
    // The half unit keeps rounding from stopping the walk short: a direction of (3, 4) walks 5.5
    // units along (0.6, 0.8).
    PathLineWalk(path, start, unit, length + 0.5f, (flags & 1) != 0, maxCount, pathCount, pathArray);
    ASSERT(*pathCount <= maxCount);
}

float MapQueryPathDistance (const MapPoint & a, const MapPoint & b, float maxDistance, bool straight) {
    // The ends are put in a fixed order, higher plane first and then larger y, so that asking from
    // a to b or from b to a runs the same search. Ends equal in both keep the caller's order.
    const bool bFirst = a.plane < b.plane || (a.plane == b.plane && a.y < b.y);
    const MapPoint & start = bFirst ? b : a;
    const MapPoint & end = bFirst ? a : b;
    const float dx = end.x - start.x, dy = end.y - start.y;
    const float d2 = dx * dx + dy * dy;
    PartitionRect rect;
    CPathMap * path = CurrentPath(&rect);
    // Nearly touching ends on one plane, a request for the straight line and a map without native
    // path data all get the straight distance. The mesh is not consulted here.
    float distance;
    if ((start.plane == end.plane && d2 <= 1) || straight || !path)
        distance = sqrtf(d2);
    else {
        MapPoint points[PATH_DISTANCE_POINTS];
        unsigned count = 0;
        PathSearch(path, start, end, maxDistance + PATH_DISTANCE_SLACK, PATH_DISTANCE_POINTS, &count, points);
        if (!count)
            distance = maxDistance + 1;
        else {
            // The sum covers start to first point, the legs between points, and last point to end;
            // if the path already finishes on the end, that last leg adds nothing.
            distance = hypotf(points[0].x - start.x, points[0].y - start.y);
            for (unsigned i = 1; i < count; ++i)
                distance += hypotf(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
            distance += hypotf(end.x - points[count - 1].x, end.y - points[count - 1].y);
        }
    }
    // Any result above maxDistance means out of reach. With a limit of 1000 the search may go to
    // 1500, but a path of 1300 returns 1001, the same as no path at all.
    return fminf(distance, maxDistance + 1);
}

void MapQueryPath (const MapPoint & start, const MapPoint & goal, float maxDistance, unsigned maxCount,
    unsigned * pathCount, MapPoint pathArray[]) {
    ASSERT(maxCount);
    const float dx = goal.x - start.x, dy = goal.y - start.y;
    const float d2 = dx * dx + dy * dy;
    // Besides being a shortcut, this keeps the division by length below away from zero.
    if (d2 <= 1.1920929e-7f) {
        pathArray[0] = goal;
        *pathCount = 1;
        return;
    }
    // The library's mesh answers whether or not the map also has native path data.
    if (CMap * map = MapGetCurrent()) {
        if (CPathEngine * mesh = Mesh(*map)) {
            PathEngineFindPath(mesh, start, goal, maxCount, pathCount, pathArray);
            return;
        }
    }
    PartitionRect rect;
    CPathMap * path = CurrentPath(&rect);
    if (!path) {
        pathArray[0] = goal;
        *pathCount = 1;
        return;
    }
    // A straight walk is tried first, and the search runs just when that fails. maxDistance bounds
    // the search but not the straight walk.
    const float length = sqrtf(d2);
    const MathVec2 unit = { dx / length, dy / length };
    PathLineWalk(path, start, unit, length + 0.5f, true, maxCount, pathCount, pathArray);
    if (*pathCount) {
        MapPoint & last = pathArray[*pathCount - 1];
        // The walk counts as arrived when it got at least the full length, ended on the goal's
        // plane and the goal itself is free. One cut short by an obstacle or by maxCount fails the
        // length test.
        if (hypotf(last.x - start.x, last.y - start.y) >= length && last.plane == goal.plane
            && PathIsPointFree(path, rect, goal)) {
            // Replaces the half-unit overshoot by the exact goal.
            last = goal;
            // Earlier points already at the goal's position are folded into one, so the path does
            // not end in steps of zero length.
            while (*pathCount > 1 && pathArray[*pathCount - 2].x == goal.x && pathArray[*pathCount - 2].y == goal.y) {
                pathArray[*pathCount - 2] = goal;
                --*pathCount;
            }
            return;
        }
    }
    // Starts afresh and overwrites the count and points left by the straight walk.
    PathSearch(path, start, goal, maxDistance, maxCount, pathCount, pathArray);
}

bool MapPathIsPointOnMap (const MapPoint & point) {
    PartitionRect rect;
    CPathMap * path = CurrentPath(&rect);
    return !path || PathIsPointOnMap(path, point);
}

bool MapIsOnPath (const MapPoint & position) {
    return MapPathIsPointOnMap(position);
}
