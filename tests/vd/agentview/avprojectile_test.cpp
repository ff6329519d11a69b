// Projectiles and streaks over the model writer's missile and weapon on the empty map
// (flat ground at 0): the arcs against gen_arcs.py's numpy reference, what is refused
// (ranges, points that are not finite, no flight time), landing with and without the
// impact sound, orientation along the flight; streaks laid, faded, reused and bent along
// the spline in a long frame, and ended when their points are lost.
#include <fstream>
#include <sstream>
#include "avtest.h"

using namespace avtest;

namespace {

const uint32_t STREAK_CLASS      = 9;            // 128 segments, 1.5 s to fade, opacity 200
const float    STREAK_FADE       = 1.5f;
const uint32_t STREAK_ALPHA      = 200;
const float    STREAK_TOP        = 120;          // modelwriter.py STREAK_POINTS: 100 and 120 above the foot
const float    STREAK_LOW        = 100;

// The plays (their paths live only as long as their model).
struct Played {
    std::wstring path;
    MathVec3     position;
};
std::vector<Played> & Sounds () {
    static std::vector<Played> s_sounds;
    return s_sounds;
}

class ProjectileTest : public CAgentViewTest {
protected:
    void SetUp () override {
        CAgentViewTest::SetUp();
        Sounds().clear();
        AvSoundSetTrace([] (const AvSoundPlayed & played) { Sounds().push_back({ played.path, played.position }); });
    }
    void TearDown () override {
        AvSoundSetTrace(nullptr);
        CAgentViewTest::TearDown();
    }
    static std::wstring Missile () { return modelfiles::Path(L"Missile.mdl"); }
    static AvProjectile * Launch (const MathVec3 & from, const MathVec3 & to, float seconds, uint32_t flags = 0) {
        return AvProjectileCreate(Missile().c_str(), from, to, seconds, flags);
    }
    static void Frame (float seconds) {
        TArray<HGrModel> models;
        AvProjectilesAnimate(seconds, &models);
        AvStreaksAnimate(seconds, &models);
    }
    static AvProjectileState State (unsigned index = 0) {
        AvProjectileState state = {};
        EXPECT_TRUE(AvProjectileGetState(index, &state));
        return state;
    }
    static unsigned Impacts () {
        unsigned count = 0;
        for (const Played & s : Sounds())
            count += s.path.find(L"impact.mp3") != std::wstring::npos;
        return count;
    }
};

TEST_F(ProjectileTest, ArcsMatchTheNumpyReference) {
    const char * path = getenv("VD_ARC_CASES");
    ASSERT_NE(nullptr, path) << "gen_arcs.py's cases (the arcs fixture)";
    std::ifstream in(path);
    std::string line;
    unsigned cases = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        MathVec3 start, end;
        float flight;
        unsigned count;
        fields >> name >> start.x >> start.y >> start.z >> end.x >> end.y >> end.z >> flight >> count;
        TArray<MathVec3> terrain;
        for (unsigned i = 0; i < count; ++i) {
            MathVec3 p;
            fields >> p.x >> p.y >> p.z;
            terrain.Add(p);
        }
        int ok;
        AvProjectileArc expected;
        fields >> ok >> expected.velocityX >> expected.velocityY >> expected.velocityZ >> expected.gravity;
        ASSERT_FALSE(fields.fail()) << line;
        AvProjectileArc arc = {};
        EXPECT_EQ(ok != 0, AvProjectileSolveArc(start, end, flight, &terrain, &arc)) << name;
        const float tolerance = 1e-3f * (1 + fabsf(expected.velocityZ));
        EXPECT_NEAR(expected.velocityX, arc.velocityX, 0.01f) << name;
        EXPECT_NEAR(expected.velocityY, arc.velocityY, 0.01f) << name;
        EXPECT_NEAR(expected.velocityZ, arc.velocityZ, tolerance) << name;
        EXPECT_NEAR(expected.gravity, arc.gravity, 1e-3f * expected.gravity) << name;
        ++cases;
    }
    EXPECT_EQ(7u, cases);
}

