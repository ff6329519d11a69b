// The scrolling view.
#include <algorithm>
#include <cmath>
#include "base/rtl/err.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frameservice.h"

namespace {

// Shows a page through a clip frame, with an optional header and scroll bars that are made and
// destroyed as the page's size demands. Layout measures the page, places the bars around the clip
// and gives them their ranges. The bars hold the only record of the scroll position: whatever
// moves them must be followed by ApplyOffset, which turns their positions into the clip's offset.
// Notifications from the page reach the view's parent through the clip, and control messages the
// view does not know go down to the page. The functions at the end wrap the view's messages for
// callers.
const uint32_t VIEW_CHILD_CLIP    = 0;
const uint32_t CLIP_CHILD_PAGE    = 0;     // the page, the clip's only child
const uint32_t VIEW_CHILD_HEADER  = 1;
const uint32_t VIEW_CHILD_HBAR    = 2;
const uint32_t VIEW_CHILD_VBAR    = 3;
const uint32_t VIEW_CHILD_STYLES  = FRAME_STYLE_RELAYOUT_PARENT | FRAME_STYLE_INVALIDATE_PARENT;
const uint32_t VIEW_HBAR_STYLES   = CTL_SCROLL_STYLE_HORIZONTAL | FRAME_STYLE_RELAYOUT_PARENT;
const uint32_t VIEW_VBAR_STYLES   = FRAME_STYLE_RELAYOUT_PARENT;
const int32_t  VIEW_DEFAULT_STEP  = 32;
const float    VIEW_BAR_GAP       = 4;
// A page this much larger than the view still fits: layout rounding is not overflow.
const float    VIEW_FIT_TOLERANCE = 0.1f;

// Shared by the header and a horizontal bar at the top. The header is placed first, so such a bar
// comes to lie below it.
const uint32_t MARGINS_TOP_ROW    = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_H | FRAME_MARGINS_ADVANCE_V;

struct CtlView {
    int32_t    step = VIEW_DEFAULT_STEP;
    FrameId    frameId;
    // False hides the bars without removing them: PlaceBar still makes and places them, and they
    // still hold the scroll position.
    bool       barsShown = true;
    FrameSizeF pageSize = { 0, 0 };
};

CtlView * View (const FrameMsgHdr & hdr) {
    return (CtlView *)CtlInstanceGet(hdr);
}

FrameId Clip (FrameId viewId) {
    return FrameGetChild(viewId, VIEW_CHILD_CLIP);
}

FrameId Page (FrameId viewId) {
    const FrameId clip = Clip(viewId);
    return clip ? FrameGetChild(clip, CLIP_CHILD_PAGE) : 0;
}

CtlViewScrollData ScrollData (FrameId barId) {
    CtlViewScrollData data = { 0, 0, 0, 0 };
    if (!barId)
        return data;
    FrameSendMsg(barId, CTL_SCROLL_MSG_PAGE, nullptr, &data.page);
    FrameSendMsg(barId, CTL_SCROLL_MSG_POS, nullptr, &data.pos);
    const CtlScrollRange range = CtlScrollGetRange(barId);
    data.min = range.min;
    data.max = range.max;
    return data;
}

// A missing bar counts as position 0, so a page whose bar was destroyed goes back to its start at
// the next ApplyOffset.
int32_t BarPos (FrameId barId) {
    int32_t pos = 0;
    if (barId)
        FrameSendMsg(barId, CTL_SCROLL_MSG_POS, nullptr, &pos);
    return pos;
}

// Heights grow upward in this view, which is why the signs differ: scrolling right by 20 moves the
// page left, and scrolling down by 50 moves it up, giving { -20, 50 }.
void ApplyOffset (FrameId viewId) {
    const FrameId clip = Clip(viewId);
    const float h = (float)BarPos(FrameGetChild(viewId, VIEW_CHILD_HBAR));
    const float v = (float)BarPos(FrameGetChild(viewId, VIEW_CHILD_VBAR));
    FrameSetScrollOffset(clip, { -h, v });
}

// Does nothing without a bar. After the change ApplyOffset reads the position back from the bar,
// so the page follows what the bar has kept and not the number asked for.
void SetBarPos (FrameId viewId, uint32_t barCode, int32_t pos) {
    const FrameId bar = FrameGetChild(viewId, barCode);
    if (!bar || BarPos(bar) == pos)
        return;
    FrameSendMsg(bar, CTL_SCROLL_MSG_SET_POS, (void *)(intptr_t)pos, nullptr);
    ApplyOffset(viewId);
}

// Only the bar is told here. The page moves when the bar notifies a position and BarNotify applies
// it.
void Smooth (FrameId barId, int32_t delta) {
    FrameSendMsg(barId, CTL_SCROLL_MSG_SMOOTH, (void *)(intptr_t)delta, nullptr);
}

// The clip frame passes its page's own notifications on to the view's parent.
uint32_t ClipProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY) {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        // Sent in the view's name, so that the view's parent hears from the view and not from the
        // clip, a frame it did not make. Lower ids stay with the base class.
        if (notify.notifyId >= FRAME_NOTIFY_EX) {
            FrameNotifyParent(FrameGetParent(hdr.frameId), notify.notifyId, notify.value1, notify.value2);
            return 0;
        }
    }
    return FrameDefProc(hdr, data, result);
}

