// Merged models: many small geosets (one vertex group each) baked under their own
// world and texture transforms into one geoset, drawn as one submodel.
#include "engine/gr/grmodellocal.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeometry.h"
#include "engine/gr/grmatlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include <algorithm>
#include <cmath>

// The merged geoset's indices are 16 bits wide.
const uint32_t MERGE_MAX_VERTICES = 65536;
// The tolerance applies to squared lengths, so it allows about half as much in the scale itself: a
// scale of 1.004 squares to about 1.008 and counts as 1, while 1.006 squares to about 1.012 and
// counts as scaled.
const float    MERGE_SCALE_TOLERANCE = 0.01f;

static bool Differs (float a, float b) {
    return fabsf(a - b) > MERGE_SCALE_TOLERANCE;
}

static float RowLengthSq (const float row[4]) {
    return row[0] * row[0] + row[1] * row[1] + row[2] * row[2];
}

// Builds a 3x4 matrix from its rows and derives the flags from the values. The rotation flag is
// set by any non-zero entry off the diagonal of the 3x3 part, with no tolerance; the fourth
// column, the translation, sets no flag.
static void MakeWorldMatrix (GrMatrix * m, const float x[4], const float y[4], const float z[4]) {
    GrMatrixFromRows(m, x, y, z);
    m->flags = 0;
    const float * rows[3] = { x, y, z };
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c)
            if (r != c && rows[r][c] != 0)
                m->flags |= GR_MATRIX_ROTATION;
    // Uniform rows of length 2 give 4, 4, 4 and set the scale flag alone; lengths 2, 1, 1 give 4,
    // 1, 1 and set the non-uniform flag as well. That flag is tested only inside the scale branch,
    // so it is never set without GR_MATRIX_SCALE.
    const float lengthSq[3] = { RowLengthSq(x), RowLengthSq(y), RowLengthSq(z) };
    if (Differs(lengthSq[0], 1) || Differs(lengthSq[1], 1) || Differs(lengthSq[2], 1)) {
        m->flags |= GR_MATRIX_SCALE;
        if (Differs(lengthSq[0], lengthSq[1]) || Differs(lengthSq[0], lengthSq[2]))
            m->flags |= GR_MATRIX_NON_UNIFORM_SCALE;
    }
}

// u = (a, b, c) and v = (d, e, f) give rows (a, b, 0, c), (d, e, 0, f), (0, 0, 1, 0).
static void MakeTextureMatrix (GrMatrix * m, const float u[3], const float v[3]) {
    const float row0[4] = { u[0], u[1], 0, u[2] };
    const float row1[4] = { v[0], v[1], 0, v[2] };
    const float row2[4] = { 0, 0, 1, 0 };
    GrMatrixFromRows(m, row0, row1, row2);
    m->flags = 0;
    // Only the two off-diagonal entries count here; u[2] and v[2] are offsets and set no flag.
    if (u[1] != 0 || v[0] != 0)
        m->flags |= GR_MATRIX_ROTATION;
    // The constant third row is left out of the comparison, so doubling both u and v (4 and 4) is
    // a uniform scale although that row keeps length 1.
    const float uSq = u[0] * u[0] + u[1] * u[1];
    const float vSq = v[0] * v[0] + v[1] * v[1];
    if (Differs(uSq, 1) || Differs(vSq, 1)) {
        m->flags |= GR_MATRIX_SCALE;
        if (Differs(uSq, vSq))
            m->flags |= GR_MATRIX_NON_UNIFORM_SCALE;
    }
}

// Hexadecimal digits up to the highest non-zero one.
static unsigned FillDigits (uint32_t fillCodes) {
    // Zero digits below the highest non-zero one still count: 0x201 gives 3, and 0 gives 0.
    unsigned digits = 0;
    for (; fillCodes; fillCodes >>= 4)
        ++digits;
    return digits;
}

