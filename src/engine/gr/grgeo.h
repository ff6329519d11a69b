// Geosets: the engine's static geometry, an indexed triangle list of vertices in one
// vertex format (engine/gr/grfvf.h), optionally split into vertex groups that follow
// different transforms (skinned or articulated geometry). Models draw them; the
// driver pulls their vertices and indices when it builds its own copy. Geosets also
// answer picking and collision: the nearest hit of a thin ray, of a cylinder around
// a ray or of a cone widening along it, and every triangle a ray or cylinder touches.
//
// Geometry comes from model files: creation and index changes check it and refuse
// (log line, no geoset or no change) indices past the vertices, group words past the
// groups, draw counts past the vertices and transform tables that do not fit.
//
// Threads: the rendering thread only (the hit tests share scratch arrays). Handles are
// created only in an interactive property context; close them with HandleClose.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/mathutil.h"

struct GrGeosetHandle;
typedef GrGeosetHandle * HGrGeoset;

// Creation flags: hand a MemAlloc block over to the geoset instead of copying it. A
// handed-over block belongs to the geoset module from the call on, also when the
// geoset is refused.
const uint32_t GR_GEOSET_TRANSFER_INDICES  = 1;
const uint32_t GR_GEOSET_TRANSFER_VERTICES = 2;

// One group; vertexCount vertices of fvf and indexCount 16-bit indices, three per
// triangle (a trailing one or two are ignored).
HGrGeoset GrGeosetCreate (uint32_t vertexCount, uint32_t fvf, const void * vertices, uint32_t indexCount,
    const uint16_t * indices, uint32_t flags);
// groupCount groups (0 counts as 1; more than one needs GR_FVF_GROUP, whose word names
// the vertex's group). Per group 1 to 4 transforms (null: 1 each) whose world
// transform indexes follow one another in transformIndexes, which holds the larger of
// transformIndexCount and groupCount entries (null: zeros).
HGrGeoset GrGeosetCreateGrouped (uint32_t vertexCount, uint32_t fvf, const void * vertices, uint32_t indexCount,
    const uint16_t * indices, uint32_t groupCount, const uint32_t groupTransformCounts[],
    uint32_t transformIndexCount, const uint32_t transformIndexes[], uint32_t flags);
// A new geoset with the source's vertices, groups and draw count and new indices
// (only GR_GEOSET_TRANSFER_INDICES counts).
HGrGeoset GrGeosetCreateWithIndices (HGrGeoset source, uint32_t indexCount, const uint16_t * indices,
    uint32_t flags);
// New indices and the count of leading vertices drawn and hit; the groups that start
// within it stay active. Earlier data stays intact for whoever still holds it, and
// devices holding a copy are told to drop it. False, changing nothing, when refused.
bool      GrGeosetSetIndices (HGrGeoset geoset, uint32_t indexCount, const uint16_t * indices,
    uint32_t drawVertexCount, uint32_t flags);

// Hit tests under the top of the world transform stack. The direction is a unit
// vector, so depths are distances along the ray. Front faces only (those whose
// normal (p2 - p1) x (p0 - p1) points against the ray); a radius or slope of 0 tests
// the thin ray, whose depth may lie behind the origin. True when *distance (in: the
// farthest depth wanted) was lowered to the nearest hit.
bool GrGeosetIntersectCylinder (HGrGeoset geoset, const MathVec3 & origin, const MathVec3 & direction, float radius,
    float * distance);
bool GrGeosetIntersectCone (HGrGeoset geoset, const MathVec3 & origin, const MathVec3 & direction, float slope,
    float * distance);
// Appends the three corners (in the geoset's own space) of every triangle the ray or
// cylinder touches, in index order.
void GrGeosetCollectTriangles (HGrGeoset geoset, const MathVec3 & origin, const MathVec3 & direction, float radius,
    TArray<MathVec3> * positions);
