// Anchor lists: records that place a frame's children in the corners, edges and centre
// of its client area or next to a child placed before, and the measure of what they
// need. A run places every record in list order into a state that keeps nine region
// rectangles (each grows around the children placed in it) and every placed child.
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/mathutil.h"
#include "engine/frame/frame_local.h"

namespace {

// Any of these flags, joined with FRAME_ANCHOR_CONTAINER, is what makes ExtentAdjust widen the
// measured extent.
const uint32_t FRAME_ANCHOR_BESIDE  = FRAME_ANCHOR_ABOVE | FRAME_ANCHOR_RIGHT_OF | FRAME_ANCHOR_LEFT_OF | FRAME_ANCHOR_BELOW;
// With none of these flags m_pair1 is the child's fixed size, and a zero in it leaves that side to
// be filled, copied from the sibling or measured. With any of them m_pair1 is a limit or an offset
// instead.
const uint32_t FRAME_ANCHOR_PAIR_ANY = FRAME_ANCHOR_PAIR_MAX | FRAME_ANCHOR_PAIR_MIN | FRAME_ANCHOR_PAIR_OFFSET;
const unsigned FRAME_ANCHOR_REGIONS = 9;

// Regions: 0 bottom centre, 1 bottom left, 2 bottom right, 3 centre, 4 middle left,
// 5 middle right, 6 top centre, 7 top left, 8 top right.
struct FrameAnchorState {
    FrameAnchorState (const FrameSizeF & size);
    float              W, H;
    // Indexed by row * 3 + column, with the rows counted upward from the bottom and the columns in
    // the order centre, left, right. FrameAnchorRegion and the constructor must agree on this.
    FrameRectF         regions[FRAME_ANCHOR_REGIONS];
    TArray<uint32_t>   codes;           // every child placed so far, in order
    TArray<FrameRectF> rects;
    // The word whose region took the child in. Runs parallel to codes and rects: one index names
    // the same child in all three arrays, so they must grow together.
    TArray<uint32_t>   anchorFlags;
};

FrameAnchorState::FrameAnchorState (const FrameSizeF & size) : W(size.w), H(size.h) {
    const float xs[3] = { W / 2, 0, W };        // centre, left, right
    const float ys[3] = { 0, H / 2, H };        // bottom, middle, top
    for (unsigned region = 0; region < FRAME_ANCHOR_REGIONS; ++region) {
        const float x = xs[region % 3];
        const float y = ys[region / 3];
        // Each region starts as a point on its own anchor, so later growth by minimum and maximum
        // always includes that anchor. At 800 by 600, region 5 starts at (800, 300). A region that
        // stays a point has no area and is not counted.
        regions[region] = { x, y, x, y };
    }
    codes.SetGrowth(64);
    rects.SetGrowth(64);
    anchorFlags.SetGrowth(16);
}

// Bottom wins over top and left over right; a word with none of them falls to the centre. Top with
// left gives row 2 and column 1, so 2 * 3 + 1 = 7, and a word of 0 gives 3.
unsigned FrameAnchorRegion (uint32_t flags) {
    const unsigned row = (flags & FRAME_ANCHOR_BOTTOM) ? 0 : (flags & FRAME_ANCHOR_TOP) ? 2 : 1;
    const unsigned column = (flags & FRAME_ANCHOR_LEFT) ? 1 : (flags & FRAME_ANCHOR_RIGHT) ? 2 : 0;
    return row * 3 + column;
}

// The region group of a word: its column across the whole height and its row across
// the whole width, as far as the regions have grown.
FrameRectF FrameAnchorRegionRect (const FrameAnchorState & state, uint32_t flags) {
    const FrameRectF * r = state.regions;
    FrameRectF group;
    if (flags & FRAME_ANCHOR_LEFT) {
        group.x0 = 0;
        // A region that is still empty adds only its starting point, here x = 0, so it never
        // pushes the group's edge outward.
        group.x1 = MathMaxFloat(MathMaxFloat(r[1].x1, r[4].x1), r[7].x1);
    }
    else if (flags & FRAME_ANCHOR_RIGHT) {
        group.x0 = MathMinFloat(MathMinFloat(r[2].x0, r[5].x0), r[8].x0);
        group.x1 = state.W;
    }
    else {
        group.x0 = MathMinFloat(MathMinFloat(r[0].x0, r[3].x0), r[6].x0);
        group.x1 = MathMaxFloat(MathMaxFloat(r[0].x1, r[3].x1), r[6].x1);
    }
    if (flags & FRAME_ANCHOR_BOTTOM) {
        group.y0 = 0;
        group.y1 = MathMaxFloat(MathMaxFloat(r[0].y1, r[1].y1), r[2].y1);
    }
    else if (flags & FRAME_ANCHOR_TOP) {
        group.y0 = MathMinFloat(MathMinFloat(r[6].y0, r[7].y0), r[8].y0);
        group.y1 = state.H;
    }
    else {
        group.y0 = MathMinFloat(MathMinFloat(r[3].y0, r[4].y0), r[5].y0);
        group.y1 = MathMaxFloat(MathMaxFloat(r[3].y1, r[4].y1), r[5].y1);
    }
    return group;
}

// A region without area on either axis takes no part in a sum and brings no spacing with it.
bool RegionCounts (const FrameRectF & r) {
    return r.x0 < r.x1 && r.y0 < r.y1;
}

// Extents of a region: the centre column and the middle row count twice their larger
// distance from the middle, as they grow both ways.
float RegionWidth (const FrameAnchorState & state, unsigned region) {
    const FrameRectF & r = state.regions[region];
    // With W = 800 and a region from 350 to 500, the distances from 400 are 50 and 100, so the
    // width counts as 200, not 150. A centred region needs that much to keep its farther side
    // inside.
    if (region % 3 == 0)
        return 2 * MathMaxFloat(r.x1 - state.W / 2, state.W / 2 - r.x0);
    return r.x1 - r.x0;
}

float RegionHeight (const FrameAnchorState & state, unsigned region) {
    const FrameRectF & r = state.regions[region];
    if (region / 3 == 1)
        return 2 * MathMaxFloat(r.y1 - state.H / 2, state.H / 2 - r.y0);
    return r.y1 - r.y0;
}

// The extent of a row or column: first and last are the outer regions, middle between.
float FrameAnchorSumRegions (const FrameAnchorState & state, const unsigned triple[3], bool horizontal, float spacing) {
    float extents[3];
    bool counts[3];
    for (unsigned i = 0; i < 3; ++i) {
        counts[i] = RegionCounts(state.regions[triple[i]]);
        extents[i] = horizontal ? RegionWidth(state, triple[i]) : RegionHeight(state, triple[i]);
    }
    // Each true flag adds one, so n is the number of outer regions that count; the middle one is
    // added below.
    unsigned n = counts[0] + counts[2];
    float outer0 = counts[0] ? extents[0] : 0;
    float outer2 = counts[2] ? extents[2] : 0;
    float total;
    if (!counts[1])
        total = outer0 + outer2;
    else {
        // The middle region stays centred, so both sides must be as wide as the larger outer one.
        // Outer widths of 100 and 60 around a middle of 200 with spacing 10 need 200 + 2 * 100 + 2
        // * 10 = 420; without the middle they need 100 + 60 + 10 = 170.
        total = extents[1] + 2 * MathMaxFloat(outer0, outer2);
        ++n;
    }
    if (n > 1)
        total += (float)(n - 1) * spacing;
    return total;
}

// The flags of one axis: beside the sibling after it (right of, above) or before it,
// aligned with its low edge (left, bottom) or high edge (right, top).
struct FrameAnchorAxis {
    uint32_t after, before, low, high;
};
const FrameAnchorAxis FRAME_ANCHOR_AXIS_X = { FRAME_ANCHOR_RIGHT_OF, FRAME_ANCHOR_LEFT_OF, FRAME_ANCHOR_LEFT, FRAME_ANCHOR_RIGHT };
const FrameAnchorAxis FRAME_ANCHOR_AXIS_Y = { FRAME_ANCHOR_ABOVE, FRAME_ANCHOR_BELOW, FRAME_ANCHOR_BOTTOM, FRAME_ANCHOR_TOP };

// The room a child placed relative to the sibling [s0, s1] has on one axis.
float AvailableBeside (const FrameAnchorAxis & axis, uint32_t flags, float s0, float s1, float offset, float size, float e) {
    const float centre = (s0 + s1) / 2;
    if (flags & axis.after)
        return size - s1 - offset - e;
    if (flags & axis.before)
        return s0 + offset - e;
    if (flags & axis.low)
        return size - s0 - offset;
    // A child centred on the sibling grows both ways, so the nearer container edge limits it. With
    // a centre at 200, no offset and a size of 800 the room is 2 * min(200, 600) = 400.
    if (flags & FRAME_ANCHOR_CENTER)
        return 2 * MathMinFloat(centre + offset, size - centre - offset);
    if (flags & axis.high)
        return s1 + offset;
    return size;
}

// The low edge of a child of length len placed relative to the sibling [s0, s1]; F is the
// anchor word it takes over, which aligns it in the container when nothing else does.
float PlaceBeside (const FrameAnchorAxis & axis, uint32_t flags, uint32_t F, float s0, float s1, float len, float size, float e) {
    if (flags & axis.after)
        return s1 + e;
    if (flags & axis.before)
        return s0 - len - e;
    if (flags & axis.low)
        return s0;
    if (flags & FRAME_ANCHOR_CENTER)
        return (s0 + s1) / 2 - len / 2;
    if (flags & axis.high)
        return s1 - len;
    if (F & axis.low)
        return 0;
    if (F & axis.high)
        return size - len;
    return (size - len) / 2;
}

int FindPlaced (const FrameAnchorState & state, uint32_t code) {
    // Searches from the newest entry, so when a code was placed more than once the latest placing
    // is the one that counts.
    for (unsigned index = state.codes.Count(); index--; ) {
        if (state.codes[index] == code)
            return (int)index;
    }
    return -1;
}

} // namespace

