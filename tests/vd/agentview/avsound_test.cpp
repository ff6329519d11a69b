// The agents' sounds as they go out to the sound system (on the null device, seen through
// the module's trace): the hit table by weapon kind and struck material with the model's
// own sounds for kind 0, the crowd layer once the hit rate is high, the whoosh's and the
// special hit's script values, step keys and the armour steps by sound quality, and the
// model sounds of the model writer's "AgentSounds.mdl".
#include <map>
#include "avtest.h"
#include "base/rtl/random.h"

using namespace avtest;

namespace {

std::vector<AvSoundPlayed> & Plays () {
    static std::vector<AvSoundPlayed> s_plays;
    return s_plays;
}

// A play's path lives only as long as the call: kept as text.
std::vector<std::wstring> & PlayedPaths () {
    static std::vector<std::wstring> s_paths;
    return s_paths;
}

void RecordPlay (const AvSoundPlayed & played) {
    Plays().push_back(played);
    PlayedPaths().push_back(played.path);
}

std::wstring FilePath (uint32_t fileId) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    return path;
}

int ValueOf (const AvSoundPlayed & played, uint32_t key) {
    for (unsigned i = 0; i < played.valueCount; ++i)
        if (played.values[i].key == key)
            return played.values[i].value;
    return -1;
}

class AgentSoundTest : public CAgentViewTest {
protected:
    void SetUp () override {
        CAgentViewTest::SetUp();
        RandSeed(1234, 5678);
        Plays().clear();
        PlayedPaths().clear();
        AvSoundSetTrace(RecordPlay);
        const std::wstring path = modelfiles::Path(L"AgentSounds.mdl");
        m_model = ModelCreate(path.c_str(), { 0, 0, 0 }, MODEL_CREATE_NO_IMPOSTOR, nullptr);
        ASSERT_TRUE(m_model);
        m_quality = SndGetQuality();
    }
    void TearDown () override {
        SndSetQuality(m_quality);
        AvSoundSetTrace(nullptr);
        HandleClose((HHandle)m_model);
        CAgentViewTest::TearDown();
    }
    static std::vector<std::wstring> TakePaths () {
        std::vector<std::wstring> paths;
        paths.swap(PlayedPaths());
        Plays().clear();
        return paths;
    }

    HModel   m_model = nullptr;
    int      m_quality = 0;
    MathVec3 m_at = { 100, 200, -30 };
};

TEST_F(AgentSoundTest, HitsTakeTheTableRowOrTheFallbackAndKindZeroTheModelsOwnSounds) {
    const struct {
        uint32_t kind;
        uint32_t bit;
        bool     ownModel;          // the attacker's model given
        const wchar_t * file;       // null: a table file id
        uint32_t fileId;            // 0: nothing plays
    } rows[] = {
        { 1, 0x1, true, nullptr, 79815 },
        { 2, 0x20, true, nullptr, 111855 },
        { 7, 0x200, true, nullptr, 79085 },
        { 9, 0x4, true, nullptr, 107746 },        // no table row: the kind's fallback
        { 14, 0x100, true, nullptr, 111860 },
        { 15, 0x1, true, nullptr, 0 },            // past the kinds: nothing
        { 0, 0x8, true, nullptr, 78986 },         // the model has nothing for 0x8: row 3
        { 0, 0x1, false, nullptr, 78959 },        // no model: row 3
        { 0, 0x1, true, L"hit", 0 },              // the model's own sounds for 0x1
    };
    for (const auto & row : rows) {
        AvSoundPlayHit(row.ownModel ? m_model : nullptr, row.kind, row.bit, m_at, 0, false, false, false);
        const std::vector<std::wstring> paths = TakePaths();
        if (!row.file && !row.fileId) {
            EXPECT_TRUE(paths.empty()) << row.kind;
            continue;
        }
        ASSERT_EQ(1u, paths.size()) << row.kind << " " << row.bit;
        if (row.file)
            EXPECT_NE(std::wstring::npos, paths[0].find(row.file)) << paths[0];
        else
            EXPECT_EQ(FilePath(row.fileId), paths[0]) << row.kind << " " << row.bit;
    }
}

