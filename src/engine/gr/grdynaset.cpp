// Dynamic geometry and dynasets, and the driver's dynaset call-backs.
#include <cstring>
#include "engine/gr/grdynaset.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeometry.h"
#include "engine/gr/grlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/prop.h"

namespace {

// Boxes reaching past this on any axis leave a dynaset without extent.
const float MAX_COORDINATE = 1000000;

// Keeps its own copy of the vertices and indices between locks. The game writes them through the
// lock calls; the driver side later reads the format and the counts through the getters and has
// OutputVertices copy everything out. Each getter answers from the stored state at the moment of
// the call.
class CIGrDynaset : public CIGrDynamicGeometry {
public:
    CIGrDynaset (uint32_t fvf, uint32_t transformIndex);

    uint32_t GetVertexFvf () const override { return m_vertexFvf; }
    void     OutputVertices (uint32_t vertexCount, void * vertices, uint32_t fvf, uint32_t indexCount,
        uint16_t * indices, const GrMatrix * view, const GrMatrix * transforms, uint32_t * changed,
        uint32_t outputFlags) override;
    uint32_t GetIndexCount () const override { return m_index.Count(); }
    uint32_t GetVertexCount () const override { return m_vertexCount; }

    void *     LockVertices (uint32_t count);
    void       UnlockVertices (const MathVec3 & minimum, const MathVec3 & maximum);
    uint16_t * LockIndices (uint32_t count);
    void       UnlockIndices ();

    // The two lock flags serve the asserts alone. Output does not consult them, so the caller must
    // have finished writing before the data is drawn.
    bool             m_indicesLocked;
    bool             m_verticesLocked;
    TArray<uint16_t> m_index;
    TArray<uint8_t>  m_vertex;
    uint32_t         m_vertexCount;     // at the last vertex lock
    uint32_t         m_vertexFvf;
    // Bytes per vertex, fixed at construction from the format; locking and output both multiply by
    // it.
    uint32_t         m_vertexSize;
};

// Every texture-coordinate set up to the highest counts, as the dynaset's storage
// lays them out.
uint32_t DynasetVertexSize (uint32_t fvf) {
    // The texture-count bits are masked out of the first term so that the sets are counted once,
    // at two floats each. Format 0x0109 gives 16 bytes for position and diffuse plus 8 for its one
    // set: 24.
    return GrFvfGetVertexBytes(fvf & (GR_FVF_MASK & ~GR_FVF_TEXCOORD_MASK)) + 8 * GR_FVF_TEXCOORD_COUNT(fvf);
}

CIGrDynaset::CIGrDynaset (uint32_t fvf, uint32_t transformIndex)
    : CIGrDynamicGeometry(transformIndex), m_indicesLocked(false), m_verticesLocked(false), m_index(128),
      m_vertex(256), m_vertexCount(0), m_vertexFvf(fvf), m_vertexSize(DynasetVertexSize(fvf)) {
}

// Copies the stored data as it stands. The matrices and the output flags stay unnamed because the
// vertices go out exactly as the game wrote them.
void CIGrDynaset::OutputVertices (uint32_t vertexCount, void * vertices, uint32_t vertexFvf, uint32_t indexCount,
                                  uint16_t * indices, const GrMatrix *, const GrMatrix *, uint32_t * changed,
                                  uint32_t) {
    // The format and counts must be the ones the getters report now. If a lock changed a count
    // after it was queried, the copies below would no longer match the buffers sized for it.
    ASSERT(vertexFvf == m_vertexFvf);
    ASSERT(indexCount == m_index.Count());
    ASSERT(vertexCount == m_vertexCount);
    memcpy(vertices, m_vertex.Ptr(), (size_t)vertexCount * m_vertexSize);
    *changed = 0;
    if (indexCount)
        memcpy(indices, m_index.Ptr(), (size_t)indexCount * sizeof(uint16_t));
}

// Resizes the storage and hands it out directly. The pointer must not be kept past the next lock,
// since growing the array may move it.
void * CIGrDynaset::LockVertices (uint32_t count) {
    ASSERT(!m_verticesLocked);
    // Keeps the byte count computed below from overflowing 32 bits or passing the array's limit;
    // the first test avoids a division by zero.
    ASSERT(!m_vertexSize || count <= MAX_ALLOC / m_vertexSize);
    m_verticesLocked = true;
    m_vertexCount = count;
    m_vertex.SetCount(count * m_vertexSize);
    return m_vertex.Ptr();
}

void CIGrDynaset::UnlockVertices (const MathVec3 & minimum, const MathVec3 & maximum) {
    ASSERT(m_verticesLocked);
    m_verticesLocked = false;
    // LockVertices leaves the bound alone, so until this call the geometry still carries the one
    // of its previous contents.
    SetBoundFromBox(minimum, maximum);
}

uint16_t * CIGrDynaset::LockIndices (uint32_t count) {
    ASSERT(!m_indicesLocked);
    m_indicesLocked = true;
    // The new count is what GetIndexCount reports from here on, even before the unlock.
    m_index.SetCount(count);
    return m_index.Ptr();
}

void CIGrDynaset::UnlockIndices () {
    ASSERT(m_indicesLocked);
    m_indicesLocked = false;
}

// The type tag is shared by all CIGrDynamicGeometry objects, as Init assigns it. The downcast
// therefore holds only for handles made by GrDynasetCreate.
CIGrDynaset * FromHandle (HGrDynaset dynaset) {
    return static_cast<CIGrDynaset *>(GrIdFromHandle((HHandle)dynaset, HANDLE_KEY_GR_GEOM, DDI_TYPE_DYNASET));
}

// Stops at the base class, because an id of this type may belong to another kind of dynamic
// geometry; the virtual calls pick the right code.
CIGrDynamicGeometry * FromId (uint32_t id) {
    return static_cast<CIGrDynamicGeometry *>(GrIdDeref(DDI_TYPE_DYNASET, id));
}

} // namespace

