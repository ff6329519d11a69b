// The character tables: profession texts and campaigns, the appearance choice counts,
// the stored appearance values mapped to campaign choices and back for every value below
// a count, hair and skin colour runs, heroes, costumes, countries (checked as ISO 3166-1
// codes per iso-codes) and states, account texts and model placement; the loader's
// refusals for these tables.
#include <gtest/gtest.h>
#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include "base/rtl/err.h"
#include "engine/text/text.h"
#include "vd/const/constaccount.h"
#include "vd/const/constchar.h"
#include "vd/const/constcharcolor.h"
#include "vd/const/constcountry.h"
#include "vd/const/constgamedata.h"
#include "vd/const/consthero.h"
#include "support/loglines.h"
#include "vd/char/gamedatafile.h"

namespace {

// Checks the constant character, costume, hero, country and account lookups against literal tables
// and against each other. The ConstCharTest cases run on the game data fixture, while the
// ConstCharCounts cases are plain tests that set up no game data. The appearance kinds go through
// one shared table of function pointers, so a single loop drives them forward and back. Two
// fixture tests unload the game data as their last step, so a check that needs loaded tables has
// to come before that. The final test edits the raw data at given rows and pairs each edit with
// the text that must name its place.
typedef GameDataFixture ConstCharTest;

// The cast keeps the low byte of a unit, which is enough for the ASCII codes and names compared
// here. A null pointer gives an empty string, so a lookup that returns null shows up as a failed
// comparison instead of a crash.
std::string Narrow (const wchar_t * text) {
    std::string out;
    for (; text && *text; ++text)
        out += (char)*text;
    return out;
}

// The first letter goes into the low byte: "GB" is 0x47 and 0x42 and becomes 0x4247. The casts to
// uint8_t keep a char with its top bit set from sign-extending over the other bytes.
uint32_t CodeWord (const char code[2]) {
    return (uint32_t)(uint8_t)code[0] | (uint32_t)(uint8_t)code[1] << 8;
}

TEST_F(ConstCharTest, ProfessionsAndTheirTexts) {
    // Indexed by profession from 0. The values step from 0 to 2 at profession 7 and to 3 at
    // profession 9; 1 does not occur.
    const uint32_t chapters[] = { 0, 0, 0, 0, 0, 0, 0, 2, 2, 3, 3 };
    // The ids run on from 2040 up to profession 8 and then jump, so the last two can't be derived
    // by adding the profession to a base.
    const TextId names[] = { 2040, 2041, 2042, 2043, 2044, 2045, 2046, 2047, 2048, 31548, 31549 };
    const TextId cards[] = { 2058, 2059, 2060, 2061, 2062, 2063, 2064, 2065, 2066, 31556, 34524 };
    // The three arrays above hold 11 entries, so they have to grow along with CHAR_PROFESSIONS or
    // this loop reads past their ends.
    for (uint32_t p = 0; p < CHAR_PROFESSIONS; ++p) {
        EXPECT_EQ(chapters[p], ConstCharGetProfessionChapter(p)) << p;
        EXPECT_EQ(names[p], ConstCharGetProfessionText(p)) << p;
        EXPECT_EQ(cards[p], ConstCharGetProfessionText2(p)) << p;
        EXPECT_NE(TEXT_ID_NONE, ConstCharGetProfessionAbbrevText(p)) << p;
    }
    // Four bits of a summary past the professions: none, never past the table.
    for (uint32_t p = CHAR_PROFESSIONS; p < 16; ++p) {
        EXPECT_EQ(0u, ConstCharGetProfessionChapter(p)) << p;
        EXPECT_EQ(TEXT_ID_NONE, ConstCharGetProfessionText(p)) << p;
        EXPECT_EQ(TEXT_ID_NONE, ConstCharGetProfessionText2(p)) << p;
        EXPECT_EQ(TEXT_ID_NONE, ConstCharGetProfessionAbbrevText(p)) << p;
    }
    EXPECT_NE(TEXT_ID_NONE, ConstCharGetConditionText(8));
    // The two lookups get the same index and must differ, which shows that they don't read the
    // same entry.
    EXPECT_NE(ConstCharGetDamageText(13), ConstCharGetDamageText2(13));
    EXPECT_NE(TEXT_ID_NONE, ConstCharGetFactionText(3));
    EXPECT_NE(ConstCharGetKindText(11), ConstCharGetKindSlayingText(11));
    EXPECT_NE(TEXT_ID_NONE, ConstCharGetMissionMedalText(3));
    // Unloaded, the texts are none.
    ConstGameDataUnload();
    EXPECT_EQ(TEXT_ID_NONE, ConstCharGetProfessionText(1));
    // The sum is 1 exactly when the chapter is 0, which is also the chapter of profession 1 while
    // the data is loaded.
    EXPECT_EQ(1u, ConstCharGetProfessionChapter(1) + 1);
}

TEST(ConstCharCounts, CountTables) {
    // These arrays start at profession 1, hence the p - 1 below; the hair styles are indexed by
    // sex first.
    const uint32_t hairColors[] = { 24, 27, 24, 28, 30, 30, 7, 7, 16, 16 };
    const uint32_t skinColors[] = { 22, 21, 20, 20, 18, 22, 6, 7, 8, 8 };
    const uint32_t hairStyles[2][10] = { { 26, 27, 28, 27, 25, 27, 8, 9, 11, 12 },
                                         { 29, 29, 26, 32, 29, 28, 10, 10, 13, 11 } };
    for (uint32_t p = 1; p <= 10; ++p) {
        EXPECT_EQ(hairColors[p - 1], ConstCharGetHairColorCount(p)) << p;
        EXPECT_EQ(skinColors[p - 1], ConstCharGetSkinColorCount(p)) << p;
        for (uint32_t sex = 0; sex < 2; ++sex)
            EXPECT_EQ(hairStyles[sex][p - 1], ConstCharGetHairStyleCount(p, sex)) << p << " " << sex;
    }
    // Profession 0 matters as much as the high ones: subtracting 1 from it in unsigned arithmetic
    // would wrap to a huge index.
    for (uint32_t p : { 0u, 11u, 15u, 0xFFFFFFFFu }) {
        EXPECT_EQ(0u, ConstCharGetHairColorCount(p));
        EXPECT_EQ(0u, ConstCharGetSkinColorCount(p));
        EXPECT_EQ(0u, ConstCharGetHairStyleCount(p, 0));
    }
    EXPECT_EQ(0u, ConstCharGetHairStyleCount(1, 2));

    // Appearance choices: a cell of each kind's table, and the kinds without choices.
    static const struct { uint32_t kind, chapter, profession, sex, count; } s_cells[] = {
        { 0, 0, 1, 1, 16 }, { 0, 1, 6, 1, 8 }, { 0, 2, 9, 0, 10 }, { 0, 2, 10, 1, 9 }, { 0, 0, 7, 0, 0 },
        { 1, 0, 4, 1, 11 }, { 1, 1, 2, 0, 8 }, { 1, 2, 7, 0, 0 }, { 1, 2, 9, 1, 16 },
        { 2, 0, 3, 0, 12 }, { 2, 1, 8, 0, 9 }, { 2, 2, 9, 1, 13 }, { 2, 2, 10, 0, 12 },
        { 7, 0, 6, 0, 9 }, { 7, 1, 8, 1, 7 }, { 7, 2, 1, 0, 8 }, { 7, 2, 8, 0, 0 },
    };
    // A row reads kind, chapter, profession, sex, count. For example { 0, 2, 10, 1, 9 } expects 9
    // choices of kind 0 in chapter 2 for profession 10 and sex 1.
    for (const auto & c : s_cells)
        EXPECT_EQ(c.count, ConstCharGetAppearanceCount(c.kind, c.chapter, c.profession, c.sex))
            << c.kind << " " << c.chapter << " " << c.profession << " " << c.sex;
    // Kind 7 is left out of this list because it does have choices, as the cells above show.
    for (uint32_t kind : { 3u, 4u, 5u, 6u, 8u })
        for (uint32_t chapter = 0; chapter < 3; ++chapter)
            for (uint32_t p = 1; p <= 10; ++p)
                for (uint32_t sex = 0; sex < 2; ++sex)
                    EXPECT_EQ(0u, ConstCharGetAppearanceCount(kind, chapter, p, sex));
    // These three calls put one argument just past its range while the others stay valid: chapter
    // 3, profession 11, then sex 2.
    EXPECT_EQ(0u, ConstCharGetAppearanceCount(0, 3, 1, 0));
    EXPECT_EQ(0u, ConstCharGetAppearanceCount(0, 0, 11, 0));
    EXPECT_EQ(0u, ConstCharGetAppearanceCount(0, 0, 1, 2));
}

// One appearance kind's mapping, as the three operations take it.
struct Mapping {
    const char * name;
    uint32_t     kind;
    // Takes the sex for every kind so that the loop can call them alike; the two colour entries
    // ignore it.
    uint32_t (* count) (uint32_t profession, uint32_t sex);
    // Turns a stored value into a campaign (group) and an index within it, and returns false for a
    // value it does not hold.
    bool (* map) (uint32_t value, uint32_t profession, uint32_t sex, ConstCharChoice * choice);
    // The inverse of map. The index comes before the campaign here, so take care when passing on a
    // choice's group and index.
    uint32_t (* unmap) (uint32_t index, uint32_t campaign, uint32_t profession, uint32_t sex);
};

// The lambdas capture nothing, which is what lets them convert to the plain function pointers of
// Mapping. They also drop the sex for the colour functions, whose signatures lack it.
const Mapping s_mappings[] = {
    { "hair colour", CHAR_APPEARANCE_HAIR_COLOR,
      [] (uint32_t p, uint32_t) { return ConstCharGetHairColorCount(p); },
      [] (uint32_t v, uint32_t p, uint32_t, ConstCharChoice * c) { return ConstCharMapHairColor(v, p, c); },
      [] (uint32_t i, uint32_t c, uint32_t p, uint32_t) { return ConstCharUnmapHairColor(i, c, p); } },
    { "hair style", CHAR_APPEARANCE_HAIR_STYLE,
      [] (uint32_t p, uint32_t s) { return ConstCharGetHairStyleCount(p, s); },
      [] (uint32_t v, uint32_t p, uint32_t s, ConstCharChoice * c) { return ConstCharMapHairStyle(v, p, s, c); },
      [] (uint32_t i, uint32_t c, uint32_t p, uint32_t s) { return ConstCharUnmapHairStyle(i, c, p, s); } },
    { "skin colour", CHAR_APPEARANCE_SKIN_COLOR,
      [] (uint32_t p, uint32_t) { return ConstCharGetSkinColorCount(p); },
      [] (uint32_t v, uint32_t p, uint32_t, ConstCharChoice * c) { return ConstCharMapSkinColor(v, p, c); },
      [] (uint32_t i, uint32_t c, uint32_t p, uint32_t) { return ConstCharUnmapSkinColor(i, c, p); } },
};

// Every value below a count maps to a choice its campaign offers and unmaps back; every
// offered choice unmaps to a stored value that maps back to it or to another campaign's
// choice (the choices a campaign does not offer anew).
TEST(ConstCharCounts, EveryValueMapsAndUnmapsBack) {
    for (const Mapping & m : s_mappings)
        for (uint32_t p = 1; p <= 10; ++p)
            for (uint32_t sex = 0; sex < 2; ++sex) {
                const uint32_t count = m.count(p, sex);
                // Holds the choices met so far, starting empty for each combination of kind,
                // profession and sex. A failed insert below means that two stored values landed on
                // the same choice.
                std::set<std::pair<uint32_t, uint32_t>> seen;
                for (uint32_t v = 0; v < count; ++v) {
                    // 9 is no valid group, so a map that returned true without writing its result
                    // is caught by the group check below.
                    ConstCharChoice choice = { 9, 9 };
                    ASSERT_TRUE(m.map(v, p, sex, &choice)) << m.name << " " << p << " " << sex << " " << v;
                    // An assertion rather than an expectation, because the group is passed on as a
                    // campaign in the lines that follow.
                    ASSERT_LT(choice.group, 3u);
                    EXPECT_LT(choice.index, ConstCharGetAppearanceCount(m.kind, choice.group, p, sex))
                        << m.name << " " << p << " " << sex << " " << v;
                    EXPECT_EQ(v, m.unmap(choice.index, choice.group, p, sex)) << m.name << " " << p << " " << sex;
                    EXPECT_TRUE(seen.insert({ choice.group, choice.index }).second) << m.name << " " << v;
                }
                // The opposite direction is looser, since several campaigns can share one stored
                // value. For profession 2, hair colour 2 of campaign 1 unmaps to stored value 4,
                // which may map back to a choice of another campaign.
                for (uint32_t campaign = 0; campaign < 3; ++campaign)
                    for (uint32_t i = 0; i < ConstCharGetAppearanceCount(m.kind, campaign, p, sex); ++i) {
                        const uint32_t v = m.unmap(i, campaign, p, sex);
                        // Has to hold before the value is mapped back: map refuses values from the
                        // count up to 31, and the check after it would then say nothing about the
                        // round trip.
                        ASSERT_LT(v, count) << m.name << " " << p << " " << sex << " " << campaign << " " << i;
                        ConstCharChoice back;
                        ASSERT_TRUE(m.map(v, p, sex, &back));
                        // Coming back to the same campaign with a different index is the one
                        // outcome that fails.
                        EXPECT_TRUE((back.group == campaign && back.index == i) || back.group != campaign)
                            << m.name << " " << p << " " << sex << " " << campaign << " " << i;
                    }
                // Values of 32 and more count as 0; past the count, none.
                ConstCharChoice zero, high;
                ASSERT_TRUE(m.map(0, p, sex, &zero));
                ASSERT_TRUE(m.map(32, p, sex, &high));
                EXPECT_EQ(zero.group, high.group);
                EXPECT_EQ(zero.index, high.index);
                // A count can be 32 itself, as for the hair styles of profession 4 and sex 1. The
                // value equal to that count would be taken as 0 and accepted, so there is no
                // refusal to test.
                if (count < 32) {
                    ConstCharChoice none = { 9, 9 };
                    EXPECT_FALSE(m.map(count, p, sex, &none)) << m.name << " " << p;
                    // The 9s set above must be gone: map clears the choice even when it returns
                    // false.
                    EXPECT_EQ(0u, none.group + none.index);
                }
                // Professions from 7 up are excluded because a single-campaign profession gives
                // its index back unchecked: the next test expects 9 for hair style 9 of profession
                // 7 in campaign 1, though its count is 8.
                if (p <= 6) {
                    EXPECT_EQ(0u, m.unmap(40, 1, p, sex)) << "past campaign 1's list";
                }
            }
}

TEST(ConstCharCounts, GivenRowsAndServerValuesOutsideTheTables) {
    ConstCharChoice c;
    // Pairs of group and index for the stored values 7 to 10 of profession 2. The index jumps from
    // 1 to 6 between values 8 and 9, so the stored values don't follow campaign 1's own numbering.
    const uint32_t hair2[][2] = { { 1, 0 }, { 1, 1 }, { 1, 6 }, { 1, 7 } };
    for (uint32_t v = 7; v <= 10; ++v) {
        ASSERT_TRUE(ConstCharMapHairColor(v, 2, &c));
        EXPECT_EQ(hair2[v - 7][0], c.group);
        EXPECT_EQ(hair2[v - 7][1], c.index);
    }
    EXPECT_EQ(4u, ConstCharUnmapHairColor(2, 1, 2)) << "a choice campaign 1 does not offer anew";
    ASSERT_TRUE(ConstCharMapHairStyle(16, 3, 1, &c));
    EXPECT_EQ(1u, c.group);
    EXPECT_EQ(7u, c.index);
    EXPECT_EQ(4u, ConstCharUnmapHairStyle(3, 2, 3, 1));
    ASSERT_TRUE(ConstCharMapHairStyle(18, 1, 0, &c));
    EXPECT_EQ(2u, c.group);
    EXPECT_EQ(0u, c.index);
    ASSERT_TRUE(ConstCharMapSkinColor(13, 1, &c));
    EXPECT_EQ(1u, c.group);
    EXPECT_EQ(6u, c.index);
    EXPECT_EQ(6u, ConstCharUnmapSkinColor(7, 2, 5));
    ASSERT_TRUE(ConstCharMapHairColor(5, 7, &c));
    EXPECT_EQ(1u, c.group);
    EXPECT_EQ(5u, c.index);
    ASSERT_TRUE(ConstCharMapSkinColor(3, 10, &c));
    EXPECT_EQ(2u, c.group);
    EXPECT_EQ(3u, ConstCharUnmapSkinColor(3, 2, 10));
    EXPECT_EQ(4u, ConstCharUnmapHairColor(4, 0, 3)) << "campaign 0 gives the index";
    // Campaign 0 and the single-campaign professions store the index itself, whatever it is.
    const struct { uint32_t index, campaign, profession, sex, want; } s_plain[] = {
        { 5, 0, 3, 0, 5 }, { 20, 0, 1, 1, 20 }, { 9, 1, 7, 0, 9 }, { 12, 2, 10, 1, 12 },
        { 0, 2, 7, 0, 8 }, { 2, 2, 8, 0, 11 }, { 1, 2, 7, 1, 11 }, { 3, 2, 8, 1, 13 } };
    // In the last four rows the result is the profession's hair style count for that sex plus the
    // index. Profession 8 with sex 0 has 9 styles, so index 2 gives 11; with sex 1 it has 10, so
    // index 3 gives 13.
    for (const auto & t : s_plain) {
        EXPECT_EQ(t.want, ConstCharUnmapHairStyle(t.index, t.campaign, t.profession, t.sex))
            << t.index << " " << t.campaign << " " << t.profession << " " << t.sex;
        // Hair colour is compared just for the rows where the index is stored unchanged. The
        // wanted values of the other rows are hair style results and don't carry over.
        if (t.campaign == 0 || t.profession > 8) {
            EXPECT_EQ(t.want, ConstCharUnmapHairColor(t.index, t.campaign, t.profession)) << t.index;
        }
    }

    // Professions from four bits and values from the word's fields that no table holds.
    for (uint32_t p : { 0u, 11u, 12u, 15u }) {
        // Set again on each pass, so that the check after the first map sees this call's clearing
        // and not the previous pass's.
        c = { 9, 9 };
        EXPECT_FALSE(ConstCharMapHairColor(1, p, &c)) << p;
        EXPECT_EQ(0u, c.group + c.index);
        EXPECT_FALSE(ConstCharMapHairStyle(1, p, 0, &c)) << p;
        EXPECT_FALSE(ConstCharMapSkinColor(1, p, &c)) << p;
        EXPECT_EQ(0u, ConstCharUnmapHairColor(1, 1, p));
        EXPECT_EQ(0u, ConstCharUnmapHairStyle(1, 2, p, 1));
        // Campaign 0 would give back the index 1 for a valid profession; an unknown profession
        // must win over that rule and give 0.
        EXPECT_EQ(0u, ConstCharUnmapSkinColor(1, 0, p));
    }
    EXPECT_FALSE(ConstCharMapHairStyle(1, 1, 2, &c));
    EXPECT_EQ(0u, ConstCharUnmapHairStyle(1, 1, 1, 2));
    EXPECT_EQ(0u, ConstCharUnmapHairColor(1, 3, 1));
    // 31 is the highest value that is not taken as 0, and profession 1 has 22 skin colours, so it
    // is refused.
    EXPECT_FALSE(ConstCharMapSkinColor(31, 1, &c)) << "past the count";
}

TEST_F(ConstCharTest, HairAndSkinColourRuns) {
    // Run lengths by race, then by profession from 1. The skin table below has the same layout.
    const uint32_t hair[4][10] = { { 8, 7, 5, 11, 8, 10, 0, 0, 0, 0 }, { 8, 8, 5, 11, 8, 10, 7, 7, 0, 0 },
                                   { 16, 16, 16, 16, 16, 16, 0, 0, 16, 16 }, { 2, 0, 0, 0, 0, 0, 0, 0, 0, 0 } };
    const uint32_t skin[4][10] = { { 8, 7, 7, 7, 6, 9, 0, 0, 0, 0 }, { 7, 7, 6, 6, 6, 6, 6, 7, 0, 0 },
                                   { 8, 8, 8, 8, 8, 8, 0, 0, 8, 8 }, { 2, 0, 0, 0, 0, 0, 0, 0, 0, 0 } };
    // Running sums of the lengths, which are the expected starts of the next runs. In race 0 the
    // hair runs of professions 1, 2 and 3 start at 0, 8 and 15, and race 1 begins at 49.
    uint32_t hairEnd = 0, skinEnd = 0;
    for (uint32_t race = 0; race < CONST_COLOR_RACES; ++race)
        for (uint32_t p = 1; p <= 10; ++p) {
            // 99 matches no run length, so a count that is left unwritten fails.
            uint32_t count = 99;
            const ConstColorEntry * entries = ConstColorHairGetColors(race, 1, p, &count);
            EXPECT_EQ(hair[race][p - 1], count) << race << " " << p;
            // Checked for empty runs too: their start is the end of the run before them.
            EXPECT_EQ(hairEnd, ConstColorHairGetRunStart(race, p));
            // An empty run has no entries to point at, so the address is compared just for the
            // others. The base is the first run of the same sex, which shows that one sex's runs
            // lie back to back.
            if (count) {
                uint32_t first;
                EXPECT_EQ(ConstColorHairGetColors(0, 1, 1, &first) + hairEnd, entries);
            }
            hairEnd += hair[race][p - 1];
            ConstColorSkinGetColors(race, 0, p, &count);
            EXPECT_EQ(skin[race][p - 1], count) << race << " " << p;
            EXPECT_EQ(skinEnd, ConstColorSkinGetRunStart(race, p));
            skinEnd += skin[race][p - 1];
        }
    // By the lengths above the totals are 49 + 64 + 128 + 2 = 243 hair colours and 44 + 51 + 64 +
    // 2 = 161 skin colours.
    EXPECT_EQ(CONST_COLOR_HAIR_COLORS, hairEnd);
    EXPECT_EQ(CONST_COLOR_SKIN_COLORS, skinEnd);
    // The fixture's sexes differ; flags bit 0 offers an entry at creation.
    uint32_t count;
    // Compares the first entry of the same run for both sexes. Race 2 has 16 hair colours for
    // profession 9, so there is an entry to read on either side.
    EXPECT_NE(0, memcmp(ConstColorHairGetColors(2, 0, 9, &count), ConstColorHairGetColors(2, 1, 9, &count),
        sizeof(ConstColorEntry)));
    EXPECT_EQ(CONST_COLOR_FLAG_CREATION, ConstColorHairGetFlags(0) & CONST_COLOR_FLAG_CREATION);
    EXPECT_EQ(0u, ConstColorSkinGetFlags(2) & CONST_COLOR_FLAG_CREATION);
    // Entry 159 is the first one of race 3, after the 44 + 51 + 64 entries of the races before it.
    // Its flags carry a 4 in the second byte beside bit 0.
    EXPECT_EQ(4u << 8 | 1, ConstColorSkinGetFlags(159));
    // Sexes and professions from appearance words outside the tables: no run.
    for (uint32_t p : { 0u, 11u, 15u }) {
        count = 99;
        EXPECT_FALSE(ConstColorHairGetColors(0, 0, p, &count));
        EXPECT_EQ(0u, count);
    }
    EXPECT_FALSE(ConstColorSkinGetColors(0, 2, 1, &count));
    EXPECT_FALSE(ConstColorHairGetColors(3, 0, 2, &count)) << "an empty run";
}

TEST_F(ConstCharTest, HeroesAndCostumes) {
    EXPECT_EQ(0u, ConstHeroGetClientData(0).fileId);
    EXPECT_EQ(TEXT_ID_NONE, ConstHeroGetClientData(0).nameText);
    EXPECT_EQ(6000u, ConstHeroGetClientData(30).unlockCost);
    EXPECT_EQ(67030u, ConstHeroGetClientData(30).nameText);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(28 + i, ConstHeroGetByIndex(i));
    // CONST_HEROES is the answer for an index past the list, so callers must compare with it
    // before using the result as a hero.
    EXPECT_EQ(CONST_HEROES, ConstHeroGetByIndex(8));
    EXPECT_EQ(CONST_HEROES, ConstHeroGetByIndex(0xFFFFFFFF));

    EXPECT_EQ(4u, ConstCostumeGetBodyAura(5));
    EXPECT_EQ(CONST_COSTUME_NO_AURA, ConstCostumeGetHatAura(2));
    // The arguments are costume, slot and profession, and the fixture's keys are built from them:
    // 0x20000 + 0x500 + 0x20 + 3 = 0x20523.
    EXPECT_EQ(0x20000u + 5 * 0x100 + 2 * 0x10 + 3, ConstCostumeGetBodyPart(5, 2, 3));
    // Hat keys use the same scheme with 4 in the slot's place: costume 59 and profession 10 give
    // 0x23B4A.
    EXPECT_EQ(0x20000u + 59 * 0x100 + 4 * 0x10 + 10, ConstCostumeGetHat(59, 10));
    EXPECT_EQ(5u, ConstCostumeFindBody(ConstCostumeGetBodyPart(5, 0, 3), 3));
    EXPECT_EQ(23u, ConstCostumeFindBody(ConstCostumeGetBodyPart(23, 0, 0), 0));
    // The find functions answer 0 when nothing matches, so a result of 0 does not tell costume 0
    // from a miss.
    EXPECT_EQ(0u, ConstCostumeFindBody(ConstCostumeGetBodyPart(5, 0, 3), 4)) << "another profession's key";
    EXPECT_EQ(0u, ConstCostumeFindBody(ConstCostumeGetBodyPart(5, 1, 3), 3)) << "only slot 0 counts";
    EXPECT_EQ(0u, ConstCostumeFindBody(0x12345, 3));
    EXPECT_EQ(0u, ConstCostumeFindBody(0, 3));
    EXPECT_EQ(0u, ConstCostumeFindBody(ConstCostumeGetBodyPart(5, 0, 3), 15));
    EXPECT_EQ(42u, ConstCostumeFindHat(ConstCostumeGetHat(42, 7), 7));
    EXPECT_EQ(0u, ConstCostumeFindHat(0x12345, 7));
}

TEST_F(ConstCharTest, CountriesAreIsoCodesAndStatesEndWithOther) {
    std::ifstream iso(FixtureFile("iso3166.txt"));
    ASSERT_TRUE(iso) << FixtureFile("iso3166.txt") << ": the iso-codes package (tools/setup)";
    std::set<std::string> codes;
    for (std::string line; std::getline(iso, line);)
        codes.insert(line);
    // Makes sure the reference list was really read, as an empty or cut file would otherwise show
    // up as a long row of unknown codes.
    ASSERT_GT(codes.size(), 240u);
    // seen takes each code once and twice takes those that come again. Both are sets, so the size
    // below counts repeated codes, not extra rows.
    std::set<std::string> seen, twice;
    for (unsigned i = 0; i < CONST_COUNTRIES; ++i) {
        const std::string code = Narrow(ConstCharGetCountryCode(i));
        EXPECT_EQ(1u, codes.count(code)) << i << " " << code;
        ASSERT_TRUE(ConstCharGetCountryName(i)) << i;
        EXPECT_GT(wcslen(ConstCharGetCountryName(i)), 0u);
        EXPECT_EQ(203 + i, ConstCharGetCountryNameText(i));
        if (!seen.insert(code).second)
            twice.insert(code);
    }
    EXPECT_EQ(6u, twice.size());
    EXPECT_EQ("US", Narrow(ConstCharGetCountryCode(0)));
    EXPECT_EQ("United States", Narrow(ConstCharGetCountryName(0)));
    // Row 195 is the last country, so 196 is the first index past the table.
    EXPECT_FALSE(ConstCharGetCountryCode(196));
    EXPECT_FALSE(ConstCharGetCountryName(196));
    EXPECT_EQ(TEXT_ID_NONE, ConstCharGetCountryNameText(196));

    std::set<std::string> states;
    for (unsigned i = 0; i < CONST_STATES; ++i) {
        ASSERT_TRUE(ConstCharGetStateCode(i)) << i;
        EXPECT_TRUE(states.insert(Narrow(ConstCharGetStateCode(i))).second) << i;
        EXPECT_EQ(40400 + i, ConstCharGetStateName(i));
    }
    // The catch-all entry is the last state, at index 60; 61 below is already outside.
    EXPECT_EQ("Ot", Narrow(ConstCharGetStateCode(60)));
    for (const char * code : { "DC", "AS", "CZ", "GU", "MP", "PR", "VI", "AE", "AA", "AP", "WY", "AK" })
        EXPECT_EQ(1u, states.count(code)) << code;
    EXPECT_FALSE(ConstCharGetStateCode(61));
    EXPECT_EQ(TEXT_ID_NONE, ConstCharGetStateName(61));
    // The codes are packed with their first byte lowest. The refused word below has the letters of
    // this one in reverse byte order, so the order counts and not just the letters.
    EXPECT_TRUE(ConstCharIsNoneCode('c' | 'n' << 8 | 'o' << 16 | 'n' << 24));
    EXPECT_TRUE(ConstCharIsNoneCode('n' | 'n' << 8 | 'o' << 16 | 'n' << 24));
    EXPECT_FALSE(ConstCharIsNoneCode('n' | 'o' << 8 | 'n' << 16 | 'c' << 24));

    // Without the game data the forms get no countries.
    ConstGameDataUnload();
    EXPECT_FALSE(ConstCharGetCountryCode(0));
    EXPECT_FALSE(ConstCharGetStateCode(0));
}

TEST_F(ConstCharTest, AccountTextsStreaksAndPlacement) {
    static const struct { uint32_t feature, text; } s_features[] = {
        { 0, 100298 }, { 1, 2073 }, { 2, 2074 }, { 44, 2074 }, { 3, 2075 }, { 45, 2075 }, { 4, 2077 },
        { 5, 2076 }, { 36, 78987 }, { 131, 100298 } };
    for (const auto & f : s_features)
        EXPECT_EQ(f.text, ConstAccountGetFeatureText(f.feature)) << f.feature;
    // The second argument changes which text a promotion gets. For promotion 3 the second text is
    // 68103 with 80, but 82766, 88083 and 88082 with 79, 81 and 82.
    EXPECT_EQ(68003u, ConstAccountGetPromotionText(3, 0));
    EXPECT_EQ(68103u, ConstAccountGetPromotionText2(3, 80));
    EXPECT_EQ(82766u, ConstAccountGetPromotionText2(3, 79));
    EXPECT_EQ(88083u, ConstAccountGetPromotionText2(3, 81));
    EXPECT_EQ(88082u, ConstAccountGetPromotionText2(3, 82));
    EXPECT_EQ(82764u, ConstAccountGetPromotionText3(3, 79));
    EXPECT_EQ(68203u, ConstAccountGetPromotionText3(3, 81));
    static const struct { uint32_t code, text, text2, text3, file; } s_codes[] = {
        { 77, 81955, 81953, 81954, 0 }, { 78, 82404, 82799, 82800, 0 }, { 79, 82405, 81953, 81954, 345011 },
        { 80, 82405, 81953, 81954, 344388 }, { 81, 82405, 81953, 81954, 359267 },
        { 82, 82405, 81953, 81954, 359265 }, { 97, 82405, 81953, 81954, 0 }, { 98, 81955, 81953, 81954, 0 } };
    for (const auto & c : s_codes) {
        EXPECT_EQ(c.text, ConstAccountGetCodeText(c.code)) << c.code;
        EXPECT_EQ(c.text2, ConstAccountGetCodeText2(c.code)) << c.code;
        EXPECT_EQ(c.text3, ConstAccountGetCodeText3(c.code)) << c.code;
        EXPECT_EQ(c.file, ConstAccountGetCodeFileId(c.code)) << c.code;
    }

    EXPECT_EQ(33u, ConstStreakGetClass(11));
    uint32_t a = 0, b = 0;
    ConstStreakGetRange(3, &a, &b);
    EXPECT_EQ(30u, a);
    EXPECT_EQ(39u, b);

    // The scales are 1 plus the signed byte over 100: 50 gives 1.5 and 0x80, which is -128, gives
    // -0.28. The angle counts hundredths of a full turn. With bit 7 set, 100 is added to the flags
    // and the sum is read as a signed byte, so 0xFF becomes 355 - 256 = 99.
    static const struct { uint8_t flags, a, b; float angle, scaleA, scaleB; } s_placements[] = {
        { 0, 0, 0, 0.0f, 1.0f, 1.0f },
        { 10, 50, 0xFF, 10 * 0.06283186f, 1.5f, 0.99f },
        { 0x7F, 0x80, 0x7F, 127 * 0.06283186f, -0.28f, 2.27f },
        { 0x80, 0, 0, -28 * 0.06283186f, 1.0f, 1.0f },         // 0x80 + 100 = 0xE4
        { 0xA0, 0, 0, 4 * 0.06283186f, 1.0f, 1.0f },           // 0xA0 + 100 wraps to 0x04
        { 0xFF, 0, 0, 99 * 0.06283186f, 1.0f, 1.0f },
    };
    for (const auto & p : s_placements) {
        float angle, scaleA, scaleB;
        ConstCharDecodePlacement(p.flags, p.a, p.b, &angle, &scaleA, &scaleB);
        // The cast makes a failure print the number; a uint8_t would be streamed as a character.
        EXPECT_NEAR(p.angle, angle, 1e-5f) << (unsigned)p.flags;
        EXPECT_NEAR(p.scaleA, scaleA, 1e-5f) << (unsigned)p.a;
        EXPECT_NEAR(p.scaleB, scaleB, 1e-5f) << (unsigned)p.b;
    }
}

// Each fault in these tables refuses the whole file and says where.
TEST_F(ConstCharTest, FaultsAreRefusedWithTheirPlace) {
    // An entry is a label, an edit of the raw bytes and the text the refusal must contain. The
    // number added to RowAt is a byte offset within the row.
    static const Fault s_faults[] = {
        { "hero id", [] (GameDataFixture &, std::vector<uint8_t> & d) {
              Put32(d, RowAt(d, CONST_TABLE_HEROES, 4) + 4, 5); }, L"table heroes, row 4, field hero id (value 5)" },
        { "hero price", [] (GameDataFixture &, std::vector<uint8_t> & d) {
              Put32(d, RowAt(d, CONST_TABLE_HEROES, 4) + 8, 5000); },
          L"table heroes, row 4, field unlock cost (value 5000)" },
        { "hero row 0", [] (GameDataFixture &, std::vector<uint8_t> & d) {
              Put32(d, RowAt(d, CONST_TABLE_HEROES, 0) + 8, 3000); }, L"table heroes, row 0, field row" },
        { "costume aura", [] (GameDataFixture &, std::vector<uint8_t> & d) {
              Put32(d, RowAt(d, CONST_TABLE_COSTUME_HATS, 7) + 4, 45); },
          L"table costume hats, row 7, field aura (value 45)" },
        { "medal 0 with a text", [] (GameDataFixture &, std::vector<uint8_t> & d) {
              Put32(d, RowAt(d, CONST_TABLE_CHAR_TEXTS, 65) + 4, 7); }, L"table character texts, row 65, field text" },
        { "country code not two letters", [] (GameDataFixture &, std::vector<uint8_t> & d) {
              Put32(d, RowAt(d, CONST_TABLE_COUNTRIES, 8) + 4, CodeWord("a1")); },
          L"table countries, row 8, field code" },
        { "a code a third time", [] (GameDataFixture &, std::vector<uint8_t> & d) {
              // One repeat of a country code is accepted, and the fixture has six repeated codes,
              // so a refusal takes a further use of one that already stands twice.
              Put32(d, RowAt(d, CONST_TABLE_COUNTRIES, 195) + 4, CodeWord("GB")); },
          L"table countries, row 195, field code" },
        { "first country's text", [] (GameDataFixture &, std::vector<uint8_t> & d) {
              // Name texts count up from 203 at row 0, so 204 is off by one there.
              Put32(d, RowAt(d, CONST_TABLE_COUNTRIES, 0) + 8, 204); },
          L"table countries, row 0, field name text (value 204)" },
        { "country name empty", [] (GameDataFixture &, std::vector<uint8_t> & d) {
              Put32(d, RowAt(d, CONST_TABLE_COUNTRIES, 3) + 16, 0); }, L"table countries, row 3, field name" },
        { "country name too long", [] (GameDataFixture &, std::vector<uint8_t> & d) {
              // The word at offset 16 is the name's length: 0 is refused above as empty and 48
              // here as too long.
              Put32(d, RowAt(d, CONST_TABLE_COUNTRIES, 3) + 16, 48); }, L"table countries, row 3, field name" },
        { "country name unit", [] (GameDataFixture & t, std::vector<uint8_t> & d) {
              // The word at offset 12 is where the name starts in the pool, so this overwrites its
              // second unit. 0xD800 is 55296, a UTF-16 surrogate that stands for no character
              // alone.
              Put32(d, t.PoolWord(Get32(d, RowAt(d, CONST_TABLE_COUNTRIES, 3) + 12) + 1), 0xD800); },
          L"table countries, row 3, field name (value 55296)" },
        { "a gap in the countries", [] (GameDataFixture &, std::vector<uint8_t> & d) {
              // Row 5 is edited but row 6 is named, because that is where index 6 comes a second
              // time.
              Put32(d, RowAt(d, CONST_TABLE_COUNTRIES, 5), 6); }, L"table countries, row 6, field index" },
        { "unknown state", [] (GameDataFixture &, std::vector<uint8_t> & d) {
              // "ZZ" has the form of a code, so it is refused for not being a known state.
              Put32(d, RowAt(d, CONST_TABLE_STATES, 3) + 4, CodeWord("ZZ")); }, L"table states, row 3, field code" },
        { "other not last", [] (GameDataFixture &, std::vector<uint8_t> & d) {
              Put32(d, RowAt(d, CONST_TABLE_STATES, 3) + 4, CodeWord("Ot")); }, L"table states, row 3, field code" },
        { "a state twice", [] (GameDataFixture &, std::vector<uint8_t> & d) {
              // Copies the code of row 2 into row 3; the later of the two rows is the one
              // reported.
              Put32(d, RowAt(d, CONST_TABLE_STATES, 3) + 4, Get32(d, RowAt(d, CONST_TABLE_STATES, 2) + 4)); },
          L"table states, row 3, field code" },
        { "promotion text", [] (GameDataFixture &, std::vector<uint8_t> & d) {
              Put32(d, RowAt(d, CONST_TABLE_PROMOTIONS, 9) + 12, 0x80000000); },
          L"table promotions, row 9, field text" },
    };
    // The callback looks up the last country to show that a refused file leaves the tables loaded
    // before it in place.
    ExpectRefused(s_faults, [] { EXPECT_TRUE(ConstCharGetCountryCode(CONST_COUNTRIES - 1)) << "the tables in use stay"; });
}

} // namespace
