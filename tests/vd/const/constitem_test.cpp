// The item tables as the realm's game data gives them: rows, lists and texts, the colour
// conversions and dye averages against Python's colorsys (colors.txt), the colour word's
// edge cases, starter items and dye choices, the composite texture layout; the loader's
// refusals for these tables and mutated files that never get past the checks.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include "base/rtl/err.h"
#include "engine/text/text.h"
#include "vd/const/constgamedata.h"
#include "vd/const/constcountry.h"
#include "vd/const/consthero.h"
#include "vd/const/constitem.h"
#include "vd/item/itemcli.h"
#include "support/fuzzseed.h"
#include "support/loglines.h"
#include "vd/char/gamedatafile.h"

namespace {

// Table ids as the writer numbers them.
const uint32_t T_PVP_ITEMS = CONST_TABLE_PVP_ITEMS, T_PVP_UNLOCKS = CONST_TABLE_PVP_UNLOCKS;
const uint32_t T_BOOKS = CONST_TABLE_BOOKS, T_FORMULAS = CONST_TABLE_FORMULAS;
const uint32_t T_BLITS = CONST_TABLE_COMPOSITE_BLITS;
const uint32_t T_MATERIAL_COLORS = CONST_TABLE_MATERIAL_COLORS;

// One byte step of a colour entry in each of the five shift values. The dyed comparison scales its
// tolerance by this, because a byte that is off by one moves each value by a different amount.
const float SHIFT_STEP[5] = { 1 / 255.0f, 4 / 256.0f, 6.2831853f / 256, 4 / 256.0f, 2 / 256.0f };
// The word that closes a code list. It is counted in codeCount, so an item with one real code has
// a count of 2.
const uint32_t CODE_END = 0xC0000000;

typedef GameDataFixture ConstItemTest;

// Lets the tests pass word, flags and material in one short call. The flags decide how the word is
// read: with CONST_ITEM_COLOR_DYED its nibbles are dyes mixed for the material, without it the
// word holds the five packed values.
void Shift (uint32_t color, uint32_t flags, uint32_t material, float out[5]) {
    ConstItemColorUnpack(color, flags, material, out);
}

// EXPECT_FLOAT_EQ allows only a few units in the last place, so this is for results that should
// come from the same arithmetic. Comparisons with colors.txt need the wider EXPECT_NEAR.
void ExpectSameShift (const float a[5], const float b[5], const char what[]) {
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(a[i], b[i]) << what << ", value " << i;
}

TEST_F(ConstItemTest, RowsListsAndTexts) {
    // Row 0 of each PvP table is the empty entry.
    EXPECT_EQ(0u, ConstItemPvpGetItem(0).fileId);
    EXPECT_EQ(TEXT_ID_NONE, ConstItemPvpGetItem(0).nameText);
    EXPECT_EQ(0u, ConstItemPvpGetUnlock(0).fileId);
    const ConstItemPvp & item = ConstItemPvpGetItem(3);
    EXPECT_EQ(0x40003u, item.fileId);
    EXPECT_EQ(60003u, item.nameText);
    EXPECT_EQ(3u, item.material);
    EXPECT_EQ(4u, item.profession);
    EXPECT_EQ(0x4u, item.itemFlags);
    EXPECT_TRUE(item.itemFlags & ITEM_FLAG_COMPOSITE) << "the rows' composite bit is the item data's";
    // Stops the test on a wrong count, as the next lines index the list up to its closing word.
    ASSERT_EQ(2u, item.codeCount);
    // The shift binds tighter than the or, so this is 0x300003 for row 3.
    EXPECT_EQ(3u << 20 | 3, item.codes[0]);
    EXPECT_EQ(CODE_END, item.codes[1]);
    EXPECT_EQ(0u, ConstItemPvpGetItem(339).fileId) << "rows the file leaves out are unusable";
    const ConstItemUnlock & unlock = ConstItemPvpGetUnlock(2);
    EXPECT_EQ(0x41002u, unlock.fileId);
    EXPECT_EQ(498u, unlock.sortValue);
    EXPECT_EQ(0u, unlock.listFlags & CONST_ITEM_UNLOCK_HIDDEN);
    EXPECT_EQ(CONST_ITEM_UNLOCK_HIDDEN, ConstItemPvpGetUnlock(3).listFlags);
    ASSERT_EQ(2u, unlock.codeCount);
    EXPECT_EQ(CODE_END, unlock.codes[1]);

    // The expected text ids are a base plus the row, such as 62000 + 7 here and 63000 + 350 below,
    // so a read from the wrong row or table shows in the number. Attribute 8 has no text and must
    // give TEXT_ID_NONE, not 0.
    EXPECT_EQ(62007u, ConstItemGetAttributeText(7));
    EXPECT_EQ(TEXT_ID_NONE, ConstItemGetAttributeText(8));
    EXPECT_EQ(63350u, ConstItemGetDescriptionText(350));
    EXPECT_EQ(65013u, ConstItemGetColorText(13));
    EXPECT_EQ(65104u, ConstItemGetElement(4).text);
    EXPECT_EQ(8u, ConstItemGetElement(4).value);

    const ConstItemBook & book = ConstItemGetBook(1);
    EXPECT_EQ(64501u, book.titleText);
    // Pages are a half-open range: last points one past the final page, so three pages are
    // first[0] to first[2]. A book without pages has a null first, which callers must not index.
    ASSERT_EQ(3, book.last - book.first);
    EXPECT_EQ(64012u, book.first[2].text);
    EXPECT_EQ(3u, book.first[2].pageNumber);
    EXPECT_EQ(0x42001u, book.first[1].fileId);
    EXPECT_EQ(1, ConstItemGetBook(2).last - ConstItemGetBook(2).first);
    EXPECT_FALSE(ConstItemGetBook(3).first) << "a book without pages";

    const ConstItemFormula & formula = ConstItemGetFormula(100);
    EXPECT_FLOAT_EQ(100.5f, formula.value);
    // The count guards the read of list[2]. A formula without entries reports 0, as row 2 does
    // below.
    ASSERT_EQ(3u, formula.count);
    EXPECT_EQ(104u, formula.list[2]);
    EXPECT_EQ(0u, ConstItemGetFormula(2).count);
}

TEST_F(ConstItemTest, StarterItemsAndDyeChoices) {
    // Starts at a value no call here returns, so a dye left unwritten is noticed.
    uint32_t dye = 99;
    EXPECT_EQ(0x54102u, ConstItemGetStarterItem(4, 2, 1, &dye));
    EXPECT_EQ(3u, dye);
    // The dye output is optional; callers that want only the file id pass null.
    EXPECT_EQ(0x5550Au, ConstItemGetStarterItem(5, 10, 5, nullptr));
    EXPECT_EQ(0u, ConstItemGetStarterItem(1, 2, 1, &dye)) << "chapter 1 has none in the fixture";
    // The dye was 3 after the first call, so this proves that a cell without an item writes 0
    // rather than leaving the old value.
    EXPECT_EQ(0u, dye);
    // Chapters and professions from stored summaries past the table: logged, none.
    for (uint32_t chapter : { 0u, 6u, 15u }) {
        // A fresh capture on each pass, so each chapter has to log its own line and cannot pass on
        // an earlier one's.
        CLogLines log;
        dye = 99;
        EXPECT_EQ(0u, ConstItemGetStarterItem(chapter, 2, 1, &dye)) << chapter;
        EXPECT_EQ(0u, dye);
        EXPECT_TRUE(log.Saw(L"ConstItemGetStarterItem")) << chapter;
    }
    // Profession 10 is a valid column above; 11 and 15 lie past it and give no item.
    EXPECT_EQ(0u, ConstItemGetStarterItem(4, 11, 0, nullptr));
    EXPECT_EQ(0u, ConstItemGetStarterItem(4, 15, 0, nullptr));

    const uint32_t choices[] = { 9, 2, 3, 4, 5, 6, 7, 8 };
    for (unsigned i = 0; i < ITEM_DYE_CHOICES; ++i)
        EXPECT_EQ(choices[i], ConstItemGetDyeChoice(i)) << i;
    // 8 is the first index past the choices, and the largest unsigned value would slip through a
    // signed comparison.
    EXPECT_EQ(0u, ConstItemGetDyeChoice(8));
    EXPECT_EQ(0u, ConstItemGetDyeChoice(0xFFFFFFFF));

    // Stand-ins replace a cell of the tables in use.
    ConstItemStandInSetStarterItem(1, 2, 1, 777, 4);
    EXPECT_EQ(777u, ConstItemGetStarterItem(1, 2, 1, &dye));
    EXPECT_EQ(4u, dye);
    // The reset empties the cells instead of bringing back the file's rows: chapter 4, which gave
    // 0x54102 at the start, gives 0 afterwards.
    ConstItemStandInResetStarterItems();
    EXPECT_EQ(0u, ConstItemGetStarterItem(4, 2, 1, nullptr));
}

// Every line of colors.txt: the client's conversions against colorsys's. RGB channels and
// averaged entry bytes may differ by one where float and double round a half apart.
TEST_F(ConstItemTest, ConversionsAndDyeAveragesMatchColorsys) {
    std::ifstream in(FixtureFile("colors.txt"));
    ASSERT_TRUE(in) << FixtureFile("colors.txt");
    unsigned rgbLines = 0, packedLines = 0, dyedLines = 0;
    std::string line;
    // The first word of a line picks how the rest is read. An unknown kind fails the test, and so
    // does a blank line, so no line of the file is passed over silently.
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        SCOPED_TRACE(line);
        if (kind == "rgb") {
            unsigned color, material, want[3];
            fields >> color >> material >> want[0] >> want[1] >> want[2];
            uint8_t rgb[3];
            ConstColorEntryToRgb(ConstItemGetMaterialColor(color, material), rgb);
            for (unsigned c = 0; c < 3; ++c)
                EXPECT_NEAR((int)want[c], (int)rgb[c], 1);
            ++rgbLines;
        }
        else if (kind == "packed") {
            uint32_t word;
            float want[5], got[5];
            fields >> word >> want[0] >> want[1] >> want[2] >> want[3] >> want[4];
            // Without the dyed flag the five values are unpacked from the word itself, hence
            // material 0.
            Shift(word, 0, 0, got);
            for (unsigned i = 0; i < 5; ++i)
                EXPECT_NEAR(want[i], got[i], 1e-5f) << i;
            ++packedLines;
        }
        else if (kind == "dyed") {
            uint32_t word, material;
            // Read as unsigned because extracting into uint8_t would take single characters
            // instead of numbers.
            unsigned b[5];
            fields >> word >> material >> b[0] >> b[1] >> b[2] >> b[3] >> b[4];
            const ConstColorEntry entry = { (uint8_t)b[0], (uint8_t)b[1], (uint8_t)b[2], (uint8_t)b[3], (uint8_t)b[4] };
            float want[5], got[5];
            // The expected bytes go through the client's own entry conversion, so these lines
            // check the averaging of the dyes and not that conversion.
            ConstColorEntryToShift(entry, want);
            Shift(word, CONST_ITEM_COLOR_DYED, material, got);
            // Allows one byte step plus one percent for float rounding. For the hue that is 1.01 *
            // 6.2831853 / 256, about 0.0248.
            for (unsigned i = 0; i < 5; ++i)
                EXPECT_NEAR(want[i], got[i], 1.01f * SHIFT_STEP[i]) << i;
            ++dyedLines;
        }
        else
            ADD_FAILURE() << "unknown line";
    }
    // The colour and material table must be covered in full, while the two checks below only guard
    // against a file that has been cut short.
    EXPECT_EQ(ITEM_COLORS * ITEM_MATERIALS, rgbLines);
    EXPECT_GT(packedLines, 40u);
    EXPECT_GT(dyedLines, 100u);
}

