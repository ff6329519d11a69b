// Storage of the item and character tables that come with the game data, shared by their
// accessors and the game-data loader (constlocal.h holds one of each in ConstTables).
#pragma once
#include "base/rtl/array.h"
#include "vd/const/constaccount.h"
#include "vd/const/constchar.h"
#include "vd/const/constcharcolor.h"
#include "vd/const/constcountry.h"
#include "vd/const/consthero.h"
#include "vd/const/constitem.h"

// A key of 0 means that this chapter, type and profession have no starter item.
struct ConstStarterItem {
    uint32_t itemKey;
    uint32_t dye;           // the parallel table's cell
};

// A run is kept as position and length instead of pointers, so it stays right while the array it
// indexes is still growing during the load. The same type serves bookPages, where it indexes
// pages. A count of 0 is an empty run, whatever first holds.
struct ConstBlitRun {
    uint32_t first, count;  // into ConstItemTables::blits
};

// Code words and formula lists are not owned here: the rows point into the loader's word pool, so
// the pool must keep its storage for as long as these rows are read. Pages and blit records are
// copied out of the pool into the two arrays below.
struct ConstItemTables {
    ConstItemPvp              pvpItems[ITEM_PVP_ITEM_COUNT];
    ConstItemUnlock           unlocks[ITEM_PVP_UNLOCK_COUNT];
    uint32_t                  attributeTexts[ITEM_ATTRIBUTES];
    uint32_t                  descriptionTexts[ITEM_DESCRIPTIONS];
    // The loader stores each book with null page pointers. They become usable only after Link has
    // run on the complete pages array, and adding a page later could leave them pointing at old
    // storage.
    ConstItemBook             books[ITEM_BOOKS];
    ConstBlitRun              bookPages[ITEM_BOOKS];      // into pages
    TArray<ConstItemBookPage> pages;
    // Dye colour first, then material, the same order as the file's row number: row 107 is colour
    // 2, material 7.
    ConstColorEntry           materialColors[ITEM_COLORS][ITEM_MATERIALS];
    uint32_t                  colorTexts[ITEM_COLORS];
    ConstItemElement          elements[ITEM_ELEMENTS];
    ConstItemFormula          formulas[ITEM_FORMULAS];
    // Chapters are counted from 1 outside but from 0 here, so chapter 1 is at index 0. The type
    // comes before the profession, unlike the argument order of ConstItemGetStarterItem.
    ConstStarterItem          starters[ITEM_STARTER_CHAPTERS][ITEM_STARTER_TYPES][CHAR_PROFESSIONS];
    // The order of the dimensions is part of the file format, because the loader writes this array
    // as one flat list by row number. Profession 1, sex 0, blit 2, component 3 is row ((1 x 2 + 0)
    // x 6 + 2) x 8 + 3 = 115.
    ConstBlitRun              blitRuns[CHAR_PROFESSIONS][CONST_COMPOSITE_SEXES][COMPOSITE_BLIT_IDS]
                                      [COMPOSITE_COMPONENTS];
    TArray<ConstCompositeBlit> blits;

    // Every row empty.
    void Reset ();
    // Points the books at their pages.
    void Link ();
};

// Character texts: the small text tables in one, each at its own offset.
enum EConstCharTexts {
    // Each block starts where the one before it ends, and these offsets are also the row numbers
    // of the file's text table. Changing the order of the blocks or one of the counts moves every
    // later block, so the data file has to change with it.
    CONST_CHAR_TEXT_CONDITION   = 0,
    CONST_CHAR_TEXT_DAMAGE      = CONST_CHAR_TEXT_CONDITION + CHAR_CONDITIONS,
    CONST_CHAR_TEXT_DAMAGE2     = CONST_CHAR_TEXT_DAMAGE + CHAR_DAMAGE_TYPES,
    CONST_CHAR_TEXT_FACTION     = CONST_CHAR_TEXT_DAMAGE2 + CHAR_DAMAGE_TYPES,
    CONST_CHAR_TEXT_KIND        = CONST_CHAR_TEXT_FACTION + CHAR_FACTIONS,
    CONST_CHAR_TEXT_KIND_SLAYING = CONST_CHAR_TEXT_KIND + CHAR_KINDS,
    CONST_CHAR_TEXT_MEDAL       = CONST_CHAR_TEXT_KIND_SLAYING + CHAR_KINDS,    // medal 0 unused
    CONST_CHAR_TEXT_ABBREV      = CONST_CHAR_TEXT_MEDAL + CHAR_MISSION_MEDALS,
    CONST_CHAR_TEXT_PROFESSION  = CONST_CHAR_TEXT_ABBREV + CHAR_PROFESSIONS,
    CONST_CHAR_TEXT_PROFESSION2 = CONST_CHAR_TEXT_PROFESSION + CHAR_PROFESSIONS,
    CONST_CHAR_TEXTS            = CONST_CHAR_TEXT_PROFESSION2 + CHAR_PROFESSIONS
};

// A name therefore has at most 47 characters; the loader refuses longer ones.
const unsigned CONST_COUNTRY_NAME_CHARS = 48;   // with the terminator
const unsigned CONST_CODE_CHARS = 3;            // two letters and the terminator

