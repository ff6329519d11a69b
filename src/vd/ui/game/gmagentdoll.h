// The agent equipment doll: a control that shows one agent (the player's character, a
// hero, a pet, a composite non-player character or any other character) as a turning
// character doll (gmdoll.h) wearing that agent's equipment, kept up to date as the
// equipment, appearance, guild cape and visibility settings change, and that takes items
// and stored gold dragged onto it. It creates the doll as its child 1 and drives it
// through the doll's messages; its own messages are 84..90 (the doll's 70..83 sent to it
// assert).
//
// Where the model comes from, first match wins: the controlled character (the doll's own
// composite with the player's appearance), an agent with a composite appearance (its
// appearance and its five composite items), a hero (a monster composite of the hero's
// two model files; hero 16 through message 75), a pet (likewise), anything else (the
// agent view's display model). An agent for which none can be made leaves the doll as
// it was. Only the controlled character gets display flags (from the visibility flags
// by map kind) and its guild's cape; a cape set by message 89 overrides both.
//
// Drags: the drag's value word is its kind, its data the dragged value. Gold from storage
// (kind 4) is taken by the player's own doll while some can be withdrawn; an item (kind
// 5) by any doll whose agent has an inventory, when it can be equipped and is no armour
// for a hero; the drop broadcasts GM_VIEW_UI_MSG_EQUIP {item, agent}.
//
// Contract: game thread only. Message 85 without AGENT_DOLL_STYLE_ENABLE_BACKGROUND
// asserts.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

uint32_t GmAgentDollProc (const FrameMsgHdr & hdr, void * data, void * result);
// The highlight overlay (child 2): messages 70 (highlight) and 71 (selected), values 0 or 1.
uint32_t GmAgentDollOverlayProc (const FrameMsgHdr & hdr, void * data, void * result);

// Styles.
const uint32_t AGENT_DOLL_STYLE_ENABLE_BACKGROUND = 0x1000;
const uint32_t AGENT_DOLL_STYLE_BORDER            = 0x2000;
const uint32_t AGENT_DOLL_STYLE_NAME_TIP          = 0x4000;

// Children.
const uint32_t AGENT_DOLL_CHILD_BORDER  = 0;
const uint32_t AGENT_DOLL_CHILD_DOLL    = 1;
const uint32_t AGENT_DOLL_CHILD_OVERLAY = 2;

// Messages.
const uint32_t AGENT_DOLL_MSG_SET_AGENT      = 84;   // value: agent id, 0 none
const uint32_t AGENT_DOLL_MSG_SET_BACKGROUND = 85;   // const GmDollBackgroundColor *
const uint32_t AGENT_DOLL_MSG_SET_HIGHLIGHT  = 86;   // value: on / off
const uint32_t AGENT_DOLL_MSG_SET_SELECTED   = 87;   // value: on / off
const uint32_t AGENT_DOLL_MSG_SET_CONTROL    = 88;   // const GmDollControl *
const uint32_t AGENT_DOLL_MSG_SET_CAPE       = 89;   // const GuildCape * or null
const uint32_t AGENT_DOLL_MSG_SET_FRAMING    = 90;   // const GmDollFraming *

// Notifications to the parent: the doll was pressed (value: the address of the press's
// FrameMouseMsg, whose first word is the button), the pointer entered or left it.
const uint32_t AGENT_DOLL_NOTIFY_PRESSED = 8;
const uint32_t AGENT_DOLL_NOTIFY_HOVER   = 9;

const uint32_t AGENT_DOLL_OVERLAY_MSG_HIGHLIGHT = 70;
const uint32_t AGENT_DOLL_OVERLAY_MSG_SELECTED  = 71;

// Drag kinds and answers.
const uint32_t GM_DRAG_KIND_STORAGE_GOLD = 4;
const uint32_t GM_DRAG_KIND_ITEM         = 5;
const uint32_t GM_DROP_ANSWER_GOLD       = 5;
const uint32_t GM_DROP_ANSWER_ITEM       = 6;

// Broadcast when an item is dropped on an agent's doll: u32[2] {item, agent}.

// Whether the overlay shows (for tests): false without one.
bool GmAgentDollGetOverlay (FrameId agentDoll, bool * highlighted, bool * selected);
