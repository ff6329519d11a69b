// The constant country and state tables of the account forms.
//
// Countries: 196 rows of a two-letter ISO 3166-1 code, a name text id (203 for the first)
// and the name's display text; six codes stand twice, each time with a name of its own.
// States: 61 two-letter United States codes (the states, DC, the territories, the
// military codes and last "Ot", other) with name text ids 40400 + index. The rows and
// their order come with the game-data file (constgamedata.h); until it is loaded both
// tables are empty.
//
// Threads: the game thread (the rows change only when the game-data file is loaded).
#pragma once
#include <cstdint>
#include "engine/text/text.h"

const unsigned CONST_COUNTRIES = 196;
const unsigned CONST_STATES    = 61;
const TextId   CONST_STATE_TEXT_FIRST = 40400;

// Null at and past the table's end (or while the table is empty).
const wchar_t * ConstCharGetCountryName (unsigned index);      // display text
const wchar_t * ConstCharGetCountryCode (unsigned index);
// The name's text id; TEXT_ID_NONE where the name is null.
TextId          ConstCharGetCountryNameText (unsigned index);
const wchar_t * ConstCharGetStateCode (unsigned index);
// The name's text id (40400 + index); TEXT_ID_NONE where the code is null.
TextId          ConstCharGetStateName (unsigned index);
// True for the codes "cnon" and "nnon" (none) stored as 32-bit words, first character
// lowest.
bool            ConstCharIsNoneCode (uint32_t code);
