// The skill progress control: a skill's icon with a bar that runs for an activation's
// length, used by the skill monitor and the warm-up. With style 0x1000 the bar stands
// alone (no icon). The bar notifies its parent 6 once when its time has run out.
//
// Least form until the skill controls are built: the icon, a plain bar counting up in
// milliseconds, and the run-out notification; finishing, instants and interruptions
// stop or fill the bar.
//
// Game thread only. Query 73 asserts its out pointer.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t GM_CTL_SK_PROGRESS_MSG_FINISHED    = 70;
const uint32_t GM_CTL_SK_PROGRESS_MSG_INSTANT     = 71;
const uint32_t GM_CTL_SK_PROGRESS_MSG_INTERRUPTED = 72;
const uint32_t GM_CTL_SK_PROGRESS_MSG_GET_SKILL   = 73;    // result: uint32_t *
const uint32_t GM_CTL_SK_PROGRESS_MSG_SET_SKILL   = 74;    // value: skill id
const uint32_t GM_CTL_SK_PROGRESS_MSG_SET_DURATION = 75;   // data: const float * seconds
const uint32_t GM_CTL_SK_PROGRESS_STYLE_BAR_ONLY  = 0x1000;
const uint32_t GM_CTL_SK_PROGRESS_CHILD_ICON      = 0;
const uint32_t GM_CTL_SK_PROGRESS_CHILD_BAR       = 4;

uint32_t GmCtlSkProgressProc (const FrameMsgHdr & hdr, void * data, void * result);
