// What every skill window uses to describe a skill, and the forms the pre-game screens
// ask for.
//
// Least form until the skills interface exists: the builder answers the text of no text
// id and keeps the arguments of its last call for tests.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/text/text.h"

// A skill's description text (a coded string) between two attribute ranks, concise or
// full.
const CodedString * GmSkBuildDescription (uint32_t skillId, uint32_t lowRank, uint32_t highRank, bool concise);
struct GmSkDescriptionCall {
    uint32_t skillId, lowRank, highRank;
    bool     concise;
};
const GmSkDescriptionCall & GmSkStandInLastDescription ();
// The description of a skill for the pre-game screens, in the form they choose: at
// attribute rank 12, or 15 for a skill tied to a title. Skill ids come from servers:
// one past the skill table is logged and gives the text of no text id.
const CodedString * GmSkGetDescriptionForm (uint32_t skillId, bool concise);
