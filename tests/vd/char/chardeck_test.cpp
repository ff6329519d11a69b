// Sealed decks: the seeded generator's relation to the textbook one, the deck's shape per
// profession, the realm's own Python draw (decks.txt) matched deck for deck, membership
// agreeing with the whole deck, and the loader's checks of the pools.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include "base/rtl/random.h"
#include "vd/const/constdeck.h"
#include "vd/const/constgamedata.h"
#include "vd/const/constskill.h"
#include "vd/char/gamedatafile.h"
#include "support/loglines.h"

namespace {

// Draws sealed decks from fixed seeds and compares them with independent sources: the standard
// library's generator, hand-written shapes, a file of recorded draws and the raw bytes of the game
// data. Deck copies one generated deck into a vector so that tests can compare, sort and slice it.
// A deck lists its base and common skills first and its elites last, and several checks split it
// on that order. The fixture's tests read the pools from the loaded game data, and the refusal
// test edits copies of that data to show that a failed load leaves the earlier pools in use.
std::vector<uint32_t> Deck (uint32_t seed, unsigned size, uint32_t profession, bool noElites = false) {
    TArray<uint32_t> out(64);
    ConstSealedDeckGenerate(&out, seed, size, profession, noElites);
    return std::vector<uint32_t>(out.Ptr(), out.Ptr() + out.Count());
}

// The deck generator draws from CRandom: the textbook minimal-standard step (what
// std::minstd_rand computes), except that a step whose Schrage intermediate is negative
// comes out one higher, as the stored sequences were made.
TEST(SealedDeck, CRandomIsTheMinimalStandardStepSaveItsCorrection) {
    std::mt19937 pick(7);
    unsigned corrected = 0;
    for (unsigned i = 0; i < 200000; ++i) {
        // State 0 is left out because a multiplicative step would stay there for good, and 2^31 -
        // 1 because it is the modulus.
        const uint32_t state = 1 + pick() % 0x7FFFFFFE;        // 1 .. 2^31 - 2
        CRandom ours(state);
        std::minstd_rand textbook(state);
        // The modulus 2^31 - 1 is 48271 * 44488 + 3399, so this difference is the product modulo
        // it, short of one modulus when negative. State 44488 gives -3399: the textbook result is
        // 2147480248 and CRandom's is 2147480249.
        const int64_t schrage = 48271ll * (state % 44488) - 3399ll * (state / 44488);
        const uint32_t expected = (uint32_t)textbook() + (schrage < 0 ? 1 : 0);
        corrected += schrage < 0;
        ASSERT_EQ(expected, ours.Get()) << "state " << state;
    }
    EXPECT_GT(corrected, 0u);
    // A whole sequence follows the textbook one up to its first corrected step.
    CRandom ours(1);
    std::minstd_rand textbook(1);
    uint32_t state = 1;
    unsigned same = 0;
    // The condition tests the state about to be stepped, so the loop stops just before the first
    // corrected draw. From seed 1 that is the fifth, where the textbook gives 2078669041 and
    // CRandom one more.
    while (48271ll * (state % 44488) >= 3399ll * (state / 44488)) {
        state = ours.Get();
        ASSERT_EQ((uint32_t)textbook(), state) << "draw " << same;
        ++same;
    }
    EXPECT_EQ((uint32_t)textbook() + 1, ours.Get());
    EXPECT_EQ(4u, same);
}

class SealedDeckTest : public GameDataFixture {};

TEST_F(SealedDeckTest, ShapePerProfession) {
    static const uint32_t s_order[] = { 7, 5, 4, 6, 3, 1, 2, 10, 8, 9 };
    // Rows are in profession order and are looked up with p - 1, unlike s_order. The base skills
    // must open the deck, in this order.
    static const struct Row { uint32_t profession; unsigned size20; std::vector<uint32_t> base; } s_rows[] = {
        { 1, 20, { 1 } }, { 2, 23, { 446, 3068 } }, { 3, 20, {} }, { 4, 25, { 115 } }, { 5, 25, { 40 } },
        { 6, 25, { 180 } }, { 7, 20, { 814 } }, { 8, 20, {} }, { 9, 20, { 1584 } }, { 10, 20, { 1506 } },
    };
    for (uint32_t seed : { 1u, 99u, 0xDEADBEEFu }) {
        SCOPED_TRACE(seed);
        const std::vector<uint32_t> all = Deck(seed, 20, CONST_SEALED_DECK_ALL);
        // The ten sizes above add up to 218; the last two entries, 0 and 2, are the deck of
        // profession 0.
        ASSERT_EQ(220u, all.size());
        EXPECT_EQ(0u, all[218]);
        EXPECT_EQ(2u, all[219]);
        // The whole deck is the professions' decks in the processing order.
        std::vector<uint32_t> joined;
        for (uint32_t p : s_order) {
            const Row & row = s_rows[p - 1];
            const std::vector<uint32_t> deck = Deck(seed, 20, p);
            EXPECT_EQ(row.size20, deck.size()) << "profession " << p;
            EXPECT_TRUE(std::equal(row.base.begin(), row.base.end(), deck.begin())) << "profession " << p;
            EXPECT_EQ(ConstSealedDeckGetEliteCount(20, p), deck.size() - Deck(seed, 20, p, true).size());
            // Sorting a copy brings equal ids together for adjacent_find while deck keeps the
            // drawn order, which the joined comparison needs.
            std::vector<uint32_t> sorted = deck;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(sorted.end(), std::adjacent_find(sorted.begin(), sorted.end())) << "a repeat, profession " << p;
            joined.insert(joined.end(), deck.begin(), deck.end());
            // Size 12: 9 common with the base skills, 3 elite.
            EXPECT_EQ(12u, Deck(seed, 12, p).size()) << "profession " << p;
            EXPECT_EQ(9u, Deck(seed, 12, p, true).size()) << "profession " << p;
        }
        EXPECT_TRUE(std::equal(joined.begin(), joined.end(), all.begin()));
        // Ten decks of 12 plus the two entries of profession 0.
        EXPECT_EQ(122u, Deck(seed, 12, CONST_SEALED_DECK_ALL).size());
    }
    EXPECT_EQ(std::vector<uint32_t>({ 0, 2 }), Deck(5, 20, 0));
    EXPECT_EQ(17u, ConstSealedDeckGetCommonCount(20, 1));
    EXPECT_EQ(4u, ConstSealedDeckGetEliteCount(20, 8));
    EXPECT_EQ(30u, ConstSealedDeckGetCommonCount(40, 3));
    EXPECT_EQ(10u, ConstSealedDeckGetEliteCount(40, 3));
}

TEST_F(SealedDeckTest, SeedZeroGeneratesNothingAndAcceptsAll) {
    EXPECT_TRUE(Deck(0, 20, CONST_SEALED_DECK_ALL).empty());
    // 3421 is the last id in the skill table. The elite flag alternates with the profession, so
    // seed 0 is seen to accept both kinds.
    for (uint32_t skill : { 0u, 1u, 1700u, 3421u })
        for (uint32_t p = 0; p <= 10; ++p)
            EXPECT_TRUE(ConstSealedDeckContains(skill, 0, p, p % 2));
}

// decks.txt: "seed size profession noElites count: skill ...", drawn by the realm.
TEST_F(SealedDeckTest, MatchesTheRealmsDraw) {
    std::ifstream in(FixtureFile("decks.txt"));
    ASSERT_TRUE(in) << FixtureDir();
    std::string line;
    unsigned lines = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        uint32_t seed, size, profession, noElites, count;
        char colon;
        ASSERT_TRUE(fields >> seed >> size >> profession >> noElites >> count >> colon) << line;
        std::vector<uint32_t> expected;
        // The skills run to the end of the line, where extraction fails and ends the loop; the
        // count read before the colon then catches a line that was cut or misread.
        for (uint32_t skill; fields >> skill;)
            expected.push_back(skill);
        ASSERT_EQ(count, expected.size());
        EXPECT_EQ(expected, Deck(seed, size, profession, noElites != 0)) << line.substr(0, line.find(':'));
        ++lines;
    }
    // Without a minimum, an empty or shortened file would pass with little or nothing compared.
    EXPECT_GE(lines, 1000u);
}