TEST_F(ProjectileTest, OnlyFlightsWithinTheRangesAndWithFinitePointsFly) {
    const float nan = NAN, inf = INFINITY;
    const struct {
        MathVec3 from, to;
        float    seconds;
        bool     flies;
    } rows[] = {
        { { 1000, 1000, -50 }, { 1011.9f, 1000, 0 }, 1, false },        // under 12 apart
        { { 1000, 1000, -50 }, { 1012.1f, 1000, 0 }, 1, true },
        { { 1000, 1000, -50 }, { 1000, 5999.9f, 0 }, 1, true },
        { { 1000, 1000, -50 }, { 1000, 6000.1f, 0 }, 1, false },        // over 5000
        { { 1000, 1000, -50 }, { 2000, 1000, 0 }, 0, false },           // no flight time
        { { 1000, 1000, -50 }, { 2000, 1000, 0 }, -1, false },
        { { 1000, 1000, -50 }, { 2000, 1000, 0 }, nan, false },
        { { inf, 1000, -50 }, { 2000, 1000, 0 }, 1, false },
        { { 1000, nan, -50 }, { 2000, 1000, 0 }, 1, false },
        { { 1000, 1000, nan }, { 2000, 1000, 0 }, 1, false },
        { { 1000, 1000, -50 }, { 2000, inf, 0 }, 1, false },
        { { 1000, 1000, -50 }, { 2000, 1000, -inf }, 1, false },
    };
    for (const auto & row : rows) {
        const unsigned before = AvProjectileGetActiveCount();
        AvProjectile * projectile = Launch(row.from, row.to, row.seconds);
        EXPECT_EQ(row.flies, projectile != nullptr) << row.to.x << " " << row.to.y << " " << row.seconds;
        EXPECT_EQ(before + (row.flies ? 1 : 0), AvProjectileGetActiveCount());
    }
}

TEST_F(ProjectileTest, AFlightSoundsItsLandingWhereItsArcEnds) {
    ASSERT_NE(nullptr, Launch({ 1000, 1000, -50 }, { 2000, 1000, 0 }, 1));
    ASSERT_NE(nullptr, Launch({ 1000, 1200, -50 }, { 2000, 1200, 0 }, 1, AV_PROJECTILE_REVERSED));
    Frame(0.25f);
    EXPECT_EQ(2u, AvProjectileGetActiveCount());
    Frame(0.7f);
    EXPECT_EQ(0u, Impacts());
    Frame(0.1f);                                      // 1.05 s: landed 0.05 s ago
    EXPECT_EQ(0u, AvProjectileGetActiveCount());
    ASSERT_EQ(2u, Impacts());
    // At the landing point: the arc at the flight time, on the ground.
    EXPECT_NEAR(2000, Sounds()[0].position.x, 0.5f);
    EXPECT_NEAR(0, Sounds()[0].position.z, 0.5f);
}

TEST_F(ProjectileTest, AFrameLongPastTheLandingIsSilentAndRecordsAreReused) {
    const struct {
        float    frame;
        unsigned impacts;
    } rows[] = {
        { 1.99f, 1 },                                 // 0.99 s late: still heard
        { 2.01f, 0 },                                 // over a second late: silent
    };
    for (const auto & row : rows) {
        Sounds().clear();
        AvProjectile * projectile = Launch({ 1000, 1000, -50 }, { 2000, 1000, 0 }, 1);
        ASSERT_NE(nullptr, projectile);
        Frame(row.frame);
        EXPECT_EQ(row.impacts, Impacts()) << row.frame;
        EXPECT_EQ(0u, AvProjectileGetActiveCount());
        // The freed record flies the next projectile.
        EXPECT_EQ(projectile, Launch({ 1000, 1000, -50 }, { 2000, 1000, 0 }, 1));
        Frame(2.5f);
    }
}

TEST_F(ProjectileTest, ATrailStartsOnTheFirstFrameForTheRestOfTheFlight) {
    // The weapon flies: its streak points give the trail.
    AvProjectile * projectile = AvProjectileCreate(modelfiles::Path(L"Weapon.mdl").c_str(), { 1000, 1000, -50 },
        { 2000, 1000, 0 }, 1, 0);
    ASSERT_NE(nullptr, projectile);
    AvProjectile * plain = Launch({ 1000, 1200, -50 }, { 2000, 1200, 0 }, 1);
    ASSERT_NE(nullptr, plain);
    AvProjectileSetStreak(projectile, STREAK_CLASS);
    EXPECT_EQ(STREAK_CLASS, State().streakClass);
    Frame(0.2f);
    ASSERT_EQ(1u, AvStreakGetCount());
    Frame(0.2f);
    EXPECT_EQ(1u, AvStreakGetCount()) << "one streak, made on the first frame only";
    // Laid over the 0.8 s left of the flight: 128 segments by then.
    Frame(0.5f);
    AvStreakState state = {};
    ASSERT_TRUE(AvStreakGetState(0, &state));
    EXPECT_GT(state.created, 100u);
    Frame(0.35f);
    ASSERT_TRUE(AvStreakGetState(0, &state));
    EXPECT_EQ(128u, state.created);
    // The projectile has landed; its streak keeps its own model handle and fades.
    EXPECT_EQ(0u, AvProjectileGetActiveCount());
    for (unsigned frame = 0; frame < 40 && AvStreakGetCount(); ++frame)
        Frame(0.05f);
    EXPECT_EQ(0u, AvStreakGetCount());
}

