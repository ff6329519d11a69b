// Content layers: the models a frame draws with, rebuilt lazily on the render message
// for the layers marked invalid, re-projected when the frame only moves; the frame's
// opacity with its fades, the darkening overlay of dimming frames and the focus
// layer's blink.
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/mathutil.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framecontent.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grtex.h"

// Marking a frame invalid queues its content record, and FrameContentTick drains that queue
// through Rebuild, which closes the marked layers and sends the content and render messages; their
// handlers supply new models through FrameContentAppendModels, which accepts them just for the
// layers in s_layerInvalid. Opacity travels the other way, from a frame down its children,
// multiplied at each level and written as model alpha. Handlers may destroy frames, so code that
// sends a message keeps the FrameId and tests it before touching the record again. The render
// cache has to let go of its command list before a model handle closes, hence the
// FrameCacheRelease calls.
struct FrameDim {
    // Seconds counted by the tick. It keeps its final value once the dim leaves s_dimList, so an
    // overlay rebuilt later comes up at full strength at once.
    float              elapsed = 0;
    HGrModel           model = nullptr;
    TLink<FrameDim>    link;
};

namespace {

const float    BLINK_SECONDS = 0.5f;
const float    DIM_SECONDS   = 0.25f;
const float    DIM_ALPHA     = 0.2f;
const uint32_t DIM_COLOR     = 0xFF000000;

class CContentList : public TList<FrameContentPart> {
public:
    // The record carries two links, so each list has to be told which one it threads through.
    explicit CContentList (TLink<FrameContentPart> FrameContentPart::* link) { SetLinkOffset(link); }
};

class CDimList : public TList<FrameDim> {
public:
    CDimList () { SetLinkOffset(&FrameDim::link); }
};

CContentList s_invalidList(&FrameContentPart::invalidLink);
CContentList s_fadeList(&FrameContentPart::fadeLink);
// Shares fadeLink with s_fadeList, so a record is on one of the two at most: still fading, or
// waiting to be destroyed.
CContentList s_fadeDestroyList(&FrameContentPart::fadeLink);
CDimList     s_dimList;

uint32_t            s_layerInvalid;
HGrMaterial         s_material;
// Dimming frames alive; the first one makes s_material and the last one destroys it.
unsigned            s_materialUsers;
float               s_blinkTimer;
bool                s_blinkOn = true;
FrameContentPart *  s_focused;

FrameContentPart & Content (Frame * frame) { return frame->content; }

// Switches the focus layer's models on or off without rebuilding them. The layer array grows only
// as far as the highest layer used, so a short array means the frame has no focus layer yet.
void SetLayerEnabled (FrameContentPart & content, bool enabled) {
    if (content.layers.Count() <= FRAME_CONTENT_FOCUS_LAYER)
        return;
    FrameLayer & layer = content.layers[FRAME_CONTENT_FOCUS_LAYER];
    for (unsigned index = 0; index < layer.Count(); ++index)
        GrModelSetEnabled(layer[index], enabled ? 1 : 0);
}

void CloseDimModel (FrameDim * dim) {
    if (!dim->model)
        return;
    FrameCacheRelease();
    HandleClose((HHandle)dim->model);
    dim->model = nullptr;
}

// An ease-out from 0 to DIM_ALPHA: c falls from 1 to 0 and its square is taken off. At 0.125 s c
// is 0.5, giving (0.2 - 0.05) * 255, or 38; from 0.25 s on it stays at 51. The factor 4 is 1 /
// DIM_SECONDS and must change with it.
uint8_t DimAlpha (float elapsed) {
    const float c = std::fmax((DIM_SECONDS - elapsed) * 4, 0.0f);
    return (uint8_t)MathRoundToUnsigned((DIM_ALPHA - DIM_ALPHA * c * c) * 255);
}

// The models of the layers in mask take the frame's projections: layers 0-3 and 9 its
// parent's clip, layers 4-8 its own.
void ApplyProjections (Frame * frame, uint32_t mask) {
    FrameContentPart & content = Content(frame);
    for (int pass = 0; pass < 2; ++pass) {
        const uint32_t passMask = mask & (pass ? FRAME_CONTENT_OWN_CLIP : FRAME_CONTENT_PARENT_CLIP);
        // The projection is set up once per pass, and not at all when no layer of that clip has
        // models.
        bool setUp = false;
        for (unsigned index = 0; index < content.layers.Count(); ++index) {
            if (!(passMask & 1u << index) || !content.layers[index].Count())
                continue;
            if (!setUp) {
                if (pass)
                    FrameRectDrawSetup(frame);
                else
                    FrameRectDrawSetupParentClip(frame);
                setUp = true;
            }
            GrModelSetFrustumArray(content.layers[index].Count(), content.layers[index].Ptr());
        }
    }
}

// The quad covers the root's rectangle under the root's projection, not the dimming frame's own.
// It takes its alpha from the elapsed time, so a rebuild halfway through the darkening does not
// restart it.
void BuildDimModel (FrameDim * dim) {
    CloseDimModel(dim);
    Frame * root = FrameGetRoot();
    const FrameRectF screen = root->rect.outer;
    dim->model = FrameModelCreateQuad(screen, { 0, 0 }, { 1, 1 }, s_material);
    FrameRectDrawSetup(root);
    GrModelSetFrustum(dim->model);
    GrModelSetAlpha(dim->model, DimAlpha(dim->elapsed));
}

// A frame is rebuilt at most once per tick: one invalidated again during the pass that
// rebuilt it (by its own render message, or by another frame's) waits for the next
// tick, so frames that keep invalidating themselves or each other cannot hang the pass.
CContentList s_deferredList(&FrameContentPart::invalidLink);
// Starts above the 0 of a new record's rebuiltPass, so a frame never built does not count as built
// in this pass.
uint32_t     s_pass = 1;
bool         s_inPass;

void Rebuild (Frame * frame) {
    FrameContentPart & content = Content(frame);
    // Set before any message goes out, so that a handler marking this frame again sends it to the
    // deferred list.
    content.rebuiltPass = s_pass;
    const FrameRectF & outer = frame->rect.outer;
    const FrameRectF & client = frame->rect.client;
    FrameRenderMsg render;
    render.layers = content.invalid;
    render.width  = outer.x1 - outer.x0;
    render.height = outer.y1 - outer.y0;
    // Handlers get rectangles relative to the frame's outer corner: with outer x 100 to 300 and
    // client x 110 to 290, width is 200 and client runs from 10 to 190. Models built this way
    // survive a move with a new projection alone.
    render.frame  = { 0, 0, render.width, render.height };
    render.client = { client.x0 - outer.x0, client.y0 - outer.y0, client.x1 - outer.x0, client.y1 - outer.y0 };
    FrameNonclientGetElements(frame, &render.clickElement, &render.trackElement);

    // A hidden frame, or one with an empty client area, gives up its models and gets no messages.
    // Its invalid bits stay set, and it waits off the list until a visibility or size change marks
    // it again.
    if (!FrameStateIsVisibleInherited(frame) || !(client.x0 < client.x1) || !(client.y0 < client.y1)) {
        FrameContentCloseLayers(frame, FRAME_CONTENT_ALL);
        return;
    }
    const uint32_t mask = content.invalid;
    FrameContentCloseLayers(frame, mask);
    s_layerInvalid = mask;
    // Cleared before the messages, so bits found set afterwards were added by the handlers during
    // this rebuild.
    content.invalid = 0;

    // Either message below may destroy the frame, and content with it; the id tells whether they
    // can still be used.
    const FrameId id = frame->msg.m_id;
    if (mask & 1) {
        if (content.dim)
            BuildDimModel(content.dim);
        FrameMsgContent request = { 0, 0, render.client, 0, nullptr };
        FrameMsgSend(frame, FRAME_MSG_CONTENT, &request, nullptr);
    }
    if (FrameIdIsValid(id))
        FrameMsgSend(frame, FRAME_MSG_RENDER, &render, nullptr);
    if (FrameIdIsValid(id)) {
        // Has to follow the messages, since the layers were emptied above and the handlers have
        // only now filled them.
        ApplyProjections(frame, mask);
        if (content.invalid)
            LogMsg(1, "Frame: Cyclical model invalidation detected (layers:%u)", content.invalid);
    }
    // From here on no layer accepts models until the next rebuild.
    s_layerInvalid = 0;
}

// Children's ids first: an opacity message may destroy frames of the subtree.
void ApplyToChildren (Frame * frame, float opacity) {
    TArray<FrameId> children(16);
    for (Frame * child = FrameRelationGet(frame, FRAME_REL_CHILD_FIRST, nullptr); child;
         child = FrameRelationGet(frame, FRAME_REL_CHILD_NEXT, child)) {
        // Popups and overlays start an opacity chain of their own, just as
        // FrameContentGetEffectiveOpacity stops climbing at them.
        if (!(child->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)))
            children.Add(child->msg.m_id);
    }
    for (unsigned index = 0; index < children.Count(); ++index) {
        if (!FrameIdIsValid(children[index]))
            continue;
        Frame * child = FrameFromId(children[index]);
        FrameContentApplyOpacity(child, Content(child).opacity * opacity);
    }
}