// Every skill of every pool, pick list and base: in the deck's common or elite draw
// exactly when membership says so.
TEST_F(SealedDeckTest, ContainsAgreesWithGenerate) {
    for (uint32_t seed : { 1u, 2u, 12345u, 0x80000000u, 0xFFFFFFFFu }) {
        SCOPED_TRACE(seed);
        for (uint32_t p = 1; p <= CONST_SEALED_DECK_PROFESSIONS; ++p) {
            const std::vector<uint32_t> withElites = Deck(seed, 20, p);
            const std::vector<uint32_t> common = Deck(seed, 20, p, true);
            // Leaving out the elites must not change the common draw, so the shorter deck is a
            // prefix of the longer one and what follows it is the elites.
            const std::vector<uint32_t> elites(withElites.begin() + common.size(), withElites.end());
            std::vector<uint32_t> candidates(common);
            const unsigned row = p - 1;
            const size_t at = RowAt(m_file, CONST_TABLE_SEALED_DECKS, row);
            for (unsigned list = 0; list < CONST_SEALED_DECK_LISTS; ++list) {
                // After the row's first four bytes each list has an offset and a count, four bytes
                // apiece: list 0 has them at 4 and 8, list 2 at 20 and 24. The offset counts words
                // in the shared pool.
                const uint32_t offset = Get32(m_file, at + 4 + 8 * list), count = Get32(m_file, at + 8 + 8 * list);
                ASSERT_EQ(ConstSealedDeckListSize(p, (EConstSealedDeckList)list), count);
                for (uint32_t i = 0; i < count; ++i)
                    candidates.push_back(Get32(m_file, PoolWord(offset + i)));
            }
            for (uint32_t skill : candidates) {
                const bool inCommon = std::count(common.begin(), common.end(), skill) != 0;
                const bool inElite = std::count(elites.begin(), elites.end(), skill) != 0;
                EXPECT_EQ(inCommon, ConstSealedDeckContains(skill, seed, p, false)) << "skill " << skill;
                EXPECT_EQ(inElite, ConstSealedDeckContains(skill, seed, p, true)) << "skill " << skill;
            }
        }
        // Profession 0 has one entry of each kind, 0 as common and 2 as elite. A profession past
        // the last one, 11, contains nothing even with a seed set.
        EXPECT_TRUE(ConstSealedDeckContains(0, seed, 0, false));
        EXPECT_TRUE(ConstSealedDeckContains(2, seed, 0, true));
        EXPECT_FALSE(ConstSealedDeckContains(1, seed, 0, false));
        EXPECT_FALSE(ConstSealedDeckContains(1600, seed, 11, false));
    }
}

