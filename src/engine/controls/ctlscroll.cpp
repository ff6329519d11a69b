// The scroll bar.
#include "engine/controls/ctlscroll.h"
#include <algorithm>
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grbuild.h"

namespace {

const uint32_t SCROLL_TIMER_REPEAT = 0;
const float    SCROLL_REPEAT_FIRST = 0.5f;
const float    SCROLL_REPEAT_NEXT  = 0.1f;
const float    SCROLL_SMOOTH_SECONDS = 0.25f;
const float    SCROLL_MIN_THUMB    = 32.0f;
const float    SCROLL_THICKNESS    = 12.0f;
const float    SCROLL_MIN_LENGTH   = 24.0f;
const unsigned SCROLL_LAYER_THUMB  = 5;
const unsigned SCROLL_LAYER_TRACK  = 4;
const uint32_t SCROLL_MATERIAL_FLAGS = 0x3E0;

const uint32_t KEY_PAGE_DOWN = 26;
const uint32_t KEY_PAGE_UP   = 27;
const uint32_t KEY_DOWN      = 28;
const uint32_t KEY_LEFT      = 29;
const uint32_t KEY_RIGHT     = 30;
const uint32_t KEY_UP        = 31;

// Orientation: distances along the axis are measured from the bar's start (left, or the
// upper end: frame coordinates grow upward) toward its end.
struct ScrollAxisOps {
    float      (* along) (float x, float y, float w, float h);
    FrameRectF (* span) (float s0, float s1, float w, float h);   // the rectangle of [s0, s1)
};
const ScrollAxisOps SCROLL_OPS[2] = {
    {   // horizontal
        [] (float x, float, float, float) { return x; },
        [] (float s0, float s1, float, float h) { return FrameRectF { s0, 0, s1, h }; },
    },
    {   // vertical
        [] (float, float y, float, float h) { return h - y; },
        [] (float s0, float s1, float w, float h) { return FrameRectF { 0, h - s1, w, h - s0 }; },
    },
};

struct Smooth {
    int32_t delta;
    float   t;
};

struct CtlScrollBar {
    const ScrollAxisOps * ops;
    uint32_t  pressed = CTL_SCROLL_NONE;
    FrameId   frameId;
    float     w = 0, h = 0;
    float     lastCoord = 0;
    uint32_t  page = 1;
    int32_t   pos = 0;
    int32_t   min = 0, max = 0;
    unsigned  axis;
    bool      smoothing = false;
    Smooth    smooth = { 0, 0 };
    float     dragOffset = 0;
};

CtlScrollBar * Bar (const FrameMsgHdr & hdr) {
    return (CtlScrollBar *)CtlInstanceGet(hdr);
}

int64_t RangeCount (const CtlScrollBar * bar) {
    return (int64_t)bar->max - bar->min + 1;
}

int32_t Clamp (const CtlScrollBar * bar, int64_t pos) {
    if ((int64_t)bar->page >= RangeCount(bar))
        return bar->min;
    const int64_t last = (int64_t)bar->max - bar->page + 1;
    return (int32_t)std::min(std::max(pos, (int64_t)bar->min), last);
}

// Where the pieces lie along the axis, for the current size and state.
struct Geometry {
    float length, arrow;
    float thumbStart, thumb;        // absolute distances from the bar's start
    float unit;                     // per position; 0 when the thumb fills the track
};

CtlScrollMetrics Metrics (FrameId frameId) {
    CtlScrollMetrics metrics = { 0, 0 };
    FrameSendMsg(frameId, CTL_SCROLL_MSG_METRICS, &metrics, nullptr);
    return metrics;
}

Geometry Measure (const CtlScrollBar * bar, bool reversed, const CtlScrollMetrics & metrics) {
    Geometry g;
    g.length = bar->axis ? bar->h : bar->w;
    const float cross = bar->axis ? bar->w : bar->h;
    g.arrow = std::min(metrics.arrowLength ? metrics.arrowLength : cross, g.length / 2);
    const float track = g.length - 2 * g.arrow;
    const int64_t count = RangeCount(bar);
    if ((int64_t)bar->page < count) {
        g.thumb = track * bar->page / count;
        if (g.thumb < SCROLL_MIN_THUMB)
            g.thumb = std::min(track / 2, SCROLL_MIN_THUMB);
        g.unit = (track - g.thumb) / (float)(count - bar->page);
    }
    else {
        g.thumb = track;
        g.unit = 0;
    }
    // Positions count from min: a range that does not start at 0 keeps the thumb on its track.
    const int64_t steps = reversed ? (int64_t)bar->max - bar->page + 1 - bar->pos : (int64_t)bar->pos - bar->min;
    g.thumbStart = g.arrow + g.unit * steps;
    if (bar->pressed == CTL_SCROLL_THUMB)
        g.thumbStart = std::max(g.arrow, std::min(bar->lastCoord - bar->dragOffset, g.length - g.arrow - g.thumb));
    return g;
}

uint32_t HitTest (const Geometry & g, float s) {
    if (s < 0 || s >= g.length)
        return CTL_SCROLL_NONE;
    if (s < g.arrow)
        return CTL_SCROLL_START_ARROW;
    if (s >= g.length - g.arrow)
        return CTL_SCROLL_END_ARROW;
    if (s < g.thumbStart)
        return CTL_SCROLL_TRACK_BEFORE;
    if (s >= g.thumbStart + g.thumb)
        return CTL_SCROLL_TRACK_AFTER;
    return CTL_SCROLL_THUMB;
}

// The position the thumb's place stands for (a thumb that fills the track stands for none).
int32_t PosFromThumb (const CtlScrollBar * bar, bool reversed, const Geometry & g) {
    const int64_t steps = (int64_t)std::lround((g.thumbStart - g.arrow) / g.unit);
    return Clamp(bar, reversed ? (int64_t)bar->max - bar->page + 1 - steps : bar->min + steps);
}

// The notification of an element (and of the keys that act like it).
uint32_t ElementNotify (uint32_t element, bool reversed) {
    static const uint32_t NOTIFY[] = { 0, CTL_SCROLL_NOTIFY_STEP_END, CTL_SCROLL_NOTIFY_STEP_START,
        CTL_SCROLL_NOTIFY_PAGE_END, CTL_SCROLL_NOTIFY_PAGE_START };
    const uint32_t id = NOTIFY[element];
    if (!reversed)
        return id;
    return (id == CTL_SCROLL_NOTIFY_STEP_END || id == CTL_SCROLL_NOTIFY_PAGE_END) ? id + 1 : id - 1;
}

void Notify (FrameId frameId, uint32_t id, uintptr_t value = 0) {
    FrameNotifyParent(frameId, id, value, 0);
}

void NotifyPos (FrameId frameId, int32_t pos) {
    Notify(frameId, CTL_SCROLL_NOTIFY_POS, (uintptr_t)(uint32_t)pos);
}

void InvalidateThumb (FrameId frameId) {
    FrameInvalidateLayers(frameId, 1u << SCROLL_LAYER_THUMB);
}

void Render (const FrameMsgHdr & hdr, const FrameRenderMsg & render) {
    const FrameId frameId = hdr.frameId;
    CtlScrollBar * bar = Bar(hdr);
    bar->w = render.width;
    bar->h = render.height;
    const CtlScrollMetrics metrics = Metrics(frameId);
    if (!FrameIsValid(frameId))
        return;
    bar = Bar(hdr);
    const Geometry g = Measure(bar, (hdr.styles & CTL_SCROLL_STYLE_REVERSED) != 0, metrics);
    const ScrollAxisOps * ops = bar->ops;
    const bool compact = (hdr.styles & CTL_SCROLL_STYLE_COMPACT) != 0;
    struct Piece {
        uint32_t part;
        float    s0, s1;
        unsigned layer;
    };
    const Piece pieces[] = {
        { CTL_SCROLL_PART_THUMB, g.thumbStart, g.thumbStart + g.thumb, SCROLL_LAYER_THUMB },
        { CTL_SCROLL_PART_TRACK, g.arrow, g.length - g.arrow, SCROLL_LAYER_TRACK },
        { CTL_SCROLL_PART_START_ARROW, 0, g.arrow, SCROLL_LAYER_TRACK },
        { CTL_SCROLL_PART_END_ARROW, g.length - g.arrow, g.length, SCROLL_LAYER_TRACK },
    };
    for (const Piece & piece : pieces) {
        if (!(render.layers & (1u << piece.layer)) || piece.s1 <= piece.s0)
            continue;
        if (compact && (piece.part == CTL_SCROLL_PART_THUMB || piece.part == CTL_SCROLL_PART_TRACK))
            continue;
        FrameRequestContent(frameId, piece.part, 0, ops->span(piece.s0, piece.s1, render.width, render.height),
            piece.layer, nullptr);
        if (!FrameIsValid(frameId))
            return;
    }
}

void DrawPart (FrameId frameId, const FrameMsgContent & request) {
    uint32_t color = 0xFF606060;                // the arrows
    if (request.selector == CTL_SCROLL_PART_TRACK)
        color = 0xFFC8C8C8;
    else if (request.selector == CTL_SCROLL_PART_THUMB)
        color = 0xFF808080;
    HGrMaterial material = GrBuildSolidMaterialEx(color, SCROLL_MATERIAL_FLAGS, 0);
    FrameContentAddMaterial(frameId, request.rect, material, { 0, 0 }, { 1, 1 }, request.layer, request.out);
    HandleClose((HHandle)material);
}

FrameSizeF MeasureBar (const FrameMsgHdr & hdr, const FrameMsgMeasure & measure) {
    const CtlScrollMetrics metrics = Metrics(hdr.frameId);
    const float cross = metrics.thickness ? metrics.thickness : SCROLL_THICKNESS;
    float length = metrics.arrowLength ? 2 * metrics.arrowLength : SCROLL_MIN_LENGTH;
    const bool horizontal = (hdr.styles & CTL_SCROLL_STYLE_HORIZONTAL) != 0;
    if (!(hdr.styles & CTL_SCROLL_STYLE_COMPACT))
        length = std::max(length, horizontal ? measure.width : measure.height);
    return horizontal ? FrameSizeF { length, cross } : FrameSizeF { cross, length };
}

float Along (const CtlScrollBar * bar, const FrameMouseMsg & mouse) {
    return bar->ops->along(mouse.x, mouse.y, bar->w, bar->h);
}

void ButtonDown (const FrameMsgHdr & hdr, const FrameMouseMsg & mouse) {
    if (mouse.button != 0 || mouse.buttonState != 1)
        return;
    const FrameId frameId = hdr.frameId;
    CtlScrollBar * bar = Bar(hdr);
    const bool reversed = (hdr.styles & CTL_SCROLL_STYLE_REVERSED) != 0;
    bar->smoothing = false;
    bar->lastCoord = Along(bar, mouse);
    const CtlScrollMetrics metrics = Metrics(frameId);
    if (!FrameIsValid(frameId))
        return;
    bar = Bar(hdr);
    const Geometry g = Measure(bar, reversed, metrics);
    bar->pressed = HitTest(g, bar->lastCoord);
    if (bar->pressed == CTL_SCROLL_THUMB)
        bar->dragOffset = std::fabs(g.thumbStart - bar->lastCoord);
    FrameInvalidateContent(frameId);
    if (bar->pressed >= CTL_SCROLL_END_ARROW && bar->pressed <= CTL_SCROLL_TRACK_BEFORE) {
        Notify(frameId, ElementNotify(bar->pressed, reversed));
        if (FrameIsValid(frameId))
            FrameTimerSet(frameId, SCROLL_TIMER_REPEAT, SCROLL_REPEAT_FIRST);
    }
}

// A held element repeats while the pointer stays over it.
void Repeat (const FrameMsgHdr & hdr) {
    const FrameId frameId = hdr.frameId;
    const bool reversed = (hdr.styles & CTL_SCROLL_STYLE_REVERSED) != 0;
    const CtlScrollMetrics metrics = Metrics(frameId);
    if (!FrameIsValid(frameId))
        return;
    const CtlScrollBar * bar = Bar(hdr);
    const uint32_t pressed = bar->pressed;
    if (pressed == CTL_SCROLL_NONE || pressed == CTL_SCROLL_THUMB)
        return;
    if (HitTest(Measure(bar, reversed, metrics), bar->lastCoord) == pressed) {
        Notify(frameId, ElementNotify(pressed, reversed));
        if (!FrameIsValid(frameId))
            return;
    }
    FrameTimerSet(frameId, SCROLL_TIMER_REPEAT, SCROLL_REPEAT_NEXT);
}

void MouseMove (const FrameMsgHdr & hdr, const FrameMouseMsg & mouse) {
    if (!(mouse.buttonState & 1))
        return;
    const FrameId frameId = hdr.frameId;
    const bool reversed = (hdr.styles & CTL_SCROLL_STYLE_REVERSED) != 0;
    CtlScrollBar * bar = Bar(hdr);
    if (bar->pressed != CTL_SCROLL_THUMB) {
        bar->lastCoord = Along(bar, mouse);
        return;
    }
    const CtlScrollMetrics metrics = Metrics(frameId);
    if (!FrameIsValid(frameId))
        return;
    bar = Bar(hdr);
    const Geometry before = Measure(bar, reversed, metrics);
    bar->lastCoord = Along(bar, mouse);
    const Geometry after = Measure(bar, reversed, metrics);
    if (after.unit > 0) {
        const int32_t pos = PosFromThumb(bar, reversed, after);
        if (pos != PosFromThumb(bar, reversed, before)) {
            NotifyPos(frameId, pos);
            if (!FrameIsValid(frameId))
                return;
        }
    }
    InvalidateThumb(frameId);
}

void ButtonUp (const FrameMsgHdr & hdr, const FrameMouseMsg & mouse) {
    if (mouse.button != 0)
        return;
    Bar(hdr)->pressed = CTL_SCROLL_NONE;
    FrameInvalidateContent(hdr.frameId);
    FrameTimerKill(hdr.frameId, SCROLL_TIMER_REPEAT);
}

bool Key (const FrameMsgHdr & hdr, const FrameKeyMsg & key) {
    uint32_t element;
    switch (key.key) {
        case KEY_PAGE_DOWN: element = CTL_SCROLL_TRACK_AFTER;   break;
        case KEY_PAGE_UP:   element = CTL_SCROLL_TRACK_BEFORE;  break;
        case KEY_DOWN:
        case KEY_RIGHT:     element = CTL_SCROLL_END_ARROW;     break;
        case KEY_LEFT:
        case KEY_UP:        element = CTL_SCROLL_START_ARROW;   break;
        default:            return false;
    }
    Notify(hdr.frameId, ElementNotify(element, (hdr.styles & CTL_SCROLL_STYLE_REVERSED) != 0));
    return true;
}

float Ease (float t) {
    const float r = 1 - 4 * t;
    return 1 - r * r;
}

void Tick (const FrameMsgHdr & hdr, const FrameMsgTick & tick) {
    CtlScrollBar * bar = Bar(hdr);
    if (!bar->smoothing) {
        FrameUnsubscribeMsg(hdr.frameId, FRAME_MSG_TICK);
        return;
    }
    const float oldT = bar->smooth.t;
    const float newT = std::min(oldT + tick.smoothed, SCROLL_SMOOTH_SECONDS);
    bar->smooth.t = newT;
    const int64_t step = std::lround((Ease(newT) - Ease(oldT)) * (float)bar->smooth.delta);
    if (newT >= SCROLL_SMOOTH_SECONDS)
        bar->smoothing = false;
    NotifyPos(hdr.frameId, Clamp(bar, (int64_t)bar->pos + step));
}

void EnsureVisible (const FrameMsgHdr & hdr, const CtlScrollRange & span) {
    ASSERT(span.max >= span.min);
    const CtlScrollBar * bar = Bar(hdr);
    const int64_t a = span.min, b = span.max, pos = bar->pos, page = bar->page;
    const bool before = a < pos;
    if (before == (pos + page < b))
        return;
    const int64_t target = before != (page >= b - a) ? b - page : a;
    NotifyPos(hdr.frameId, Clamp(bar, target));
}

} // namespace

