// Geosets: creation with the checks of model-file geometry, copy-on-write index
// changes, the combiner's view, appending into a combined geoset and the driver's
// call-backs. The hit tests are in grgeohit.cpp.
#include <cstring>
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeometry.h"
#include "engine/gr/grlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"

namespace {

// Group counts and world transform indexes a geoset accepts: tables are sized from
// them, and they come from model files.
const uint32_t MAX_GROUPS        = 0x10000;
// Exclusive limit. It also keeps index + 1 in Build from overflowing.
const uint32_t MAX_TRANSFORM     = 0x10000;
const uint32_t MAX_BLEND         = 4;        // transforms per group, as the combiner blends them

// What a creation receives.
struct GeosetSource {
    uint32_t         vertexCount;
    uint32_t         fvf;
    const void *     vertices;
    uint32_t         indexCount;
    const uint16_t * indices;
    // 0 counts as one group.
    uint32_t         groupCount;
    // Null gives each group one transform.
    const uint32_t * groupTransformCounts;
    uint32_t         transformIndexCount;
    // Null maps all entries to transform 0.
    const uint32_t * transformIndexes;
    uint32_t         flags;
};

// A block handed over belongs to the geoset code from the call on, also when the creation is
// refused. The refusal paths free it here, so the caller must not free it again.
void FreeHandedOver (const void * vertices, const uint16_t * indices, uint32_t flags) {
    if (flags & GR_GEOSET_TRANSFER_VERTICES)
        MemFree(const_cast<void *>(vertices));
    if (flags & GR_GEOSET_TRANSFER_INDICES)
        MemFree(const_cast<uint16_t *>(indices));
}

// A handed-over block must hold what the caller says it holds.
void CheckBlock (uint32_t m_alloc, uint32_t m_count) {
    // Both values must be in one unit: bytes for vertices, elements for indices.
    ASSERT(m_alloc >= m_count);
}

uint32_t BlockBytes (const void * block) {
    return block ? (uint32_t)MemSize(block) : 0;
}

// Every index must name a vertex.
bool CheckIndices (const char what[], uint32_t indexCount, const uint16_t * indices, uint32_t vertexCount) {
    // Keeps the byte size of the index array within MAX_ALLOC before anything is allocated from
    // it.
    if (indexCount > MAX_ALLOC / sizeof(uint16_t)) {
        LogMsg(2, "%s refused: %u indices", what, indexCount);
        return false;
    }
    for (uint32_t i = 0; i < indexCount; ++i) {
        // With no vertices the first index already fails, while an empty index list passes.
        if (indices[i] >= vertexCount) {
            LogMsg(2, "%s refused: index %u at %u is not below the vertex count %u", what, indices[i], i, vertexCount);
            return false;
        }
    }
    return true;
}

} // namespace

// Build sizes its tables from these numbers, so the limits are checked before any loop or
// allocation uses them. The null and zero cases must be read here just as Build reads them.
bool IGrGeometryCheckGroupTables (const char * what, uint32_t groupCount, const uint32_t groupTransformCounts[],
                                  uint32_t transformIndexCount, const uint32_t transformIndexes[]) {
    if (!groupCount)
        groupCount = 1;
    if (groupCount > MAX_GROUPS || transformIndexCount > MAX_GROUPS * MAX_BLEND) {
        LogMsg(2, "%s refused: %u groups, %u transform indexes", what, groupCount, transformIndexCount);
        return false;
    }
    // Each group's transforms are read from the index table one group after another.
    const uint32_t entries = transformIndexCount > groupCount ? transformIndexCount : groupCount;
    uint32_t named = 0;
    for (uint32_t group = 0; group < groupCount; ++group) {
        const uint32_t count = groupTransformCounts ? groupTransformCounts[group] : 1;
        if (!count || count > MAX_BLEND) {
            LogMsg(2, "%s refused: group %u blends %u transforms", what, group, count);
            return false;
        }
        // Cannot overflow: the limits allow at most 0x10000 groups of 4 transforms.
        named += count;
    }
    // Groups blending 1, 2 and 1 transforms name 4 entries, so a table of 3 is refused and one of
    // 4 or more passes.
    if (named > entries) {
        LogMsg(2, "%s refused: the groups name %u transforms, the table holds %u", what, named, entries);
        return false;
    }
    if (transformIndexes) {
        for (uint32_t i = 0; i < entries; ++i) {
            if (transformIndexes[i] >= MAX_TRANSFORM) {
                LogMsg(2, "%s refused: transform index %u at %u", what, transformIndexes[i], i);
                return false;
            }
        }
    }
    return true;
}