FrameId CreateChild (FrameId parentId, uint32_t code, const CtlViewChildParams & params) {
    ASSERT(params.proc);
    return FrameCreate(parentId, params.styles | VIEW_CHILD_STYLES, code, params.proc, params.param, nullptr);
}

// A bar that is wanted is made (with the skin's class) and placed on its edge, which
// then moves in; one that is not is destroyed.
FrameId PlaceBar (FrameId viewId, bool wanted, uint32_t code, uint32_t barStyles, uint32_t marginsFlags,
            FrameRectF * rect, bool shown) {
    // The edges this bar could lie on. Masking marginsFlags with it leaves the one edge in use, so
    // the gap is added on the bar's side only: a vertical bar on the right insets just the right
    // edge.
    const uint32_t edgeMask = code == VIEW_CHILD_VBAR ? FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT
                                                      : FRAME_MARGINS_TOP | FRAME_MARGINS_BOTTOM;
    FrameId bar = FrameGetChild(viewId, code);
    if (!wanted) {
        if (bar)
            FrameDestroy(bar);
        return 0;
    }
    // A bar that is still wanted is kept and not made anew, because its scroll position would be
    // lost with it.
    if (!bar) {
        bar = FrameCreate(viewId, barStyles, code, CtlScrollProc, nullptr, nullptr);
        FrameProc skin = nullptr;
        // The skin is asked for by message; if nobody fills it in, it stays null and the bar keeps
        // the plain scroll class.
        FrameSendMsg(viewId, CTL_VIEW_MSG_BAR_CLASS, nullptr, &skin);
        if (skin)
            FrameAddClass(bar, skin, 0);
    }
    FrameShow(bar, shown);
    FrameMarginsParams params = {};
    FrameSetMargins(bar, marginsFlags, rect, &params);
    FrameMarginsInset(VIEW_BAR_GAP, marginsFlags & edgeMask, rect);
    return bar;
}

// The range is rounded up so that the last fraction of the page can be reached: a page of 200.4 in
// a space of 99.6 gives a range of 0 to 201 and a bar page of 100.
void SetBarRange (FrameId bar, float available, float pageLength) {
    if (!bar)
        return;
    const CtlScrollRange range = { 0, (int32_t)std::ceil(pageLength) };
    FrameSendMsg(bar, CTL_SCROLL_MSG_SET_RANGE, (void *)&range, nullptr);
    FrameSendMsg(bar, CTL_SCROLL_MSG_SET_PAGE, (void *)(uintptr_t)std::lround(available), nullptr);
}

// An axis that may scroll is passed as 0, not as the space at hand, because Layout needs the
// page's own length there to see whether it overflows. The other axis is held to the rectangle.
FrameSizeF MeasurePage (FrameId page, const FrameRectF & rect, bool hBarAllowed, bool vBarAllowed) {
    FrameSizeF size = { 0, 0 };
    FrameMeasure(page, &size, { hBarAllowed ? 0 : rect.x1 - rect.x0, vBarAllowed ? 0 : rect.y1 - rect.y0 });
    return size;
}

