// The walking queries other subsystems ask of the current map, answered by its native
// path data. Least form: a map with a path-engine mesh is answered by the native data
// too, and a map without path data is open ground.
#include <cmath>
#include "engine/map/maplocal.h"
#include "engine/map/path/path.h"

static CPathMap * CurrentPath (PartitionRect * rect) {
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
    const float length = sqrtf(direction.x * direction.x + direction.y * direction.y);
    PartitionRect rect;
    CPathMap * path = CurrentPath(&rect);
    if (length == 0 || !path) {
        pathArray[0] = { start.x + direction.x, start.y + direction.y, start.plane, 0 };
        *pathCount = 1;
        return;
    }
    const MathVec2 unit = { direction.x / length, direction.y / length };
    PathLineWalk(path, start, unit, length + 0.5f, (flags & 1) != 0, maxCount, pathCount, pathArray);
    ASSERT(*pathCount <= maxCount);
}

float MapQueryPathDistance (const MapPoint & a, const MapPoint & b, float maxDistance, bool straight) {
    const bool bFirst = a.plane < b.plane || (a.plane == b.plane && a.y < b.y);
    const MapPoint & start = bFirst ? b : a;
    const MapPoint & end = bFirst ? a : b;
    const float dx = end.x - start.x, dy = end.y - start.y;
    const float d2 = dx * dx + dy * dy;
    PartitionRect rect;
    CPathMap * path = CurrentPath(&rect);
    float distance;
    if ((start.plane == end.plane && d2 <= 1) || straight || !path)
        distance = sqrtf(d2);
    else {
        MapPoint points[20];
        unsigned count = 0;
        PathSearch(path, start, end, maxDistance + 500, 20, &count, points);
        if (!count)
            distance = maxDistance + 1;
        else {
            distance = hypotf(points[0].x - start.x, points[0].y - start.y);
            for (unsigned i = 1; i < count; ++i)
                distance += hypotf(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
            distance += hypotf(end.x - points[count - 1].x, end.y - points[count - 1].y);
        }
    }
    return fminf(distance, maxDistance + 1);
}

void MapQueryPath (const MapPoint & start, const MapPoint & goal, float maxDistance, unsigned maxCount,
    unsigned * pathCount, MapPoint pathArray[]) {
    ASSERT(maxCount);
    const float dx = goal.x - start.x, dy = goal.y - start.y;
    const float d2 = dx * dx + dy * dy;
    PartitionRect rect;
    CPathMap * path = CurrentPath(&rect);
    if (d2 <= 1.1920929e-7f || !path) {
        pathArray[0] = goal;
        *pathCount = 1;
        return;
    }
    const float length = sqrtf(d2);
    const MathVec2 unit = { dx / length, dy / length };
    PathLineWalk(path, start, unit, length + 0.5f, true, maxCount, pathCount, pathArray);
    if (*pathCount) {
        MapPoint & last = pathArray[*pathCount - 1];
        if (hypotf(last.x - start.x, last.y - start.y) >= length && last.plane == goal.plane
            && PathIsPointFree(path, rect, goal)) {
            last = goal;
            while (*pathCount > 1 && pathArray[*pathCount - 2].x == goal.x && pathArray[*pathCount - 2].y == goal.y) {
                pathArray[*pathCount - 2] = goal;
                --*pathCount;
            }
            return;
        }
    }
    PathSearch(path, start, goal, maxDistance, maxCount, pathCount, pathArray);
}
