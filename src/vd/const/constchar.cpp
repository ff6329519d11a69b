// Character constants (see constchar.h).
#include "vd/const/constchar.h"
#include "base/rtl/err.h"
#include "vd/const/constlocal.h"

namespace {

// Answers lookups about characters from two sources: tables built in here for counts, campaigns
// and appearance mappings, and rows in the shared game-data tables, which Reset fills with neutral
// values. A stored appearance value goes through Map, which finds the run holding it and gives a
// campaign and an index; Unmap goes the other way through per-campaign rules. Map takes a count of
// zero as its sign of an unknown profession or sex and stops before it reads a run. The count, run
// and rule tables describe one numbering, so a change to one must be carried into the others.
const uint8_t s_profChapter[] = { 0, 0, 0, 0, 0, 0, 0, 2, 2, 3, 3 };
static_assert(ARRSIZE(s_profChapter) == CHAR_PROFESSIONS, "s_profChapter out of step");

const unsigned PROFESSIONS = CHAR_PROFESSIONS - 1;      // 1..10, column p - 1
const unsigned SEXES       = CHAR_APPEARANCE_SEXES;
const unsigned CHAPTERS    = CHAR_APPEARANCE_CHAPTERS;

// For professions 1..6 a count is one more than the last value of the profession's final run: hair
// colour runs of profession 1 end at 23, so the count is 24. For 7..10 it equals the choices of
// their one campaign. A count beyond the runs would let Map fall out of its loop.
const uint8_t s_hairColorCount[PROFESSIONS] = { 24, 27, 24, 28, 30, 30, 7, 7, 16, 16 };
const uint8_t s_skinColorCount[PROFESSIONS] = { 22, 21, 20, 20, 18, 22, 6, 7, 8, 8 };
const uint8_t s_hairStyleCount[SEXES][PROFESSIONS] = {
    { 26, 27, 28, 27, 25, 27, 8, 9, 11, 12 },
    { 29, 29, 26, 32, 29, 28, 10, 10, 13, 11 } };

// Choices per campaign: faces and hair styles by sex, hair and skin colours for both.
const uint8_t s_faces[CHAPTERS][SEXES][PROFESSIONS] = {
    { { 9, 11, 10, 11, 12, 11, 0, 0, 0, 0 }, { 16, 13, 11, 15, 13, 12, 0, 0, 0, 0 } },
    { { 7, 7, 7, 7, 7, 7, 7, 7, 0, 0 },      { 7, 7, 7, 7, 7, 8, 7, 7, 0, 0 } },
    { { 8, 8, 8, 8, 8, 8, 0, 0, 10, 8 },     { 8, 8, 8, 8, 8, 8, 0, 0, 9, 9 } } };
const uint8_t s_hairColors[CHAPTERS][PROFESSIONS] = {
    { 8, 7, 5, 11, 8, 10, 0, 0, 0, 0 },
    { 8, 8, 5, 11, 8, 10, 7, 7, 0, 0 },
    { 16, 16, 16, 16, 16, 16, 0, 0, 16, 16 } };
const uint8_t s_hairStyles[CHAPTERS][SEXES][PROFESSIONS] = {
    { { 9, 10, 12, 9, 8, 9, 0, 0, 0, 0 },    { 10, 10, 10, 11, 10, 9, 0, 0, 0, 0 } },
    { { 9, 8, 8, 8, 8, 9, 8, 9, 0, 0 },      { 10, 10, 10, 10, 10, 10, 10, 10, 0, 0 } },
    { { 9, 9, 10, 10, 9, 9, 0, 0, 11, 12 },  { 9, 9, 8, 11, 9, 9, 0, 0, 13, 11 } } };
const uint8_t s_skinColors[CHAPTERS][PROFESSIONS] = {
    { 8, 7, 7, 7, 6, 9, 0, 0, 0, 0 },
    { 7, 7, 6, 6, 6, 6, 6, 7, 0, 0 },
    { 8, 8, 8, 8, 8, 8, 0, 0, 8, 8 } };

// Stored value -> choice: runs of values, each up to its last value mapping onto
// consecutive indexes of a group from a first index. Professions 1..6; 7 and 8 map
// every value to (1, v), 9 and 10 to (2, v).
struct Run {
    // Only the end of a run is stored; its first value is the previous run's last plus one, so the
    // runs of a row must stay in ascending order without gaps.
    uint8_t last, group, index;
};
// Just the first count entries of runs are meaningful; the rest are zero-filled and would read as
// runs ending at value 0.
struct Runs {
    uint8_t count;
    Run     runs[5];
};
const unsigned MAPPED = 6;
const Runs s_hairColorRuns[MAPPED] = {
    { 2, { { 7, 0, 0 }, { 23, 2, 0 } } },
    { 4, { { 6, 0, 0 }, { 8, 1, 0 }, { 10, 1, 6 }, { 26, 2, 0 } } },
    { 4, { { 4, 0, 0 }, { 6, 1, 0 }, { 7, 1, 3 }, { 23, 2, 0 } } },
    { 3, { { 10, 0, 0 }, { 11, 1, 8 }, { 27, 2, 0 } } },
    { 5, { { 7, 0, 0 }, { 8, 1, 0 }, { 10, 1, 2 }, { 13, 1, 5 }, { 29, 2, 0 } } },
    { 5, { { 9, 0, 0 }, { 10, 1, 0 }, { 12, 1, 4 }, { 13, 1, 7 }, { 29, 2, 0 } } } };
const Runs s_skinColorRuns[MAPPED] = {
    { 4, { { 7, 0, 0 }, { 12, 1, 0 }, { 13, 1, 6 }, { 21, 2, 0 } } },
    { 4, { { 6, 0, 0 }, { 11, 1, 0 }, { 12, 1, 6 }, { 20, 2, 0 } } },
    { 3, { { 6, 0, 0 }, { 11, 1, 0 }, { 19, 2, 0 } } },
    { 3, { { 6, 0, 0 }, { 11, 1, 0 }, { 19, 2, 0 } } },
    { 3, { { 5, 0, 0 }, { 10, 1, 0 }, { 17, 2, 0 } } },
    { 3, { { 8, 0, 0 }, { 13, 1, 0 }, { 21, 2, 0 } } } };
// A campaign gets two runs where one of its choices has no value of its own. For sex 0, profession
// 1, value 18 is (2, 0) and value 19 is (2, 2); choice (2, 1) is skipped here and HS2_1_0 stores
// it as 0.
const Runs s_hairStyleRuns[SEXES][MAPPED] = {
    { { 4, { { 8, 0, 0 }, { 17, 1, 0 }, { 18, 2, 0 }, { 25, 2, 2 } } },
      { 3, { { 9, 0, 0 }, { 17, 1, 0 }, { 26, 2, 0 } } },
      { 3, { { 11, 0, 0 }, { 18, 1, 1 }, { 27, 2, 1 } } },
      { 3, { { 8, 0, 0 }, { 16, 1, 0 }, { 26, 2, 0 } } },
      { 3, { { 7, 0, 0 }, { 15, 1, 0 }, { 24, 2, 0 } } },
      { 3, { { 8, 0, 0 }, { 17, 1, 0 }, { 26, 2, 0 } } } },
    { { 3, { { 9, 0, 0 }, { 19, 1, 0 }, { 28, 2, 0 } } },
      { 3, { { 9, 0, 0 }, { 19, 1, 0 }, { 28, 2, 0 } } },
      { 5, { { 9, 0, 0 }, { 15, 1, 0 }, { 18, 1, 7 }, { 21, 2, 0 }, { 25, 2, 4 } } },
      { 3, { { 10, 0, 0 }, { 20, 1, 0 }, { 31, 2, 0 } } },
      { 3, { { 9, 0, 0 }, { 19, 1, 0 }, { 28, 2, 0 } } },
      { 3, { { 8, 0, 0 }, { 18, 1, 0 }, { 27, 2, 0 } } } } };

// Choice -> stored value for campaigns 1 and 2 of professions 1..6: index + base, or
// the listed value where a campaign's list does not follow its values in order (the
// skipped choices give campaign-0 values).
struct UnmapRule {
    // Read only when values is null. It is then the first stored value of the campaign's single
    // run, such as 8 for hair colours of profession 1 in campaign 2, whose run covers 8..23.
    uint8_t         base;
    const uint8_t * values;     // null: index + base
};
// Indexed by campaign-1 choice. Profession 1 has no campaign-1 run at all, so these values all lie
// in 0..7 and map back to campaign 0.
const uint8_t HC1_1[] = { 5, 2, 0, 6, 3, 1, 4, 7 };
// Choices 0, 1, 6 and 7 have values of their own (7..10) and survive a round trip. Choice 2 stores
// 4, which maps back to (0, 4), so unmapping and mapping again can change the campaign while the
// stored value stays the same.
const uint8_t HC1_2[] = { 7, 8, 4, 0, 2, 3, 9, 10 };
const uint8_t HC1_3[] = { 5, 6, 3, 7, 1 };
const uint8_t HC1_4[] = { 3, 2, 4, 8, 6, 1, 7, 0, 11, 10, 9 };
const uint8_t HC1_5[] = { 8, 7, 9, 10, 5, 11, 12, 13 };
const uint8_t HC1_6[] = { 10, 0, 4, 2, 11, 12, 1, 13, 6, 5 };
const UnmapRule s_hairColorUnmap[2][MAPPED] = {
    { { 0, HC1_1 }, { 0, HC1_2 }, { 0, HC1_3 }, { 0, HC1_4 }, { 0, HC1_5 }, { 0, HC1_6 } },
    { { 8, nullptr }, { 11, nullptr }, { 8, nullptr }, { 12, nullptr }, { 14, nullptr }, { 14, nullptr } } };
const uint8_t SC1_1[] = { 8, 9, 10, 11, 12, 0, 13 };
const uint8_t SC1_2[] = { 7, 8, 9, 10, 11, 0, 12 };
const uint8_t SC1_3[] = { 7, 8, 9, 10, 11, 0 };
const uint8_t SC1_5[] = { 6, 7, 8, 9, 10, 0 };
const uint8_t SC1_6[] = { 9, 10, 11, 12, 13, 0 };
// Choice 7 stores 6, a value that maps back to (1, 0) and is also the first entry of SC1_5.
const uint8_t SC2_5[] = { 11, 12, 13, 14, 15, 16, 17, 6 };
// SC1_3 serves professions 3 and 4, whose skin colour runs and campaign-1 counts are the same. A
// change for one of them needs a separate list.
const UnmapRule s_skinColorUnmap[2][MAPPED] = {
    { { 0, SC1_1 }, { 0, SC1_2 }, { 0, SC1_3 }, { 0, SC1_3 }, { 0, SC1_5 }, { 0, SC1_6 } },
    { { 14, nullptr }, { 13, nullptr }, { 12, nullptr }, { 12, nullptr }, { 0, SC2_5 }, { 14, nullptr } } };
const uint8_t HS1_3_0[] = { 0, 12, 13, 14, 15, 16, 17, 18 };
const uint8_t HS2_1_0[] = { 18, 0, 19, 20, 21, 22, 23, 24, 25 };
const uint8_t HS2_3_0[] = { 0, 19, 20, 21, 22, 23, 24, 25, 26, 27 };
const uint8_t HS1_3_1[] = { 10, 11, 12, 13, 14, 15, 4, 16, 17, 18 };
const uint8_t HS2_3_1[] = { 19, 20, 21, 4, 22, 23, 24, 25 };
const UnmapRule s_hairStyleUnmap[SEXES][2][MAPPED] = {
    { { { 9, nullptr }, { 10, nullptr }, { 0, HS1_3_0 }, { 9, nullptr }, { 8, nullptr }, { 9, nullptr } },
      { { 0, HS2_1_0 }, { 18, nullptr }, { 0, HS2_3_0 }, { 17, nullptr }, { 16, nullptr }, { 18, nullptr } } },
    { { { 10, nullptr }, { 10, nullptr }, { 0, HS1_3_1 }, { 11, nullptr }, { 10, nullptr }, { 9, nullptr } },
      { { 20, nullptr }, { 20, nullptr }, { 0, HS2_3_1 }, { 21, nullptr }, { 20, nullptr }, { 19, nullptr } } } };

bool IsProfession (uint32_t profession) {
    return profession >= 1 && profession < CHAR_PROFESSIONS;
}

// The campaign a profession's values all belong to (7..10), or 0 when they span three.
uint32_t OwnCampaign (uint32_t profession) {
    // Zero can mean "spans three" because no profession belongs to campaign 0 alone. The
    // profession must already be known to be 1..10, since 11 would give 2 here; Map relies on its
    // count for that and Unmap on IsProfession.
    return profession > MAPPED ? (profession <= 8 ? 1 : 2) : 0;
}

// count is the profession's (0 for a profession or sex outside the tables).
bool Map (const Runs (& runs)[MAPPED], uint32_t value, uint32_t count, uint32_t profession,
          ConstCharChoice * choice) {
    *choice = {};
    // Has to come before the runs are indexed: a profession of 0 would make profession - 1 wrap
    // round.
    if (!count)
        return false;
    // Runs before the count test, so 40 becomes 0 and succeeds as the first choice, while 24 for a
    // count of 24 is refused below.
    if (value >= CHAR_APPEARANCE_VALUE_LIMIT)
        value = 0;
    if (value >= count)
        return false;
    // A single-campaign profession has no row in runs, which holds six, so it must leave here.
    if (const uint32_t campaign = OwnCampaign(profession)) {
        *choice = { campaign, value };
        return true;
    }
    // Walks the runs in order, with first as the start of the current one. Hair colour 10 of
    // profession 2 passes the runs ending at 6 and 8, leaving first at 9; the run { 10, 1, 6 }
    // then gives group 1, index 6 + 10 - 9 = 7. HC1_2[7] is 10 again.
    const Runs & own = runs[profession - 1];
    uint32_t first = 0;
    for (unsigned r = 0; r < own.count; ++r) {
        const Run & run = own.runs[r];
        // Earlier runs have been passed, so value is at least first and the unsigned subtraction
        // cannot wrap.
        if (value <= run.last) {
            *choice = { run.group, run.index + value - first };
            return true;
        }
        first = run.last + 1u;
    }
    // The negated string literal is false, so this assertion fails whenever it is reached. That
    // takes a count larger than the end of the profession's last run.
    ASSERT(!"a profession's runs cover its count");
    return false;
}

// campaignCount is the campaign's (0 for a profession or sex outside the tables).
uint32_t Unmap (const UnmapRule (& rules)[2][MAPPED], uint32_t index, uint32_t campaign, uint32_t profession,
                uint32_t campaignCount) {
    // Both tests protect the subtractions in the rule lookup below. The campaign is tested against
    // 3 although rules has two rows, because campaign 0 is answered without a row.
    if (!IsProfession(profession) || campaign >= CHAPTERS)
        return 0;
    // Campaign 0 and the professions of a single campaign store the index itself.
    if (!campaign || OwnCampaign(profession))
        return index;
    // The lists are as long as their campaign's choices.
    if (index >= campaignCount)
        return 0;
    // Campaign 1 is row 0 and profession 1 is column 0. For hair colour, index 3 in campaign 2 of
    // profession 2 takes base 11 and gives 14; in campaign 1 it takes HC1_2[3], which is 0.
    const UnmapRule & rule = rules[campaign - 1][profession - 1];
    return rule.values ? rule.values[index] : rule.base + index;
}

// All character texts share one array, and offset is where a group begins in it. Nothing is
// checked here: an index too large for its group would read another group's text, so callers test
// the range first.
TextId CharText (unsigned offset, uint32_t index) {
    return ConstTablesGet().chars.texts[offset + index];
}

} // namespace