// One record of an anchor list.
class CFrameAnchor {
public:
    CFrameAnchor (uint32_t code, uint32_t flags, uint32_t siblingCode, const FrameSizeF & pair1, const FrameSizeF & pair2)
        : m_code(code), m_flags(flags), m_siblingCode(siblingCode), m_pair1(pair1), m_pair2(pair2) {}
    virtual ~CFrameAnchor () {}
    virtual void Destroy () { delete this; }
    virtual void ExtentAdjust (const FrameAnchorState & state, FrameSizeF * extent) const;
    // False when the container died meanwhile.
    virtual bool Place (FrameAnchorState * state, Frame * frame, bool arrange) const;
    virtual bool IsCode (uint32_t code) const { return code == m_code; }

private:
    // The space the child may take, G wide and GH high, bounded by the pairs and the sibling.
    void ClampAvailable (const FrameRectF & S, float * G, float * GH) const;

    uint32_t   m_code;
    uint32_t   m_flags;
    uint32_t   m_siblingCode;
    // Its meaning follows the flags: a fixed size without pair flags, the offset under
    // FRAME_ANCHOR_PAIR_OFFSET, the minimum under FRAME_ANCHOR_PAIR_MIN, and the maximum under
    // FRAME_ANCHOR_PAIR_MAX alone.
    FrameSizeF m_pair1;
    // Read only when minimum and maximum are both set; it then holds the maximum.
    FrameSizeF m_pair2;
};

