// The public placement calls over the rectangle part, the margins placement that
// stacks frames inside a rectangle, pixel snapping and the interface size presets.
#include <cstdint>
#include "base/rtl/err.h"
#include "base/rtl/mathutil.h"
#include "engine/frame/frame_local.h"

namespace {

const float FRAME_SNAP_SLACK = 0.01f;

int s_interfaceSize;            // the preset in effect

// Id 0 stands for the root frame.
Frame * FrameOrRoot (FrameId frameId) {
    return frameId ? FrameFromId(frameId) : FrameGetRoot();
}

FrameSizeF OuterSize (const Frame * frame) {
    return { frame->rect.outer.x1 - frame->rect.outer.x0, frame->rect.outer.y1 - frame->rect.outer.y0 };
}

// The margins algorithm; with apply the frame is placed, else only measured.
void Margins (Frame * frame, uint32_t flags, FrameRectF * margins, FrameMarginsParams * params, bool apply) {
    // The margins are the space still free, and shrink from frame to frame when an advance flag is
    // given. On each axis the length is settled first, then the position, and both are written to
    // params even when nothing is placed.
    ASSERT(margins);
    ASSERT(margins->x1 >= margins->x0 && margins->y1 >= margins->y0);
    FrameMarginsParams none = {};
    if (!params)
        params = &none;
    const uint32_t mask = params->inputMask;
    ASSERT(mask < FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST);
    const float mw = margins->x1 - margins->x0;
    const float mh = margins->y1 - margins->y0;

    // Measuring sends messages to the frame, so it is left out when both lengths are given. Fill
    // and exact count as given; a minimum or maximum needs the measured length to compare with.
    const bool fixedW = (flags & FRAME_MARGINS_FILL_H) || (mask & FrameMarginsParams::INPUT_WIDTH_EXACT);
    const bool fixedH = (flags & FRAME_MARGINS_FILL_V) || (mask & FrameMarginsParams::INPUT_HEIGHT_EXACT);
    const FrameId id = frame->msg.m_id;
    FrameSizeF preferred = { 0, 0 };
    if (!fixedW || !fixedH) {
        const FrameSizeF bound = { (mask & FrameMarginsParams::INPUT_WIDTH_EXACT) ? params->width : mw,
                                   (mask & FrameMarginsParams::INPUT_HEIGHT_EXACT) ? params->height : mh };
        preferred = FrameRectMeasure(frame, bound);
    }

    // The order of the tests is the priority: fill, exact, maximum, minimum, and only the first
    // that applies is used. With a measured 80, a maximum of 50 gives 50 and a minimum of 100
    // gives 100.
    float width = preferred.w;
    if (flags & FRAME_MARGINS_FILL_H)
        width = mw;
    else if (mask & FrameMarginsParams::INPUT_WIDTH_EXACT)
        width = params->width;
    else if (mask & FrameMarginsParams::INPUT_WIDTH_MAX)
        width = MathMinFloat(params->width, preferred.w);
    else if (mask & FrameMarginsParams::INPUT_WIDTH_MIN)
        width = MathMaxFloat(params->width, preferred.w);
    float height = preferred.h;
    if (flags & FRAME_MARGINS_FILL_V)
        height = mh;
    else if (mask & FrameMarginsParams::INPUT_HEIGHT_EXACT)
        height = params->height;
    else if (mask & FrameMarginsParams::INPUT_HEIGHT_MAX)
        height = MathMinFloat(params->height, preferred.h);
    else if (mask & FrameMarginsParams::INPUT_HEIGHT_MIN)
        height = MathMaxFloat(params->height, preferred.h);

    // Left or fill wins over right, and right over centre. Margins 10..110 and a width of 40 give
    // 10 for left, 70 for right and 40 for centre.
    float x = 0;
    if (flags & (FRAME_MARGINS_LEFT | FRAME_MARGINS_FILL_H))
        x = margins->x0;
    else if (flags & FRAME_MARGINS_RIGHT)
        x = margins->x1 - width;
    else if (flags & FRAME_MARGINS_CENTER)
        x = margins->x0 + 0.5f * (mw - width);
    else
        ASSERTMSG("No horizontal placement flags were specified.");
    float y = 0;
    if (flags & (FRAME_MARGINS_BOTTOM | FRAME_MARGINS_FILL_V))
        y = margins->y0;
    else if (flags & FRAME_MARGINS_TOP)
        y = margins->y1 - height;
    else if (flags & FRAME_MARGINS_CENTER)
        y = margins->y0 + 0.5f * (mh - height);
    else
        ASSERTMSG("No vertical placement flags were specified.");

    // The messages of measuring may have destroyed the frame, hence the check.
    if (apply && FrameIdIsValid(id))
        FrameRectSetAnchored(frame, { x, y }, { width, height }, FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM);

    // Takes the frame's length off the side it stands on, so the next one is placed beside it:
    // 0..100 with a left frame of 30 leaves 30..100. Filling uses up the axis, which collapses to
    // its middle. A frame with only the centre flag takes nothing.
    if (flags & FRAME_MARGINS_ADVANCE_H) {
        if (flags & FRAME_MARGINS_FILL_H)
            margins->x0 = margins->x1 = (margins->x0 + margins->x1) / 2;
        else if (flags & (FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT))
            FrameMarginsInset(width, flags & (FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT), margins);
    }
    // The flags passed on are masked to this axis, or a left and top frame advancing vertically
    // would also take its height off the left side.
    if (flags & FRAME_MARGINS_ADVANCE_V) {
        if (flags & FRAME_MARGINS_FILL_V)
            margins->y0 = margins->y1 = (margins->y0 + margins->y1) / 2;
        else if (flags & (FRAME_MARGINS_BOTTOM | FRAME_MARGINS_TOP))
            FrameMarginsInset(height, flags & (FRAME_MARGINS_BOTTOM | FRAME_MARGINS_TOP), margins);
    }
    params->outX = x;
    params->outY = y;
    params->outWidth = width;
    params->outHeight = height;
}

} // namespace