// Where the current opacity lies on the fade's ramp.
float FadeElapsed (const FrameContentPart & content, float seconds) {
    if (seconds > 0 && content.fadeTarget != content.fadeSource)
        return seconds * (content.opacity - content.fadeSource) / (content.fadeTarget - content.fadeSource);
    return seconds;
}

void OnState (Frame * frame, uint32_t state, uint32_t changed) {
    FrameContentPart & content = Content(frame);
    if (changed & FRAME_STATE_FOCUSED) {
        const bool focused = (state & FRAME_STATE_FOCUSED) != 0;
        SetLayerEnabled(content, focused);
        s_blinkOn = true;
        s_blinkTimer = 0;
        if (focused)
            s_focused = &content;
        else if (s_focused == &content)
            s_focused = nullptr;
    }
    // Rebuild tests inherited visibility, so a change here alters the outcome for the whole
    // subtree.
    if (FrameStateVisibilityChanged(state, changed))
        FrameContentMarkTreeInvalid(frame);
}

// The remembered texts of the layers in mask go; the others' characters move up.
void DropTexts (FrameContentTexts * record, uint32_t mask) {
    FrameContentTexts kept;
    for (unsigned index = 0; index < record->texts.Count(); ++index) {
        FrameContentText text = record->texts[index];
        if (mask & 1u << text.layer)
            continue;
        // The kept characters are packed together, so first has to be rebased: after dropping a
        // 5-character text on layer 0, a text that began at 5 begins at 0.
        const unsigned first = kept.chars.AddRange(record->chars.Ptr() + text.first, text.chars);
        text.first = first;
        kept.texts.Add(text);
    }
    record->texts.Assign(kept.texts.Ptr(), kept.texts.Count());
    record->chars.Assign(kept.chars.Ptr(), kept.chars.Count());
}

