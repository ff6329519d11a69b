// Frame rectangles: placement records, the layout queue and its pass, measuring,
// hit tests, conversions and the transforms a frame draws under.
//
// Nothing is computed when it is set: setters queue the frame, and the pass before each
// render computes the queue in order, appending whatever a computation queues (the
// children of a frame whose client or clip changed). Every message sent may create or
// destroy frames, so each step re-checks the frame's id.
#include <cmath>
#include <cstdint>
#include "base/rtl/err.h"
#include "base/rtl/mathutil.h"
#include "engine/frame/frame_local.h"
#include "engine/gr/grtrans.h"

namespace {

const float FRAME_NEAR         = 0.1f;      // coordinates closer than this count as equal
const float FRAME_SNAP_SLACK   = 0.01f;     // pixels: edges this close to a grid line keep to it
const float FRAME_UNBOUNDED    = 100000.0f; // the bound of measuring without one

// An intrusive list: the link lies in the frame's rect part, so a frame is queued at most once and
// queueing allocates nothing.
class CLayoutQueue : public TList<Frame> {
public:
    CLayoutQueue () {
        SetLinkOffset(MemberOffset<Frame>(&Frame::rect) + MemberOffset<FrameRectPart>(&FrameRectPart::queueLink));
    }
};

CLayoutQueue        s_queue;
// Apply calls it with 2 for a resized outer rectangle, 3 for one only moved, 0 for a resized
// client, and 1 for a client only moved or a changed clip.
FrameRectChangeHook s_contentHook;

float Width (const FrameRectF & r)  { return r.x1 - r.x0; }
float Height (const FrameRectF & r) { return r.y1 - r.y0; }

// A rectangle turned inside out becomes empty at its high edge: 90..70 becomes 70..70.
void Order (FrameRectF * r) {
    if (r->x0 > r->x1)
        r->x0 = r->x1;
    if (r->y0 > r->y1)
        r->y0 = r->y1;
}

bool RectIsValid (const FrameRectF & rect) {
    return rect.x1 >= rect.x0 && rect.y1 >= rect.y0;
}

bool Near (float a, float b) {
    return fabsf(a - b) < FRAME_NEAR;
}

FrameRectF InterfaceRect () {
    FrameRectF rect = { 0, 0, 0, 0 };
    FrameScreenGetUnits(&rect.x1, &rect.y1);
    return rect;
}

FrameSizeF ClientSize (const Frame * frame) {
    return { Width(frame->rect.client), Height(frame->rect.client) };
}

bool IsLive (FrameId id) {
    return FrameIdIsValid(id);
}

// One axis of FrameRectPlace: the low and high edge from the two distances.
void PlaceAxis (bool low, bool high, float lo, float hi, float size, float * v0, float * v1) {
    // In a parent 200 long: both edges with 10 and 20 give 10..180; low with 10 and 60 gives
    // 10..60; high with 60 and 10 gives 140..190, both distances counted from the high end;
    // neither, with 25 and 25, gives 75..125 around the middle.
    if (low && high) {
        *v0 = lo;
        *v1 = MathMaxFloat(lo, size - hi);
    }
    else if (low) {
        *v0 = lo;
        *v1 = hi;
    }
    else if (high) {
        *v0 = size - lo;
        *v1 = size - hi;
    }
    else {
        *v0 = size / 2 - lo;
        *v1 = size / 2 + hi;
    }
}

// The inverse: the two distances that place [pos, pos + len].
void AnchorAxis (bool low, bool high, float pos, float len, float size, float * lo, float * hi) {
    // Position 140 and length 50 in 200 become 60 and 10 for the high edge, and position 75
    // becomes 25 and 25 for the middle; PlaceAxis gives the same edges back. A low anchor does not
    // use size, so it can be set before the parent has one.
    if (low && high) {
        *lo = pos;
        *hi = size - pos - len;
    }
    else if (low) {
        *lo = pos;
        *hi = pos + len;
    }
    else if (high) {
        *lo = size - pos;
        *hi = size - pos - len;
    }
    else {
        *lo = size / 2 - pos;
        *hi = pos + len - size / 2;
    }
}

// A new length keeps the anchoring: the fixed edge stays, a centred axis keeps its centre.
// False for an axis anchored on both edges, whose length the parent gives.
bool ResizeAxis (bool low, bool high, float len, float * lo, float * hi) {
    // A negative length becomes 1, not 0, since 0 would hand the length over to the form control
    // or measuring.
    if (len < 0)
        len = 1;
    if (low && high)
        return false;
    if (low)
        *hi = *lo + len;
    else if (high)
        *lo = *hi + len;
    else {
        // m is how far the centre lies from the parent's centre. Distances 20 and 40 are 60 long
        // with m = 10; a new length of 100 gives 40 and 60, again centred at 10.
        const float m = (*hi - *lo) / 2;
        *lo = len / 2 - m;
        *hi = m + len / 2;
    }
    return true;
}

// a and c are the horizontal distances with left as the low edge; b and d are the vertical ones
// with bottom as the low edge, y going up.
bool ResizeWidth (Frame * frame, float width) {
    FramePlacement & p = frame->rect.placement;
    return ResizeAxis((p.flags & FRAME_PLACE_LEFT) != 0, (p.flags & FRAME_PLACE_RIGHT) != 0, width, &p.a, &p.c);
}

bool ResizeHeight (Frame * frame, float height) {
    FramePlacement & p = frame->rect.placement;
    return ResizeAxis((p.flags & FRAME_PLACE_BOTTOM) != 0, (p.flags & FRAME_PLACE_TOP) != 0, height, &p.b, &p.d);
}

// The size the current placement gives in the parent's current client.
FrameSizeF PlacedSize (const Frame * frame) {
    // Taken from the placement alone, without minimum or measuring, so 0 tells that the length
    // comes from elsewhere.
    const Frame * parent = FrameRelationGetParent(frame);
    const FrameSizeF space = parent ? ClientSize(parent) : FrameSizeF{ Width(InterfaceRect()), Height(InterfaceRect()) };
    const FrameRectF r = FrameRectPlace(frame->rect.placement, space.w, space.h);
    return { Width(r), Height(r) };
}

// Not forced: a child is computed again, but hears FRAME_MSG_LAYOUT only if its client changes
// size or a layout was already pending.
void QueueChildren (Frame * frame) {
    for (Frame * child = FrameRelationGet(frame, FRAME_REL_CHILD_FIRST, nullptr); child;
        child = FrameRelationGet(frame, FRAME_REL_CHILD_NEXT, child))
        FrameRectQueue(child, false);
}

// The parent's share of an invalidation: styles 0x200 and 0x100 of list items.
void InvalidateParent (Frame * frame) {
    Frame * parent = FrameRelationGetParent(frame);
    if (!parent)
        return;
    // This style passes the whole invalidation on, and so climbs further while the parents carry
    // it too; the other has the parent lay itself out again in the next pass.
    if (frame->styles & FRAME_STYLE_INVALIDATE_PARENT)
        FrameRectInvalidate(parent);
    if (frame->styles & FRAME_STYLE_RELAYOUT_PARENT)
        FrameRectQueue(parent, true);
}

// The outer rectangle the frame's placement, form control and size rules give; the
// frame may be destroyed by the messages of measuring (check its id).
FrameRectF Compute (Frame * frame) {
    const Frame * parent = FrameRelationGetParent(frame);
    const FrameRectF ui = InterfaceRect();
    if (!parent)
        return ui;
    const FrameRectF & pc = parent->rect.client;
    // A filling frame takes the client as it is, with no scroll offset and no minimum size.
    if (frame->styles & FRAME_STYLE_FILL_PARENT)
        return pc;

    const FramePlacement & placement = frame->rect.placement;
    const float W = Width(pc);
    const float H = Height(pc);
    const FrameRectF P = FrameRectPlace(placement, W, H);
    float w = Width(P);
    float h = Height(P);
    const FrameSizeI ps = { MathRoundToInt(W), MathRoundToInt(H) };
    // A placed length of 0 means not given. Such an axis asks the form control and then measuring,
    // while a known one is kept and also bounds the measuring, so that a given width can decide
    // the measured height.
    if (w == 0 || h == 0) {
        const FrameSizeI fs = FrameFormGetSize(frame, ps);
        if (w == 0)
            w = (float)fs.w;
        if (h == 0)
            h = (float)fs.h;
        if (w == 0 || h == 0) {
            const FrameId id = frame->msg.m_id;
            const FrameSizeF m = FrameRectMeasure(frame, { w ? w : Width(ui), h ? h : Height(ui) });
            // The rectangle returned for a destroyed frame has no meaning; FrameLayoutUpdate
            // checks the id and drops it.
            if (!IsLive(id))
                return ui;
            if (w == 0)
                w = m.w;
            if (h == 0)
                h = m.h;
        }
    }
    // Raised after all sources, so the minimum holds for placed lengths as well.
    const FrameSizeI minimum = FrameRectGetMinSize(frame);
    w = MathMaxFloat(w, (float)minimum.w);
    h = MathMaxFloat(h, (float)minimum.h);

    float x = 0;
    float y = 0;
    // Without the form flag the placement gives the corner. With it but no control the frame stays
    // at 0, 0, the bottom left of the client.
    if (!(placement.flags & FRAME_PLACE_FORM)) {
        x = P.x0;
        y = P.y0;
        // Anchored at the top with no height of its own: grows downward from the anchor.
        if ((placement.flags & FRAME_PLACE_TOP) && Height(P) == 0)
            y = P.y0 - h;
    }
    else if (FrameFormHasControl(frame)) {
        // Form positions count down from the top in whole units, so the offset is measured from
        // the interface's top, and y is turned round below: H 300, pos.y 20 and h 50 give 230.
        const FramePointI offset = { MathRoundToInt(pc.x0), MathRoundToInt(ui.y1 - pc.y1) };
        const FramePointI pos = FrameFormGetPosition(frame, offset, ps, { MathRoundToInt(w), MathRoundToInt(h) });
        x = (float)pos.x;
        y = H - (float)pos.y - h;
    }

    FrameRectF rect;
    // Compared with the full mask, which may hold several bits: all must be set. Such a frame is
    // centred on the interface and ignores x, y and the parent's scroll offset.
    if ((frame->styles & FRAME_STYLE_CENTERED) == FRAME_STYLE_CENTERED) {
        rect.x0 = Width(ui) / 2 - w / 2;
        rect.y0 = Height(ui) / 2 - h / 2;
    }
    else {
        rect.x0 = pc.x0 + parent->rect.scrollX + x;
        rect.y0 = pc.y0 + parent->rect.scrollY + y;
    }
    rect.x1 = rect.x0 + w;
    rect.y1 = rect.y0 + h;
    Order(&rect);
    return rect;
}

// A popup comes back onto the interface whole when it fits.
void KeepOnInterface (FrameRectF * rect) {
    // Shifting comes first and keeps the size: on 800 units, 750..850 becomes 700..800. What is
    // too long is cut afterwards: 50..950 shifts to -100..800 and ends as 0..800.
    const FrameRectF ui = InterfaceRect();
    if (rect->x0 < 0) {
        rect->x1 -= rect->x0;
        rect->x0 = 0;
    }
    else if (rect->x1 > ui.x1) {
        rect->x0 -= rect->x1 - ui.x1;
        rect->x1 = ui.x1;
    }
    if (rect->y0 < 0) {
        rect->y1 -= rect->y0;
        rect->y0 = 0;
    }
    else if (rect->y1 > ui.y1) {
        rect->y0 -= rect->y1 - ui.y1;
        rect->y1 = ui.y1;
    }
    rect->x0 = MathMaxFloat(rect->x0, 0);
    rect->y0 = MathMaxFloat(rect->y0, 0);
    rect->x1 = MathMinFloat(rect->x1, ui.x1);
    rect->y1 = MathMinFloat(rect->y1, ui.y1);
}

bool Overlap (const FrameRectF & a, const FrameRectF & b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// Stores a computed outer rectangle and everything that follows from it.
void Apply (Frame * frame, FrameRectF rect) {
    ASSERT(RectIsValid(rect));
    const FrameId id = frame->msg.m_id;
    FrameRectPart & part = frame->rect;
    if (frame->styles & FRAME_STYLE_POPUP)
        KeepOnInterface(&rect);

    // Compared with the stored rectangle, not the last computed one: a change under 0.1 on all
    // edges is dropped, but slow drift adds up until it counts.
    const bool outerSame = FrameRectNear(rect, part.outer);
    bool outerResized = false;
    if (!outerSame) {
        outerResized = !Near(Width(rect), Width(part.outer)) || !Near(Height(rect), Height(part.outer));
        part.outer = rect;
    }

    const bool clipped = !Overlap(part.outer, FrameRectGetVisibleClip(frame));
    if (clipped != (frame->state.Test(FRAME_STATE_CLIPPED) != 0))
        FrameStateChange(frame, clipped ? FRAME_STATE_CLIPPED : 0, clipped ? 0 : FRAME_STATE_CLIPPED, 0);

    const FrameRectF insets = FrameRectGetInsets(frame);
    if (!IsLive(id))
        return;
    FrameRectF client = { part.outer.x0 + insets.x0, part.outer.y0 + insets.y0,
                          part.outer.x1 - insets.x1, part.outer.y1 - insets.y1 };
    // Insets larger than the frame leave an empty client rather than a reversed one.
    Order(&client);
    const bool clientSame = FrameRectNear(client, part.client);
    bool clientResized = false;
    if (!clientSame) {
        clientResized = !Near(Width(client), Width(part.client)) || !Near(Height(client), Height(part.client));
        part.client = client;
    }

    const Frame * parent = FrameRelationGetParent(frame);
    FrameRectF clip;
    // A frame cuts its children to its client only with the style or once it was scrolled;
    // otherwise they may reach outside it. The intersection comes out reversed when the client
    // lies beyond the parent's clip, which Order turns into an empty clip.
    if (parent && ((frame->styles & FRAME_STYLE_CLIP_CHILDREN) || frame->state.Test(FRAME_STATE_SCROLLED))) {
        const FrameRectF & pclip = parent->rect.clip;
        clip = { MathMaxFloat(part.client.x0, pclip.x0), MathMaxFloat(part.client.y0, pclip.y0),
                 MathMinFloat(part.client.x1, pclip.x1), MathMinFloat(part.client.y1, pclip.y1) };
    }
    else if (!parent || (frame->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)))
        clip = InterfaceRect();
    else
        clip = parent->rect.clip;
    Order(&clip);
    const bool clipSame = FrameRectNear(clip, part.clip);
    part.clip = clip;

    if (s_contentHook) {
        if (!outerSame)
            s_contentHook(frame, outerResized ? 2 : 3);
        if (!clientSame || !clipSame)
            s_contentHook(frame, clientResized ? 0 : 1);
    }
    if (!clientSame || !clipSame)
        QueueChildren(frame);

    // Pending is cleared before the send, so a handler that queues the frame by force gets another
    // layout instead of having its request wiped out.
    if (clientResized || frame->state.Test(FRAME_STATE_LAYOUT_PENDING)) {
        FrameStateChange(frame, 0, FRAME_STATE_LAYOUT_PENDING, 0);
        // The outer rectangle is given from the client's corner: an inset of 5 on the left makes
        // its x0 -5.
        FrameMsgLayout layout = { Width(part.client), Height(part.client),
            { part.outer.x0 - part.client.x0, part.outer.y0 - part.client.y0,
              part.outer.x1 - part.client.x0, part.outer.y1 - part.client.y0 } };
        FrameMsgSend(frame, FRAME_MSG_LAYOUT, &layout, nullptr);
        if (!IsLive(id))
            return;
    }
    // A child not laid out yet gets FRAME_MSG_PLACED even when nothing moved, so that it hears of
    // its place at least once. The state is set later, by FrameLayoutUpdate.
    if (outerSame && frame->state.Test(FRAME_STATE_LAID_OUT))
        return;
    if (parent) {
        const FrameRectF & pc = parent->rect.client;
        FrameMsgPlaced placed = { part.outer.x0 - pc.x0, part.outer.y0 - pc.y0, Width(part.outer), Height(part.outer),
            Width(pc), Height(pc) };
        FrameMsgSend(frame, FRAME_MSG_PLACED, &placed, nullptr);
    }
}

// Zeroed rectangles make the next computation see a change, and clearing the laid-out state brings
// back the first placed message. The frame is queued ahead of its children, which are passed over
// while their parent is not laid out.
void Reset (Frame * frame) {
    FrameRectPart & part = frame->rect;
    if (frame->state.Test(FRAME_STATE_LAID_OUT))
        FrameStateChange(frame, 0, FRAME_STATE_LAID_OUT, 0);
    part.client = part.clip = part.outer = FrameRectF{ 0, 0, 0, 0 };
    FrameRectQueue(frame, false);
    for (Frame * child = FrameRelationGet(frame, FRAME_REL_CHILD_FIRST, nullptr); child;
        child = FrameRelationGet(frame, FRAME_REL_CHILD_NEXT, child))
        Reset(child);
}

} // namespace