namespace {

// The order of the checks matters. Requiring a position first makes the stride at least 12, so the
// division by stride below is valid, and the limit on the vertex count comes before the size in
// bytes is formed.
bool CheckCreate (const GeosetSource & s, uint32_t stride) {
    const char * what = "Geoset";
    const uint32_t groupCount = s.groupCount ? s.groupCount : 1;
    if (!(s.fvf & GR_FVF_POSITION)) {
        LogMsg(2, "%s refused: format 0x%x has no position", what, s.fvf);
        return false;
    }
    if (!IGrGeometryCheckGroupTables(what, s.groupCount, s.groupTransformCounts, s.transformIndexCount,
                                     s.transformIndexes))
        return false;
    // Bounds vertexCount * stride by MAX_ALLOC without multiplying; Build relies on this for
    // m_vertexBytes.
    if (s.vertexCount > MAX_ALLOC / stride) {
        LogMsg(2, "%s refused: %u vertices of %u bytes", what, s.vertexCount, stride);
        return false;
    }
    if ((s.flags & GR_GEOSET_TRANSFER_VERTICES))
        CheckBlock(BlockBytes(s.vertices), s.vertexCount * stride);
    if (s.vertexCount && (s.fvf & GR_FVF_GROUP)) {
        // The group word lies directly after the 12 bytes of the position, which is known to be
        // present by now.
        const uint8_t * vertex = (const uint8_t *)s.vertices + 12;
        for (uint32_t i = 0; i < s.vertexCount; ++i, vertex += stride) {
            uint32_t group;
            memcpy(&group, vertex, sizeof(group));
            // The whole word is compared, not just its low byte, because Build uses it as an index
            // into the group counts.
            if (group >= groupCount) {
                LogMsg(2, "%s refused: vertex %u names group %u of %u", what, i, group, groupCount);
                return false;
            }
        }
    }
    else if (groupCount != 1) {
        // Several groups need vertices that say which group they belong to; a single group does
        // without the words.
        LogMsg(2, "%s refused: %u groups and no group words (format 0x%x, %u vertices)", what, groupCount, s.fvf,
            s.vertexCount);
        return false;
    }

    return CheckIndices(what, s.indexCount, s.indices, s.vertexCount);
}

// Overwrites m_index without freeing it, so the record must not own an index array yet. A
// handed-over block becomes the record's own; otherwise the indices are copied and the caller
// keeps its array.
void SetIndices (GrGeosetData * data, uint32_t indexCount, const uint16_t * indices, uint32_t flags) {
    if (flags & GR_GEOSET_TRANSFER_INDICES) {
        data->m_index = const_cast<uint16_t *>(indices);
        // Counted in elements, and may be larger than indexCount when the block has room to spare.
        data->m_indexAlloc = BlockBytes(indices) / sizeof(uint16_t);
        CheckBlock(data->m_indexAlloc, indexCount);
    }
    else {
        const size_t bytes = (size_t)indexCount * sizeof(uint16_t);
        // An empty list is held as a null pointer, and the copy is skipped.
        data->m_index = indexCount ? (uint16_t *)MEMALLOC(bytes, 0) : nullptr;
        if (indexCount)
            memcpy(data->m_index, indices, bytes);
        data->m_indexAlloc = indexCount;
    }
    data->m_indexCount = indexCount;
}

// Every array and field of src except the indices, into a record nobody references.
void CopyData (GrGeosetData * dst, const GrGeosetData & src) {
    ASSERT(dst != &src);
    // The target must still be private, as its fields are filled one after another without a lock.
    ASSERT(dst->GetRefCount() == 0);
    dst->m_activeGroupCount = src.m_activeGroupCount;
    // The draw count and the active groups are taken over too, so a geoset made from a shortened
    // one is shortened as well unless the caller sets them afterwards.
    dst->m_drawVertexCount = src.m_drawVertexCount;
    dst->m_vertexBytes = src.m_vertexBytes;
    // The copy is allocated to the used size, so spare room in the source's block is not carried
    // over.
    dst->m_vertexAlloc = src.m_vertexBytes;
    dst->m_vertex = src.m_vertexBytes ? (uint8_t *)MEMALLOC(src.m_vertexBytes, 0) : nullptr;
    if (src.m_vertexBytes)
        memcpy(dst->m_vertex, src.m_vertex, src.m_vertexBytes);
    dst->m_groupVertexCount = src.m_groupVertexCount;
    dst->m_groupTransformCount = src.m_groupTransformCount;
    dst->m_transformIndex = src.m_transformIndex;
    dst->m_fvf = src.m_fvf;
    dst->m_vertexCount = src.m_vertexCount;
    dst->m_stride = src.m_stride;
    dst->m_slotCount = src.m_slotCount;
}

void ReleaseData (GrGeosetData * data) {
    // fetch_sub returns the count before the subtraction, so 1 means that this was the last
    // reference. Null is accepted for a geoset that has no record yet.
    if (data && data->m_refCount.fetch_sub(1) == 1)
        delete data;
}

// A geoset object with no reference yet, or null (with the handed-over blocks freed).
CIGrGeoset * Build (const GeosetSource & s) {
    const uint32_t fvf = s.fvf & GR_FVF_MASK;
    const uint32_t stride = GrFvfGetVertexBytes(fvf);
    // The checks work on a copy with the masked format, so they test the same format that the
    // record stores.
    GeosetSource source = s;
    source.fvf = fvf;
    // Nothing has been allocated yet, so a refusal has just the handed-over blocks to free.
    if (!CheckCreate(source, stride)) {
        FreeHandedOver(s.vertices, s.indices, s.flags);
        return nullptr;
    }

    GrGeosetData * data = new GrGeosetData;
    data->m_fvf = fvf;
    data->m_vertexCount = s.vertexCount;
    data->m_drawVertexCount = s.vertexCount;
    data->m_stride = stride;
    data->m_vertexBytes = s.vertexCount * stride;
    // A handed-over block is adopted without a copy and is later freed by the record's destructor.
    if (s.flags & GR_GEOSET_TRANSFER_VERTICES) {
        data->m_vertex = (uint8_t *)const_cast<void *>(s.vertices);
        data->m_vertexAlloc = BlockBytes(s.vertices);
    }
    else {
        data->m_vertex = data->m_vertexBytes ? (uint8_t *)MEMALLOC(data->m_vertexBytes, 0) : nullptr;
        if (data->m_vertexBytes) {
            // The copy below requires that the new block and the caller's data do not overlap.
            ArrayAssertNoOverlap(data->m_vertex, s.vertices, data->m_vertexBytes);
            memcpy(data->m_vertex, s.vertices, data->m_vertexBytes);
        }
        data->m_vertexAlloc = data->m_vertexBytes;
    }
    SetIndices(data, s.indexCount, s.indices, s.flags);

    const uint32_t groupCount = s.groupCount ? s.groupCount : 1;
    data->m_activeGroupCount = groupCount;
    data->m_groupVertexCount.SetCount(groupCount);
    // The counts are built by increments, so they must start at zero.
    memset(data->m_groupVertexCount.Ptr(), 0, groupCount * sizeof(uint32_t));
    if (s.vertexCount && (fvf & GR_FVF_GROUP)) {
        const uint8_t * vertex = data->m_vertex + 12;
        for (uint32_t i = 0; i < s.vertexCount; ++i, vertex += stride) {
            uint32_t group;
            memcpy(&group, vertex, sizeof(group));
            // In range, because CheckCreate refused any vertex whose group is not below
            // groupCount.
            ++data->m_groupVertexCount[group];
        }
    }
    else
        data->m_groupVertexCount[0] = s.vertexCount;

    data->m_groupTransformCount.SetCount(groupCount);
    for (uint32_t group = 0; group < groupCount; ++group)
        data->m_groupTransformCount[group] = s.groupTransformCounts ? s.groupTransformCounts[group] : 1;
    const uint32_t entries = s.transformIndexCount > groupCount ? s.transformIndexCount : groupCount;
    data->m_transformIndex.SetCount(entries);
    data->m_slotCount = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint32_t index = s.transformIndexes ? s.transformIndexes[i] : 0;
        data->m_transformIndex[i] = index;
        // Ends as one more than the highest index named: indexes 0, 3 and 1 give 4 slots.
        if (index + 1 > data->m_slotCount)
            data->m_slotCount = index + 1;
    }

