// The constant item tables (see constitem.h).
#include "vd/const/constitem.h"
#include "base/rtl/color.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mathutil.h"
#include "vd/const/constlocal.h"

namespace {

const float TWO_PI = 6.2831853f;

// Maps a position in the dye choice list to a colour number: choice 0 is colour 9, choice 1 is
// colour 2, choice 7 is colour 8.
const uint32_t s_dyeChoices[] = { 9, 2, 3, 4, 5, 6, 7, 8 };
static_assert(ARRSIZE(s_dyeChoices) == ITEM_DYE_CHOICES, "s_dyeChoices out of step");

// The undyed colour word: five fields, each scaled from its bits onto [lo, hi].
struct PackedField {
    // The field is read as (word >> shift) masked to its bits. Raw 0 gives lo and the largest raw
    // value gives exactly hi.
    unsigned bits, shift;
    float    lo, hi;
};
// The row order is the order of the five output floats and must match ConstColorEntryToShift,
// since ConstItemColorUnpack fills the same array either way. The fields cover bits 0..15 without
// overlap.
const PackedField s_packed[] = {
    { 2, 14, -0.25f, 0.0f },        // brightness
    { 2, 12, 0.5f, 1.25f },         // contrast
    { 5, 7, 0.0f, TWO_PI },         // hue in radians
    { 5, 2, 0.0f, 2.214f },         // saturation
    { 2, 0, 1.0f, 1.3f },           // value
};
// ConstItemColorUnpack writes one float per row into an array of five, so a sixth row would write
// past its end.
static_assert(ARRSIZE(s_packed) == 5, "s_packed is one field per shift value");

const uint32_t DYE_NIBBLES        = 4;       // the colour word holds 16 bits
const uint32_t DYE_MATERIAL_OTHER = 1;       // the material of a row past the table

// Composite texture layout.
const uint32_t s_components[] = { 8, 8, 8, 3, 6, 4, 5, 7, 7, 7, 0, 0, 2, 2, 6, 3, 4, 2, 5, 1 };
static_assert(ARRSIZE(s_components) == COMPOSITE_KINDS, "s_components out of step");
// Width and height by blit id; ids 3 to 5 have no fixed size here and report 0 by 0.
const uint32_t s_dims[][2] = { { 512, 256 }, { 512, 512 }, { 256, 128 }, { 0, 0 }, { 0, 0 }, { 0, 0 } };
static_assert(ARRSIZE(s_dims) == COMPOSITE_BLIT_IDS, "s_dims out of step");
const uint32_t s_format[] = { 15, 19, 19, 23, 23, 23 };
static_assert(ARRSIZE(s_format) == COMPOSITE_BLIT_IDS, "s_format out of step");

// Clamps before the cast, because converting a float outside the byte's range is undefined in C++:
// 300 gives 255 and -3 gives 0.
uint8_t RoundByte (float value) {
    const float rounded = MathRound(value);
    return (uint8_t)(rounded <= 0 ? 0 : rounded >= 255 ? 255 : rounded);
}

ConstItemTables & Tables () {
    return ConstTablesGet().items;
}

// The average of the dyes of a dyed word's nibbles (1..13; 0, 14 and 15 are no dye);
// false when none has one.
bool AverageDyes (uint32_t color, uint32_t material, ConstColorEntry * out) {
    // Room for every nibble to be a dye, three bytes each.
    uint8_t  rgb[DYE_NIBBLES * 3];
    unsigned first = 0, second = 0, count = 0;
    // Works from the lowest nibble up and stops once the rest of the word is 0. In 0x0302 it takes
    // dye 2, skips the 0, then takes dye 3, giving a count of 2.
    for (uint32_t n = 0; n < DYE_NIBBLES && color; ++n, color >>= 4) {
        const uint32_t dye = color & 0xF;
        if (!dye || dye >= ITEM_COLORS)
            continue;
        const ConstColorEntry & entry = ConstItemGetMaterialColor(dye, material);
        // Stored at count rather than n, so skipped nibbles leave no gaps for ColorAverage to
        // read. Hue is an angle and does not average as a plain number, hence the detour through
        // RGB. Brightness and contrast play no part in that conversion and are summed apart.
        ConstColorEntryToRgb(entry, rgb + 3 * count);
        first += entry.brightness;
        second += entry.contrast;
        ++count;
    }
    // Also guards the divisions by count below. The output is left untouched, so the caller's
    // preset entry stands.
    if (!count)
        return false;
    uint8_t average[3];
    ColorAverage(count, rgb, average);
    float h, s, l;
    ColorRgbToHsl(average[0] / 255.0f, average[1] / 255.0f, average[2] / 255.0f, &h, &s, &l);
    // Mixing raises the mean contrast by 10: 60 and 70 give 10 + 65 = 75. The sum can pass 255, so
    // it is capped before it is narrowed to a byte.
    const unsigned contrast = 10 + second / count;
    out->brightness = (uint8_t)(first / count);
    out->contrast   = (uint8_t)(contrast > 255 ? 255 : contrast);
    out->hue        = RoundByte(h * 255);
    // Entry saturation counts 64 as full, hence the quarter scale, after a boost of 0.1: s = 0.5
    // gives 0.6 * 63.75 = 38.25, stored as 38.
    out->saturation = RoundByte((s + 0.1f) * 255 * 0.25f);
    out->value      = RoundByte(l * 255);
    return true;
}

} // namespace