//===========================================================================
// Streaks
//===========================================================================
class StreakTest : public ProjectileTest {
protected:
    void SetUp () override {
        ProjectileTest::SetUp();
        m_weapon = ModelCreate(modelfiles::Path(L"Weapon.mdl").c_str(), { 1000, 1000, 0 }, MODEL_CREATE_NO_IMPOSTOR,
            nullptr);
        ModelPlaySequence(m_weapon, 1, 0);
        MoveTo(1000);
    }
    void TearDown () override {
        HandleClose((HHandle)m_weapon);
        ProjectileTest::TearDown();
    }
    // The weapon placed at x and posed (its points follow a posed model only).
    void MoveTo (float x) {
        ModelSetPositionOnly(m_weapon, { x, 1000, 0 });
        TArray<HGrModel> models;
        ModelAnimate(m_weapon, 0, &models, 0);
    }
    static AvStreakState StreakState () {
        AvStreakState state = {};
        EXPECT_TRUE(AvStreakGetState(0, &state));
        return state;
    }

    HModel m_weapon = nullptr;
};

TEST_F(StreakTest, WhatCreatesNoStreak) {
    EXPECT_EQ(nullptr, AvStreakCreate(STREAK_CLASS, nullptr, 1, 0));
    EXPECT_EQ(nullptr, AvStreakCreate(STREAK_CLASS, m_weapon, 0, 0));
    EXPECT_EQ(nullptr, AvStreakCreate(STREAK_CLASS, m_weapon, -1, 0));
    HModel box = ModelCreate(modelfiles::Path(L"AgentBox.mdl").c_str(), { 0, 0, 0 }, 0, nullptr);
    EXPECT_EQ(nullptr, AvStreakCreate(STREAK_CLASS, box, 1, 0));      // no streak points
    HandleClose((HHandle)box);
    EXPECT_EQ(0u, AvStreakGetCount());
    // With a handle the caller holds it too; without, the module alone.
    HStreak streak = AvStreakCreate(STREAK_CLASS, m_weapon, 1, 0);
    EXPECT_NE(nullptr, streak);
    EXPECT_EQ(nullptr, AvStreakCreate(STREAK_CLASS, m_weapon, 1, AV_STREAK_NO_HANDLE));
    EXPECT_EQ(2u, AvStreakGetCount());
    HandleClose((HHandle)streak);
    EXPECT_EQ(2u, AvStreakGetCount());
}

TEST_F(StreakTest, SegmentsAreLaidAtTheRateFadeAndAreReused) {
    // 128 segments over 2.56 s: one every 0.02 s.
    AvStreakCreate(STREAK_CLASS, m_weapon, 2.56f, AV_STREAK_NO_HANDLE);
    float x = 1000;
    for (unsigned frame = 0; frame < 10; ++frame) {
        x += 10;
        MoveTo(x);
        Frame(0.05f);
    }
    AvStreakState s = StreakState();
    EXPECT_EQ(25u, s.created);
    EXPECT_EQ(25u, s.allocated);
    unsigned count = 0;
    const AvStreakVertex * v = AvStreakGetVertices(0, &count);
    ASSERT_EQ(25u * STREAK_SEGMENT_VERTICES, count);
    // The newest segment: its new edge at the points now, at full opacity, u 0.1 a segment.
    const AvStreakVertex * last = v + (s.lastSegment * STREAK_SEGMENT_VERTICES);
    EXPECT_NEAR(x, last[5].position.x, 0.01f);
    EXPECT_NEAR(-STREAK_LOW, last[2].position.z, 0.01f);
    EXPECT_NEAR(-STREAK_TOP, last[5].position.z, 0.01f);
    EXPECT_EQ(STREAK_ALPHA, last[5].color >> 24);
    EXPECT_NEAR(0.1f * 25, last[5].u, 1e-3f);
    EXPECT_EQ(1.0f, last[2].v);
    EXPECT_EQ(0.0f, last[5].v);
    EXPECT_EQ(last[0].position.x, last[3].position.x);
    EXPECT_EQ(last[2].position.x, last[4].position.x);
    // Bounds cover the new edges (the first frame's start on the spline past 1000).
    EXPECT_GT(s.boundsMin.x, 1000);
    EXPECT_LT(s.boundsMin.x, 1010);
    EXPECT_NEAR(x, s.boundsMax.x, 0.01f);

    // The first segments fade out (200 over 1.5 s) while new ones are laid: faded ones
    // are taken again, so the vertex range stays below the class's segment count.
    for (unsigned frame = 0; frame < 50; ++frame) {
        x += 10;
        MoveTo(x);
        Frame(0.05f);
    }
    s = StreakState();
    EXPECT_EQ(128u, s.created);
    EXPECT_LT(s.allocated, 128u);
    // Laid out, then faded: the streak goes.
    for (unsigned frame = 0; frame < 40 && AvStreakGetCount(); ++frame)
        Frame(0.05f);
    EXPECT_EQ(0u, AvStreakGetCount());
}

