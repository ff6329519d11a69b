// Sealed decks: on sealed-deck maps every player builds from a reproducible set of skills
// drawn from a 32-bit seed. The server draws the same deck from the same seed, so the
// order of every random draw here is fixed, and CRandom's sequence with it.
//
// The base skills of each profession are built in; the pools and pick lists come from the
// game-data file (constgamedata.h) with fixed sizes, and are empty until it is loaded.
//
// Threads: the game thread (the lists change only when the game-data file is loaded).
#pragma once
#include <cstdint>
#include "base/rtl/array.h"

const unsigned CONST_SEALED_DECK_PROFESSIONS = 10;     // professions 1..10, row = profession - 1
const unsigned CONST_SEALED_DECK_SIZE        = 20;     // the size the count table is for
const uint32_t CONST_SEALED_DECK_ALL         = 11;     // every profession

// The lists of one profession's row, in the file's field order.
enum EConstSealedDeckList {
    CONST_SEALED_DECK_COMMON,
    CONST_SEALED_DECK_PICK_A,
    CONST_SEALED_DECK_PICK_B,
    CONST_SEALED_DECK_ELITE,
    CONST_SEALED_DECK_LISTS
};

// Appends the deck of seed for profession (1..10, or 11 for all) of size n to out: per
// profession its base skills, its common draw and (unless noElites) its elite draw, then
// the common skills 0 and 2 for profession 11 (or 0). Seed 0 appends nothing.
void     ConstSealedDeckGenerate (TArray<uint32_t> * out, uint32_t seed, unsigned size, uint32_t profession,
             bool noElites);
// Whether skill is in profession's share of the size-20 deck of seed (profession 0: the
// common skills 0 and 2; elite: the elite draw, else the base skills and common draw).
// Seed 0 accepts every skill; a profession above 10 none.
bool     ConstSealedDeckContains (uint32_t skill, uint32_t seed, uint32_t profession, bool elite);
// The draw counts of a deck of size n: the table's at 20, else n - n / 4 and n / 4.
// profession 1..10 (asserted).
unsigned ConstSealedDeckGetCommonCount (unsigned size, uint32_t profession);
unsigned ConstSealedDeckGetEliteCount (unsigned size, uint32_t profession);
// The number of skill ids each list of a profession's row holds in the game-data file.
unsigned ConstSealedDeckListSize (uint32_t profession, EConstSealedDeckList list);

// Maps 796 and 823..836 play with sealed decks; on 721..725 every campaign's skills may be
// used.
bool ConstMapIsSealedDeck (uint32_t map);
bool ConstMapIgnoresCampaigns (uint32_t map);