    // This one reference is the geoset's own; Attach takes it over and does not add another.
    data->m_refCount = 1;
    CIGrGeoset * geoset = new CIGrGeoset;
    geoset->Attach(data);
    return geoset;
}

HGrGeoset CreateHandle (CIGrGeoset * geoset) {
    // Lets the creating functions pass Build's result straight through: a refused creation becomes
    // a null handle.
    if (!geoset)
        return nullptr;
    ASSERT(PropIsInteractive());
    return (HGrGeoset)HandleCreate(geoset, "HGrGeoset", HANDLE_KEY_GR_GEOM);
}

// The leading groups that start within the first drawVertexCount vertices.
uint32_t ActiveGroups (const GrGeosetData & data, uint32_t drawVertexCount) {
    // Sums the vertex counts to find where each group begins. With groups of 10, 20 and 30
    // vertices and a draw count of 15, groups 0 and 1 begin at 0 and 10 and count, while group 2
    // begins at 30 and does not.
    uint32_t active = 0;
    uint32_t before = 0;
    for (uint32_t group = 0; group < data.m_groupVertexCount.Count(); ++group) {
        if (before > drawVertexCount)
            break;
        ++active;
        before += data.m_groupVertexCount[group];
    }
    return active;
}

} // namespace

//===========================================================================
// Records and objects
//===========================================================================
GrGeosetData::GrGeosetData ()
    : m_refCount(0), m_index(nullptr), m_indexAlloc(0), m_indexCount(0), m_activeGroupCount(0), m_drawVertexCount(0),
      m_vertex(nullptr), m_vertexAlloc(0), m_vertexBytes(0), m_fvf(0), m_vertexCount(0), m_stride(0), m_slotCount(0) {
}