//===========================================================================
// CIGrDynamicGeometry
//===========================================================================
CIGrDynamicGeometry::CIGrDynamicGeometry (unsigned groupCount, const uint32_t counts[], unsigned indexCount,
                                          const uint32_t indexes[]) {
    Init(groupCount, counts, indexCount, indexes);
}

CIGrDynamicGeometry::CIGrDynamicGeometry (uint32_t transformIndex) {
    const uint32_t count = 1;
    Init(1, &count, 1, &transformIndex);
}

// Gives each group its number of transforms and the flat list of transform indices the groups draw
// from in turn. Zero groups become one, missing counts become 1 and missing indices become 0.
void CIGrDynamicGeometry::Init (unsigned groupCount, const uint32_t counts[], unsigned indexCount,
                                const uint32_t indexes[]) {
    AssignId(DDI_TYPE_DYNASET);
    GrBoundSetEmpty(&m_bound);
    m_groupCount = groupCount ? groupCount : 1;
    m_groupTransformCount.SetCount(m_groupCount);
    unsigned named = 0;
    for (unsigned group = 0; group < m_groupCount; ++group) {
        m_groupTransformCount[group] = counts ? counts[group] : 1;
        ASSERT(m_groupTransformCount[group]);
        named += m_groupTransformCount[group];
    }
    // At least one entry per group, so that the default of one transform each has room.
    const unsigned entries = indexCount > m_groupCount ? indexCount : m_groupCount;
    ASSERT(named <= entries);
    m_groupTransformIndex.SetCount(entries);
    // One more than the highest index named, and at least 1: indices 0 and 3 give 4, although only
    // two transforms are used.
    m_transformCount = 1;
    for (unsigned i = 0; i < entries; ++i) {
        m_groupTransformIndex[i] = indexes ? indexes[i] : 0;
        if (m_groupTransformIndex[i] >= m_transformCount)
            m_transformCount = m_groupTransformIndex[i] + 1;
    }
}