// The rectangle codes are used directly as the FRAME_ELEMENT values 0 to 3, for which the mask is
// ignored.
void OnRectChange (Frame * frame, unsigned code) {
    FrameContentInvalidateElement(frame, code, 0);
}

// Its constructor registers the callbacks during static initialisation, so no explicit start-up
// call is needed.
struct CHooks {
    CHooks () {
        FrameStateSetHook(FRAME_STATE_PART_CONTENT, OnState);
        FrameRectSetContentHook(OnRectChange);
    }
} s_hooks;

} // namespace

//===========================================================================
// Record part
//===========================================================================
void FrameContentInit (Frame * frame) {
    FrameContentPart & content = Content(frame);
    content.frame = frame;
    // A new record has all layers invalid, so linking it is enough to get it built. A frame
    // created by a handler during the pass is built in that same pass, as the tick drains the list
    // until it is empty.
    s_invalidList.LinkTail(&content);
}

void FrameContentCreateDim (Frame * frame) {
    if (!(frame->styles & FRAME_STYLE_DIM))
        return;
    if (!s_materialUsers++) {
        ASSERT(!s_material);
        HGrTexture texture = GrBuildSolidTexture(DIM_COLOR);
        const uint32_t operation = 7;
        const uint32_t argument = 0x12;
        s_material = GrMaterialCreate(1, &texture, &operation, &argument, nullptr, nullptr, 0x3E0, 10);
        GrTextureDestroy(texture);
        ASSERT(s_material);
    }
    // No model yet: Rebuild makes it when layer 0 is rebuilt, while the darkening time already
    // runs with the ticks.
    FrameDim * dim = new FrameDim;
    Content(frame).dim = dim;
    s_dimList.LinkTail(dim);
}

