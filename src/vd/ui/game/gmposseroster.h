// The posse roster: a row of up to eight agent dolls (gmagentdoll.h), the player's own
// character first and then each hero the player owns in the current party, padded with
// empty placeholder dolls to eight. Clicking a doll with the left button selects its
// agent; hovering highlights it. The selection is shared by every roster on screen: it
// starts as the player's character when the first roster opens, follows clicks in any
// roster (broadcast GM_POSSE_UI_MSG_SELECTED), falls back to the player's character when
// the selected hero leaves, and is forgotten when the last roster closes.
//
// Dolls are children 0x1000000 + agent, placeholders children 0..7, all of one size:
// min(45, width / count) wide and 1.5 times that high, left to right along the upper
// edge with no gap.
//
// Party lists come from the server: an agent id of 0 or of 0x1000000 and above, a
// second doll for one agent and a leaving hero without a doll are logged and skipped.
//
// Contract: game thread only. The first roster needs a controlled character (asserted);
// message 70 needs an out-pointer (asserted "selectedAgentId").
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

uint32_t GmPosseRosterProc (const FrameMsgHdr & hdr, void * data, void * result);

const uint32_t POSSE_MSG_GET_SELECTION = 70;    // uint32_t * receives the selected agent
const uint32_t POSSE_MSG_SELECT        = 71;    // value: agent id
// To the parent when the selection changes (value1: the new agent).
const uint32_t POSSE_NOTIFY_SELECTED   = 6;

const uint32_t POSSE_CHILD_DOLL_FIRST  = 0x1000000;
const uint32_t POSSE_CHILD_DOLL_TERM   = 0x2000000;
const unsigned POSSE_DOLLS             = 8;
const float    POSSE_DOLL_MAX          = 45;

const uint32_t POSSE_COLOR_NORMAL      = 0xFF100060;
const uint32_t POSSE_COLOR_SELECTED    = 0xFFF0D050;
const uint32_t POSSE_COLOR_PLACEHOLDER = 0xFF000000;

// The shared selection changed (no data).
const uint32_t GM_POSSE_UI_MSG_SELECTED = 0x100001B0;

// The selection every roster shares, 0 while none is open.
uint32_t GmPosseRosterGetSharedSelection ();