// Frees adopted blocks and own copies alike, so a block handed over at creation must come from the
// allocator that MemFree serves.
GrGeosetData::~GrGeosetData () {
    const int32_t m_refCount = GetRefCount();
    ASSERT(!m_refCount);
    MemFree(m_index);
    MemFree(m_vertex);
}

// A new object has no record. The methods that read it dereference m_data without a test, so
// Attach must come first.
CIGrGeoset::CIGrGeoset () : m_data(nullptr) {
    AssignId(DDI_TYPE_GEOSET);
}

CIGrGeoset::~CIGrGeoset () {
    // The record goes first; the id's teardown then tells the devices holding a copy.
    ReleaseData(m_data);
    m_data = nullptr;
}

// Takes over the caller's reference to data. The new record is in place before the old one is
// released, so m_data does not point to a freed record in between.
void CIGrGeoset::Attach (GrGeosetData * data) {
    GrGeosetData * old = m_data;
    m_data = data;
    ReleaseData(old);
}

// The pointers lead into the current record and are not copies, so they must not be kept across a
// change of record.
void CIGrGeoset::GetGroupTransforms (const uint32_t ** counts, const uint32_t ** indexes) const {
    *counts = m_data->m_groupTransformCount.Ptr();
    *indexes = m_data->m_transformIndex.Ptr();
}

// Treats the group counts as consecutive runs, so vertices must be stored group after group. With
// a stride of 32 and a first group of 10, group 1 starts at byte 320. bounds needs room for the
// active groups.
void CIGrGeoset::CalcGroupBounds (GrBound bounds[]) const {
    const GrGeosetData & data = *m_data;
    const uint8_t * first = data.m_vertex;
    for (uint32_t group = 0; group < data.m_activeGroupCount; ++group) {
        const uint32_t count = data.m_groupVertexCount[group];
        // The position is the first component of a vertex, so the vertex address can be read as a
        // point.
        GrBoundFromPoints(&bounds[group], count, (const MathVec3 *)first, data.m_stride);
        first += (size_t)count * data.m_stride;
    }
}

// Covers the leading vertices up to the draw count, which GrGeosetSetIndices can set below the
// vertex count.
void CIGrGeoset::GetCurrentBound (GrBound * bound) const {
    GrBoundFromPoints(bound, m_data->m_drawVertexCount, (const MathVec3 *)m_data->m_vertex, m_data->m_stride);
}

// Returns the object itself, without a handle, holding one reference that the caller must release;
// null when the geometry is refused.
CIGrGeoset * IGrGeosetCreate (uint32_t vertexCount, uint32_t fvf, const void * vertices, uint32_t indexCount,
                              const uint16_t * indices, uint32_t groupCount, const uint32_t groupTransformCounts[],
                              uint32_t transformIndexCount, const uint32_t transformIndexes[], uint32_t flags) {
    const GeosetSource source = { vertexCount, fvf, vertices, indexCount, indices, groupCount, groupTransformCounts,
        transformIndexCount, transformIndexes, flags };
    CIGrGeoset * geoset = Build(source);
    if (geoset)
        geoset->AddRef();
    return geoset;
}

