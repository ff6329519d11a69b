// The party status dot: a strip of 16 x 16 markers beside a party member's name, up to
// four from the character's status word (0x80, 0x2, 0x800, 0x8000) and, rightmost, its
// combo state. It follows its agent (the create param or message 70: the agent id as the
// value) through
// the status and combo broadcasts; only the agent of the latest combo broadcast shows a
// combo marker.
//
// A combo state is a server's: a state outside 0..3 is logged and hides the marker.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t GM_AGENT_DOT_MSG_SET_AGENT = 70;      // value: the agent id
// The record of AV_UI_MSG_STATUS_DOT (vd/agentview/agentview.h): a character's combo
// state.
struct AvUiCombo {
    uint32_t agent;
    uint32_t state;
};
const uint32_t CHAR_COMBO_STATE_NONE      = 0;
const uint32_t CHAR_COMBO_STATES          = 4;

uint32_t GmAgentStatusDotProc (const FrameMsgHdr & hdr, void * data, void * result);
