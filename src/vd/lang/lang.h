// The languages the game knows: their ids (0-10 and 17), the order the interface lists
// them in (the user's own language first), which of them have spoken audio, and the
// text ids of their names.
//
// Threads: any; the order is fixed once, on first use.
#pragma once
#include <cstdint>

const unsigned LANG_COUNT = 12;

// The language id at index (< LANG_COUNT, asserted) of the display order.
uint32_t LangEnumLanguage (unsigned index);
// Whether the language has spoken audio: 0..5 and 7.
bool     LangIsAudioLanguage (uint32_t language);
// The text id of the language's name; 100298 (no text) for ids outside the twelve.
uint32_t LangGetLanguageText (uint32_t language);
