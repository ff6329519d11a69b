// The game-data file: the realm's fixture loads and the accessors answer it; every kind of
// fault is refused with its table, row and field, leaving the tables as they were; and
// mutated files never get past the checks into a bad table.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>
#include "base/rtl/crc.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "engine/text/text.h"
#include "vd/const/constcredits.h"
#include "vd/const/constdeck.h"
#include "vd/const/consteffect.h"
#include "vd/const/consteula.h"
#include "vd/const/constgamedata.h"
#include "vd/const/constguild.h"
#include "vd/const/conststore.h"
#include "vd/const/constmission.h"
#include "vd/const/constskill.h"
#include "support/fuzzseed.h"
#include "vd/char/gamedatafile.h"
#include "support/loglines.h"

namespace {

// Byte offsets of skill row fields (index included).
const size_t SKILL_ID = 4, SKILL_FLAGS = 20, SKILL_ENERGY = 56, SKILL_SACRIFICE = 57, SKILL_NAME = 148;
// The row's own index takes the first 4 bytes and four 32-bit fields come before the flags, which
// puts them at byte 20 of the row.
const size_t MISSION_FLAGS = 4 + 4 * 4;

// The tests read the accessors without loading anything first, so the base fixture must have
// loaded m_file before a test body runs. Tests that change the bytes work on a copy and keep
// m_file as the good file.
class GameDataTest : public GameDataFixture {
protected:
    // The fixture's values that every refused file must leave in place.
    static void ExpectFixture () {
        // These values come from three different tables, and the last also needs its list in the
        // pool, so a refused load that had already replaced one of them would show here.
        EXPECT_EQ(1u, ConstSkillGetData(13).profession);
        EXPECT_EQ(691u, ConstMissionGetClientData(100).nameText);
        uint32_t count = 0;
        EXPECT_TRUE(ConstMissionGetWorldMissions(0, &count));
        EXPECT_EQ(362u, count);
    }
};

TEST_F(GameDataTest, AccessorsAnswerTheFixture) {
    // Skills: the fixture's rule skills and one per profession.
    const ConstSkill & elite = ConstSkillGetData(1);
    // An elite skill is looked up by its id, and the row repeats that id. The loader refuses a row
    // whose stored id differs from its index.
    EXPECT_EQ(1u, elite.skillId);
    EXPECT_EQ(SKILLFLAG_ELITE, elite.flags);
    EXPECT_EQ(17u, elite.attribute);
    EXPECT_EQ(0x600001u, elite.icon);
    EXPECT_EQ(0x601001u, elite.regionalIcon);
    EXPECT_EQ(10001u, elite.nameText);
    EXPECT_FLOAT_EQ(1.5f, elite.activation);
    // Rows 10 and 11 are the ones the fault cases spoil later: an upkeep skill must not also
    // sacrifice health, and an adrenaline skill must not also cost energy.
    EXPECT_EQ(CONST_SKILL_UPKEEP, ConstSkillGetData(10).thirdValue[0]);
    EXPECT_EQ(100u, ConstSkillGetData(11).adrenaline);
    EXPECT_EQ(31u, ConstSkillGetData(30).linkedSkill);
    for (uint32_t p = 1; p <= 10; ++p)
        EXPECT_EQ(p, ConstSkillGetData(12 + p).profession);
    // Rows the file leaves out are empty rows.
    const ConstSkill & none = ConstSkillGetData(3000);
    // An empty row still carries its own id. Its linked skill is SKILLS, one past the last valid
    // id, which stands for no link, so code must compare with it before using the value as an
    // index.
    EXPECT_EQ(3000u, none.skillId);
    EXPECT_EQ(SKILLS, none.linkedSkill);
    EXPECT_EQ(TEXT_ID_NONE, none.nameText);
    EXPECT_EQ(40000u, ConstAttribGetNameText(0));
    EXPECT_EQ(41050u, ConstAttribGetDescText(50));

    // Maps.
    const ConstMissionClientData & map = ConstMissionGetClientData(100);
    EXPECT_EQ(3u, map.region);
    EXPECT_EQ(CONST_MISSION_SHOW_SUCCESSOR, map.flags);
    // The flag that shows a successor is valid only together with a real map number, here 130.
    EXPECT_EQ(130u, map.successor);
    EXPECT_EQ(0x7200u, ConstMissionGetClientData(30).pictureFileId);
    EXPECT_EQ(21u, ConstMissionGetClientData(41).mapType);
    // Map 876 is the last row, and its successor is MISSIONS (877), the value for no successor.
    // Like the empty skill link, it is not a valid index.
    EXPECT_EQ(MISSIONS, ConstMissionGetClientData(876).successor);
    EXPECT_EQ(TEXT_ID_NONE, ConstMissionGetClientData(876).nameText);
    EXPECT_EQ(CONST_MISSION_NO_QUEST, ConstMissionGetClientData(876).questId);

    // Chapters: 4 and 5 without maps; their lists point into the pool.
    EXPECT_EQ(12u, ConstMissionGetChapterData(0).homeMap);
    EXPECT_EQ(1u, ConstMissionGetChapterData(0).count);
    ASSERT_EQ(4u, ConstMissionGetChapterData(3).count);
    EXPECT_EQ(12u, ConstMissionGetChapterData(3).list[0]);
    // A chapter without maps holds MISSIONS in its map fields, not 0, because 0 would read as a
    // map number.
    EXPECT_EQ(MISSIONS, ConstMissionGetChapterData(4).homeMap);
    EXPECT_EQ(MISSIONS, ConstMissionGetChapterData(5).maps[1]);
    EXPECT_EQ(2067u, ConstChapterGetNameText(0));
    EXPECT_EQ(2085u, ConstChapterGetListText(5));
    EXPECT_EQ(2092u, ConstChapterGetMessageText(2));
    // Each world lists its own maps first (worlds 4 and 5 have none).
    static const uint32_t s_counts[] = { 362, 15, 168, 183, 123, 24 };
    static const uint32_t s_first[] = { 148, 12, 60, 55, 4, 5 };
    // The expected count and first map are paired by world number, so a list that points to the
    // wrong place in the pool fails even when its length is right.
    for (uint32_t w = 0; w < 6; ++w) {
        uint32_t count = 0;
        const uint32_t * maps = ConstMissionGetWorldMissions(w, &count);
        EXPECT_EQ(s_counts[w], count);
        // This one is fatal because the next line reads the first element.
        ASSERT_TRUE(maps);
        EXPECT_EQ(s_first[w], maps[0]);
    }

    // Worlds and tiles: world 0's chunk (15, 31) is entry 511; every seventh tile is missing;
    // worlds 7 and 8 have none, and a world the file gave no tiles has none either.
    EXPECT_EQ(16u, ConstWorldGetData(0).chunkCX);
    // World positions may be negative, so the field has to be read as signed.
    EXPECT_EQ(-200, ConstWorldGetData(2).x);
    EXPECT_EQ(1280u, ConstWorldGetData(8).height);
    EXPECT_EQ(ConstWorldGetData(3).x, ConstWorldGetData(8).x);
    wchar_t expected[FILE_ID_MAX_PATH];
    // Chunks are stored row by row: with 16 chunks across, (15, 31) is 31 * 16 + 15 = 511. The
    // accessor returns a path, so the expected file id is turned into one before comparing.
    FileIdToPath(0x500000 + 511, expected);
    ASSERT_TRUE(ConstWorldMapGetChunkFile(0, 15, 31));
    EXPECT_STREQ(expected, ConstWorldMapGetChunkFile(0, 15, 31));
    // Entry 6 is the seventh tile and so a missing one. The accessor answers null for it, and
    // callers must expect that inside the grid too.
    EXPECT_FALSE(ConstWorldMapGetChunkFile(0, 6, 0));
    FileIdToPath(0x511000 + 1, expected);
    EXPECT_STREQ(expected, ConstWorldMapGetParchmentFile(1, 0, 1));
    // The satellite grid has its own width: entry 7 for (1, 3) means two tiles across, 3 * 2 + 1.
    FileIdToPath(0x502000 + 7, expected);
    EXPECT_STREQ(expected, ConstWorldMapGetSatelliteFile(0, 1, 3));
    EXPECT_FALSE(ConstWorldMapGetChunkFile(7, 0, 0));
    EXPECT_FALSE(ConstWorldMapGetSatelliteFile(8, 0, 0));
    EXPECT_FALSE(ConstWorldMapGetChunkFile(3, 0, 0));

    // Titles, feats, observer and tournament texts.
    EXPECT_EQ(47u, ConstTitleGetClientData(47).title);
    EXPECT_EQ(50047u, ConstTitleGetClientData(47).nameText);
    EXPECT_EQ(3u, ConstFeatGetData(0).map);
    // Feat 0 has no name but still has a list size of 10. That size stays after an unload, and a
    // file that puts 50 there is refused.
    EXPECT_EQ(TEXT_ID_NONE, ConstFeatGetData(0).nameText);
    EXPECT_EQ(10u, ConstFeatGetData(0).listSize);
    EXPECT_EQ(51012u, ConstFeatGetData(12).nameText);
    EXPECT_EQ(52009u, ConstObserveGetCategoryText(9));
    // The numbering has a gap: 24 and 101 have texts, while 25 and 99 have none. Zero and numbers
    // far beyond the table also answer TEXT_ID_NONE instead of reading outside it.
    EXPECT_EQ(TEXT_ID_NONE, ConstTournamentGetText(25));
    EXPECT_EQ(TEXT_ID_NONE, ConstTournamentGetText(99));
    EXPECT_EQ(TEXT_ID_NONE, ConstTournamentGetText(0));
    EXPECT_EQ(TEXT_ID_NONE, ConstTournamentGetText(5000));
    EXPECT_EQ(53024u, ConstTournamentGetText(24));
    EXPECT_EQ(53101u, ConstTournamentGetText(101));
    EXPECT_EQ(54031u, ConstTournamentGetTicketText(31));
    // A format's name: its kind's text with the two numbers; another kind the default text.
    // Coded strings are built in the thread's property context.
    PropContext * context = PropContextCreate(0);
    PropContextSet(context);
    static const struct { ConstTournamentFormat format; TextId text; } s_formats[] = {
        { { 0, 8, 16 }, 55000 }, { { 4, 2, 3 }, 55004 }, { { 5, 1, 1 }, 55005 }, { { 77, 4, 9 }, 55005 },
    };
    // Kind 77 is unknown and must give the same text as kind 5, 55005, while still carrying its
    // own two numbers, 4 and 9.
    for (const auto & f : s_formats) {
        const std::wstring name = ConstTournamentFormatName(f.format);
        EXPECT_EQ(std::wstring(TextEncode(f.text, TEXT_PARAM_NUM_FIRST, f.format.first, TEXT_PARAM_NUM_FIRST + 1,
            f.format.second, 0)), name) << f.format.kind;
    }
    // The context is taken off the thread before it is destroyed, so that the thread is not left
    // with a pointer to a dead one.
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

// Unloading puts the empty rows back.
TEST_F(GameDataTest, UnloadGivesTheEmptyRows) {
    ConstGameDataUnload();
    EXPECT_EQ(0u, ConstSkillGetData(13).profession);
    EXPECT_EQ(TEXT_ID_NONE, ConstMissionGetClientData(100).nameText);
    // Starting at 7 proves that the call itself writes the zero, so a caller's loop over the count
    // does nothing when there is no list.
    uint32_t count = 7;
    EXPECT_FALSE(ConstMissionGetWorldMissions(0, &count));
    EXPECT_EQ(0u, count);
    // World sizes and the first feat's list size are the same without a file, unlike the skills,
    // maps and tiles around them.
    EXPECT_EQ(16u, ConstWorldGetData(0).chunkCX);
    EXPECT_FALSE(ConstWorldMapGetChunkFile(0, 0, 0));
    EXPECT_EQ(10u, ConstFeatGetData(0).listSize);
}

// Worlds 7 and 8 are worlds 0 and 3 again, whether the file repeats their rows or leaves
// them out.
TEST_F(GameDataTest, WorldsSevenAndEightRepeatZeroAndThree) {
    std::vector<uint8_t> file = m_file;
    // A directory entry is four 32-bit words: the table id, then the row count at +4, the bytes of
    // one row at +8 and the offset of the rows at +12. The edits in this file rely on that layout.
    const size_t worlds = DirEntry(file, 7);
    ASSERT_EQ(9u, Get32(file, worlds + 4));
    for (unsigned drop = 0; drop <= 2; ++drop) {
        SCOPED_TRACE(drop);
        // Lowering the count cuts rows from the end without moving any bytes. With drop 1 world 8
        // has no row; with drop 2 worlds 7 and 8 have none, and the loader must fill both in.
        Put32(file, worlds + 4, 9 - drop);      // the last rows (7, then 8) left out
        // The CRC has to be mended after the last edit, otherwise the load would stop there and
        // the rows would not be examined.
        FixCrc(file);
        ASSERT_TRUE(ConstGameDataLoad(file.data(), (unsigned)file.size()));
        for (uint32_t w : { 7u, 8u }) {
            const ConstWorldData & world = ConstWorldGetData(w), & same = ConstWorldGetData(w == 7 ? 0 : 3);
            EXPECT_EQ(same.value, world.value) << w;
            EXPECT_EQ(same.x, world.x) << w;
            EXPECT_EQ(same.y, world.y) << w;
            EXPECT_EQ(same.width, world.width) << w;
        }
        // If worlds 0 and 3 had the same value, the loop above could not tell a copy of the wrong
        // world from the right one.
        EXPECT_NE(ConstWorldGetData(0).value, ConstWorldGetData(3).value);
    }
}

// Each fault refuses the whole file, says where, and changes nothing.
TEST_F(GameDataTest, FaultsAreRefusedWithTheirPlace) {
    typedef void (* Mutate) (std::vector<uint8_t> & d);
    // Each case makes one edit and names the message it must cause. The row in a message is the
    // index written in the row, not its position: putting 877 into the index of mission row 130 is
    // reported as row 877.
    static const struct Case {
        const char * what;
        Mutate       mutate;
        // False for faults reported ahead of a CRC mismatch, and for the CRC case itself. The
        // others need a mended CRC, or that mismatch would be reported instead of the fault under
        // test.
        bool         fixCrc;
        // Part of the expected log line. Matching it keeps a case from passing because the file
        // was refused for some other reason.
        const wchar_t * log;
    } s_cases[] = {
        { "magic", [] (std::vector<uint8_t> & d) { d[0] = 'X'; }, false, L"not a game-data file" },
        { "short", [] (std::vector<uint8_t> & d) { d.resize(12); }, false, L"not a game-data file" },
        { "version", [] (std::vector<uint8_t> & d) { Put32(d, 4, 2); }, false, L"version (2)" },
        { "crc", [] (std::vector<uint8_t> & d) { d[d.size() - 1] ^= 1; }, false, L"CRC" },
        { "table count", [] (std::vector<uint8_t> & d) { Put32(d, 12, 99); }, true, L"table count (99)" },
        { "unknown table", [] (std::vector<uint8_t> & d) { Put32(d, DirEntry(d, 14), 99); }, true, L"table id (99)" },
        { "twice", [] (std::vector<uint8_t> & d) { Put32(d, DirEntry(d, 2), 1); }, true, L"table id (1)" },
        { "row bytes", [] (std::vector<uint8_t> & d) { Put32(d, DirEntry(d, 1) + 8, 159); }, true, L"skills (159)" },
        { "rows", [] (std::vector<uint8_t> & d) { Put32(d, DirEntry(d, 2) + 4, 52); }, true, L"attributes (52)" },
        { "past the end", [] (std::vector<uint8_t> & d) { Put32(d, DirEntry(d, 1) + 12, (uint32_t)d.size()); }, true,
          L"refused: skills" },
        { "truncated", [] (std::vector<uint8_t> & d) { d.pop_back(); }, true, L"Game data refused: " },
        { "skill id", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, 1, 1) + SKILL_ID, 2); }, true,
          L"table skills, row 1, field skill id (value 2)" },
        { "descending", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, 1, 2), 1); }, true,
          L"table skills, row 1, field index" },
        { "index past the table", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, 3, 130), 877); }, true,
          L"table missions, row 877, field index" },
        { "upkeep with sacrifice", [] (std::vector<uint8_t> & d) { d[RowAt(d, 1, 10) + SKILL_SACRIFICE] = 5; }, true,
          L"table skills, row 10, field health sacrifice (value 5)" },
        { "energy with adrenaline", [] (std::vector<uint8_t> & d) { d[RowAt(d, 1, 11) + SKILL_ENERGY] = 5; }, true,
          L"table skills, row 11, field adrenaline (value 100)" },
        { "energy code", [] (std::vector<uint8_t> & d) { d[RowAt(d, 1, 13) + SKILL_ENERGY] = 19; }, true,
          L"table skills, row 13, field energy cost code" },
        { "touch at half range", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, 1, 13) + SKILL_FLAGS, 0xA); }, true,
          L"table skills, row 13, field flags" },
        { "text", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, 1, 14) + SKILL_NAME, 100299); }, true,
          L"table skills, row 14, field name (value 100299)" },
        { "attribute profession", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, 2, 0) + 4, 4); }, true,
          L"table attributes, row 0, field profession" },
        { "successor shown without one",
          [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, 3, 12) + MISSION_FLAGS, CONST_MISSION_SHOW_SUCCESSOR); },
          true, L"table missions, row 12, field successor (value 877)" },
        { "minimum party size", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, 3, 28) + 4 + 4 * 8, 2); }, true,
          L"table missions, row 28, field minimum party size (value 2)" },
        { "chapter 4 with a map", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, 4, 4) + 4, 12); }, true,
          L"table chapters, row 4, field map (value 12)" },
        { "list outside the pool", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, 6, 0) + 4, 0xFFFFFF00); }, true,
          L"table world missions, row 0, field list" },
        { "world mission count", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, 6, 1) + 8, 14); }, true,
          L"table world missions, row 1, field count (value 14)" },
        { "world mission map", [] (std::vector<uint8_t> & d) {
              // Table 0 is the pool of 32-bit words that the lists live in. A row's list field
              // counts words from the start of the pool, so it is multiplied by 4 and added to the
              // pool's byte offset.
              const size_t pool = Get32(d, DirEntry(d, 0) + 12);
              // This overwrites the first map of world 2's list with 877, which equals MISSIONS
              // and so is the lowest number that is not a map.
              Put32(d, pool + 4 * Get32(d, RowAt(d, 6, 2) + 4), 877); }, true,
          L"table world missions, row 2, field map (value 877)" },
        { "world size", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, 7, 0) + 8, 15); }, true,
          L"table worlds, row 0, field chunk cx (value 15)" },
        { "world 7 apart from world 0", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, 7, 7) + 4 + 32, 5); }, true,
          L"table worlds, row 7, field x (value 5)" },
        { "tile count", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, 8, 1) + 8, 31); }, true,
          L"table world tiles, row 1, field chunk files (value 31)" },
        { "tile file", [] (std::vector<uint8_t> & d) {
              const size_t pool = Get32(d, DirEntry(d, 0) + 12);
              // The same walk through the pool reaches world 0's first chunk file. FILE_ID_MAX
              // itself is already outside the accepted file ids.
              Put32(d, pool + 4 * Get32(d, RowAt(d, 8, 0) + 4), FILE_ID_MAX); }, true,
          L"table world tiles, row 0, field chunk files" },
        { "title id", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, 9, 3) + 4, 4); }, true,
          L"table titles, row 3, field title id" },
        { "first feat", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, 10, 0) + 16, 50); }, true,
          L"table feats, row 0, field row" },
        { "feat list size", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, 10, 5) + 16, 20); }, true,
          L"table feats, row 5, field list size (value 20)" },
        { "tournament text without a place", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, 12, 24), 25); }, true,
          L"table tournament texts, row 25, field text" },
    };
    for (const Case & c : s_cases) {
        SCOPED_TRACE(c.what);
        // A new copy for each case keeps one fault from hiding or causing the next.
        std::vector<uint8_t> file = m_file;
        c.mutate(file);
        if (c.fixCrc)
            FixCrc(file);
        // The collector must exist before the load, since the refusal is logged during that call.
        CLogLines log;
        EXPECT_FALSE(ConstGameDataLoad(file.data(), (unsigned)file.size()));
        // The text after the check is built only on failure, so Take does not disturb a passing
        // case. It tells a silent refusal from one with an unexpected message.
        EXPECT_TRUE(log.Saw(c.log)) << (log.Take().empty() ? "nothing logged" : "another reason");
        // Looking after each case, and not once at the end, ties a damaged table to the fault that
        // let it happen.
        ExpectFixture();
    }
    // No data at all is refused in the same way, and the loaded tables stay; it does not act as an
    // unload.
    EXPECT_FALSE(ConstGameDataLoad(nullptr, 0));
    ExpectFixture();
}

