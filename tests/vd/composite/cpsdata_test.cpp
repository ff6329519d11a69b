// The composite data file: the writer's variants of each layout rule, the realm's set,
// the load from the archive (a corrupt copy deleted), and a seeded fuzz of the file
// through the parser and the composites built on what it accepts.
#include "cpstest.h"
#include <random>
#include "support/fuzzseed.h"
#include "vd/char/charcli.h"

using namespace cpstest;

namespace {

bool ParseBytes (const std::vector<uint8_t> & bytes) {
    return CompositeDataParse(bytes.data(), (unsigned)bytes.size());
}

// The layout's rules, each on a variant written for it.
TEST(CompositeData, VariantsOfTheLayout) {
    CLogLines log;
    ASSERT_FALSE(ParseBytes(Variant("empty"))) << "an empty file has no race count";
    EXPECT_FALSE(CompositeDataIsLoaded());

    ASSERT_TRUE(ParseBytes(Variant("no_races")));
    unsigned count = 99;
    EXPECT_EQ(0u, CompositeDataGetRaceCount());
    EXPECT_FALSE(CompositeDataGetIds(3, 0, 1, &count));
    EXPECT_EQ(0u, count);
    CompositeDataGetItems(&count);
    EXPECT_EQ(0u, count) << "no records";

    // A word without file bits is a record of its own; bits 10 and 0 take the slot 0
    // file first; three trailing bytes end the file.
    ASSERT_TRUE(ParseBytes(Variant("records")));
    CompositeDataGetItems(&count);
    ASSERT_EQ(3u, count);
    EXPECT_EQ(5u, CompositeWordType(CompositeDataGetItem(1)->word));
    for (uint32_t file : CompositeDataGetItem(1)->file)
        EXPECT_EQ(0u, file);
    const CompositeItemRec & both = *CompositeDataGetItem(2);
    EXPECT_EQ(15u, CompositeWordType(both.word));
    EXPECT_EQ(3u, CompositeWordProfession(both.word));
    EXPECT_EQ(600u, both.file[0]);
    EXPECT_EQ(601u, both.file[10]);
    EXPECT_FALSE(CompositeDataIsKnown(0)) << "id 0 is never looked up";
    EXPECT_FALSE(CompositeDataIsKnown(3));

    for (const char * cut : { "cut_list", "cut_file" }) {
        EXPECT_FALSE(ParseBytes(Variant(cut))) << cut;
        EXPECT_FALSE(CompositeDataIsLoaded()) << cut;
        CompositeDataGetItems(&count);
        EXPECT_EQ(0u, count) << "nothing stays of a corrupt file";
    }

    // Reserved file ids leave their slot empty.
    log.Take();
    ASSERT_TRUE(ParseBytes(Variant("reserved")));
    EXPECT_EQ(0u, CompositeDataGetItem(1)->file[1]);
    EXPECT_EQ(7u, CompositeDataGetItem(1)->file[2]);
    EXPECT_TRUE(log.Saw(L"1 file ids with the reserved bit were left out"));
    // A texture whose reduced copy would take the reserved bit is left out too; a
    // geometry of that id has no copy and stays.
    ASSERT_TRUE(ParseBytes(Variant("reserved_copy")));
    EXPECT_EQ(0x7FFFFFFFu, CompositeDataGetItem(1)->file[0]);
    EXPECT_EQ(0u, CompositeDataGetItem(1)->file[1]);
    TArray<uint32_t> files;
    CompositeAddAllManifest(&files);
    EXPECT_EQ(1u, files.Count());
    for (unsigned i = 0; i < files.Count(); ++i)
        EXPECT_FALSE(files[i] & FILE_ID_RESERVED_BIT) << files[i];
    CompositeDataUnload();
}

// An empty list falls back to the race of the profession's campaign; a race past the
// file's count has none.
TEST(CompositeData, AnEmptyListTakesTheCampaignsRace) {
    ASSERT_TRUE(ParseBytes(Variant("fallback")));
    struct Case {
        uint32_t race;
        std::vector<uint16_t> ids;
    } const cases[] = { { 0, { 11, 12 } }, { 1, { 13 } }, { 2, { 11, 12 } }, { 3, {} }, { 200, {} } };
    for (const Case & c : cases) {
        unsigned count = 99;
        const uint16_t * ids = CompositeDataGetIds(3, c.race, 5, &count);
        EXPECT_EQ(c.ids, std::vector<uint16_t>(ids, ids + count)) << "race " << c.race;
    }
    unsigned count = 99;
    EXPECT_FALSE(CompositeDataGetIds(4, 2, 5, &count)) << "nothing in either race";
    EXPECT_EQ(0u, count);
    CompositeDataUnload();
}

TEST(CompositeData, FileFlagsMarkTheTextureSlots) {
    const uint32_t flags[] = { 0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0 };
    for (unsigned slot = 0; slot < COMPOSITE_FILE_SLOTS; ++slot)
        EXPECT_EQ(flags[slot], CompositeDataGetFileFlag(slot)) << slot;
}

TEST(CompositeDataDeathTest, CallersArgumentsAssert) {
    static const struct { void (* call) (); const char * text; } s_cases[] = {
        { [] { unsigned n; CompositeDataGetIds(20, 0, 1, &n); }, "type < COMPOSITE_TYPES" },
        { [] { unsigned n; CompositeDataGetIds(3, 0, 11, &n); }, "profession < COMPOSITE_DATA_PROFESSIONS" },
        { [] { CompositeDataGetItem(0); }, "id != 0" },
        { [] { CompositeDataGetFileFlag(11); }, "file < arrsize\\(s_fileFlags\\)" },
        { [] { wchar_t path[4]; CompositeDataFileIdToPath(0x80000001, path, 4); }, "FILE_ID_RESERVED_BIT" },
    };
    for (const auto & c : s_cases)
        EXPECT_DEATH(c.call(), c.text);
}

// The realm's set as the writer's facts describe it.
class CompositeDataSetTest : public CompositeTest {};

TEST_F(CompositeDataSetTest, TheRealmsSetListsEveryRaceAndProfession) {
    EXPECT_EQ(3u, CompositeDataGetRaceCount());
    for (uint32_t race = 0; race < 3; ++race) {
        for (uint32_t profession = 1; profession < 11; ++profession) {
            unsigned count = 0;
            const uint16_t * skeleton = CompositeDataGetIds(1, race, profession, &count);
            ASSERT_EQ(1u, count);
            EXPECT_EQ(Facts().Number("skeleton", 1, std::to_string(race)), skeleton[0]);
            CompositeDataGetIds(11, race, profession, &count);
            EXPECT_EQ(race == 0 && profession == 1 ? 17u : 4u, count) << race << " " << profession;
        }
        unsigned count = 99;
        EXPECT_FALSE(CompositeDataGetIds(1, race, 0, &count)) << "profession 0 has nothing";
    }
}

// A copy that cannot be read or parsed: false, logged, nothing loaded; a corrupt copy is
// deleted so that the next fetch replaces it.
TEST_F(CompositeDataSetTest, LoadFromTheArchive) {
    CLogLines log;
    const uint32_t spare = 0x7E100;
    EXPECT_FALSE(CompositeDataLoad(spare));
    EXPECT_TRUE(log.Saw(L"Failed to open composite data file"));
    Store(spare, Variant("cut_list"));
    EXPECT_FALSE(CompositeDataLoad(spare));
    EXPECT_TRUE(log.Saw(L"(corrupt): deleted"));
    EXPECT_FALSE(FileExists(nullptr, spare, 0));
    EXPECT_FALSE(CompositeDataIsLoaded());
    EXPECT_TRUE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID));
}