TEST_F(ConstItemTest, ColorWordEdgeCases) {
    // The undyed default: brightness 0, contrast 1, hue 0, saturation 14 steps, value 1.
    float got[5];
    Shift(CONST_ITEM_COLOR_DEFAULT, 0, 0, got);
    // 14 * 2.214 / 31 is about 0.99987, not 1, and ExpectSameShift is tight enough to tell them
    // apart.
    const float want[5] = { 0, 1.0f, 0, 14 * 2.214f / 31, 1.0f };
    ExpectSameShift(want, got, "57400");
    // Which word is the default depends on the flag: 57400 for undyed items, 0 for dyed ones. Each
    // is an ordinary colour under the other flag.
    EXPECT_TRUE(ConstItemColorIsDefault(57400, 0));
    EXPECT_FALSE(ConstItemColorIsDefault(0, 0));
    EXPECT_TRUE(ConstItemColorIsDefault(0, CONST_ITEM_COLOR_DYED));
    EXPECT_FALSE(ConstItemColorIsDefault(57400, CONST_ITEM_COLOR_DYED));

    // A single dye is exactly its material colour's shift; past 49 the material is 1.
    float direct[5];
    ConstColorEntryToShift(ConstItemGetMaterialColor(3, 12), direct);
    Shift(0x0003, CONST_ITEM_COLOR_DYED, 12, got);
    ExpectSameShift(direct, got, "dye 3");
    // From here the reference is material 1, which the materials past the table fall back to.
    ConstColorEntryToShift(ConstItemGetMaterialColor(3, 1), direct);
    for (uint32_t material : { 50u, 77u, 0xFFFFFFFFu }) {
        Shift(0x0003, CONST_ITEM_COLOR_DYED, material, got);
        ExpectSameShift(direct, got, "material past the table");
    }

    // Server words: no dye (0) and the words past the colours give the identity shift.
    float identity[5];
    ConstColorEntryToShift(CONST_COLOR_ENTRY_IDENTITY, identity);
    // All nibbles of 0xEE and 0xFEFE are skipped ones. 0x10000 has four zero nibbles with a bit
    // above them, which must not count as a dye.
    for (uint32_t word : { 0u, 14u, 15u, 0xEEu, 0xFEFEu, 0x10000u, 0xFFFFFFFFu }) {
        Shift(word, CONST_ITEM_COLOR_DYED, 5, got);
        ExpectSameShift(identity, got, "no dye");
    }

    // Nibbles 0, 14 and 15 inside a word are skipped: one dye among them averages alone,
    // as does the same dye twice.
    float alone[5];
    // The reference is dye 3 averaged with itself. 0xF0F3 holds the nibbles 15, 0, 15 and 3, so
    // only the 3 counts, and the position of the dye in the word must not matter either.
    Shift(0x33, CONST_ITEM_COLOR_DYED, 5, alone);
    for (uint32_t word : { 0x303u, 0xE3u, 0xF0F3u, 0x3E0Fu }) {
        Shift(word, CONST_ITEM_COLOR_DYED, 5, got);
        ExpectSameShift(alone, got, "skipped nibbles");
    }
}