// Mutated copies of the fixture (the CRC mended in most, so that the checks behind it are
// reached): none crashes the loader, and whatever is accepted keeps the invariants the
// accessors and the interfaces rely on.
TEST_F(GameDataTest, MutatedFilesNeverBreakTheTables) {
    const unsigned seed = FuzzSeed();
    // The seed is printed because, for one build, it fixes the whole run of edits, so a failing
    // round can be traced back to it.
    std::printf("fuzz seed %u\n", seed);
    std::mt19937 random(seed);
    unsigned accepted = 0;
    for (unsigned round = 0; round < 3000; ++round) {
        std::vector<uint8_t> file = m_file;
        // One to four edits are stacked on the same copy, so faults can also occur together.
        const unsigned edits = 1 + random() % 4;
        for (unsigned e = 0; e < edits; ++e) {
            switch (random() % 4) {
                // Flips a single bit anywhere in the file.
                case 0: file[random() % file.size()] ^= (uint8_t)(1u << random() % 8); break;
                case 1: {
                    // A word of the header and directory: the likeliest to steer the reader.
                    const size_t limit = std::min<size_t>(file.size() - 4, 16 + 16 * 15);
                    static const uint32_t s_values[] = { 0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 160, 877 };
                    Put32(file, random() % limit, s_values[random() % ARRSIZE(s_values)]);
                    break;
                }
                // A random word at any byte offset, aligned or not. The subtraction is unsigned,
                // so it needs a file longer than 4 bytes, which the size test at the end of the
                // loop ensures.
                case 2: Put32(file, random() % (file.size() - 4), random()); break;
                // A cut can leave anything from no bytes to one fewer than before.
                default: file.resize(random() % file.size()); break;
            }
            // Further edits would take a remainder by a size of zero, or let size minus 4 wrap
            // round, so a file cut below 20 bytes gets no more of them.
            if (file.size() < 20)
                break;
        }
        // Seven rounds in eight get a matching CRC; the rest go to the loader as they are. A file
        // too short for the 16-byte header is left alone, as it has no complete header to mend.
        if (random() % 8 && file.size() >= 16)
            FixCrc(file);
        // Refusal is a normal result here. Only accepted files have to meet the conditions below.
        if (!ConstGameDataLoad(file.data(), (unsigned)file.size()))
            continue;
        ++accepted;
        // The loop covers the whole id range and not only the rows in the file, so the empty rows
        // must meet the same conditions.
        for (uint32_t s = 0; s < SKILLS; ++s) {
            const ConstSkill & row = ConstSkillGetData(s);
            ASSERT_EQ(s, row.skillId);
            // The code is used as an index two lines down, so its range has to be settled first.
            // The fatal form stops the test before a bad code is looked up.
            ASSERT_LT(row.energyCode, CONST_SKILL_ENERGY_CODES);
            ASSERT_FALSE(row.thirdValue[0] == CONST_SKILL_UPKEEP && row.healthSacrifice) << s;
            // The row holds a code and not the cost itself, so the cost is looked up. A skill may
            // cost energy or adrenaline, but not both.
            ASSERT_FALSE(*ConstSkillGetEnergy(row.energyCode) > 0 && row.adrenaline) << s;
        }
        for (uint32_t m = 0; m < MISSIONS; ++m) {
            const ConstMissionClientData & row = ConstMissionGetClientData(m);
            // MISSIONS is allowed here as the value for no successor, which is why this is not a
            // strict less-than. The next line forbids it when the successor is to be shown.
            ASSERT_LE(row.successor, MISSIONS);
            ASSERT_TRUE(!(row.flags & CONST_MISSION_SHOW_SUCCESSOR) || row.successor < MISSIONS);
        }
        for (uint32_t w = 0; w < 6; ++w) {
            uint32_t count = 0;
            // A world without a list gives a count of 0, so the pointer, which may then be null,
            // is not read.
            const uint32_t * maps = ConstMissionGetWorldMissions(w, &count);
            for (uint32_t i = 0; i < count; ++i)
                ASSERT_LT(maps[i], MISSIONS);
        }
        for (uint32_t w = 0; w < CONST_WORLDS; ++w) {
            const ConstWorldData & world = ConstWorldGetData(w);
            // Uses the accepted sizes as the bounds, as a map view would, so a grid larger than
            // its tile list would be caught here. Null is fine for a missing tile, but a path must
            // leave room for its terminator.
            for (uint32_t y = 0; y < world.chunkCY; ++y)
                for (uint32_t x = 0; x < world.chunkCX; ++x) {
                    const wchar_t * path = ConstWorldMapGetChunkFile(w, x, y);
                    ASSERT_TRUE(!path || wcslen(path) < FILE_ID_MAX_PATH);
                }
        }
        // The decks draw from whatever pools were accepted (a row the file leaves out stays
        // empty): never more than a whole deck, and skill ids only.
        TArray<uint32_t> deck(256);
        // The changing argument gives each accepted file a different draw, starting from 1 and not
        // 0.
        ConstSealedDeckGenerate(&deck, 1 + round, 20, CONST_SEALED_DECK_ALL, false);
        ASSERT_LE(deck.Count(), 220u);
        for (unsigned i = 0; i < deck.Count(); ++i)
            ASSERT_LT(deck[i], SKILLS);
    }
    // Shows how many rounds got as far as the conditions above; a refused file exercises only the
    // loader.
    std::printf("%u of 3000 mutated files accepted\n", accepted);
    // The fixture again, as the first load gave it.
    ASSERT_TRUE(ConstGameDataLoad(m_file.data(), (unsigned)m_file.size()));
    // The mutated loads replaced the tables for real, so this also proves that a good file fully
    // takes over from whatever was accepted last.
    ExpectFixture();
}

