// Vertex formats. One word (GrFvf) names the components of every vertex of a piece of
// geometry; the components always lie in one order with fixed sizes, so the word alone
// gives the layout: position (3 floats), group (u32, the matrix index), normal (3
// floats), diffuse colour (u32 ARGB), tangent, bitangent (3 floats each), the packed
// tangent frame (3 words), then texture-coordinate sets 0 to 7 (2 floats each), each
// component directly after the previous present one. Bits 16 to 31 are ignored.
//
// Conversion between two formats goes through a fast converter when one is
// registered for the pair (a straight loop), else through a general path that treats
// every component of every vertex.
//
// Threads: the registry is filled before the entry and read-only afterwards; the
// functions here touch only the memory they are given.
#pragma once
#include <cstdint>

struct GrMatrix;
struct MathVec3;

const uint32_t GR_FVF_POSITION      = 0x0001;
const uint32_t GR_FVF_GROUP         = 0x0002;   // u32; conversion takes its low byte as the matrix index
const uint32_t GR_FVF_NORMAL        = 0x0004;
const uint32_t GR_FVF_DIFFUSE       = 0x0008;
const uint32_t GR_FVF_TANGENT       = 0x0010;
const uint32_t GR_FVF_BITANGENT     = 0x0020;
const uint32_t GR_FVF_TANGENT_FRAME = 0x0040;   // packed normal, tangent and bitangent
const uint32_t GR_FVF_TEXCOORD0     = 0x0100;   // set k is GR_FVF_TEXCOORD0 << k
const uint32_t GR_FVF_TEXCOORD_MASK = 0xFF00;
const uint32_t GR_FVF_MASK          = 0xFFFF;   // the bits any rule reads
const unsigned GR_FVF_TEXCOORD_SETS = 8;

// The first n sets.
constexpr uint32_t GR_FVF_TEXCOORDS (unsigned n) {
    return ((1u << n) - 1) << 8;
}
// 1 + the highest set present (lower sets count as present), 0 without sets.
constexpr unsigned GR_FVF_TEXCOORD_COUNT (uint32_t fvf) {
    unsigned count = 0;
    for (unsigned k = 0; k < GR_FVF_TEXCOORD_SETS; ++k) {
        if (fvf & (GR_FVF_TEXCOORD0 << k))
            count = k + 1;
    }
    return count;
}

// Bytes of one vertex: every set bit counts, also a set without the sets below it.
uint32_t GrFvfGetVertexBytes (uint32_t fvf);
// Position, n texture-coordinate sets, normals when asked and the group when there
// is more than one group; *vertexBytes (optional) receives the size.
uint32_t GrFvfMake (bool normals, unsigned texCoordSets, unsigned groupCount, uint32_t * vertexBytes);
// A vector of components in -1..1 as bytes x << 16 | y << 8 | z (0 for -1, 128 for
// 0, 255 for 1), the layout of an ARGB colour with alpha 0.
uint32_t GrFvfPackVector (const MathVec3 & v);

// Converts count vertices of the source into destBase from vertex destStart on.
// Matrices (GrMatrix records) are used under a transform: a vertex takes entry (low
// byte of its group word), or entry 0 without groups; points take the translation,
// normals, tangents and bitangents do not (and are not renormalised). Without an
// explicit transform, identical formats are copied byte for byte and a transform is
// switched on when the source has groups and the destination has none. An explicit
// transform into a format with groups asserts. Components the source lacks are zero;
// a destination frame is packed from the source's normal, tangent and bitangent.
void ConvertFvf (void * destBase, uint32_t destStart, uint32_t destFvf, const void * source, uint32_t sourceFvf,
    uint32_t count, const GrMatrix * matrices, bool transform);

// Applies the 2-D part of matrix to texture-coordinate set `set` (below the format's
// set count; sets below it count as present) of count vertices from vertex start, in
// place: flags 0 only translate (nothing when the translation is 0), flags exactly
// GR_MATRIX_SCALE scale the axes, any other flags apply the full 2 x 2 part.
void GrFvfTransformTexCoords (void * vertices, uint32_t start, uint32_t fvf, unsigned set, uint32_t count,
    const GrMatrix & matrix);
