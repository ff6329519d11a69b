// The model transform combiner: every graphics model embeds one. It turns the model's
// world transforms (set by index, for example one per bone) into one matrix per vertex
// group of the model's geometry, the plain element-wise average of the one to four
// transforms that the group names, and keeps the groups' and submodels' bounds in
// world space.
//
// A transform that a one-transform group uses alone is stored straight into that
// group's slot; the rest is a compact instruction list, built once per geometry and
// run in place in four passes (groups of 4, 3, 2 and 1 transforms). The slot choice
// makes every reader of a slot run before the group that overwrites it.
//
// Threads: the rendering thread only.
#pragma once
#include <cstdint>
#include "engine/gr/grbound.h"
#include "engine/gr/grmatrix.h"
#include "base/rtl/array.h"

// The geometry of one submodel as the combiner reads it: a geoset, whose groups keep
// their bounds, or a dynamic geometry, whose one current bound stands for every group
// and changes between updates.
class CGrCombinerGeometry {
public:
    virtual ~CGrCombinerGeometry () {}
    virtual bool     IsDynamic () const = 0;
    virtual unsigned GetGroupCount () const = 0;
    // One more than the largest world transform index that a group names.
    virtual unsigned GetTransformSlotCount () const = 0;
    // Per group its transform count (1 to 4); the world transform indexes of all
    // groups one after another, in group order.
    virtual void     GetGroupTransforms (const uint32_t ** counts, const uint32_t ** indexes) const = 0;
    virtual void     CalcGroupBounds (GrBound bounds[]) const = 0;     // a geoset: one per group
    virtual void     GetCurrentBound (GrBound * bound) const = 0;      // a dynamic geometry
};

// A submodel whose geometry is dynamic and the group bound its bound is copied into.
// The submodel is named by its index in the geometry that each update is given, so a
// copied combiner holds nothing of the model it was copied from.
struct GrCombinerDynamic {
    unsigned submodel;
    unsigned boundIndex;
};

// Copyable: a model's copy copies every array and the flag.
struct GrCombiner {
    TArray<GrCombinerDynamic> m_dynasetToBound;
    TArray<GrBound>           m_combinedBound;             // per group, in its own space
    uint32_t                  m_combinedDirty;             // a transform changed since the last update
    TArray<uint32_t>          m_groupRange;                // submodel s: groups [s], [s + 1]; last: the total
    TArray<GrMatrix>          m_combinedTransform;         // group slots, then the extra slots
    TArray<MathVec4>          m_combinedTransformedBound;  // per group, its sphere in world space
    TArray<uint32_t>          m_instructions;
    TArray<uint32_t>          m_worldToCombined;           // per world transform: its slot

    GrCombiner () : m_combinedDirty(0) {}
};

// From the submodels' geometry; every slot starts zero and the combiner dirty.
void IGrCombinerBuild (GrCombiner * combiner, unsigned submodelCount, const CGrCombinerGeometry * const geometry[]);
// Combines when dirty, then moves the bounds and writes each submodel's world bound.
// Called only when dirty or with dynamic geometry, with the submodels' geometry as
// the last build saw it. A damaged instruction list is
// logged and rebuilt (the transforms are then zero until they are set again).
void IGrCombinerUpdate (GrCombiner * combiner, unsigned submodelCount, const CGrCombinerGeometry * const geometry[],
    GrBound worldBounds[], uint32_t modelDebugId);
// Stores the top of the world stack as world transform `index`. A transform that is
// not finite or moves a million units or more is logged (the first 8 per process) and
// replaced by the identity.
void IGrCombinerSetTransform (GrCombiner * combiner, uint32_t index, uint32_t modelDebugId);
// The same for a matrix given rather than the top of the world stack.
void IGrCombinerStoreTransform (GrCombiner * combiner, uint32_t index, const GrMatrix & matrix, uint32_t modelDebugId);
// The same for `count` matrices from world transform `first` on.
void IGrCombinerStoreTransforms (GrCombiner * combiner, uint32_t first, uint32_t count, const GrMatrix matrices[],
    uint32_t modelDebugId);
// The submodel's combined matrices, one per group.
void IGrCombinerGetSubmodelTransforms (const GrCombiner * combiner, unsigned submodel, unsigned * count,
    const GrMatrix ** transforms);
// Every world transform's slot, by index; and back (a blended slot reads back as the
// average of the last update).
void IGrCombinerSaveTransforms (const GrCombiner * combiner, TArray<GrMatrix> * saved);
void IGrCombinerRestoreTransforms (GrCombiner * combiner, unsigned count, const GrMatrix matrices[]);