// The order matters: each part placed takes its share of rect, and what is left goes to the clip.
// The page must exist by now. The bars' old state is recorded first, since placing them can
// destroy them or change their ranges.
void Layout (const FrameMsgHdr & hdr, const FrameMsgLayout & layout) {
    const FrameId viewId = hdr.frameId;
    const FrameId page = Page(viewId);
    ASSERT(page);
    CtlView * view = View(hdr);
    CtlViewLayoutRecord record;
    record.pageBefore = view->pageSize;
    record.hBefore = ScrollData(FrameGetChild(viewId, VIEW_CHILD_HBAR));
    record.vBefore = ScrollData(FrameGetChild(viewId, VIEW_CHILD_VBAR));

    FrameRectF rect = { 0, 0, layout.width, layout.height };
    FrameMarginsParams params = {};
    const FrameId header = FrameGetChild(viewId, VIEW_CHILD_HEADER);
    if (header && FrameIsShown(header))
        FrameSetMargins(header, MARGINS_TOP_ROW, &rect, &params);

    const uint32_t styles = hdr.styles;
    const bool vAllowed = (styles & (CTL_VIEW_STYLE_SCROLL_ON_LEFT | CTL_VIEW_STYLE_SCROLL_ON_RIGHT)) != 0;
    const bool hAllowed = (styles & (CTL_VIEW_STYLE_SCROLL_ON_BOTTOM | CTL_VIEW_STYLE_SCROLL_ON_TOP)) != 0;
    const bool always = (styles & CTL_VIEW_STYLE_SCROLL_ALWAYS) != 0;
    const FrameRectF before = rect;
    FrameSizeF size = MeasurePage(page, rect, hAllowed, vAllowed);

    // The tolerance in numbers: in a view 100 high, a page of 100.05 gets no bar and one of 100.2
    // does.
    const bool vWanted = vAllowed && (always || size.h > rect.y1 - rect.y0 + VIEW_FIT_TOLERANCE);
    const uint32_t vFlags = (styles & CTL_VIEW_STYLE_SCROLL_ON_LEFT)
        ? FRAME_MARGINS_LEFT | FRAME_MARGINS_FILL_V | FRAME_MARGINS_ADVANCE_H
        : FRAME_MARGINS_RIGHT | FRAME_MARGINS_FILL_V | FRAME_MARGINS_ADVANCE_H;
    const FrameId vBar = PlaceBar(viewId, vWanted, VIEW_CHILD_VBAR, VIEW_VBAR_STYLES, vFlags, &rect, view->barsShown);
    // Tested against what the vertical bar has left. A page 95 wide fits a view of 100, but not
    // once a bar of 12 and its gap of 4 leave only 84.
    const bool hWanted = hAllowed && (always || size.w > rect.x1 - rect.x0 + VIEW_FIT_TOLERANCE);
    const uint32_t hFlags = (styles & CTL_VIEW_STYLE_SCROLL_ON_BOTTOM)
        ? FRAME_MARGINS_BOTTOM | FRAME_MARGINS_FILL_H | FRAME_MARGINS_ADVANCE_V
        : MARGINS_TOP_ROW;
    const FrameId hBar = PlaceBar(viewId, hWanted, VIEW_CHILD_HBAR, VIEW_HBAR_STYLES, hFlags, &rect, view->barsShown);
    // Making, skinning or destroying a bar runs other frames' code, which may have destroyed the
    // view.
    if (!FrameIsValid(viewId))
        return;

    // The bars have taken space, so a page held to the rectangle on one axis may now need more on
    // the other, as wrapped text does. The ranges below must come from this second size.
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    if (w != before.x1 - before.x0 || h != before.y1 - before.y0)
        size = MeasurePage(page, rect, hAllowed, vAllowed);
    SetBarRange(vBar, h, size.h);
    SetBarRange(hBar, w, size.w);

    FrameSetMargins(Clip(viewId), FRAME_MARGINS_FILL_H | FRAME_MARGINS_FILL_V, &rect, &params);
    const float x = ((styles & CTL_VIEW_STYLE_ALIGN_RIGHT) && size.w < w) ? w - size.w : 0;
    // Heights count from the bottom, so h - size.h puts the page's top at the clip's top: a page
    // of 300 in a height of 100 starts at -200, and one of 60 at 40. Aligned to the bottom, the
    // one of 60 starts at 0.
    const float y = ((styles & CTL_VIEW_STYLE_ALIGN_BOTTOM) && size.h < h) ? 0 : h - size.h;
    FrameSetRect(page, { x, y }, size);
    // Needed at each layout, since a bar may have gone or been given a new range.
    ApplyOffset(viewId);
    const bool anyShown = (vBar && FrameIsShown(vBar)) || (hBar && FrameIsShown(hBar));
    FrameSetMouseFlags(viewId, anyShown ? FRAME_MOUSE_WHEEL : 0, anyShown ? 0 : FRAME_MOUSE_WHEEL);

    view = View(hdr);
    if (size.w == view->pageSize.w && size.h == view->pageSize.h)
        return;
    // Stored before the parent is told, so that a layout started from within the notification
    // finds the size unchanged and does not notify again. The record is a local and must not be
    // kept by the parent.
    view->pageSize = size;
    record.pageAfter = size;
    record.hAfter = ScrollData(hBar);
    record.vAfter = ScrollData(vBar);
    FrameNotifyParent(viewId, CTL_VIEW_NOTIFY_PAGE_SIZE, (uintptr_t)&record, 0);
}

