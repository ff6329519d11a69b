// Geometry objects inside the graphics core: geosets (static indexed triangle lists,
// data shared copy-on-write) and dynamic geometry (dynasets, cloth and effects, whose
// vertices change between draws). Both serve the model transform combiner through its
// geometry view and the driver through the call-backs of engine/gr/ddi.h.
//
// Threads: the rendering thread; data records and objects count references with
// atomic operations.
#pragma once
#include <atomic>
#include <cstdint>
#include "engine/gr/grbound.h"
#include "engine/gr/grcombiner.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmatrix.h"
#include "base/rtl/array.h"

//===========================================================================
// Dynamic geometry (DDI type 2)
//===========================================================================
// Groups and their transforms are fixed at construction; the derived object sets the
// bound after every change of its vertices.
class CIGrDynamicGeometry : public GrIdObject, public CGrCombinerGeometry {
public:
    // groupCount 0 counts as 1. counts (one per group, each at least 1) or null for 1
    // each; indexes hold the larger of indexCount and groupCount entries, or null for
    // zeros.
    CIGrDynamicGeometry (unsigned groupCount, const uint32_t counts[], unsigned indexCount, const uint32_t indexes[]);
    // One group with one transform, world transform `transformIndex`.
    explicit CIGrDynamicGeometry (uint32_t transformIndex);

    // 0 here, for dynasets and effects; cloth answers a value of its own.
    virtual uint32_t GetDebugValue () const { return 0; }
    virtual uint32_t GetVertexFvf () const = 0;
    // Writes vertexCount vertices in fvf and indexCount indices (the driver asks for
    // exactly what the counts below answer); *changed is 1 when the positions came out
    // transformed. view is the view matrix of the draw's frustum; outputFlags are the
    // draw's shader flags (0x2000 halves effect colours, 0x20000-0x80000 sort clouds).
    virtual void     OutputVertices (uint32_t vertexCount, void * vertices, uint32_t fvf, uint32_t indexCount,
        uint16_t * indices, const GrMatrix * view, const GrMatrix * transforms, uint32_t * changed,
        uint32_t outputFlags) = 0;
    virtual uint32_t GetIndexCount () const { return 0; }
    virtual uint32_t GetVertexCount () const = 0;

    // The bound of a box; a box past a million units from the origin on any axis, or
    // not finite, empties it.
    void SetBoundFromBox (const MathVec3 & minimum, const MathVec3 & maximum);
    void SetBoundEmpty ();
    const GrBound & GetBound () const { return m_bound; }

    // The combiner's view: every group's bound is the one current bound.
    bool     IsDynamic () const override { return true; }
    unsigned GetGroupCount () const override { return m_groupCount; }
    unsigned GetTransformSlotCount () const override { return m_transformCount; }
    void     GetGroupTransforms (const uint32_t ** counts, const uint32_t ** indexes) const override;
    void     CalcGroupBounds (GrBound bounds[]) const override;
    void     GetCurrentBound (GrBound * bound) const override { *bound = m_bound; }

private:
    void Init (unsigned groupCount, const uint32_t counts[], unsigned indexCount, const uint32_t indexes[]);

    GrBound          m_bound;
    TArray<uint32_t> m_groupTransformCount;
    TArray<uint32_t> m_groupTransformIndex;
    uint32_t         m_transformCount;          // 1 + the largest transform index
    uint32_t         m_groupCount;
};

// Call-backs 10 to 13. Fill resolves the frustum too and hands its view on.
uint32_t DdiDynasetGetFormat (uint32_t dynasetId);
uint32_t DdiDynasetGetIndexCount (uint32_t dynasetId);
uint32_t DdiDynasetGetVertexCount (uint32_t dynasetId);
void     DdiDynasetFill (uint32_t vertexCount, void * vertices, uint32_t format, uint32_t indexCount,
    uint16_t * indices, uint32_t dynasetId, uint32_t frustumId, const GrMatrix * transforms, uint32_t * changed,
    uint32_t materialFlags);

//===========================================================================
// Geosets (DDI type 4)
//===========================================================================
// The arrays of a geoset. A record never changes once built: a change of indices
// builds a new one, so a record still referenced elsewhere stays intact.
struct GrGeosetData {
    std::atomic<int32_t> m_refCount;
    uint16_t *           m_index;               // MemAlloc block
    uint32_t             m_indexAlloc;          // elements
    uint32_t             m_indexCount;
    uint32_t             m_activeGroupCount;    // leading groups drawn and hit
    uint32_t             m_drawVertexCount;     // leading vertices drawn and hit
    uint8_t *            m_vertex;              // MemAlloc block
    uint32_t             m_vertexAlloc;         // bytes
    uint32_t             m_vertexBytes;         // vertex count x stride
    TArray<uint32_t>     m_groupVertexCount;    // vertices per group, groups in order
    TArray<uint32_t>     m_groupTransformCount; // 1 to 4 per group
    TArray<uint32_t>     m_transformIndex;      // the groups' world transforms one after another
    uint32_t             m_fvf;
    uint32_t             m_vertexCount;
    uint32_t             m_stride;
    uint32_t             m_slotCount;           // 1 + the largest transform index

