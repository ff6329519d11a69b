// Scroll bar: a horizontal or vertical bar with an arrow at each end, a track and a
// thumb, over an integer range {min, max} with a page size and a position.
//
// The bar never moves its own position from user input: arrows, track, thumb drags and
// keys raise notifications and the parent answers by setting the position (message
// 78). It also animates a smooth scroll (message 75) on the tick broadcast, raising the
// positions it passes through. The position grows toward the end: rightward for a
// horizontal bar, downward for a vertical one.
//
// Its base is CtlDefProc. It asks its own frame for its metrics (message 70, unanswered
// by itself) and for its pieces (content requests with parts CTL_SCROLL_PART_*), so a
// skin class above it may give both; by default the pieces are plain rectangles.
//
// Contract: game thread only. Missing out pointers, a range with max < min and an
// ensure-visible span with b < a assert; message 79 with max < min is ignored.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// Styles.
const uint32_t CTL_SCROLL_STYLE_HORIZONTAL = 0x2000;    // else vertical
const uint32_t CTL_SCROLL_STYLE_REVERSED   = 0x4000;    // notifications and thumb run the other way
const uint32_t CTL_SCROLL_STYLE_COMPACT    = 0x8000;    // arrows only: no track, no thumb

// Elements of the bar (hit test, message 71).
enum CtlScrollElement : uint32_t {
    CTL_SCROLL_NONE        = 0,
    CTL_SCROLL_END_ARROW   = 1,
    CTL_SCROLL_START_ARROW = 2,
    CTL_SCROLL_TRACK_AFTER = 3,     // the track between the thumb and the end
    CTL_SCROLL_TRACK_BEFORE = 4,    // the track between the start and the thumb
    CTL_SCROLL_THUMB       = 5,
};

// Part selectors of its content requests.
const uint32_t CTL_SCROLL_PART_END_ARROW   = 1;
const uint32_t CTL_SCROLL_PART_START_ARROW = 2;
const uint32_t CTL_SCROLL_PART_TRACK       = 3;
const uint32_t CTL_SCROLL_PART_THUMB       = 4;

// Messages.
const uint32_t CTL_SCROLL_MSG_METRICS      = 70;    // CtlScrollMetrics, zeroed; answered by a skin
const uint32_t CTL_SCROLL_MSG_PRESSED      = 71;    // result: uint32_t element
const uint32_t CTL_SCROLL_MSG_PAGE         = 72;    // result: uint32_t
const uint32_t CTL_SCROLL_MSG_POS          = 73;    // result: int32_t
const uint32_t CTL_SCROLL_MSG_RANGE        = 74;    // result: CtlScrollRange
const uint32_t CTL_SCROLL_MSG_SMOOTH       = 75;    // value: int32_t delta
const uint32_t CTL_SCROLL_MSG_ENSURE       = 76;    // data: const CtlScrollRange * sub-range to show
const uint32_t CTL_SCROLL_MSG_SET_PAGE     = 77;    // value: page size (below 2 becomes 1)
const uint32_t CTL_SCROLL_MSG_SET_POS      = 78;    // value: int32_t position, clamped
const uint32_t CTL_SCROLL_MSG_SET_RANGE    = 79;    // data: const CtlScrollRange *

// Notifications to the parent (the reversed style swaps 6 with 7 and 8 with 9).
const uint32_t CTL_SCROLL_NOTIFY_STEP_END   = 6;
const uint32_t CTL_SCROLL_NOTIFY_STEP_START = 7;
const uint32_t CTL_SCROLL_NOTIFY_PAGE_END   = 8;
const uint32_t CTL_SCROLL_NOTIFY_PAGE_START = 9;
const uint32_t CTL_SCROLL_NOTIFY_POS        = 10;   // value1: the requested int32_t position

struct CtlScrollMetrics {
    float thickness;        // cross size when measuring; 0 = default
    float arrowLength;      // 0 = the bar's cross size
};
struct CtlScrollRange {
    int32_t min, max;
};

uint32_t CtlScrollProc (const FrameMsgHdr & hdr, void * data, void * result);

CtlScrollRange CtlScrollGetRange (FrameId frameId);
// The page is smaller than the range: there is something to scroll.
bool           CtlScrollNeeded (FrameId frameId);