// Bytes cut at every length, flipped and made up: the parser accepts or refuses them,
// and composites built on what it accepts never fail an assertion.
TEST_F(CompositeDataSetTest, SeededFuzzOfTheDataFile) {
    const std::vector<uint8_t> file = Read(L"13290.bin");
    ASSERT_GT(file.size(), 1000u);
    const unsigned seed = FuzzSeed();
    SCOPED_TRACE("VD_FUZZ_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    unsigned accepted = 0, built = 0;
    const auto exercise = [&] (const std::vector<uint8_t> & bytes, bool build) {
        if (!ParseBytes(bytes))
            return;
        ++accepted;
        unsigned count = 0;
        for (uint32_t race = 0; race < 4; ++race)
            for (uint32_t profession = 0; profession < 11; ++profession)
                for (uint32_t type = 0; type < 20; ++type)
                    CompositeDataGetIds(type, race, profession, &count);
        const CompositeItemRec * records = CompositeDataGetItems(&count);
        TArray<uint32_t> files;
        CompositeAddAllManifest(&files);
        for (unsigned id = 1; id < count && id < 64; ++id) {
            CompositeGetType(id);
            CompositeIsItem(id);
            (void)records;
        }
        if (!build)
            return;
        ++built;
        const uint32_t appearance = rng();
        HModel model = nullptr;
        HCompositePlayer composite = CompositePlayerCreate(0, rng() % 2, appearance, { 0, 0, 0 }, &model, nullptr);
        CompositeSetItem(composite, 1 + rng() % 300, rng() & 0xFFFF, rng() % 4);
        CompositeSetAppearance(composite, appearance ^ (1u << (rng() % 32)), nullptr);
        CompositePollPending();
        CompositePollPending();
        HandleClose((HHandle)model);
        HandleClose((HHandle)composite);
    };
    // Every cut of the lists and the first records, then a stride through the rest.
    for (size_t cut = 0; cut < file.size(); cut += cut < 4096 ? 1 : 97)
        exercise(std::vector<uint8_t>(file.begin(), file.begin() + cut), cut % 401 == 0);
    for (unsigned round = 0; round < 600; ++round) {
        std::vector<uint8_t> bytes = file;
        for (unsigned flips = 1 + rng() % 8; flips--;)
            bytes[rng() % bytes.size()] ^= (uint8_t)(1u << (rng() % 8));
        exercise(bytes, round % 20 == 0);
    }
    for (unsigned round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes(rng() % 3000);
        for (uint8_t & b : bytes)
            b = (uint8_t)rng();
        if (!bytes.empty() && round % 2)
            bytes[0] = (uint8_t)(rng() % 4);         // few races: the records get read
        exercise(bytes, round % 10 == 0);
    }
    printf("%u of the fuzzed files accepted, composites built on %u\n", accepted, built);
    EXPECT_GT(accepted, 0u);
    // The refetch path: a damaged copy in the archive is refused and deleted.
    std::vector<uint8_t> damaged(file.begin(), file.begin() + 1 + rng() % 2000);
    const uint32_t spare = 0x7E101;
    Store(spare, damaged);
    EXPECT_FALSE(CompositeDataLoad(spare));
    EXPECT_FALSE(FileExists(nullptr, spare, 0));
    ASSERT_TRUE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID));
}

} // namespace
