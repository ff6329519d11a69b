// The cinematic effects over the game view: while a scene plays, black letterbox bars,
// the skip button with the count of party members who want to skip, captions, the
// scene's title and full-screen colour fades. One layer frame (the view's child 1) that
// takes no mouse input of its own and follows the cinematic client's UI messages.
//
// The client sends a scene's start and end in pairs; a second start, an end without a
// start and a skip count with no scene are logged and ignored (a scene reset before it
// began never ends). A privileged player toggles the bars alone with Ctrl+Shift+B.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// Child codes of the effects frame.
const uint32_t GM_CINEMATIC_CHILD_SKIP       = 0;
const uint32_t GM_CINEMATIC_CHILD_BAR_BOTTOM = 1;
const uint32_t GM_CINEMATIC_CHILD_BAR_TOP    = 2;
const uint32_t GM_CINEMATIC_CHILD_FADE       = 3;
const uint32_t GM_CINEMATIC_CHILD_TITLE      = 4;
const uint32_t GM_CINEMATIC_CHILD_SKIP_COUNT = 5;
const uint32_t GM_CINEMATIC_CHILD_CAPTION    = 6;

// Styles the view creates it with: opening with a scene (black at once).
const uint32_t GM_CINEMATIC_STYLE_ENTRY = 0x1000;

// Child 1 of the game view.
uint32_t GmCinematicEffectsProc (const FrameMsgHdr & hdr, void * data, void * result);

// The height of one bar on a screen of width x height: the bars together take what a
// 1.85:1 picture leaves, within an eighth and a half of the height.
float    GmCinematicCalcBar (float width, float height);
// The letterbox insets of the screen {left, bottom, right, top}: no horizontal inset and
// a bar at each vertical edge. Windows that must stay clear of the bars use it.
void     GmCinematicCalcLetterbox (FrameRectF * out);