// The sibling's rectangle; under FRAME_ANCHOR_REGION_EDGE its edges on the stacking side are its region's.
static FrameRectF SiblingRect (const FrameAnchorState & state, int sibling, uint32_t flags) {
    FrameRectF S = state.rects[sibling];
    if (flags & FRAME_ANCHOR_REGION_EDGE) {
        const FrameRectF group = FrameAnchorRegionRect(state, state.anchorFlags[sibling]);
        if (flags & FRAME_ANCHOR_RIGHT_OF)
            S.x1 = group.x1;
        if (flags & FRAME_ANCHOR_LEFT_OF)
            S.x0 = group.x0;
        if (flags & FRAME_ANCHOR_ABOVE)
            S.y1 = group.y1;
        if (flags & FRAME_ANCHOR_BELOW)
            S.y0 = group.y0;
    }
    return S;
}

// Maximums are applied before minimums, so a minimum wins where they conflict: room of 500 with a
// maximum of 300 and a minimum of 400 ends as 400. A zero side in the maximum pair means no limit.
// The sibling limits act across the stacking direction, so a child right of its sibling is bound
// by the sibling's height.
void CFrameAnchor::ClampAvailable (const FrameRectF & S, float * G, float * GH) const {
    const uint32_t flags = m_flags;
    const bool stacksX = (flags & (FRAME_ANCHOR_RIGHT_OF | FRAME_ANCHOR_LEFT_OF)) != 0;
    const bool stacksY = (flags & (FRAME_ANCHOR_ABOVE | FRAME_ANCHOR_BELOW)) != 0;
    if (flags & FRAME_ANCHOR_PAIR_MAX) {
        const FrameSizeF & pair = (flags & FRAME_ANCHOR_PAIR_MIN) ? m_pair2 : m_pair1;
        if (pair.w)
            *G = MathMinFloat(*G, pair.w);
        if (pair.h)
            *GH = MathMinFloat(*GH, pair.h);
    }
    if (flags & FRAME_ANCHOR_SIBLING_MAX) {
        if (stacksX)
            *GH = MathMinFloat(*GH, S.y1 - S.y0);
        if (stacksY)
            *G = MathMinFloat(*G, S.x1 - S.x0);
    }
    if (flags & FRAME_ANCHOR_PAIR_MIN) {
        *G = MathMaxFloat(*G, m_pair1.w);
        *GH = MathMaxFloat(*GH, m_pair1.h);
    }
    if (flags & FRAME_ANCHOR_SIBLING_MIN) {
        if (stacksX)
            *GH = MathMaxFloat(*GH, S.y1 - S.y0);
        if (stacksY)
            *G = MathMaxFloat(*G, S.x1 - S.x0);
    }
}

