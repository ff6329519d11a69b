// The rules of the skill, attribute and map tables: scaled values, bar conflicts over the
// fixture's rule skills, the attributes of each profession, the weekly rotations as
// Python's datetime counts them, and the accessors' bounds.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "vd/const/constgamedata.h"
#include "vd/const/constmanifest.h"
#include "vd/const/constmission.h"
#include "vd/const/constskill.h"
#include "vd/composite/data/cpsdata.h"

namespace {

TEST(ConstSkill, ScaledValues) {
    static const struct { uint32_t rank, low, high, value; } s_cases[] = {
        { 12, 10, 40, 34 },                 // 10 + round(360 / 15)
        { 0, 5, 20, 5 },
        { 15, 30, (uint32_t)-10, 0 },       // -10 clamped at 0
        { 15, 10, 40, 40 },
        { 1, 0, 1, 0 },                     // 0.0667 rounds down
        { 8, 0, 1, 1 },                     // 0.533 rounds up
        { 20, 10, 40, 50 },                 // past rank 15 the line goes on
        { 5, 100, 40, 80 },                 // falling values
    };
    for (const auto & c : s_cases)
        EXPECT_EQ(c.value, ConstSkillScaleValue(c.rank, c.low, c.high)) << c.rank << " " << c.low << " " << c.high;
}

TEST(ConstSkill, EmptyRowAndEnergyTable) {
    const ConstSkill & empty = ConstSkillGetData(0);
    EXPECT_EQ(0u, empty.profession);
    EXPECT_EQ(CHAR_ATTRIBS, empty.attribute);
    EXPECT_EQ(TITLES, empty.title);
    EXPECT_EQ(SKILLS, empty.linkedSkill);
    EXPECT_EQ(0u, empty.templateFlag);
    for (uint32_t effect : empty.effects)
        EXPECT_EQ(CONST_EFFECTS, effect);
    static const int32_t s_energy[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 25, 40, 60, 90, 135, 200, -1 };
    for (uint32_t code = 0; code < CONST_SKILL_ENERGY_CODES; ++code)
        EXPECT_EQ(s_energy[code], *ConstSkillGetEnergy(code));
    for (uint32_t type = 0; type < CONST_SKILL_TYPES; ++type)
        EXPECT_EQ(type == 3 || type == 15 || type == 16 || type == 20 ? 1u : 0u, ConstSkillTypeAllowsMoving(type));
}

// Over the fixture's skills: 1 and 2 elite, 3..6 limited, 7 title 5, 8 title 6, 9 may
// stand in several slots, 13.. plain.
TEST(ConstSkill, BarConflicts) {
    char dir[MAX_PATH] = {};
    GetEnvironmentVariableA("VD_CHAR_DATA", dir, MAX_PATH);
    std::ifstream in(std::string(dir) + "\\gamedata.bin", std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(ConstGameDataLoad(file.data(), (unsigned)file.size()));
    static const struct Case {
        const char * what;
        uint32_t skill, slot;
        uint32_t bar[8];
        uint32_t conflicts;
    } s_cases[] = {
        { "elite beside elite", 1, 3, { 0, 0, 0, 0, 0, 0, 2, 0 }, 1u << 6 },
        { "elite over elite", 1, 3, { 0, 0, 0, 2, 0, 0, 0, 0 }, 0 },
        { "a fourth limited", 6, 0, { 0, 3, 0, 4, 0, 5, 0, 0 }, 1u << 1 },
        { "a third limited", 6, 0, { 0, 3, 0, 4, 0, 0, 0, 0 }, 0 },
        { "limited over limited", 6, 1, { 0, 3, 0, 4, 0, 5, 0, 0 }, 0 },
        { "the same skill", 13, 0, { 0, 0, 13, 0, 0, 0, 0, 0 }, 1u << 2 },
        { "the same skill in its own slot", 13, 2, { 0, 0, 13, 0, 0, 0, 0, 0 }, 1u << 2 },
        { "several slots", 9, 0, { 9, 0, 9, 0, 0, 0, 0, 9 }, 0 },
        { "titles 5 and 6", 7, 0, { 0, 8, 0, 0, 8, 0, 0, 0 }, (1u << 1) | (1u << 4) },
        { "titles 6 and 5, own slot too", 8, 4, { 0, 0, 0, 0, 7, 0, 0, 0 }, 1u << 4 },
        { "title 5 twice", 7, 0, { 0, 0, 0, 0, 0, 0, 0, 7 }, 1u << 7 },
        { "plain", 13, 0, { 14, 15, 16, 17, 18, 19, 20, 21 }, 0 },
    };
    for (const Case & c : s_cases)
        EXPECT_EQ(c.conflicts, ConstSkillGetBarConflicts(c.skill, c.slot, c.bar)) << c.what;
    ConstGameDataUnload();
}

TEST(ConstAttrib, ProfessionsInTheirVisitOrder) {
    static const std::vector<uint32_t> s_orders[] = {
        {},
        { 20, 21, 17, 19, 18 }, { 25, 22, 23, 24 }, { 16, 15, 13, 14 }, { 6, 7, 5, 4 }, { 0, 3, 1, 2 },
        { 11, 8, 10, 9, 12 }, { 31, 35, 29, 30 }, { 36, 32, 34, 33 }, { 37, 39, 40, 38 }, { 44, 41, 43, 42 },
        { 27, 26, 28, 45, 46, 47, 48, 49, 50 },
    };
    static const uint32_t s_primary[] = { 17, 23, 16, 6, 0, 12, 35, 36, 40, 44 };
    unsigned seen = 0;
    for (uint32_t p = 0; p <= 11; ++p) {
        std::vector<uint32_t> got;
        uint32_t cursor = 0;
        for (uint32_t a; (a = ConstAttribGetNextOfProfession(p, &cursor)) != CHAR_ATTRIBS;) {
            got.push_back(a);
            ASSERT_LE(got.size(), 10u);
        }
        EXPECT_EQ(s_orders[p], got) << "profession " << p;
        for (uint32_t a : got) {
            EXPECT_EQ(p, ConstAttribGetProfession(a));
            const bool primary = std::find(std::begin(s_primary), std::end(s_primary), a) != std::end(s_primary);
            EXPECT_EQ(primary ? 1u : 0u, ConstAttribIsPrimaryOnly(a)) << a;
            ++seen;
        }
        // Past the end it stays at the end.
        EXPECT_EQ(CHAR_ATTRIBS, ConstAttribGetNextOfProfession(p, &cursor));
    }
    EXPECT_EQ(CHAR_ATTRIBS, seen);
    uint32_t cursor = 0;
    EXPECT_EQ(CHAR_ATTRIBS, ConstAttribGetNextOfProfession(12, &cursor));
}

// gen_fixture.py counted the minutes and weeks with datetime.
TEST(ConstMission, WeeklyRotationsAsDatetimeCountsThem) {
    char dir[MAX_PATH] = {};
    GetEnvironmentVariableA("VD_CHAR_DATA", dir, MAX_PATH);
    std::ifstream in(std::string(dir) + "\\rotations.txt");
    long long minutes;
    uint32_t a, b;
    unsigned lines = 0;
    while (in >> minutes >> a >> b) {
        EXPECT_EQ(a, ConstCharWeeklyRotationA(minutes)) << minutes;
        EXPECT_EQ(b, ConstCharWeeklyRotationB(minutes)) << minutes;
        ++lines;
    }
    EXPECT_GT(lines, 40u);
    // The edge cases: the first minute, a week later, nine weeks later A starts over.
    EXPECT_EQ(12u, ConstCharWeeklyRotationA(222660));
    EXPECT_EQ(28u, ConstCharWeeklyRotationB(222660));
    EXPECT_EQ(130u, ConstCharWeeklyRotationA(222660 + 10080));
    EXPECT_EQ(9u, ConstCharWeeklyRotationB(222660 + 10080));
    EXPECT_EQ(12u, ConstCharWeeklyRotationA(222660 + 9 * 10080));
}

TEST(ConstManifest, TheRealmsSets) {
    unsigned count = 0;
    const uint32_t * ids = ConstManifestGet(0, &count);
    ASSERT_TRUE(ids);
    EXPECT_NE(ids + count, std::find(ids, ids + count, CONST_GAMEDATA_FILE_ID));
    // The composite data file, which needs the files characters are composed of: a fresh
    // install's select screen and game view would leave out every part not yet stored.
    EXPECT_NE(ids + count, std::find(ids, ids + count, COMPOSITE_DATA_FILE_ID));
    // The start menu's and the weapon bar's art, which the HUD loads as it is made: a
    // file still missing then draws as the placeholder.
    for (uint32_t art : { 143780u, 143778u, 143781u, 144758u, 143032u })
        EXPECT_NE(ids + count, std::find(ids, ids + count, art)) << art;
    // The compass's rose layers and map fallback, which it loads as the HUD makes it: a
    // layer still missing then leaves the rose a black square.
    for (uint32_t art : { 143016u, 143015u, 143017u, 9153u })
        EXPECT_NE(ids + count, std::find(ids, ids + count, art)) << art;
    // The skill images' frames atlas and empty icon, which their class loads once: a
    // frames atlas still missing then leaves every skill bar slot unframed for good.
    for (uint32_t art : { 265556u, 265559u })
        EXPECT_NE(ids + count, std::find(ids, ids + count, art)) << art;
    // The NPC dialog's reply icons, which the reply class loads once as it registers: an
    // icon file still missing then leaves every reply without its icon for good.
    for (uint32_t art : { 144536u, 144537u })
        EXPECT_NE(ids + count, std::find(ids, ids + count, art)) << art;
    // The dropped item's sparkle and its texture, made as the item shows: a model file
    // still missing then is taken for a broken one and never drawn.
    for (uint32_t file : { 23098u, 0x7240u })
        EXPECT_NE(ids + count, std::find(ids, ids + count, file)) << file;
    // The party windows' image buttons and their highlight, each cut once as its class
    // registers: missing then, the invite button is never drawn.
    for (uint32_t art : { 301079u, 293027u, 93156u, 229442u, 293022u, 152636u })
        EXPECT_NE(ids + count, std::find(ids, ids + count, art)) << art;
    // The small button's sheet, cut once as its class registers: missing then, the
    // guild roster's rows never show their menu buttons.
    EXPECT_NE(ids + count, std::find(ids, ids + count, 151338u));
    // The party search's relation icons, the battle guide's icons, the observer's party
    // buttons and the tournament filter face's icons, cut once as their classes
    // register: missing then (they were served only), the battle guide's entries never
    // showed their icons.
    for (uint32_t art : { 265576u, 283989u, 158269u, 283990u })
        EXPECT_NE(ids + count, std::find(ids, ids + count, art)) << art;
    // The rows' highlights: without them no selected row of a game list ever showed.
    for (uint32_t art : { 122679u, 122681u, 122683u })
        EXPECT_NE(ids + count, std::find(ids, ids + count, art)) << art;
    // The feat board's medals, which the entry and detail classes cut once as they
    // register: missing then, no feat entry or tip ever shows its medal.
    for (uint32_t art : { 134550u, 134551u })
        EXPECT_NE(ids + count, std::find(ids, ids + count, art)) << art;
    // The groups' open/close button, whose images the expand class loads once as it
    // registers: missing then, every group header lacks its button for good.
    EXPECT_NE(ids + count, std::find(ids, ids + count, 193142u));
    // The inventory's art: the storage tabs', visibility choices' and crafting window's
    // material icons and the vendor's bag buttons, cut once as their classes register, and
    // the cells' backgrounds and materials' icons, cut as the first cell is made: missing
    // then, those cells and buttons stay blank for good.
    for (uint32_t art : { 277149u, 157730u, 157732u, 143027u, 157728u, 157726u, 199313u, 116978u })
        EXPECT_NE(ids + count, std::find(ids, ids + count, art)) << art;
    // The tabards' overlay, which the guild roster's cape bakes with: missing then, the
    // cape draws nothing.
    EXPECT_NE(ids + count, std::find(ids, ids + count, 107270u));
    // The build templates' storage menu entries' backs and icons and the template list's
    // entry icons, cut once as their classes register: missing then, blank for good.
    // So are the skill lists' toolbar option icons: without them every toolbar button
    // shows its frame alone.
    for (uint32_t art : { 143040u, 143041u, 143042u, 277156u })
        EXPECT_NE(ids + count, std::find(ids, ids + count, art)) << art;
    // The vendor pages' guild service icons, item-type and profession faces and their
    // check overlay, cut once as their classes register: missing then, blank for good.
    for (uint32_t art : { 151360u, 116980u, 116979u, 116981u })
        EXPECT_NE(ids + count, std::find(ids, ids + count, art)) << art;
    // The doll's background, which each doll loads as it is made, and the slider's and the
    // spinner's art (the scrolling views' bars), cut once as their classes register:
    // missing then, the stylist's dolls stand on black and its slider and bars are unseen.
    // So is the doll icons' selected frame: without it the selected icon shows no frame.
    for (uint32_t art : { 122669u, 122670u, 134729u, 134730u, 134723u, 134725u, 134727u, 257163u })
        EXPECT_NE(ids + count, std::find(ids, ids + count, art)) << art;
    // The item slots' art, which the item image's class cuts once as it registers (the
    // weapon bar makes the first): missing then, no empty cell ever shows its frame.
    for (uint32_t art : { 108152u, 108154u, 107278u, 143031u, 337391u, 257172u, 257163u })
        EXPECT_NE(ids + count, std::find(ids, ids + count, art)) << art;
    // The material effects file, which the interface reads once as it starts: without it
    // a hovered agent's model draws as a wireframe.
    EXPECT_NE(ids + count, std::find(ids, ids + count, 206255u));
    EXPECT_TRUE(ConstManifestGet(2, &count));
    EXPECT_EQ(0x20002u, ConstManifestGetStamp());
}

// The accessors' bounds are the callers' obligations; each failure names its bound.
TEST(ConstTablesDeathTest, IndexesPastTheTablesAssert) {
    EXPECT_EQ(MISSIONS, ConstMissionGetClientData(876).successor);
    static const uint32_t s_bar[CONST_SKILL_BAR_SLOTS] = { 0, 0, 0, 0, 0, SKILLS, 0, 0 };
    typedef void (* Call) ();
    static const struct { Call call; const char * text; } s_cases[] = {
        { [] { ConstMissionGetClientData(877); }, "index < arrsize\\(s_missionClientData\\)" },
        { [] { ConstSkillGetData(SKILLS); }, "index < arrsize\\(s_skill\\)" },
        { [] { ConstSkillGetBarConflicts(1, 0, s_bar); }, "hotkeySkills\\[hotkey\\] < arrsize\\(s_skill\\)" },
        { [] { ConstWorldMapGetChunkFile(0, 16, 0); }, "chunk.x < worldData.chunkCX" },
        { [] { ConstWorldMapGetParchmentFile(0, 0, 8); }, "parchment.y < worldData.parchmentCY" },
        { [] { ConstFeatGetData(CONST_FEATS); }, "index < arrsize\\(s_featData\\)" },
        { [] { ConstTournamentGetTicketText(CONST_TICKETS); }, "ticketType < arrsize\\(s_ticketName\\)" },
        { [] { unsigned count; ConstManifestGet(3, &count); }, "No valid case for switch variable 'manifest'" },
    };
    for (const auto & c : s_cases)
        EXPECT_EXIT(c.call(), ::testing::ExitedWithCode(1), c.text);
}

} // namespace
