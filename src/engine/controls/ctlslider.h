// Slider and progress bar.
//
// CtlSliderProc: a track and a thumb over an integer range {min, max}. The thumb is
// dragged (snapping to a whole value on release), paged toward a press on the track
// (one step at once, then repeating on frame timer 0 while the button is held) or
// moved by the arrow keys. Its value is min + round((max - min) x fraction).
//
// CtlProgressProc: a bar filled current / maximum, with an optional text (its own coded
// text, or an automatic percentage or "current / maximum"), and an automatic run of a
// number of increments per second on the tick broadcast.
//
// Both are based on CtlDefProc and draw through requests on their own frame (content
// parts, metrics, the progress bar's drawing record and text), which a skin class above
// them may answer; each has a plain default.
//
// Contract: game thread only. A slider value outside its range, missing out pointers
// and a text set on a progress bar with automatic text assert.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

//===========================================================================
// Slider
//===========================================================================
const uint32_t CTL_SLIDER_STYLE_VERTICAL   = 0x2000;    // else horizontal

const uint32_t CTL_SLIDER_PART_TRACK       = 1;
const uint32_t CTL_SLIDER_PART_THUMB       = 2;

const uint32_t CTL_SLIDER_MSG_SET_RANGE    = 70;    // data: const CtlSliderRange *
const uint32_t CTL_SLIDER_MSG_SET_VALUE    = 71;    // value: int32_t within the range; no notification
const uint32_t CTL_SLIDER_MSG_GET_VALUE    = 72;    // result: int32_t
const uint32_t CTL_SLIDER_MSG_METRICS      = 73;    // result: CtlSliderMetrics; a skin may answer first

const uint32_t CTL_SLIDER_NOTIFY_PRESSED   = 6;
const uint32_t CTL_SLIDER_NOTIFY_CHANGED   = 7;     // value1: the int32_t value
const uint32_t CTL_SLIDER_NOTIFY_RELEASED  = 8;     // value1: the int32_t value

// The create param is an optional pointer to the range.
struct CtlSliderRange {
    int32_t min, max;
};
struct CtlSliderMetrics {
    float trackThickness;
    float thumbHeight;
    float thumbWidth;
};

uint32_t CtlSliderProc (const FrameMsgHdr & hdr, void * data, void * result);

//===========================================================================
// Progress bar
//===========================================================================
const uint32_t CTL_PROGRESS_STYLE_PERCENT         = 0x2000;   // "n%"
const uint32_t CTL_PROGRESS_STYLE_FRACTION        = 0x4000;   // "current / maximum"
const uint32_t CTL_PROGRESS_AUTO_TEXT_STYLE_MASK  = 0x6000;

const uint32_t CTL_PROGRESS_PART_BAR        = 1;

const uint32_t CTL_PROGRESS_MSG_GET_CURRENT = 70;   // result: uint32_t
const uint32_t CTL_PROGRESS_MSG_GET_MAXIMUM = 71;   // result: uint32_t
const uint32_t CTL_PROGRESS_MSG_SET_CURRENT = 72;   // value
const uint32_t CTL_PROGRESS_MSG_SET_RATE    = 73;   // data: const float * increments per second (0 stops)
const uint32_t CTL_PROGRESS_MSG_SET_MAXIMUM = 74;   // value
const uint32_t CTL_PROGRESS_MSG_SET_PERCENT = 75;   // value: current = percent x maximum / 100
const uint32_t CTL_PROGRESS_MSG_SET_TEXT    = 76;   // data: coded text or null
const uint32_t CTL_PROGRESS_MSG_DRAW_TEXT   = 77;   // data: FrameTextDrawMsg
const uint32_t CTL_PROGRESS_MSG_DRAW        = 78;   // data: CtlProgressDrawRecord
const uint32_t CTL_PROGRESS_MSG_REDRAW      = 79;   // value: parts mask (bits 0, 1 the bar, bit 2 the text)

const uint32_t CTL_PROGRESS_NOTIFY_RUN_ENDED = 6;

struct CtlProgressDrawRecord {
    uint32_t        layers;         // of the render record
    FrameRectF      frame;
    FrameRectF      client;
    uint32_t        current;
    uint32_t        maximum;
    const wchar_t * text;           // null when none
};

uint32_t CtlProgressProc (const FrameMsgHdr & hdr, void * data, void * result);

// Helpers for skins that draw vertical bars.
bool CtlProgressRectIsVertical (const FrameRectF & rect);      // higher than wide
// The horizontal rectangle a vertical bar is laid out in: {y0, -x1, y1, -x0}.
void CtlProgressRotateRect (FrameRectF * rect);
// Gives each model a quarter turn from the horizontal layout back to the vertical bar
// as its world transform 0.
void CtlProgressRotateModels (unsigned count, GrModelHandle * const models[]);
