// The render cache: the drawing order of every frame (which the mouse router also
// hit-tests by), and a command list of model draws and viewport changes built from it
// that every render replays. The order is rebuilt when frames come, go, change layer
// or visibility; the list when any content model changes; a static interface costs
// one replay per render.
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framecontent.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"

namespace {

enum ECacheOp : uint32_t {
    CACHE_OP_DRAW,              // a: first index in the model array, b: model count
    CACHE_OP_CUSTOM_DRAW,       // a: index in the frame array
    CACHE_OP_VIEWPORT_OWN,      // a: index in the frame array
    CACHE_OP_VIEWPORT_PARENT,   // a: index in the frame array
};

struct Command {
    uint32_t op, a, b;
};

// Layers and viewport of the three drawing passes of a frame.
struct Pass {
    unsigned firstLayer, lastLayer;
    ECacheOp viewport;
};
const Pass PASSES[3] = {
    { 0, 3, CACHE_OP_VIEWPORT_PARENT },
    { 4, 8, CACHE_OP_VIEWPORT_OWN },
    { 9, 9, CACHE_OP_VIEWPORT_PARENT },
};

unsigned                   s_cacheCount;
TArray<Frame *>            s_order;         // empty: invalid
TArray<Command>            s_commands;      // empty: invalid
TArray<HGrModel>           s_models;        // each counted as cached by the graphics core
TArray<FrameId>            s_frames;        // by id: a custom draw may destroy frames
TArray<TArray<HGrModel>> * s_slots;
int                        s_hiddenMarked;
unsigned                   s_releases;      // tells a replay that its list went away
bool                       s_routerUpdate = true;
uint32_t                   s_orderStamp;    // changes with every invalidation of the order

//===========================================================================
// Order
//===========================================================================
// Collects the frame and its subtree from depth; answers the highest depth reached.
uint32_t Collect (Frame * frame, uint32_t depth) {
    if (frame->state.Test(FRAME_STATE_INVISIBLE))
        return 0;
    if (!(s_hiddenMarked < 0 && frame->state.Test(FRAME_STATE_HIDDEN_MARKED))) {
        frame->cache.depth = depth;
        s_order.Add(frame);
    }
    else {
        frame->cache.place = 0;
    }
    uint32_t highest = depth;
    uint32_t start = depth + 1;
    bool first = true;
    int32_t previousLayer = 0;
    for (Frame * child = FrameRelationGet(frame, FRAME_REL_DEPTH_FIRST, nullptr); child;
         child = FrameRelationGet(frame, FRAME_REL_DEPTH_NEXT, child)) {
        if (child->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))
            continue;
        // A sibling of a higher layer draws above the lower ones and all they hold.
        const int32_t layer = FrameRelationGetLayer(child);
        if (!first && layer != previousLayer)
            start = highest + 1;
        first = false;
        previousLayer = layer;
        highest = std::max(highest, Collect(child, start));
    }
    return highest;
}

void BuildOrder () {
    s_order.SetCount(0);
    TArray<Frame *> popups;
    TArray<Frame *> overlays;
    FramePopupsCollect(&popups);
    FrameOverlaysCollect(&overlays);
    uint32_t highest = Collect(FrameGetRoot(), 0);
    for (unsigned index = 0; index < popups.Count(); ++index) {
        if (FrameStateIsVisibleInherited(popups[index]))
            highest = std::max(highest, Collect(popups[index], highest + 1));
    }
    std::stable_sort(overlays.Ptr(), overlays.Ptr() + overlays.Count(), [](const Frame * a, const Frame * b) {
        return FrameRelationGetLayer(a) < FrameRelationGetLayer(b);
    });
    for (unsigned index = 0; index < overlays.Count(); ++index) {
        if (FrameStateIsVisibleInherited(overlays[index]))
            highest = std::max(highest, Collect(overlays[index], highest + 1));
    }
    std::stable_sort(s_order.Ptr(), s_order.Ptr() + s_order.Count(), [](const Frame * a, const Frame * b) {
        return a->cache.depth < b->cache.depth;
    });
    for (unsigned index = 0; index < s_order.Count(); ++index)
        s_order[index]->cache.place = index;
}

void EnsureOrder () {
    if (!s_order.Count()) {
        BuildOrder();
        FrameCacheRelease();
    }
}

//===========================================================================
// Command list
//===========================================================================
TArray<HGrModel> & Slot (unsigned index) {
    if (!s_slots)
        s_slots = new TArray<TArray<HGrModel>>(16);
    while (s_slots->Count() <= index)
        s_slots->New()->SetGrowth(64);    // constructed in place by the array
    return (*s_slots)[index];
}