TEST_F(ConstItemTest, CompositeLayout) {
    // Indexed by composite kind, so it needs an entry for each value below COMPOSITE_KINDS.
    const uint32_t components[] = { 8, 8, 8, 3, 6, 4, 5, 7, 7, 7, 0, 0, 2, 2, 6, 3, 4, 2, 5, 1 };
    for (uint32_t kind = 0; kind < COMPOSITE_KINDS; ++kind)
        EXPECT_EQ(components[kind], ConstCompositeGetComponent(kind)) << kind;
    // Only the first three textures have a size. The other three report 0 by 0 yet still have a
    // format.
    const uint32_t dims[][2] = { { 512, 256 }, { 512, 512 }, { 256, 128 }, { 0, 0 }, { 0, 0 }, { 0, 0 } };
    const uint32_t formats[] = { 15, 19, 19, 23, 23, 23 };
    for (uint32_t blit = 0; blit < COMPOSITE_BLIT_IDS; ++blit) {
        // Starting at 1 shows that the zero sizes are really written.
        uint32_t width = 1, height = 1;
        ConstCompositeGetDims(blit, &width, &height);
        EXPECT_EQ(dims[blit][0], width) << blit;
        EXPECT_EQ(dims[blit][1], height) << blit;
        EXPECT_EQ(formats[blit], ConstCompositeGetFormat(blit)) << blit;
    }
    // The realm's layout (tests/realm/compositewriter.py), the same for every profession
    // and sex: the legs' skin in three rectangles, an armour rectangle per component.
    uint32_t count = 99;
    // The arguments are profession, sex, texture and component, the same order the rows are
    // numbered in. The third rectangle ends at 256 + 128 = 384 across and 192 + 64 = 256 down,
    // exactly on the lower edge of the 512 by 256 texture, which is allowed.
    const ConstCompositeBlit * blits = ConstCompositeGetBlits(1, 0, 0, 6, &count);
    ASSERT_EQ(3u, count);
    EXPECT_EQ(256u, blits[2].x);
    EXPECT_EQ(192u, blits[2].y);
    EXPECT_EQ(128u, blits[2].width);
    EXPECT_EQ(64u, blits[2].height);
    blits = ConstCompositeGetBlits(10, 1, 1, 5, &count);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(256u, blits[0].x);
    EXPECT_EQ(256u, blits[0].y);
    EXPECT_FALSE(ConstCompositeGetBlits(1, 0, 0, 2, &count)) << "hair has no skin";
    // A missing layout gives null and also sets the count to 0, so a loop over the count never
    // touches the null pointer.
    EXPECT_EQ(0u, count);
    EXPECT_FALSE(ConstCompositeGetBlits(2, 1, 1, 7, &count));
}

