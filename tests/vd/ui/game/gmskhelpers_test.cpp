// The skills interface's helpers and small controls: descriptions, type and attribute
// lines, quarters, availability by map and campaign, the attribute tooltip's sections,
// the character statistic, the selection highlight, the game edit box, the clock's
// sweep; and, against the realm's game server, the skill keys' choice of target.
#include "gmviewtest.h"
#include <algorithm>
#include <cstdio>
#include "engine/frame/frame_local.h"
#include "engine/gr/grmodellocal.h"
#include "engine/controls/ctlstatic.h"
#include "vd/char/charskill.h"
#include "vd/char/charstats.h"
#include "vd/const/constlocal.h"
#include "vd/const/constskill.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/controls/uictlstat.h"
#include "vd/ui/game/controls/gmctledit.h"
#include "vd/ui/game/controls/gmctlselection.h"
#include "vd/ui/game/gmcharstat.h"
#include "vd/ui/game/gmclock.h"
#include "vd/ui/game/gmkeys.h"
#include "vd/ui/game/gmskhelpers.h"
#include "vd/ui/game/gmtipcharattrib.h"

namespace gmskhelperstest {

using namespace gmviewtest;

const uint32_t SKILL   = 7;          // the row the tests stand in
const uint32_t ATTRIB  = 5;
const uint32_t MAP     = GM_TEST_MAP;

std::wstring W (const CodedString * coded) {
    return coded ? std::wstring(coded) : std::wstring();
}
std::wstring Number (uint32_t n) {
    return TextEncode(4, TEXT_PARAM_NUM_FIRST, n, 0);
}
std::wstring Literal (const wchar_t text[]) {
    return TextEncode(8, TEXT_PARAM_STR_FIRST, text, 0);
}
// A scaling value as the descriptions colour it.
std::wstring Coloured (const std::wstring & value) {
    return TextConcatEncode(TextConcat(Literal(L"<c=#8fff8f>").c_str(), value.c_str()), 8, TEXT_PARAM_STR_FIRST,
        L"</c>", 0);
}

// The view on the recording driver, with one skill row and one map row of the tests'
// own, concise descriptions on.
class GmSkillTest : public GmViewUiTest {
protected:
    void SetUp () override {
        GmViewUiTest::SetUp();
        m_savedRow = ConstSkillGetData(SKILL);
        m_savedMaps[0] = ConstTablesGet().missions[MAP];
        m_savedMaps[1] = ConstTablesGet().missions[722];
        m_savedMaps[2] = ConstTablesGet().missions[796];
        m_concise = PrefGetFlag(PREF_FLAG_CONCISE_SKILL_TEXT);
        PrefSetFlag(PREF_FLAG_CONCISE_SKILL_TEXT, 1);
        ConstMissionClientData & row = ConstTablesGet().missions[MAP];
        row.campaign = row.mapType = row.flags = 0;
        missiontest::Context().mapId = MAP;
    }
    void TearDown () override {
        ConstSkillStandIn(m_savedRow);
        ConstTablesGet().missions[MAP] = m_savedMaps[0];
        ConstTablesGet().missions[722] = m_savedMaps[1];
        ConstTablesGet().missions[796] = m_savedMaps[2];
        PrefSetFlag(PREF_FLAG_CONCISE_SKILL_TEXT, m_concise);
        PrefSetValue(PREF_VALUE_SEALED_SEED, 0);
        CharCliGetContext()->attribStates.Clear();
        GmViewUiTest::TearDown();
    }
    static ConstSkill Row (uint32_t type, uint32_t flags = 0) {
        ConstSkill row = ConstSkillEmptyRow(SKILL);
        row.type = type;
        row.flags = flags;
        row.shortDescText = 2001;
        row.fullDescText = 2002;
        return row;
    }
    // An attribute state of the agent with one entry and its unspent points.
    static void Attrib (uint32_t agent, const CharCliAttribEntry & entry, int32_t unspent) {
        CharCliAttribState state;
        state.agent = agent;
        for (uint32_t a = 0; a < CHAR_ATTRIBS; ++a)
            state.attrib[a] = { a, 0, 0, 0, CHAR_ATTRIB_NO_RAISE };
        state.attrib[entry.attrib] = entry;
        state.nextSequence = 0;
        state.attribPointsAvail = unspent;
        state.attribPointsTotal = 0;
        CharCliGetContext()->attribStates.Clear();
        CharCliGetContext()->attribStates.Add(state);
    }