//============================================================================
// Storage
//============================================================================

void ConstCharTables::Reset () {
    // Puts every row into the state that getters report before data is loaded. Texts need
    // TEXT_ID_NONE rather than zero so that they read as no text.
    for (uint32_t & text : texts)
        text = TEXT_ID_NONE;
    for (uint32_t & value : streakClasses)
        value = 0;
    for (auto & range : streakRanges)
        range[0] = range[1] = 0;
    // The identity entry, not a zeroed one, is the neutral value for a colour, for both sexes and
    // both lists.
    for (auto & sex : hairColors)
        for (ConstColorEntry & entry : sex)
            entry = CONST_COLOR_ENTRY_IDENTITY;
    for (auto & sex : skinColors)
        for (ConstColorEntry & entry : sex)
            entry = CONST_COLOR_ENTRY_IDENTITY;
    for (uint32_t & flags : hairFlags)
        flags = 0;
    for (uint32_t & flags : skinFlags)
        flags = 0;
    // Each hero row starts with its own index in the first field, so the rows are not all alike
    // after a reset.
    for (uint32_t h = 0; h < CONST_HEROES; ++h)
        heroes[h] = { h, 0, 0, TEXT_ID_NONE, TEXT_ID_NONE, TEXT_ID_NONE };
    // Auras have their own marker for none, while part keys use 0. Body sets hold keys in a
    // further dimension by slot; hat sets have a single list.
    for (uint32_t set = 0; set < COSTUME_BODY_COUNT; ++set) {
        bodyAuras[set] = CONST_COSTUME_NO_AURA;
        for (auto & slot : bodyParts[set])
            for (uint32_t & key : slot)
                key = 0;
    }
    for (uint32_t set = 0; set < COSTUME_HAT_COUNT; ++set) {
        hatAuras[set] = CONST_COSTUME_NO_AURA;
        for (uint32_t & key : hats[set])
            key = 0;
    }
    countries = 0;
    states = 0;
    for (auto & promotion : promotionTexts)
        promotion[0] = promotion[1] = promotion[2] = TEXT_ID_NONE;
}