void Flush () {
    if (!s_slots)
        return;
    for (unsigned index = 0; index < s_slots->Count(); ++index) {
        TArray<HGrModel> & slot = (*s_slots)[index];
        if (!slot.Count())
            continue;
        s_commands.Add({ CACHE_OP_DRAW, s_models.Count(), slot.Count() });
        // The graphics core refuses to close a model that the cache still holds.
        GrModelAddCacheRef(slot.Count(), slot.Ptr());
        s_models.AddArray(slot);
        slot.SetCount(0);
    }
}

// A draw orders its models by their materials' sort orders, which would lay a dim over
// the opaque content it shares a draw with: a dim goes out alone, above all batched so far.
void DrawAlone (HGrModel model) {
    Flush();
    s_commands.Add({ CACHE_OP_DRAW, s_models.Count(), 1 });
    GrModelAddCacheRef(1, &model);
    s_models.Add(model);
}

FrameRectF PassRect (const Frame * frame, ECacheOp viewport) {
    return viewport == CACHE_OP_VIEWPORT_OWN ? FrameRectGetClipSnapped(frame) : FrameRectGetVisibleClip(frame);
}

void BuildList () {
    float width, height;
    FrameScreenGetUnits(&width, &height);
    bool haveLast = false;
    FrameRectF last = {};
    uint32_t previousDepth = 0;
    for (unsigned index = 0; index < s_order.Count(); ++index) {
        Frame * frame = s_order[index];
        if (index && frame->cache.depth != previousDepth)
            Flush();
        previousDepth = frame->cache.depth;
        unsigned slot = 0;
        bool owesCustomDraw = (frame->styles & FRAME_STYLE_CLIP_CHILDREN) != 0;
        uint32_t frameIndex = 0xFFFFFFFF;
        auto FrameIndex = [&] () {
            if (frameIndex == 0xFFFFFFFF)
                frameIndex = s_frames.Add(frame->msg.m_id);
            return frameIndex;
        };
        for (const Pass & pass : PASSES) {
            FrameRectF rect = PassRect(frame, pass.viewport);
            rect.x0 = std::max(rect.x0, 0.0f);
            rect.y0 = std::max(rect.y0, 0.0f);
            rect.x1 = std::min(rect.x1, width);
            rect.y1 = std::min(rect.y1, height);
            const bool visible = rect.x0 < rect.x1 && rect.y0 < rect.y1;
            const bool changed = !haveLast || rect.x0 != last.x0 || rect.y0 != last.y0 || rect.x1 != last.x1
                                 || rect.y1 != last.y1;
            if (changed) {
                haveLast = true;
                last = rect;
            }
            if (!visible)
                continue;
            if (changed) {
                Flush();
                s_commands.Add({ pass.viewport, FrameIndex(), 0 });
            }
            if (owesCustomDraw && pass.viewport == CACHE_OP_VIEWPORT_OWN) {
                s_commands.Add({ CACHE_OP_CUSTOM_DRAW, FrameIndex(), 0 });
                owesCustomDraw = false;
            }
            bool more = true;
            for (unsigned layer = pass.firstLayer; more && layer <= pass.lastLayer; ++layer) {
                if (!layer) {
                    if (const HGrModel dim = FrameContentGetDimModel(frame))
                        DrawAlone(dim);
                }
                TArray<HGrModel> & models = Slot(slot);
                const unsigned before = models.Count();
                more = FrameContentCollectLayer(frame, layer, &models);
                if (models.Count() != before)
                    ++slot;
            }
            if (!more && !owesCustomDraw)
                break;
        }
    }
    Flush();
}

void SetViewport (const Frame * frame, uint32_t op, FrameRectF * viewport) {
    float width, height;
    FrameScreenGetUnits(&width, &height);
    FrameRectF rect = FrameRectSnapOutward(PassRect(frame, (ECacheOp)op));
    rect = { std::max(rect.x0 / width, 0.0f), std::max(rect.y0 / height, 0.0f),
             std::min(rect.x1 / width, 1.0f), std::min(rect.y1 / height, 1.0f) };
    *viewport = rect;
    if (rect.x1 >= rect.x0 && rect.y1 >= rect.y0) {
        GrDeviceSetViewport(nullptr, rect.x0, rect.y0, rect.x1, rect.y1);
        return;
    }
    LogMsg(1, op == CACHE_OP_VIEWPORT_OWN
        ? "FrCache: ignored invalid client viewport rect (%0.6f,%0.6f,%0.6f,%0.6f)"
        : "FrCache: ignored invalid frame viewport rect (%0.6f,%0.6f,%0.6f,%0.6f)",
        (double)rect.x0, (double)rect.y0, (double)rect.x1, (double)rect.y1);
}