void FrameContentFree (Frame * frame) {
    FrameContentPart & content = Content(frame);
    FrameContentCloseLayers(frame, FRAME_CONTENT_ALL);
    if (FrameDim * dim = content.dim) {
        // The overlay closes before the count drops, as the last user also destroys the material
        // it was made with.
        CloseDimModel(dim);
        ASSERT(s_materialUsers && s_material);
        if (!--s_materialUsers) {
            GrMaterialDestroy(s_material);
            s_material = nullptr;
        }
        delete dim;
        content.dim = nullptr;
    }
    // The tick's blink would otherwise reach into a freed record.
    if (s_focused == &content)
        s_focused = nullptr;
    delete content.texts;
    content.texts = nullptr;
    content.fadeLink.Unlink();
    content.invalidLink.Unlink();
    content.layers.Clear();
}

//===========================================================================
// Layers
//===========================================================================
void FrameContentAppendModels (Frame * frame, unsigned layer, unsigned count, const HGrModel models[], bool take) {
    ASSERT(count && "modelCount");
    ASSERT(models);
    ASSERT(layer < FRAME_CONTENT_LAYERS);
    // Models are accepted only while a rebuild is running and only for the layers it covers;
    // anything else would pile up beside models not yet closed.
    ASSERT(s_layerInvalid & 1 << layer);
    FrameContentPart & content = Content(frame);
    if (content.layers.Count() <= layer)
        content.layers.SetCount(layer + 1);
    // Taken after SetCount, which may move the array.
    FrameLayer & target = content.layers[layer];
    const unsigned first = target.Count();
    for (unsigned index = 0; index < count; ++index)
        target.Add(take ? models[index] : (HGrModel)HandleDuplicate((HHandle)models[index]));
    // Frames with custom opacity are told their opacity by message and set their own alphas. For
    // the rest, just the models added by this call are touched, and at full opacity they keep the
    // alpha they came with.
    if (!frame->state.Test(FRAME_STATE_CUSTOM_OPACITY)) {
        const unsigned alpha = MathRoundToUnsigned(FrameContentGetEffectiveOpacity(frame) * 255);
        if (alpha != 255) {
            for (unsigned index = first; index < target.Count(); ++index)
                GrModelSetAlpha(target[index], (uint8_t)alpha);
        }
    }
    FrameCacheRelease();
    // Focus models start disabled unless this frame has the focus and the blink is in its lit
    // half; later switches go through SetLayerEnabled.
    if (layer == FRAME_CONTENT_FOCUS_LAYER && !(s_focused == &content && s_blinkOn)) {
        for (unsigned index = first; index < target.Count(); ++index)
            GrModelSetEnabled(target[index], 0);
    }
}

HGrModel FrameContentGetDimModel (const Frame * frame) {
    const FrameDim * dim = frame->content.dim;
    return dim ? dim->model : nullptr;
}

// The handles are not duplicated: they belong to the layer and hold only until it is closed. An
// existing but empty layer still answers true.
bool FrameContentCollectLayer (const Frame * frame, unsigned layer, TArray<HGrModel> * buffer) {
    ASSERT(buffer);
    const FrameContentPart & content = frame->content;
    if (layer >= content.layers.Count())
        return false;
    buffer->AddArray(content.layers[layer]);
    return true;
}

void FrameContentCloseLayers (Frame * frame, uint32_t mask) {
    FrameContentPart & content = Content(frame);
    if (content.texts)
        DropTexts(content.texts, mask);
    bool released = false;
    for (unsigned index = 0; index < content.layers.Count(); ++index) {
        FrameLayer & layer = content.layers[index];
        if (!(mask & 1u << index) || !layer.Count())
            continue;
        // Once is enough for all the layers, and it is skipped when there is nothing to close,
        // which spares the cache a needless rebuild.
        if (!released) {
            FrameCacheRelease();
            released = true;
        }
        for (unsigned model = layer.Count(); model--; )
            HandleClose((HHandle)layer[model]);
        // The emptied layer keeps its slot, so indices still match the mask bits.
        layer.SetCount(0);
    }
}