// There is one hook at a time; the previous one is returned so that the caller can call or restore
// it.
FrameRectChangeHook FrameRectSetContentHook (FrameRectChangeHook hook) {
    FrameRectChangeHook previous = s_contentHook;
    s_contentHook = hook;
    return previous;
}

//===========================================================================
// Life
//===========================================================================
void FrameRectInit (Frame * frame) {
    FrameRectQueue(frame, false);
}

void FrameRectChainChanged (Frame * frame) {
    InvalidateParent(frame);
}

void FrameRectDestroy (Frame * frame) {
    // A parent going down with its children lays out nothing more.
    const Frame * parent = FrameRelationGetParent(frame);
    if (parent && !parent->state.Test(FRAME_STATE_DESTROYING))
        InvalidateParent(frame);
    // Comes last, because messages sent by the parent's invalidation could queue the frame again,
    // and the pass must not meet a destroyed one.
    frame->rect.queueLink.Unlink();
}

//===========================================================================
// Placement
//===========================================================================
FrameRectF FrameRectPlace (const FramePlacement & placement, float width, float height) {
    const uint32_t f = placement.flags;
    FrameRectF r;
    PlaceAxis((f & FRAME_PLACE_LEFT) != 0, (f & FRAME_PLACE_RIGHT) != 0, placement.a, placement.c, width, &r.x0, &r.x1);
    PlaceAxis((f & FRAME_PLACE_BOTTOM) != 0, (f & FRAME_PLACE_TOP) != 0, placement.b, placement.d, height, &r.y0, &r.y1);
    Order(&r);
    return r;
}

