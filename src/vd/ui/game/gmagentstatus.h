// The agent status control: one agent's health and energy bars with its name and
// professions, a party-status dot, an optional core-action button and, for another
// player of the own party in an outpost, a ready dot. It follows the target selection,
// the agent's death and disappearance, party readiness and, every frame, the stats. A
// press asks for the agent's selection (UI_MSG_GAME_SELECT, or UI_MSG_GAME_SELECT_PLAYER
// for a player); with the numbers style and the call-out key it calls the stat out.
//
// The create param is the agent id itself. Stats come from servers: a fraction outside
// 0..1 or not finite is drawn clamped.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// Styles.
const uint32_t AGENT_STATUS_STYLE_NO_DOT          = 0x1000;
const uint32_t AGENT_STATUS_STYLE_LARGE           = 0x2000;
const uint32_t AGENT_STATUS_STYLE_ACTION_BUTTON   = 0x4000;
const uint32_t AGENT_STATUS_STYLE_HIGHLIGHT       = 0x8000;
const uint32_t AGENT_STATUS_STYLE_SHOW_ENERGY     = 0x10000;
const uint32_t AGENT_STATUS_STYLE_SHOW_HEALTH     = 0x20000;
const uint32_t AGENT_STATUS_STYLE_TRACK_PRESENCE  = 0x40000;
const uint32_t AGENT_STATUS_STYLE_NUMBERS         = 0x80000;
const uint32_t AGENT_STATUS_STYLE_HEALTH_KIND     = 0x100000;
const uint32_t AGENT_STATUS_STYLE_ALT_LOOK        = 0x200000;
const uint32_t AGENT_STATUS_STYLE_FULL_WHEN_EMPTY = 0x400000;

// Messages (values are the datum itself).
const uint32_t AGENT_STATUS_MSG_SET_AGENT       = 70;
const uint32_t AGENT_STATUS_MSG_SET_ACTIVE      = 71;
const uint32_t AGENT_STATUS_MSG_SET_PLAYER      = 72;
const uint32_t AGENT_STATUS_MSG_SET_SELECTED    = 73;
const uint32_t AGENT_STATUS_MSG_SET_NAME        = 74;   // coded name
const uint32_t AGENT_STATUS_MSG_SET_PROFESSIONS = 75;   // const GmAgentProfessions *

// Children.
const uint32_t AGENT_STATUS_CHILD_ACTION    = 0;
const uint32_t AGENT_STATUS_CHILD_READY_DOT = 1;
const uint32_t AGENT_STATUS_CHILD_LABEL     = 2;
const uint32_t AGENT_STATUS_CHILD_HEALTH    = 3;
const uint32_t AGENT_STATUS_CHILD_ENERGY    = 4;
const uint32_t AGENT_STATUS_CHILD_DOT       = 5;

// Label colours by state: inactive, dead, absent, selected (with the highlight style).
const uint32_t AGENT_STATUS_COLOR_INACTIVE  = 0xFF808080;
const uint32_t AGENT_STATUS_COLOR_DEAD      = 0xFFA0A0A0;
const uint32_t AGENT_STATUS_COLOR_ABSENT    = 0xFFC0C0C0;
const uint32_t AGENT_STATUS_COLOR_SELECTED  = 0xFFFFEB46;
const uint32_t AGENT_STATUS_COLOR_NORMAL    = 0xFFFFFFFF;

// The bars' scale: a full bar is this many units.
const uint32_t AGENT_STATUS_BAR_UNITS       = 2048;

uint32_t GmAgentStatusProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmAgentStatusReadyDotProc (const FrameMsgHdr & hdr, void * data, void * result);
