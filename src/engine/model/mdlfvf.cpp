// Vertex formats of model files: interleaving separate component arrays into vertices
// of a graphics format, making a stored format, comparing texture coordinates.
#include <cmath>
#include <cstring>
#include "engine/gr/grfvf.h"
#include "engine/model/mdlexpand.h"
#include "engine/model/model_local.h"

namespace IModel {

namespace {

// Copies one component of `floats` floats per vertex to its place in every vertex.
void CopyComponent (uint8_t * buffer, uint32_t fvf, uint32_t bit, unsigned floats, unsigned stride,
    unsigned vertexCount, const float * source) {
    // The bits below this component's own bit give the size of what lies before it, so components
    // follow one another in ascending bit order. With nothing but the three position floats below
    // it, a component starts at byte 12.
    const unsigned offset = GrFvfGetVertexBytes(fvf & (bit - 1));
    const unsigned bytes = floats * sizeof(float);
    ASSERT(offset + bytes <= stride);
    ASSERT(source);
    for (unsigned v = 0; v < vertexCount; ++v)
        memcpy(buffer + (size_t)v * stride + offset, source + (size_t)v * floats, bytes);
}

} // namespace

void MdlFvfInterleave (void * buffer, uint32_t fvf, unsigned stride, unsigned vertexCount,
    const MdlFvfSources & sources) {
    uint8_t * out = (uint8_t *)buffer;
    if (fvf & GR_FVF_POSITION)
        CopyComponent(out, fvf, GR_FVF_POSITION, 3, stride, vertexCount, sources.positions);
    if (fvf & GR_FVF_NORMAL)
        CopyComponent(out, fvf, GR_FVF_NORMAL, 3, stride, vertexCount, sources.normals);
    // Stops at the first absent set, so the texture coordinate sets of a format must be numbered
    // from 0 without gaps.
    for (unsigned set = 0; set < GR_FVF_TEXCOORD_SETS && (fvf & (GR_FVF_TEXCOORD0 << set)); ++set)
        CopyComponent(out, fvf, GR_FVF_TEXCOORD0 << set, 2, stride, vertexCount, sources.texCoords[set]);
    if (fvf & GR_FVF_TANGENT)
        CopyComponent(out, fvf, GR_FVF_TANGENT, 3, stride, vertexCount, sources.vectors[0]);
    if (fvf & GR_FVF_BITANGENT)
        CopyComponent(out, fvf, GR_FVF_BITANGENT, 3, stride, vertexCount, sources.vectors[1]);
    if (fvf & GR_FVF_GROUP) {
        const unsigned offset = GrFvfGetVertexBytes(fvf & (GR_FVF_GROUP - 1));
        ASSERT(offset + sizeof(uint32_t) <= stride);
        unsigned v = 0;
        for (uint32_t group = 0; group < sources.groupCount && v < vertexCount; ++group) {
            // Each group's run is clipped to the vertices that remain.
            const uint32_t run = sources.verticesPerGroup[group];
            // Comparing with the remainder avoids an overflow in v + run. With 10 vertices, v at 6
            // and a run of 8, 8 < 4 fails and end becomes 10.
            const unsigned end = run < vertexCount - v ? v + run : vertexCount;
            for (; v < end; ++v)
                memcpy(out + (size_t)v * stride + offset, &group, sizeof(group));
        }
    }
}

unsigned MdlFvfMake (bool normals, bool firstVector, bool secondVector, bool forceGroups, unsigned texCoordSets,
    unsigned groupCount, uint32_t * storedFormat, unsigned * vertexBytes) {
    ASSERT(texCoordSets <= GR_FVF_TEXCOORD_SETS);
    // Two sets give (1 << 2) - 1 = 3, moved up to 0x30, so stored starts as 0x31. Normals make it
    // 0x35, and more than one group makes it 0x37.
    uint32_t stored = 0x1 | ((1u << texCoordSets) - 1) << 4;
    if (normals)
        stored |= 0x4;
    if (firstVector)
        stored |= 0x1000;
    if (secondVector)
        stored |= 0x2000;
    if (forceGroups || groupCount > 1)
        stored |= 0x2;
    // The size is that of the converted graphics format, because the stored bits are numbered
    // differently.
    const unsigned bytes = GrFvfGetVertexBytes(MdlConvertVertexFormat(stored));
    if (storedFormat)
        *storedFormat = stored;
    if (vertexBytes)
        *vertexBytes = bytes;
    return bytes;
}

bool MdlFvfTexcoordsEqual (uint32_t fvf, unsigned vertexBytes, const void * a, const void * b) {
    ASSERT(fvf & GR_FVF_TEXCOORD_MASK);
    const float TOLERANCE = 1.0f / 256;
    const uint8_t * pa = (const uint8_t *)a, * pb = (const uint8_t *)b;
    // Runs from the first texture coordinate to vertexBytes, so anything else stored behind the
    // coordinates within that size is compared too.
    for (unsigned offset = GrFvfGetVertexBytes(fvf & (GR_FVF_TEXCOORD0 - 1)); offset + sizeof(float) <= vertexBytes;
         offset += sizeof(float)) {
        float fa, fb;
        memcpy(&fa, pa + offset, sizeof(fa));
        memcpy(&fb, pb + offset, sizeof(fb));
        // Written as a negated <= so that a NaN on either side counts as different. A difference
        // of exactly 1/256 is still equal.
        if (!(std::fabs(fa - fb) <= TOLERANCE))
            return false;
    }
    return true;
}

// Half the length of the cross product of two edges. For (0,0,0), (3,0,0), (0,4,0) the product is
// (0,0,12) and the area 6. Points on one line give 0.
float MdlTriangleArea (const float p0[3], const float p1[3], const float p2[3]) {
    const float e0[3] = { p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2] };
    const float e1[3] = { p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2] };
    const float c[3] = { e0[1] * e1[2] - e0[2] * e1[1], e0[2] * e1[0] - e0[0] * e1[2], e0[0] * e1[1] - e0[1] * e1[0] };
    return 0.5f * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

} // namespace IModel
