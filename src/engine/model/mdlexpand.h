// The models module's expansion helpers: stored cloth records expanded with their
// reduced level, the vertex-format operations the expansion and the combination use,
// and the preloads' upkeep. Any thread for the cloth and vertex-format calls (each call
// keeps its state to itself); the preloads are the game thread's.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "engine/model/mesh.h"

namespace IModel {

const unsigned MDL_CLOTH_STORED_HEADER_BYTES   = 31;
const unsigned MDL_CLOTH_EXPANDED_HEADER_BYTES = 46;
const uint8_t  MDL_CLOTH_NO_REDUCED            = 0x2;    // cloth flag: the full level alone
const uint8_t  MDL_CLOTH_VALUE_PER_VERTEX      = 0x40;   // cloth flag: one value per vertex
const unsigned MDL_CLOTH_MAX_SETS              = 8;      // texture-coordinate sets a vertex format holds

// Expands the section's stored cloths (head: {u32 byte size, u32 cloth count}; records:
// the bytes after the head, recordBytes of them up to the chunk's end) and appends the
// expanded records to out. False, with out as it was, when a record is refused: one
// that runs past the section or the chunk, an index not below the vertex count, more
// locked vertices than vertices, a vertex neither locked nor used, a weight record for
// a locked or absent vertex, an edge of length 0.001 or less or not finite, or a
// reduced level asked of a cloth without locked vertices. Each refusal is logged.
bool MdlExpandCloths (const uint8_t head[8], const uint8_t * records, unsigned recordBytes, TArray<uint8_t> * out);

// Both levels over one vertex array: the locked vertices keep numbers 0..locked-1, then
// the vertices in order of first use by the reduced list, then by the full list.
struct ClothLevels {
    unsigned         reducedVertexCount;
    TArray<uint8_t>  vertices;           // renumbered
    TArray<uint16_t> fullIndices, reducedIndices;
    TArray<uint16_t> map;                // old vertex number -> new
    TArray<float>    weights;            // 3 per transition vertex (reducedVertexCount..V-1)
    TArray<uint16_t> transitions;        // their 3 reduced-triangle vertices
};
// False when some vertex is neither locked nor used by a triangle.
bool MdlClothBuildLevels (unsigned vertexCount, unsigned vertexBytes, uint32_t fvf, const uint8_t * vertices,
    unsigned indexCount, const uint16_t indices[], unsigned lockCount, const MeshAdjacency & adjacency,
    ClothLevels * levels);
bool MdlClothRenumber (unsigned vertexCount, unsigned vertexBytes, unsigned lockCount, ClothLevels * levels);
void MdlClothTransitions (unsigned vertexCount, unsigned vertexBytes, ClothLevels * levels);
// Constraint edges of a level in order of first appearance, with bend edges across
// neighbouring triangles; edges between two locked vertices are left out. False at an
// edge whose rest length is 0.001 or less or not finite.
bool MdlClothBuildEdges (unsigned vertexCount, unsigned vertexBytes, const uint8_t * vertices, unsigned indexCount,
    const uint16_t indices[], unsigned lockCount, const MeshAdjacency & adjacency, bool bend,
    TArray<uint16_t> * edges, TArray<float> * restLengths);
// Whether every edge of the reduced level hangs from a locked vertex; logs the first
// edge that does not.
bool MdlClothValidate (unsigned reducedVertexCount, unsigned reducedIndexCount, const uint16_t reducedIndices[],
    unsigned lockCount);

// Vertex formats. Stored format bits: 0x1 position, 0x2 group, 0x4 normal, 0x8 colour,
// bits 4..11 texture-coordinate sets, 0x1000 and 0x2000 two vectors; graphics formats
// as in grfvf.h.
struct MdlFvfSources {
    const float *    positions;          // 3 each
    const float *    normals;            // 3 each
    const float *    vectors[2];         // 3 each: the 0x10 and 0x20 components
    const float *    texCoords[8];       // 2 each, per set
    unsigned         groupCount;
    const uint32_t * verticesPerGroup;
};
void     MdlFvfInterleave (void * buffer, uint32_t fvf, unsigned stride, unsigned vertexCount,
    const MdlFvfSources & sources);
unsigned MdlFvfMake (bool normals, bool firstVector, bool secondVector, bool forceGroups, unsigned texCoordSets,
    unsigned groupCount, uint32_t * storedFormat, unsigned * vertexBytes);
bool     MdlFvfTexcoordsEqual (uint32_t fvf, unsigned vertexBytes, const void * a, const void * b);
float    MdlTriangleArea (const float p0[3], const float p1[3], const float p2[3]);

// Preloads: tries to finish the pending entries, then keeps at most 32 finished ones.
void     MdlPreloadUpdate ();
unsigned MdlPreloadCount ();
const unsigned MDL_PRELOAD_KEEP = 32;

} // namespace IModel
