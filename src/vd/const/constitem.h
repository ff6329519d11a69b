// The constant item tables: PvP items and PvP unlocks, item attribute and description
// texts, books, dye colours per material, elements, crafting formulas and starter items,
// the packing of an item's 16-bit colour word, and the layout of composite character
// textures (the team and guild colours: constcolor.h).
//
// The counts, the dye choices, the colour word's fields and the texture layout are built
// in; the rows (file ids, texts, code words, colour entries, formulas, starter items,
// blit records) come with the game-data file (constgamedata.h). Until it is loaded every
// row is empty: file id 0, texts 100298, colour entries the identity, no lists.
//
// Indexes are asserted unless a result for out-of-range input is given; callers check
// server values against the counts first.
//
// Threads: the game thread (the rows change only when the game-data file is loaded).
#pragma once
#include <cstdint>

const uint32_t ITEM_PVP_ITEM_COUNT   = 340;
const uint32_t ITEM_PVP_UNLOCK_COUNT = 390;
const uint32_t ITEM_ATTRIBUTES       = 549;
const uint32_t ITEM_DESCRIPTIONS     = 354;
const uint32_t ITEM_BOOKS            = 33;      // also "no book"
const uint32_t ITEM_COLORS           = 14;      // dye colours 0..13
const uint32_t ITEM_MATERIALS        = 50;
const uint32_t ITEM_ELEMENTS         = 41;      // also "no element"
const uint32_t ITEM_FORMULAS         = 1498;    // also "no formula"
const uint32_t ITEM_STARTER_TYPES    = 6;
const uint32_t ITEM_STARTER_CHAPTERS = 5;       // chapters 1..5
const uint32_t ITEM_DYE_CHOICES      = 8;
const uint32_t ITEM_PROFESSION_ANY   = 11;      // profession field of a row usable by all

// Item flag bit 0x20000000 chooses the colour word's dyed form.
const uint32_t CONST_ITEM_COLOR_DYED    = 0x20000000;
const uint32_t CONST_ITEM_COLOR_DEFAULT = 57400;    // the undyed form's default word
const uint32_t ITEM_COLOR_IDENTITY      = 0;        // the dyed form's "no dye"
// Bit 0 of an unlock's list flags: not offered in the upgrade lists.
const uint32_t CONST_ITEM_UNLOCK_HIDDEN = 0x1;

// PvP item row; row 0 is the empty entry and file id 0 marks a row the item client
// treats as none.
struct ConstItemPvp {
    uint32_t         fileId;        // the item's model (its icon and composite models)
    uint32_t         nameText;
    uint32_t         itemType;
    uint32_t         material;      // row of the material colours its dye is shown by
    uint32_t         profession;    // 11: any
    uint32_t         campaign;      // offered when the campaign mask has bit (1 << campaign)
    uint32_t         itemFlags;
    uint32_t         codeCount;
    const uint32_t * codes;         // the item's code words (modifiers)
};

// PvP unlock (upgrade) row; row 0 is the empty entry.
struct ConstItemUnlock {
    uint32_t         fileId;        // the upgrade's model (its icon)
    uint32_t         nameText;
    uint32_t         itemType;      // the item type it fits, 0 for no item upgrade
    uint32_t         campaign;
    uint32_t         itemFlags;
    uint32_t         listFlags;     // CONST_ITEM_UNLOCK_HIDDEN
    uint32_t         profession;    // 11: any
    uint32_t         sortValue;     // unique per row
    uint32_t         codeCount;     // default code words
    const uint32_t * codes;
};

struct ConstItemBookPage {
    uint32_t text;
    uint32_t pageNumber;
    uint32_t value;
    uint32_t fileId;                // 0: none
};

struct ConstItemBook {
    uint32_t                  bookId;
    uint32_t                  value1;
    uint32_t                  value2;
    uint32_t                  titleText;
    uint32_t                  fileId;     // 0: none
    const ConstItemBookPage * first;      // the pages [first, last)
    const ConstItemBookPage * last;
};

struct ConstItemElement {
    uint32_t text;
    uint32_t flags;
    uint32_t value;
};

struct ConstItemFormula {
    float            value;
    uint32_t         value1;
    uint32_t         value2;
    uint32_t         count;
    const uint32_t * list;
};

// A colour entry of the dye, hair and skin colour tables.
struct ConstColorEntry {
    uint8_t brightness;     // brightness + 128
    uint8_t contrast;       // contrast x 64
    uint8_t hue;            // in 1/256 turns
    uint8_t saturation;     // saturation x 64
    uint8_t value;          // value x 128
};
const ConstColorEntry CONST_COLOR_ENTRY_IDENTITY = { 128, 64, 0, 64, 128 };

