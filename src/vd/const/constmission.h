// The constant mission table: the client's data of each map id below 877.
//
// Least form: the rows come with the game data; until then a row holds no quest (1440)
// and zeros, unless a test stood one in.
#pragma once
#include <cstdint>

const uint32_t CONST_MISSION_NO_QUEST   = 1440;
const uint32_t CONST_MISSION_NEEDS_QUEST = 0x100;

struct ConstMissionClientData {
    uint32_t regionKind;
    uint32_t tagKind;           // the map's location tag kind
    uint32_t flags;
    uint32_t requiredQuest;     // CONST_MISSION_NO_QUEST: none
    uint32_t loadingArt = 0;    // the loading screen's picture code (1..26; others the default)
    uint32_t nameText = 0;      // the text id of the map's name, 0 none
};

// map < CONST_MAPS (asserted).
const ConstMissionClientData & ConstMissionGetClientData (uint32_t map);
void ConstMissionStandIn (uint32_t map, const ConstMissionClientData & row);
void ConstMissionStandInReset ();
