// The constant country table of the account forms: a display name and a two-letter code
// per row.
//
// Least form: the countries the game's forms most often meet, until the game data bring
// the whole table (CONST_COUNTRIES rows).
#pragma once

const unsigned CONST_COUNTRIES = 196;

// Null at and past the table's end.
const wchar_t * ConstCharGetCountryName (unsigned index);
const wchar_t * ConstCharGetCountryCode (unsigned index);