// Each fault in these tables refuses the whole file and says where.
TEST_F(ConstItemTest, FaultsAreRefusedWithTheirPlace) {
    // Each entry is a name, an edit to the file's bytes and the place the refusal must report. The
    // numbers added to RowAt are byte offsets inside the row, so a change to the row layout has to
    // be followed here.
    static const Fault s_faults[] = {
        { "PvP row 0 with a file", [] (GameDataFixture &, std::vector<uint8_t> & d) {
              Put32(d, RowAt(d, T_PVP_ITEMS, 0) + 4, 5); }, L"table PvP items, row 0, field row" },
        { "PvP material", [] (GameDataFixture &, std::vector<uint8_t> & d) {
              // The first value past the end: materials run from 0 to 49.
              Put32(d, RowAt(d, T_PVP_ITEMS, 4) + 16, 50); }, L"table PvP items, row 4, field material (value 50)" },
        { "PvP profession", [] (GameDataFixture &, std::vector<uint8_t> & d) {
              Put32(d, RowAt(d, T_PVP_ITEMS, 4) + 20, 12); }, L"table PvP items, row 4, field profession (value 12)" },
        { "PvP codes outside the pool", [] (GameDataFixture &, std::vector<uint8_t> & d) {
              // An offset so near the 32-bit limit that adding a length of 16 or more wraps round,
              // which a bounds check by plain addition would miss.
              Put32(d, RowAt(d, T_PVP_ITEMS, 2) + 32, 0xFFFFFFF0); }, L"table PvP items, row 2, field code words" },
        { "PvP name", [] (GameDataFixture &, std::vector<uint8_t> & d) {
              Put32(d, RowAt(d, T_PVP_ITEMS, 2) + 8, TEXT_ID_NONE + 1); }, L"table PvP items, row 2, field name" },
        { "unlock sort value twice", [] (GameDataFixture &, std::vector<uint8_t> & d) {
              Put32(d, RowAt(d, T_PVP_UNLOCKS, 5) + 32, 499); },
          L"table PvP unlocks, row 5, field sort value (value 499)" },
        { "book id", [] (GameDataFixture &, std::vector<uint8_t> & d) {
              // A book row must carry its own row number as its id, so row 2 may not say 3.
              Put32(d, RowAt(d, T_BOOKS, 2) + 4, 3); }, L"table books, row 2, field book id (value 3)" },
        { "book pages not whole", [] (GameDataFixture &, std::vector<uint8_t> & d) {
              // 11 is prime, so it cannot be a whole number of page records of several words.
              Put32(d, RowAt(d, T_BOOKS, 1) + 28, 11); }, L"table books, row 1, field pages (value 11)" },
        { "book page text", [] (GameDataFixture & t, std::vector<uint8_t> & d) {
              // The pages lie in the pool: the row's word at 24 is an index there, and PoolWord
              // turns that index plus 4 into a place in the file.
              Put32(d, t.PoolWord(Get32(d, RowAt(d, T_BOOKS, 5) + 24) + 4), 0xFFFFFFFF); },
          L"table books, row 5, field page text" },
        { "formula value", [] (GameDataFixture &, std::vector<uint8_t> & d) {
              // This is the bit pattern of a float NaN, for which ordinary range comparisons are
              // all false.
              Put32(d, RowAt(d, T_FORMULAS, 1) + 4, 0x7FC00000); }, L"table formulas, row 1, field value" },
        // Every profession and sex shares the layout's records: profession 0's rows come first.
        { "blit past its texture", [] (GameDataFixture & t, std::vector<uint8_t> & d) {
              // Rows are numbered by profession, sex, texture and component, with 2 sexes, 6
              // textures and 8 components. Profession 0, sex 0, texture 1, component 5 gives (0 *
              // 6 + 1) * 8 + 5 = 13, the row in the message.
              const uint32_t index = ((0 * 2 + 0) * 6 + 1) * 8 + 5;
              // Texture 1 is 512 wide, so 300 alone would fit; the fault is that x plus the
              // rectangle's width passes the edge.
              Put32(d, t.PoolWord(Get32(d, RowAt(d, T_BLITS, index) + 4)), 300); },
          L"table composite blits, row 13, field blit x (value 300)" },
        { "blit records not whole", [] (GameDataFixture &, std::vector<uint8_t> & d) {
              Put32(d, RowAt(d, T_BLITS, ((0 * 2 + 0) * 6 + 0) * 8 + 0) + 8, 5); },
          L"table composite blits, row 0, field blits (value 5)" },
        { "material colour past its table", [] (GameDataFixture &, std::vector<uint8_t> & d) {
              // The edited position is 699, but the message names row 700, the index just written
              // there.
              Put32(d, RowAt(d, T_MATERIAL_COLORS, 699), 700); },
          L"table material colours, row 700, field index" },
    };
    // A refused file must leave the loaded tables as they were, which row 3 shows.
    ExpectRefused(s_faults, [] { EXPECT_EQ(0x40003u, ConstItemPvpGetItem(3).fileId) << "the tables in use stay"; });
}