void FrameContentMarkInvalid (Frame * frame, uint32_t mask) {
    ASSERT(mask && "layerFlags");
    FrameContentPart & content = Content(frame);
    content.invalid |= mask;
    // Unlinking first keeps the record queued once, however often it is marked; the bits gather in
    // invalid meanwhile.
    content.invalidLink.Unlink();
    if (s_inPass && content.rebuiltPass == s_pass)
        s_deferredList.LinkTail(&content);
    else
        s_invalidList.LinkTail(&content);
}

// Children are queued before their parent. Nothing here sends a message, so the tree can be walked
// directly.
void FrameContentMarkTreeInvalid (Frame * frame) {
    for (Frame * child = FrameRelationGet(frame, FRAME_REL_CHILD_FIRST, nullptr); child;
         child = FrameRelationGet(frame, FRAME_REL_CHILD_NEXT, child))
        FrameContentMarkTreeInvalid(child);
    FrameContentMarkInvalid(frame, FRAME_CONTENT_ALL);
}

void FrameContentInvalidateElement (Frame * frame, unsigned element, uint32_t mask) {
    switch (element) {
        case FRAME_ELEMENT_CLIENT_SIZE:
        case FRAME_ELEMENT_FRAME_SIZE:
            FrameContentMarkInvalid(frame, FRAME_CONTENT_ALL);
            break;
        case FRAME_ELEMENT_CLIENT_MOVE:
        case FRAME_ELEMENT_FRAME_MOVE:
            // Models are relative to the frame's corner, so a move needs no rebuild.
            ApplyProjections(frame, FRAME_CONTENT_ALL);
            break;
        case FRAME_ELEMENT_LAYERS:
            FrameContentMarkInvalid(frame, mask);
            break;
        default:
            ASSERT_SWITCH(element);
    }
}

uint32_t FrameContentGetRebuildMask () {
    return s_layerInvalid;
}

//===========================================================================
// Opacity
//===========================================================================
float FrameContentGetEffectiveOpacity (const Frame * frame) {
    float opacity = 1;
    for (; frame; frame = FrameRelationGetParent(frame)) {
        opacity *= frame->content.opacity;
        if (frame->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))
            break;
    }
    return std::fmin(std::fmax(opacity, 0.0f), 1.0f);
}

// Expects the effective opacity, not the frame's own, and hands it on to the children.
void FrameContentApplyOpacity (Frame * frame, float opacity) {
    const unsigned alpha = MathRoundToUnsigned(opacity * 255);
    // Decided on the rounded alpha, so an opacity of 0.001 (0.255, rounded to 0) already counts as
    // transparent. The state changes only when this answer flips.
    const bool transparent = !alpha;
    if (transparent != (frame->state.Test(FRAME_STATE_TRANSPARENT) != 0))
        FrameStateChange(frame, transparent ? FRAME_STATE_TRANSPARENT : 0, transparent ? 0 : FRAME_STATE_TRANSPARENT, 0);
    const FrameId id = frame->msg.m_id;
    if (!FrameIdIsValid(id))
        return;
    if (frame->state.Test(FRAME_STATE_CUSTOM_OPACITY)) {
        FrameMsgSend(frame, FRAME_MSG_OPACITY, &opacity, nullptr);
        if (!FrameIdIsValid(id))
            return;
    }
    else {
        FrameContentPart & content = Content(frame);
        for (unsigned index = 0; index < content.layers.Count(); ++index) {
            FrameLayer & layer = content.layers[index];
            for (unsigned model = 0; model < layer.Count(); ++model)
                GrModelSetAlpha(layer[model], (uint8_t)alpha);
        }
    }
    ApplyToChildren(frame, opacity);
}

void FrameContentSetOpacity (Frame * frame, float opacity) {
    ASSERT(opacity >= 0.0f);
    ASSERT(opacity <= 1.0f);
    FrameContentPart & content = Content(frame);
    if (opacity == content.opacity)
        return;
    content.opacity = opacity;
    // Moves a running fade to the point on its ramp that matches the new opacity, so the next tick
    // goes on from there instead of jumping back.
    if (content.fadeLink.IsLinked())
        content.fadeElapsed = FadeElapsed(content, content.fadeDuration);
    FrameContentApplyOpacity(frame, FrameContentGetEffectiveOpacity(frame));
}

