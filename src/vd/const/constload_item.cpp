// The game-data loader's row procedures of the item and character tables (see
// constitem_local.h): each checks a row's values against the tables' rules and stores it.
#include <cmath>
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "vd/const/constloader.h"

// The arguments are the condition a row must meet, then the field name and value to report.
// ConstLoadHeroRow uses it without braces between if and else, so it must remain a single
// statement.
#define CHECK CONST_CHECK

namespace {

using IConst::IsText;

// Valid campaigns are 0..5; each is used as a bit position in the campaign mask.
const uint32_t CAMPAIGNS          = 6;
const uint32_t PAGE_WORDS         = 4;      // a book page in the pool
const uint32_t BLIT_WORDS         = 4;      // a blit record in the pool
// The name text that country row 0 must have; later rows may have any valid text id.
const uint32_t FIRST_COUNTRY_TEXT = 203;
const uint32_t COUNTRY_CODE_TWICE = 2;      // a code stands at most twice
const uint32_t HERO_COSTS[]       = { 3000, 6000 };

// The United States codes the state table holds, in any order, "Ot" last.
const char s_stateCodes[] =
    "AL" "AK" "AZ" "AR" "CA" "CO" "CT" "DE" "FL" "GA" "HI" "ID" "IL" "IN" "IA" "KS" "KY" "LA" "ME" "MD"
    "MA" "MI" "MN" "MS" "MO" "MT" "NE" "NV" "NH" "NJ" "NM" "NY" "NC" "ND" "OH" "OK" "OR" "PA" "RI" "SC"
    "SD" "TN" "TX" "UT" "VT" "VA" "WA" "WV" "WI" "WY" "DC" "AS" "CZ" "GU" "MP" "PR" "VI" "AE" "AA" "AP" "Ot";
// Two characters for each state plus the literal's terminator. Without this a missing code would
// let StateCodeIndex read past the string, and an extra one would never be found.
static_assert(sizeof(s_stateCodes) == 2 * CONST_STATES + 1, "s_stateCodes out of step");

// File id 0 passes as well, since rows use it for "none".
bool IsFile (uint32_t fileId) {
    return fileId < FILE_ID_MAX;
}

// Copies the bits and does not convert the number: 0x3F800000 becomes 1.0, not 1065353216.0. Going
// through memcpy keeps to the language's aliasing rules, which a pointer cast would break.
float AsFloat (uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

ConstItemTables & Items (IConst::Loader & loader) {
    return loader.tables->items;
}

ConstCharTables & Chars (IConst::Loader & loader) {
    return loader.tables->chars;
}

// An empty list becomes null whatever its offset. The range is not tested here, so a caller must
// pass CheckList before it stores the row. The result points into the pool and owns nothing.
const uint32_t * PoolList (IConst::Loader & loader, uint32_t offset, uint32_t count) {
    return count ? loader.tables->pool.Ptr() + offset : nullptr;
}

// A two-character code word (first character lowest) into a terminated wide code.
void CodeToWide (uint32_t code, wchar_t out[CONST_CODE_CHARS]) {
    // 0x4C41 gives "AL": the low byte 0x41 is 'A' and the next one 0x4C is 'L'. Bits above the low
    // 16 are dropped, so callers check the code word first.
    out[0] = (wchar_t)(code & 0xFF);
    out[1] = (wchar_t)(code >> 8 & 0xFF);
    out[2] = 0;
}

bool IsCountryCode (uint32_t code) {
    const uint32_t a = code & 0xFF, b = code >> 8 & 0xFF;
    // The upper limit refuses words with bits that CodeToWide would drop; otherwise two different
    // words could end up as the same code.
    return code <= 0xFFFF && a >= 'A' && a <= 'Z' && b >= 'A' && b <= 'Z';
}

// The given state code's position, or CONST_STATES.
uint32_t StateCodeIndex (uint32_t code) {
    // Each pair is joined with its first character lowest, as in the file's code words: "AK" is
    // 0x4B41 and has position 1. The casts to uint8_t keep a signed char from spreading its sign
    // into the upper bits.
    for (uint32_t i = 0; i < CONST_STATES; ++i)
        if (code == ((uint32_t)(uint8_t)s_stateCodes[2 * i] | (uint32_t)(uint8_t)s_stateCodes[2 * i + 1] << 8))
            return i;
    return CONST_STATES;
}

// Leaves out control characters, the surrogates 0xD800..0xDFFF and everything above 0xFFFD. Each
// accepted unit is thus a whole character that fits 16 bits, and no 0 can end a name early.
bool IsNameUnit (uint32_t unit) {
    return (unit >= 0x20 && unit < 0xD800) || (unit >= 0xE000 && unit <= 0xFFFD);
}

// Takes five words in the order of the struct's fields and keeps the low byte of each.
ConstColorEntry Entry (const uint32_t v[]) {
    return { (uint8_t)v[0], (uint8_t)v[1], (uint8_t)v[2], (uint8_t)v[3], (uint8_t)v[4] };
}

// A hair or skin colour row: each sex's entry, then the flags.
bool ColorRow (ConstColorEntry * sex0, ConstColorEntry * sex1, uint32_t * flags, uint32_t index, const uint32_t v[]) {
    // The row has eleven words: 0..4 for sex 0, 5..9 for sex 1 and 10 for the flags.
    sex0[index] = Entry(v);
    sex1[index] = Entry(v + 5);
    flags[index] = v[10];
    return true;
}

// Serves the tables that have one text per row. TEXT_ID_NONE counts as a valid text, as the empty
// row 0 of the PvP items relies on, so a row without a text must give that id and not some other
// filler.
bool TextRow (IConst::Loader & loader, uint32_t * texts, uint32_t index, uint32_t text) {
    CHECK(IsText(text), "text", text);
    texts[index] = text;
    return true;
}

} // namespace

//============================================================================
// Items
//============================================================================

bool ConstLoadPvpItemRow (IConst::Loader & loader, uint32_t index, const uint32_t v[]) {
    // The file gives the pool offset (v[7]) before the count (v[8]), while the struct wants the
    // count first. The row is built in a local and reaches the table only after every check below.
    const ConstItemPvp row = { v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[8], PoolList(loader, v[7], v[8]) };
    CHECK(IsFile(row.fileId), "file id", row.fileId);
    CHECK(IsText(row.nameText), "name", row.nameText);
    // The material later selects a row of the material colours, which asserts this same limit.
    CHECK(row.material < ITEM_MATERIALS, "material", row.material);
    // The limit is inclusive because 11 stands for any profession.
    CHECK(row.profession <= ITEM_PROFESSION_ANY, "profession", row.profession);
    CHECK(row.campaign < CAMPAIGNS, "campaign", row.campaign);
    // Row 0 is the empty entry.
    CHECK(index || (!row.fileId && row.nameText == TEXT_ID_NONE && !row.codeCount), "row", index);
    // Keeps the codes pointer and its whole length inside the pool. The sum of offset and count is
    // made in 64 bits there, so a huge offset cannot wrap round and pass.
    if (!loader.CheckList("code words", v[7], v[8]))
        return false;
    Items(loader).pvpItems[index] = row;
    return true;
}

bool ConstLoadPvpUnlockRow (IConst::Loader & loader, uint32_t index, const uint32_t v[]) {
    // Same scheme as the item row, with one more field before the list: offset in v[8], count in
    // v[9].
    const ConstItemUnlock row = { v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[9], PoolList(loader, v[8], v[9]) };
    CHECK(IsFile(row.fileId), "file id", row.fileId);
    CHECK(IsText(row.nameText), "name", row.nameText);
    CHECK(row.campaign < CAMPAIGNS, "campaign", row.campaign);
    CHECK(row.profession <= ITEM_PROFESSION_ANY, "profession", row.profession);
    CHECK(index || (!row.fileId && row.nameText == TEXT_ID_NONE && !row.codeCount), "row", index);
    if (!loader.CheckList("code words", v[8], v[9]))
        return false;
    // Sort values are unique among the rows the file gives.
    const ConstItemUnlock * unlocks = Items(loader).unlocks;
    // Only lower rows are compared, so a clash is found when the later of the two rows arrives.
    // Rows with file id 0 are skipped on both sides and may repeat a sort value. A full table
    // needs about 75,000 comparisons, which is little for a load.
    if (row.fileId)
        for (uint32_t i = 1; i < index; ++i)
            CHECK(!unlocks[i].fileId || unlocks[i].sortValue != row.sortValue, "sort value", row.sortValue);
    Items(loader).unlocks[index] = row;
    return true;
}

bool ConstLoadItemAttributeTextRow (IConst::Loader & loader, uint32_t index, const uint32_t v[]) {
    return TextRow(loader, Items(loader).attributeTexts, index, v[0]);
}

bool ConstLoadItemDescriptionTextRow (IConst::Loader & loader, uint32_t index, const uint32_t v[]) {
    return TextRow(loader, Items(loader).descriptionTexts, index, v[0]);
}

bool ConstLoadBookRow (IConst::Loader & loader, uint32_t index, const uint32_t v[]) {
    // The stored id has to equal the row number, so a book can be found by its id directly.
    CHECK(v[0] == index, "book id", v[0]);
    CHECK(IsText(v[3]), "title", v[3]);
    CHECK(IsFile(v[4]), "file id", v[4]);
    const uint32_t offset = v[5], words = v[6];
    CHECK(words % PAGE_WORDS == 0, "pages", words);
    if (!loader.CheckList("pages", offset, words))
        return false;
    ConstItemTables & items = Items(loader);
    // The run has to be taken before the pages are added, because the current count is the
    // position of the book's first page. With 5 pages stored and 8 words to read, it becomes { 5,
    // 2 }.
    items.bookPages[index] = { items.pages.Count(), words / PAGE_WORDS };
    for (uint32_t p = 0; p < words; p += PAGE_WORDS) {
        const uint32_t * page = loader.tables->pool.Ptr() + offset + p;
        CHECK(IsText(page[0]), "page text", page[0]);
        CHECK(IsFile(page[3]), "page file id", page[3]);
        items.pages.Add({ page[0], page[1], page[2], page[3] });
    }
    // The page pointers stay null until Link sets them from bookPages, as pages is still growing
    // while further books load.
    items.books[index] = { v[0], v[1], v[2], v[3], v[4], nullptr, nullptr };
    return true;
}

bool ConstLoadMaterialColorRow (IConst::Loader & loader, uint32_t index, const uint32_t v[]) {
    // Undoes color x 50 + material: row 107 gives colour 107 / 50 = 2 and material 107 % 50 = 7.
    Items(loader).materialColors[index / ITEM_MATERIALS][index % ITEM_MATERIALS] = Entry(v);
    return true;
}

bool ConstLoadItemColorTextRow (IConst::Loader & loader, uint32_t index, const uint32_t v[]) {
    return TextRow(loader, Items(loader).colorTexts, index, v[0]);
}

bool ConstLoadElementRow (IConst::Loader & loader, uint32_t index, const uint32_t v[]) {
    CHECK(IsText(v[0]), "text", v[0]);
    Items(loader).elements[index] = { v[0], v[1], v[2] };
    return true;
}

bool ConstLoadFormulaRow (IConst::Loader & loader, uint32_t index, const uint32_t v[]) {
    const float value = AsFloat(v[0]);
    // An arbitrary word can be the bit pattern of an infinity or a NaN, which would spread through
    // later arithmetic. The log gets the raw bits, since it takes an integer.
    CHECK(std::isfinite(value), "value", v[0]);
    if (!loader.CheckList("list", v[3], v[4]))
        return false;
    Items(loader).formulas[index] = { value, v[1], v[2], v[4], PoolList(loader, v[3], v[4]) };
    return true;
}

bool ConstLoadStarterItemRow (IConst::Loader & loader, uint32_t index, const uint32_t v[]) {
    // Takes the row number apart from the innermost dimension outwards. Row 103: profession 103 %
    // 11 = 4; 103 / 11 = 9, so type 9 % 6 = 3 and chapter index 9 / 6 = 1, which is chapter 2.
    const uint32_t profession = index % CHAR_PROFESSIONS;
    const uint32_t type = index / CHAR_PROFESSIONS % ITEM_STARTER_TYPES;
    const uint32_t chapter = index / CHAR_PROFESSIONS / ITEM_STARTER_TYPES;
    Items(loader).starters[chapter][type][profession] = { v[0], v[1] };
    return true;
}

bool ConstLoadBlitRunRow (IConst::Loader & loader, uint32_t index, const uint32_t v[]) {
    const uint32_t offset = v[0], words = v[1];
    // Only the blit id is needed from the row number, to find the texture size that the records
    // must fit. Row 115: 115 / 8 = 14, and 14 % 6 = 2.
    const uint32_t blitId = index / COMPOSITE_COMPONENTS % COMPOSITE_BLIT_IDS;
    CHECK(words % BLIT_WORDS == 0, "blits", words);
    if (!loader.CheckList("blits", offset, words))
        return false;
    uint32_t width, height;
    ConstCompositeGetDims(blitId, &width, &height);
    ConstItemTables & items = Items(loader);
    // Taken before the records are added, so first is the position of this run's first record. It
    // goes into blitRuns only once all records have passed.
    const ConstBlitRun run = { items.blits.Count(), words / BLIT_WORDS };
    for (uint32_t b = 0; b < words; b += BLIT_WORDS) {
        const uint32_t * r = loader.tables->pool.Ptr() + offset + b;
        // Every record lies inside its blit texture (blits 3..5 have none).
        CHECK(r[0] <= width && r[2] <= width - r[0], "blit x", r[0]);
        // The position is tested first so that the subtraction cannot go below zero, and the form
        // avoids y + height, which could overflow. In a texture 512 high, y 500 with height 12
        // passes and height 13 does not. Where the size is 0 x 0 only all-zero records pass.
        CHECK(r[1] <= height && r[3] <= height - r[1], "blit y", r[1]);
        items.blits.Add({ r[0], r[1], r[2], r[3] });
    }
    (&items.blitRuns[0][0][0][0])[index] = run;
    return true;
}

//============================================================================
// Characters
//============================================================================

bool ConstLoadCharTextRow (IConst::Loader & loader, uint32_t index, const uint32_t v[]) {
    // No medal 0.
    CHECK(index != CONST_CHAR_TEXT_MEDAL + CHAR_MISSION_MEDAL_NONE || v[0] == TEXT_ID_NONE, "text", v[0]);
    // The row number already includes the block's offset from EConstCharTexts, so it indexes the
    // joined table directly.
    return TextRow(loader, Chars(loader).texts, index, v[0]);
}

bool ConstLoadStreakClassRow (IConst::Loader & loader, uint32_t index, const uint32_t v[]) {
    Chars(loader).streakClasses[index] = v[0];
    return true;
}

bool ConstLoadStreakRangeRow (IConst::Loader & loader, uint32_t index, const uint32_t v[]) {
    // The pair is stored in the file's order, and no relation between the two values is checked.
    Chars(loader).streakRanges[index][0] = v[0];
    Chars(loader).streakRanges[index][1] = v[1];
    return true;
}

bool ConstLoadHairColorRow (IConst::Loader & loader, uint32_t index, const uint32_t v[]) {
    ConstCharTables & chars = Chars(loader);
    return ColorRow(chars.hairColors[0], chars.hairColors[1], chars.hairFlags, index, v);
}

bool ConstLoadSkinColorRow (IConst::Loader & loader, uint32_t index, const uint32_t v[]) {
    ConstCharTables & chars = Chars(loader);
    return ColorRow(chars.skinColors[0], chars.skinColors[1], chars.skinFlags, index, v);
}

bool ConstLoadHeroRow (IConst::Loader & loader, uint32_t index, const uint32_t v[]) {
    const ConstHeroClientData row = { v[0], v[1], v[2], v[3], v[4], v[5] };
    // Ties the id to the row number, so that a hero id can serve as an index into the table.
    CHECK(row.heroId == index, "hero id", row.heroId);
    CHECK(IsFile(row.fileId), "file id", row.fileId);
    CHECK(IsText(row.nameText), "name", row.nameText);
    CHECK(IsText(row.text2), "text 2", row.text2);
    CHECK(IsText(row.text3), "text 3", row.text3);
    // Row 0 is empty; the others cost one of the vendor's prices.
    if (!index)
        CHECK(!row.unlockCost && !row.fileId && row.nameText == TEXT_ID_NONE, "row", index);
    else
        CHECK(row.unlockCost == HERO_COSTS[0] || row.unlockCost == HERO_COSTS[1], "unlock cost", row.unlockCost);
    Chars(loader).heroes[index] = row;
    return true;
}

bool ConstLoadCostumeBodyRow (IConst::Loader & loader, uint32_t index, const uint32_t v[]) {
    // The limit is inclusive because CONST_COSTUME_NO_AURA itself is a valid value.
    CHECK(v[0] <= CONST_COSTUME_NO_AURA, "aura", v[0]);
    ConstCharTables & chars = Chars(loader);
    chars.bodyAuras[index] = v[0];
    // The words after the aura run slot by slot, one for each profession: slot 1, profession 2
    // comes from v[1 + 1 x 11 + 2] = v[14]. The size is taken from the destination, so v must hold
    // the whole block.
    memcpy(chars.bodyParts[index], v + 1, sizeof(chars.bodyParts[index]));
    return true;
}

bool ConstLoadCostumeHatRow (IConst::Loader & loader, uint32_t index, const uint32_t v[]) {
    CHECK(v[0] <= CONST_COSTUME_NO_AURA, "aura", v[0]);
    ConstCharTables & chars = Chars(loader);
    chars.hatAuras[index] = v[0];
    // One word per profession follows the aura, so profession p comes from v[1 + p].
    memcpy(chars.hats[index], v + 1, sizeof(chars.hats[index]));
    return true;
}

bool ConstLoadCountryRow (IConst::Loader & loader, uint32_t index, const uint32_t v[]) {
    ConstCharTables & chars = Chars(loader);
    // The forms read the table up to its first gap: rows follow one another from 0.
    CHECK(index == chars.countries, "index", index);
    CHECK(IsCountryCode(v[0]), "code", v[0]);
    CHECK(IsText(v[1]) && (index || v[1] == FIRST_COUNTRY_TEXT), "name text", v[1]);
    const uint32_t offset = v[2], length = v[3];
    // Must be strictly below the array size, which leaves room for the terminator written after
    // the loop. Empty names are refused too.
    CHECK(length && length < CONST_COUNTRY_NAME_CHARS, "name", length);
    if (!loader.CheckList("name", offset, length))
        return false;
    wchar_t code[CONST_CODE_CHARS];
    CodeToWide(v[0], code);
    // Counts the earlier rows with the same code. One earlier use is accepted and a second is not,
    // so the third row with a code is refused.
    uint32_t same = 0;
    for (uint32_t i = 0; i < index; ++i)
        same += chars.countryCodes[i][0] == code[0] && chars.countryCodes[i][1] == code[1];
    CHECK(same < COUNTRY_CODE_TWICE, "code", v[0]);
    // The name is written straight into the table while its units are still being checked. This
    // does no harm to readers that go by the count, because the row is not counted until the end.
    wchar_t * name = chars.countryNames[index];
    for (uint32_t i = 0; i < length; ++i) {
        // The pool holds one character in each 32-bit word.
        const uint32_t unit = loader.tables->pool[offset + i];
        CHECK(IsNameUnit(unit), "name", unit);
        name[i] = (wchar_t)unit;
    }
    name[length] = 0;
    memcpy(chars.countryCodes[index], code, sizeof(code));
    chars.countryTexts[index] = v[1];
    // Comes last: it marks the row as filled and makes index + 1 the next row accepted.
    chars.countries = index + 1;
    return true;
}

bool ConstLoadStateRow (IConst::Loader & loader, uint32_t index, const uint32_t v[]) {
    ConstCharTables & chars = Chars(loader);
    // As with the countries, rows must arrive in order without gaps; the duplicate search below
    // relies on all earlier rows being filled.
    CHECK(index == chars.states, "index", index);
    // Used to recognise the code and to tell whether it is the last one, "Ot". The state's place
    // in the table is the row index, not this position.
    const uint32_t known = StateCodeIndex(v[0]);
    CHECK(known < CONST_STATES, "code", v[0]);
    // "Ot" (other) stands last, every other code once.
    CHECK((known == CONST_STATES - 1) == (index == CONST_STATES - 1), "code", v[0]);
    wchar_t code[CONST_CODE_CHARS];
    CodeToWide(v[0], code);
    // Because every code is known and none repeats, a table filled with CONST_STATES rows holds
    // each code of s_stateCodes exactly once.
    for (uint32_t i = 0; i < index; ++i)
        CHECK(chars.stateCodes[i][0] != code[0] || chars.stateCodes[i][1] != code[1], "code", v[0]);
    memcpy(chars.stateCodes[index], code, sizeof(code));
    chars.states = index + 1;
    return true;
}

bool ConstLoadPromotionRow (IConst::Loader & loader, uint32_t index, const uint32_t v[]) {
    // All three words must be valid text ids; an absent text is given as TEXT_ID_NONE.
    for (unsigned i = 0; i < 3; ++i) {
        CHECK(IsText(v[i]), "text", v[i]);
        Chars(loader).promotionTexts[index][i] = v[i];
    }
    return true;
}
