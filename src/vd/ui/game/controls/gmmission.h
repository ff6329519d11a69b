// The location tag of a map for the mission interface.
#pragma once
#include <cstdint>

const uint32_t GM_MISSION_MAP_SPECIAL = 38;     // tagged by three other maps
const uint32_t GM_MISSION_TAG_DONE    = 5;
const uint32_t GM_MISSION_TAG_LOCKED  = 10;

// The map's location tag kind. A map id outside the map table (it comes from servers
// through the caller) is logged and has kind 0.
uint32_t GmMissionGetTagKind (uint32_t map);