//============================================================================
// Storage
//============================================================================

void ConstItemTables::Reset () {
    for (ConstItemPvp & row : pvpItems)
        row = { 0, TEXT_ID_NONE, 0, 0, ITEM_PROFESSION_ANY, 0, 0, 0, nullptr };
    for (ConstItemUnlock & row : unlocks)
        row = { 0, TEXT_ID_NONE, 0, 0, 0, 0, ITEM_PROFESSION_ANY, 0, 0, nullptr };
    for (uint32_t & text : attributeTexts)
        text = TEXT_ID_NONE;
    for (uint32_t & text : descriptionTexts)
        text = TEXT_ID_NONE;
    for (uint32_t b = 0; b < ITEM_BOOKS; ++b) {
        // An empty book still carries its own index in its first field; its page pointers go to
        // null before the page store is cleared below.
        books[b] = { b, 0, 0, TEXT_ID_NONE, 0, nullptr, nullptr };
        bookPages[b] = {};
    }
    pages.Clear();
    for (auto & color : materialColors)
        for (ConstColorEntry & entry : color)
            entry = CONST_COLOR_ENTRY_IDENTITY;
    for (uint32_t & text : colorTexts)
        text = TEXT_ID_NONE;
    for (ConstItemElement & element : elements)
        element = { TEXT_ID_NONE, 0, 0 };
    for (ConstItemFormula & formula : formulas)
        formula = { 0.0f, 0, 0, 0, nullptr };
    for (auto & chapter : starters)
        for (auto & type : chapter)
            for (ConstStarterItem & item : type)
                item = {};
    for (auto & profession : blitRuns)
        for (auto & sex : profession)
            for (auto & blit : sex)
                for (ConstBlitRun & run : blit)
                    run = {};
    // The runs were zeroed just above, so none of them still refers to an entry of the emptied
    // store.
    blits.Clear();
}

// Turns each book's stored run into direct page pointers. Call it once the pages and runs are in
// their final state, and again if the page storage changes, as the pointers lead straight into it.
void ConstItemTables::Link () {
    for (uint32_t b = 0; b < ITEM_BOOKS; ++b) {
        const ConstBlitRun & run = bookPages[b];
        books[b].first = run.count ? pages.Ptr() + run.first : nullptr;
        // One past the last page: a run with first 5 and count 3 spans pages 5 to 7, and last
        // points at 8. An empty run has null for both ends.
        books[b].last  = run.count ? books[b].first + run.count : nullptr;
    }
}

const ConstItemTables & ConstItemTablesGet () {
    return Tables();
}

//============================================================================
// Accessors
//============================================================================

const ConstItemPvp & ConstItemPvpGetItem (uint32_t index) {
    ASSERT(index < ITEM_PVP_ITEM_COUNT && "index < ITEM_PVP_ITEM_COUNT");
    return Tables().pvpItems[index];
}

const ConstItemUnlock & ConstItemPvpGetUnlock (uint32_t unlockIndex) {
    ASSERT(unlockIndex < ITEM_PVP_UNLOCK_COUNT && "unlockIndex < ITEM_PVP_UNLOCK_COUNT");
    return Tables().unlocks[unlockIndex];
}

uint32_t ConstItemGetAttributeText (uint32_t attribute) {
    ASSERT(attribute < ITEM_ATTRIBUTES);
    return Tables().attributeTexts[attribute];
}

