// Small rules of character data: the appearance word's fields, the attribute point costs
// of ranks, the skill-point brackets of experience and the price table.
//
// Threads: any.
#pragma once
#include <cstdint>

const uint32_t CHAR_APPEARANCE_SLOTS = 8;   // face, hair colour, hair style, profession,
                                            // appearance chapter, height, sex, skin colour
const uint32_t CHAR_ATTRIB_RANKS     = 13;  // ranks 0..12; 12 cannot be raised
const uint32_t CHAR_PRICES           = 21;

// (value masked to the slot's width) shifted to its place; slot < 8 (asserted).
uint32_t CharDataAppearanceEncode (uint32_t slot, uint32_t value);
uint32_t CharDataAppearanceDecode (uint32_t slot, uint32_t appearance);
// The attribute points that raising a rank (< 13, asserted) costs; 0xFFFFFFFF for 12.
uint32_t CharDataAttribGetRaiseCost (uint32_t rank);
// The points lowering a rank (< 13, asserted) gives back; 0 for rank 0.
uint32_t CharDataAttribGetLowerRefund (uint32_t rank);
// The experience needed for n skill points.
uint64_t CharDataExperienceGetSkillRequirement (uint32_t skills);
// The bracket [low, high) of skill-point requirements that holds the experience; high is
// clamped to 0xFFFFFFFF at the top of the range.
void     CharDataExperienceGetSkillRange (uint32_t experience, uint32_t * low, uint32_t * high);
// The price table's entry in gold; an index above 20 gives the last.
uint32_t CharDataGetPrice (uint32_t index);