// Position and size are turned into distances for the given anchors against the parent's client as
// it is now; with those anchors the frame then follows when the parent is resized. The root has no
// parent to be placed in and is left alone.
void FrameRectSetAnchored (Frame * frame, const FramePointF & position, const FrameSizeF & size, uint32_t flags) {
    const Frame * parent = FrameRelationGetParent(frame);
    if (!parent)
        return;
    const FrameSizeF space = ClientSize(parent);
    FramePlacement & p = frame->rect.placement;
    p.flags = flags;
    AnchorAxis((flags & FRAME_PLACE_LEFT) != 0, (flags & FRAME_PLACE_RIGHT) != 0, position.x, size.w, space.w, &p.a, &p.c);
    AnchorAxis((flags & FRAME_PLACE_BOTTOM) != 0, (flags & FRAME_PLACE_TOP) != 0, position.y, size.h, space.h, &p.b, &p.d);
    FrameRectQueue(frame, false);
}

// Keeps the placed length but not the anchoring: a stretched axis becomes a fixed one at its
// present length, and a length of 0 stays 0, so it is measured as before.
void FrameRectMove (Frame * frame, const FramePointF & position) {
    const FrameSizeF size = PlacedSize(frame);
    frame->rect.placement = { FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM, position.x, position.y,
        position.x + size.w, position.y + size.h };
    FrameRectQueue(frame, false);
}

