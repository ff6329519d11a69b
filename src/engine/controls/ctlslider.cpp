// The slider and the progress bar.
#include "engine/controls/ctlslider.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grtrans.h"

namespace {

// Implements two controls as message procedures, each keeping its state from the create message to
// the destroy message. The slider stores its position as a fraction from 0 to 1; mouse, key and
// timer input all end in SetFraction, which moves the thumb and tells the parent when the whole
// value changes. The progress bar stores integers, and a change sends a redraw message to its own
// frame; rendering then sends a draw record the same way, so a class above can take over either
// step. Messages and notifications can run code that destroys the frame, hence the validity checks
// before state is used again.
const unsigned LAYER_TRACK = 4;
const unsigned LAYER_THUMB = 5;
const unsigned LAYER_TEXT  = 6;

const uint32_t KEY_DOWN  = 28;
const uint32_t KEY_LEFT  = 29;
const uint32_t KEY_RIGHT = 30;
const uint32_t KEY_UP    = 31;

// An empty or inverted rectangle adds nothing, as with a progress bar at 0, whose right edge
// equals its left.
void AddSolid (FrameId frameId, const FrameMsgContent & request, uint32_t color) {
    if (request.rect.x1 <= request.rect.x0 || request.rect.y1 <= request.rect.y0)
        return;
    FrameContentColor add = { frameId, request.rect, 0, color, request.layer, request.out };
    FrameContentAddColor(add);
}

//===========================================================================
// Slider
//===========================================================================
const uint32_t SLIDER_TIMER_PAGE   = 0;
// Delay before the first repeat while the button is held beside the thumb. Later repeats use Step
// as their delay.
const float    SLIDER_PAGE_FIRST   = 0.25f;
const uint32_t SLIDER_FLAG_DRAGGING = 0x1;
// Preset before the skin is asked, so these hold when no class above answers.
const CtlSliderMetrics SLIDER_DEFAULT_METRICS = { 4, 16, 8 };

// The fraction is the real position and the whole value is derived from it by Value. The two sizes
// are zero until the first render.
struct CtlSlider {
    uint32_t      flags = 0;
    // Distance from the thumb's centre to the point where it was grabbed, along the bar.
    float         dragOffset = 0;
    FrameId       frameId = 0;
    CtlSliderRange range = { 0, 0 };
    float         fraction = 0;
    // Fraction under the mouse, toward which StepToward pages.
    float         target = 0;
    FrameSizeF    thumb = { 0, 0 };
    // The thumb's room to travel, not the drawn track: the frame size less the thumb size. A frame
    // 100 wide with a thumb of 8 leaves 92.
    FrameSizeF    track = { 0, 0 };
    // Owned here: closed before a new thumb is requested and on destroy.
    HGrModel      thumbModel = nullptr;
};

CtlSlider * Slider (const FrameMsgHdr & hdr) {
    return (CtlSlider *)CtlInstanceGet(hdr);
}

bool Vertical (uint32_t styles) {
    return (styles & CTL_SLIDER_STYLE_VERTICAL) != 0;
}

// 64 bits, because a range over all of int32_t spans 4,294,967,295, which would overflow in 32.
int64_t Span (const CtlSlider * slider) {
    return (int64_t)slider->range.max - slider->range.min;
}

// One whole value as a fraction; 0 for a range without steps.
float Step (const CtlSlider * slider) {
    const int64_t span = Span(slider);
    return span > 0 ? 1.0f / (float)span : 0;
}

// Rounds to the nearest whole value. For the range 10 to 20, a fraction of 0.26 gives 10 +
// round(2.6) = 13.
int32_t Value (const CtlSlider * slider) {
    return (int32_t)(slider->range.min + std::llround((double)Span(slider) * slider->fraction));
}

// The argument order also turns a NaN into 0, since a failed comparison makes std::max return its
// first argument.
float Clamp01 (float f) {
    return std::min(1.0f, std::max(0.0f, f));
}

// Sends a message that a class above may answer, so callers check afterwards that the frame still
// exists.
CtlSliderMetrics SliderMetrics (FrameId frameId) {
    CtlSliderMetrics metrics = SLIDER_DEFAULT_METRICS;
    FrameSendMsg(frameId, CTL_SLIDER_MSG_METRICS, nullptr, &metrics);
    return metrics;
}

float TrackLength (const CtlSlider * slider, uint32_t styles) {
    return Vertical(styles) ? slider->track.h : slider->track.w;
}

float ThumbLength (const CtlSlider * slider, uint32_t styles) {
    return Vertical(styles) ? slider->thumb.h : slider->thumb.w;
}

// With a model, only its transform changes and nothing is rebuilt; without one, the thumb layer is
// invalidated so that it gets drawn again.
void PlaceThumb (const FrameMsgHdr & hdr) {
    CtlSlider * slider = Slider(hdr);
    if (!slider->thumbModel) {
        FrameInvalidateLayers(hdr.frameId, 1u << LAYER_THUMB);
        return;
    }
    const int64_t span = Span(slider);
    float offset = 0;
    // The thumb is shown on whole values even when the fraction lies between them. With a range of
    // 0 to 4, a fraction of 0.3 and 100 of travel, round(1.2) = 1 puts it at 25.
    if (span > 0)
        offset = (float)std::llround((double)span * slider->fraction) * TrackLength(slider, hdr.styles) / (float)span;
    const MathVec3 move = Vertical(hdr.styles) ? MathVec3 { 0, offset, 0 } : MathVec3 { offset, 0, 0 };
    GrTransformPush(GR_TRANSFORM_WORLD);
    // The model was built at the start of the track, so the offset is absolute. Starting from
    // identity keeps any current world transform out of it, and the pop restores that transform.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, move);
    GrModelSetTransform(slider->thumbModel, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Every change of the fraction goes through here. The parent hears only of a changed whole value,
// so a drag within one step stays silent. The notification comes last because the parent may
// destroy the frame in answer, and the slider must not be touched after it.
void SetFraction (const FrameMsgHdr & hdr, float fraction, bool notify) {
    CtlSlider * slider = Slider(hdr);
    fraction = Clamp01(fraction);
    if (fraction == slider->fraction)
        return;
    const int32_t before = Value(slider);
    slider->fraction = fraction;
    PlaceThumb(hdr);
    const int32_t after = Value(slider);
    if (notify && after != before)
        FrameNotifyParent(hdr.frameId, CTL_SLIDER_NOTIFY_CHANGED, (uintptr_t)(uint32_t)after, 0);
}

float Along (uint32_t styles, const FrameMouseMsg & mouse) {
    return Vertical(styles) ? mouse.y : mouse.x;
}

// Treats the coordinate as the thumb's centre. With a thumb of 8 and 92 of travel, 50 gives (50 -
// 4) / 92 = 0.5. Without travel, as before the first render, the answer is 0.
float FractionAt (const CtlSlider * slider, uint32_t styles, float coord) {
    const float track = TrackLength(slider, styles);
    if (track <= 0)
        return 0;
    return Clamp01((coord - ThumbLength(slider, styles) / 2) / track);
}

// One whole value toward the target; false when it would bring the thumb no closer.
bool StepToward (const FrameMsgHdr & hdr) {
    const CtlSlider * slider = Slider(hdr);
    const float step = Step(slider);
    if (step <= 0)
        return false;
    const float distance = slider->target - slider->fraction;
    const float next = slider->fraction + (distance < 0 ? -step : step);
    // Stops the thumb from swinging around the target. With a step of 0.25, going from 0.5 toward
    // 0.6 would land on 0.75, which is 0.15 away and not 0.1, so it stays. A distance of zero ends
    // here too.
    if (std::fabs(slider->target - next) >= std::fabs(distance))
        return false;
    // The parent may destroy the frame during this call and true is still returned, so callers
    // check validity before arming the timer.
    SetFraction(hdr, next, true);
    return true;
}

void SliderRender (const FrameMsgHdr & hdr, const FrameRenderMsg & render) {
    const FrameId frameId = hdr.frameId;
    const CtlSliderMetrics metrics = SliderMetrics(frameId);
    if (!FrameIsValid(frameId))
        return;
    CtlSlider * slider = Slider(hdr);
    const float w = render.width, h = render.height;
    const float tw = metrics.thumbWidth, th = metrics.thumbHeight, t = metrics.trackThickness;
    // Refreshed on every render, whichever layers are asked for, because hit tests, drags and
    // thumb placement all work from these sizes.
    slider->thumb = { tw, th };
    slider->track = { w - tw, h - th };
    const float cx = w / 2, cy = h / 2;
    const bool vertical = Vertical(hdr.styles);
    if (render.layers & (1u << LAYER_THUMB)) {
        if (slider->thumbModel) {
            HandleClose((HHandle)slider->thumbModel);
            slider->thumbModel = nullptr;
        }
        // Centred across the bar but placed at the start along it; PlaceThumb then shifts the
        // model to the position.
        const FrameRectF rect = vertical ? FrameRectF { cx - tw / 2, 0, cx + tw / 2, th }
                                         : FrameRectF { 0, cy - th / 2, tw, cy + th / 2 };
        HGrModel model = nullptr;
        FrameRequestContent(frameId, CTL_SLIDER_PART_THUMB, 0, rect, LAYER_THUMB, &model);
        // If the request destroyed the frame, the slider is gone with it and nobody else would
        // close the new model.
        if (!FrameIsValid(frameId)) {
            if (model)
                HandleClose((HHandle)model);
            return;
        }
        slider = Slider(hdr);
        slider->thumbModel = model;
        // Without a model, PlaceThumb would invalidate the thumb layer in the middle of rendering
        // it.
        if (model)
            PlaceThumb(hdr);
    }
    if (render.layers & (1u << LAYER_TRACK)) {
        const FrameRectF rect = vertical ? FrameRectF { cx - t / 2, 0, cx + t / 2, h }
                                         : FrameRectF { 0, cy - t / 2, w, cy + t / 2 };
        FrameRequestContent(frameId, CTL_SLIDER_PART_TRACK, 0, rect, LAYER_TRACK, nullptr);
    }
}

// The wanted length grows with the range, half the cross size for each whole value. A cross size
// of 16 and a range of 0 to 10 ask for 10 * 16 * 0.5 = 80; an empty range asks for no length.
FrameSizeF SliderMeasure (const FrameMsgHdr & hdr) {
    const CtlSliderMetrics metrics = SliderMetrics(hdr.frameId);
    if (!FrameIsValid(hdr.frameId))
        return { 0, 0 };
    const float span = (float)Span(Slider(hdr));
    if (Vertical(hdr.styles)) {
        const float w = std::max(metrics.trackThickness, metrics.thumbWidth);
        return { w, span * w * 0.5f };
    }
    const float h = std::max(metrics.trackThickness, metrics.thumbHeight);
    return { span * h * 0.5f, h };
}

// A press on the thumb starts a drag; a press elsewhere pages one whole value toward the pointer
// and repeats by timer. The parent is told of the press before either, and may destroy the frame
// in answer.
void SliderButtonDown (const FrameMsgHdr & hdr, const FrameMouseMsg & mouse) {
    if (mouse.button != 0)
        return;
    const FrameId frameId = hdr.frameId;
    FrameNotifyParent(frameId, CTL_SLIDER_NOTIFY_PRESSED, 0, 0);
    if (!FrameIsValid(frameId))
        return;
    CtlSlider * slider = Slider(hdr);
    const bool vertical = Vertical(hdr.styles);
    const float f = slider->fraction;
    const FrameRectF thumb = vertical
        ? FrameRectF { 0, f * slider->track.h, slider->thumb.w, f * slider->track.h + slider->thumb.h }
        : FrameRectF { f * slider->track.w, 0, f * slider->track.w + slider->thumb.w, slider->thumb.h };
    const float coord = Along(hdr.styles, mouse);
    if (mouse.x >= thumb.x0 && mouse.x < thumb.x1 && mouse.y >= thumb.y0 && mouse.y < thumb.y1) {
        const float start = vertical ? thumb.y0 : thumb.x0;
        // Keeps the grabbed point under the pointer. With the thumb's centre at 50, a press at 53
        // stores 3, and moving to 60 puts the centre at 57.
        slider->dragOffset = coord - (start + ThumbLength(slider, hdr.styles) / 2);
        slider->flags |= SLIDER_FLAG_DRAGGING;
        SetFraction(hdr, FractionAt(slider, hdr.styles, coord - slider->dragOffset), true);
        return;
    }
    slider->target = FractionAt(slider, hdr.styles, coord);
    // The timer starts only if a step was made, so a press too close to the thumb to bring it
    // nearer doesn't repeat.
    if (StepToward(hdr) && FrameIsValid(frameId))
        FrameTimerSet(frameId, SLIDER_TIMER_PAGE, SLIDER_PAGE_FIRST);
}

// Re-arms itself until a step would bring the thumb no closer. As the delay equals the step,
// crossing the full range takes about the same time for any range: 10 steps of 0.1 or 100 of 0.01.
void SliderTimer (const FrameMsgHdr & hdr) {
    const FrameId frameId = hdr.frameId;
    if (StepToward(hdr) && FrameIsValid(frameId))
        FrameTimerSet(frameId, SLIDER_TIMER_PAGE, Step(Slider(hdr)));
}

// A drag moves the thumb at once. When paging, only the target moves, and the timer follows it at
// its next step.
void SliderMouseMove (const FrameMsgHdr & hdr, const FrameMouseMsg & mouse) {
    CtlSlider * slider = Slider(hdr);
    const float coord = Along(hdr.styles, mouse);
    if (slider->flags & SLIDER_FLAG_DRAGGING)
        SetFraction(hdr, FractionAt(slider, hdr.styles, coord - slider->dragOffset), true);
    else if (mouse.buttonState & 1)
        slider->target = FractionAt(slider, hdr.styles, coord);
}

void SliderButtonUp (const FrameMsgHdr & hdr, const FrameMouseMsg & mouse) {
    if (mouse.button != 0)
        return;
    CtlSlider * slider = Slider(hdr);
    if (slider->flags & SLIDER_FLAG_DRAGGING) {
        const int64_t span = Span(slider);
        // Settles the fraction on the whole value already shown, for example 0.3 on 0.25 with a
        // range of 0 to 4. The value is the same before and after, so there is nothing to notify.
        if (span > 0)
            SetFraction(hdr, (float)std::llround((double)span * slider->fraction) / (float)span, false);
        Slider(hdr)->flags &= ~SLIDER_FLAG_DRAGGING;
    }
    else
        FrameTimerKill(hdr.frameId, SLIDER_TIMER_PAGE);
    // Sent after a drag and after paging alike, with the final value.
    FrameNotifyParent(hdr.frameId, CTL_SLIDER_NOTIFY_RELEASED, (uintptr_t)(uint32_t)Value(Slider(hdr)), 0);
}

// Down and right raise the value, left and up lower it. These keys count as handled even at the
// end of the range, where clamping leaves the position alone; other keys go on to the base.
bool SliderKey (const FrameMsgHdr & hdr, const FrameKeyMsg & key) {
    const CtlSlider * slider = Slider(hdr);
    float step;
    switch (key.key) {
        case KEY_DOWN:
        case KEY_RIGHT: step = Step(slider);   break;
        case KEY_LEFT:
        case KEY_UP:    step = -Step(slider);  break;
        default:        return false;
    }
    SetFraction(hdr, slider->fraction + step, true);
    return true;
}

// The value must lie within the range. The parent isn't notified, so it can set a value in answer
// to a notification without causing another.
void SliderSetValue (const FrameMsgHdr & hdr, int32_t value) {
    CtlSlider * slider = Slider(hdr);
    ASSERT(value >= slider->range.min && value <= slider->range.max);
    const int64_t span = Span(slider);
    SetFraction(hdr, span > 0 ? (float)((double)((int64_t)value - slider->range.min) / (double)span) : 0, false);
}

//===========================================================================
// Progress bar
//===========================================================================
const uint32_t PROGRESS_PARTS_BAR  = 0x3;
const uint32_t PROGRESS_PARTS_TEXT = 0x4;
const uint32_t PROGRESS_BAR_COLOR  = 0xFF3C78C8;
// Least frame height for text, in lines: with a line height of 20, a frame lower than 17 shows
// none.
const float    PROGRESS_TEXT_MIN_LINES = 0.85f;
const uint32_t PROGRESS_TEXT_FORMAT = FRAME_TEXT_CENTER_H | FRAME_TEXT_CENTER_V | FRAME_TEXT_SINGLE_LINE;
const uint32_t PROGRESS_TEXT_DRAW   = FRAME_TEXT_SHADOW;
// Ample for the longest automatic text: two 10-digit numbers with the separator take 23 characters
// and a terminator.
const unsigned PROGRESS_TEXT_CHARS  = 64;

// Both text arrays include the terminator, so a count of 0 means that no text is held.
struct CtlProgress {
    FrameId          frameId = 0;
    uint32_t         current = 0;
    uint32_t         maximum = 100;
    // Units per second, negative to run down; 0 means no run.
    float            rate = 0;
    // Time that hasn't yet made up a whole unit.
    float            accumulated = 0;
    // Kept beside the decoded text so that it can be decoded again when the font message arrives.
    TArray<wchar_t>  coded;
    TArray<wchar_t>  decoded;
};

CtlProgress * Progress (const FrameMsgHdr & hdr) {
    return (CtlProgress *)CtlInstanceGet(hdr);
}

void Redraw (FrameId frameId, uint32_t parts) {
    FrameSendMsg(frameId, CTL_PROGRESS_MSG_REDRAW, (void *)(uintptr_t)parts, nullptr);
}

// Only the automatic texts, percent or fraction, depend on the numbers; a text that was set needs
// no redraw when they change.
uint32_t ValueParts (uint32_t styles) {
    return (styles & CTL_PROGRESS_AUTO_TEXT_STYLE_MASK) ? PROGRESS_PARTS_BAR | PROGRESS_PARTS_TEXT : PROGRESS_PARTS_BAR;
}

// The value isn't clamped to the maximum. An unchanged value costs no redraw.
void SetCurrent (const FrameMsgHdr & hdr, uint32_t value) {
    CtlProgress * progress = Progress(hdr);
    if (progress->current == value)
        return;
    progress->current = value;
    Redraw(hdr.frameId, ValueParts(hdr.styles));
}

void SetMaximum (const FrameMsgHdr & hdr, uint32_t value) {
    CtlProgress * progress = Progress(hdr);
    if (progress->maximum == value)
        return;
    progress->maximum = value;
    Redraw(hdr.frameId, ValueParts(hdr.styles));
}

// A maximum of 0 counts as empty, which avoids a division by zero. The division is done in double
// because a float can't hold every 32-bit integer.
float Fraction (uint32_t current, uint32_t maximum) {
    return maximum ? (float)((double)current / maximum) : 0;
}

// Picks the text and hands all drawing to the draw message. Percent comes before fraction, and a
// text that was set is used only when neither style is on.
void ProgressRender (const FrameMsgHdr & hdr, const FrameRenderMsg & render) {
    const CtlProgress * progress = Progress(hdr);
    wchar_t buffer[PROGRESS_TEXT_CHARS];
    const wchar_t * text = nullptr;
    if (hdr.styles & CTL_PROGRESS_STYLE_PERCENT) {
        // 64 bits: a byte count past 42,949,672 would wrap in 32.
        const uint64_t percent = progress->maximum ? (uint64_t)progress->current * 100 / progress->maximum : 0;
        // The percentage is cut, not rounded: 2 of 3 shows 66%, so 100% appears only once the
        // maximum is reached.
        StrPrintf(buffer, PROGRESS_TEXT_CHARS, L"%llu%%", (unsigned long long)percent);
        text = buffer;
    }
    else if (hdr.styles & CTL_PROGRESS_STYLE_FRACTION) {
        StrPrintf(buffer, PROGRESS_TEXT_CHARS, L"%u / %u", progress->current, progress->maximum);
        text = buffer;
    }
    else if (progress->decoded.Count() && progress->decoded[0])
        text = progress->decoded.Ptr();
    // The text may point into the local buffer, so the record is good only while the message is
    // being handled.
    CtlProgressDrawRecord rec = { render.layers, render.frame, render.client, progress->current, progress->maximum,
        text };
    FrameSendMsg(hdr.frameId, CTL_PROGRESS_MSG_DRAW, &rec, nullptr);
}

// Works from the record alone, without reading the control's state, so the sender decides what is
// shown.
void ProgressDraw (FrameId frameId, const CtlProgressDrawRecord & rec) {
    const bool vertical = CtlProgressRectIsVertical(rec.frame);
    if (rec.layers & (1u << LAYER_TRACK)) {
        FrameRectF rect = rec.frame;
        if (vertical)
            CtlProgressRotateRect(&rect);
        // A vertical frame has been turned to lie along x by now, so shortening x1 serves both
        // directions. A frame from 0 to 200 at 25 of 100 ends at 50.
        rect.x1 = rect.x0 + (rect.x1 - rect.x0) * Fraction(rec.current, rec.maximum);
        HGrModel model = nullptr;
        // Only a vertical bar needs its model back, to turn it upright again; the handle is closed
        // right after that.
        FrameRequestContent(frameId, CTL_PROGRESS_PART_BAR, 0, rect, LAYER_TRACK, vertical ? &model : nullptr);
        if (model) {
            CtlProgressRotateModels(1, &model);
            HandleClose((HHandle)model);
        }
        if (!FrameIsValid(frameId))
            return;
    }
    if ((rec.layers & (1u << LAYER_TEXT)) && rec.text && !vertical
        && rec.frame.y1 - rec.frame.y0 >= FrameGetTextHeight(frameId) * PROGRESS_TEXT_MIN_LINES) {
        FrameSendTextDrawMsg(frameId, CTL_PROGRESS_MSG_DRAW_TEXT, rec.text, -1, rec.frame, PROGRESS_TEXT_FORMAT,
            PROGRESS_TEXT_DRAW, 0, nullptr, nullptr);
    }
}

// Turns elapsed time into whole units and keeps the remainder for later ticks. A run ends at 0 or
// at the maximum, or at once if the current value is already past the maximum.
void ProgressTick (const FrameMsgHdr & hdr, float seconds) {
    CtlProgress * progress = Progress(hdr);
    const float rate = progress->rate;
    if (rate == 0)
        return;
    const uint32_t maximum = progress->maximum;
    bool ended = progress->current > maximum;
    if (!ended) {
        progress->accumulated += seconds;
        const float speed = std::fabs(rate);
        const double n = std::floor((double)progress->accumulated * speed);
        if (n < 1)
            return;
        // Takes off only the time that the whole units used. At a rate of 4 with 0.6 gathered, 2
        // units use 0.5 and 0.1 remains, so slow rates lose nothing to rounding.
        progress->accumulated -= (float)(n / speed);
        const uint32_t current = progress->current;
        // The sum is done in double, so it can't wrap before it is limited: 3 less 5 gives 0, and
        // a large step stops at the maximum.
        const uint32_t next = rate > 0 ? (uint32_t)std::min<double>(maximum, current + n)
                                       : (uint32_t)std::max<double>(0, current - n);
        SetCurrent(hdr, next);
        if (!FrameIsValid(hdr.frameId))
            return;
        progress = Progress(hdr);
        ended = next == 0 || next == maximum;
    }
    if (ended) {
        // Cleared before the notification, so the parent can start a new run from its handler
        // without having it wiped out.
        progress->rate = 0;
        FrameNotifyParent(hdr.frameId, CTL_PROGRESS_NOTIFY_RUN_ENDED, 0, 0);
    }
}

// Stores the coded text and asks for decoding; the new text is drawn when the decoded message
// arrives, and the earlier one stays until then. Null clears both at once. The automatic text
// styles must be off.
void ProgressSetText (const FrameMsgHdr & hdr, const wchar_t * coded) {
    ASSERT(!(hdr.styles & CTL_PROGRESS_AUTO_TEXT_STYLE_MASK));
    CtlProgress * progress = Progress(hdr);
    if (!coded) {
        progress->coded.Clear();
        progress->decoded.Clear();
        Redraw(hdr.frameId, PROGRESS_PARTS_TEXT);
        return;
    }
    // The same text again needs no new decoding.
    if (progress->coded.Count() && !StrCmp(progress->coded.Ptr(), coded))
        return;
    progress->coded.Assign(coded, StrLen(coded) + 1);
    FrameDecodeText(hdr.frameId, progress->coded.Ptr(), 0);
}

} // namespace

// Cases that return 0 are finished here, while those that break also pass the message on to the
// base through FrameDefProc.
uint32_t CtlSliderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frameId = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlDefProc;
            return 0;

        case FRAME_MSG_CREATE: {
            ASSERT(!*hdr.param);
            CtlSlider * slider = new CtlSlider;
            slider->frameId = frameId;
            // The data points to the create parameter, itself an optional pointer to a range.
            // Without one the range stays 0 to 0, which has no steps.
            if (const CtlSliderRange * range = *(const CtlSliderRange * const *)data)
                slider->range = *range;
            *hdr.param = slider;
            return 0;
        }

        case FRAME_MSG_DESTROY: {
            CtlSlider * slider = Slider(hdr);
            if (slider->thumbModel)
                HandleClose((HHandle)slider->thumbModel);
            delete slider;
            *hdr.param = nullptr;
            break;
        }

        case FRAME_MSG_CONTENT: {
            const FrameMsgContent & request = *(const FrameMsgContent *)data;
            if (request.selector == CTL_SLIDER_PART_TRACK) {
                AddSolid(frameId, request, 0xFFC8C8C8);
                return 0;
            }
            if (request.selector == CTL_SLIDER_PART_THUMB) {
                // A disabled thumb takes the colour of the track.
                AddSolid(frameId, request, FrameIsEnabled(frameId) ? 0xFF808080 : 0xFFC8C8C8);
                return 0;
            }
            break;
        }

        case FRAME_MSG_RENDER:
            SliderRender(hdr, *(const FrameRenderMsg *)data);
            break;

        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            const FrameSizeF size = SliderMeasure(hdr);
            // Measuring asks the skin for metrics, which may destroy the frame; the answer is then
            // left as it was.
            if (FrameIsValid(frameId))
                *measure.answer = size;
            return 0;
        }