//===========================================================================
// Scrolling view: clips a page frame, adds and removes scroll bars on the edges its
// styles allow as the page outgrows it, reserves room for an optional header and moves
// the page by the bars' positions. Its own messages count down from 0x7FFFFFFF; every
// other control message goes on to the page. Children: 0 the clip frame (the page is
// its child 0), 1 the header, 2 the horizontal bar, 3 the vertical bar.
//===========================================================================
const uint32_t CTL_VIEW_STYLE_SCROLL_ON_LEFT   = 0x10000;   // vertical bar allowed there (not both)
const uint32_t CTL_VIEW_STYLE_SCROLL_ON_RIGHT  = 0x20000;
const uint32_t CTL_VIEW_STYLE_SCROLL_ON_BOTTOM = 0x8000;    // horizontal bar allowed there (not both)
const uint32_t CTL_VIEW_STYLE_SCROLL_ON_TOP    = 0x40000;
const uint32_t CTL_VIEW_STYLE_SCROLL_ALWAYS    = 0x80000;   // allowed bars even when the page fits
const uint32_t CTL_VIEW_STYLE_ALIGN_RIGHT      = 0x4000;    // a narrower page at the right
const uint32_t CTL_VIEW_STYLE_ALIGN_BOTTOM     = 0x2000;    // a lower page at the bottom

const uint32_t CTL_VIEW_MSG_GET_HEADER     = 0x7FFFFFFF;    // result: FrameId
const uint32_t CTL_VIEW_MSG_GET_HSCROLL    = 0x7FFFFFFE;    // result: CtlViewScrollData
const uint32_t CTL_VIEW_MSG_BAR_CLASS      = 0x7FFFFFFD;    // result: FrameProc; answered by a skin
const uint32_t CTL_VIEW_MSG_GET_PAGE       = 0x7FFFFFFC;    // result: FrameId
const uint32_t CTL_VIEW_MSG_GET_VSCROLL    = 0x7FFFFFFB;    // result: CtlViewScrollData
const uint32_t CTL_VIEW_MSG_SHOW_BARS      = 0x7FFFFFFA;    // value
const uint32_t CTL_VIEW_MSG_SCROLL_TO_RECT = 0x7FFFFFF9;    // data: const FrameRectF * of the page
const uint32_t CTL_VIEW_MSG_SET_HEADER     = 0x7FFFFFF8;    // data: const CtlViewChildParams *
const uint32_t CTL_VIEW_MSG_SET_HPOS       = 0x7FFFFFF7;    // value: int32_t
const uint32_t CTL_VIEW_MSG_SET_STEP       = 0x7FFFFFF6;    // value: int32_t
const uint32_t CTL_VIEW_MSG_SET_PAGE       = 0x7FFFFFF5;    // data: const CtlViewChildParams *
const uint32_t CTL_VIEW_MSG_SET_VPOS       = 0x7FFFFFF4;    // value: int32_t
const uint32_t CTL_VIEW_MSG_SHOW_HEADER    = 0x7FFFFFF3;    // value

// Raised to the parent when a layout changed the page's size; value1: const CtlViewLayoutRecord *.
const uint32_t CTL_VIEW_NOTIFY_PAGE_SIZE   = 0x7FFFFFFF;

// All zero for a missing bar.
struct CtlViewScrollData {
    uint32_t page;
    int32_t  min, max, pos;
};
struct CtlViewLayoutRecord {
    FrameSizeF        pageBefore;
    CtlViewScrollData hBefore, vBefore;
    FrameSizeF        pageAfter;
    CtlViewScrollData hAfter, vAfter;
};
// The page or header to create; the create param of the view is an optional pointer to one.
struct CtlViewChildParams {
    uint32_t  styles;
    FrameProc proc;
    void *    param;
};

uint32_t CtlViewProc (const FrameMsgHdr & hdr, void * data, void * result);

FrameId  CtlViewGetHeader (FrameId viewId);
FrameId  CtlViewGetPage (FrameId viewId);
void     CtlViewGetHScrollData (FrameId viewId, CtlViewScrollData * data);
void     CtlViewGetScrollRange (FrameId viewId, CtlViewScrollData * data);    // of the vertical bar
void     CtlViewShowScrollBars (FrameId viewId, bool show);
void     CtlViewScrollToRect (FrameId viewId, const FrameRectF & rect);
void     CtlViewSetHeader (FrameId viewId, const CtlViewChildParams & header);
void     CtlViewSetHScrollPos (FrameId viewId, int32_t pos);
void     CtlViewSetScrollStep (FrameId viewId, int32_t step);
void     CtlViewSetPageParams (FrameId viewId, const CtlViewChildParams & page);
void     CtlViewSetVScrollPos (FrameId viewId, int32_t pos);
void     CtlViewShowHeader (FrameId viewId, bool show);
