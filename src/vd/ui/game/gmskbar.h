// The skill bar: the eight hot key slots of one agent's bar (the controlled character's,
// a hero's or the deck builder's), each a skill image showing the slot's live state
// (recharge, adrenaline, pending and active use, availability, the bound key). A click
// uses the skill, opens the deck builder or starts a drag, by the bar's styles; drops
// rearrange the bar or place a skill from a list. The character client keeps the bar:
// the slots only show it and send requests, and redraw from its broadcasts.
//
// Created with FrameCreate (parent, styles, code, GmSkBarProc, null, name), then message
// GM_SKBAR_MSG_SET_AGENT. Slot children have codes 0..7 (the hot key); each slot's child
// GM_SKBAR_SLOT_CHILD_IMAGE is its skill image (gmctlskimage.h), child
// GM_SKBAR_SLOT_CHILD_SHADE the darkening shade while present.
//
// Contract: game thread only. The bar never changes a slot itself. A slot whose skill no
// longer matches the character client's, a mode out of range and a drag of another kind
// than GM_SKBAR_DRAG_SKILL assert; a skill id of SKILLS or more read from the client
// shows as an empty slot (logged).
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// Bar styles (0x1000, 0x2000 and 0x4000 pass on to the slots).
const uint32_t SKILL_BAR_STYLE_SHOW_TIPS            = 0x1000;   // tips even when preference 52 hides them
const uint32_t SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON = 0x2000;   // the bar opens the deck builder
const uint32_t SKILL_BAR_STYLE_PLAY                 = 0x4000;   // a click on a game map uses the skill
const uint32_t SKILL_BAR_STYLE_FRAME_ART            = 0x8000;
const uint32_t SKILL_BAR_STYLE_SINGLE_ROW           = 0x10000;

// Bar messages.
const uint32_t GM_SKBAR_MSG_QUERY_ICON_SIZE = 70;   // result: FrameSizeF * (mandatory)
const uint32_t GM_SKBAR_MSG_SET_AGENT       = 71;   // value: agent id

// Slot messages.
const uint32_t GM_SKBAR_SLOT_MSG_SET_AGENT  = 70;   // value: agent id
const uint32_t GM_SKBAR_SLOT_MSG_SET_MODE   = 71;   // data: const GmSkBarMode *
const uint32_t GM_SKBAR_SLOT_MSG_PLACE_SKILL = 72;  // value: skill (GmSkBarSlotPlaceSkill)

const uint32_t GM_SKBAR_SLOT_FIRST       = 0;    // the bar's child code of hot key 0's slot
const uint32_t GM_SKBAR_SLOT_CHILD_SHADE = 0;
const uint32_t GM_SKBAR_SLOT_CHILD_IMAGE = 2;

// The bar's art by edge (0 bottom, 1 left, 2 right, 3 top) and type (0 locked, 1 unlocked).
const uint32_t MODE_EDGES = 4;
const uint32_t MODE_TYPES = 2;
struct GmSkBarMode {
    uint32_t edge, type;
};

// Drags of skills: the data of drag kind 8. hotKey 0..7 for a skill dragged from a slot,
// GM_SKBAR_HOTKEY_LIST from a skill list or card.
const uint32_t GM_SKBAR_DRAG_SKILL   = 8;   // MOUSE_OP_DRAG_SKILL
const uint32_t GM_SKBAR_HOTKEY_LIST  = 8;
const uint32_t GM_SKBAR_DROP_ACCEPT  = 3;   // a slot's answer to a drop it takes
const uint32_t GM_SKBAR_DROP_REMOVE  = 5;   // a drop target's answer that empties the source slot
// The cursor art a dragged skill's slot shows for the answer under it: one for a drop
// taken (any non-zero answer), another for none.
uint32_t GmSkBarDragCursor (uint32_t answer);
struct GmSkBarDrag {
    uint32_t skill, agent, hotKey;
};

// UI messages the slots broadcast and follow (besides the character client's).
const uint32_t GM_UI_MSG_DECK_BUILDER_AGENT = 0x1000018B;   // value: agent, 0 when it closes
const uint32_t GM_UI_MSG_DECK_BUILDER_QUERY = 0x1000018C;   // value: agent; result: uint32_t, non-zero darkens
const uint32_t GM_UI_MSG_DECK_BUILDER_TOGGLE = 0x1000018D;  // value: agent
const uint32_t GM_SKBAR_ATTENTION_FIRST     = 6;            // 0x1000019A codes 6..13: slots 0..7

// Text posted on chat channel 10 when a placement clears a restricted skill.
const uint32_t GM_SKBAR_TEXT_RESTRICTED = 72196;

struct GmSkBarGrid {
    uint32_t columns, rows;
    float    size;
};
// The slots' grid for a bar of width x height: the columns of 1, 2, 4, 8 (a later one
// only when strictly better) whose aspect c x c / 8 lies nearest width / height.
GmSkBarGrid GmSkBarComputeGrid (float width, float height, bool singleRow);

// Puts a skill dropped from a list into the slot: a linked skill's other side, skill
// 3068 as 411; all copies on the bar moves copy 0 here, else conflicting slots are
// cleared (a restricted skill's removal told on chat channel 10). Nothing when the agent
// has no copy to place. The skill is non-zero, below SKILLS and not the slot's own.
void GmSkBarSlotPlaceSkill (FrameId slot, uint32_t sourceSkill);

uint32_t GmSkBarProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmSkBarSlotProc (const FrameMsgHdr & hdr, void * data, void * result);