void FrameRectMoveFromTop (Frame * frame, const FramePointF & position) {
    const FrameSizeF size = PlacedSize(frame);
    // These are distances from the top: y 40 and height 100 give b 140 and d 40, which in a client
    // 300 high is 160..260.
    frame->rect.placement = { FRAME_PLACE_LEFT | FRAME_PLACE_TOP, position.x, position.y + size.h,
        position.x + size.w, position.y };
    FrameRectQueue(frame, false);
}

void FrameRectSetPlacement (Frame * frame, const FramePlacement & placement) {
    frame->rect.placement = placement;
    FrameRectQueue(frame, false);
}

void FrameRectSetWidth (Frame * frame, float width) {
    if (ResizeWidth(frame, width))
        FrameRectQueue(frame, false);
}

void FrameRectSetHeight (Frame * frame, float height) {
    if (ResizeHeight(frame, height))
        FrameRectQueue(frame, false);
}

void FrameRectSetSize (Frame * frame, const FrameSizeF & size) {
    // Both are called before the test: in a single || expression a resized width would leave the
    // height as it was.
    const bool width = ResizeWidth(frame, size.w);
    const bool height = ResizeHeight(frame, size.h);
    if (width || height)
        FrameRectQueue(frame, false);
}

void FrameRectSetMaxSize (Frame * frame, int32_t width, int32_t height) {
    FrameRectPart & part = frame->rect;
    if (part.maxW == (int16_t)width && part.maxH == (int16_t)height)
        return;
    part.maxW = (int16_t)width;
    part.maxH = (int16_t)height;
    FrameRectQueue(frame, false);
}