void FrameContentStartFade (Frame * frame, float sourceOpacity, float targetOpacity, float seconds, uint32_t flags) {
    ASSERT(seconds >= 0.0f);
    ASSERT(sourceOpacity >= 0.0f);
    ASSERT(sourceOpacity <= 1.0f);
    ASSERT(targetOpacity >= 0.0f);
    ASSERT(targetOpacity <= 1.0f);
    FrameContentPart & content = Content(frame);
    // Without this flag the fade picks up at the current opacity: from 0 to 1 over 2 s with the
    // frame at 0.5, one second remains. The models change with the next tick, not here.
    if (flags & FRAME_FADE_FLAG_FROM_SOURCE)
        content.opacity = sourceOpacity;
    content.fadeSource   = sourceOpacity;
    content.fadeTarget   = targetOpacity;
    content.fadeFlags    = flags;
    content.fadeDuration = seconds;
    content.fadeElapsed  = FadeElapsed(content, seconds);
    // Also takes the record off the fade-destroy list, so a new fade cancels a destruction still
    // pending.
    content.fadeLink.Unlink();
    s_fadeList.LinkTail(&content);
}

//===========================================================================
// Tick
//===========================================================================
void FrameContentTick (float seconds) {
    ++s_pass;
    s_inPass = true;
    // Takes the head afresh each time, because a rebuild may queue, requeue or destroy other
    // frames.
    while (FrameContentPart * content = s_invalidList.Head()) {
        content->invalidLink.Unlink();
        Rebuild(content->frame);
    }
    s_inPass = false;
    // Runs after s_inPass is cleared and leaves these frames queued for the next tick.
    while (FrameContentPart * deferred = s_deferredList.Head()) {
        deferred->invalidLink.Unlink();
        s_invalidList.LinkTail(deferred);
    }

    // These fades ended in an earlier tick: the loop below fills this list after this point, so a
    // frame outlives its last fade step by one tick.
    while (FrameContentPart * content = s_fadeDestroyList.Head()) {
        content->fadeLink.Unlink();
        FrameDestroyPtr(content->frame);
    }

    s_blinkTimer += seconds;
    if (s_blinkTimer > BLINK_SECONDS) {
        s_blinkOn = !s_blinkOn;
        if (s_focused)
            SetLayerEnabled(*s_focused, s_blinkOn);
        // Reset rather than reduced by the period, so a long tick flips the blink once, not
        // several times.
        s_blinkTimer = 0;
    }

    // By id: opacity messages and focus changes may destroy frames on the list.
    TArray<FrameId> fading(16);
    for (FrameContentPart * content = s_fadeList.Head(); content; content = s_fadeList.Next(content))
        fading.Add(content->frame->msg.m_id);
    for (unsigned index = 0; index < fading.Count(); ++index) {
        if (!FrameIdIsValid(fading[index]))
            continue;
        Frame * frame = FrameFromId(fading[index]);
        FrameContentPart & content = Content(frame);
        if (!content.fadeLink.IsLinked())
            continue;
        content.fadeElapsed += seconds;
        if (content.fadeDuration > 0) {
            // Capped at the end only; a negative elapsed time is left to run up to the source
            // value first.
            const float t = std::fmin(content.fadeElapsed / content.fadeDuration, 1.0f);
            content.opacity = content.fadeSource + t * (content.fadeTarget - content.fadeSource);
        }
        else {
            content.opacity = content.fadeTarget;
        }
        FrameContentApplyOpacity(frame, FrameContentGetEffectiveOpacity(frame));
        // The id is tested first, as the opacity message may have destroyed the frame and content
        // with it.
        if (!FrameIdIsValid(fading[index]) || content.fadeElapsed < content.fadeDuration)
            continue;
        if (content.fadeFlags & FRAME_FADE_FLAG_FOCUS) {
            FrameFocusSet(frame);
            if (!FrameIdIsValid(fading[index]))
                continue;
        }
        // Has to precede the link to the destroy list, which uses the same fadeLink.
        content.fadeLink.Unlink();
        if (content.fadeFlags & FRAME_FADE_FLAG_DESTROY)
            s_fadeDestroyList.LinkTail(&content);
    }

    for (FrameDim * dim = s_dimList.Head(); dim; ) {
        // Read before the unlink below, which would lose the way to the next entry.
        FrameDim * next = s_dimList.Next(dim);
        dim->elapsed += seconds;
        if (dim->model)
            GrModelSetAlpha(dim->model, DimAlpha(dim->elapsed));
        if (dim->elapsed >= DIM_SECONDS)
            dim->link.Unlink();
        dim = next;
    }
}

