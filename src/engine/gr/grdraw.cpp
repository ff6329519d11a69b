// Model drawing: the sort lists' orders and the draw batches that carry the sorted
// submodels to the driver.
#include "engine/gr/grmodellocal.h"
#include "engine/gr/grgeometry.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grlocal.h"
#include "base/rtl/err.h"
#include <algorithm>
#include <cstring>
#include <limits>

//===========================================================================
// Sorting
//===========================================================================
static const EGrSortKind s_sortType[GR_SORTS] = {
    GR_SORT_KIND_NONE,
    GR_SORT_KIND_GROUPED, GR_SORT_KIND_GROUPED, GR_SORT_KIND_GROUPED,
    GR_SORT_KIND_DEPTH, GR_SORT_KIND_DEPTH, GR_SORT_KIND_DEPTH, GR_SORT_KIND_DEPTH,
    GR_SORT_KIND_DEPTH, GR_SORT_KIND_DEPTH, GR_SORT_KIND_DEPTH, GR_SORT_KIND_DEPTH,
    GR_SORT_KIND_STATE, GR_SORT_KIND_STATE, GR_SORT_KIND_STATE,
    GR_SORT_KIND_DEPTH, GR_SORT_KIND_DEPTH,
};

EGrSortKind IGrDrawGetSortKind (unsigned sortOrder) {
    ASSERT(sortOrder < GR_SORTS);
    return s_sortType[sortOrder];
}

namespace {

// Shader, texture set and frustum: the tail every order shares.
inline bool StateLess (const GrSubmodel * a, const GrSubmodel * b) {
    if (a->shaderId != b->shaderId)
        return a->shaderId < b->shaderId;
    if (a->textureSetId != b->textureSetId)
        return a->textureSetId < b->textureSetId;
    return a->frustumId < b->frustumId;
}

struct CStateLess {
    bool operator() (const GrSubmodel * a, const GrSubmodel * b) const { return StateLess(a, b); }
};

struct CDepthLess {
    bool operator() (const GrSubmodel * a, const GrSubmodel * b) const {
        if (a->viewDistance != b->viewDistance)
            return a->viewDistance > b->viewDistance;   // far first
        return StateLess(a, b);
    }
};

struct CGroupedLess {
    const float * shaderDepth;
    const float * textureSetDepth;
    // Different ids: the nearer nearest depth first, then the lower id.
    static bool NearestLess (const float depth[], uint32_t a, uint32_t b) {
        return depth[a] != depth[b] ? depth[a] < depth[b] : a < b;
    }
    bool operator() (const GrSubmodel * a, const GrSubmodel * b) const {
        if (a->shaderId != b->shaderId)
            return NearestLess(shaderDepth, a->shaderId, b->shaderId);
        if (a->textureSetId != b->textureSetId)
            return NearestLess(textureSetDepth, a->textureSetId, b->textureSetId);
        return a->frustumId < b->frustumId;
    }
};

const unsigned SORT_STACK = 32;

// In-place quicksort with the middle element as pivot. The larger part waits on the
// stack while the smaller is sorted, so 32 ranges cover any list an array can hold.
template <class Less>
void QuickSort (GrSubmodel ** items, unsigned count, Less less) {
    struct Range { int lo, hi; };
    Range stack[SORT_STACK];
    unsigned top = 0;
    int lo = 0;
    int hi = (int)count - 1;
    for (;;) {
        while (lo < hi) {
            GrSubmodel * const pivot = items[lo + (hi - lo) / 2];
            int i = lo;
            int j = hi;
            while (i <= j) {
                while (less(items[i], pivot))
                    ++i;
                while (less(pivot, items[j]))
                    --j;
                if (i <= j) {
                    GrSubmodel * swap = items[i];
                    items[i++] = items[j];
                    items[j--] = swap;
                }
            }
            // Now [lo, j] <= pivot <= [i, hi].
            if (j - lo < hi - i) {
                if (i < hi) {
                    ASSERT(top < SORT_STACK);
                    stack[top++] = { i, hi };
                }
                hi = j;
            }
            else {
                if (lo < j) {
                    ASSERT(top < SORT_STACK);
                    stack[top++] = { lo, j };
                }
                lo = i;
            }
        }
        if (!top)
            break;
        --top;
        lo = stack[top].lo;
        hi = stack[top].hi;
    }
}

} // namespace

void IGrDrawSortList (EGrSortKind kind, GrSubmodel ** items, unsigned count, const GrDrawDepths & depths) {
    if (count < 2)
        return;
    switch (kind) {
        case GR_SORT_KIND_GROUPED:
            QuickSort(items, count, CGroupedLess{ depths.shader.Ptr(), depths.textureSet.Ptr() });
            break;
        case GR_SORT_KIND_DEPTH:
            QuickSort(items, count, CDepthLess());
            break;
        case GR_SORT_KIND_STATE:
            QuickSort(items, count, CStateLess());
            break;
        default:
            ASSERT_SWITCH(s_sortType[sortGroup]);
            break;
    }
}