const ConstCharTables & ConstCharTablesGet () {
    return ConstTablesGet().chars;
}

//============================================================================
// Professions
//============================================================================

TextId ConstCharGetProfessionText (uint32_t profession) {
    // Profession 0 is accepted and has its own entry in the table; 11 and above give no text
    // instead of an assertion.
    return profession < CHAR_PROFESSIONS ? CharText(CONST_CHAR_TEXT_PROFESSION, profession) : TEXT_ID_NONE;
}

TextId ConstCharGetProfessionAbbrevText (uint32_t profession) {
    return profession < CHAR_PROFESSIONS ? CharText(CONST_CHAR_TEXT_ABBREV, profession) : TEXT_ID_NONE;
}

TextId ConstCharGetProfessionText2 (uint32_t profession) {
    return profession < CHAR_PROFESSIONS ? CharText(CONST_CHAR_TEXT_PROFESSION2, profession) : TEXT_ID_NONE;
}

uint32_t ConstCharGetProfessionChapter (uint32_t profession) {
    // This numbering differs from the appearance campaigns: professions 7 and 8 are 2 here but use
    // appearance campaign 1, and 9 and 10 are 3 here but use campaign 2. The two must not be
    // passed for each other.
    return profession < CHAR_PROFESSIONS ? s_profChapter[profession] : 0;
}