        case FRAME_MSG_TEXT_STYLE:
            FrameUpdateLayout(frameId);
            break;

        case FRAME_MSG_KEY_DOWN:
            if (SliderKey(hdr, *(const FrameKeyMsg *)data))
                return 0;
            break;

        case FRAME_MSG_BUTTON_DOWN:
            SliderButtonDown(hdr, *(const FrameMouseMsg *)data);
            break;

        case FRAME_MSG_MOUSE_MOVE:
            SliderMouseMove(hdr, *(const FrameMouseMsg *)data);
            break;

        case FRAME_MSG_BUTTON_UP:
            SliderButtonUp(hdr, *(const FrameMouseMsg *)data);
            break;

        case FRAME_MSG_TIMER:
            if (((const FrameMsgTimer *)data)->code == SLIDER_TIMER_PAGE)
                SliderTimer(hdr);
            return 0;

        case CTL_SLIDER_MSG_SET_RANGE:
            ASSERT(data);
            // The fraction is kept, not the value: 5 in a range of 0 to 10 becomes 10 in a range
            // of 0 to 20, and the parent isn't told. The wanted size depends on the range, hence
            // the new layout.
            Slider(hdr)->range = *(const CtlSliderRange *)data;
            FrameInvalidateLayers(frameId, 1u << LAYER_THUMB);
            FrameUpdateLayout(frameId);
            return 0;