CIGrGeoset * IGrGeosetFromHandle (HGrGeoset geoset) {
    return static_cast<CIGrGeoset *>(GrIdFromHandle((HHandle)geoset, HANDLE_KEY_GR_GEOM, DDI_TYPE_GEOSET));
}

//===========================================================================
// Handles
//===========================================================================
HGrGeoset GrGeosetCreate (uint32_t vertexCount, uint32_t fvf, const void * vertices, uint32_t indexCount,
                          const uint16_t * indices, uint32_t flags) {
    // Zero groups and null tables make one group with a single transform at index 0. A format with
    // group words is still accepted when the words are all 0.
    const GeosetSource source = { vertexCount, fvf, vertices, indexCount, indices, 0, nullptr, 0, nullptr, flags };
    return CreateHandle(Build(source));
}

HGrGeoset GrGeosetCreateGrouped (uint32_t vertexCount, uint32_t fvf, const void * vertices, uint32_t indexCount,
                                 const uint16_t * indices, uint32_t groupCount, const uint32_t groupTransformCounts[],
                                 uint32_t transformIndexCount, const uint32_t transformIndexes[], uint32_t flags) {
    const GeosetSource source = { vertexCount, fvf, vertices, indexCount, indices, groupCount, groupTransformCounts,
        transformIndexCount, transformIndexes, flags };
    return CreateHandle(Build(source));
}

// The result shares nothing with the source: vertices and group tables are copied, and the indices
// are the caller's.
HGrGeoset GrGeosetCreateWithIndices (HGrGeoset source, uint32_t indexCount, const uint16_t * indices,
                                     uint32_t flags) {
    // Vertices are not passed in here, so other flags are dropped before they can reach the code
    // that adopts or frees blocks.
    flags &= GR_GEOSET_TRANSFER_INDICES;
    const CIGrGeoset * sourcePtr = IGrGeosetFromHandle(source);
    ASSERT(sourcePtr);
    const GrGeosetData & old = sourcePtr->Data();
    if (!CheckIndices("Geoset", indexCount, indices, old.m_vertexCount)) {
        FreeHandedOver(nullptr, indices, flags);
        return nullptr;
    }
    GrGeosetData * data = new GrGeosetData;
    CopyData(data, old);
    // CopyData leaves the index fields alone, so they are still empty when SetIndices fills them.
    SetIndices(data, indexCount, indices, flags);
    data->m_refCount = 1;
    CIGrGeoset * geoset = new CIGrGeoset;
    geoset->Attach(data);
    return CreateHandle(geoset);
}

// Changes the geoset by building a whole new record and swapping it in, so another holder of the
// old record keeps consistent data. The handle and the id stay the same, and a refusal leaves the
// geoset untouched.
bool GrGeosetSetIndices (HGrGeoset geoset, uint32_t indexCount, const uint16_t * indices, uint32_t drawVertexCount,
                         uint32_t flags) {
    flags &= GR_GEOSET_TRANSFER_INDICES;
    CIGrGeoset * ptr = IGrGeosetFromHandle(geoset);
    ASSERT(ptr);
    const GrGeosetData & old = ptr->Data();
    const char * what = "Geoset indices";
    if (drawVertexCount > old.m_vertexCount) {
        LogMsg(2, "%s refused: draw count %u above the vertex count %u", what, drawVertexCount, old.m_vertexCount);
        FreeHandedOver(nullptr, indices, flags);
        return false;
    }
    // Indices are checked against the full vertex count, not against drawVertexCount.
    if (!CheckIndices(what, indexCount, indices, old.m_vertexCount)) {
        FreeHandedOver(nullptr, indices, flags);
        return false;
    }
    GrGeosetData * data = new GrGeosetData;
    CopyData(data, old);
    SetIndices(data, indexCount, indices, flags);
    // Has to follow CopyData, which sets the old draw count.
    data->m_drawVertexCount = drawVertexCount;
    // Reads the group counts that CopyData has just filled in.
    data->m_activeGroupCount = ActiveGroups(*data, drawVertexCount);
    data->m_refCount = 1;
    // May free the old record, so the reference old must not be used from here on.
    ptr->Attach(data);
    // Follows the swap, because the driver call-backs look the record up by id: a device that asks
    // again then gets the new indices.
    GrIdReleaseOnDevices(DDI_TYPE_GEOSET, ptr->GetId());
    return true;
}

