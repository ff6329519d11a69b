// The mercenary roster (GmMercenaryRosterProc, the floating dialog "MercenaryRoster"):
// the account's mercenary slots (the totals of account features 119-121, at most 8) as a
// row of dolls, a large preview of the selected slot, the chatter choice, Hire ("Random")
// for an empty slot and Dismiss ("Apply") for an occupied one, after the player typed the
// mercenary's name in the name prompt (GmNameConfirmProc). A character can be only one
// mercenary: while it is one, empty slots offer nothing. No create parameter.
//
// Hero records come from the server: a slot whose hero has no record shows as empty
// (logged). Slots past 8 assert.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

uint32_t GmMercenaryRosterProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmMercenaryPreviewProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmMercenaryPickerProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmMercenaryIconProc (const FrameMsgHdr & hdr, void * data, void * result);
// The type-the-name prompt; create param the expected name (copied).
uint32_t GmNameConfirmProc (const FrameMsgHdr & hdr, void * data, void * result);

const uint32_t GM_MERC_CHILD_DISMISS  = 0;      // "Apply"
const uint32_t GM_MERC_CHILD_CANCEL   = 1;
const uint32_t GM_MERC_CHILD_HIRE     = 2;      // "Random"
const uint32_t GM_MERC_CHILD_PREVIEW  = 3;
const uint32_t GM_MERC_CHILD_SPINNER  = 4;      // notifications 6 back, 7 forward
const uint32_t GM_MERC_CHILD_CHATTER  = 5;      // "CostText"
const uint32_t GM_MERC_CHILD_INFO     = 6;
const uint32_t GM_MERC_CHILD_PICKER   = 7;      // notification 8 {slot}
const uint32_t GM_MERC_CHILD_PROMPT   = 8;

const uint32_t GM_MERC_CHATTERS       = 14;
const uint32_t GM_MERC_FEATURE_FIRST  = 119;    // 119, 120 and 121 add slots

// The usable slots for the three features' totals (at most 8).
uint32_t GmMercenaryUsableSlots (uint32_t total119, uint32_t total120, uint32_t total121);
// The chatter after a step of -1 or +1 from chatter (0..13, wrapping).
uint32_t GmMercenaryStepChatter (uint32_t chatter, int step);
// The text of a chatter choice.
uint32_t GmMercenaryChatterText (uint32_t chatter);