uint32_t ConstCharGetHairColorCount (uint32_t profession) {
    return IsProfession(profession) ? s_hairColorCount[profession - 1] : 0;
}

uint32_t ConstCharGetSkinColorCount (uint32_t profession) {
    return IsProfession(profession) ? s_skinColorCount[profession - 1] : 0;
}

uint32_t ConstCharGetHairStyleCount (uint32_t profession, uint32_t sex) {
    // Sex is tested before it indexes the table, and the 0 given for a bad one is what makes
    // ConstCharMapHairStyle fail.
    return IsProfession(profession) && sex < SEXES ? s_hairStyleCount[sex][profession - 1] : 0;
}

uint32_t ConstCharGetMercenaryHero (uint32_t slot) {
    const uint32_t FIRST_MERCENARY_HERO = 28;
    // The string literal is always true, so it adds only its wording to the assertion. Slot 0
    // gives hero 28 and slot 7 gives hero 35.
    ASSERT(slot < CONST_CHAR_MERCENARY_SLOTS && "id < 8");
    return FIRST_MERCENARY_HERO + slot;
}

//============================================================================
// Text tables
//============================================================================

TextId ConstCharGetConditionText (uint32_t condition) {
    ASSERT(condition < CHAR_CONDITIONS);
    return CharText(CONST_CHAR_TEXT_CONDITION, condition);
}