uint32_t ConstItemGetDescriptionText (uint32_t description) {
    ASSERT(description < ITEM_DESCRIPTIONS);
    return Tables().descriptionTexts[description];
}

const ConstItemBook & ConstItemGetBook (uint32_t book) {
    ASSERT(book < ITEM_BOOKS);
    return Tables().books[book];
}

const ConstColorEntry & ConstItemGetMaterialColor (uint32_t color, uint32_t material) {
    ASSERT(color < ITEM_COLORS);
    // Callers holding an outside material number must bring it into range first, as
    // ConstItemColorUnpack does.
    ASSERT(material < ITEM_MATERIALS);
    return Tables().materialColors[color][material];
}

uint32_t ConstItemGetColorText (uint32_t color) {
    ASSERT(color < ITEM_COLORS);
    return Tables().colorTexts[color];
}

const ConstItemElement & ConstItemGetElement (uint32_t element) {
    ASSERT(element < ITEM_ELEMENTS);
    return Tables().elements[element];
}

const ConstItemFormula & ConstItemGetFormula (uint32_t formula) {
    ASSERT(formula < ITEM_FORMULAS);
    return Tables().formulas[formula];
}

uint32_t ConstItemGetStarterItem (uint32_t chapter, uint32_t profession, unsigned type, uint32_t * dyeExtra) {
    ASSERT(type < ITEM_STARTER_TYPES);
    // Cleared up front so that the refusal below also leaves a defined value; callers that don't
    // need the dye may pass null.
    if (dyeExtra)
        *dyeExtra = 0;
    // Chapters and professions come from stored summaries (four bits each).
    if (chapter < 1 || chapter > ITEM_STARTER_CHAPTERS || profession >= CHAR_PROFESSIONS) {
        LogMsg(2, "ConstItemGetStarterItem: no starter items for chapter %u, profession %u", chapter, profession);
        return 0;
    }
    // Chapters count from 1 and rows from 0, so chapter 1 reads starters[0]. The type comes before
    // the profession in the array, the reverse of the parameter order.
    const ConstStarterItem & item = Tables().starters[chapter - 1][type][profession];
    if (dyeExtra)
        *dyeExtra = item.dye;
    return item.itemKey;
}

uint32_t ConstItemGetDyeChoice (unsigned index) {
    // A position past the list gives 0, which dyes nothing.
    return index < ITEM_DYE_CHOICES ? s_dyeChoices[index] : 0;
}

//============================================================================
// Colours
//============================================================================

void ConstColorEntryToShift (const ConstColorEntry & entry, float out[5]) {
    // Byte 128 is neutral and gives 0. The subtraction is done in int, so lower bytes go negative:
    // 0 gives about -0.5.
    out[0] = (entry.brightness - 128) / 255.0f;
    // Contrast and saturation are neutral at 64, since 64 * 4 / 256 = 1; value is neutral at 128.
    // Hue spreads one full turn over 256 steps, so 64 is a quarter turn.
    out[1] = entry.contrast * 4 / 256.0f;
    out[2] = entry.hue * TWO_PI / 256.0f;
    out[3] = entry.saturation * 4 / 256.0f;
    out[4] = entry.value * 2 / 256.0f;
}

void ConstColorEntryToRgb (const ConstColorEntry & entry, uint8_t rgb[3]) {
    // 64 is already full saturation; higher bytes are held at 1 in the call below.
    const float saturation = entry.saturation / 64.0f;
    float r, g, b;
    // Lightness is kept to the middle of its range: value 0 gives 0.25 and 255 gives 0.75, so no
    // entry turns pure black or white.
    ColorHslToRgb(entry.hue / 255.0f, saturation < 1 ? saturation : 1, entry.value / 510.0f + 0.25f, &r, &g, &b);
    rgb[0] = RoundByte(r * 255);
    rgb[1] = RoundByte(g * 255);
    rgb[2] = RoundByte(b * 255);
}

bool ConstItemColorIsDefault (uint32_t color, uint32_t flags) {
    // The dyed flag changes how the word is read, so each form has its own default word to compare
    // with.
    return color == (flags & CONST_ITEM_COLOR_DYED ? ITEM_COLOR_IDENTITY : CONST_ITEM_COLOR_DEFAULT);
}

