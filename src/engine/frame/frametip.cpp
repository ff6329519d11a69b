// Tooltips: each frame may carry a tip record; the tip of the frame under the mouse is
// shown as the one tip frame, a popup child of the root that takes no mouse input, so
// the mouse over the tip still counts as over its owner.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "base/rtl/err.h"
#include "engine/frame/frame_local.h"

struct FrameTipRecord {
    uint32_t    styles;
    FrameProc   proc;
    void *      param;          // the caller's, or the copy behind this record
    unsigned    bytes;          // 0 when the param is the caller's
    uint32_t    anchorFlags;
    uint32_t    alignFlags;
    FramePointF offset;
    // the copied param follows
};

namespace {

const uint32_t DEFAULT_ANCHOR = FRAME_TIP_TOP | FRAME_TIP_RIGHT;
const uint32_t DEFAULT_ALIGN  = FRAME_TIP_BOTTOM | FRAME_TIP_LEFT;

Frame * s_active;               // the frame whose tip is active

FrameTipRecord * NewRecord (unsigned bytes) {
    FrameTipRecord * record = (FrameTipRecord *)calloc(1, sizeof(FrameTipRecord) + bytes);
    ASSERT(record);
    return record;
}

Frame * TipFrame () {
    return FrameRelationFindChild(FrameGetRoot(), FRAME_CODE_TOOLTIP);
}

void DestroyTipFrame () {
    if (Frame * tip = TipFrame())
        FrameDestroyPtr(tip);
}

float AnchorCoord (uint32_t flags, uint32_t low, uint32_t high, float x0, float x1) {
    return (flags & low) ? x0 : (flags & high) ? x1 : (x0 + x1) / 2;
}

float AlignOffset (uint32_t flags, uint32_t low, uint32_t high, float size) {
    return (flags & low) ? 0 : (flags & high) ? -size : -size / 2;
}

void Show (Frame * owner) {
    ASSERT(owner == s_active);
    const FrameTipRecord * record = owner->tip.record;
    if (!record || !record->proc)
        return;
    Frame * tip = FrameCreatePtr(FrameGetRoot(), record->styles | FRAME_STYLE_POPUP, FRAME_CODE_TOOLTIP,
        record->proc, record->param, nullptr);
    // The tip's own procedure may have destroyed it, or its owner.
    if (!tip || owner != s_active)
        return;
    FrameMouseSetFlagsPtr(tip, 0, FRAME_MOUSE_ALL);
    const FrameSizeF size = FrameRectMeasure(tip, { 0, 0 });
    const FrameRectF & rect = owner->rect.outer;
    const FrameRectF & root = FrameGetRoot()->rect.client;
    float x = AnchorCoord(record->anchorFlags, FRAME_TIP_LEFT, FRAME_TIP_RIGHT, rect.x0, rect.x1);
    float y = AnchorCoord(record->anchorFlags, FRAME_TIP_BOTTOM, FRAME_TIP_TOP, rect.y0, rect.y1);
    x += AlignOffset(record->alignFlags, FRAME_TIP_LEFT, FRAME_TIP_RIGHT, size.w) + record->offset.x;
    y += AlignOffset(record->alignFlags, FRAME_TIP_BOTTOM, FRAME_TIP_TOP, size.h) + record->offset.y;
    FrameRectMove(tip, { x - root.x0, y - root.y0 });
}

void Reshow (Frame * frame) {
    if (frame != s_active)
        return;
    const FrameId id = frame->msg.m_id;
    DestroyTipFrame();
    if (FrameIdIsValid(id) && frame == s_active)
        Show(frame);
}

} // namespace

void FrameTipSetActive (Frame * frame) {
    if (frame == s_active)
        return;
    Frame * tip = TipFrame();
    if (tip && frame && FrameRelationIsAncestor(tip, frame))
        return;
    const FrameId id = FrameGetId(frame);
    DestroyTipFrame();
    s_active = frame && FrameIdIsValid(id) ? frame : nullptr;
    if (s_active)
        Show(s_active);
}

bool FrameTipIsTipFrame (const Frame * frame) {
    return frame && frame == TipFrame();
}

void FrameTipDestroy (Frame * frame) {
    if (frame == s_active) {
        s_active = nullptr;
        DestroyTipFrame();
    }
    free(frame->tip.record);
    frame->tip.record = nullptr;
}

//===========================================================================
// Public calls
//===========================================================================
void FrameSetTip (FrameId frameId, uint32_t styles, FrameProc tipProc, const void * createParam, unsigned createBytes) {
    Frame * frame = FrameFromPublicId(frameId);
    ASSERT(tipProc);
    ASSERT(!createBytes || createParam);
    // A shown tip may keep the create param it was given, which lives in the record:
    // end it before the record is rewritten or freed.
    if (frame == s_active) {
        DestroyTipFrame();
        if (!FrameIdIsValid(frameId))
            return;                         // its destruction took the owner along
    }
    FrameTipRecord * record = frame->tip.record;
    if (!record || record->bytes < createBytes) {
        FrameTipRecord * grown = NewRecord(createBytes);
        grown->anchorFlags = record ? record->anchorFlags : DEFAULT_ANCHOR;
        grown->alignFlags = record ? record->alignFlags : DEFAULT_ALIGN;
        grown->offset = record ? record->offset : FramePointF{ 0, 0 };
        free(record);
        record = frame->tip.record = grown;
    }
    record->styles = styles;
    record->proc = tipProc;
    record->bytes = createBytes;
    if (createBytes) {
        memcpy(record + 1, createParam, createBytes);
        record->param = record + 1;
    }
    else {
        record->param = const_cast<void *>(createParam);
    }
    Reshow(frame);
}

void FrameSetTipOptions (FrameId frameId, uint32_t anchorFlags, uint32_t alignFlags, const FramePointF * offset) {
    Frame * frame = FrameFromPublicId(frameId);
    if (!frame->tip.record)
        frame->tip.record = NewRecord(0);
    frame->tip.record->anchorFlags = anchorFlags;
    frame->tip.record->alignFlags = alignFlags;
    frame->tip.record->offset = offset ? *offset : FramePointF{ 0, 0 };
    Reshow(frame);
}

void FrameClearTip (FrameId frameId) {
    Frame * frame = FrameFromPublicId(frameId);
    if (FrameTipRecord * record = frame->tip.record) {
        record->styles = 0;
        record->proc = nullptr;
        record->param = nullptr;
        record->bytes = 0;
    }
    if (frame == s_active)
        DestroyTipFrame();
}

FrameTipView FrameTipGetView (const Frame * frame) {
    const FrameTipRecord * record = frame->tip.record;
    if (!record)
        return { nullptr, nullptr, 0, DEFAULT_ANCHOR, DEFAULT_ALIGN, { 0, 0 } };
    return { record->proc, record->param, record->bytes, record->anchorFlags, record->alignFlags, record->offset };
}

bool FrameHasTip (FrameId frameId) {
    const FrameTipRecord * record = FrameFromPublicId(frameId)->tip.record;
    return record && record->proc;
}