void FrameSetRect (FrameId frameId, const FramePointF & position, const FrameSizeF & size) {
    FrameRectSetAnchored(FrameFromPublicId(frameId), position, size, FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM);
}

void FrameSetRectAnchored (FrameId frameId, const FramePointF & position, const FrameSizeF & size, uint32_t anchorFlags) {
    FrameRectSetAnchored(FrameFromPublicId(frameId), position, size, anchorFlags);
}

void FrameMove (FrameId frameId, const FramePointF & position) {
    FrameRectMove(FrameFromPublicId(frameId), position);
}

void FrameSetPlacement (FrameId frameId, const FramePlacement & placement) {
    FrameRectSetPlacement(FrameFromPublicId(frameId), placement);
}

void FrameGetPlacement (FrameId frameId, FramePlacement * position) {
    Frame * frame = FrameFromPublicId(frameId);
    ASSERT(position);
    *position = frame->rect.placement;
}

void FrameSetSize (FrameId frameId, const FrameSizeF & size) {
    FrameRectSetSize(FrameFromPublicId(frameId), size);
}

void FrameSetWidth (FrameId frameId, float width) {
    FrameRectSetWidth(FrameFromPublicId(frameId), width);
}

void FrameSetHeight (FrameId frameId, float height) {
    FrameRectSetHeight(FrameFromPublicId(frameId), height);
}

void FrameSetMinSize (FrameId frameId, const FrameSizeI & size) {
    FrameRectSetMinSize(FrameFromPublicId(frameId), size.w, size.h);
}

void FrameGetMinSize (FrameSizeI * size, FrameId frameId) {
    *size = FrameRectGetMinSize(FrameFromPublicId(frameId));
}

// Stored with 0 as no limit. It bounds a drag of the frame's border; the layout's Compute raises a
// size to the minimum but does not cut it to this limit.
void FrameSetResizeLimit (FrameId frameId, const FrameSizeI & size) {
    FrameRectSetMaxSize(FrameFromPublicId(frameId), size.w, size.h);
}

void FrameSetScrollOffset (FrameId frameId, const FramePointF & offset) {
    FrameRectSetScrollOffset(FrameFromPublicId(frameId), offset);
}