void OnState (Frame * frame, uint32_t state, uint32_t changed) {
    (void)frame;
    if (FrameStateVisibilityChanged(state, changed) || (changed & FRAME_STATE_HIDDEN_MARKED && s_hiddenMarked < 0))
        FrameCacheInvalidateOrder();
}

struct CHook {
    CHook () { FrameStateSetHook(FRAME_STATE_PART_CACHE, OnState); }
} s_hook;

} // namespace

void FrameCacheInit (Frame * frame) {
    ++s_cacheCount;
    frame->cache.depth = 0;
    FrameCacheInvalidateOrder();
}

void FrameCacheFree (Frame * frame) {
    (void)frame;
    FrameCacheInvalidateOrder();
    ASSERT(s_cacheCount);
    if (--s_cacheCount)
        return;
    FrameCacheRelease();
    s_order.Clear();
    s_commands.Clear();
    s_models.Clear();
    s_frames.Clear();
    delete s_slots;
    s_slots = nullptr;
}

void FrameCacheRelease () {
    GrModelReleaseCacheRef(s_models.Count(), s_models.Ptr());
    s_models.SetCount(0);
    s_frames.SetCount(0);
    s_commands.SetCount(0);
    ++s_releases;
}

void FrameCacheInvalidateOrder () {
    ++s_orderStamp;
    s_order.SetCount(0);
    s_routerUpdate = true;
}

uint32_t FrameCacheGetDepth (Frame * frame) {
    EnsureOrder();
    return frame->cache.depth;
}

uint32_t FrameCacheGetPlace (Frame * frame) {
    EnsureOrder();
    return frame->cache.place;
}

uint32_t FrameCacheGetOrderStamp () {
    return s_orderStamp;
}

Frame * const * FrameCacheGetOrder (unsigned * count) {
    ASSERT(count);
    EnsureOrder();
    *count = s_order.Count();
    return s_order.Ptr();
}

void FrameCacheRender (float seconds) {
    if (!s_order.Count()) {
        BuildOrder();
        FrameCacheRelease();
        BuildList();
    }
    else if (!s_commands.Count()) {
        BuildList();
    }
    FrameRectF viewport = { 0, 0, 1, 1 };
    const unsigned releases = s_releases;
    // Viewports and draw batches share the device's command queue in the order they are
    // made, so the whole replay reaches the driver with the render's one flush.
    // A custom draw may change models or destroy frames: the replay ends with its list.
    for (unsigned index = 0; index < s_commands.Count() && releases == s_releases; ++index) {
        const Command command = s_commands[index];
        if (command.op == CACHE_OP_DRAW) {
            // No depth test here: the models of a layer, and the same layers of siblings,
            // lie over one another in the order they were added.
            GrDeviceDrawModels(nullptr, command.b, s_models.Ptr() + command.a, GR_DRAW_QUEUE_ORDER);
            continue;
        }
        const FrameId id = s_frames[command.a];
        if (!FrameIdIsValid(id))
            continue;
        Frame * frame = FrameFromId(id);
        if (command.op != CACHE_OP_CUSTOM_DRAW) {
            SetViewport(frame, command.op, &viewport);
        }
        else if (!frame->state.Test(FRAME_STATE_NO_CUSTOM_DRAW)) {
            struct {
                float      seconds;
                FrameRectF viewport;
            } draw = { seconds, viewport };
            FrameMsgSend(frame, FRAME_MSG_CUSTOM_DRAW, &draw, nullptr);
        }
    }
    GrDeviceSetViewport(nullptr, 0, 0, 1, 1);
}

bool FrameCacheShowMarked (bool show) {
    const bool before = s_hiddenMarked >= 0;
    s_hiddenMarked += show ? 1 : -1;
    const bool after = s_hiddenMarked >= 0;
    if (before != after)
        FrameCacheInvalidateOrder();
    return after;
}

bool FrameCacheMarkedShown () {
    return s_hiddenMarked >= 0;
}

// The mouse router's update flag: raised with every change of the drawing order.
bool FrameDrawOrderTakeStale () {
    const bool stale = s_routerUpdate;
    s_routerUpdate = false;
    return stale;
}

//===========================================================================
// Public calls
//===========================================================================
bool FrameShowMarked (bool show) {
    return FrameCacheShowMarked(show);
}

bool FrameMarkedShown () {
    return FrameCacheMarkedShown();
}