// Settles the child's size, then its position, then records both in the state, and moves the real
// frame only when arrange is set. A record whose child is missing or skipped as hidden is still
// entered with zero size, so that later records can refer to it.
bool CFrameAnchor::Place (FrameAnchorState * state, Frame * frame, bool arrange) const {
    const uint32_t flags = m_flags;
    Frame * child = FrameRelationFindChild(frame, m_code);
    const bool floating = child && (child->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY));
    // Popups and overlays do not add to the container's extent. Leaving before the entry is added
    // also means that a following FRAME_ANCHOR_SIBLING_PREV names the child placed before this
    // one.
    if (!arrange && floating)
        return true;
    const float W = state->W;
    const float H = state->H;
    const float e = (flags & FRAME_ANCHOR_SPACED) ? FrameGetStyleTextHeight(0) : 0;
    const float dx = (flags & FRAME_ANCHOR_PAIR_OFFSET) ? m_pair1.w : 0;
    const float dy = (flags & FRAME_ANCHOR_PAIR_OFFSET) ? m_pair1.h : 0;

    // The cast comes before the subtraction, so an empty list gives -1, the same answer as a
    // failed search.
    const int sibling = m_siblingCode == FRAME_ANCHOR_SIBLING_PREV ? (int)state->codes.Count() - 1
                                                                   : FindPlaced(*state, m_siblingCode);
    const FrameRectF S = sibling >= 0 ? SiblingRect(*state, sibling, flags) : FrameRectF{ 0, 0, 0, 0 };
    // The sibling's size across the direction this record stacks in.
    const bool stacksX = (flags & (FRAME_ANCHOR_RIGHT_OF | FRAME_ANCHOR_LEFT_OF)) != 0;
    const bool stacksY = (flags & (FRAME_ANCHOR_ABOVE | FRAME_ANCHOR_BELOW)) != 0;

    float w = 0;
    float h = 0;
    const bool skip = !child || ((flags & FRAME_ANCHOR_SKIP_HIDDEN) && child->state.Test(FRAME_STATE_INVISIBLE));
    if (!skip) {
        if (!(flags & FRAME_ANCHOR_PAIR_ANY)) {
            w = m_pair1.w;
            h = m_pair1.h;
        }
        float G = W;
        float GH = H;
        if (floating)
            G = GH = 1;
        else if (!(flags & FRAME_ANCHOR_CONTAINER)) {
            G = AvailableBeside(FRAME_ANCHOR_AXIS_X, flags, S.x0, S.x1, dx, W, e);
            GH = AvailableBeside(FRAME_ANCHOR_AXIS_Y, flags, S.y0, S.y1, dy, H, e);
            // A negative offset can give more room than the container has: with W = 800, a sibling
            // ending at 0 and an offset of -50, the room would be 850.
            G = MathMinFloat(G, W);
            GH = MathMinFloat(GH, H);
        }
        // Filling is left out of a measuring run, where the child's own size counts instead of all
        // the room offered. It reads the room before ClampAvailable, so the maximums do not narrow
        // a filled side.
        if (arrange) {
            if (flags & FRAME_ANCHOR_FILL_W)
                w = G;
            if (flags & FRAME_ANCHOR_FILL_H)
                h = GH;
        }
        ClampAvailable(S, &G, &GH);
        if (flags & FRAME_ANCHOR_SIBLING_SIZE) {
            if (stacksX)
                h = S.y1 - S.y0;
            if (stacksY)
                w = S.x1 - S.x0;
        }
        // Zero marks a side that nothing has decided yet. Only such a side takes the measured
        // value; a side already known is passed on as the child's limit.
        if (w == 0 || h == 0) {
            // Measuring may destroy either frame, so the ids are taken first and tested before
            // either pointer is used again.
            const FrameId frameId = frame->msg.m_id;
            const FrameId childId = child->msg.m_id;
            const FrameSizeF m = FrameRectMeasure(child, { w ? w : G, h ? h : GH });
            if (!FrameIdIsValid(frameId))
                return false;
            if (w == 0)
                w = m.w;
            if (h == 0)
                h = m.h;
            // Its later size changes lay this frame out again.
            if (FrameIdIsValid(childId))
                child->styles |= FRAME_STYLE_RELAYOUT_PARENT | FRAME_STYLE_INVALIDATE_PARENT;
            else
                child = nullptr;
        }
        // The minimum was applied to the room above, but the child may have measured smaller than
        // its room, so the final size is raised as well.
        if (flags & FRAME_ANCHOR_PAIR_MIN) {
            w = MathMaxFloat(w, m_pair1.w);
            h = MathMaxFloat(h, m_pair1.h);
        }
        if (flags & FRAME_ANCHOR_SIBLING_MIN) {
            if (stacksX)
                h = MathMaxFloat(h, S.y1 - S.y0);
            if (stacksY)
                w = MathMaxFloat(w, S.x1 - S.x0);
        }
        if (!arrange) {
            if (flags & FRAME_ANCHOR_NO_MEASURE_W)
                w = 0;
            if (flags & FRAME_ANCHOR_NO_MEASURE_H)
                h = 0;
        }
        // Filling beside a sibling that leaves no room gives a negative side, which would turn the
        // rectangle inside out.
        w = MathMaxFloat(w, 0);
        h = MathMaxFloat(h, 0);
    }

    // A child placed by its sibling inherits the sibling's word, and so does the next one in the
    // chain. If the first is anchored top left and two more follow right of each other, all three
    // grow region 7. Without a sibling the word is 0, the centre.
    const uint32_t F = (flags & FRAME_ANCHOR_CONTAINER) ? flags : sibling >= 0 ? state->anchorFlags[sibling] : 0;
    float x, y;
    if (flags & FRAME_ANCHOR_CONTAINER) {
        x = (flags & FRAME_ANCHOR_LEFT) ? 0 : (flags & FRAME_ANCHOR_RIGHT) ? W - w : (W - w) / 2;
        y = (flags & FRAME_ANCHOR_BOTTOM) ? 0 : (flags & FRAME_ANCHOR_TOP) ? H - h : (H - h) / 2;
    }
    else {
        x = PlaceBeside(FRAME_ANCHOR_AXIS_X, flags, F, S.x0, S.x1, w, W, e);
        y = PlaceBeside(FRAME_ANCHOR_AXIS_Y, flags, F, S.y0, S.y1, h, H, e);
    }
    x += dx;
    y += dy;
    // Popups may reach outside the client area. For the others the limit at 0 is applied last, so
    // a child of 500 in a width of 400 starts at 0 and runs over the high edge.
    if (!child || !(child->styles & FRAME_STYLE_POPUP)) {
        x = MathMaxFloat(0, MathMinFloat(x, W - w));
        y = MathMaxFloat(0, MathMinFloat(y, H - h));
    }

    const FrameRectF placed = { x, y, x + w, y + h };
    FrameRectF & region = state->regions[FrameAnchorRegion(F)];
    region = { MathMinFloat(region.x0, placed.x0), MathMinFloat(region.y0, placed.y0),
               MathMaxFloat(region.x1, placed.x1), MathMaxFloat(region.y1, placed.y1) };
    state->codes.Add(m_code);
    state->rects.Add(placed);
    state->anchorFlags.Add(F);

    // The child is null here if it was missing or died while being measured. One skipped as hidden
    // is given zero size.
    if (arrange && child) {
        FrameRectMove(child, { x, y });
        FrameRectSetSize(child, { w, h });
    }
    return true;
}

