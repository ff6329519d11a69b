// The rectangle, anchor-list and form parts of the frame record and the layout that
// joins them: placement records, the layout queue and pass, measuring, anchors placing
// children, form controls placing named children. Private to engine/frame.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "engine/frame/frame.h"

struct Frame;
class CFrameAnchor;

struct FrameRectPart {
    TLink<Frame>   queueLink;       // in the layout queue, at most once
    FramePlacement placement = { FRAME_PLACE_FORM, 0, 0, 0, 0 };
    FrameRectF     client = {};     // interface units; zero until first computed
    FrameRectF     clip = {};       // passed to the children
    FrameRectF     outer = {};
    int16_t        maxW = 0, maxH = 0;      // 0: no limit
    int16_t        minW = 0, minH = 0;      // 0: from the form control
    int16_t        scrollX = 0, scrollY = 0;
};

struct FrameLayoutElement {
    uint32_t childCode;
    uint32_t flags;
};
struct FrameLayoutPart {
    TArray<CFrameAnchor *>     anchors;     // in the order added
    TArray<FrameLayoutElement> elements { 64 };
};

struct FrameFormPart {
    uint32_t m_ctlSpec = 0xFFFFFFFF;        // control placing this frame, -1 none
    uint32_t m_formHash = 0xFFFFFFFF;       // form bound to this frame, -1 none
};

// What changed at an apply, for the content part: codes 2 outer resized, 3 outer kept
// its size, then 0 client resized, 1 client moved or clip changed.
typedef void (* FrameRectChangeHook) (Frame * frame, unsigned code);
FrameRectChangeHook FrameRectSetContentHook (FrameRectChangeHook hook);

//===========================================================================
// Rectangle part
//===========================================================================
void FrameRectInit (Frame * frame);             // queued with form placement
void FrameRectChainChanged (Frame * frame);     // the parent step of FrameRectInvalidate
void FrameRectDestroy (Frame * frame);

// Where the placement puts a frame in a parent client of W x H.
FrameRectF FrameRectPlace (const FramePlacement & placement, float width, float height);
void FrameRectSetAnchored (Frame * frame, const FramePointF & position, const FrameSizeF & size, uint32_t flags);
void FrameRectMove (Frame * frame, const FramePointF & position);
void FrameRectMoveFromTop (Frame * frame, const FramePointF & position);
void FrameRectSetPlacement (Frame * frame, const FramePlacement & placement);
void FrameRectSetWidth (Frame * frame, float width);
void FrameRectSetHeight (Frame * frame, float height);
void FrameRectSetSize (Frame * frame, const FrameSizeF & size);
void FrameRectSetMaxSize (Frame * frame, int32_t width, int32_t height);
void FrameRectSetMinSize (Frame * frame, int32_t width, int32_t height);
void FrameRectSetScrollOffset (Frame * frame, const FramePointF & offset);
// Appends the frame to the layout queue (moving it there when queued); force makes its
// next computation send the layout message.
void FrameRectQueue (Frame * frame, bool force);
void FrameRectInvalidate (Frame * frame);

FramePointF FrameRectGetPosition (const Frame * frame);
FramePointF FrameRectGetPositionFromTop (const Frame * frame);
FrameRectF  FrameRectGetInsets (Frame * frame);
FrameRectF  FrameRectGetVisibleClip (const Frame * frame);
FrameRectF  FrameRectGetClipSnapped (const Frame * frame);
FrameSizeI  FrameRectGetMinSize (const Frame * frame);
FrameSizeF  FrameRectMeasure (Frame * frame, const FrameSizeF & maximum);

FramePointF FrameRectLocalToScreen (const Frame * frame, const FramePointF & point);
FramePointF FrameRectScreenToLocal (const Frame * frame, const FramePointF & point);
FramePointF FrameRectNormalizedToLocal (const Frame * frame, const FramePointF & point);
FramePointF FrameRectLocalToNormalized (const Frame * frame, const FramePointF & point);

// Projection and view under which a frame draws: its own clip, or the clip that applies
// to it; then the view moves to the pixel-aligned frame corner (content is built in the
// frame's own coordinates, its client inset from there).
void FrameRectSetProjection (const FrameRectF & rect);
void FrameRectDrawSetup (const Frame * frame);
void FrameRectDrawSetupParentClip (const Frame * frame);
void FrameRectSetCamera (const Frame * frame, float fov, float zFar, uint32_t type);
// Hit messages 21 and 20 go only to a frame whose visible clip holds the point.
bool     FrameRectInVisibleClip (const Frame * frame, const FramePointF & point);
uint32_t FrameRectHitTest (Frame * frame, const FramePointF & point);

// Once per render, before drawing: computes every queued frame.
void FrameLayoutUpdate ();
void FrameRectResetTree (Frame * frame);
void FrameRectResetAll ();

FrameRectF FrameRectSnapOutward (const FrameRectF & rect);
FrameRectF FrameRectOuterPixelAligned (const Frame * frame);
bool FramePointNear (const FramePointF & a, const FramePointF & b);
bool FrameRectNear (const FrameRectF & a, const FrameRectF & b);

//===========================================================================
// Anchor list
//===========================================================================
void       FrameAnchorLayoutAdd (Frame * frame, uint32_t childCode, uint32_t flags, uint32_t siblingCode,
               const FrameSizeF & pair1, const FrameSizeF & pair2);
void       FrameAnchorArrange (Frame * frame, const FrameSizeF & clientSize);
FrameSizeF FrameAnchorExtent (Frame * frame, const FrameSizeF & available);
void       FrameAnchorListDestroy (Frame * frame);

//===========================================================================
// Layout elements
//===========================================================================
void       FrameLayoutElementsArrange (Frame * frame, const FrameSizeF & clientSize);
FrameSizeF FrameLayoutElementsExtent (Frame * frame, const FrameSizeF & available);

//===========================================================================
// Forms
//===========================================================================
void       FrameFormsLoadFile (const wchar_t filename[], bool reload);
void       FrameFormRegisterSpec (const wchar_t formName[], const FrameSizeI & designSize, unsigned count,
               const FrameFormControl controls[]);
void       FrameFormApply (Frame * frame, const wchar_t formName[]);
FrameSizeI FrameFormGetDesignSize (const Frame * frame);
FrameSizeI FrameFormGetLimit (const Frame * frame);
bool       FrameFormHasControl (const Frame * frame);
// Position {x, distance from the reference's top} and size of the frame by its control;
// {0, 0} without one. parentOffset is the parent client's offset from the interface's
// top-left corner, used by controls placed on the screen.
FramePointI FrameFormGetPosition (const Frame * frame, const FramePointI & parentOffset, const FrameSizeI & parentSize,
               const FrameSizeI & frameSize);
FrameSizeI FrameFormGetSize (const Frame * frame, const FrameSizeI & parentSize);