// The bars' notifications: steps and pages smooth-scroll, a requested position is set.
bool BarNotify (const FrameMsgHdr & hdr, const FrameNotifyMsg & notify) {
    if (notify.childCode != VIEW_CHILD_HBAR && notify.childCode != VIEW_CHILD_VBAR)
        return false;
    const int32_t step = View(hdr)->step;
    uint32_t page = 0;
    FrameSendMsg(notify.childId, CTL_SCROLL_MSG_PAGE, nullptr, &page);
    switch (notify.notifyId) {
        case CTL_SCROLL_NOTIFY_STEP_END:   Smooth(notify.childId, step);                  return true;
        case CTL_SCROLL_NOTIFY_STEP_START: Smooth(notify.childId, -step);                 return true;
        // A page move leaves one step of the old content in sight: with a page of 200 and a step
        // of 32 it goes 168.
        case CTL_SCROLL_NOTIFY_PAGE_END:   Smooth(notify.childId, (int32_t)page - step);  return true;
        case CTL_SCROLL_NOTIFY_PAGE_START: Smooth(notify.childId, step - (int32_t)page);   return true;
        // The bar only asks for the position; it is set here, and the page then follows.
        case CTL_SCROLL_NOTIFY_POS:
            FrameSendMsg(notify.childId, CTL_SCROLL_MSG_SET_POS, (void *)notify.value1, nullptr);
            ApplyOffset(hdr.frameId);
            return true;
    }
    return false;
}

void ScrollToRect (FrameId viewId, const FrameRectF & rect) {
    ASSERT(rect.x1 >= rect.x0 && rect.y1 >= rect.y0);
    if (const FrameId hBar = FrameGetChild(viewId, VIEW_CHILD_HBAR)) {
        // Rounded outward, so that a rectangle with fractional edges is covered whole.
        const CtlScrollRange span = { (int32_t)std::floor(rect.x0), (int32_t)std::ceil(rect.x1) };
        FrameSendMsg(hBar, CTL_SCROLL_MSG_ENSURE, (void *)&span, nullptr);
    }
    if (const FrameId vBar = FrameGetChild(viewId, VIEW_CHILD_VBAR)) {
        // The bar counts from the page's upper edge down.
        const int32_t max = CtlScrollGetRange(vBar).max;
        // Turns heights into distances from the top. With a max of 500, a rectangle from 100 to
        // 150.5 becomes the span 349 to 400; the upper edge y1 gives the start.
        const CtlScrollRange span = { max - (int32_t)std::ceil(rect.y1), max - (int32_t)std::floor(rect.y0) };
        FrameSendMsg(vBar, CTL_SCROLL_MSG_ENSURE, (void *)&span, nullptr);
    }
}

// For a header only the old header goes, since the clip and the bars are its siblings. For a page
// the parent is the clip, which can be emptied whole. The params are read after the old child is
// destroyed, so they must not lie in memory that it owns.
void ReplaceChild (FrameId parentId, uint32_t code, const CtlViewChildParams * params) {
    ASSERT(params);
    if (code == VIEW_CHILD_HEADER) {
        if (const FrameId old = FrameGetChild(parentId, code))
            FrameDestroy(old);
    }
    else
        FrameDestroyChildren(parentId);
    CreateChild(parentId, code, *params);
}

} // namespace