void FrameRectSetMinSize (Frame * frame, int32_t width, int32_t height) {
    FrameRectPart & part = frame->rect;
    if (part.minW == (int16_t)width && part.minH == (int16_t)height)
        return;
    part.minW = (int16_t)width;
    part.minH = (int16_t)height;
    FrameRectQueue(frame, false);
}

// The first call marks the frame as scrolled, even for an offset of 0, and from then on Apply
// clips its children to its client; that is why the frame itself is queued once. Later offsets
// move only the children, whose Compute adds scrollX and scrollY.
void FrameRectSetScrollOffset (Frame * frame, const FramePointF & offset) {
    FrameRectPart & part = frame->rect;
    const int16_t x = (int16_t)MathRoundToInt(offset.x);
    const int16_t y = (int16_t)MathRoundToInt(offset.y);
    const bool scrolled = frame->state.Test(FRAME_STATE_SCROLLED) != 0;
    if (scrolled && part.scrollX == x && part.scrollY == y)
        return;
    part.scrollX = x;
    part.scrollY = y;
    if (!scrolled) {
        FrameStateChange(frame, FRAME_STATE_SCROLLED, 0, 0);
        FrameRectQueue(frame, false);
    }
    QueueChildren(frame);
}

// With force the next computation sends FRAME_MSG_LAYOUT whatever the client size; otherwise only
// a change of size or an earlier pending request does.
void FrameRectQueue (Frame * frame, bool force) {
    if (force && !frame->state.Test(FRAME_STATE_LAYOUT_PENDING))
        FrameStateChange(frame, FRAME_STATE_LAYOUT_PENDING, 0, 0);
    s_queue.LinkTail(frame);
}

