// What every skill window uses to describe a skill: its description at attribute ranks,
// its type line, its attribute or title line, its activation time in quarters of a
// second; whether it may be used on the current map; and the skill bar's hot keys with
// their choice of target.
//
// Texts are coded strings in the thread's text buffers (engine/text/text.h). Skill rows
// come from the game-data file: a type or flag combination no text describes is logged
// at severity 2 and gives text 3. A zero skill or agent where one is needed, a hot key of
// 8 or more, a hot key of another agent than the controlled character, and a negative
// time assert.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/text/text.h"

const TextId   GM_SK_TEXT_NONE     = 1;       // no line
const TextId   GM_SK_TEXT_UNKNOWN  = 3;       // a line no string describes
const uint32_t GM_SK_RANK_DESCRIPTION       = 12;
const uint32_t GM_SK_RANK_DESCRIPTION_TITLE = 15;
const uint32_t GM_SK_RANK_MAX               = 15;

// The description between two attribute ranks (a value that scales shows the range from
// one to the other, coloured), concise or full, with its type and attribute lines.
const CodedString * GmSkBuildDescription (uint32_t skillId, uint32_t lowRank, uint32_t highRank, bool concise);
// From rank 0 to 12 (15 for a skill tied to a title), concise as the preference says:
// where no agent is known.
const CodedString * GmSkGetDescription (uint32_t skillId);
const CodedString * GmSkGetDescriptionAtRank (uint32_t skillId, uint32_t rank);
// The description of a skill for the pre-game screens, in the form they choose: at
// attribute rank 12, or 15 for a skill tied to a title. Skill ids come from servers:
// skill 0 or one past the skill table is logged and gives the text of no text id.
const CodedString * GmSkGetDescriptionForm (uint32_t skillId, bool concise);
// A value pair (at rank 0 and 15) at two ranks: one number or a range, coloured when the
// value scales.
const CodedString * GmSkFormatValueRange (uint32_t lowRank, uint32_t highRank, uint32_t base, uint32_t top);

// The type line's text id: GM_SK_TEXT_NONE for none, GM_SK_TEXT_UNKNOWN for a type no
// string describes. plain: without the elite, touch and half-range variants.
TextId              GmSkGetTypeText (uint32_t skillId, bool plain);
const CodedString * GmSkGetTypeName (uint32_t skillId);
// The line of an attack skill (type 14) by its weapon bits, combo step and flags.
TextId              GmSkGetAttackTypeText (uint32_t skillId, uint32_t weapons, uint32_t combo, uint32_t flags);
TextId              GmSkGetAttributeNameText (uint32_t skillId);
// The rank 0..15 that governs the skill for the agent.
uint32_t            GmSkGetAttributeRank (uint32_t skillId, uint32_t agent);
float               GmSkGetActivationTime (uint32_t skillId);
// Seconds rounded to quarters: the whole seconds (none below one) and a fraction sign.
const CodedString * GmSkFormatQuarters (float seconds);

// Whether the skill may be used on the current map.
bool GmSkIsAvailable (uint32_t skillId);

// Uses the skill of hot key 0..7 of the controlled character (agent): with no target
// when the skill takes none, else on the first of the manual target, the character
// itself and the automatic target (which then becomes the manual one) that the skill's
// target kind accepts, else on the manual target or none. False for an empty slot.
bool GmSkUseHotkey (uint32_t agent, unsigned hotKey);
