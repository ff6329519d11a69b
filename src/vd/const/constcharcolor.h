// The hair and skin colour choices of characters: per sex a list of 243 hair and 161 skin
// colour entries, a run of them for each (race, profession), and a flags word per entry.
//
// The runs are built in; the entries and flags come with the game-data file
// (constgamedata.h), identity entries and no flags until it is loaded.
//
// Threads: the game thread (the rows change only when the game-data file is loaded).
#pragma once
#include <cstdint>
#include "vd/const/constitem.h"

const uint32_t CONST_COLOR_RACES       = 4;
const uint32_t CONST_COLOR_HAIR_COLORS = 243;   // entries per sex
const uint32_t CONST_COLOR_SKIN_COLORS = 161;
// Flag bit of an entry: offered at character creation.
const uint32_t CONST_COLOR_FLAG_CREATION = 0x1;

// The first entry of the run of a race (< 4, asserted "race < arrsize(s_colorInfo)"),
// sex and profession, and the run's length in count (null and 0 for an empty run, a sex
// above 1 or a profession of 11 or more).
const ConstColorEntry * ConstColorHairGetColors (uint32_t race, uint32_t sex, uint32_t profession, uint32_t * count);
const ConstColorEntry * ConstColorSkinGetColors (uint32_t race, uint32_t sex, uint32_t profession, uint32_t * count);
// The flags word (four bytes, the first lowest) of an entry: index < 243, < 161 (asserted
// "index < arrsize(s_flags)"); the index counts from the start of the sex's list.
uint32_t ConstColorHairGetFlags (uint32_t index);
uint32_t ConstColorSkinGetFlags (uint32_t index);
// Where a race and profession's run starts in the list (the entries before it).
uint32_t ConstColorHairGetRunStart (uint32_t race, uint32_t profession);
uint32_t ConstColorSkinGetRunStart (uint32_t race, uint32_t profession);