uint32_t CtlViewProc (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId viewId = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlDefProc;
            return 0;

        case FRAME_MSG_CREATE: {
            const uint32_t styles = hdr.styles;
            ASSERT((styles & (CTL_VIEW_STYLE_SCROLL_ON_LEFT | CTL_VIEW_STYLE_SCROLL_ON_RIGHT))
                != (CTL_VIEW_STYLE_SCROLL_ON_LEFT | CTL_VIEW_STYLE_SCROLL_ON_RIGHT));
            ASSERT((styles & (CTL_VIEW_STYLE_SCROLL_ON_BOTTOM | CTL_VIEW_STYLE_SCROLL_ON_TOP))
                != (CTL_VIEW_STYLE_SCROLL_ON_BOTTOM | CTL_VIEW_STYLE_SCROLL_ON_TOP));
            ASSERT(!*hdr.param);
            CtlView * view = new CtlView;
            view->frameId = viewId;
            *hdr.param = view;
            const FrameId clip = FrameCreate(viewId, VIEW_CHILD_STYLES, VIEW_CHILD_CLIP, ClipProc, nullptr, nullptr);
            FrameSetMouseFlags(clip, 0, FRAME_MOUSE_ALL);
            FrameSetScrollOffset(clip, { 0, 0 });
            // The create param may be null. The view then has no page until CTL_VIEW_MSG_SET_PAGE,
            // and one must be set before the first layout.
            if (const CtlViewChildParams * page = *(const CtlViewChildParams * const *)data)
                CreateChild(clip, CLIP_CHILD_PAGE, *page);
            return 0;
        }

        case FRAME_MSG_DESTROY:
            delete View(hdr);
            *hdr.param = nullptr;
            break;

        case FRAME_MSG_LAYOUT:
            Layout(hdr, *(const FrameMsgLayout *)data);
            return 0;

        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            FrameSizeF size = { 0, 0 };
            if (const FrameId page = Page(viewId))
                FrameMeasure(page, &size, { measure.width, measure.height });
            *measure.answer = { std::min(size.w, measure.width), std::min(size.h, measure.height) };
            return 0;
        }

        case FRAME_MSG_WHEEL: {
            // The wheel drives the vertical bar if there is one, and the horizontal bar otherwise.
            FrameId bar = FrameGetChild(viewId, VIEW_CHILD_VBAR);
            if (!bar)
                bar = FrameGetChild(viewId, VIEW_CHILD_HBAR);
            if (bar) {
                const int32_t step = View(hdr)->step;
                // The button field is read as signed and gives the direction: 1 goes a step back
                // toward the start, -1 a step on.
                Smooth(bar, (int32_t)((const FrameMouseMsg *)data)->button >= 1 ? -step : step);
            }
            return 0;
        }

        case FRAME_MSG_CHILD_NOTIFY:
            if (BarNotify(hdr, *(const FrameNotifyMsg *)data))
                return 0;
            break;

        case CTL_VIEW_MSG_GET_HEADER:
            *(FrameId *)result = FrameGetChild(viewId, VIEW_CHILD_HEADER);
            return 0;

        case CTL_VIEW_MSG_GET_HSCROLL:
            *(CtlViewScrollData *)result = ScrollData(FrameGetChild(viewId, VIEW_CHILD_HBAR));
            return 0;

        case CTL_VIEW_MSG_GET_PAGE:
            *(FrameId *)result = Page(viewId);
            return 0;

        case CTL_VIEW_MSG_GET_VSCROLL:
            *(CtlViewScrollData *)result = ScrollData(FrameGetChild(viewId, VIEW_CHILD_VBAR));
            return 0;

        case CTL_VIEW_MSG_SHOW_BARS:
            View(hdr)->barsShown = data != nullptr;
            // The flag takes effect only when the layout runs PlaceBar again.
            FrameInvalidateLayout(viewId);
            return 0;

        case CTL_VIEW_MSG_SCROLL_TO_RECT:
            ASSERT(data);
            ScrollToRect(viewId, *(const FrameRectF *)data);
            return 0;

        case CTL_VIEW_MSG_SET_HEADER:
            ReplaceChild(viewId, VIEW_CHILD_HEADER, (const CtlViewChildParams *)data);
            return 0;

        case CTL_VIEW_MSG_SET_HPOS:
            SetBarPos(viewId, VIEW_CHILD_HBAR, (int32_t)(intptr_t)data);
            return 0;

        case CTL_VIEW_MSG_SET_STEP:
            View(hdr)->step = (int32_t)(intptr_t)data;
            return 0;

        case CTL_VIEW_MSG_SET_PAGE:
            ReplaceChild(Clip(viewId), 0, (const CtlViewChildParams *)data);
            return 0;

        case CTL_VIEW_MSG_SET_VPOS:
            SetBarPos(viewId, VIEW_CHILD_VBAR, (int32_t)(intptr_t)data);
            return 0;

        case CTL_VIEW_MSG_SHOW_HEADER:
            if (const FrameId header = FrameGetChild(viewId, VIEW_CHILD_HEADER))
                FrameShow(header, data != nullptr);
            // The header takes its row only while shown, so the space for the page changes.
            FrameInvalidateLayout(viewId);
            return 0;

        case FRAME_MSG_FOCUS:
            // The page hears of the view's focus; the view's base still does too.
            if (const FrameId page = Page(viewId))
                FrameForwardMsg(page, hdr.msgId, data, result);
            // The page's handler may have destroyed the view, and the base class must not see it
            // then.
            if (!FrameIsValid(viewId))
                return 0;
            break;

        // CTL_VIEW_MSG_BAR_CLASS is kept from the page because it is the view's own question, sent
        // by PlaceBar to learn the skin of its bars.
        default:
            // Control messages the view does not know are the page's.
            if (hdr.msgId >= FRAME_MSG_EX && hdr.msgId != CTL_VIEW_MSG_BAR_CLASS) {
                if (const FrameId page = Page(viewId))
                    return FrameSendMsg(page, hdr.msgId, data, result);
            }
            break;
    }
    return FrameDefProc(hdr, data, result);
}