// The parent's share goes first, then the frame's own notice; either may destroy the frame, so its
// id is checked after each.
void FrameRectInvalidate (Frame * frame) {
    const FrameId id = frame->msg.m_id;
    InvalidateParent(frame);
    if (!IsLive(id))
        return;
    FrameMsgNotify(frame, FRAME_NOTIFY_RECT, 0, 0);
    if (!IsLive(id))
        return;
    // A frame whose size comes from measuring may have a new one.
    const FrameSizeF placed = PlacedSize(frame);
    const FrameSizeI form = FrameFormGetSize(frame, { 0, 0 });
    if ((placed.w == 0 && form.w == 0) || (placed.h == 0 && form.h == 0))
        FrameRectQueue(frame, false);
}

//===========================================================================
// Queries
//===========================================================================
FramePointF FrameRectGetPosition (const Frame * frame) {
    const Frame * parent = FrameRelationGetParent(frame);
    if (!parent)
        return { 0, 0 };
    return { frame->rect.outer.x0 - parent->rect.client.x0, frame->rect.outer.y0 - parent->rect.client.y0 };
}

FramePointF FrameRectGetPositionFromTop (const Frame * frame) {
    const Frame * parent = FrameRelationGetParent(frame);
    if (!parent)
        return { 0, 0 };
    return { frame->rect.outer.x0 - parent->rect.client.x0, parent->rect.client.y1 - frame->rect.outer.y1 };
}

// Stays at 0 on all sides when the frame does not answer. The message may destroy the frame, so
// callers check its id before using it.
FrameRectF FrameRectGetInsets (Frame * frame) {
    FrameRectF insets = { 0, 0, 0, 0 };
    FrameMsgSend(frame, FRAME_MSG_INSETS, nullptr, &insets);
    return insets;
}

// What may be seen of the frame itself, as opposed to its own clip, which bounds its children.
// Popups and overlays are not cut by their parent here.
FrameRectF FrameRectGetVisibleClip (const Frame * frame) {
    const Frame * parent = FrameRelationGetParent(frame);
    if (parent && !(frame->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)))
        return FrameRectSnapOutward(parent->rect.clip);
    return InterfaceRect();
}

FrameRectF FrameRectGetClipSnapped (const Frame * frame) {
    return FrameRectSnapOutward(frame->rect.clip);
}

FrameSizeI FrameRectGetMinSize (const Frame * frame) {
    const FrameRectPart & part = frame->rect;
    FrameSizeI size = { part.minW, part.minH };
    // An axis of 0 is not set and takes the form control's limit; the other keeps its own value.
    if (size.w && size.h)
        return size;
    const FrameSizeI limit = FrameFormGetLimit(frame);
    if (!size.w)
        size.w = limit.w;
    if (!size.h)
        size.h = limit.h;
    return size;
}

FrameSizeF FrameRectMeasure (Frame * frame, const FrameSizeF & maximum) {
    const FrameId id = frame->msg.m_id;
    const FrameSizeI minimum = FrameRectGetMinSize(frame);
    // 0 or less means no bound, as FrameGetSize passes it. A bound below the minimum is raised,
    // since Compute gives the frame that much anyway.
    float mw = maximum.w <= 0 ? FRAME_UNBOUNDED : maximum.w;
    float mh = maximum.h <= 0 ? FRAME_UNBOUNDED : maximum.h;
    mw = MathMaxFloat(mw, (float)minimum.w);
    mh = MathMaxFloat(mh, (float)minimum.h);

    const FrameRectF insets = FrameRectGetInsets(frame);
    if (!IsLive(id))
        return { 0, 0 };
    // The frame is asked about its client, so insets are taken off here and added back at the end:
    // a bound of 200 with 5 on each side offers 190, and an answer of 120 returns 130.
    const float aw = MathMaxFloat(mw - insets.x0 - insets.x1, 0);
    const float ah = MathMaxFloat(mh - insets.y0 - insets.y1, 0);
    FrameSizeF answer = { 0, 0 };
    FrameMsgMeasure measure = { aw, ah, &answer };
    FrameMsgSend(frame, FRAME_MSG_MEASURE, &measure, nullptr);
    if (!IsLive(id))
        return { 0, 0 };

    // Each axis keeps the first answer that is not 0: the frame's message, the form's design size
    // cut to the bound, the anchor extent, then the element extent. The last two are not asked
    // when both axes are known.
    const FrameSizeI design = FrameFormGetDesignSize(frame);
    if (answer.w == 0)
        answer.w = MathMinFloat(aw, (float)design.w);
    if (answer.h == 0)
        answer.h = MathMinFloat(ah, (float)design.h);
    if (answer.w == 0 || answer.h == 0) {
        const FrameSizeF extent = FrameAnchorExtent(frame, { aw, ah });
        if (answer.w == 0)
            answer.w = extent.w;
        if (answer.h == 0)
            answer.h = extent.h;
    }
    if ((answer.w == 0 || answer.h == 0) && IsLive(id)) {
        const FrameSizeF extent = FrameLayoutElementsExtent(frame, { aw, ah });
        if (answer.w == 0)
            answer.w = extent.w;
        if (answer.h == 0)
            answer.h = extent.h;
    }
    return { answer.w + insets.x0 + insets.x1, answer.h + insets.y0 + insets.y1 };
}

