// The game-data rows of the text and key tables (constui.h, consttxt.h) and the checks
// the game-data loader makes of them.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "vd/const/constui.h"
#include "vd/const/consttxt.h"

const uint32_t CONST_TEXT_FLAG_WORDS = (CONST_TEXT_STRINGS + 31) / 32;

struct ConstTextTables {
    uint32_t        keyNames[CONST_KEY_INFOS];  // row = key - CONST_KEY_FIRST
    uint32_t        keyShortNames[CONST_KEY_INFOS];
    uint32_t        inputKeyTexts[CONST_KEYS];
    CBitArray       stringFlags;
    wchar_t         filePaths[CONST_LANGUAGES][CONST_TEXT_FILES][FILE_ID_MAX_PATH];
    const wchar_t * files[CONST_LANGUAGES][CONST_TEXT_FILES];    // into filePaths
    ConstFont       fonts[CONST_FONTS];
    wchar_t         faceNames[CONST_FONTS][CONST_FONT_FACES][CONST_FONT_FACE_CHARS];

    // No texts, no string flagged, the string files numbered from CONST_TEXT_FILE_FIRST,
    // the built-in font rows.
    ConstTextTables ();
    ConstTextTables (const ConstTextTables &) = delete;          // files, fonts point into this object
    ConstTextTables & operator= (const ConstTextTables &) = delete;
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
bool ConstTextFilesRow (ConstTables & tables, uint32_t index, const uint32_t v[], ConstRowRefusal * refusal);
bool ConstFontRow (ConstTables & tables, uint32_t index, const uint32_t v[], ConstRowRefusal * refusal);
bool ConstStringFlagsRow (ConstTables & tables, uint32_t index, const uint32_t v[], ConstRowRefusal * refusal);
