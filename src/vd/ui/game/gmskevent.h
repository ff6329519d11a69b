// The skill events the monitor and the warm-up follow, as the agent views broadcast
// them (AV_UI_MSG_SKILL_DONE .. AV_UI_MSG_SKILL_STARTED, vd/agentview/agentview.h):
// {agent, skill} and, for a start, the activation's length in seconds (f32).
//
// Reading checks what came from the server: an agent of 0 or 0xFFFFFF and up, or a
// skill of 0 or beyond the tables, is logged (severity 2) and the event dropped; a
// length that is no finite number of seconds, or below 0, is logged and read as 0.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "vd/agentview/agentview.h"

struct GmSkEvent {
    uint32_t agent, skill;
    float    seconds;           // starts only; 0 otherwise
};

bool GmSkEventRead (uint32_t msgId, const void * data, GmSkEvent * event);
