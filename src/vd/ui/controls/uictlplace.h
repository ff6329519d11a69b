// The window placement overlay that the interface customize page lays over each movable
// game window, and the small label of the advanced graphics page.
//
// An overlay lives under the target window's parent and follows the target, found by
// its child code there: while the target is missing or has no size the overlay polls it
// on every tick. The player drags its handles and its body with the mouse, or moves it
// one screen pixel with the arrow keys; the target follows and its window preference is
// stored. A press on the body with bit 0 of the event's value (a double click) puts the
// placement saved when the overlay was made back, leaving the window open or closed as
// it is. The overlay destroys itself on UI_MSG_CUSTOMIZE_END and is shown only while
// UI_MSG_CUSTOMIZE_SHOW says so.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// Broadcast when the customize page closes (no data): every overlay destroys itself.
const uint32_t UI_MSG_CUSTOMIZE_END  = 0x10000174;
// Value 1 shows the overlays, 0 hides them: the options window sends it as its customize
// tab is chosen or left.
const uint32_t UI_MSG_CUSTOMIZE_SHOW = 0x10000175;

// Create param of an overlay.
struct UiCtlPlaceParam {
    uint32_t targetCode;        // the target's child code under the overlay's parent
    uint32_t pref;              // the target's window preference
};
uint32_t UiCtlPlaceProc (const FrameMsgHdr & hdr, void * data, void * result);

// Handles are squares of this size centred on the corners and edge middles.
const float    UI_CTLPLACE_HANDLE      = 8;
// The overlay's outline is dashed too when the squared size difference to its target
// passes this (the target keeps a measured size the drag went past).
const float    UI_CTLPLACE_SIZE_SLACK  = 64;
const uint32_t UI_CTLPLACE_SOLID       = 0xFFFFFFFF;
const uint32_t UI_CTLPLACE_DASHED      = 0x0F0F0F0F;
// Outline colours: with the keyboard focus, while an element is tracked, at rest.
const uint32_t UI_CTLPLACE_COLOR_FOCUS = 0xFFFFFF00;
const uint32_t UI_CTLPLACE_COLOR_TRACK = 0xFFFFFFFF;
const uint32_t UI_CTLPLACE_COLOR_REST  = 0xFFC8C8C8;
// Keys that move the overlay by one pixel: down, left, right, up.
const uint32_t UI_CTLPLACE_KEY_DOWN    = 28;
const uint32_t UI_CTLPLACE_KEY_LEFT    = 29;
const uint32_t UI_CTLPLACE_KEY_RIGHT   = 30;
const uint32_t UI_CTLPLACE_KEY_UP      = 31;

// The element (FRAME_NC_TOP_LEFT..FRAME_NC_TITLE) at point (x, y) of an overlay of
// width x height; none (FRAME_NC_NONE) outside it and its handles.
uint32_t UiCtlPlaceHitTest (float x, float y, float width, float height);
// The handle squares of the rectangle, in element order 4..11.
void     UiCtlPlaceHandles (const FrameRectF & rect, FrameRectF handles[8]);

// A text (base CtlTextProc) in text style 3.
uint32_t UiCtlStyledLabelProc (const FrameMsgHdr & hdr, void * data, void * result);