// The tables of guild art, the store, terms, credits and effects: the fixture's rows,
// each fault refused with its place, and mutated rows never leave a table that breaks
// what the walks and the store's categories rely on.
TEST_F(GameDataTest, StoreTermsCreditsAndEffects) {
    // The store: every entry keeps the category of the built-in order; category 0 spans
    // 36 slots and category 1 the 64 after.
    ASSERT_EQ(2u, ConstStoreGetCategoryCount());
    uint32_t first = 0, last = 0;
    ConstStoreGetCategory(0, &first, &last);
    EXPECT_EQ(0u, first);
    // The last slot is inclusive: 0 to 35 makes 36 slots, and 36 to 99 makes 64.
    EXPECT_EQ(35u, last);
    ConstStoreGetCategory(1, &first, &last);
    EXPECT_EQ(36u, first);
    EXPECT_EQ(99u, last);
    // A slot is a place in the display order and not an entry id: slot 0 holds entry 33 and slot
    // 36 holds entry 29. ConstStoreGetIndexed takes the slot, while ConstStoreGetEntry takes the
    // id.
    EXPECT_EQ(33u, ConstStoreGetIndexed(0).entryId);
    EXPECT_EQ(35u, ConstStoreGetIndexed(35).entryId);
    EXPECT_EQ(29u, ConstStoreGetIndexed(36).entryId);
    EXPECT_EQ(99u, ConstStoreGetIndexed(99).entryId);
    for (uint32_t slot = 0; slot < CONST_STORE_ENTRIES; ++slot)
        EXPECT_EQ(slot < 36 ? 0u : 1u, ConstStoreGetIndexed(slot).category) << slot;
    EXPECT_EQ(56042u, ConstStoreGetEntry(42).nameText);
    EXPECT_EQ(1042u, ConstStoreGetEntry(42).value16);

    // Terms: the versions by territory and the realm's terms files.
    static const uint32_t s_versions[] = { 17, 1, 23, 10, 0, 0, 0 };
    // The first four territories have a version and files. The last three keep their rows with
    // version 0 and file 0, so looking them up still works.
    for (unsigned t = 0; t < CONST_EULA_ROWS; ++t) {
        EXPECT_EQ(t, ConstEulaGetRow(t).territory);
        EXPECT_EQ(s_versions[t], ConstEulaGetRow(t).version) << t;
        EXPECT_EQ(t < 4 ? 96400 + t : 0, ConstEulaGetRow(t).files[10]) << t;
    }

    // Credits: each category's rows in table order, then nothing; a category without rows
    // gives nothing at once.
    static const struct { uint32_t category, first, count; } s_credits[] = {
        { 2, 0, 70 }, { 3, 70, 70 }, { 4, 140, 69 }, { 1, 0, 0 }, { 5, 0, 0 },
    };
    for (const auto & c : s_credits) {
        // The cursor must start at 0 and be handed back unchanged between calls, because it holds
        // the walk's place in the table.
        uint32_t cursor = 0, count = 0;
        while (const ConstCredit * row = ConstCreditsGetNext(c.category, &cursor)) {
            EXPECT_EQ(c.category, row->category);
            // The text number gives away the table row: the third credit of category 4 must be
            // 57000 + 140 + 2 = 57142. A skipped or repeated row therefore fails at once.
            EXPECT_EQ(57000 + c.first + count, row->texts[0]) << c.category;
            // The bound turns a walk that would not end into a failure instead of a hang.
            ASSERT_LE(++count, CONST_CREDITS);
        }
        EXPECT_EQ(c.count, count) << c.category;
    }

    // Effects, auras, glows, markers, emblems and capes, with the defaults past the counts.
    EXPECT_EQ(0x7600u + 100, ConstEffectGetRow(100).modelFileId);
    EXPECT_EQ(0u, ConstEffectGetRow(0).modelFileId);
    EXPECT_EQ(5u, ConstEffectGetRow(5).effectId);
    EXPECT_EQ(0x7900u + 43, ConstAuraGetRow(43).modelFileId);
    EXPECT_EQ(0xA040u, ConstGlowGetRow(10).rgb);
    // Each marker has three models, so marker 7 starts at 7 * 3 = 21 and its last model is 2
    // further on.
    EXPECT_EQ(0x7A00u + 21 + 2, ConstNpcMarkerGetRow(7).modelFileIds[2]);
    EXPECT_EQ(0x7B00u + 173, ConstGuildGetEmblem(173));
    // Emblems 0 to 173 are the counted ones, and row 174 holds the default that any larger number,
    // such as 100000, falls back to. Cape shape 9 and cape pattern 32 sit just past their counts
    // in the same way.
    EXPECT_EQ(0x7B00u + 174, ConstGuildGetEmblem(174));
    EXPECT_EQ(ConstGuildGetEmblem(174), ConstGuildGetEmblem(100000));
    EXPECT_EQ(0x7C00u + 2 * 9, ConstGuildGetCapeShape(9).fileIds[0]);
    EXPECT_EQ(ConstGuildGetCapeShape(9).fileIds[1], ConstGuildGetCapeShape(77).fileIds[1]);
    EXPECT_EQ(0x7D00u + 32, ConstGuildGetCapePattern(32));
    EXPECT_EQ(0x7D00u + 31, ConstGuildGetCapePattern(31));

    // Unloaded: no terms, no credits, the store's order kept.
    ConstGameDataUnload();
    EXPECT_EQ(0u, ConstEulaGetRow(0).version);
    EXPECT_EQ(0u, ConstEulaGetRow(0).files[0]);
    uint32_t cursor = 0;
    EXPECT_FALSE(ConstCreditsGetNext(2, &cursor));
    // The order of slots and their categories does not come from the file, so it must outlive the
    // unload while the names fall back to none.
    EXPECT_EQ(1u, ConstStoreGetIndexed(99).category);
    EXPECT_EQ(TEXT_ID_NONE, ConstStoreGetEntry(42).nameText);
    EXPECT_EQ(0u, ConstGuildGetEmblem(3));
}

