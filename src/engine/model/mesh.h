// Mesh adjacency and mesh reduction for the levels of detail of model meshes and cloths.
//
// MeshBuildAdjacency answers, for every side of every triangle of an indexed triangle
// list, which triangle lies across it: by vertex numbers, and by welded position
// (vertices closer than the weld distance count as one position, so triangles split
// along a texture seam or a hard edge still meet). The reduction takes that answer to
// tell boundaries and seams, collapses edges cheapest first under a plane-quadric and
// texture-distortion cost, and writes a new 16-bit index list over the unchanged
// vertex array: it never moves or creates a vertex.
//
// Threads: any thread. Each call keeps all of its working state to itself, so the game
// thread and the timer thread may expand files at the same time. Indices at or above
// the vertex count, a vertex in two weld groups and the other broken preconditions
// are assertions: callers check outside data before they call.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"

struct MeshAdjacency {
    TArray<int32_t>  byNumber;     // per index: the triangle across that corner's side by vertex numbers, or -1
    TArray<int32_t>  byPosition;   // the same by weld groups
    TArray<uint16_t> weldGroups;   // per group of more than one vertex: its count, then its vertex numbers
};

// A symmetric 4 x 4 plane error matrix: AA, AB, AC, AD, BB, BC, BD, CC, CD, DD, then the
// weight. Adding adds all 11 numbers; scaling scales the first 10.
struct MeshQuadric {
    float q[11];
};
// {w, w u, w v, w (u² + v²)}: texture points with their weights.
struct MeshTexQuadric {
    float t[4];
};

const float MESH_WELD_DISTANCE = 0.1f;          // what every caller welds with
const float MESH_CONSTRAINT_WEIGHT = 100.0f;    // boundary and seam weight of every caller

// Position of a vertex: its first three floats (vertexBytes >= 12). Returns 1 when some
// side occurs twice in the same direction between the same weld groups.
int MeshBuildAdjacency (unsigned vertexBytes, unsigned vertexCount, const void * vertices, unsigned indexCount,
    const uint16_t indices[], float weldDistance, MeshAdjacency * result);

// Both append the kept triangles, in input order and with their input vertex numbers,
// to out. The vertex size is GrFvfGetVertexBytes(fvf). Locked vertices are never removed.
// By error: collapses while the cheapest cost is below errorLimit.
void MeshReduceByError (uint32_t fvf, unsigned vertexCount, const void * vertices, unsigned indexCount,
    const uint16_t indices[], unsigned lockCount, const uint16_t locked[], const MeshAdjacency & adjacency,
    float errorLimit, float boundaryWeight, float seamWeight, TArray<uint16_t> * out);
// By count: at most (indexCount / 3 - targetTriangles) / 2 collapses.
void MeshReduceByCount (uint32_t fvf, unsigned vertexCount, const void * vertices, unsigned indexCount,
    const uint16_t indices[], unsigned lockCount, const uint16_t locked[], const MeshAdjacency & adjacency,
    unsigned targetTriangles, float boundaryWeight, float seamWeight, TArray<uint16_t> * out);

// Quadric arithmetic, shared with the tests.
void  MeshQuadricFromPlane (MeshQuadric * out, float a, float b, float c, float d, float weight);
void  MeshQuadricAdd (MeshQuadric * sum, const MeshQuadric & add);
void  MeshQuadricScale (MeshQuadric * q, float scale);
float MeshQuadricError (const MeshQuadric & q, float x, float y, float z);
float MeshQuadricDistance (const MeshQuadric & q, float x, float y, float z);   // sqrt(|error| / weight)
void  MeshTexQuadricFromPoint (MeshTexQuadric * out, float u, float v, float weight);
float MeshTexQuadricError (const MeshTexQuadric & t, float u, float v);
float MeshTexQuadricDistance (const MeshTexQuadric & t, float u, float v);