        case CTL_SLIDER_MSG_SET_VALUE:
            SliderSetValue(hdr, (int32_t)(intptr_t)data);
            return 0;

        case CTL_SLIDER_MSG_GET_VALUE:
            ASSERT(result);
            *(int32_t *)result = Value(Slider(hdr));
            return 0;

        case CTL_SLIDER_MSG_METRICS:
            // Reached only when no skin above answered: result was preset to the defaults.
            return 0;
    }
    return FrameDefProc(hdr, data, result);
}

uint32_t CtlProgressProc (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frameId = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlDefProc;
            return 0;

        case FRAME_MSG_CREATE: {
            ASSERT(!*hdr.param);
            CtlProgress * progress = new CtlProgress;
            progress->frameId = frameId;
            *hdr.param = progress;
            FrameSetMouseFlags(frameId, 0, FRAME_MOUSE_ALL);
            // Brings the font message that makes the stored text decode again.
            FrameSubscribeMsg(frameId, FRAME_MSG_FONT_SET);
            return 0;
        }

        case FRAME_MSG_DESTROY:
            delete Progress(hdr);
            *hdr.param = nullptr;
            break;

        case FRAME_MSG_CONTENT: {
            const FrameMsgContent & request = *(const FrameMsgContent *)data;
            if (request.selector == CTL_PROGRESS_PART_BAR) {
                AddSolid(frameId, request, PROGRESS_BAR_COLOR);
                return 0;
            }
            break;
        }

        case FRAME_MSG_RENDER:
            ProgressRender(hdr, *(const FrameRenderMsg *)data);
            break;

        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            *measure.answer = { measure.width, FrameGetTextHeight(frameId) * 1.5f };
            return 0;
        }

        case FRAME_MSG_TEXT_STYLE:
            // The text is redrawn even when it doesn't depend on the value, because its look has
            // changed.
            Redraw(frameId, ValueParts(hdr.styles) | PROGRESS_PARTS_TEXT);
            FrameUpdateLayout(frameId);
            break;

        case FRAME_MSG_TEXT_DECODED: {
            const FrameMsgTextDecoded & decoded = *(const FrameMsgTextDecoded *)data;
            ASSERT(decoded.text);
            if (!Progress(hdr)->coded.Count())
                return 0;                   // cleared while it was decoding
            Progress(hdr)->decoded.Assign(decoded.text, StrLen(decoded.text) + 1);
            Redraw(frameId, PROGRESS_PARTS_TEXT);
            return 0;
        }

        case FRAME_MSG_TICK:
            ProgressTick(hdr, ((const FrameMsgTick *)data)->smoothed);
            return 0;

        case FRAME_MSG_FONT_SET: {
            const CtlProgress * progress = Progress(hdr);
            if (progress->coded.Count())
                FrameDecodeText(frameId, progress->coded.Ptr(), 0);
            break;
        }

        case CTL_PROGRESS_MSG_GET_CURRENT:
            ASSERT(result);
            *(uint32_t *)result = Progress(hdr)->current;
            return 0;

        case CTL_PROGRESS_MSG_GET_MAXIMUM:
            ASSERT(result);
            *(uint32_t *)result = Progress(hdr)->maximum;
            return 0;

        case CTL_PROGRESS_MSG_SET_CURRENT:
            SetCurrent(hdr, (uint32_t)(uintptr_t)data);
            return 0;

        case CTL_PROGRESS_MSG_SET_MAXIMUM:
            SetMaximum(hdr, (uint32_t)(uintptr_t)data);
            return 0;

        // The rate comes by pointer because it is a float. Time gathered at the old rate is
        // dropped, and sending the same rate again leaves a run undisturbed. A rate of 0 stops the
        // run without the end notification.
        case CTL_PROGRESS_MSG_SET_RATE: {
            ASSERT(data);
            const float rate = *(const float *)data;
            CtlProgress * progress = Progress(hdr);
            if (rate != progress->rate) {
                progress->rate = rate;
                progress->accumulated = 0;
                FrameSubscribeMsg(frameId, FRAME_MSG_TICK);
            }
            return 0;
        }

        // 50 percent of a maximum of 200 sets 100, with any remainder cut. The product of two
        // 32-bit numbers fits in 64 bits, and the limit keeps the result from wrapping when it
        // goes back to 32.
        case CTL_PROGRESS_MSG_SET_PERCENT: {
            const uint64_t percent = (uint32_t)(uintptr_t)data;
            const uint64_t current = percent * Progress(hdr)->maximum / 100;
            SetCurrent(hdr, (uint32_t)std::min<uint64_t>(current, UINT32_MAX));
            return 0;
        }

        case CTL_PROGRESS_MSG_SET_TEXT:
            ProgressSetText(hdr, (const wchar_t *)data);
            return 0;

        case CTL_PROGRESS_MSG_DRAW_TEXT:
            ASSERT(data);
            FrameContentAddTextRec(frameId, *(const FrameTextDrawMsg *)data);
            return 0;

        case CTL_PROGRESS_MSG_DRAW:
            ASSERT(data);
            ProgressDraw(frameId, *(const CtlProgressDrawRecord *)data);
            return 0;

        // Translates parts into render layers; a value without known bits invalidates nothing.
        case CTL_PROGRESS_MSG_REDRAW: {
            const uint32_t parts = (uint32_t)(uintptr_t)data;
            uint32_t layers = 0;
            if (parts & PROGRESS_PARTS_BAR)
                layers |= 1u << LAYER_TRACK;
            if (parts & PROGRESS_PARTS_TEXT)
                layers |= 1u << LAYER_TEXT;
            if (layers)
                FrameInvalidateLayers(frameId, layers);
            return 0;
        }
    }
    return FrameDefProc(hdr, data, result);
}