TextId ConstCharGetDamageText (uint32_t damageType) {
    ASSERT(damageType < CHAR_DAMAGE_TYPES);
    return CharText(CONST_CHAR_TEXT_DAMAGE, damageType);
}

TextId ConstCharGetDamageText2 (uint32_t damageType) {
    ASSERT(damageType < CHAR_DAMAGE_TYPES);
    return CharText(CONST_CHAR_TEXT_DAMAGE2, damageType);
}

TextId ConstCharGetFactionText (uint32_t faction) {
    ASSERT(faction < CHAR_FACTIONS);
    return CharText(CONST_CHAR_TEXT_FACTION, faction);
}

TextId ConstCharGetKindText (uint32_t kind) {
    ASSERT(kind < CHAR_KINDS);
    return CharText(CONST_CHAR_TEXT_KIND, kind);
}

TextId ConstCharGetKindSlayingText (uint32_t kind) {
    ASSERT(kind < CHAR_KINDS);
    return CharText(CONST_CHAR_TEXT_KIND_SLAYING, kind);
}

TextId ConstCharGetMissionMedalText (uint32_t medal) {
    // Medal 0 is below the limit as well, so it needs its own assertion to be kept out.
    ASSERT(medal != CHAR_MISSION_MEDAL_NONE);
    ASSERT(medal < CHAR_MISSION_MEDALS);
    return CharText(CONST_CHAR_TEXT_MEDAL, medal);
}

