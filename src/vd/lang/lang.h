// The languages the game knows: their ids (0-10 and 17), the order the interface lists
// them in (the user's own language first), which of them have spoken audio, the fallback
// where the chosen one has none, and the text ids of their names.
//
// Threads: any; the order is fixed once, on first use, from the user's locale
// (OsGetUserLanguage).
#pragma once
#include <cstdint>

const unsigned LANG_COUNT = 12;

unsigned LangGetCount ();                               // LANG_COUNT
// The language id at index of the display order. The index is the caller's own
// (< LANG_COUNT, asserted): check one that comes from outside first.
uint32_t LangGetByIndex (unsigned index);
// Whether the language has spoken audio: 0..5 and 7.
bool     LangIsAudioLanguage (uint32_t language);
// The language when it has audio; else the user's language when that has; else 0.
uint32_t LangGetAudioLanguage (uint32_t language);
// The text ids of the language's name, of the first and of the second set; 100298 (no
// text) for ids outside the twelve.
uint32_t LangGetLanguageText (uint32_t language);
uint32_t LangGetLanguageText2 (uint32_t language);

#if defined(VD_TEST_BUILD)
// Builds the order again as for a user of that language; -1: the system's language.
// Tests only, on one thread.
void LangSetUserLanguageForTest (int language);
#endif