    ConstSkill             m_savedRow;
    ConstMissionClientData m_savedMaps[3];
    uint32_t               m_concise = 0;
};

// A pair with equal ends is one plain number at every rank; a scaling pair shows one
// coloured number at one rank, a coloured range between two, never below 0.
TEST_F(GmSkillTest, ValuesScaleInColourAndStayPlainWhenFixed) {
    static const struct Case {
        uint32_t low, high, base, top;
        bool     range;
        uint32_t a, b;
    } s_cases[] = {
        { 0, 12, 10, 10, false, 10, 0 },
        { 15, 15, 10, 10, false, 10, 0 },
        { 0, 12, 5, 20, true, 5, 17 },
        { 0, 15, 5, 20, true, 5, 20 },
        { 6, 6, 0, 30, false, 12, 0 },
        { 0, 15, 10, 0, true, 10, 0 },
    };
    for (const Case & c : s_cases) {
        std::wstring value = c.range ? std::wstring(TextEncode(859, TEXT_PARAM_NUM_FIRST, c.a, TEXT_PARAM_NUM_FIRST + 1,
            c.b, 0)) : Number(c.a);
        if (c.base != c.top)
            value = Coloured(value);
        EXPECT_EQ(value, W(GmSkFormatValueRange(c.low, c.high, c.base, c.top)))
            << c.low << ".." << c.high << " of " << c.base << ", " << c.top;
    }
}

// The description: the body (concise or full) with its three values, after the type line
// and before the attribute line; no type line gives the shorter form; type 8 has no
// attribute line; a title skill names its title.
TEST_F(GmSkillTest, DescriptionsJoinTypeBodyAndAttributeOrTitle) {
    const std::wstring attribName = TextFromId(ConstAttribGetNameText(ATTRIB));
    const std::wstring titleName = TextFromId(ConstTitleGetClientData(3).nameText);
    static const struct Case {
        uint32_t type, attribute, title;
        bool     concise;
        TextId   typeLine;              // 1: none
        int      attributeLine;         // 0 none, 1 the attribute's, 2 the title's
    } s_cases[] = {
        { 3, ATTRIB, TITLES, true, 956, 1 },
        { 3, ATTRIB, TITLES, false, 956, 1 },
        { 8, ATTRIB, TITLES, true, 940, 0 },
        { 3, CHAR_ATTRIBS, TITLES, true, 956, 0 },
        { 17, ATTRIB, TITLES, true, 1, 1 },
        { 3, ATTRIB, 3, true, 956, 2 },
    };
    for (const Case & c : s_cases) {
        ConstSkill row = Row(c.type);
        row.attribute = (uint8_t)c.attribute;
        row.title = (uint8_t)c.title;
        row.firstValue[0] = 1, row.firstValue[1] = 16;
        row.secondValue[0] = row.secondValue[1] = 7;
        row.thirdValue[1] = 30;
        ConstSkillStandIn(row);
        const std::wstring first = Coloured(W(TextEncode(859, TEXT_PARAM_NUM_FIRST, 1, TEXT_PARAM_NUM_FIRST + 1, 13, 0)));
        const std::wstring third = Coloured(W(TextEncode(859, TEXT_PARAM_NUM_FIRST, 0, TEXT_PARAM_NUM_FIRST + 1, 24, 0)));
        const std::wstring body = TextEncode(c.concise ? 2001 : 2002, TEXT_PARAM_CODED_FIRST, first.c_str(),
            TEXT_PARAM_CODED_FIRST + 1, Number(7).c_str(), TEXT_PARAM_CODED_FIRST + 2, third.c_str(), 0);
        std::wstring attribute = TextFromId(1);
        if (c.attributeLine == 1)
            attribute = TextEncode(878, TEXT_PARAM_CODED_FIRST, attribName.c_str(), 0);
        else if (c.attributeLine == 2)
            attribute = TextEncode(97702, TEXT_PARAM_CODED_FIRST, titleName.c_str(), 0);
        const std::wstring expected = c.typeLine == 1
            ? TextEncode(877, TEXT_PARAM_CODED_FIRST, body.c_str(), TEXT_PARAM_CODED_FIRST + 1, attribute.c_str(), 0)
            : TextEncode(876, TEXT_PARAM_CODED_FIRST, TextFromId(c.typeLine), TEXT_PARAM_CODED_FIRST + 1, body.c_str(),
                TEXT_PARAM_CODED_FIRST + 2, attribute.c_str(), 0);
        EXPECT_EQ(expected, W(GmSkBuildDescription(SKILL, 0, 12, c.concise)))
            << "type " << c.type << " attribute " << c.attribute << " title " << c.title;
    }
    // Where no agent is known: rank 0 to 12, or to 15 for a title skill; at a rank, that
    // rank alone; concise as the preference says.
    ConstSkill row = Row(3);
    row.firstValue[1] = 15;
    ConstSkillStandIn(row);
    EXPECT_EQ(W(GmSkBuildDescription(SKILL, 0, 12, true)), W(GmSkGetDescription(SKILL)));
    EXPECT_EQ(W(GmSkBuildDescription(SKILL, 4, 4, true)), W(GmSkGetDescriptionAtRank(SKILL, 4)));
    PrefSetFlag(PREF_FLAG_CONCISE_SKILL_TEXT, 0);
    EXPECT_EQ(W(GmSkBuildDescription(SKILL, 0, 12, false)), W(GmSkGetDescription(SKILL)));
    row.title = 3;
    ConstSkillStandIn(row);
    EXPECT_EQ(W(GmSkBuildDescription(SKILL, 0, 15, false)), W(GmSkGetDescription(SKILL)));
}

// Type lines by type, flags and the concise preference; the attack lines by weapons and
// combo step; rows no string describes are logged and show text 3.
TEST_F(GmSkillTest, TypeLinesFollowTypeFlagsAndPreference) {
    const uint32_t T = SKILLFLAG_TOUCH, E = SKILLFLAG_ELITE, H = SKILLFLAG_HALF_RANGE, V = SKILLFLAG_MOVING;
    static const struct Case {
        uint32_t type, flags, weapons, combo, profession, title;
        bool     concise, plain;
        TextId   expected;
        const wchar_t * log;            // a line the case logs, or null
    } s_cases[] = {
        { 4, T, 0, 0, 0, TITLES, false, false, 948, nullptr },
        { 4, T, 0, 0, 0, TITLES, true, false, 64891, nullptr },
        { 4, T | E, 0, 0, 0, TITLES, true, false, 64889, nullptr },
        { 4, H, 0, 0, 0, TITLES, true, false, 64890, nullptr },
        { 4, T | E, 0, 0, 0, TITLES, true, true, 948, nullptr },
        { 7, H | E, 0, 0, 0, TITLES, true, false, 82818, nullptr },
        { 10, E, 0, 0, 0, TITLES, true, false, 961, nullptr },
        { 6, V, 0, 0, 0, TITLES, true, false, 92313, nullptr },
        { 6, V | E, 0, 0, 0, TITLES, true, false, 92312, nullptr },
        { 1, 0, 0, 0, 0, TITLES, true, false, 34036, nullptr },
        { 17, E, 0, 0, 0, TITLES, true, false, 1, nullptr },
        { 18, 0, 0, 0, 0, TITLES, true, false, 1, nullptr },
        { 29, 0, 0, 0, 0, TITLES, true, false, 51773, nullptr },
        { 22, E, 0, 0, 0, 40, true, false, 73527, nullptr },
        { 22, 0, 0, 0, 2, TITLES, true, false, 932, nullptr },
        { 22, E, 0, 0, 8, TITLES, true, false, 935, nullptr },
        { 22, 0, 0, 0, 3, TITLES, true, false, 3,
          L"There is no string to describe a global skill that is associated with profession 3 and title 48. (skill 7)" },
        { 14, 0, 1, 0, 0, TITLES, true, false, 913, nullptr },
        { 14, E, 255, 0, 0, TITLES, true, false, 912, nullptr },
        { 14, H, 2, 0, 0, TITLES, true, false, 64883, nullptr },
        { 14, H, 2, 0, 0, TITLES, false, false, 915, nullptr },
        { 14, T | E, 64, 0, 0, TITLES, true, false, 71974, nullptr },
        { 14, 0, 70, 0, 0, TITLES, true, false, 40705, nullptr },
        { 14, 0, 8, 2, 0, TITLES, true, false, 929, nullptr },
        { 14, E, 8, 3, 0, TITLES, true, false, 926, nullptr },
        { 14, E, 185, 1, 0, TITLES, true, false, 920, nullptr },
        { 14, 0, 4, 0, 0, TITLES, true, false, 3,
          L"There is no string to describe an attack skill with attackCompat flags of 0x0004. (skill 7)" },
        { 14, 0, 1, 2, 0, TITLES, true, false, 3,
          L"There is no string to describe an attack skill that provides combo state 2 and has attackCompat flags of "
          L"0x0001. (skill 7)" },
        { 0, 0, 0, 0, 0, TITLES, true, false, 3, L"There is no string to describe skill 7's type." },
        // Combinations the table lacks come from the downloaded rows: logged, text 3.
        { 4, T | H, 0, 0, 0, TITLES, true, false, 3, L"There is no string to describe skill 7's type with flags 0xa." },
        { 1, E, 0, 0, 0, TITLES, true, false, 3, L"There is no string to describe skill 7's type with flags 0x4." },
        { 3, T, 0, 0, 0, TITLES, true, false, 3, L"There is no string to describe skill 7's type with flags 0x2." },
        { 14, T, 1, 0, 0, TITLES, true, false, 3, L"There is no string to describe skill 7's type with flags 0x2." },
    };
    for (const Case & c : s_cases) {
        ConstSkill row = Row(c.type, c.flags);
        row.weaponRequirement = c.weapons;
        row.comboStep = (uint8_t)c.combo;
        row.profession = (uint8_t)c.profession;
        row.title = (uint8_t)c.title;
        ConstSkillStandIn(row);
        PrefSetFlag(PREF_FLAG_CONCISE_SKILL_TEXT, c.concise);
        CLogLines log;
        EXPECT_EQ(c.expected, GmSkGetTypeText(SKILL, c.plain)) << "type " << c.type << " flags " << c.flags
            << " weapons " << c.weapons << " combo " << c.combo << " concise " << c.concise;
        if (c.log) {
            EXPECT_TRUE(log.Saw(c.log)) << "type " << c.type << " flags " << c.flags;
        }
    }
    // Type 29 shows no line on a map whose row is of kind 5; the type name is the plain line.
    ConstSkillStandIn(Row(29));
    ConstTablesGet().missions[MAP].campaign = 5;
    EXPECT_EQ(1u, GmSkGetTypeText(SKILL, false));
    ConstSkillStandIn(Row(4, T | E));
    EXPECT_EQ(W(TextFromId(948)), W(GmSkGetTypeName(SKILL)));
}

// Quarters of a second: the whole seconds (none below one) and the fraction's sign.
TEST_F(GmSkillTest, QuartersShowWholeSecondsAndAFractionSign) {
    const std::wstring none = TextFromId(1);
    static const struct Case {
        float           seconds;
        uint32_t        whole;          // 0: none
        const wchar_t * fraction;
    } s_cases[] = {
        { 0, 0, nullptr }, { 0.1f, 0, L"\u00BC" }, { 0.25f, 0, L"\u00BC" }, { 0.5f, 0, L"\u00BD" }, { 1.0f, 1, nullptr },
        { 2.75f, 2, L"\u00BE" }, { 3.9f, 4, nullptr }, { 1.125f, 1, L"\u00BC" },
    };
    for (const Case & c : s_cases) {
        std::wstring expected = c.whole ? Number(c.whole) : none;
        if (c.fraction)
            expected = TextConcatEncode(expected.c_str(), 8, TEXT_PARAM_STR_FIRST, c.fraction, 0);
        EXPECT_EQ(expected, W(GmSkFormatQuarters(c.seconds))) << c.seconds;
    }
}

// The rank that governs a skill: the agent's modified attribute (never below 0), none
// without an attribute; a title skill's from its title's current tier.
TEST_F(GmSkillTest, RanksComeFromTheAttributeOrTheTitlesTier) {
    ConstSkill row = Row(3);
    row.attribute = (uint8_t)ATTRIB;
    ConstSkillStandIn(row);
    Attrib(OWN_AGENT, { ATTRIB, 9, 11, 9, 11 }, 0);
    EXPECT_EQ(11u, GmSkGetAttributeRank(SKILL, OWN_AGENT));
    Attrib(OWN_AGENT, { ATTRIB, 1, (uint32_t)-2, 1, 2 }, 0);
    EXPECT_EQ(0u, GmSkGetAttributeRank(SKILL, OWN_AGENT));
    row.attribute = (uint8_t)CHAR_ATTRIBS;
    ConstSkillStandIn(row);
    EXPECT_EQ(0u, GmSkGetAttributeRank(SKILL, OWN_AGENT));

    // Title 3 held at tier 2 (rank 7 of a title whose ranks divide by 20): 7 x 30 / 20.
    CharCliContext * context = CharCliGetContext();
    context->valueAgent = OWN_AGENT;
    ASSERT_EQ(OWN_AGENT, CharCliAgentGetControlled());
    while (context->titles.Count() <= 3)
        context->titles.Add(CharCliTitle{});
    while (context->titleTiers.Count() <= 2)
        context->titleTiers.Add(CharCliTitleTier{});
    context->titles[3].words[0] = 2;
    context->titles[3].words[1] = 100;
    context->titles[3].words[CHAR_TITLE_WORDS - 1] = 20;
    context->titleTiers[2].rank = 7;
    row.title = 3;
    ConstSkillStandIn(row);
    EXPECT_EQ(10u, GmSkGetAttributeRank(SKILL, OWN_AGENT));
    context->titleTiers[2].rank = 13;
    EXPECT_EQ(15u, GmSkGetAttributeRank(SKILL, OWN_AGENT)) << "at most 15";
    context->titles[3].words[1] = 0;
    EXPECT_EQ(0u, GmSkGetAttributeRank(SKILL, OWN_AGENT)) << "a title not held";
    context->titles[3].words[1] = 100;
    context->titles[3].words[CHAR_TITLE_WORDS - 1] = 0;
    {
        CLogLines log;
        EXPECT_EQ(0u, GmSkGetAttributeRank(SKILL, OWN_AGENT));
        EXPECT_TRUE(log.Saw(L"Title 3 has no rank divisor (skill 7)"));
    }
    // The tier is the server's word: one it never described, or ranked in tenths, is
    // logged and gives rank 0 rather than stopping the client.
    context->titles[3].words[CHAR_TITLE_WORDS - 1] = 20;
    context->titles[3].words[0] = 9;
    {
        CLogLines log;
        EXPECT_EQ(0u, GmSkGetAttributeRank(SKILL, OWN_AGENT));
        EXPECT_TRUE(log.Saw(L"Title 3: tier 9 gives no skill rank (skill 7)"));
    }
    context->titles[3].words[0] = 2;
    context->titleTiers[2].flags = CHAR_TITLE_TIER_TENTHS;
    {
        CLogLines log;
        EXPECT_EQ(0u, GmSkGetAttributeRank(SKILL, OWN_AGENT));
        EXPECT_TRUE(log.Saw(L"Title 3: tier 2 gives no skill rank (skill 7)"));
    }
    context->titles.Clear();
    context->titleTiers.Clear();
    context->valueAgent = 0;
}

// Availability on the current map: skill 0 always; restricted skills on restricting maps;
// elite skills on maps of type 1 unless exempt; every campaign on the all-skills maps; the
// sealed deck's skills with a seed; else the campaign in the account's or the PvP mask.
TEST_F(GmSkillTest, AvailabilityFollowsMapDeckAndCampaignMasks) {
    MissionCliContext & mission = missiontest::Context();
    mission.campaignMasks[MISSION_CAMPAIGN_OWNED] = 0x1;
    mission.campaignMasks[MISSION_CAMPAIGN_EXTRA] = 0;
    mission.campaignMasks[MISSION_CAMPAIGN_PVP] = 0x4;
    ConstTablesGet().missions[722].flags = ConstTablesGet().missions[722].mapType = 0;
    ConstTablesGet().missions[796].flags = ConstTablesGet().missions[796].mapType = 0;
    static const struct Case {
        uint32_t skill, flags, campaign, map, mapType, mapFlags, exemption, seed, travelFlags;
        bool     available;
    } s_cases[] = {
        { 0, SKILLFLAG_ELITE, 5, MAP, 1, 0x40000, 0, 0, 0, true },
        { SKILL, 0, 0, MAP, 0, 0, 0, 0, 0, true },
        { SKILL, SKILLFLAG_LIMITED, 0, MAP, 0, 0x40000, 0, 0, 0, false },
        { SKILL, SKILLFLAG_MAP_LIMITED, 0, MAP, 0, 0x40000, 0, 0, 0, false },
        { SKILL, SKILLFLAG_LIMITED, 0, MAP, 0, 0, 0, 0, 0, true },
        { SKILL, SKILLFLAG_ELITE, 0, MAP, 1, 0, 0, 0, 0, false },
        { SKILL, SKILLFLAG_ELITE, 0, MAP, 1, 0, 20, 0, 0, true },
        { SKILL, SKILLFLAG_ELITE, 0, MAP, 2, 0, 0, 0, 0, true },
        { SKILL, 0, 1, MAP, 0, 0, 0, 0, 0, false },
        { SKILL, 0, 0x20, MAP, 0, 0, 0, 0, 0, true },         // campaign & 31: 0
        { SKILL, 0, 1, 722, 0, 0, 0, 0, 0, true },
        { SKILL, 0, 2, MAP, 0, 0, 0, 0, MISSION_TRAVEL_NO_REPORT, true },
        { SKILL, 0, 0, MAP, 0, 0, 0, 0, 0, true },
        // The sealed deck's common share holds skills 0 and 2; without a seed the
        // campaigns rule.
        { 2, 0, 1, 796, 0, 0, 0, 77, 0, true },
        { 3, 0, 0, 796, 0, 0, 0, 77, 0, false },
        { 3, 0, 0, 796, 0, 0, 0, 0, 0, true },
    };
    const ConstSkill saved2 = ConstSkillGetData(2), saved3 = ConstSkillGetData(3);
    for (const Case & c : s_cases) {
        if (c.skill) {
            ConstSkill row = ConstSkillEmptyRow(c.skill);
            row.flags = c.flags;
            row.campaign = c.campaign;
            ConstSkillStandIn(row);
        }
        ConstMissionClientData & map = ConstTablesGet().missions[c.map];
        map.mapType = c.mapType;
        map.flags = c.mapFlags;
        map.value27 = c.exemption;
        mission.mapId = c.map;
        mission.travelFlags = c.travelFlags;
        PrefSetValue(PREF_VALUE_SEALED_SEED, c.seed);
        EXPECT_EQ(c.available, GmSkIsAvailable(c.skill)) << "skill " << c.skill << " flags " << c.flags << " campaign "
            << c.campaign << " map " << c.map << " seed " << c.seed;
    }
    mission.travelFlags = 0;
    ConstSkillStandIn(saved2);
    ConstSkillStandIn(saved3);
}

// The attribute tooltip's sections by its styles: rank, lowering (with the note where it
// cannot be lowered), raising (with the points missing), or the name and description.
TEST_F(GmSkillTest, AttributeTipSectionsFollowTheStyles) {
    const uint32_t RANK = GM_TIP_CHAR_ATTRIB_STYLE_RANK, LOWER = GM_TIP_CHAR_ATTRIB_STYLE_LOWER,
        RAISE = GM_TIP_CHAR_ATTRIB_STYLE_RAISE;
    const std::wstring name = TextFromId(ConstAttribGetNameText(ATTRIB));
    const CodedString * n = name.c_str();
    auto Text = [] (uint32_t styles) {
        TArray<wchar_t> text;
        GmTipCharAttribBuildText(OWN_AGENT, ATTRIB, styles, &text);
        return std::wstring(text.Ptr());
    };
    auto Lines = [] (std::initializer_list<std::wstring> parts) {
        TArray<wchar_t> text;
        for (const std::wstring & part : parts)
            TextAppendCoded(&text, part.c_str());
        return std::wstring(text.Ptr());
    };
    const std::wstring br = TextFromId(2);
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    Attrib(OWN_AGENT, { ATTRIB, 8, 8, 9, 11 }, 5);
    EXPECT_EQ(Lines({ TextEncode(707, TEXT_PARAM_NUM_FIRST, 8, TEXT_PARAM_NUM_FIRST + 1, 8, TEXT_PARAM_CODED_FIRST, n, 0) }),
        Text(RANK));
    // 3 unspent points and a cost of 5: the raise says 2 are missing.
    Attrib(OWN_AGENT, { ATTRIB, 4, 4, 4, 5 }, 3);
    EXPECT_EQ(Lines({ TextEncode(711, TEXT_PARAM_NUM_FIRST, 5, TEXT_PARAM_NUM_FIRST + 1, 4, TEXT_PARAM_NUM_FIRST + 2, 5,
                          TEXT_PARAM_CODED_FIRST, n, 0),
                      TextEncode(712, TEXT_PARAM_CODED_FIRST, n, TEXT_PARAM_NUM_FIRST, 2, 0) }),
        Text(RAISE));
    // A modified rank below 0 shows as 0, with the modified text; sections between two
    // line breaks; in an outpost lowering is possible.
    Attrib(OWN_AGENT, { ATTRIB, 4, (uint32_t)-3, 4, 5 }, 9);
    EXPECT_EQ(Lines({ TextEncode(708, TEXT_PARAM_NUM_FIRST, 4, TEXT_PARAM_NUM_FIRST + 1, 0, TEXT_PARAM_CODED_FIRST, n, 0),
                      br, br,
                      TextEncode(709, TEXT_PARAM_NUM_FIRST, 4, TEXT_PARAM_NUM_FIRST + 1, 4, TEXT_PARAM_NUM_FIRST + 2, 3,
                          TEXT_PARAM_CODED_FIRST, n, 0),
                      br, br,
                      TextEncode(711, TEXT_PARAM_NUM_FIRST, 5, TEXT_PARAM_NUM_FIRST + 1, 4, TEXT_PARAM_NUM_FIRST + 2, 5,
                          TEXT_PARAM_CODED_FIRST, n, 0) }),
        Text(RANK | LOWER | RAISE));
    // On a game map (no game flag) the lowering says it cannot be done.
    missiontest::Context().map = MISSION_CLI_MAP_GAME;
    EXPECT_EQ(Lines({ TextEncode(709, TEXT_PARAM_NUM_FIRST, 4, TEXT_PARAM_NUM_FIRST + 1, 4, TEXT_PARAM_NUM_FIRST + 2, 3,
                          TEXT_PARAM_CODED_FIRST, n, 0),
                      TextFromId(710) }),
        Text(LOWER));
    missiontest::Context().travelFlags = MISSION_TRAVEL_NO_REPORT;
    EXPECT_EQ(std::wstring::npos, Text(LOWER).find(W(TextFromId(710)))) << "game flag 1 allows lowering";
    missiontest::Context().travelFlags = 0;
    EXPECT_EQ(Lines({ name, br, TextFromId(ConstAttribGetDescText(ATTRIB)) }), Text(0));

    // The tip frame shows it and follows the agent's points and this attribute's entry.
    GmTipCharAttribParam param = { OWN_AGENT, ATTRIB };
    const FrameId tip = FrameCreate(Root(), RAISE, 0, GmTipCharAttribProc, &param, nullptr);
    ASSERT_TRUE(tip);
    const FrameId text = FrameGetChild(tip, GM_TIP_CHAR_ATTRIB_CHILD_TEXT);
    ASSERT_TRUE(text);
    FrameSizeF size = { 0, 0 };
    FrameMeasure(tip, &size, { 1000, 1000 });
    EXPECT_LE(size.w, GM_TIP_CHAR_ATTRIB_WIDTH);
    FrameDestroy(tip);
}

// The statistic control: its name, its value and the tooltip's provider; it follows its
// own statistic only; other statistics have no name and are logged.
TEST_F(GmSkillTest, CharacterStatisticShowsAndFollowsItsValue) {
    CharCliContext * context = CharCliGetContext();
    context->stat[13].reported = 4;
    context->stat[14].reported = 10;
    const FrameId stat = FrameCreate(Root(), 0, 0, GmCharStatProc, (void *)(uintptr_t)13, nullptr);
    ASSERT_TRUE(stat);
    const FrameId inner = FrameGetChild(stat, GM_CHAR_STAT_CHILD_STAT);
    ASSERT_TRUE(inner);
    EXPECT_EQ(W(TextFromId(772)), CodedText(FrameGetChild(inner, UI_CTLSTAT_CHILD_NAME)));
    EXPECT_EQ(Number(4), CodedText(FrameGetChild(inner, UI_CTLSTAT_CHILD_VALUE)));
    context->stat[13].reported = 6;
    uint32_t changed = 14;
    FrameBroadcastMsg(CHAR_UI_MSG_STAT, (void *)(uintptr_t)changed, nullptr);
    EXPECT_EQ(Number(4), CodedText(FrameGetChild(inner, UI_CTLSTAT_CHILD_VALUE))) << "another statistic";
    changed = 13;
    FrameBroadcastMsg(CHAR_UI_MSG_STAT, (void *)(uintptr_t)changed, nullptr);
    EXPECT_EQ(Number(6), CodedText(FrameGetChild(inner, UI_CTLSTAT_CHILD_VALUE)));
    FrameDestroy(stat);
    {
        CLogLines log;
        const FrameId other = FrameCreate(Root(), 0, 0, GmCharStatProc, (void *)(uintptr_t)2, nullptr);
        EXPECT_EQ(W(TextFromId(3)), CodedText(FrameGetChild(FrameGetChild(other, 0), UI_CTLSTAT_CHILD_NAME)));
        EXPECT_TRUE(log.Saw(L"GmCharStat has no name for stat 2."));
        FrameDestroy(other);
    }
    const FrameId named = FrameCreate(Root(), 0, 0, GmCharStatProc, (void *)(uintptr_t)9, nullptr);
    EXPECT_EQ(W(TextFromId(768)), CodedText(FrameGetChild(FrameGetChild(named, 0), UI_CTLSTAT_CHILD_NAME)));
    FrameDestroy(named);
    context->stat[13].reported = context->stat[14].reported = 0;
}

// A frame that counts its paints of the image layer, added over a selection highlight.
unsigned s_paints;
uint32_t PaintCounterProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_RENDER && (((const FrameRenderMsg *)data)->layers & 1))
        ++s_paints;
    return FrameDefProc(hdr, data, result);
}