TEST_F(AgentSoundTest, OneStruckMaterialBitIsChosenEachEquallyLikely) {
    std::map<std::wstring, unsigned> counts;
    const unsigned hits = 3000;
    for (unsigned i = 0; i < hits; ++i) {
        // Far apart on the trigger clock: no crowd layer.
        TriggerUpdate(20);
        AvSoundPlayHit(nullptr, 4, 0x1 | 0x10 | 0x200, m_at, 0, false, false, false);
    }
    for (const std::wstring & path : TakePaths())
        ++counts[path];
    ASSERT_EQ(3u, counts.size());
    for (uint32_t file : { 175238u, 175272u, 175294u })
        EXPECT_NEAR(hits / 3.0, counts[FilePath(file)], hits * 0.05) << file;

    // The kind 0 model's two files for one key, each as likely.
    counts.clear();
    for (unsigned i = 0; i < 400; ++i)
        AvSoundPlayHit(m_model, 0, 0x1, m_at, 0, false, false, false);
    for (const std::wstring & path : TakePaths())
        ++counts[path];
    ASSERT_EQ(2u, counts.size());
    for (const auto & count : counts)
        EXPECT_NEAR(200, count.second, 50) << count.first;
}

TEST_F(AgentSoundTest, TheCrowdLayerJoinsOnlyAfterFifteenHitsInSixSecondsForKindsThatHaveOne) {
    const struct {
        uint32_t kind;
        uint32_t crowd;             // 0: none
    } kinds[] = { { 2, 78952 }, { 3, 78953 }, { 4, 175227 }, { 5, 205545 }, { 7, 35027 }, { 1, 0 }, { 6, 0 } };
    for (const auto & kind : kinds) {
        // Twelve seconds apart: the meter starts over.
        TriggerUpdate(13);
        AvSoundsCreate();
        unsigned crowds = 0, early = 0;
        for (unsigned hit = 0; hit < 160; ++hit) {
            TriggerUpdate(0.03f);              // all within 6 s
            AvSoundPlayHit(nullptr, kind.kind, 0x2, m_at, 2000, false, false, false);
            for (size_t i = 0; i < Plays().size(); ++i) {
                // The hit's reach goes with the crowd too.
                EXPECT_EQ(2000.0f, Plays()[i].range);
                EXPECT_TRUE(Plays()[i].flags & SND_FLAG_RANGE);
                if (kind.crowd && PlayedPaths()[i] == FilePath(kind.crowd)) {
                    ++crowds;
                    early += hit < 15;
                }
            }
            TakePaths();
        }
        EXPECT_EQ(0u, early) << kind.kind;
        if (kind.crowd)
            EXPECT_NEAR(145 / 6.0, crowds, 13) << kind.kind;
        else
            EXPECT_EQ(0u, crowds) << kind.kind;
    }
    // Hits spread out leave the rate low: one every two seconds never makes a crowd.
    TriggerUpdate(13);
    AvSoundsCreate();
    for (unsigned hit = 0; hit < 60; ++hit) {
        TriggerUpdate(2);
        AvSoundPlayHit(nullptr, 2, 0x2, m_at, 0, false, false, false);
    }
    for (const std::wstring & path : TakePaths())
        EXPECT_NE(FilePath(78952), path);
}

TEST_F(AgentSoundTest, ScriptValuesGoWithThePlay) {
    // The hit's flags.
    AvSoundPlayHit(nullptr, 1, 0x1, m_at, 0, true, true, true);
    ASSERT_EQ(1u, Plays().size());
    EXPECT_EQ(1, ValueOf(Plays()[0], 0xD2064289));
    EXPECT_EQ(1, ValueOf(Plays()[0], 0xD204D98E));
    EXPECT_TRUE(Plays()[0].flags & SND_FLAG_PRIORITY);
    EXPECT_TRUE(Plays()[0].flags & SND_FLAG_NO_HANDLE);
    TakePaths();
    AvSoundPlayHit(nullptr, 1, 0x1, m_at, 0, false, true, false);
    EXPECT_EQ(-1, ValueOf(Plays()[0], 0xD2064289));
    EXPECT_FALSE(Plays()[0].flags & SND_FLAG_PRIORITY);
    EXPECT_FALSE(Plays()[0].flags & SND_FLAG_RANGE);        // a range of 0: the default reach
    TakePaths();

    // The whoosh: the flight less its lead in milliseconds, at least 100; nine tenths of
    // the way.
    const struct {
        float seconds;
        int   ms;
    } flights[] = { { 0.3f, 100 }, { 0.32f, 100 }, { 1.0f, 780 }, { 2.22f, 2000 }, { NAN, 100 } };
    for (const auto & flight : flights) {
        AvSoundPlayWhoosh(flight.seconds, { 0, 0, 0 }, { 100, 0, -10 }, false);
        ASSERT_EQ(1u, Plays().size());
        EXPECT_NEAR(flight.ms, ValueOf(Plays()[0], 0xF604410C), 1) << flight.seconds;
        EXPECT_FLOAT_EQ(90, Plays()[0].position.x);
        EXPECT_FLOAT_EQ(-9, Plays()[0].position.z);
        EXPECT_EQ(FilePath(301114), PlayedPaths()[0]);
        TakePaths();
    }

    // The special hit: a, c and the position of the highest bit.
    AvSoundPlaySpecialHit(7, 0x8 | 0x40, 3, m_at, false);
    ASSERT_EQ(1u, Plays().size());
    EXPECT_EQ(7, ValueOf(Plays()[0], 0x590BA63D));
    EXPECT_EQ(3, ValueOf(Plays()[0], 0x590BC47E));
    EXPECT_EQ(6, ValueOf(Plays()[0], 0x590BC668));
    EXPECT_EQ(FilePath(276806), PlayedPaths()[0]);
}

