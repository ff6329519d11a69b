// The game-data rows of the text and key tables (constui.h, consttxt.h) and the checks
// the game-data loader makes of them.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "vd/const/constui.h"
#include "vd/const/consttxt.h"

const uint32_t CONST_TEXT_FLAG_WORDS = (CONST_TEXT_STRINGS + 31) / 32;

struct ConstTextTables {
    uint32_t  keyNames[CONST_KEY_INFOS];        // row = key - CONST_KEY_FIRST
    uint32_t  keyShortNames[CONST_KEY_INFOS];
    uint32_t  inputKeyTexts[CONST_KEYS];
    CBitArray stringFlags;

    ConstTextTables ();                         // no texts, no string flagged
};

// Why a row was refused: the field and its value.
struct ConstRowRefusal {
    const char * field;
    uint32_t     value;
};

// Row checks of the game-data loader: each checks one row's values (v, as the table's
// format reads them) and stores them in tables; false with the refusal filled in.
struct ConstTables;
bool ConstKeyInfoRow (ConstTables & tables, uint32_t index, const uint32_t v[], ConstRowRefusal * refusal);
bool ConstInputKeyRow (ConstTables & tables, uint32_t index, const uint32_t v[], ConstRowRefusal * refusal);
bool ConstStringFlagsRow (ConstTables & tables, uint32_t index, const uint32_t v[], ConstRowRefusal * refusal);