//===========================================================================
// Batches
//===========================================================================
// A batch is staged here and appended to the queue whole, so its header can carry the
// total from the start; the storage keeps its capacity from frame to frame.
static TArray<uint8_t> s_batch;

template <class T>
static void StageRecord (const T & record) {
    memcpy(s_batch.AddCount(sizeof(T)), &record, sizeof(T));
}

static bool NeedsLights (const GrSubmodel & item, bool lightsForAll) {
    if (!lightsForAll && !(item.shaderFlags & GR_SHADER_FLAG_LIT))
        return false;
    return !item.dynamic || (item.dynamic->GetVertexFvf() & GR_FVF_NORMAL);
}

// Gives the items from the first their lights; the count that fits one batch.
static unsigned GatherLights (uint32_t deviceId, GrSubmodel * const * items, unsigned count, bool lightsForAll) {
    uint32_t batchMask = 0;
    for (unsigned index = 0; index < count; ++index) {
        GrSubmodel * item = items[index];
        if (!NeedsLights(*item, lightsForAll)) {
            item->lightMask = 0;
            continue;
        }
        uint32_t drawMask = 0;
        const bool complete = GrLightGather(deviceId, item->lightZone, item->extraLightZone, item->worldBound, 1,
                                            &drawMask, &batchMask);
        item->lightMask = drawMask;
        if (!complete)
            return index ? index : 1;   // the first item draws with what it got
    }
    return count;
}

// The nearest depth of a texture set; 0 for one that no item of the lists uses (a
// debug substitute's).
static float TextureSetDepth (const GrDrawDepths & depths, uint32_t textureSetId) {
    return textureSetId < depths.textureSet.Count() ? depths.textureSet.Ptr()[textureSetId] : 0.0f;
}

static void StageBatch (GrSubmodel * const * items, unsigned count, const GrDrawDepths & depths, uint32_t ambient,
                        const GrDebugDraw * debug) {
    s_batch.SetCount(0);
    StageRecord(DdiCmdDrawBatch{ { sizeof(DdiCmdDrawBatch), DDI_CMD_DRAW_BATCH }, ambient, 0 });
    uint32_t shaderId     = 0;
    uint32_t textureSetId = 0;
    uint32_t sortOrder    = 0;
    uint32_t drawGroup    = 0;
    for (unsigned index = 0; index < count; ++index) {
        const GrSubmodel & item = *items[index];
        // The material drawn: the item's own, or the debug-draw object's substitute.
        uint32_t itemShader        = item.shaderId;
        uint32_t itemShaderFlags   = item.shaderFlags;
        uint32_t itemTextureSet    = item.textureSetId;
        uint32_t itemMaterialFlags = item.materialFlags;
        if (debug)
            GrDebugGetMaterial(debug, &itemShader, &itemShaderFlags, &itemTextureSet, &itemMaterialFlags);
        if (!index || itemShader != shaderId) {
            shaderId = itemShader;
            StageRecord(DdiCmdShader{ { sizeof(DdiCmdShader), DDI_CMD_SHADER }, itemShader, itemShaderFlags });
        }
        if (!index || itemTextureSet != textureSetId) {
            textureSetId = itemTextureSet;
            StageRecord(DdiCmdTextureSet{ { sizeof(DdiCmdTextureSet), DDI_CMD_TEXTURE_SET },
                                          itemTextureSet, TextureSetDepth(depths, itemTextureSet) });
        }
        // Items of one group may be reordered by the driver: a run of one sort order
        // that is not depth-sorted. Depth-sorted items keep their order, one group each.
        if (item.sortOrder != sortOrder || s_sortType[item.sortOrder] == GR_SORT_KIND_DEPTH)
            ++drawGroup;
        sortOrder = item.sortOrder;

        const bool dynamic = item.dynasetId != DDI_INVALID_ID;
        DdiCmdDraw draw;
        memset(&draw, 0, sizeof(draw));
        draw.hdr.bytes     = sizeof(DdiCmdDraw);
        draw.hdr.command   = dynamic ? DDI_CMD_DRAW_DYNASET : DDI_CMD_DRAW_GEOSET;
        draw.modelId       = item.modelId;
        draw.submodel      = item.submodelIndex;
        draw.geometryId    = dynamic ? item.dynasetId : item.geosetId;
        draw.frustumId     = item.frustumId;
        draw.materialFlags = itemMaterialFlags;
        draw.color         = (itemMaterialFlags & GR_MATERIAL_FLAG_HALF_COLOR)
                           ? (item.color >> 1) & 0x7F7F7F7F : item.color;
        draw.drawGroup     = drawGroup;
        draw.lightMask     = item.lightMask;
        draw.overrides     = item.overrides.Ptr();
        draw.overrideCount = item.overrides.Count();
        StageRecord(draw);
    }
    const uint32_t total = s_batch.Count();
    memcpy(s_batch.Ptr() + offsetof(DdiCmdDrawBatch, totalBytes), &total, sizeof(total));
}