// For a record anchored in the container that also carries a stacking flag. Place ignores that
// flag for the position, so the extent is raised here until its region and the sibling's fit side
// by side.
void CFrameAnchor::ExtentAdjust (const FrameAnchorState & state, FrameSizeF * extent) const {
    if (!(m_flags & FRAME_ANCHOR_CONTAINER) || !(m_flags & FRAME_ANCHOR_BESIDE))
        return;
    int siblingIndex;
    if (m_siblingCode == FRAME_ANCHOR_SIBLING_PREV) {
        const int own = FindPlaced(state, m_code);
        // Covers both a record that was not placed (-1) and the first entry (0), which has nothing
        // before it.
        if (own <= 0)
            return;
        siblingIndex = own - 1;
    }
    else {
        siblingIndex = FindPlaced(state, m_siblingCode);
        if (siblingIndex < 0)
            return;
    }
    ASSERT((unsigned)siblingIndex < state.anchorFlags.Count());
    const int ownIndex = FindPlaced(state, m_code);
    // A floating child has no entry after a measuring run, so the record's own flags stand in.
    const uint32_t ownFlags = ownIndex >= 0 ? state.anchorFlags[ownIndex] : m_flags;
    const unsigned c = FrameAnchorRegion(state.anchorFlags[siblingIndex]);
    const unsigned d = FrameAnchorRegion(ownFlags);
    const float spacing = FrameGetStyleTextHeight(0);
    if (m_flags & (FRAME_ANCHOR_RIGHT_OF | FRAME_ANCHOR_LEFT_OF)) {
        const float wc = RegionWidth(state, c);
        const float wd = RegionWidth(state, d);
        // A region in the centre column needs the other's width and the spacing on both sides.
        // With wd = 200, wc = 100 and spacing 10 that is 200 + 2 * 110 = 420 if d is central, but
        // 310 if neither is.
        const float need = d % 3 == 0 ? wd + 2 * (wc + spacing) : c % 3 == 0 ? wc + 2 * (wd + spacing) : wc + wd + spacing;
        extent->w = MathMaxFloat(extent->w, need);
    }
    if (m_flags & (FRAME_ANCHOR_ABOVE | FRAME_ANCHOR_BELOW)) {
        const float hc = RegionHeight(state, c);
        const float hd = RegionHeight(state, d);
        const float need = d / 3 == 1 ? hd + 2 * (hc + spacing) : c / 3 == 1 ? hc + 2 * (hd + spacing) : hc + hd + spacing;
        extent->h = MathMaxFloat(extent->h, need);
    }
}