TEST_F(StreakTest, ALongFrameLaysSeveralSegmentsAlongTheSpline) {
    AvStreakCreate(STREAK_CLASS, m_weapon, 1.28f, AV_STREAK_NO_HANDLE);
    // Samples at x 1000, 1100, then a jump to 1300 with y bent: the frame of 0.1 s lays
    // ten segments (indexes 1 to 10) on the spline through the three samples.
    MoveTo(1100);
    Frame(0.015f);
    ModelSetPositionOnly(m_weapon, { 1300, 1100, 0 });
    TArray<HGrModel> models;
    ModelAnimate(m_weapon, 0, &models, 0);
    Frame(0.1f);
    const AvStreakState s = StreakState();
    ASSERT_EQ(11u, s.created);
    unsigned count = 0;
    const AvStreakVertex * v = AvStreakGetVertices(0, &count);
    // Segment 1 + k (k = 1..10) ends at t = k / 10 on the spline.
    for (unsigned k = 1; k <= 10; ++k) {
        const AvStreakVertex * seg = v + k * STREAK_SEGMENT_VERTICES;
        MathVec3 expected;
        AvStreakSpline(&expected, { 1000, 1000, -STREAK_TOP }, { 1100, 1000, -STREAK_TOP },
            { 1300, 1100, -STREAK_TOP }, (float)k / 10);
        EXPECT_NEAR(expected.x, seg[5].position.x, 0.05f) << k;
        EXPECT_NEAR(expected.y, seg[5].position.y, 0.05f) << k;
        // The ribbon is curved: off the chord from 1100 to 1300.
        if (k < 10) {
            EXPECT_GT(fabsf(seg[5].position.y - (1000 + 100 * (float)k / 10)), 0.5f) << k;
        }
    }
    // The spline's ends are its middle and last points.
    MathVec3 p;
    AvStreakSpline(&p, { 0, 0, 0 }, { 1, 2, 3 }, { 7, 8, 9 }, 0);
    EXPECT_EQ(1.0f, p.x);
    AvStreakSpline(&p, { 0, 0, 0 }, { 1, 2, 3 }, { 7, 8, 9 }, 1);
    EXPECT_EQ(9.0f, p.z);
}

TEST_F(StreakTest, AStreakWhoseModelLosesItsPointsEndsOnceFaded) {
    AvStreakCreate(STREAK_CLASS, m_weapon, 1.28f, AV_STREAK_NO_HANDLE);
    MoveTo(1050);
    Frame(0.1f);
    const uint32_t laid = StreakState().created;
    ASSERT_GT(laid, 0u);
    // The points reported off the world: no more segments; what was laid fades.
    ModelSetPositionOnly(m_weapon, { INFINITY, 1000, 0 });
    TArray<HGrModel> models;
    ModelAnimate(m_weapon, 0, &models, 0);
    Frame(0.1f);
    EXPECT_EQ(laid, StreakState().created);
    EXPECT_EQ(1u, AvStreakGetCount());
    for (unsigned frame = 0; frame < 40 && AvStreakGetCount(); ++frame)
        Frame(0.05f);
    EXPECT_EQ(0u, AvStreakGetCount());
}

// A swing's trail: a streak of the attack's class on the character's model (whose
// weapon carries the two streak points) for the swing's seconds; a class no streak has or
// seconds no streak can follow show none.
TEST_F(StreakTest, ASwingTrailsTheWeaponForItsSecondsOnly) {
    CCharView * view = AddChar(60);
    view->SetModel(m_weapon);
    const struct {
        uint32_t trailClass;
        float    seconds;
        unsigned streaks;
    } cases[] = {
        { 1, 0.3f, 1 }, { 11, 59.0f, 1 },
        { 0, 0.3f, 0 }, { STREAK_CLASSES, 0.3f, 0 }, { 200, 0.3f, 0 },
        { 1, 0, 0 }, { 1, -0.5f, 0 }, { 1, 60, 0 }, { 1, NAN, 0 }, { 1, INFINITY, 0 },
    };
    for (const auto & c : cases) {
        AvStreaksDestroy();
        view->AddWeaponStreak(c.trailClass, c.seconds);
        EXPECT_EQ(c.streaks, AvStreakGetCount()) << c.trailClass << " " << c.seconds;
    }
    // Laid out over the swing's 0.3 s: the class's 128 segments by its end.
    AvStreaksDestroy();
    view->AddWeaponStreak(1, 0.3f);
    float x = 1000;
    for (unsigned frame = 0; frame < 7; ++frame) {
        MoveTo(x += 10);
        Frame(0.05f);
    }
    EXPECT_EQ(128u, StreakState().created);
}

} // namespace