TEST_F(AgentSoundTest, StepsTakeTheKeyOfGroundWalkerAndFootAndArmourFollowsTheQuality) {
    EXPECT_EQ(0xD5197425u, AvSoundGetStepKey(1, 1, 0));
    EXPECT_EQ(0xD51974AFu, AvSoundGetStepKey(1, 1, 1));
    EXPECT_EQ(0xD5197636u, AvSoundGetStepKey(1, 2, 0));
    EXPECT_EQ(0xD51976C0u, AvSoundGetStepKey(1, 2, 1));
    EXPECT_EQ(0x3634EAA8u, AvSoundGetStepKey(2, 1, 0));
    EXPECT_EQ(0x3634EB32u, AvSoundGetStepKey(2, 1, 1));
    EXPECT_EQ(AvSoundGetStepKey(2, 7, 1), AvSoundGetStepKey(12, 7, 1));
    EXPECT_EQ(0u, AvSoundGetStepKey(13, 1, 0));
    // Keys differ across rows, walkers and feet (rows 2 and 12 aside).
    std::map<uint32_t, unsigned> keys;
    for (uint32_t row = 1; row <= 11; ++row)
        for (uint32_t walker = 1; walker <= 10; ++walker)
            for (uint32_t foot = 0; foot < 2; ++foot)
                ++keys[AvSoundGetStepKey(row, walker, foot)];
    EXPECT_EQ(220u, keys.size());

    // The model names a file for ground row 1, walker 1, foot 0 only; walker 0 steps as 2.
    AvSoundPlayStep(m_model, 0, 1, 1, m_at, false);
    AvSoundPlayStep(m_model, 1, 1, 1, m_at, false);
    AvSoundPlayStep(m_model, 0, 0, 1, m_at, false);
    AvSoundPlayStep(m_model, 0, 1, 13, m_at, false);     // ground kind 52: past the table
    std::vector<std::wstring> paths = TakePaths();
    ASSERT_EQ(1u, paths.size());
    EXPECT_NE(std::wstring::npos, paths[0].find(L"step"));

    const struct {
        int      quality;
        bool     focus;
        uint32_t set, bits;
        uint32_t file;              // 0: none
    } armour[] = {
        { 0, true, 0, 0x20, 0 }, { 1, true, 0, 0x20 | 0x2, 230139 }, { 1, false, 0, 0x20, 0 },
        { 2, false, 1, 0x2 | 0x40, 230029 }, { 4, false, 1, 0x40, 230062 }, { 4, false, 0, 0x200, 230106 },
        { 4, false, 2, 0x20, 0 }, { 4, true, 0, 0x1, 0 },
    };
    for (const auto & row : armour) {
        SndSetQuality(row.quality);
        AvSoundPlayArmourStep(row.set, row.bits, m_at, row.focus);
        paths = TakePaths();
        if (!row.file) {
            EXPECT_TRUE(paths.empty()) << row.quality << " " << row.bits;
            continue;
        }
        ASSERT_EQ(1u, paths.size()) << row.quality << " " << row.bits;
        EXPECT_EQ(FilePath(row.file), paths[0]);
    }
}

TEST_F(AgentSoundTest, ModelEventsPlayTheModelsFileOrNothing) {
    EXPECT_TRUE(AvSoundPlayModelEvent(m_model, 2, m_at, false));
    EXPECT_FALSE(AvSoundPlayModelEvent(m_model, 4, m_at, false));
    EXPECT_FALSE(AvSoundPlayModelEvent(nullptr, 2, m_at, false));
    const std::vector<std::wstring> paths = TakePaths();
    ASSERT_EQ(1u, paths.size());
    EXPECT_NE(std::wstring::npos, paths[0].find(L"pain"));
    EXPECT_EQ(nullptr, AvSoundPickModelSound(m_model, 0x12345678));

    AvSoundPlayEffect(0, m_at, false);
    ASSERT_EQ(1u, PlayedPaths().size());
    EXPECT_EQ(FilePath(230194), PlayedPaths()[0]);
}

} // namespace