void FrameAnchorLayoutAdd (Frame * frame, uint32_t childCode, uint32_t flags, uint32_t siblingCode,
    const FrameSizeF & pair1, const FrameSizeF & pair2) {
    TArray<CFrameAnchor *> & anchors = frame->layout.anchors;
    // The first record has no sibling to refer to, so it is always anchored in the container.
    if (!anchors.Count())
        flags |= FRAME_ANCHOR_CONTAINER;
    anchors.Add(new CFrameAnchor(childCode, flags, siblingCode, pair1, pair2));
    // Invalidating may destroy the frame, so only the saved id tells whether it can still be
    // queued.
    const FrameId id = frame->msg.m_id;
    FrameRectInvalidate(frame);
    if (FrameIdIsValid(id))
        FrameRectQueue(frame, false);
}

void FrameAnchorArrange (Frame * frame, const FrameSizeF & clientSize) {
    TArray<CFrameAnchor *> & anchors = frame->layout.anchors;
    if (!anchors.Count())
        return;
    FrameAnchorState state(clientSize);
    const FrameId id = frame->msg.m_id;
    // Placing may destroy frames; records added meanwhile take part.
    for (unsigned index = 0; index < anchors.Count(); ++index) {
        // Place can answer true although moving or sizing the child destroyed the container, so
        // the id is tested too. The list belongs to the frame and must not be read after its
        // death.
        if (!anchors[index]->Place(&state, frame, true) || !FrameIdIsValid(id))
            return;
    }
}