TEST_F(SealedDeckTest, PoolsOfTheWrongSizeOrSkillAreRefused) {
    typedef void (* Mutate) (std::vector<uint8_t> & d);
    static const struct Case {
        const char *    what;
        Mutate          mutate;
        const wchar_t * log;
    } s_cases[] = {
        { "short common pool", [] (std::vector<uint8_t> & d) {
              Put32(d, RowAt(d, CONST_TABLE_SEALED_DECKS, 0) + 8, 101); },
          L"table sealed decks, row 0, field common pool (value 101)" },
        { "missing pick", [] (std::vector<uint8_t> & d) {
              // Byte 24 is the count of list 2, the second pick list.
              Put32(d, RowAt(d, CONST_TABLE_SEALED_DECKS, 6) + 24, 4); },
          L"table sealed decks, row 6, field second pick list (value 4)" },
        { "list past the pool", [] (std::vector<uint8_t> & d) {
              // Byte 28 is the offset of list 3, the elite pool; its count is left alone, so it is
              // the position that puts the list out of range.
              Put32(d, RowAt(d, CONST_TABLE_SEALED_DECKS, 9) + 28, 0x7FFFFFF0); },
          L"table sealed decks, row 9, field elite pool" },
    };
    for (const Case & c : s_cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> file = m_file;
        c.mutate(file);
        // The checksum is brought in line with the edited bytes, so that the load gets as far as
        // the pool checks whose log lines are expected below.
        FixCrc(file);
        CLogLines log;
        EXPECT_FALSE(ConstGameDataLoad(file.data(), (unsigned)file.size()));
        EXPECT_TRUE(log.Saw(c.log));
        EXPECT_EQ(220u, Deck(3, 20, CONST_SEALED_DECK_ALL).size());    // the loaded pools stay
    }
    // A skill id past the table in a pool.
    std::vector<uint8_t> file = m_file;
    const size_t at = RowAt(file, CONST_TABLE_SEALED_DECKS, 4);
    // SKILLS is the first id past the table, 3422. It replaces the fourth word of row 4's common
    // pool, so the list sizes stay right and the skill check alone can refuse the file.
    Put32(file, PoolWord(Get32(file, at + 4) + 3), SKILLS);
    FixCrc(file);
    CLogLines log;
    EXPECT_FALSE(ConstGameDataLoad(file.data(), (unsigned)file.size()));
    EXPECT_TRUE(log.Saw(L"table sealed decks, row 4, field common pool (value 3422)"));
}

TEST(SealedDeck, MapSets) {
    // The rows sit on both sides of each edge: 721 to 725 ignore campaigns, while 796 alone and
    // 823 to 836 are sealed deck maps.
    static const struct { uint32_t map; bool sealed, anyCampaign; } s_cases[] = {
        { 720, false, false }, { 721, false, true }, { 725, false, true }, { 726, false, false },
        { 795, false, false }, { 796, true, false }, { 797, false, false }, { 822, false, false },
        { 823, true, false }, { 836, true, false }, { 837, false, false }, { 877, false, false },
    };
    for (const auto & c : s_cases) {
        EXPECT_EQ(c.sealed, ConstMapIsSealedDeck(c.map)) << c.map;
        EXPECT_EQ(c.anyCampaign, ConstMapIgnoresCampaigns(c.map)) << c.map;
    }
}

} // namespace