// Works in two passes: the first resolves every source and adds up the sizes, the second bakes
// each geoset into shared buffers of exactly that size. Each hexadecimal digit of fillCodes,
// lowest first, selects how one texture coordinate set is rewritten after the bake. Returns null
// when an array, a handle or the vertex total is refused, or when the merged geoset can't be
// created.
HGrModel GrModelCreateMerged (uint32_t count, GrGeosetHandle * const geosets[], GrMaterialHandle * material,
                              const float xWorldTransform[][4], const float yWorldTransform[][4],
                              const float zWorldTransform[][4], const float xTextureTransform[][3],
                              const float yTextureTransform[][3], uint32_t fillCodes) {
    const struct { const void * array; const char * check; } required[] = {
        { geosets,           "geoset" },
        { xWorldTransform,   "xWorldTransform" },
        { yWorldTransform,   "yWorldTransform" },
        { zWorldTransform,   "zWorldTransform" },
        { xTextureTransform, "xTextureTransform" },
        { yTextureTransform, "yTextureTransform" },
    };
    // The arrays are required even when count is zero.
    for (const auto & r : required) {
        if (!r.array) {
            ASSERTMSG(r.check);
            return nullptr;
        }
    }
    // Resolved before the sources: a merge of no geosets needs its material too.
    CIGrMaterial * materialPtr = IGrMaterialFromHandle(material);
    if (!materialPtr) {
        ASSERTMSG("result");
        return nullptr;
    }
    // Borrowed pointers: no reference is taken, since they are used only during this call. Every
    // early return of this pass comes before the vertex and index buffers are allocated, so none
    // of them has a buffer to free.
    TArray<CIGrGeoset *> sources;
    sources.SetCount(count);
    // 64-bit sums, so that many large geosets can't wrap the total to a small number that would
    // pass the limit below.
    uint64_t vertexTotal = 0;
    uint64_t indexTotal = 0;
    for (uint32_t index = 0; index < count; ++index) {
        // The handle key alone doesn't prove a geoset, so the type is checked before the downcast
        // further down.
        GrIdObject * object = static_cast<GrIdObject *>(HandleGetObject((HHandle)geosets[index], HANDLE_KEY_GR_GEOM));
        if (!object || object->GetType() != DDI_TYPE_GEOSET) {
            ASSERTMSG("result");
            return nullptr;
        }
        CIGrGeoset * geoset = static_cast<CIGrGeoset *>(object);
        if (IGrGeosetGetGroupCount(geoset) > 1)
            ASSERTMSG("IGrGeosetGetGroupCount(**geosetCurr) <= 1");
        sources.Ptr()[index] = geoset;
        vertexTotal += geoset->Data().m_vertexCount;
        indexTotal += IGrGeosetGetIndexCount(geoset);
    }
    // Past the 16-bit indices the triangles would silently name wrong vertices.
    if (vertexTotal > MERGE_MAX_VERTICES) {
        LogMsg(2, "Merged model of %u geosets has %llu vertices; at most %u can be merged.\n", count,
            (unsigned long long)vertexTotal, MERGE_MAX_VERTICES);
        return nullptr;
    }
    const uint32_t vertexCount = (uint32_t)vertexTotal;
    const uint32_t indexCount = (uint32_t)indexTotal;

    // The vertex format needs room for every set that the material reads and every set that a fill
    // code writes. With a material range of 1 and fillCodes 0x201 the vertices get 3 sets.
    const unsigned setCount = std::max(IGrMaterialGetTexArrayRange(materialPtr), FillDigits(fillCodes));
    uint32_t stride;
    const uint32_t fvf = GrFvfMake(true, setCount, 1, &stride);
    // At least one element is allocated, so a merge of nothing still passes real buffers on to
    // IGrGeosetCreate.
    uint8_t * vertices = (uint8_t *)MEMALLOC((size_t)std::max(vertexCount, 1u) * stride, 0);
    uint16_t * indices = (uint16_t *)MEMALLOC((size_t)std::max(indexCount, 1u) * sizeof(uint16_t), 0);
    // Both offsets count elements, not bytes. IGrGeosetAppend advances them, so each geoset lands
    // behind the one before it.
    uint32_t vertexOffset = 0;
    uint32_t indexOffset = 0;
    for (uint32_t index = 0; index < count; ++index) {
        const CIGrGeoset * geoset = sources.Ptr()[index];
        GrMatrix world;
        GrMatrix texture;
        MakeWorldMatrix(&world, xWorldTransform[index], yWorldTransform[index], zWorldTransform[index]);
        MakeTextureMatrix(&texture, xTextureTransform[index], yTextureTransform[index]);
        // Must be taken before the append moves vertexOffset: the fill and clear calls below
        // rewrite just the vertices of this geoset, starting here.
        uint8_t * appended = vertices + (size_t)vertexOffset * stride;
        IGrGeosetAppend(geoset, vertices, fvf, indices, &vertexOffset, &indexOffset, &world, texture);
        for (unsigned set = 0; set < GR_FVF_TEXCOORD_SETS; ++set) {
            // With fillCodes 0x21, set 0 has code 1 and is filled, and set 1 has code 2 and is
            // cleared. Any other code keeps the coordinates that the append wrote.
            switch ((fillCodes >> (4 * set)) & 0xF) {
                case 1:
                    IGrGeosetFillTexCoords(geoset, appended, fvf, stride, world.m[0][3], world.m[1][3], set);
                    break;
                case 2:
                    IGrGeosetClearTexCoords(geoset, appended, fvf, stride, set);
                    break;
                default:
                    break;
            }
        }
    }
    // Checks that the bake produced as many vertices as the first pass counted, because the buffer
    // and the geoset below are both sized by that count.
    if (vertexOffset != vertexCount)
        ASSERTMSG("vertexOffset == vertexCount");
    if (indexOffset != indexCount)
        ASSERTMSG("indexOffset == indexCount");

    // The transfer flags hand both buffers over to the geoset, so they are not freed here.
    CIGrGeoset * merged = IGrGeosetCreate(vertexCount, fvf, vertices, indexCount, indices, 1, nullptr, 0, nullptr,
        GR_GEOSET_TRANSFER_VERTICES | GR_GEOSET_TRANSFER_INDICES);
    if (!merged)
        return nullptr;
    GrIdObject * geometry = merged;
    CIGrModel * model = IGrModelCreate(1, &geometry, &materialPtr, nullptr, nullptr);
    // The submodel holds its own reference to the geoset by now, so the one from its creation is
    // dropped. The model's reference is not released here because the handle takes it over.
    merged->Release();
    return IGrModelMakeHandle(model);
}
