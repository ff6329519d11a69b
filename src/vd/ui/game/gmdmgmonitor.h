// The damage monitor: one row per skill that has just hurt the player's character, with
// the skill's icon popping in (8 -> 48 -> 32), its name and, from the second hit, the
// number of hits (text 55319). A row not hit again for 4.75 s fades out in 0.25 s and is
// reused; with the window full, the row longest without a hit is reused. Rows hold while
// the mouse is over their icon and, except for an observer, while the character is dead.
// Shrinking the window removes rows from the bottom.
//
// Damage events name skills that come from servers: damage without a skill, or naming a
// skill the tables do not have, is logged and adds no row.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t DMG_MONITOR_CHILD_LIST  = 0;
const uint32_t DMG_ROW_CHILD_ICON      = 0;
const uint32_t DMG_ROW_CHILD_NAME      = 1;
const uint32_t DMG_ROW_CHILD_COUNT     = 2;

// Row messages.
const uint32_t DMG_ROW_MSG_RESET       = 70;   // count 1, count text hidden
const uint32_t DMG_ROW_MSG_GET_AGE     = 71;   // result: float
const uint32_t DMG_ROW_MSG_GET_SKILL   = 72;   // result: uint32_t[2] {damage total, skill}
const uint32_t DMG_ROW_MSG_HIT         = 73;   // count + 1, shown
const uint32_t DMG_ROW_MSG_SET         = 74;   // const GmDmgEvent *
const uint32_t DMG_ROW_MSG_GET_COUNT   = 75;   // result: uint32_t

const float    DMG_ROW_HOLD_SECONDS    = 4.75f;
const uint32_t DMG_TEXT_COUNT          = 55319;

struct GmDmgEvent {
    uint32_t damage;
    uint32_t skill;                 // 0: no skill
};

uint32_t GmDmgMonitorProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmDmgMonitorRowProc (const FrameMsgHdr & hdr, void * data, void * result);
// The height of a row in a frame of that font: text height / 2 + 32.
float    GmDmgMonitorRowHeight (FrameId frame);