    GrGeosetData ();
    ~GrGeosetData ();
    int32_t GetRefCount () const { return m_refCount.load(); }
};

class CIGrGeoset : public GrIdObject, public CGrCombinerGeometry {
public:
    CIGrGeoset ();
    ~CIGrGeoset () override;

    const GrGeosetData & Data () const { return *m_data; }
    // Takes over the caller's reference on data and drops the old record's.
    void                 Attach (GrGeosetData * data);

    // The combiner's view over the active groups.
    bool     IsDynamic () const override { return false; }
    unsigned GetGroupCount () const override { return m_data->m_activeGroupCount; }
    unsigned GetTransformSlotCount () const override { return m_data->m_slotCount; }
    void     GetGroupTransforms (const uint32_t ** counts, const uint32_t ** indexes) const override;
    void     CalcGroupBounds (GrBound bounds[]) const override;
    void     GetCurrentBound (GrBound * bound) const override;   // the draw vertices'

private:
    GrGeosetData * m_data;
};

// The group tables of model-file geometry (geosets and cloths): group and transform
// index counts, transforms per group and index values within what the combiner takes.
// False, with a log line naming `what`, when they do not fit.
bool IGrGeometryCheckGroupTables (const char * what, uint32_t groupCount, const uint32_t groupTransformCounts[],
    uint32_t transformIndexCount, const uint32_t transformIndexes[]);

// Creation of a geoset object with one reference held by the caller (no handle), as
// GrGeosetCreateGrouped: null, with a log line, for data that the geoset refuses.
CIGrGeoset * IGrGeosetCreate (uint32_t vertexCount, uint32_t fvf, const void * vertices, uint32_t indexCount,
    const uint16_t * indices, uint32_t groupCount, const uint32_t groupTransformCounts[],
    uint32_t transformIndexCount, const uint32_t transformIndexes[], uint32_t flags);
CIGrGeoset * IGrGeosetFromHandle (HGrGeoset geoset);

// Nearest hit under a transform per active group: slope 0 tests a thin ray, any other
// a cone. True when *distance was lowered.
bool IGrGeosetIntersect (const CIGrGeoset * geoset, const GrMatrix transforms[], const MathVec3 & origin,
    const MathVec3 & direction, float slope, float * distance);

// Appends the geoset's vertices (converted into destFvf, under world when given, set 0
// through the texture transform) and its indices (offset by the running vertex
// offset, in 16 bits) and advances both offsets.
void IGrGeosetAppend (const CIGrGeoset * geoset, void * destVertices, uint32_t destFvf, uint16_t * destIndices,
    uint32_t * vertexOffset, uint32_t * indexOffset, const GrMatrix * world, const GrMatrix & texture);
// Writes (u, v) or (0, 0) into set `set` of the appended range, unless the geoset's
// own vertices carried that set.
void IGrGeosetFillTexCoords (const CIGrGeoset * geoset, void * vertices, uint32_t destFvf, uint32_t stride, float u,
    float v, unsigned set);
void IGrGeosetClearTexCoords (const CIGrGeoset * geoset, void * vertices, uint32_t destFvf, uint32_t stride,
    unsigned set);

inline unsigned IGrGeosetGetGroupCount (const CIGrGeoset * geoset) { return geoset->GetGroupCount(); }
inline uint32_t IGrGeosetGetIndexCount (const CIGrGeoset * geoset) { return geoset->Data().m_indexCount; }
inline uint32_t IGrGeosetGetTransformSlotCount (const CIGrGeoset * geoset) { return geoset->Data().m_slotCount; }
inline uint32_t IGrGeosetGetDrawVertexCount (const CIGrGeoset * geoset) { return geoset->Data().m_drawVertexCount; }

// Call-backs 16 and 17: the pointers stay valid until the indices change or the
// geoset dies, after either of which the devices holding it get command 28.
void DdiGeosetGetIndices (uint32_t geosetId, uint32_t * indexCount, const uint16_t ** indices,
    uint32_t * drawVertexCount);
void DdiGeosetGetVertices (uint32_t geosetId, uint32_t * vertexCount, const void ** vertices, uint32_t * format);
