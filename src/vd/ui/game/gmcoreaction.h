// The core action menu: the actions the player can take on an agent (attack, go to,
// talk, pick up, trade, use and calling the target out to the party), which of them a
// click performs, and performing one. The menu button (GmCoreActionProc) is child 0 of an
// agent status control with the action button; the game view's clicks use the default
// and perform directly.
//
// Agents, allegiances and names come from servers: an agent without a view offers
// nothing and performs nothing, and a name too long for the menu's target is cut, logged.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "engine/frame/frame.h"

// World actions.
const uint32_t WORLD_ACTION_ATTACK  = 0;
const uint32_t WORLD_ACTION_GO_TO   = 1;
const uint32_t WORLD_ACTION_TALK    = 2;
const uint32_t WORLD_ACTION_PICK_UP = 3;
const uint32_t WORLD_ACTION_TRADE   = 4;
const uint32_t WORLD_ACTION_USE     = 5;
const uint32_t WORLD_ACTIONS        = 6;        // also "none"

// Menu entries: the call-out, the world actions from CORE_ACTION_WORLD_FIRST, and the
// disabled placeholder of an empty menu.
const uint32_t CORE_ACTION_CALL_TARGET  = 3;
const uint32_t CORE_ACTION_WORLD_FIRST  = 24;
const uint32_t CORE_ACTION_WORLD_TERM   = 30;
const uint32_t CORE_ACTIONS             = 31;
const uint32_t CORE_ACTION_PLACEHOLDER  = 31;

// The trade request of WORLD_ACTION_TRADE: value the agent.
const uint32_t GM_UI_MSG_TRADE_REQUEST  = 0x100001A0;

// The menu button's messages (values are the datum itself).
const uint32_t GM_CORE_ACTION_MSG_SET_AGENT = 70;
const uint32_t GM_CORE_ACTION_MSG_SET_NAME  = 71;   // wide name
const uint32_t GM_CORE_ACTION_MSG_SET_WORD1 = 72;
const uint32_t GM_CORE_ACTION_MSG_SET_WORD2 = 73;
const unsigned GM_CORE_ACTION_NAME_CHARS    = 20;   // with the terminator

// Whether the player's weapon can attack: an item in the own inventory's first equipment
// slot whose flags have bit 25, and no bundle carried.
bool     GmCoreActionHasUsableWeapon ();
// The entries offered for an agent: the default world action first, the others in
// display order, then the call-out; only the call-out on the own character or while it
// is dead; empty for an agent without a view and while observing.
void     GmCoreActionBuildList (uint32_t target, TArray<uint32_t> * actionsList);
// The world action a click performs; WORLD_ACTIONS for none. The agent must be valid.
uint32_t GmCoreActionGetDefault (uint32_t target);
// Performs a world action (below WORLD_ACTIONS) on a valid agent, calling it out to the
// party when the call-out key is held and noCallout is false.
void     GmCoreActionPerform (uint32_t action, uint32_t target, bool noCallout);

uint32_t GmCoreActionProc (const FrameMsgHdr & hdr, void * data, void * result);