//===========================================================================
// Public calls
//===========================================================================
void FrameInvalidateContent (FrameId frameId) {
    FrameContentInvalidateElement(FrameFromPublicId(frameId), FRAME_ELEMENT_LAYERS, FRAME_CONTENT_ALL);
}

void FrameInvalidateLayers (FrameId frameId, uint32_t layers) {
    FrameContentInvalidateElement(FrameFromPublicId(frameId), FRAME_ELEMENT_LAYERS, layers);
}

// Adds to what the layer already holds and duplicates the handles, so the caller still closes its
// own. Valid only while the layer is being rebuilt.
void FrameContentSetModels (FrameId frameId, unsigned count, const HGrModel models[], unsigned layer) {
    FrameContentAppendModels(FrameFromPublicId(frameId), layer, count, models, false);
}

void FrameSetOpacity (FrameId frameId, float opacity) {
    FrameContentSetOpacity(FrameFromPublicId(frameId), opacity);
}

// The frame's own opacity, without its parents' share.
float FrameGetOpacity (FrameId frameId) {
    return FrameFromPublicId(frameId)->content.opacity;
}

void FrameFade (FrameId frameId, float sourceOpacity, float targetOpacity, float seconds, uint32_t flags) {
    FrameContentStartFade(FrameFromPublicId(frameId), sourceOpacity, targetOpacity, seconds, flags);
}

//===========================================================================
// Drawn texts
//===========================================================================
void FrameContentNoteText (Frame * frame, unsigned layer, const FrameRectF & box, const wchar_t text[],
    unsigned chars) {
#if defined(VD_TEST_BUILD)
    ASSERT(layer < FRAME_CONTENT_LAYERS);
    FrameContentPart & content = Content(frame);
    if (!content.texts)
        content.texts = new FrameContentTexts;
    // Stops at a terminator or at chars, whichever comes first, so the text need not be
    // terminated.
    unsigned length = 0;
    while (length < chars && text[length])
        ++length;
    // Kept as an index, since the character array may move as it grows.
    const unsigned first = content.texts->chars.AddRange(text, length);
    content.texts->texts.Add({ layer, box, first, length });
#else
    (void)frame, (void)layer, (void)box, (void)text, (void)chars;
#endif
}

void FrameGetDrawnTexts (TArray<FrameDrawnText> * texts) {
    ASSERT(texts);
    texts->SetCount(0);
    unsigned count;
    Frame * const * order = FrameCacheGetOrder(&count);
    // The order runs back to front, so walking it backwards lists the frontmost frame's texts
    // first.
    for (unsigned index = count; index--; ) {
        const Frame * frame = order[index];
        if (const FrameContentTexts * record = frame->content.texts) {
            const FrameRectF outer = FrameRectOuterPixelAligned(frame);
            for (unsigned text = 0; text < record->texts.Count(); ++text) {
                const FrameContentText & drawn = record->texts[text];
                const FrameRectF & box = drawn.box;
                // The same split as in ApplyProjections, so the clip reported is the kind the
                // layer is drawn with.
                const bool ownClip = (FRAME_CONTENT_OWN_CLIP & 1u << drawn.layer) != 0;
                texts->Add({ frame->msg.m_id,
                             { outer.x0 + box.x0, outer.y0 + box.y0, outer.x0 + box.x1, outer.y0 + box.y1 },
                             frame->rect.outer,
                             ownClip ? FrameRectGetClipSnapped(frame) : FrameRectGetVisibleClip(frame),
                             record->chars.Ptr() + drawn.first, drawn.chars,
                             FrameContentGetEffectiveOpacity(frame) });
            }
        }
        // What lies behind a modal frame cannot be reached.
        if (frame->styles & FRAME_STYLE_MODAL)
            break;
    }
}