// A square counts as horizontal, since the height must exceed the width. An inverted rectangle
// asserts.
bool CtlProgressRectIsVertical (const FrameRectF & rect) {
    ASSERT(rect.x1 >= rect.x0 && rect.y1 >= rect.y0);
    return rect.y1 - rect.y0 > rect.x1 - rect.x0;
}

// Maps each point (x, y) to (y, -x), which lays an upright bar along x. {10, 0, 30, 100} becomes
// {0, -30, 100, -10}, 100 long and 20 high, and its left edge stands for the old y0.
void CtlProgressRotateRect (FrameRectF * rect) {
    ASSERT(rect && CtlProgressRectIsVertical(*rect));
    const FrameRectF r = *rect;
    *rect = { r.y0, -r.x1, r.y1, -r.x0 };
}

// Undoes CtlProgressRotateRect for the finished models by taking (x, y) to (-y, x): the corner (0,
// -30) goes back to (30, 0). The turn is multiplied onto the current world transform, and the push
// and pop keep it from reaching the next model.
void CtlProgressRotateModels (unsigned count, GrModelHandle * const models[]) {
    static const float ROW0[4] = { 0, -1, 0, 0 };
    static const float ROW1[4] = { 1, 0, 0, 0 };
    static const float ROW2[4] = { 0, 0, 1, 0 };
    for (unsigned i = 0; i < count; ++i) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformMultiply(GR_TRANSFORM_WORLD, ROW0, ROW1, ROW2);
        GrModelSetTransform(models[i], 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
}