// Mutated words of the item and character tables (the CRC mended): none crashes the
// loader, and whatever is accepted keeps what the accessors' callers rely on.
TEST_F(ConstItemTest, MutatedTablesNeverBreakTheRows) {
    // Printed so that a failing run can be repeated with the same mutations.
    const unsigned seed = FuzzSeed();
    std::printf("fuzz seed %u\n", seed);
    std::mt19937 random(seed);
    const size_t first = DirEntry(m_file, T_PVP_ITEMS);
    const size_t from = Get32(m_file, first + 12), pool = Get32(m_file, DirEntry(m_file, CONST_TABLE_POOL) + 12);
    // Mostly values on either side of a limit, such as 11 and 12 for professions or 49 and 50 for
    // materials, since random words would seldom hit them.
    static const uint32_t s_values[] = { 0, 1, 3, 4, 11, 12, 49, 50, 100298, 0x7FFFFFFF, 0xFFFFFFFF };
    unsigned accepted = 0;
    for (unsigned round = 0; round < 1500; ++round) {
        // Each round starts from the unchanged file, so at most three mutations are in play and
        // m_file stays good for the reload at the end.
        std::vector<uint8_t> file = m_file;
        for (unsigned e = 1 + random() % 3; e > 0; --e) {
            // A word of the item and character rows or of the pool they point into.
            const size_t lo = random() % 3 ? from : pool, hi = random() % 3 ? file.size() : from;
            // The subtraction of 4 keeps a whole word inside the range. When hi is not beyond lo
            // the range shrinks to the first four bytes at lo, which avoids an unsigned underflow.
            // The place need not be word-aligned.
            const size_t at = lo + random() % (std::max(hi, lo + 8) - lo - 4);
            if (random() % 2)
                Put32(file, at, s_values[random() % ARRSIZE(s_values)]);
            else
                file[at] ^= (uint8_t)(1u << random() % 8);
        }
        // With a stale CRC the file would be refused for its checksum and the table checks would
        // never be reached.
        FixCrc(file);
        // Refusal is a valid outcome. Only an accepted file replaces the tables that the accessors
        // below read.
        if (!ConstGameDataLoad(file.data(), (unsigned)file.size()))
            continue;
        ++accepted;
        ASSERT_EQ(0u, ConstItemPvpGetItem(0).fileId);
        for (uint32_t i = 0; i < ITEM_PVP_ITEM_COUNT; ++i) {
            const ConstItemPvp & row = ConstItemPvpGetItem(i);
            ASSERT_LT(row.material, ITEM_MATERIALS);
            ASSERT_LE(row.profession, ITEM_PROFESSION_ANY);
            ASSERT_TRUE(!row.codeCount || row.codes);
        }
        for (uint32_t b = 0; b < ITEM_BOOKS; ++b) {
            const ConstItemBook & book = ConstItemGetBook(b);
            ASSERT_EQ(b, book.bookId);
            ASSERT_TRUE(book.first <= book.last);
        }
        for (uint32_t blit = 0; blit < COMPOSITE_BLIT_IDS; ++blit) {
            uint32_t width, height, count;
            ConstCompositeGetDims(blit, &width, &height);
            for (uint32_t component = 0; component < COMPOSITE_COMPONENTS; ++component) {
                const ConstCompositeBlit * blits = ConstCompositeGetBlits(1, 0, blit, component, &count);
                // The count is 0 where there is no layout, so a null pointer is never indexed
                // here.
                for (uint32_t i = 0; i < count; ++i)
                    ASSERT_TRUE(blits[i].x + blits[i].width <= width && blits[i].y + blits[i].height <= height);
            }
        }
        // The character tables behind them.
        ASSERT_EQ(0u, ConstHeroGetClientData(0).fileId);
        // Hero 0 is the empty entry checked above, so the costs start at 1.
        for (uint32_t h = 1; h < CONST_HEROES; ++h)
            ASSERT_TRUE(ConstHeroGetClientData(h).unlockCost == 3000 || ConstHeroGetClientData(h).unlockCost == 6000);
        // The list ends at the first null code. Each code must be two capitals and a terminator;
        // the tests run left to right, so a short code is not read past its end.
        for (unsigned i = 0; const wchar_t * code = ConstCharGetCountryCode(i); ++i) {
            ASSERT_TRUE(code[0] >= L'A' && code[0] <= L'Z' && code[1] >= L'A' && code[1] <= L'Z' && !code[2]);
            ASSERT_TRUE(ConstCharGetCountryName(i) && *ConstCharGetCountryName(i));
        }
        // The last state may be absent, and wcscmp must not be given null, hence the order of the
        // test.
        const wchar_t * other = ConstCharGetStateCode(CONST_STATES - 1);
        ASSERT_TRUE(!other || !wcscmp(L"Ot", other));
    }
    std::printf("%u of 1500 mutated files accepted\n", accepted);
    // The last accepted mutation is still in use here, so the good file is loaded again and row 3
    // confirms it.
    ASSERT_TRUE(ConstGameDataLoad(m_file.data(), (unsigned)m_file.size()));
    EXPECT_EQ(0x40003u, ConstItemPvpGetItem(3).fileId);
}

} // namespace