unsigned IGrDrawWriteBatches (uint32_t deviceId, GrSubmodel * const * items, unsigned count,
                              const GrDrawDepths & depths, const GrDebugDraw * debug) {
    const bool lightsForAll = debug != nullptr;
    unsigned batches = 0;
    const uint32_t ambient = IGrLightGetBatchWord();
    while (count) {
        const unsigned taken = GatherLights(deviceId, items, count, lightsForAll);
        StageBatch(items, taken, depths, ambient, debug);
        IGrDeviceQueueRecord(deviceId, GR_QUEUE_DEVICE, s_batch.Ptr(), s_batch.Count());
        ++batches;
        items += taken;
        count -= taken;
    }
    return batches;
}

//===========================================================================
// From the lists to the driver
//===========================================================================
// Built at start-up and kept for the life of the program, so that its storage is
// reused and GR_DRAW_KEEP_DEPTHS finds the depths of the last call without it.
static GrDrawState * s_state;

void IGrDrawStartup () {
    s_state = new GrDrawState;
    s_state->depths.shader.SetGrowth(64);
    s_state->depths.textureSet.SetGrowth(64);
    s_state->chain.SetGrowth(64);
}

void IGrDrawShutdown () {
    delete s_state;
    s_state = nullptr;
}

GrDrawState * IGrDrawGetState () {
    return s_state;
}

// Grows a depth array to cover id, new entries set to fill.
static float * DepthEntry (TArray<float> * depths, uint32_t id, float fill) {
    const unsigned count = depths->Count();
    if (id >= count) {
        depths->SetCount(id + 1);
        for (unsigned index = count; index <= id; ++index)
            depths->Ptr()[index] = fill;
    }
    return depths->Ptr() + id;
}

static void UpdateDepths (GrDrawState * state, bool keep) {
    GrDrawDepths & depths = state->depths;
    const float far = std::numeric_limits<float>::infinity();
    if (!keep) {
        for (unsigned index = 0; index < depths.shader.Count(); ++index)
            depths.shader.Ptr()[index] = far;
        for (unsigned index = 0; index < depths.textureSet.Count(); ++index)
            depths.textureSet.Ptr()[index] = far;
    }
    for (unsigned order = GR_SORTS - 1; order > GR_SORT_DEFAULT; --order) {
        const CGrSortList & list = state->lists[order];
        for (unsigned index = 0; index < list.Count(); ++index) {
            const GrSubmodel * item = list.Ptr()[index];
            float * shader  = DepthEntry(&depths.shader, item->shaderId, keep ? 0.0f : far);
            float * texture = DepthEntry(&depths.textureSet, item->textureSetId, keep ? 0.0f : far);
            if (!keep) {
                *shader  = std::min(*shader, item->viewDistance);
                *texture = std::min(*texture, item->viewDistance);
            }
        }
    }
}

// Depth alone; a NaN counts as near, so that the order stays strict.
static bool FartherFirst (const GrSubmodel * a, const GrSubmodel * b) {
    const float depthA = a->viewDistance > 0 ? a->viewDistance : 0.0f;
    const float depthB = b->viewDistance > 0 ? b->viewDistance : 0.0f;
    return depthA > depthB;
}

unsigned IGrDrawListsToBatches (uint32_t deviceId, uint32_t flags, const GrDebugDraw * debug) {
    GrDrawState * state = IGrDrawGetState();
    UpdateDepths(state, (flags & GR_DRAW_KEEP_DEPTHS) != 0);
    if (state->lists[GR_SORT_DEFAULT].Count())
        ASSERTMSG("!array[GR_SORT_DEFAULT].Count()");
    state->chain.SetCount(0);
    for (unsigned order = GR_SORT_DEFAULT + 1; order < GR_SORTS; ++order) {
        CGrSortList & list = state->lists[order];
        if (!(flags & GR_DRAW_QUEUE_ORDER))
            IGrDrawSortList(s_sortType[order], list.Ptr(), list.Count(), state->depths);
        else if (s_sortType[order] == GR_SORT_KIND_DEPTH)
            std::stable_sort(list.Ptr(), list.Ptr() + list.Count(), FartherFirst);
        if (list.Count())
            memcpy(state->chain.AddCount(list.Count()), list.Ptr(), list.Count() * sizeof(GrSubmodel *));
    }
    return IGrDrawWriteBatches(deviceId, state->chain.Ptr(), state->chain.Count(), state->depths, debug);
}