void ConstItemColorUnpack (uint32_t color, uint32_t flags, uint32_t material, float out[5]) {
    // Without the dyed flag the word is five packed fields and the material is not used; with it,
    // the word is up to four dye numbers looked up by material.
    if (!(flags & CONST_ITEM_COLOR_DYED)) {
        for (unsigned i = 0; i < ARRSIZE(s_packed); ++i) {
            const PackedField & f = s_packed[i];
            const uint32_t max = (1u << f.bits) - 1;
            // The shift binds tighter than the mask, so the field is moved down first. For
            // contrast, word 0x2000 gives raw 2, then 2 * 0.75 / 3 + 0.5 = 1.0.
            out[i] = (float)(color >> f.shift & max) * (f.hi - f.lo) / (float)max + f.lo;
        }
        return;
    }
    // Must come before the lookups, which assert the material's range.
    if (material >= ITEM_MATERIALS)
        material = DYE_MATERIAL_OTHER;
    // A dyed word is server item data: no dye (0) and the nibbles past the colours (14,
    // 15) dye nothing.
    ConstColorEntry entry = CONST_COLOR_ENTRY_IDENTITY;
    // A single dye takes its table entry exactly. Sending it through AverageDyes would add 10 to
    // its contrast and round it through RGB, so 0x3 and 0x33 can look different.
    if (color <= 0xF) {
        if (color != ITEM_COLOR_IDENTITY && color < ITEM_COLORS)
            entry = ConstItemGetMaterialColor(color, material);
    }
    else
        AverageDyes(color, material, &entry);
    ConstColorEntryToShift(entry, out);
}

//============================================================================
// Composite textures
//============================================================================

const ConstCompositeBlit * ConstCompositeGetBlits (uint32_t profession, uint32_t sex, uint32_t blitId,
                                                   uint32_t component, uint32_t * count) {
    ASSERT(profession < CHAR_PROFESSIONS);
    ASSERT(sex < CONST_COMPOSITE_SEXES);
    ASSERT(blitId < COMPOSITE_BLIT_IDS);
    ASSERT(component < COMPOSITE_COMPONENTS);
    const ConstItemTables & tables = Tables();
    // All blits lie in one shared array, and the run picks this component's stretch of it. With no
    // blits the caller gets a count of 0 and null; otherwise the pointer is good for count
    // entries.
    const ConstBlitRun & run = tables.blitRuns[profession][sex][blitId][component];
    *count = run.count;
    return run.count ? tables.blits.Ptr() + run.first : nullptr;
}

uint32_t ConstCompositeGetComponent (uint32_t kind) {
    ASSERT(kind < COMPOSITE_KINDS);
    // Several kinds share a component, so the mapping can't be reversed: kinds 0, 1 and 2 all give
    // 8.
    return s_components[kind];
}

void ConstCompositeGetDims (uint32_t blitId, uint32_t * width, uint32_t * height) {
    ASSERT(blitId < COMPOSITE_BLIT_IDS);
    *width  = s_dims[blitId][0];
    *height = s_dims[blitId][1];
}

uint32_t ConstCompositeGetFormat (uint32_t blitId) {
    ASSERT(blitId < COMPOSITE_BLIT_IDS);
    return s_format[blitId];
}

//============================================================================
// Stand-ins (tests)
//============================================================================

void ConstItemPvpStandInItem (uint32_t index, const ConstItemPvp & row) {
    ASSERT(index < ITEM_PVP_ITEM_COUNT);
    Tables().pvpItems[index] = row;
}

void ConstItemPvpStandInUnlock (uint32_t index, const ConstItemUnlock & row) {
    ASSERT(index < ITEM_PVP_UNLOCK_COUNT);
    Tables().unlocks[index] = row;
}

void ConstItemStandInSetStarterItem (uint32_t chapter, uint32_t profession, unsigned type, uint32_t itemKey,
                                     uint32_t dyeExtra) {
    // A bad chapter asserts here, while ConstItemGetStarterItem logs it and returns 0, because
    // here it comes from the calling code and not from stored data.
    ASSERT(chapter >= 1 && chapter <= ITEM_STARTER_CHAPTERS);
    ASSERT(profession < CHAR_PROFESSIONS);
    ASSERT(type < ITEM_STARTER_TYPES);
    Tables().starters[chapter - 1][type][profession] = { itemKey, dyeExtra };
}

void ConstItemStandInResetStarterItems () {
    for (auto & chapter : Tables().starters)
        for (auto & type : chapter)
            for (ConstStarterItem & item : type)
                item = {};
}