// Reset has to run before a load: the country and state rows are accepted only when their index
// equals the number of rows filled so far, which must start at 0.
struct ConstCharTables {
    uint32_t            texts[CONST_CHAR_TEXTS];
    uint32_t            streakClasses[CONST_STREAK_CLASSES];
    uint32_t            streakRanges[CONST_STREAK_RANGES][2];
    // The first index is the sex. A file row carries the entries of both sexes for one colour, so
    // the loader fills [0][colour] and [1][colour] together, and one flags word serves both.
    ConstColorEntry     hairColors[CHAR_APPEARANCE_SEXES][CONST_COLOR_HAIR_COLORS];
    ConstColorEntry     skinColors[CHAR_APPEARANCE_SEXES][CONST_COLOR_SKIN_COLORS];
    uint32_t            hairFlags[CONST_COLOR_HAIR_COLORS];
    uint32_t            skinFlags[CONST_COLOR_SKIN_COLORS];
    ConstHeroClientData heroes[CONST_HEROES];
    uint32_t            bodyAuras[COSTUME_BODY_COUNT];
    // Filled by one block copy from the file row, so the order of slot and then profession must
    // match the order of the row's words.
    uint32_t            bodyParts[COSTUME_BODY_COUNT][COSTUME_BODY_SLOTS][CHAR_PROFESSIONS];
    uint32_t            hatAuras[COSTUME_HAT_COUNT];
    uint32_t            hats[COSTUME_HAT_COUNT][CHAR_PROFESSIONS];
    unsigned            countries;      // rows 0 .. countries - 1 are filled
    wchar_t             countryCodes[CONST_COUNTRIES][CONST_CODE_CHARS];
    uint32_t            countryTexts[CONST_COUNTRIES];
    wchar_t             countryNames[CONST_COUNTRIES][CONST_COUNTRY_NAME_CHARS];
    // Counts the filled state rows in the same way as countries, and is also the only index the
    // loader accepts next.
    unsigned            states;
    wchar_t             stateCodes[CONST_STATES][CONST_CODE_CHARS];
    uint32_t            promotionTexts[ACCOUNT_PROMOTIONS][3];

    // Every row empty.
    void Reset ();
};

// The tables in use (constlocal.h).
const ConstItemTables & ConstItemTablesGet ();
const ConstCharTables & ConstCharTablesGet ();

// The game-data loader's row procedures of these tables (constload_item.cpp).
struct ConstLoader;
const uint32_t CONST_MATERIAL_COLOR_ROWS = ITEM_COLORS * ITEM_MATERIALS;             // color x 50 + material
const uint32_t CONST_STARTER_ROWS = ITEM_STARTER_CHAPTERS * ITEM_STARTER_TYPES * CHAR_PROFESSIONS;
                                                        // ((chapter - 1) x 6 + type) x 11 + profession
const uint32_t CONST_BLIT_RUN_ROWS = CHAR_PROFESSIONS * CONST_COMPOSITE_SEXES * COMPOSITE_BLIT_IDS *
                                     COMPOSITE_COMPONENTS;  // ((profession x 2 + sex) x 6 + blit) x 8 + component
// Each procedure returns true once the row is stored and false when the file is refused. The
// length of v is not passed: the caller must supply as many words as the procedure reads, and an
// index below the table's row count.
bool ConstLoadPvpItemRow (ConstLoader & loader, uint32_t index, const uint32_t v[]);
bool ConstLoadPvpUnlockRow (ConstLoader & loader, uint32_t index, const uint32_t v[]);
bool ConstLoadItemAttributeTextRow (ConstLoader & loader, uint32_t index, const uint32_t v[]);
bool ConstLoadItemDescriptionTextRow (ConstLoader & loader, uint32_t index, const uint32_t v[]);
bool ConstLoadBookRow (ConstLoader & loader, uint32_t index, const uint32_t v[]);
bool ConstLoadMaterialColorRow (ConstLoader & loader, uint32_t index, const uint32_t v[]);
bool ConstLoadItemColorTextRow (ConstLoader & loader, uint32_t index, const uint32_t v[]);
bool ConstLoadElementRow (ConstLoader & loader, uint32_t index, const uint32_t v[]);
bool ConstLoadFormulaRow (ConstLoader & loader, uint32_t index, const uint32_t v[]);
bool ConstLoadStarterItemRow (ConstLoader & loader, uint32_t index, const uint32_t v[]);
bool ConstLoadBlitRunRow (ConstLoader & loader, uint32_t index, const uint32_t v[]);
bool ConstLoadCharTextRow (ConstLoader & loader, uint32_t index, const uint32_t v[]);
bool ConstLoadStreakClassRow (ConstLoader & loader, uint32_t index, const uint32_t v[]);
bool ConstLoadStreakRangeRow (ConstLoader & loader, uint32_t index, const uint32_t v[]);
bool ConstLoadHairColorRow (ConstLoader & loader, uint32_t index, const uint32_t v[]);
bool ConstLoadSkinColorRow (ConstLoader & loader, uint32_t index, const uint32_t v[]);
bool ConstLoadHeroRow (ConstLoader & loader, uint32_t index, const uint32_t v[]);
bool ConstLoadCostumeBodyRow (ConstLoader & loader, uint32_t index, const uint32_t v[]);
bool ConstLoadCostumeHatRow (ConstLoader & loader, uint32_t index, const uint32_t v[]);
bool ConstLoadCountryRow (ConstLoader & loader, uint32_t index, const uint32_t v[]);
bool ConstLoadStateRow (ConstLoader & loader, uint32_t index, const uint32_t v[]);
bool ConstLoadPromotionRow (ConstLoader & loader, uint32_t index, const uint32_t v[]);