//============================================================================
// Appearance
//============================================================================

uint32_t ConstCharGetAppearanceCount (uint32_t appearance, uint32_t chapter, uint32_t profession, uint32_t sex) {
    // Sex is tested even for colours, which do not depend on it, so the colour unmappers pass 0 to
    // get through.
    if (chapter >= CHAPTERS || !IsProfession(profession) || sex >= SEXES)
        return 0;
    const unsigned p = profession - 1;
    switch (appearance) {
        case CHAR_APPEARANCE_FACE:       return s_faces[chapter][sex][p];
        case CHAR_APPEARANCE_HAIR_COLOR: return s_hairColors[chapter][p];
        case CHAR_APPEARANCE_HAIR_STYLE: return s_hairStyles[chapter][sex][p];
        case CHAR_APPEARANCE_SKIN_COLOR: return s_skinColors[chapter][p];
        default:                         return 0;
    }
}

bool ConstCharMapHairColor (uint32_t value, uint32_t profession, ConstCharChoice * choice) {
    const uint32_t count = ConstCharGetHairColorCount(profession);
    return Map(s_hairColorRuns, value, count, profession, choice);
}

bool ConstCharMapHairStyle (uint32_t value, uint32_t profession, uint32_t sex, ConstCharChoice * choice) {
    const uint32_t count = ConstCharGetHairStyleCount(profession, sex);
    // With a bad sex the count is 0, and row 0 is chosen merely to have a valid reference; Map
    // returns false before reading it.
    return Map(s_hairStyleRuns[count ? sex : 0], value, count, profession, choice);
}

