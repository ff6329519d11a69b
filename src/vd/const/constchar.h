// Character constants: which chapter brought each primary profession, the professions'
// names, the creation dyes and the starter items.
//
// Least form: the game data's tables are not built yet; the core professions 0..6 are
// chapter 0's (open to every campaign), 7 and 8 chapter 2's, 9 and 10 chapter 3's, and
// there are no starter items until a test gives some (ConstItemStandInSetStarterItem).
//
// Threads: any.
#pragma once
#include <cstdint>
#include "engine/text/text.h"

const uint32_t CONST_CHAR_PROFESSIONS = 11;

// The chapter of a profession (below 11); 0 for the core professions and none.
uint32_t ConstCharGetProfessionChapter (uint32_t profession);

// The name and the card label of a profession (below 11, asserted).
TextId ConstCharGetProfessionText (uint32_t profession);
TextId ConstCharGetProfessionCardText (uint32_t profession);

// The dye colour id of creation dye index; 0 past the last (8 dyes).
const unsigned CONST_CREATION_DYES = 8;
uint32_t ConstItemColorGetCreationDye (unsigned index);

// The composite id of the starter item of a type (below 6) for a chapter (1..5) and a
// profession (below 11), 0 for none, with its dye extra value (may be null). A chapter
// or profession outside those (a stored summary's four bits) has none; the type is
// asserted.
const unsigned CONST_STARTER_TYPES = 6;
uint32_t ConstItemGetStarterItem (uint32_t chapter, uint32_t profession, unsigned type, uint32_t * dyeExtra);
void     ConstItemStandInSetStarterItem (uint32_t chapter, uint32_t profession, unsigned type, uint32_t compositeId,
             uint32_t dyeExtra);
void     ConstItemStandInResetStarterItems ();