// Setting rounded the offset to whole units, so 10.6 reads back as 11.
FramePointF FrameGetScrollOffset (FrameId frameId) {
    const FrameRectPart & part = FrameFromPublicId(frameId)->rect;
    return { (float)part.scrollX, (float)part.scrollY };
}

void FrameMeasure (FrameId frameId, FrameSizeF * size, const FrameSizeF & maxDims) {
    *size = FrameRectMeasure(FrameFromPublicId(frameId), maxDims);
}

// Measures the frame without a bound, sending it messages, and gives the size it wants; the size
// it has now comes from FrameGetRects.
void FrameGetSize (FrameId frameId, FrameSizeF * size) {
    *size = FrameRectMeasure(FrameFromPublicId(frameId), { 0, 0 });
}

void FrameGetInsets (FrameRectF * insets, FrameId frameId) {
    *insets = FrameRectGetInsets(FrameFromPublicId(frameId));
}

void FrameGetClientRect (FrameRectF * rect, FrameId frameId) {
    *rect = FrameFromPublicId(frameId)->rect.client;
}

// Each output may be null. The position counts from the low corner of the parent's client; a frame
// without a parent gets the whole interface as its parent rectangle.
void FrameGetRects (FrameId frameId, FramePointF * position, FrameSizeF * size, FrameRectF * parentRect, float * value) {
    const Frame * frame = FrameOrRoot(frameId);
    if (position)
        *position = FrameRectGetPosition(frame);
    if (size)
        *size = OuterSize(frame);
    if (parentRect) {
        if (const Frame * parent = FrameRelationGetParent(frame))
            *parentRect = parent->rect.client;
        else {
            *parentRect = { 0, 0, 0, 0 };
            FrameScreenGetUnits(&parentRect->x1, &parentRect->y1);
        }
    }
    if (value)
        *value = FrameFontGetScale();
}

void FrameGetRootSize (FrameSizeF * size) {
    *size = OuterSize(FrameGetRoot());
}

void FrameInvalidateLayout (FrameId frameId) {
    FrameRectQueue(FrameFromPublicId(frameId), true);
}

// For changed content: the frame is notified, its parent too if the styles ask for it, and the
// frame is queued only when a length comes from measuring.
void FrameUpdateLayout (FrameId frameId) {
    FrameRectInvalidate(FrameFromPublicId(frameId));
}

void FrameSetCamera (FrameId frameId, float fov, float zFar, uint32_t flags) {
    const Frame * frame = FrameFromPublicId(frameId);
    ASSERT(fov > 0.0f);
    ASSERT(zFar > 0.0f);
    FrameRectSetCamera(frame, fov, zFar, flags);
}

void FrameNormalizedToLocal (FramePointF * out, FrameId frameId, const FramePointF & point) {
    *out = FrameRectNormalizedToLocal(FrameFromPublicId(frameId), point);
}

// Goes through screen coordinates. The output is cleared before point is read, so the two must be
// different objects.
void FrameMapPointBetween (FramePointF * out, FrameId srcFrameId, const FramePointF & point, FrameId dstFrameId) {
    *out = { 0, 0 };
    ASSERT(srcFrameId != dstFrameId);
    const FramePointF screen = FrameRectLocalToScreen(FrameOrRoot(srcFrameId), point);
    *out = FrameRectScreenToLocal(FrameOrRoot(dstFrameId), screen);
}

// Rounds up to whole pixels, with a slack so that rounding noise costs no extra one: at scale 0.5,
// 10.3 is 20.6 pixels and gives 21, or 10.5, while 10.004 is 20.008 pixels and stays at 20, or 10.
float FrameSnapToPixel (float length) {
    const float scale = FrameGetPixelScale();
    return MathCeil(length / scale - FRAME_SNAP_SLACK) * scale;
}

// All four edges go up, the low ones too, so the rectangle can shift and change its size: at scale
// 1, 1.2..3.5 becomes 2..4.
void FrameSnapRectToPixels (FrameRectF * out, const FrameRectF & rect) {
    *out = { FrameSnapToPixel(rect.x0), FrameSnapToPixel(rect.y0), FrameSnapToPixel(rect.x1), FrameSnapToPixel(rect.y1) };
}

