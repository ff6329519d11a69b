// Inside the native path layer: the model that PathImport builds from the bloated
// chunk (planes of trapezoids with their query graphs and portals, the obstacle grid),
// the search scratch that the layer keeps between calls, and the routines that locate
// points, search routes and walk lines on it.
//
// Everything in the model was checked when it was read: node children, neighbours,
// sinks, portal runs and partners point inside their plane's arrays or are null, and
// coordinates are finite. A damaged file may still hold cycles and nonsense shapes;
// every walk over the model is bounded by a step cap.
#pragma once
#include <cstdint>
#include "engine/map/path/path.h"
#include "engine/map/maplocal.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/pool.h"

namespace IPath {

//===========================================================================
// Planes
//===========================================================================
enum ENodeType {
    X_NODE,                                 // left or right of a wall segment
    Y_NODE,                                 // above or below a vertex
    SINK_NODE,                              // a trapezoid
    NODE_TYPES
};

// Node indexes in the file: X nodes from 0, Y nodes and sinks from their own bases.
const uint32_t FIRST_X_NODE_INDEX    = 0;
const uint32_t FIRST_Y_NODE_INDEX    = 0x40000000;
const uint32_t FIRST_SINK_NODE_INDEX = 0x80000000;
const uint32_t NO_INDEX              = 0xFFFFFFFF;

const uint16_t NO_PORTAL            = 0xFFFF;
const uint8_t  PORTAL_FLAG_ONE_WAY  = 4;        // searches do not cross it from this side
const unsigned PORTAL_RUN_MAX       = 1023;     // trapezoids along one portal
const uint32_t PLANE_FLAG_DISABLED  = 1;

// Edges of a trapezoid, clockwise: 0 top (left to right), 1 right (down), 2 bottom
// (right to left), 3 left (up).
enum EEdge {
    EDGE_TOP,
    EDGE_RIGHT,
    EDGE_BOTTOM,
    EDGE_LEFT,
    EDGES,
    EDGE_NONE = EDGES
};

struct PathTrapezoid {
    uint32_t        id;                     // running over all planes, from 0
    PathTrapezoid * above[2];               // neighbours across the top, left first
    PathTrapezoid * below[2];               // neighbours across the bottom
    uint16_t        portalLeft;             // portal of the plane on the left side, or NO_PORTAL
    uint16_t        portalRight;
    float           xLeftTop, xRightTop, yTop;
    float           xLeftBottom, xRightBottom, yBottom;
};

struct QueryNode {
    uint32_t type;                          // ENodeType
    uint32_t id;                            // running over all planes, from 1
};

struct XNode : QueryNode {
    float       x, y;                       // the upper vertex
    float       dx, dy;                     // lower vertex - upper vertex
    QueryNode * left;
    QueryNode * right;
};

struct YNode : QueryNode {
    float       x, y;
    QueryNode * above;
    QueryNode * below;
};

struct SinkNode : QueryNode {
    PathTrapezoid * trapezoid;
};

struct PathPortal {
    uint16_t         plane;                 // its own
    uint16_t         pairPlane;
    uint8_t          flags;
    PathPortal *     pair;                  // the partner, null when none was read
    uint32_t         trapezoidCount;
    PathTrapezoid ** trapezoids;            // into the plane's references, top first
};

// One plane. Its arrays share one block, in this order.
struct PathSubMap {
    int32_t          propIndex;             // the surface's prop; -1 for the ground
    int32_t          propLayer;
    uint32_t         seedCount;
    MathVec2 *       seeds;
    uint32_t         trapezoidCount;
    PathTrapezoid *  trapezoids;
    uint32_t         xNodeCount;
    XNode *          xNodes;
    uint32_t         yNodeCount;
    YNode *          yNodes;
    uint32_t         sinkNodeCount;
    SinkNode *       sinkNodes;
    uint32_t         referenceCount;
    PathTrapezoid ** references;
    uint32_t         portalCount;
    PathPortal *     portals;
    QueryNode *      root;                  // null for a plane without trapezoids
    void *           block;
};

//===========================================================================
// Obstacles
//===========================================================================
struct PathObstacleCell {
    uint32_t count;
    uint32_t first;                         // index of its first circle
};

// Cells row by row from the map rectangle's maximum y, columns from its minimum x.
struct PathObstacleGrid {
    uint32_t                 width = 0;
    uint32_t                 height = 0;
    TArray<PathObstacleCell> cells;
    TArray<MathCircle>       circles;       // each cell's circles are contiguous
};

//===========================================================================
// Static data and search scratch
//===========================================================================
struct PlaneKey;

struct PathStaticData {
    uint32_t           guid[4];             // only for messages
    TArray<PathSubMap> map;                 // the planes, ground first
    PathObstacleGrid   obstacles;
    TArray<PlaneKey>   planeKeys;           // prop layer | prop index << 16 -> plane, by key
    TArray<MathVec2>   seeds;               // given to PathCreate
    uint32_t           trapezoidCount;
    uint32_t           nodeCount;
    uint32_t           outOfSync;
};

struct PlaneKey {
    uint32_t key;
    uint32_t plane;
};

// One trapezoid reached by the current search, where the route enters it.
struct PathNode : TPriority {
    // Least cost plus estimate first.
    bool Precedes (const TPriority * other) const override {
        return order < static_cast<const PathNode *>(other)->order;
    }