//===========================================================================
// Conversions
//===========================================================================
FramePointF FrameRectLocalToScreen (const Frame * frame, const FramePointF & point) {
    return { point.x + frame->rect.client.x0, point.y + frame->rect.client.y0 };
}

FramePointF FrameRectScreenToLocal (const Frame * frame, const FramePointF & point) {
    return { point.x - frame->rect.client.x0, point.y - frame->rect.client.y0 };
}

// -1 is the low edge and 1 the high one: 0.5 in a client 400 wide is 300.
FramePointF FrameRectNormalizedToLocal (const Frame * frame, const FramePointF & point) {
    const FrameSizeF size = ClientSize(frame);
    return { (point.x + 1) / 2 * size.w, (point.y + 1) / 2 * size.h };
}

// An empty client has no scale, so the answer is 0, the centre, instead of a division by zero.
FramePointF FrameRectLocalToNormalized (const Frame * frame, const FramePointF & point) {
    const FrameSizeF size = ClientSize(frame);
    return { size.w ? point.x / size.w * 2 - 1 : 0, size.h ? point.y / size.h * 2 - 1 : 0 };
}

//===========================================================================
// Drawing
//===========================================================================
void FrameRectSetProjection (const FrameRectF & rect) {
    // Both transforms are reset before the test, so an empty rectangle leaves identities and not
    // those of an earlier frame.
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    const float w = Width(rect);
    const float h = Height(rect);
    if (w <= 0 || h <= 0)
        return;
    // The whole scale, depth included, is by the near plane's depth: the view puts the
    // client at camera depth 1, which then lies on the near plane, x / w and y / w
    // spanning the rectangle at -1..1.
    MathVec3 origin;
    GrTransformUnproject(&origin, 0, 0, 0);
    // 2 / w makes the width span 2: for x 100..500 the centre 300 goes to 0, and 500 to 200 * 2 /
    // 400 = 1, before the factor origin.z.
    const float sx = 2 / w * origin.z;
    const float sy = 2 / h * origin.z;
    // The last built applies first: scale, then move the centre to the origin.
    GrTransformTranslate(GR_TRANSFORM_PROJECTION, { -(rect.x0 + rect.x1) / 2 * sx, -(rect.y0 + rect.y1) / 2 * sy, 0 });
    GrTransformScaleVector(GR_TRANSFORM_PROJECTION, { sx, sy, origin.z });
}

// Content models are built in the frame's own coordinates (the render record's frame
// rectangle from 0, 0, its client rectangle inset from there): the view moves to the
// frame's corner, not the client's, so insets stay where the frame procedure put them.
static void TranslateViewToFrame (const Frame * frame) {
    const FrameRectF outer = FrameRectOuterPixelAligned(frame);
    GrTransformTranslate(GR_TRANSFORM_VIEW, { outer.x0, outer.y0, 1 });
}

void FrameRectDrawSetup (const Frame * frame) {
    FrameRectSetProjection(FrameRectGetClipSnapped(frame));
    TranslateViewToFrame(frame);
}

// For what lies outside the client, such as borders: the frame's own clip can be cut down to its
// client, while this one is the parent's.
void FrameRectDrawSetupParentClip (const Frame * frame) {
    FrameRectSetProjection(FrameRectGetVisibleClip(frame));
    TranslateViewToFrame(frame);
}

void FrameRectSetCamera (const Frame * frame, float fov, float zFar, uint32_t type) {
    ASSERT(type < GR_PERSPECTIVE_TYPES);
    const FrameRectF & clip = frame->rect.clip;
    // Leaves the transforms as they are; a height of 0 would divide by zero in the aspect ratio
    // below.
    if (Width(clip) <= 0 || Height(clip) <= 0)
        return;
    // Fields of view are given as fitted to a 4:3 screen.
    if (type)
        fov = GrTransformConvertFieldOfView(fov, 1.3333334f, GR_PERSPECTIVE_FIT, (EGrPerspectiveType)type);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, fov, zFar, Width(clip) / Height(clip), (EGrPerspectiveType)type);
}