bool ConstCharMapSkinColor (uint32_t value, uint32_t profession, ConstCharChoice * choice) {
    const uint32_t count = ConstCharGetSkinColorCount(profession);
    return Map(s_skinColorRuns, value, count, profession, choice);
}

uint32_t ConstCharUnmapHairColor (uint32_t index, uint32_t campaign, uint32_t profession) {
    // The count bounds the index for the listed values. Unmap ignores it for campaign 0 and for
    // professions 7..10, which give the index back unchanged.
    return Unmap(s_hairColorUnmap, index, campaign, profession,
        ConstCharGetAppearanceCount(CHAR_APPEARANCE_HAIR_COLOR, campaign, profession, 0));
}

uint32_t ConstCharUnmapHairStyle (uint32_t index, uint32_t campaign, uint32_t profession, uint32_t sex) {
    // Must precede the use of sex as an index into s_hairStyleUnmap, and also the profession 7 and
    // 8 case, which would take any nonzero sex as 1.
    if (sex >= SEXES)
        return 0;
    // Professions 7 and 8 have no campaign-2 styles; their campaign-2 values follow their own.
    if (campaign == 2 && (profession == 7 || profession == 8))
        return index + (sex ? 10 : profession + 1);
    // For a campaign above 2 or a profession outside 1..10 the count is 0, and Unmap refuses the
    // same values by its own test.
    const uint32_t count = ConstCharGetAppearanceCount(CHAR_APPEARANCE_HAIR_STYLE, campaign, profession, sex);
    return Unmap(s_hairStyleUnmap[sex], index, campaign, profession, count);
}

uint32_t ConstCharUnmapSkinColor (uint32_t index, uint32_t campaign, uint32_t profession) {
    return Unmap(s_skinColorUnmap, index, campaign, profession,
        ConstCharGetAppearanceCount(CHAR_APPEARANCE_SKIN_COLOR, campaign, profession, 0));
}

//============================================================================
// Streaks, placement
//============================================================================

uint32_t ConstStreakGetClass (uint32_t index) {
    ASSERT(index < CONST_STREAK_CLASSES);
    return ConstTablesGet().chars.streakClasses[index];
}

void ConstStreakGetRange (uint32_t index, uint32_t * a, uint32_t * b) {
    ASSERT(index < CONST_STREAK_RANGES);
    *a = ConstTablesGet().chars.streakRanges[index][0];
    *b = ConstTablesGet().chars.streakRanges[index][1];
}

void ConstCharDecodePlacement (uint8_t flags, uint8_t a, uint8_t b, float * angle, float * scaleA, float * scaleB) {
    // One step is a hundredth of a turn, so adding 100 moves a negative angle on by a full turn.
    // 0xFF is -1 and becomes 99, about 6.22 radians; 0x80 is -128 and becomes -28, so results can
    // still be negative. The scale bytes are signed too: 25 gives 1.25 and 0xCE, which is -50,
    // gives 0.5.
    const uint8_t turned = flags & 0x80 ? (uint8_t)(flags + 100) : flags;
    *angle  = (int8_t)turned * 0.06283186f;
    *scaleA = 1 + (int8_t)a * 0.01f;
    *scaleB = 1 + (int8_t)b * 0.01f;
}