// A class that gives its frame insets of 10 units on every side.
uint32_t InsetsProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_INSETS && result) {
        *(FrameRectF *)result = { 10, 10, 10, 10 };
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// The largest group sphere of the models a frame draws on a content layer.
float LayerRadius (FrameId frame, unsigned layer) {
    TArray<HGrModel> models;
    FrameContentCollectLayer(FrameFromId(frame), layer, &models);
    float radius = 0;
    for (unsigned i = 0; i < models.Count(); ++i) {
        uint32_t count = 0;
        const MathVec4 * spheres = nullptr;
        IGrModelGetGroupSpheres(IGrModelFromHandle(models[i]), &count, &spheres);
        for (uint32_t k = 0; k < count; ++k)
            radius = std::max(radius, spheres[k].w);
    }
    return radius;
}

// The highlight's art goes round the content rectangle: a highlight with insets draws
// the art of one the size of its content without them.
TEST_F(GmSkillTest, TheSelectionFramesItsContent) {
    const FrameId inset = FrameCreate(Root(), 0, 0x7101, GmCtlSelectionProc, nullptr, nullptr);
    FrameAddClass(inset, InsetsProc, 0);
    FrameSetRect(inset, { 100, 100 }, { 100, 40 });
    const FrameId plain = FrameCreate(Root(), 0, 0x7102, GmCtlSelectionProc, nullptr, nullptr);
    FrameSetRect(plain, { 300, 100 }, { 80, 20 });
    for (FrameId selection : { inset, plain })
        FrameSendMsg(selection, GM_CTL_SELECTION_MSG_SELECT, (void *)1, nullptr);
    Turn();
    Turn();
    const float plainRadius = LayerRadius(plain, 0);
    ASSERT_GT(plainRadius, 0);
    EXPECT_NEAR(plainRadius, LayerRadius(inset, 0), 0.5f);
    FrameDestroy(inset);
    FrameDestroy(plain);
}

// The highlight takes no mouse and redraws once per change of its two states.
TEST_F(GmSkillTest, SelectionRedrawsOncePerChange) {
    const FrameId selection = FrameCreate(Root(), 0, 0x7100, GmCtlSelectionProc, nullptr, nullptr);
    ASSERT_TRUE(selection);
    FrameSetRect(selection, { 100, 100 }, { 60, 20 });
    FrameAddClass(selection, PaintCounterProc, 0);
    Turn();
    s_paints = 0;
    static const struct Step {
        uint32_t msg;
        bool     on;
        unsigned paints;
    } s_steps[] = {
        { GM_CTL_SELECTION_MSG_HIGHLIGHT, true, 1 },
        { GM_CTL_SELECTION_MSG_HIGHLIGHT, true, 0 },
        { GM_CTL_SELECTION_MSG_SELECT, true, 1 },
        { GM_CTL_SELECTION_MSG_SELECT, true, 0 },
        { GM_CTL_SELECTION_MSG_HIGHLIGHT, false, 1 },
        { GM_CTL_SELECTION_MSG_SELECT, false, 1 },
        { GM_CTL_SELECTION_MSG_SELECT, false, 0 },
    };
    for (const Step & s : s_steps) {
        s_paints = 0;
        FrameSendMsg(selection, s.msg, (void *)(uintptr_t)s.on, nullptr);
        Turn();
        EXPECT_EQ(s.paints, s_paints) << "message " << s.msg << " " << s.on;
    }
    FrameDestroy(selection);
}

// The game edit box lets the focus go after the confirm, cancel and tab keys unless its
// class flags keep it for that key.
TEST_F(GmSkillTest, EditBoxLetsTheFocusGoUnlessItsFlagsKeepIt) {
    static const struct Case {
        uint32_t notify, flags;
        bool     kept;
    } s_cases[] = {
        { 9, 0, false }, { 10, 0, false }, { 11, 0, false }, { 6, 0, true },
        { 9, GM_CTL_EDIT_KEEP_ON_ENTER, true }, { 10, GM_CTL_EDIT_KEEP_ON_ENTER, false },
        { 10, GM_CTL_EDIT_KEEP_ON_ESCAPE, true }, { 11, GM_CTL_EDIT_KEEP_ON_TAB, true },
    };
    for (const Case & c : s_cases) {
        const FrameId edit = FrameCreate(Root(), 0, 0x7101, GmCtlEditProc, nullptr, nullptr);
        ASSERT_TRUE(edit);
        EXPECT_TRUE(FrameHasClass(edit, UiCtlEditBoxProc));
        FrameSetRect(edit, { 100, 100 }, { 200, 20 });
        FrameSetClassFlags(edit, GmCtlEditProc, c.flags, 0);
        Turn();
        FrameSetFocus(edit);
        ASSERT_TRUE(FrameIsFocused(edit));
        FrameNotifyParent(edit, c.notify, 0, 0);
        EXPECT_EQ(c.kept, FrameIsFocused(edit)) << "notification " << c.notify << " flags " << c.flags;
        FrameDestroy(edit);
    }
}

// The clock: the fan from the current angle clockwise round to the top, checked against
// shapely's rectangle-and-wedge intersection (tests/vd/ui/game/clockcheck.py); advancing
// ends at the total; the shared material goes with the last clock, whichever order.
TEST_F(GmSkillTest, ClockSweepsClockwiseAndSharesItsMaterial) {
    const FrameRectF square = { 10, 20, 74, 84 };
    GmClockVertex fan[GM_CLOCK_MAX_VERTICES];
    EXPECT_EQ(15u, GmClockBuildFan(square, 0, 10, fan));
    EXPECT_EQ(0u, GmClockBuildFan(square, 10, 10, fan));
    // 2.5 of 10 s: the fan starts at the middle of the right edge.
    ASSERT_EQ(12u, GmClockBuildFan(square, 2.5f, 10, fan));
    EXPECT_NEAR(74, fan[1].x, 1e-3);
    EXPECT_NEAR(52, fan[1].y, 1e-3);
    for (unsigned i = 0; i < 12; ++i) {
        EXPECT_EQ(0.0f, fan[i].z);
        EXPECT_EQ(0xFFFFFFFFu, fan[i].color);
        EXPECT_EQ(0.5f, fan[i].u);
    }
    // The fans of many angles for the Python check, one line each: elapsed, total, then
    // the triangles' x, y.
    const char * dir = getenv("VD_CLOCK_FANS");
    if (dir) {
        FILE * file = fopen(dir, "w");
        ASSERT_TRUE(file);
        fprintf(file, "%g %g %g %g\n", square.x0, square.y0, square.x1, square.y1);
        for (unsigned step = 0; step <= 64; ++step) {
            const unsigned count = GmClockBuildFan(square, step * 0.25f, 16, fan);
            fprintf(file, "%g 16", step * 0.25f);
            for (unsigned i = 0; i < count; ++i)
                fprintf(file, " %.6f %.6f", fan[i].x, fan[i].y);
            fprintf(file, "\n");
        }
        fclose(file);
    }

    ASSERT_EQ(0u, GmClockGetCount());
    for (bool firstGoesFirst : { true, false }) {
        GmClock * a = GmClockCreate(10);
        GmClock * b = GmClockCreate(4);
        EXPECT_EQ(2u, GmClockGetCount());
        HGrModel model = GmClockCreateModel(a, square);
        EXPECT_TRUE(model);
        GmClockSet(a, 0, 10);
        EXPECT_TRUE(GmClockAdvance(a, 2.5f));
        EXPECT_TRUE(GmClockAdvance(a, 7.4f));
        EXPECT_FALSE(GmClockAdvance(a, 0.2f));
        EXPECT_FALSE(GmClockAdvance(a, 1));
        HandleClose((HHandle)model);
        GmClockDestroy(firstGoesFirst ? a : b);
        EXPECT_EQ(1u, GmClockGetCount());
        HGrModel second = GmClockCreateModel(firstGoesFirst ? b : a, square);
        EXPECT_TRUE(second) << "the material lives on with one clock";
        HandleClose((HHandle)second);
        GmClockDestroy(firstGoesFirst ? b : a);
        EXPECT_EQ(0u, GmClockGetCount());
    }
}

//===========================================================================
// The skill keys against the realm
//===========================================================================
class GmSkillRealmTest : public GmViewUiTest {};

// Key 164 uses slot 0 of the controlled character's bar: message 76 carries the target
// its choice made, which the realm's game server records.
TEST_F(GmSkillRealmTest, SkillKeySendsTheChosenTarget) {
    const uint32_t OTHER = 22, FOE = 25;
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    ASSERT_EQ("", Realm("game agents company"));
    ASSERT_TRUE(UntilPosted([] { return AvValidate(25) && AvValidate(22); }));
    const ConstSkill saved = ConstSkillGetData(SKILL);
    missiontest::Context().map = MISSION_CLI_MAP_GAME;
    ASSERT_EQ("", Realm("game mask 3 3 3 3"));
    ASSERT_EQ("", Realm("game skills learn 7:1"));
    ASSERT_EQ("", Realm("game skills bar 21 7"));
    ASSERT_TRUE(UntilPosted([] {
        return CharCliSkillBarFind(OWN_AGENT) && CharCliSkillGetLearned(SKILL) == 1 && MissionCliGetCampaignMask() == 3;
    }));
    static const struct Case {
        uint32_t kind, manual;
        uint32_t target;                // of the use; 0 none
    } s_cases[] = {
        { 0, OTHER, 0 },                // no target taken
        { 4, OTHER, OTHER },            // friendly other: the manual target
        { 3, FOE, OWN_AGENT },          // friendly: the hostile manual target refused, the player
        { 13, FOE, FOE },               // another player: none allowed, still the manual target
    };
    // One press once the slot is ready again (no use in flight, its recharge answered),
    // then the server's count of uses answered.
    unsigned uses = 0;
    auto useSlot = [&] {
        ASSERT_TRUE(UntilPosted([] {
            return !CharCliSkillBarIsHotKeyPending(OWN_AGENT, 0) && !CharCliSkillBarGetRecharge(OWN_AGENT, 0);
        }));
        GmViewOnKeyCommand(View(), FrameKeyMsg { GM_KEY_SKILL_FIRST, 0, 0 });
        MsgConnFlush(NetCliGetGameConn());
        const std::string answered = "uses=" + std::to_string(++uses) + " ";
        ASSERT_TRUE(UntilPosted([&] { return Realm("game skills info").rfind(answered, 0) == 0; }));
    };
    for (const Case & c : s_cases) {
        ConstSkill row = ConstSkillEmptyRow(SKILL);
        row.type = 1;
        row.targetKind = (uint8_t)c.kind;
        ConstSkillStandIn(row);
        AvSetTarget(c.manual);
        ASSERT_EQ(c.manual, AvGetManualTarget());
        ASSERT_NO_FATAL_FAILURE(useSlot()) << "kind " << c.kind;
        EXPECT_EQ(std::to_string(c.target), Realm("game skills target")) << "kind " << c.kind;
    }
    // No manual target and a hostile-only skill: the automatic target when there is one,
    // which then becomes the manual target.
    ConstSkill row = ConstSkillEmptyRow(SKILL);
    row.type = 1;
    row.targetKind = 5;
    ConstSkillStandIn(row);
    AvSetTarget(0);
    const AgentId automatic = AvGetAutoTarget();
    ASSERT_NO_FATAL_FAILURE(useSlot());
    if (automatic == FOE) {
        EXPECT_EQ(std::to_string(FOE), Realm("game skills target"));
        EXPECT_EQ(FOE, AvGetManualTarget());
    }
    else
        EXPECT_EQ("0", Realm("game skills target")) << "automatic target " << automatic;
    ConstSkillStandIn(saved);
    EXPECT_EQ("-", Realm("game faults"));
}

} // namespace gmskhelperstest