// Runs the same placing as FrameAnchorArrange without moving anything, then reads the need from
// the grown regions. Answers zero when there are no records or the frame died on the way.
FrameSizeF FrameAnchorExtent (Frame * frame, const FrameSizeF & available) {
    TArray<CFrameAnchor *> & anchors = frame->layout.anchors;
    if (!anchors.Count())
        return { 0, 0 };
    FrameAnchorState state(available);
    const FrameId id = frame->msg.m_id;
    for (unsigned index = 0; index < anchors.Count(); ++index) {
        if (!anchors[index]->Place(&state, frame, false) || !FrameIdIsValid(id))
            return { 0, 0 };
    }
    const float spacing = FrameGetStyleTextHeight(0);
    // Each triple lists outer, middle, outer, as FrameAnchorSumRegions expects; the region numbers
    // themselves start with the centre.
    static const unsigned ROWS[3][3] = { { 1, 0, 2 }, { 4, 3, 5 }, { 7, 6, 8 } };
    static const unsigned COLUMNS[3][3] = { { 1, 4, 7 }, { 0, 3, 6 }, { 2, 5, 8 } };
    FrameSizeF extent = { 0, 0 };
    for (unsigned i = 0; i < 3; ++i) {
        extent.w = MathMaxFloat(extent.w, FrameAnchorSumRegions(state, ROWS[i], true, spacing));
        extent.h = MathMaxFloat(extent.h, FrameAnchorSumRegions(state, COLUMNS[i], false, spacing));
    }
    // Comes after the sums, as an adjustment can only raise the extent.
    for (unsigned index = 0; index < anchors.Count(); ++index)
        anchors[index]->ExtentAdjust(state, &extent);
    return extent;
}

void FrameAnchorListDestroy (Frame * frame) {
    TArray<CFrameAnchor *> & anchors = frame->layout.anchors;
    while (anchors.Count()) {
        CFrameAnchor * anchor = anchors.Last();
        // The record leaves the list before it is destroyed, so the list never holds a pointer to
        // a deleted record.
        anchors.Pop();
        anchor->Destroy();
    }
    anchors.Clear();
}
