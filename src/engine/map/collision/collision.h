// The collision outlines (chunk kind 14): polygons that the native path build takes as
// walls, some of whose edges are portals. A loaded client map keeps the layer empty;
// only the conversion of a downloaded map imports the outlines, for the path build.
//
// Game thread.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/mathutil.h"

struct CMap;
struct MapConvertState;
class MsProgress;

const uint32_t COLLISION_MAGIC   = 0xFA9A8550;
const uint8_t  COLLISION_VERSION = 0;

// Flags of an outline vertex: the edge to the next vertex is a portal, crossable from
// its first or its second side.
const uint8_t COLLISION_PORTAL_FIRST  = 0x1;
const uint8_t COLLISION_PORTAL_SECOND = 0x2;

struct CollisionVertex {
    float   x, y;
    uint8_t flags;
};

struct CollisionPolygon {
    uint32_t index;
    uint32_t vertexCount;
    uint32_t firstVertex;                   // into the layer's vertices
    uint32_t reserved;                      // 1
};

class CCollision {
public:
    TArray<CollisionPolygon> polygons = TArray<CollisionPolygon>(64);
    TArray<CollisionVertex>  vertices = TArray<CollisionVertex>(21);
};

// A polyline vertex of the path build's outlines: 24 bytes as the path data takes them.
struct CollisionEdgeVertex {
    float    x, y, z;
    uint32_t plane;
    uint32_t flags;
    uint16_t pairId;
    uint16_t pairPlane;
};
static_assert(sizeof(CollisionEdgeVertex) == 24, "edge vertices are 24 bytes");

const uint32_t COLLISION_EDGE_LAST          = 0x02;   // no segment to the next vertex
const uint32_t COLLISION_EDGE_PORTAL_FIRST  = 0x0C;
const uint32_t COLLISION_EDGE_PORTAL_SECOND = 0x14;
const uint16_t COLLISION_PAIR_ID_FIRST      = 0x8000;

CCollision * CollisionCreate ();
void         CollisionDestroy (CCollision * collision);
// Null when the header differs or a polygon does not fit in the chunk or in the
// vertex count the header gives.
CCollision * CollisionImport (unsigned bytes, const void * data);
// Every polygon as an outline of polyline vertices, and for every portal vertex a pair
// of points: the vertex and the one its portal edge leads to (a polygon's last vertex
// leads back to its first).
void         CollisionExportEdges (const CCollision * collision, TArray<CollisionEdgeVertex> * vertices,
    TArray<MathVec2> * points);

// The map's routines of chunk kind 14.
void CollisionChunkCreate (const MathVec2 & dims, unsigned mapType, unsigned stage, MsProgress * progress, CMap * map);
void CollisionChunkDestroy (unsigned stage, CMap * map);
int  CollisionChunkLoad (unsigned stage, const wchar_t fileName[], unsigned mapType, unsigned bytes, const void * data,
    const wchar_t names[], MsProgress * progress, CMap * map);
int  CollisionChunkConvert (unsigned stage, unsigned mapType, unsigned bytes, const void * data,
    const wchar_t names[], MapConvertState * state, MsProgress * progress, CByteArray * dst);