//===========================================================================
// Combining geosets into one
//===========================================================================
void IGrGeosetAppend (const CIGrGeoset * geoset, void * destVertices, uint32_t destFvf, uint16_t * destIndices,
                      uint32_t * vertexOffset, uint32_t * indexOffset, const GrMatrix * world,
                      const GrMatrix & texture) {
    const GrGeosetData & data = geoset->Data();
    // Converts all vertices, not just those within the draw count, since the offsets move on by
    // the full count. A null world asks for no transform, but ConvertFvf still needs matrices when
    // the geoset has groups and destFvf has none.
    ConvertFvf(destVertices, *vertexOffset, destFvf, data.m_vertex, data.m_fvf, data.m_vertexCount, world,
        world != nullptr);
    // Runs after the conversion and works in place on set 0 of the vertices just written.
    if (GR_FVF_TEXCOORD_COUNT(destFvf))
        GrFvfTransformTexCoords(destVertices, *vertexOffset, destFvf, 0, data.m_vertexCount, texture);
    uint16_t * dest = destIndices + *indexOffset;
    // Moves the indices to the geoset's place in the combined buffer: at vertex offset 100, index
    // 3 becomes 103. The sum is stored in 16 bits, so the combined vertices must stay within
    // 65536. The offsets are advanced after the loop because it still needs the old start.
    for (uint32_t i = 0; i < data.m_indexCount; ++i)
        dest[i] = (uint16_t)(*vertexOffset + data.m_index[i]);
    *vertexOffset += data.m_vertexCount;
    *indexOffset += data.m_indexCount;
}

namespace {

// Gives a set that the geoset does not have one constant value in each vertex. vertices points to
// the geoset's own first vertex in the destination, as no start offset is added.
void WriteTexCoords (const CIGrGeoset * geoset, void * vertices, uint32_t destFvf, uint32_t stride, float u, float v,
                     unsigned set) {
    const unsigned texCoord = set;
    const unsigned texCount = GR_FVF_TEXCOORD_COUNT(destFvf);
    const GrGeosetData & data = geoset->Data();
    // A set the geoset brought along keeps its converted values: with one set in the source, set 0
    // is left alone and set 1 is written.
    if (texCoord < GR_FVF_TEXCOORD_COUNT(data.m_fvf))
        return;
    ASSERT(texCoord < texCount);
    const float uv[2] = { u, v };
    // Found from the end of the vertex, where the sets lie. With a stride of 40 and two sets, set
    // 1 is at 40 - 16 + 8 = 32.
    uint8_t * at = (uint8_t *)vertices + stride - 8 * texCount + 8 * set;
    for (uint32_t i = 0; i < data.m_vertexCount; ++i, at += stride)
        memcpy(at, uv, sizeof(uv));
}

} // namespace

void IGrGeosetFillTexCoords (const CIGrGeoset * geoset, void * vertices, uint32_t destFvf, uint32_t stride, float u,
                             float v, unsigned set) {
    WriteTexCoords(geoset, vertices, destFvf, stride, u, v, set);
}

void IGrGeosetClearTexCoords (const CIGrGeoset * geoset, void * vertices, uint32_t destFvf, uint32_t stride,
                              unsigned set) {
    WriteTexCoords(geoset, vertices, destFvf, stride, 0, 0, set);
}

//===========================================================================
// Driver call-backs
//===========================================================================
void DdiGeosetGetIndices (uint32_t geosetId, uint32_t * indexCount, const uint16_t ** indices,
                          uint32_t * drawVertexCount) {
    // Hands out pointers into the record, not copies. They hold as long as the record does, and
    // GrGeosetSetIndices can replace it.
    const GrGeosetData & data = static_cast<const CIGrGeoset *>(GrIdDeref(DDI_TYPE_GEOSET, geosetId))->Data();
    *indexCount = data.m_indexCount;
    *indices = data.m_index;
    *drawVertexCount = data.m_drawVertexCount;
}

// Reports the full vertex count; the draw count comes from DdiGeosetGetIndices.
void DdiGeosetGetVertices (uint32_t geosetId, uint32_t * vertexCount, const void ** vertices, uint32_t * format) {
    const GrGeosetData & data = static_cast<const CIGrGeoset *>(GrIdDeref(DDI_TYPE_GEOSET, geosetId))->Data();
    *vertexCount = data.m_vertexCount;
    *vertices = data.m_vertex;
    *format = data.m_fvf;
}
