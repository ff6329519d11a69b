// The skill progress control: a skill's icon with an action bar labelled with the
// skill's name, filling over the skill's activation; the skill monitor and warm-up show
// one per skill being used. Finishing, an instant use and an interruption each end it
// with glows over the icon. The bar lies beside the icon when the control is at least
// 1.2 times as wide as high, else under it, or over it when the control sits in the lower
// half of the screen.
//
// Children: GM_CTL_SK_PROGRESS_CHILD_ICON (absent with GM_CTL_SK_PROGRESS_STYLE_NO_ICON),
// _BAR, and the glows _GLOW_DONE, _GLOW_HIT and _GLOW_HIT_SLOW while they last.
// Notifications to the parent: 7 {button, double-click flag} when the control is
// clicked, 6 when the bar runs out.
//
// Contract: game thread only. Skill ids are below SKILLS (the owner's; asserted); a
// missing out pointer of the skill query asserts.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t GM_CTL_SK_PROGRESS_STYLE_NO_ICON = 0x1000;

const uint32_t GM_CTL_SK_PROGRESS_MSG_FINISHED    = 70;
const uint32_t GM_CTL_SK_PROGRESS_MSG_INSTANT     = 71;
const uint32_t GM_CTL_SK_PROGRESS_MSG_INTERRUPTED = 72;
const uint32_t GM_CTL_SK_PROGRESS_MSG_GET_SKILL   = 73;     // result: uint32_t * (mandatory)
const uint32_t GM_CTL_SK_PROGRESS_MSG_SET_SKILL   = 74;     // value: skill
const uint32_t GM_CTL_SK_PROGRESS_MSG_SET_DURATION = 75;    // data: const float * seconds

const uint32_t GM_CTL_SK_PROGRESS_CHILD_ICON     = 0;
const uint32_t GM_CTL_SK_PROGRESS_CHILD_GLOW_DONE = 1;
const uint32_t GM_CTL_SK_PROGRESS_CHILD_GLOW_HIT = 2;
const uint32_t GM_CTL_SK_PROGRESS_CHILD_GLOW_HIT_SLOW = 3;
const uint32_t GM_CTL_SK_PROGRESS_CHILD_BAR      = 4;

const float    GM_CTL_SK_PROGRESS_SIDE_RATIO = 1.2f;    // width / height from which the bar lies beside

// Where the layout puts the icon and the bar in a control of w x h whose bar measures
// barHeight high (frame coordinates: y grows upward).
struct GmCtlSkProgressRects {
    FrameRectF icon, bar;
};
GmCtlSkProgressRects GmCtlSkProgressPlace (float w, float h, float barHeight, bool withIcon, bool lowerHalf);

uint32_t GmCtlSkProgressProc (const FrameMsgHdr & hdr, void * data, void * result);