void FrameSnapPointToPixel (FramePointF * out, const FramePointF & point) {
    const float scale = FrameGetPixelScale();
    *out = { MathRound(point.x / scale) * scale, MathRound(point.y / scale) * scale };
}

//===========================================================================
// Margins
//===========================================================================
void FrameSetMargins (FrameId frameId, uint32_t flags, FrameRectF * margins, FrameMarginsParams * params) {
    Margins(FrameFromPublicId(frameId), flags, margins, params, true);
}

// Runs the steps of FrameSetMargins without placing, to add up several frames. Lengths are summed
// along an advancing axis and the largest is kept on the other: 30 x 10 and then 20 x 15 advancing
// horizontally occupy 50 x 15.
void FrameMarginsMeasure (FrameId frameId, uint32_t flags, FrameRectF * margins, FrameSizeF * occupiedDims,
    FrameMarginsParams * params) {
    Frame * frame = FrameFromPublicId(frameId);
    ASSERT(margins);
    ASSERT(occupiedDims);
    // Margins has such a fallback of its own, but the lengths it puts out are read here after the
    // call.
    FrameMarginsParams none = {};
    if (!params)
        params = &none;
    Margins(frame, flags, margins, params, false);
    occupiedDims->w = (flags & FRAME_MARGINS_ADVANCE_H) ? occupiedDims->w + params->outWidth
                                                        : MathMaxFloat(occupiedDims->w, params->outWidth);
    occupiedDims->h = (flags & FRAME_MARGINS_ADVANCE_V) ? occupiedDims->h + params->outHeight
                                                        : MathMaxFloat(occupiedDims->h, params->outHeight);
}

// Counts what the margins really gave up, which clamping may make less than x: 0..10 inset by 15
// from the left adds 10, and by 4 from both sides adds 8.
void FrameMarginsAdjust (float x, uint32_t marginsFlags, FrameRectF * margins, FrameSizeF * occupiedDims) {
    ASSERT(margins);
    ASSERT(occupiedDims);
    const FrameRectF old = *margins;
    FrameMarginsInset(x, marginsFlags, margins);
    occupiedDims->w += (margins->x0 - old.x0) + (old.x1 - margins->x1);
    occupiedDims->h += (margins->y0 - old.y0) + (old.y1 - margins->y1);
}

// An edge stops at the opposite one, so ordered margins stay ordered. Left goes before right and
// bottom before top: 0..10 inset by 6 from both sides becomes 6..6, not 6..4.
void FrameMarginsInset (float x, uint32_t marginsFlags, FrameRectF * margins) {
    ASSERT(margins);
    ASSERT(marginsFlags & FRAME_MARGINS_EDGE_FLAGS);
    if (marginsFlags & FRAME_MARGINS_BOTTOM)
        margins->y0 = MathMinFloat(margins->y0 + x, margins->y1);
    if (marginsFlags & FRAME_MARGINS_LEFT)
        margins->x0 = MathMinFloat(margins->x0 + x, margins->x1);
    if (marginsFlags & FRAME_MARGINS_RIGHT)
        margins->x1 = MathMaxFloat(margins->x1 - x, margins->x0);
    if (marginsFlags & FRAME_MARGINS_TOP)
        margins->y1 = MathMaxFloat(margins->y1 - x, margins->y0);
}

//===========================================================================
// Interface size and anchors
//===========================================================================
void FrameSetInterfaceSize (int preset) {
    s_interfaceSize = preset;
    FrameFontSetScale(preset);
    FrameScreenReapply();
    FrameRectResetAll();
}

int FrameGetInterfaceSize () {
    return s_interfaceSize;
}

int FrameIsInterfaceSizeAuto () {
    return 0;
}

void FrameAddAnchor (FrameId frameId, uint32_t childCode, uint32_t flags, uint32_t siblingCode) {
    FrameAnchorLayoutAdd(FrameFromPublicId(frameId), childCode, flags, siblingCode, { 0, 0 }, { 0, 0 });
}
