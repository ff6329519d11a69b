// The animation monitor, a developer window ("Animation Monitor"): per agent, a row with
// its number, name, animation sequence and animation as the agent views report them
// (UI message 0x10000015); a row goes when its agent's view does (0x10000016). The window
// shows while it has rows and hides when the last goes; closing it only hides it, and it
// keeps listening. Rows never shrink, so a row does not jump as its texts change.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t UI_MSG_ANIM_REPORT  = 0x10000015;   // const GmAnimReport *
const uint32_t UI_MSG_ANIM_GONE    = 0x10000016;   // value: the agent id

const uint32_t ANIM_CHILD_VIEW     = 5;            // the scrolling view; its page is the row list
const uint32_t ANIM_ROW_AGENT      = 0;
const uint32_t ANIM_ROW_NAME       = 1;
const uint32_t ANIM_ROW_SEQUENCE   = 2;
const uint32_t ANIM_ROW_ANIMATION  = 3;

struct GmAnimReport {
    uint32_t        agent;
    const wchar_t * name;           // coded
    const wchar_t * sequence;       // coded
    const wchar_t * animation;      // coded
};

uint32_t GmAnimMonitorProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmAnimMonitorRowProc (const FrameMsgHdr & hdr, void * data, void * result);
// The list of rows (the view's page).
FrameId  GmAnimMonitorGetList (FrameId monitor);
// The columns of a row w wide: {x, width} of the agent, name, sequence and animation.
void     GmAnimMonitorColumns (float w, float columns[4][2]);