    uint32_t              closed;
    float                 cost;             // of the route from the start to point
    float                 order;            // cost + estimate
    float                 x, y;
    uint32_t              plane;
    const PathTrapezoid * trapezoid;
    PathNode *            parent;           // toward the start; reversed by PathFind toward the goal
};

// The shared part of two sides joined by a portal that a route crosses.
struct PathPortalCrossing {
    float                 x, y;             // its top end
    float                 dx, dy;           // to its bottom end
    uint32_t              plane;            // entered
    const PathTrapezoid * trapezoid;        // entered
};

// A point found on a plane.
struct PathPoint {
    float                 x, y;
    uint32_t              plane;
    const PathTrapezoid * trapezoid;
};

const unsigned QUERY_STEP_LIMIT  = 49999;   // nodes visited by one query-graph walk
const float    BUFFER_DISTANCE   = 50;      // how far outside a trapezoid a point is still on it
const unsigned FIND_STEP_LIMIT   = 3000;    // funnel steps of one PathFind
const unsigned WALK_ENTRY_LIMIT  = 500;     // trapezoids entered by one straight walk
const unsigned WALK_PASS_LIMIT   = 500;     // slides of one walk; corners of one slide
const unsigned WALK_HANDOVER_LIMIT = 20;    // trapezoids tried for one slide's continuation

} // namespace IPath

class CPathMap {
public:
    CPathMap () = default;
    CPathMap (const CPathMap &) = delete;
    CPathMap & operator= (const CPathMap &) = delete;

    IPath::PathStaticData *           staticData = nullptr;
    TArray<uint32_t>                  planeFlags;
    TArray<IPath::PathNode *>         nodeTable;        // by trapezoid id, during a search
    TArray<uint32_t>                  nodeVisits;       // by node id: the walk that last visited it
    uint32_t                          nodeVisit = 0;
    TPriQueue<IPath::PathNode>        queue;
    CPool                             nodePool;
    TArray<IPath::PathNode *>         searchNodes;      // made by the current search
    TArray<IPath::PathPortalCrossing> crossings;
    TArray<const IPath::QueryNode *>  nodeStack;
    uint32_t                          searchExpanded = 0;   // trapezoids the last search took from its queue
    HGrModel                          debugModel = nullptr;
};

//===========================================================================
// Inside the layer (its messages go through MapLogMsg: none during playback)
//===========================================================================
// The current map's id and rectangle; 0 and an unbounded rectangle without a map.
int  PathMapId ();
void PathMapRect (PartitionRect * rect);

namespace IPath {

inline const PathSubMap * GetPlane (const CPathMap * path, uint32_t plane) {
    const TArray<PathSubMap> & map = path->staticData->map;
    return plane < map.Count() ? map.At(plane) : nullptr;
}
inline bool IsPlaneDisabled (const CPathMap * path, uint32_t plane) {
    return plane >= path->planeFlags.Count() || (path->planeFlags[plane] & PLANE_FLAG_DISABLED);
}
// The partner of a side's portal when a walk or search may cross it, else null.
const PathPortal * UsablePortal (const CPathMap * path, uint32_t plane, uint16_t portal);

bool  IsInTrapezoid (const PathTrapezoid & t, float x, float y);
float DistSqToTrapezoid (const PathTrapezoid & t, float x, float y);

// The trapezoid holding the point, through the plane's query graph; null when none.
const PathTrapezoid * FindTrapezoid (CPathMap * path, float x, float y, uint32_t plane);
// The trapezoid holding the point or, failing that, the nearest within 50 units.
const PathTrapezoid * FindBufferTrapezoid (CPathMap * path, float x, float y, uint32_t plane);

} // namespace IPath

// The trapezoid of a point and the point itself, moved inside when it lay within 50
// units outside; null (with the point as given) when neither finds one.
const IPath::PathTrapezoid * PathLocate (CPathMap * path, const MapPoint & point, IPath::PathPoint * located);
// Turns the chain of the search's nodes from start to goal into corner points.
void PathFind (CPathMap * path, const IPath::PathPoint & start, const IPath::PathPoint & goal, unsigned maxCount,
    unsigned * pathCount, MapPoint pathArray[]);
// The line walk (PathLineWalk).
void PathDir (CPathMap * path, const MapPoint & start, const MathVec2 & direction, float distance, bool stop,
    unsigned maxCount, unsigned * pathCount, MapPoint pathArray[]);

//===========================================================================
// Obstacles
//===========================================================================
// The grid of circles over the map rectangle: each circle of nonzero radius enters every
// cell its box, grown by 100 units, touches. Radii must not be negative.
void  PathObstacleBuild (const PartitionRect & mapRect, const MathCircle circles[], unsigned count,
    IPath::PathObstacleGrid * grid);
// Appends the grid's bytes (u16 width, height and circle count; cells; circles); false,
// writing nothing, for a grid too large for them.
bool  PathObstacleWrite (const IPath::PathObstacleGrid & grid, CByteArray * out);
// False for bytes that are cut or whose cells name circles that are not there.
bool  PathObstacleRead (const uint8_t * data, unsigned bytes, IPath::PathObstacleGrid * grid);
// Whether the point lies strictly inside the map rectangle and strictly inside a circle.
bool  PathObstacleTestPoint (const IPath::PathObstacleGrid & grid, const PartitionRect & mapRect, float x, float y);
float PathObstacleTestRay (const IPath::PathObstacleGrid & grid, const PartitionRect & mapRect,
    const MathVec2 & origin, const MathVec2 & direction, float radius, const PartitionRect & bounds,
    MathVec2 * center, float * circleRadius);
