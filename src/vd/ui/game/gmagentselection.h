// The selection panel: the HUD window "Target" that shows the agent the player selected,
// its health bar and name on a tip-style background tinted with the name colour of a foe
// in an explorable map, and a close button that clears the selection. It shows only while
// there is a manual target, and pulses from 0.65 to full opacity when the target changes
// while it is up.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t AGENT_SELECTION_CHILD_STATUS     = 0;
const uint32_t AGENT_SELECTION_CHILD_BACKGROUND = 1;
const uint32_t AGENT_SELECTION_CHILD_CLOSE      = 2;
// The background's tint over a foe: the name colour with this alpha.
const uint32_t AGENT_SELECTION_TINT_ALPHA       = 0x80;

uint32_t GmAgentSelectionProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmAgentSelectionCloseProc (const FrameMsgHdr & hdr, void * data, void * result);