// Rows. Asserts index < ITEM_PVP_ITEM_COUNT ("index < ITEM_PVP_ITEM_COUNT"),
// < ITEM_PVP_UNLOCK_COUNT ("unlockIndex < ITEM_PVP_UNLOCK_COUNT").
const ConstItemPvp &    ConstItemPvpGetItem (uint32_t index);
const ConstItemUnlock & ConstItemPvpGetUnlock (uint32_t unlockIndex);
// Text ids (100298: none); attribute < ITEM_ATTRIBUTES, description < ITEM_DESCRIPTIONS.
uint32_t ConstItemGetAttributeText (uint32_t attribute);
uint32_t ConstItemGetDescriptionText (uint32_t description);
// book < ITEM_BOOKS.
const ConstItemBook &    ConstItemGetBook (uint32_t book);
// color < ITEM_COLORS, material < ITEM_MATERIALS.
const ConstColorEntry &  ConstItemGetMaterialColor (uint32_t color, uint32_t material);
uint32_t                 ConstItemGetColorText (uint32_t color);
// element < ITEM_ELEMENTS, formula < ITEM_FORMULAS.
const ConstItemElement & ConstItemGetElement (uint32_t element);
const ConstItemFormula & ConstItemGetFormula (uint32_t formula);

// The item key of the starter item of a type (< ITEM_STARTER_TYPES, asserted) for a
// chapter (1..5) and a profession (< 11), 0 for none; the out value (may be null) gets
// the same cell of the parallel table (the item's dye). A chapter or profession outside
// those (a stored summary's four bits) is logged and has none.
uint32_t ConstItemGetStarterItem (uint32_t chapter, uint32_t profession, unsigned type, uint32_t * dyeExtra);
// The dye colour of creation dye choice index: 9, 2, 3, 4, 5, 6, 7, 8; 0 past the last.
uint32_t ConstItemGetDyeChoice (unsigned index);

// A colour entry as a colour shift: brightness, contrast, hue in radians, saturation,
// value (the five values of GrTextureAdjustColor).
void ConstColorEntryToShift (const ConstColorEntry & entry, float out[5]);
// A colour entry as red, green and blue 0..255 (through hue, saturation and lightness).
void ConstColorEntryToRgb (const ConstColorEntry & entry, uint8_t rgb[3]);

// True when an item's colour word is the default of its form: 0 with
// CONST_ITEM_COLOR_DYED among the flags, 57400 without.
bool ConstItemColorIsDefault (uint32_t color, uint32_t flags);
// The colour shift of an item's colour word: without CONST_ITEM_COLOR_DYED the word's
// five fields; with it the dye of the material (above 49: 1) for a word below 16, else
// the average of the word's dyes (nibbles 1..13, four at most). A dyed word 0 (a server
// item's data) and words whose nibbles are all 14 or 15 give the identity shift.
void ConstItemColorUnpack (uint32_t color, uint32_t flags, uint32_t material, float out[5]);

// Composite character textures: 8 components drawn into 6 blit textures.
const uint32_t COMPOSITE_COMPONENTS   = 8;
const uint32_t COMPOSITE_KINDS   = 20;
const uint32_t COMPOSITE_BLIT_IDS     = 6;      // MODEL_NUM_TEX_BLITIDS
const uint32_t CONST_COMPOSITE_SEXES  = 2;      // CHAR_APPEARANCE_SEXES

// Where a component draws into a blit texture, in texels.
struct ConstCompositeBlit {
    uint32_t x, y;
    uint32_t width, height;
};
// The component's run of blit records for (profession < 11, sex < 2, blit id < 6,
// component < 8, all asserted) and its length (null and 0 for none).
const ConstCompositeBlit * ConstCompositeGetBlits (uint32_t profession, uint32_t sex, uint32_t blitId,
                               uint32_t component, uint32_t * count);
// The component a composite model kind (< 20, asserted) draws into.
uint32_t ConstCompositeGetComponent (uint32_t kind);
// A blit id's texture size (0 x 0 for blits 3..5) and pixel format value; blit id < 6.
void     ConstCompositeGetDims (uint32_t blitId, uint32_t * width, uint32_t * height);
uint32_t ConstCompositeGetFormat (uint32_t blitId);

// Tests: a row stood in for the game data's, in the tables in use.
void ConstItemPvpStandInItem (uint32_t index, const ConstItemPvp & row);
void ConstItemPvpStandInUnlock (uint32_t index, const ConstItemUnlock & row);
void ConstItemStandInSetStarterItem (uint32_t chapter, uint32_t profession, unsigned type, uint32_t itemKey,
         uint32_t dyeExtra);
void ConstItemStandInResetStarterItems ();