uint32_t CtlScrollProc (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frameId = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlDefProc;
            return 0;

        case FRAME_MSG_CREATE: {
            ASSERT(!*hdr.param);
            CtlScrollBar * bar = new CtlScrollBar;
            bar->frameId = frameId;
            bar->axis = (hdr.styles & CTL_SCROLL_STYLE_HORIZONTAL) ? 0 : 1;
            bar->ops = &SCROLL_OPS[bar->axis];
            *hdr.param = bar;
            return 0;
        }

        case FRAME_MSG_DESTROY:
            delete Bar(hdr);
            *hdr.param = nullptr;
            break;

        case FRAME_MSG_CONTENT: {
            const FrameMsgContent * request = (const FrameMsgContent *)data;
            if (request->selector != 0) {
                DrawPart(frameId, *request);
                return 0;
            }
            break;
        }

        case FRAME_MSG_RENDER:
            Render(hdr, *(const FrameRenderMsg *)data);
            break;

        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure * measure = (const FrameMsgMeasure *)data;
            const FrameSizeF size = MeasureBar(hdr, *measure);
            if (FrameIsValid(frameId))
                *measure->answer = size;
            return 0;
        }

        case FRAME_MSG_BUTTON_DOWN:
            ButtonDown(hdr, *(const FrameMouseMsg *)data);
            break;

        case FRAME_MSG_MOUSE_MOVE:
            MouseMove(hdr, *(const FrameMouseMsg *)data);
            break;

        case FRAME_MSG_BUTTON_UP:
            ButtonUp(hdr, *(const FrameMouseMsg *)data);
            break;

        case FRAME_MSG_TIMER:
            if (((const FrameMsgTimer *)data)->code == SCROLL_TIMER_REPEAT)
                Repeat(hdr);
            return 0;

        case FRAME_MSG_KEY_DOWN:
            if (Key(hdr, *(const FrameKeyMsg *)data))
                return 0;
            break;

        case FRAME_MSG_TICK:
            Tick(hdr, *(const FrameMsgTick *)data);
            return 0;

        case CTL_SCROLL_MSG_PRESSED:
            ASSERT(result);
            *(uint32_t *)result = Bar(hdr)->pressed;
            return 0;

        case CTL_SCROLL_MSG_PAGE:
            ASSERT(result);
            *(uint32_t *)result = Bar(hdr)->page;
            return 0;

        case CTL_SCROLL_MSG_POS:
            ASSERT(result);
            *(int32_t *)result = Bar(hdr)->pos;
            return 0;

        case CTL_SCROLL_MSG_RANGE: {
            ASSERT(result);
            const CtlScrollBar * bar = Bar(hdr);
            *(CtlScrollRange *)result = { bar->min, bar->max };
            return 0;
        }

        case CTL_SCROLL_MSG_SMOOTH: {
            CtlScrollBar * bar = Bar(hdr);
            bar->smooth = { (int32_t)(intptr_t)data, 0 };
            bar->smoothing = true;
            FrameSubscribeMsg(frameId, FRAME_MSG_TICK);
            return 0;
        }

        case CTL_SCROLL_MSG_ENSURE:
            ASSERT(data);
            EnsureVisible(hdr, *(const CtlScrollRange *)data);
            return 0;

        case CTL_SCROLL_MSG_SET_PAGE: {
            CtlScrollBar * bar = Bar(hdr);
            const uint32_t page = (uint32_t)(uintptr_t)data;
            bar->page = page < 2 ? 1 : page;
            bar->pos = Clamp(bar, bar->pos);
            InvalidateThumb(frameId);
            return 0;
        }

        case CTL_SCROLL_MSG_SET_POS: {
            CtlScrollBar * bar = Bar(hdr);
            bar->pos = Clamp(bar, (int32_t)(intptr_t)data);
            InvalidateThumb(frameId);
            return 0;
        }

        case CTL_SCROLL_MSG_SET_RANGE: {
            ASSERT(data);
            const CtlScrollRange & range = *(const CtlScrollRange *)data;
            if (range.max < range.min)
                return 0;
            CtlScrollBar * bar = Bar(hdr);
            bar->min = range.min;
            bar->max = range.max;
            bar->pos = Clamp(bar, bar->pos);
            InvalidateThumb(frameId);
            return 0;
        }
    }
    return FrameDefProc(hdr, data, result);
}

CtlScrollRange CtlScrollGetRange (FrameId frameId) {
    CtlScrollRange range = { 0, 0 };
    FrameSendMsg(frameId, CTL_SCROLL_MSG_RANGE, nullptr, &range);
    return range;
}

bool CtlScrollNeeded (FrameId frameId) {
    uint32_t page = 0;
    FrameSendMsg(frameId, CTL_SCROLL_MSG_PAGE, nullptr, &page);
    const CtlScrollRange range = CtlScrollGetRange(frameId);
    return (int64_t)page < (int64_t)range.max - range.min + 1;
}
