// The hero commander window (floating dialog rows 0..6, "AgentCommander0".."6"): one hero's
// doll, health and energy, skill bar, effects and upkeeps, three AI mode buttons and a
// target button. Message 70 gives it the hero's agent. It tells the party window of its
// opening (0x10000183 {agent}) and closing (0x10000181 {agent}) and answers 0x10000182
// {agent, uint32_t * open} for its own agent. Its title carries the hero's roster index
// plus one and follows renumbering (0x10000184).
//
// Game thread only. Agents named by server data that are gone or have no view count as
// no target; nothing here asserts on them.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/frame/frameimagelist.h"

const uint32_t GM_COMMANDER_CHILD_MODE_FIRST = 0;
const uint32_t GM_COMMANDER_CHILD_DOLL       = 3;
const uint32_t GM_COMMANDER_CHILD_EFFECTS    = 4;
const uint32_t GM_COMMANDER_CHILD_BAR        = 5;
const uint32_t GM_COMMANDER_CHILD_ENERGY     = 6;
const uint32_t GM_COMMANDER_CHILD_HEALTH     = 7;
const uint32_t GM_COMMANDER_CHILD_TARGET     = 8;
const uint32_t GM_COMMANDER_CHILD_UPKEEP     = 9;
const uint32_t GM_COMMANDER_MSG_SET_AGENT    = 70;
const uint32_t GM_COMMANDER_MSG_SET_MODE     = 71;
const uint32_t GM_UI_MSG_COMMANDER_CLOSED    = 0x10000181;   // value: agent
const uint32_t GM_UI_MSG_COMMANDER_IS_OPEN   = 0x10000182;   // value: agent; result: uint32_t *
const uint32_t GM_UI_MSG_COMMANDER_OPENED    = 0x10000183;   // value: agent
const float    GM_COMMANDER_UPKEEP_MAX       = 26;

uint32_t GmAgentCommanderProc (const FrameMsgHdr & hdr, void * data, void * result);
// A commander window's upkeep and effects rows, at their measured heights and the
// layout's width, above the window: the upkeep row 9 units above its top edge (the
// outer rectangle's), the effects row 3 units above the upkeep row. The pet commander's
// rows stand as the hero's.
void     GmCommanderPlaceEffectRows (const FrameMsgLayout & layout, FrameId upkeep, FrameId effects);
uint32_t GmAgentCommanderAiModeProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmAgentCommanderTargetProc (const FrameMsgHdr & hdr, void * data, void * result);

// The target button of a hero agent: whether it may be pressed, its image (0 free, 1 a
// locked target, 2 disabled, 3 a bundle carried) and its tooltip text (0: none).
struct GmCommanderTargetLook {
    bool     enabled;
    uint32_t image;
    uint32_t tipText;
};
GmCommanderTargetLook GmAgentCommanderTargetLook (uint32_t agent);
// Whether the agent may be attacked by the player's heroes: a character view, valid,
// allegiance 2 or 3. An agent the engine knows but the views do not is not.
bool GmAgentCommanderIsAttackable (uint32_t agent);
// What a press on the target button does (the client requests it makes).
void GmAgentCommanderTargetPress (uint32_t agent);
// A commander button's face: the image centred as a 32 by 32 square, and the highlight
// over it while the mouse is (the pet commander's buttons draw the same way).
void GmCommanderDrawButton (FrameId frame, const FrameRenderMsg & render, HFrameImageList images, uint32_t image,
         HFrameImageList highlight);
// The window's title text for the agent (coded), null for agent 0.
const wchar_t * GmAgentCommanderTitle (uint32_t agent);