static bool Inside (const FrameRectF & r, const FramePointF & p) {
    // High edges are excluded, so a point on the edge two frames share belongs to one of them.
    return r.x0 <= p.x && p.x < r.x1 && r.y0 <= p.y && p.y < r.y1;
}

bool FrameRectInVisibleClip (const Frame * frame, const FramePointF & point) {
    return Inside(FrameRectGetVisibleClip(frame), point);
}

uint32_t FrameRectHitTest (Frame * frame, const FramePointF & point) {
    if (!FrameRectInVisibleClip(frame, point))
        return 0;
    const FrameId id = frame->msg.m_id;
    const FrameRectF & outer = frame->rect.outer;
    // The frame gets 1 or 0 as a start and may overrule it. It is asked even for a point outside
    // its outer rectangle, provided the clip holds it, so it can claim more than its rectangle.
    uint32_t answer = Inside(outer, point) ? 1 : 0;
    FrameMsgHit hit = { point.x - outer.x0, point.y - outer.y0, Width(outer), Height(outer), &answer };
    FrameMsgSend(frame, FRAME_MSG_HIT_FRAME, &hit, nullptr);
    // Only a plain 1 goes on to the client question; 0 or another element is final.
    if (answer != 1 || !IsLive(id))
        return answer;
    const FrameRectF & client = frame->rect.client;
    hit = { point.x - client.x0, point.y - client.y0, Width(client), Height(client), &answer };
    FrameMsgSend(frame, FRAME_MSG_HIT_CLIENT, &hit, nullptr);
    return answer;
}

//===========================================================================
// The layout pass
//===========================================================================
void FrameLayoutUpdate () {
    // Frames queued while computing are handled in this same pass, so it ends only when nothing
    // queues any more: a layout handler that queues its own frame by force each time would keep it
    // running.
    while (Frame * frame = s_queue.Head()) {
        // Unlinked before it is computed, so that a message handler can queue it again.
        s_queue.Unlink(frame);
        // Its parent's first computation queues it again.
        const Frame * parent = FrameRelationGetParent(frame);
        if (parent && !parent->state.Test(FRAME_STATE_LAID_OUT))
            continue;
        const FrameId id = frame->msg.m_id;
        const FrameRectF rect = Compute(frame);
        if (!IsLive(id))
            continue;
        Apply(frame, rect);
        if (!IsLive(id))
            continue;
        // Runs on each computation, even if the client kept its size, and after FRAME_MSG_LAYOUT,
        // so it sees what that handler changed.
        FrameAnchorArrange(frame, ClientSize(frame));
        if (IsLive(id))
            FrameLayoutElementsArrange(frame, ClientSize(frame));
        // Comes last because Apply reads its absence as the first computation. Children queued by
        // Apply wait in the queue until this frame is done and find it set.
        if (IsLive(id) && !frame->state.Test(FRAME_STATE_LAID_OUT))
            FrameStateChange(frame, FRAME_STATE_LAID_OUT, 0, 0);
    }
}

void FrameRectResetTree (Frame * frame) {
    Reset(frame);
}

void FrameRectResetAll () {
    Reset(FrameGetRoot());
}

//===========================================================================
// Snapping
//===========================================================================
FrameRectF FrameRectSnapOutward (const FrameRectF & rect) {
    // Low edges go down and high edges up, so nothing visible is cut off, except that an edge
    // within the slack of a grid line keeps to it: at scale 1, 10.5..20.5 becomes 10..21 and
    // 10.995..20.005 becomes 11..20.
    const float g = FrameGetPixelScale();
    return { MathFloor(rect.x0 / g + FRAME_SNAP_SLACK) * g, MathFloor(rect.y0 / g + FRAME_SNAP_SLACK) * g,
             MathCeil(rect.x1 / g - FRAME_SNAP_SLACK) * g, MathCeil(rect.y1 / g - FRAME_SNAP_SLACK) * g };
}

FrameRectF FrameRectOuterPixelAligned (const Frame * frame) {
    // Moves the rectangle without resizing it, both edges by the shift of the low one: at scale 1,
    // 10.4..30.6 becomes 10..30.2.
    const float g = FrameGetPixelScale();
    const FrameRectF & c = frame->rect.outer;
    const float dx = MathRound(c.x0 / g) * g - c.x0;
    const float dy = MathRound(c.y0 / g) * g - c.y0;
    return { c.x0 + dx, c.y0 + dy, c.x1 + dx, c.y1 + dy };
}

bool FramePointNear (const FramePointF & a, const FramePointF & b) {
    return Near(a.x, b.x) && Near(a.y, b.y);
}

bool FrameRectNear (const FrameRectF & a, const FrameRectF & b) {
    return Near(a.x0, b.x0) && Near(a.y0, b.y0) && Near(a.x1, b.x1) && Near(a.y1, b.y1);
}