// Returns 0 when the view has no header.
FrameId CtlViewGetHeader (FrameId viewId) {
    FrameId id = 0;
    FrameSendMsg(viewId, CTL_VIEW_MSG_GET_HEADER, nullptr, &id);
    return id;
}

FrameId CtlViewGetPage (FrameId viewId) {
    FrameId id = 0;
    FrameSendMsg(viewId, CTL_VIEW_MSG_GET_PAGE, nullptr, &id);
    return id;
}

void CtlViewGetHScrollData (FrameId viewId, CtlViewScrollData * data) {
    FrameSendMsg(viewId, CTL_VIEW_MSG_GET_HSCROLL, nullptr, data);
}

// Fills in the page and position of the vertical bar as well as its range. All four values are 0
// when there is no such bar.
void CtlViewGetScrollRange (FrameId viewId, CtlViewScrollData * data) {
    FrameSendMsg(viewId, CTL_VIEW_MSG_GET_VSCROLL, nullptr, data);
}

void CtlViewShowScrollBars (FrameId viewId, bool show) {
    FrameSendMsg(viewId, CTL_VIEW_MSG_SHOW_BARS, (void *)(uintptr_t)show, nullptr);
}

void CtlViewScrollToRect (FrameId viewId, const FrameRectF & rect) {
    FrameSendMsg(viewId, CTL_VIEW_MSG_SCROLL_TO_RECT, (void *)&rect, nullptr);
}

void CtlViewSetHeader (FrameId viewId, const CtlViewChildParams & header) {
    FrameSendMsg(viewId, CTL_VIEW_MSG_SET_HEADER, (void *)&header, nullptr);
}

// Without a horizontal bar the position is dropped, not remembered. Bars are first made in a
// layout, so a call before that has no effect.
void CtlViewSetHScrollPos (FrameId viewId, int32_t pos) {
    FrameSendMsg(viewId, CTL_VIEW_MSG_SET_HPOS, (void *)(intptr_t)pos, nullptr);
}

void CtlViewSetScrollStep (FrameId viewId, int32_t step) {
    FrameSendMsg(viewId, CTL_VIEW_MSG_SET_STEP, (void *)(intptr_t)step, nullptr);
}

// Destroys the old page, so ids the caller holds for it are no longer good.
void CtlViewSetPageParams (FrameId viewId, const CtlViewChildParams & page) {
    FrameSendMsg(viewId, CTL_VIEW_MSG_SET_PAGE, (void *)&page, nullptr);
}

// Position 0 is the top of the page, and larger values go down. As with the horizontal position,
// the bar must already exist.
void CtlViewSetVScrollPos (FrameId viewId, int32_t pos) {
    FrameSendMsg(viewId, CTL_VIEW_MSG_SET_VPOS, (void *)(intptr_t)pos, nullptr);
}

void CtlViewShowHeader (FrameId viewId, bool show) {
    FrameSendMsg(viewId, CTL_VIEW_MSG_SHOW_HEADER, (void *)(uintptr_t)show, nullptr);
}
