// The skill monitor (GmSkMonitorProc, "SkillMonitor") and the skill warm-up
// (GmSkWarmupProc, "SkillWarmup"), both declared with the HUD's windows in gmwindows.h.
//
// The monitor keeps one row per agent that used a skill (child code agent +
// CHILD_MONITOR_FIRST) and shows only the manual target's: other rows stay at opacity 0,
// so switching targets shows their history at once. A row holds an entry per activation
// (a bar for its length) and per instant skill; each entry fades out 5 s after its
// length. The warm-up shows the controlled character's own activations of 1.5 s and up
// as a large bar.
//
// The skill events come from servers through the agent views: agents of 0xFFFFFF and up,
// and events without a skill or with a skill the tables do not have, are logged
// (severity 2) and dropped where they reach these windows; so are lengths that are no
// number of seconds (shown as instants). Timers and children of the windows' own are
// asserted.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t CHILD_MONITOR_FIRST     = 0x1000000;
const uint32_t CHILD_MONITOR_TERM      = 0x1FFFFFF;
const uint32_t CHILD_WARMUP_FIRST      = 0x2000000;
const uint32_t CHILD_WARMUP_TERM       = 0x2FFFFFF;
const uint32_t CHILD_FAST_BOOST_FIRST  = 0x1000000;
const uint32_t CHILD_FAST_BOOST_TERM   = 0x1FFFFFF;

const float    GM_SK_ENTRY_HOLD_SECONDS   = 5;     // an entry outlives its activation by this
const float    GM_SK_WARMUP_MIN_SECONDS   = 1.5f;

// The next entry code of a range [first, term): after term - 1 comes first again.
uint32_t GmSkMonitorNextCode (uint32_t code, uint32_t first, uint32_t term);

// A row of the monitor; create param: const uint32_t * agent.
uint32_t GmSkMonitorAgentProc (const FrameMsgHdr & hdr, void * data, void * result);
