// The skill events the monitor and the warm-up follow, as the agent views broadcast
// them: {agent, skill} and, for a start, the activation's length in seconds (f32).
//
// Reading checks what came from the server: an agent of 0 or 0xFFFFFF and up, or a
// skill of 0 or beyond the tables, is logged (severity 2) and the event dropped; a
// length that is no finite number of seconds, or below 0, is logged and read as 0.
//
// Game thread only.
#pragma once
#include <cstdint>

const uint32_t GM_SK_EVENT_DONE        = 0x10000024;
const uint32_t GM_SK_EVENT_INSTANT     = 0x10000025;
const uint32_t GM_SK_EVENT_INTERRUPTED = 0x10000026;
const uint32_t GM_SK_EVENT_STARTED     = 0x10000027;

struct GmSkEvent {
    uint32_t agent, skill;
    float    seconds;           // starts only; 0 otherwise
};

bool GmSkEventRead (uint32_t msgId, const void * data, GmSkEvent * event);