void CIGrDynamicGeometry::SetBoundFromBox (const MathVec3 & minimum, const MathVec3 & maximum) {
    // Written so that a NaN fails too.
    const bool inside = minimum.x >= -MAX_COORDINATE && minimum.y >= -MAX_COORDINATE && minimum.z >= -MAX_COORDINATE
        && maximum.x <= MAX_COORDINATE && maximum.y <= MAX_COORDINATE && maximum.z <= MAX_COORDINATE;
    // The limit itself is allowed: a minimum x of -1000000 passes, while -1000001 empties the
    // bound.
    if (!inside) {
        GrBoundSetEmpty(&m_bound);
        return;
    }
    GrBoundFromBox(&m_bound, minimum, maximum);
}

void CIGrDynamicGeometry::SetBoundEmpty () {
    GrBoundSetEmpty(&m_bound);
}

void CIGrDynamicGeometry::GetGroupTransforms (const uint32_t ** counts, const uint32_t ** indexes) const {
    *counts = m_groupTransformCount.Ptr();
    *indexes = m_groupTransformIndex.Ptr();
}

// No box is kept per group, so each group gets the bound of the whole geometry.
void CIGrDynamicGeometry::CalcGroupBounds (GrBound bounds[]) const {
    for (unsigned group = 0; group < m_groupCount; ++group)
        bounds[group] = m_bound;
}

//===========================================================================
// Dynasets
//===========================================================================
HGrDynaset GrDynasetCreate (uint32_t fvf, uint32_t transformIndex) {
    CIGrDynaset * dynaset = new CIGrDynaset(fvf, transformIndex);
    ASSERT(PropIsInteractive());
    return (HGrDynaset)HandleCreate(dynaset, "HGrDynaset", HANDLE_KEY_GR_GEOM);
}

void * GrDynasetLockVertices (HGrDynaset dynaset, uint32_t count) {
    return FromHandle(dynaset)->LockVertices(count);
}

void GrDynasetUnlockVertices (HGrDynaset dynaset, const MathVec3 & minimum, const MathVec3 & maximum) {
    FromHandle(dynaset)->UnlockVertices(minimum, maximum);
}

uint16_t * GrDynasetLockIndices (HGrDynaset dynaset, uint32_t count) {
    return FromHandle(dynaset)->LockIndices(count);
}

void GrDynasetUnlockIndices (HGrDynaset dynaset) {
    FromHandle(dynaset)->UnlockIndices();
}

// Replaces the index count at once, as LockIndices does. A pointer from an earlier LockIndices
// must not be used after this call.
void GrDynasetSetIndices (HGrDynaset dynaset, uint32_t count, const uint16_t indices[]) {
    CIGrDynaset * ptr = FromHandle(dynaset);
    if (!count) {
        ptr->m_index.Clear();
        return;
    }
    ptr->m_index.Assign(indices, count);
}

//===========================================================================
// Driver call-backs
//===========================================================================
uint32_t DdiDynasetGetFormat (uint32_t dynasetId) {
    return FromId(dynasetId)->GetVertexFvf();
}

uint32_t DdiDynasetGetIndexCount (uint32_t dynasetId) {
    return FromId(dynasetId)->GetIndexCount();
}

uint32_t DdiDynasetGetVertexCount (uint32_t dynasetId) {
    return FromId(dynasetId)->GetVertexCount();
}

// The view and the transforms are passed on for overrides that use them; CIGrDynaset ignores both.
void DdiDynasetFill (uint32_t vertexCount, void * vertices, uint32_t format, uint32_t indexCount, uint16_t * indices,
                     uint32_t dynasetId, uint32_t frustumId, const GrMatrix * transforms, uint32_t * changed,
                     uint32_t materialFlags) {
    CIGrDynamicGeometry * geometry = FromId(dynasetId);
    const GrMatrix * view = IGrFrustumGetView(frustumId);
    geometry->OutputVertices(vertexCount, vertices, format, indexCount, indices, view, transforms, changed,
        materialFlags);
}
