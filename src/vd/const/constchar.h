// Character constants: which chapter brought each primary profession.
//
// Least form: the game data's tables are not built yet; the core professions 1..6 are
// chapter 1's, 7 and 8 chapter 2's, 9 and 10 chapter 3's.
//
// Threads: any.
#pragma once
#include <cstdint>

const uint32_t CONST_CHAR_PROFESSIONS = 11;

// The chapter of a profession (below 11); 0 when none.
uint32_t ConstCharGetProfessionChapter (uint32_t profession);
