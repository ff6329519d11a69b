// The mission progress panel: one card per progress bar the mission client reports
// (UI_MSG_PROGRESS_ADDED .. _CHANGED), with its text and a bar filled from the bar's
// fraction, and its tooltip. Cards fade in (0.2 s) and out (0.4 s, then close), and
// stack away from the screen edges nearest the panel: a wide panel stacks wide cards
// vertically, a tall (or square) one stands tall bars side by side. On map 467 the bar
// glides to each new value with a critically damped follower of time constant 0.5 s.
//
// Bars come from servers: an id the mission client does not know (withdrawn while its
// card fades out) keeps the bar's last values and is logged, never asserted.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t MISSION_PROGRESS_ORIENTATIONS = 2;   // 0 horizontal, 1 vertical
const uint32_t MISSION_PROGRESS_SMOOTH_MAP   = 467;
const uint32_t MISSION_PROGRESS_UNITS        = 2048;
const uint32_t MISSION_PROGRESS_ART          = 143005;

// Children: a card's (the bar and the text) and a bar's (the fill control).
const uint32_t MISSION_PROGRESS_ITEM_BAR     = 0;
const uint32_t MISSION_PROGRESS_ITEM_TEXT    = 1;
const uint32_t MISSION_PROGRESS_BAR_FILL     = 0;

const uint32_t MISSION_PROGRESS_MSG_ORIENT   = 70;  // card and bar: value < 2
const uint32_t MISSION_PROGRESS_BAR_MSG_GET  = 71;  // bar: result float[3] {current, target, velocity}

uint32_t GmMissionProgressProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmMissionProgressItemProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmMissionProgressBarProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmMissionProgressTextProc (const FrameMsgHdr & hdr, void * data, void * result);

// One step of the follower over dt seconds (time constant t).
void     GmMissionProgressSmooth (float * current, float * velocity, float target, float t, float dt);