TEST_F(GameDataTest, StoreTermsCreditsAndEffectsFaults) {
    typedef void (* Mutate) (std::vector<uint8_t> & d);
    // There is no CRC switch in this list, because each fault sits behind the CRC check and needs
    // it mended.
    static const struct Case {
        const char *    what;
        Mutate          mutate;
        const wchar_t * log;
    } s_cases[] = {
        { "store entry id", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, CONST_TABLE_STORE, 7) + 4, 8); },
          L"table store, row 7, field entry id (value 8)" },
        { "store category apart from the order",
          [] (std::vector<uint8_t> & d) { d[RowAt(d, CONST_TABLE_STORE, 33) + 8] = 1; },
          L"table store, row 33, field category (value 1)" },
        { "store name", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, CONST_TABLE_STORE, 0) + 16, 100299); },
          L"table store, row 0, field name (value 100299)" },
        { "terms territory", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, CONST_TABLE_EULA, 2) + 4, 3); },
          L"table terms, row 2, field territory (value 3)" },
        { "terms file", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, CONST_TABLE_EULA, 1) + 12, FILE_ID_MAX); },
          L"table terms, row 1, field file" },
        { "credit category", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, CONST_TABLE_CREDITS, 0) + 4, 1); },
          L"table credits, row 0, field category (value 1)" },
        { "credits out of order", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, CONST_TABLE_CREDITS, 71) + 4, 2); },
          L"table credits, row 71, field category (value 2)" },
        { "credits with a gap", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, CONST_TABLE_CREDITS, 5), 6); },
          L"table credits, row 6, field row (value 6)" },
        { "credit text", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, CONST_TABLE_CREDITS, 9) + 12, 100299); },
          L"table credits, row 9, field text (value 100299)" },
        { "effect id", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, CONST_TABLE_EFFECTS, 100) + 4, 101); },
          L"table effects, row 100, field effect id (value 101)" },
        { "aura model", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, CONST_TABLE_AURAS, 3) + 8, FILE_ID_MAX); },
          L"table auras, row 3, field model" },
        { "glow colour", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, CONST_TABLE_GLOWS, 4) + 8, 0x1000000); },
          L"table glows, row 4, field colour" },
        { "marker model", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, CONST_TABLE_NPC_MARKERS, 2) + 16, ~0u); },
          L"table NPC markers, row 2, field model" },
        { "emblem", [] (std::vector<uint8_t> & d) { Put32(d, RowAt(d, CONST_TABLE_GUILD_EMBLEMS, 12) + 4, ~0u); },
          L"table guild emblems, row 12, field file" },
        { "emblems past the default", [] (std::vector<uint8_t> & d) {
              // The table has room for 174 emblems and one default row, 175 in all, so 176 is the
              // first count to be refused.
              Put32(d, DirEntry(d, CONST_TABLE_GUILD_EMBLEMS) + 4, 176); }, L"guild emblems (176)" },
    };
    for (const Case & c : s_cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> file = m_file;
        c.mutate(file);
        FixCrc(file);
        CLogLines log;
        EXPECT_FALSE(ConstGameDataLoad(file.data(), (unsigned)file.size()));
        EXPECT_TRUE(log.Saw(c.log)) << (log.Take().empty() ? "nothing logged" : "another reason");
        // Terms and credits from the fixture must still answer after each refusal, whichever of
        // these tables had the fault.
        EXPECT_EQ(17u, ConstEulaGetRow(0).version);
        uint32_t cursor = 0;
        EXPECT_TRUE(ConstCreditsGetNext(4, &cursor));
    }
}

// Words of these tables' rows mutated: whatever is accepted keeps the credits ordered
// (every walk ends, in its category) and the store's entries in their categories.
TEST_F(GameDataTest, MutatedStoreAndCreditRowsKeepTheirOrder) {
    const unsigned seed = FuzzSeed();
    std::printf("fuzz seed %u\n", seed);
    std::mt19937 random(seed);
    static const uint32_t s_tables[] = { CONST_TABLE_STORE, CONST_TABLE_EULA, CONST_TABLE_CREDITS, CONST_TABLE_EFFECTS,
                                         CONST_TABLE_GLOWS, CONST_TABLE_GUILD_EMBLEMS };
    static const uint32_t s_values[] = { 0, 1, 2, 3, 4, 5, 0xFF, 100298, 0x7FFFFFFF, 0xFFFFFFFF };
    unsigned accepted = 0;
    for (unsigned round = 0; round < 1500; ++round) {
        std::vector<uint8_t> file = m_file;
        for (unsigned e = 1 + random() % 3; e; --e) {
            // Only row bytes are edited and the directory is left alone, so the counts and offsets
            // read here stay valid however many edits came before.
            const size_t entry = DirEntry(file, s_tables[random() % ARRSIZE(s_tables)]);
            const uint32_t rows = Get32(file, entry + 4), rowBytes = Get32(file, entry + 8);
            // The last term is at most the row size minus 4, so a four-byte write stays inside the
            // chosen row. It need not line up with a field and may straddle two.
            const size_t at = Get32(file, entry + 12) + (random() % rows) * rowBytes + random() % (rowBytes - 3);
            // Half of the edits write a small or limiting value, which is more likely to pass the
            // field checks than random bits; the other half flip one bit. 100298 is one below the
            // text number refused in the fault cases.
            if (random() % 2)
                Put32(file, at, s_values[random() % ARRSIZE(s_values)]);
            else
                file[at] ^= (uint8_t)(1u << random() % 8);
        }
        FixCrc(file);
        if (!ConstGameDataLoad(file.data(), (unsigned)file.size()))
            continue;
        ++accepted;
        // The total runs across all the categories and is not reset, so the walks together may not
        // return more rows than the table holds.
        unsigned total = 0;
        // Categories 0 and 5 are included although the fixture has no credits for 5, so that
        // ending a walk at once is tried as well.
        for (uint32_t category = 0; category <= 5; ++category) {
            uint32_t cursor = 0;
            while (const ConstCredit * row = ConstCreditsGetNext(category, &cursor)) {
                ASSERT_EQ(category, row->category);
                ASSERT_LE(++total, CONST_CREDITS);
            }
        }
        for (uint32_t slot = 0; slot < CONST_STORE_ENTRIES; ++slot)
            ASSERT_EQ(slot < 36 ? 0u : 1u, ConstStoreGetIndexed(slot).category) << slot;
        // The territory must equal the row number even after edits to the terms rows, because
        // callers pick the row by territory.
        for (unsigned t = 0; t < CONST_EULA_ROWS; ++t)
            ASSERT_EQ(t, ConstEulaGetRow(t).territory);
    }
    std::printf("%u of 1500 mutated files accepted\n", accepted);
}

} // namespace
