// Animation: key search and quaternion blends against numpy and scipy, the writer's
// three-bone arm posed against a double-precision reference, play states, sequence
// starts and blends, placement, view and detail, and the effects a sequence fires.
#include <windows.h>
#include <cmath>
#include <map>
#include "modeltest.h"
#include "engine/gr/grcombiner.h"
#include "engine/gr/grtrans.h"

namespace {

using namespace modeltest;

const uint32_t ARM_KEY = 0xA4;      // the arm's attachment point, and what the spawned box declares

std::vector<uint8_t> Times (const std::vector<double> & line, unsigned count) {
    std::vector<uint8_t> bytes(4 * count);
    for (unsigned i = 0; i < count; ++i) {
        const int32_t t = (int32_t)line[1 + i];
        memcpy(bytes.data() + 4 * i, &t, 4);
    }
    return bytes;
}

class AnimTest : public ModelTest {
protected:
    // Poses the model for seconds more and returns its stored bone slots.
    std::vector<GrMatrix> Pose (HModel model, float seconds) {
        TArray<HGrModel> drawn;
        ModelAnimate(model, seconds, &drawn, 0);
        TArray<GrMatrix> saved;
        IGrCombinerSaveTransforms(&Graphics(model)->m_combiner, &saved);
        return std::vector<GrMatrix>(saved.Ptr(), saved.Ptr() + saved.Count());
    }
    static Sequence Span (int32_t start, int32_t end, int32_t loop) {
        Sequence s = {};
        s.start = (uint32_t)start;
        s.end = (uint32_t)end;
        s.loopStart = (uint32_t)loop;
        return s;
    }
};

//===========================================================================
// Key tracks and quaternions
//===========================================================================
TEST_F(AnimTest, KeySearchMatchesBisectWithEqualAndExtremeTimes) {
    const auto keys = AnimReference("key"), steps = AnimReference("step");
    ASSERT_GT(keys.size(), 100u) << "VD_ANIM_REFERENCE names no reference";
    for (const std::vector<double> & line : keys) {
        const unsigned n = (unsigned)line[0];
        const std::vector<uint8_t> times = Times(line, n);
        uint32_t index = 99;
        const float fraction = MdlKeyFind(times.data(), n, (int64_t)line[1 + n], &index);
        EXPECT_EQ((uint32_t)line[2 + n], index) << "n " << n << " t " << line[1 + n];
        EXPECT_NEAR(line[3 + n], fraction, 1e-6) << "n " << n << " t " << line[1 + n];
    }
    for (const std::vector<double> & line : steps) {
        const unsigned n = (unsigned)line[0];
        const std::vector<uint8_t> times = Times(line, n);
        EXPECT_EQ((uint32_t)line[2 + n], MdlKeyFindStep(times.data(), n, (int64_t)line[1 + n])) << "t " << line[1 + n];
    }
}

TEST_F(AnimTest, OneKeyIsAConstantAndEqualKeysAStep) {
    // Times 0, 5, 5, 10 with values 0, 1, 2, 3: at 5 the second of the equal keys holds.
    struct { int32_t times[4]; float values[4]; } track = { { 0, 5, 5, 10 }, { 0, 1, 2, 3 } };
    const KeyTrack four = { (const uint8_t *)track.times, (const uint8_t *)track.values, 4 };
    const KeyTrack one = { (const uint8_t *)track.times, (const uint8_t *)track.values, 1 };
    static const struct { int64_t t; float four, one; } s_cases[] = {
        { -5, 0, 0 }, { 0, 0, 0 }, { 4, 0.8f, 0 }, { 5, 2, 0 }, { 7, 2.4f, 0 }, { 10, 3, 0 }, { 1ll << 40, 3, 0 },
    };
    for (const auto & c : s_cases) {
        EXPECT_FLOAT_EQ(c.four, MdlScalarKeyLerp(four, c.t)) << c.t;
        EXPECT_FLOAT_EQ(c.one, MdlScalarKeyLerp(one, c.t)) << c.t;
    }
}

TEST_F(AnimTest, NlerpAndRowsMatchScipy) {
    const auto nlerps = AnimReference("nlerp"), rows = AnimReference("rows");
    ASSERT_GT(nlerps.size(), 100u);
    for (const std::vector<double> & v : nlerps) {
        MathVec4 q;
        MdlQuatNlerp({ (float)v[0], (float)v[1], (float)v[2], (float)v[3] },
            { (float)v[4], (float)v[5], (float)v[6], (float)v[7] }, (float)v[8], &q);
        const float got[4] = { q.x, q.y, q.z, q.w };
        for (unsigned k = 0; k < 4; ++k)
            EXPECT_NEAR(v[9 + k], got[k], 2e-5) << "t " << v[8] << " component " << k;
    }
    // The shorter arc: opposite signs of one turn blend to that turn.
    MathVec4 q;
    MdlQuatNlerp({ 0, 0, 0, 1 }, { 0, 0, 0, -1 }, 0.5f, &q);
    EXPECT_FLOAT_EQ(1, q.w);
    for (const std::vector<double> & v : rows) {
        float out[3][4];
        MdlQuatToRows({ (float)v[0], (float)v[1], (float)v[2], (float)v[3] }, { 1, 2, 3 }, out);
        for (unsigned r = 0; r < 3; ++r) {
            for (unsigned c = 0; c < 3; ++c)
                EXPECT_NEAR(v[4 + 3 * r + c], out[r][c], 1e-5) << r << "," << c;
            EXPECT_EQ((float)(r + 1), out[r][3]);
        }
    }
}

TEST_F(AnimTest, OwnPeriodTimeNeverGoesNegative) {
    static const struct { int64_t clock, first, last, time; } s_cases[] = {
        { 250000, 0, 100000, 50000 },
        { (1ll << 31) + 5, 0, 100000, ((1ll << 31) + 5) % 100000 },
        { (1ll << 32) + 7, 10, 20, ((1ll << 32) + 7) % 10 },
        { -3, 0, 10, 7 },
        { 12345, 40, 40, 0 },
        { 12345, 50, 40, 0 },
    };
    for (const auto & c : s_cases)
        EXPECT_EQ(c.time, MdlOwnPeriodTime(c.clock, c.first, c.last)) << c.clock;
}

//===========================================================================
// Posing
//===========================================================================
TEST_F(AnimTest, ArmPosesAsTheReference) {
    const auto poses = AnimReference("pose");
    ASSERT_GT(poses.size(), 20u);
    // sequence -> time -> slot -> 12 values
    std::map<int, std::map<int, std::map<int, std::vector<double>>>> expected;
    for (const std::vector<double> & line : poses)
        expected[(int)line[0]][(int)line[1]][(int)line[2]] = std::vector<double>(line.begin() + 3, line.end());
    for (const auto & sequence : expected) {
        HModel model = Create("Arm.mdl");
        // A cut: no transition from the pose before and no cross-fade at the loop seam.
        ModelPlaySequence(model, (uint32_t)sequence.first, 2);
        int now = 0;
        Pose(model, 0);
        for (const auto & at : sequence.second) {
            const std::vector<GrMatrix> slots = Pose(model, (at.first - now) / 100000.0f);
            now = at.first;
            ASSERT_GE(slots.size(), at.second.size());
            for (const auto & slot : at.second) {
                for (unsigned k = 0; k < 12; ++k)
                    EXPECT_NEAR(slot.second[k], slots[slot.first].m[k / 4][k % 4], 2e-4)
                        << "sequence " << sequence.first << " time " << at.first << " slot " << slot.first << " [" << k / 4
                        << "][" << k % 4 << "]";
            }
        }
        Close(model);
    }
}

TEST_F(AnimTest, BonesThatNoPartUsesArePosedWithoutASlot) {
    // The root's box is the only part: the two bones after it have no slot of their own
    // in the graphics model, and the root still follows its track.
    HModel model = Create("BareBones.mdl", MODEL_CREATE_NO_IMPOSTOR);
    ASSERT_TRUE(ModelIsLoaded(model));
    ModelPlaySequence(model, 10, MODEL_PLAY_CUT);
    Pose(model, 0);
    const std::vector<GrMatrix> slots = Pose(model, 0.5f);
    ASSERT_EQ(1u, slots.size());
    EXPECT_NEAR(5, slots[0].m[0][3], 1e-4);
    EXPECT_EQ(ARM_KEY, Object(model)->m_attach[0].key);    // the third bone's point is posed
    Close(model);
}

TEST_F(AnimTest, ZeroLengthSequenceHoldsItsTimeAndPosesThere) {
    HModel model = Create("Arm.mdl");
    ModelPlaySequence(model, 30, 2);
    const std::vector<GrMatrix> slots = Pose(model, 0.5f);
    EXPECT_EQ(100000, Object(model)->m_play.time);
    EXPECT_NEAR(10, slots[0].m[0][3], 1e-4);         // the root at the end of its translation
    Close(model);
}

TEST_F(AnimTest, FinishedModelIsCollectedWithoutPosing) {
    // A running sequence poses the model every frame; once it has ended the model is
    // static and only collected.
    HModel model = Create("Cube.mdl", MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_MATERIALS_READY);
    ModelPlaySequence(model, 1, MODEL_PLAY_ONCE | MODEL_PLAY_CUT);
    TArray<HGrModel> drawn;
    ModelAnimate(model, 1.5f, &drawn, 0);
    EXPECT_NE(0u, Object(model)->m_flags & MODEL_FLAG_DIRTY);
    ModelAnimate(model, 0.1f, &drawn, 0);
    EXPECT_EQ(0u, Object(model)->m_flags & MODEL_FLAGS_MOVING);
    drawn.Clear();
    ModelAnimate(model, 0.1f, &drawn, 0);
    EXPECT_EQ(1u, drawn.Count());
    EXPECT_EQ(0u, Object(model)->m_flags & MODEL_FLAGS_MOVING);
    // Moving it marks it dirty: posed once more, then static again.
    ModelSetPositionOnly(model, { 1, 2, 3 });
    EXPECT_NE(0u, Object(model)->m_flags & MODEL_FLAG_DIRTY);
    drawn.Clear();
    ModelAnimate(model, 0.1f, &drawn, 0);
    EXPECT_EQ(1u, drawn.Count());
    EXPECT_EQ(0u, Object(model)->m_flags & MODEL_FLAGS_MOVING);
    Close(model);
}

//===========================================================================
// Play states
//===========================================================================
TEST_F(AnimTest, PlayStatesLoopHoldAndStop) {
    HModel model = Create("Arm.mdl");
    static const struct Case {
        const char * what;
        int32_t start, end, loop;
        uint32_t flags;
        int64_t time;
        int32_t units;
        int64_t after;
        bool running;
    } s_cases[] = {
        { "inside", 0, 100000, 0, 0, 10, 500, 510, true },
        { "lands on the end", 0, 100000, 0, 0, 90000, 10000, 0, true },
        { "past a loop start", 0, 100000, 50000, 0, 90000, 30000, 70000, true },
        { "several laps", 0, 100000, 50000, 0, 90000, 130000, 70000, true },
        { "once reaches the end", 0, 100000, 0, MODEL_PLAY_ONCE, 90000, 20000, 100000, true },
        { "once at the end", 0, 100000, 0, MODEL_PLAY_ONCE, 100000, 10, 100000, false },
        { "no length", 500, 500, 0, 0, 500, 100, 500, false },
        { "hold", 0, 100000, 0, MODEL_PLAY_HOLD, 300, 5000, 300, true },
        { "hold without length", 7, 7, 0, MODEL_PLAY_HOLD, 7, 5000, 7, false },
        { "loop start at the end", 0, 100000, 100000, 0, 90000, 20000, 100000, true },
        // An empty loop holds at the end and, being a loop, never finishes.
        { "loop start past the end", 0, 100000, 200000, 0, 100000, 20000, 100000, true },
        { "held at an empty loop's end", 0, 100000, 100000, 0, 100000, 20000, 100000, true },
        { "once past the end", 0, 100000, 100000, MODEL_PLAY_ONCE, 100000, 20000, 100000, false },
        { "near the top of i32", 0x7FFFFF00, 0x7FFFFFFF, 0, 0, 0x7FFFFFF0, 0x7FFFFFFF, 0x7FFFFF00 + (0x7FFFFFF0 - 0x7FFFFF00 + 0x7FFFFFFFll) % 0xFF, true },
        { "below zero", -256, 0, 0, 0, -6, 10, -252, true },
    };
    for (const Case & c : s_cases) {
        const Sequence sequence = Span(c.start, c.end, c.loop);
        PlayState state = { c.flags, c.time, &sequence };
        EXPECT_EQ(c.running, MdlAdvancePlayState(Object(model), &state, c.units)) << c.what;
        EXPECT_EQ(c.after, state.time) << c.what;
    }
    Close(model);
}

TEST_F(AnimTest, LoopSeamIsHalfwayBetweenFirstAndLastFrames) {
    HModel model = Create("Arm.mdl");
    CModel * m = Object(model);
    MdlAdvanceSequences(m, 30000);                   // the start's transition is over
    m->m_play.time = 95000;
    // 0.05 s past the seam: 0.25 of the last frame.
    EXPECT_FLOAT_EQ(0.25f, MdlAdvanceSequences(m, 10000));
    EXPECT_EQ(5000, m->m_play.time);
    EXPECT_EQ(100000, m->m_blendFrom.time);
    // 0.05 s before it: 0.25 of the first frame.
    m->m_play.time = 90000;
    EXPECT_FLOAT_EQ(0.25f, MdlAdvanceSequences(m, 5000));
    EXPECT_EQ(0, m->m_blendFrom.time);
    EXPECT_FLOAT_EQ(0, MdlAdvanceSequences(m, 20000));
    // A half-second sequence played once gets none.
    ModelPlaySequence(model, 20, MODEL_PLAY_ONCE | MODEL_PLAY_CUT);
    EXPECT_FLOAT_EQ(0, MdlAdvanceSequences(m, 1000));
    Close(model);
}

//===========================================================================
// Sequences
//===========================================================================
TEST_F(AnimTest, FindAndDescribeSequences) {
    HModel model = Create("Arm.mdl");
    static const struct { uint32_t id, count, first; } s_cases[] = {
        { 10, 1, 0 }, { 20, 1, 1 }, { 15, 0, 1 }, { 30, 1, 2 }, { 40, 0, 3 }, { 0, 0, 0 },
    };
    for (const auto & c : s_cases) {
        uint32_t count = 9, first = 9;
        ModelFindSequences(model, c.id, &count, &first);
        EXPECT_EQ(c.count, count) << c.id;
        EXPECT_EQ(c.first, first) << c.id;
    }
    ModelSequenceInfo info;
    ModelGetSequenceInfo(model, 1, &info);
    EXPECT_EQ(20u, info.id);
    EXPECT_FLOAT_EQ(0.5f, info.duration);
    EXPECT_FLOAT_EQ(2, info.speed);
    CLogLines log;
    ModelGetSequenceInfo(model, 7, &info);
    EXPECT_EQ(10u, info.id);
    EXPECT_TRUE(log.Saw(L"2:Attempt to query invalid sequence 7 on model"));
    TArray<uint32_t> ids;
    ModelGetSequenceIds(model, &ids);
    EXPECT_EQ((std::vector<uint32_t>{ 10, 20, 30 }), std::vector<uint32_t>(ids.Ptr(), ids.Ptr() + ids.Count()));
    uint32_t markers = 5;
    EXPECT_EQ(nullptr, ModelGetSequenceMarkers(model, 3, &markers));
    EXPECT_EQ(0u, markers);
    Close(model);
}

TEST_F(AnimTest, StartsKeepCutAndTransition) {
    HModel model = Create("Arm.mdl");
    CModel * m = Object(model);
    const Sequence * s10 = &m->m_skel->d.sequences[0], * s20 = &m->m_skel->d.sequences[1];
    MdlAdvanceSequences(m, 30000);
    // Again without keep: from the start, with a 0.2 s transition from the pose it had.
    MdlStartSequence(m, s10, 0);
    EXPECT_EQ(0, m->m_play.time);
    EXPECT_EQ(30000, m->m_blendFrom.time);
    EXPECT_EQ(20000, m->m_blendDuration);
    // With keep only the flags change.
    MdlAdvanceSequences(m, 30000);
    MdlStartSequence(m, s10, MODEL_PLAY_KEEP | MODEL_PLAY_HOLD);
    EXPECT_EQ(30000, m->m_play.time);
    EXPECT_EQ((uint32_t)(MODEL_PLAY_KEEP | MODEL_PLAY_HOLD), m->m_play.flags);
    // Two starts 0.05 s apart: the first transition is still strong and stays.
    MdlStartSequence(m, s20, 0);
    MdlAdvanceSequences(m, 5000);
    MdlStartSequence(m, s10, MODEL_PLAY_AT_END);
    EXPECT_EQ(s10, m->m_blendFrom.sequence);
    EXPECT_EQ(30000, m->m_blendFrom.time + 0);    // the pose from before the first start, held
    EXPECT_EQ(100000, m->m_play.time);
    // 0.15 s later the next start fades from the then current pose.
    MdlAdvanceSequences(m, 15000);
    MdlStartSequence(m, s20, 0);
    EXPECT_EQ(s10, m->m_blendFrom.sequence);
    EXPECT_EQ(0, m->m_blendElapsed);
    // A cut ends any blend at once.
    ModelBlendSequence(model, 0, 0, 1, 0.25f, 0.25f, 1);
    EXPECT_NE(0u, m->m_flags & MODEL_FLAG_EXPLICIT_BLEND);
    ModelPlaySequence(model, 10, MODEL_PLAY_CUT);
    EXPECT_EQ(0u, m->m_flags & MODEL_FLAG_EXPLICIT_BLEND);
    EXPECT_EQ(0, m->m_blendDuration);
    EXPECT_FLOAT_EQ(0, MdlAdvanceSequences(m, 1000));
    Close(model);
}

TEST_F(AnimTest, ExplicitBlendRampsAndTurnsIntoAFade) {
    HModel model = Create("Arm.mdl");
    CModel * m = Object(model);
    MdlAdvanceSequences(m, 30000);
    // An offset past the sequence's length starts it at its end.
    ModelBlendSequence(model, 1, 3, 1, 0.25f, 0.25f, 0.8f);
    EXPECT_EQ(50000, m->m_blendFrom.time);
    ModelBlendSequence(model, 0, 0, 1, 0, 0, 1);       // ignored while the first runs
    EXPECT_EQ(&m->m_skel->d.sequences[1], m->m_blendFrom.sequence);
    static const struct { int32_t units; float weight; } s_steps[] = {
        { 12500, 0.4f }, { 12500, 0.8f }, { 50000, 0.8f }, { 12500, 0.4f }, { 12500, 0 },
    };
    for (const auto & step : s_steps)
        EXPECT_NEAR(step.weight, MdlAdvanceSequences(m, step.units), 1e-5) << step.units;
    EXPECT_EQ(0u, m->m_flags & MODEL_FLAG_EXPLICIT_BLEND);
    // A start while a blend is weak turns the blend into a fade of the old pose.
    ModelBlendSequence(model, 1, 0, 1, 0.5f, 0.5f, 0.5f);
    MdlAdvanceSequences(m, 25000);                     // weight 0.5 x 0.5
    MdlStartSequence(m, &m->m_skel->d.sequences[0], 0);
    EXPECT_FLOAT_EQ(0.75f, m->m_blendRatio);
    EXPECT_EQ(5000, m->m_blendDuration);
    EXPECT_EQ(5000, m->m_rampOut);
    EXPECT_NE(0u, m->m_flags & MODEL_FLAG_EXPLICIT_BLEND);
    Close(model);
}

TEST_F(AnimTest, LayersFollowTheDeformerSet) {
    HModel model = Create("Arm.mdl");
    CModel * m = Object(model);
    ModelPlayLayeredSequence(model, 20, 0.5f, 0);
    ASSERT_EQ(1u, m->m_layered.Count());
    EXPECT_EQ(1u, m->m_layered[0].bone);              // bone 2 counted from 1
    EXPECT_FLOAT_EQ(0.5f, m->m_layered[0].weight);
    ModelSetLayeredSequencePosition(model, 20, 0.5f);
    EXPECT_EQ(25000, m->m_layered[0].time);
    // Again: the time restarts, the weight stays.
    ModelPlayLayeredSequence(model, 20, 1, 0);
    EXPECT_EQ(0, m->m_layered[0].time);
    EXPECT_FLOAT_EQ(0.5f, m->m_layered[0].weight);
    // A weight of its own moves the layer's weight (clamped), not its time.
    ModelSetLayeredSequencePosition(model, 20, 0.5f);
    ModelSetLayeredSequenceWeight(model, 20, 0.25f);
    EXPECT_FLOAT_EQ(0.25f, m->m_layered[0].weight);
    EXPECT_EQ(25000, m->m_layered[0].time);
    ModelSetLayeredSequenceWeight(model, 20, 3);
    EXPECT_FLOAT_EQ(1, m->m_layered[0].weight);
    ModelSetLayeredSequenceWeight(model, 10, 0.5f);          // no layer of its own
    ModelSetLayeredSequenceWeight(model, 99, 0.5f);          // no such sequence
    ASSERT_EQ(1u, m->m_layered.Count());
    EXPECT_FLOAT_EQ(1, m->m_layered[0].weight);
    CLogLines log;
    ModelPlayLayeredSequence(model, 10, 1, 0);
    EXPECT_TRUE(log.Saw(L"has no deformers for sequence 0xa:0"));
    ModelPlayLayeredSequence(model, 99, 1, 0);
    EXPECT_TRUE(log.Saw(L"has no deformers for sequence 0x63"));
    EXPECT_EQ(1u, m->m_layered.Count());
    // A layer played once goes when it ends.
    ModelPlayLayeredSequence(model, 20, 1, MODEL_PLAY_ONCE);
    MdlAdvanceSequences(m, 60000);
    MdlAdvanceSequences(m, 1);
    EXPECT_EQ(0u, m->m_layered.Count());
    ModelPlayLayeredSequence(model, 20, 1, 0);
    ModelStopLayeredSequence(model, 20);
    EXPECT_EQ(0u, m->m_layered.Count());
    Close(model);
}

TEST_F(AnimTest, LayersSortByBone) {
    HModel model = Create("Arm.mdl");
    CModel * m = Object(model);
    const Sequence * s = &m->m_skel->d.sequences[0];
    const uint32_t bones[] = { 5, 1, 9, 1, 0, 7, 3, 3, 2, 8, 0 };
    for (uint32_t bone : bones)
        m->m_layered.Add({ 0, 0, s, bone, 1 });
    MdlSortLayers(m);
    for (unsigned i = 1; i < m->m_layered.Count(); ++i)
        EXPECT_LE(m->m_layered[i - 1].bone, m->m_layered[i].bone) << i;
    EXPECT_EQ(11u, m->m_layered.Count());
    m->m_layered.Clear();
    Close(model);
}

TEST_F(AnimTest, FallbacksTakeOneStep) {
    static const uint32_t s_pairs[][2] = { { 50, 60 }, { 60, 20 }, { 70, 20 }, { 80, 0xFFFFFFFF } };
    ModelSetSequenceFallbacks(4, s_pairs);
    HModel model = Create("Arm.mdl");
    const Sequence * sequences = Object(model)->m_skel->d.sequences;
    static const struct { uint32_t id, index; } s_cases[] = { { 70, 1 }, { 50, 0 }, { 80, 0 }, { 30, 2 }, { 99, 0 } };
    for (const auto & c : s_cases) {
        ModelPlaySequence(model, c.id, MODEL_PLAY_CUT);
        EXPECT_EQ(&sequences[c.index], Object(model)->m_play.sequence) << c.id;
    }
    Close(model);
}

TEST_F(AnimTest, FollowersPlayTheParentsSequence) {
    HModel parent = Create("Arm.mdl");
    HModel follower = Create("Arm.mdl"), keeper = Create("Arm.mdl");
    ModelLink(parent, ARM_KEY, follower, 0);
    ModelLink(parent, ARM_KEY, keeper, MODEL_LINK_ONE_SHOT);
    ModelPlaySequence(parent, 20, 0);
    EXPECT_EQ(&Object(follower)->m_skel->d.sequences[1], Object(follower)->m_play.sequence);
    EXPECT_EQ(&Object(keeper)->m_skel->d.sequences[1], Object(keeper)->m_play.sequence);
    // A restart on the parent restarts a follower; a one-shot link keeps its time.
    Object(follower)->m_play.time = Object(keeper)->m_play.time = 3000;
    ModelPlaySequence(parent, 20, 0);
    EXPECT_EQ(0, Object(follower)->m_play.time);
    EXPECT_EQ(3000, Object(keeper)->m_play.time);
    Close(follower);
    Close(keeper);
    Close(parent);
}

TEST_F(AnimTest, FinishedOneShotLinkGoesInTheFrameAfterItsEnd) {
    // The spawned box plays its 0.2 s sequence once under the arm, then is unlinked by
    // the parent in the first frame that finds it finished, having drawn nothing then.
    HModel parent = Create("Arm.mdl", MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_MATERIALS_READY);
    HModel child = Create("Spawned.mdl", MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_MATERIALS_READY);
    ModelLink(parent, ARM_KEY, child, MODEL_LINK_ONE_SHOT);
    ASSERT_EQ(1u, Object(parent)->m_linkCount);
    EXPECT_EQ(MODEL_PLAY_ONCE, Object(child)->m_play.flags & MODEL_PLAY_ONCE);
    static const struct { float seconds; unsigned links, drawn; } s_frames[] = {
        { 0.1f, 1, 2 }, { 0.1f, 1, 2 }, { 0.1f, 0, 1 }, { 0.1f, 0, 1 },
    };
    for (const auto & frame : s_frames) {
        TArray<HGrModel> drawn;
        ModelAnimate(parent, frame.seconds, &drawn, 0);
        EXPECT_EQ(frame.links, Object(parent)->m_linkCount) << Object(parent)->m_play.time;
        EXPECT_EQ(frame.drawn, drawn.Count()) << Object(parent)->m_play.time;
    }
    EXPECT_NE(0u, Object(child)->m_flags & MODEL_FLAG_STOP_EMITTING);
    EXPECT_EQ(0u, Object(child)->m_flags & MODEL_FLAG_LINKED);
    Close(child);
    Close(parent);
}

//===========================================================================
// Placement, view and detail
//===========================================================================
TEST_F(AnimTest, PlacementChecksItsVectors) {
    HModel model = Create("Arm.mdl");
    CModel * m = Object(model);
    CLogLines log;
    EXPECT_EQ(0, ModelSetPosition(model, { 1, 2, 3 }, { 1, 0, 0 }, { 0, 0, -1 }));
    EXPECT_EQ(1, m->m_forward.x);
    EXPECT_TRUE(log.Take().empty());
    ModelSetPosition(model, { 1, 2, 3 }, { 1.2f, 0, 0 }, { 0, 0, -1 });
    EXPECT_EQ(1, m->m_forward.y);                       // both defaults
    EXPECT_TRUE(log.Saw(L"2:ModelSetPosition: Invalid forward("));
    ModelSetPositionForward(model, { 1, 2, 3 }, { 0, 2, 0 });
    EXPECT_EQ(2, m->m_forward.y);                       // kept, logged
    EXPECT_TRUE(log.Saw(L"2:ModelSetPosition: Invalid forward(0.000000,2.000000,0.000000)"));
    EXPECT_EQ(MODEL_FLAG_ORIENTED, m->m_flags & MODEL_FLAG_ORIENTED);
    ModelSetPositionOnly(model, { 4, 5, 6 });
    EXPECT_EQ(0u, m->m_flags & MODEL_FLAG_ORIENTED);
    ModelSetScale(model, 2);
    EXPECT_EQ(2, ModelGetScale(model));

    // The default orientation is a pure translation; the scale goes on the rotation.
    static const struct { MathVec3 forward; float scale; float rows[3][4]; } s_cases[] = {
        { { 0, 1, 0 }, 1, { { 1, 0, 0, 1 }, { 0, 1, 0, 2 }, { 0, 0, 1, 3 } } },
        { { 1, 0, 0 }, 2, { { 0, 2, 0, 1 }, { -2, 0, 0, 2 }, { 0, 0, 2, 3 } } },
    };
    for (const auto & c : s_cases) {
        float rows[3][4];
        ModelBuildPlacementRows({ 1, 2, 3 }, c.forward, { 0, 0, -1 }, c.scale, rows[0], rows[1], rows[2]);
        for (unsigned r = 0; r < 3; ++r) {
            for (unsigned k = 0; k < 4; ++k)
                EXPECT_FLOAT_EQ(c.rows[r][k], rows[r][k]) << c.forward.x << ": " << r << "," << k;
        }
    }
    Close(model);
}

TEST_F(AnimTest, ViewStackAndDetailLevels) {
    ModelViewPush();
    ModelViewSet({ 0, 0, 0 }, { 0, 1, 0 });
    const ModelView before = MdlViewTop();
    // Facing straight down moves only the eye.
    ModelViewSet({ 1, 2, 3 }, { 0, 0, 1 });
    EXPECT_EQ(1, MdlViewTop().eye.x);
    EXPECT_EQ(0, memcmp(before.spherical, MdlViewTop().spherical, sizeof(before.spherical)));
    ModelViewPush();
    ModelViewSet({ 9, 9, 9 }, { 1, 0, 0 });
    ModelViewPop();
    EXPECT_EQ(1, MdlViewTop().eye.x);

    // The arm's size is 40 (twice its radius): v = d^2 x 72 / 40.
    HModel model = Create("Arm.mdl");
    CModel * m = Object(model);
    static const struct { float v; uint32_t level; } s_cases[] = {
        { 0, 1 }, { 249000, 1 }, { 251000, 2 }, { 1562000, 2 }, { 1563000, 4 }, { 1e9f, 4 },
    };
    for (const auto & c : s_cases) {
        ModelViewSet({ std::sqrt(c.v * 40 / 72), 0, 0 }, { 1, 0, 0 });
        uint32_t flags = 0;
        MdlSelectDetail(m, &flags);
        EXPECT_EQ(c.level, m->m_flags2 & MODEL_FLAG2_LOD_MASK) << c.v;
    }
    ModelEnableFullDetail(true);
    uint32_t flags = 0;
    MdlSelectDetail(m, &flags);
    EXPECT_EQ(1u, m->m_flags2 & MODEL_FLAG2_LOD_MASK);
    ModelEnableFullDetail(false);
    flags = MODEL_ANIM_FLAG_NO_DETAIL | MODEL_ANIM_FLAG_HIDE_MESHES;
    MdlSelectDetail(m, &flags);
    EXPECT_EQ(1u, m->m_flags2 & MODEL_FLAG2_LOD_MASK);
    EXPECT_NE(0u, m->m_flags2 & MODEL_FLAG2_MESHES_HIDDEN);
    EXPECT_EQ(0u, Graphics(model)->m_submodel[0].enabled);
    flags = 0;
    MdlSelectDetail(m, &flags);
    EXPECT_EQ(1u, Graphics(model)->m_submodel[0].enabled);
    Close(model);
    ModelViewPop();
}

//===========================================================================
// Effects
//===========================================================================
TEST_F(AnimTest, SequenceFiresSpawnsAndVisibility) {
    HModel model = Create("ArmEffects.mdl", MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_NO_SOUNDS);
    CModel * m = Object(model);
    EXPECT_EQ(1u, m->m_linkCount);                      // the creation event's model
    ModelPlaySequence(model, 10, MODEL_PLAY_CUT);
    static const struct { float seconds; unsigned links; bool shown; } s_steps[] = {
        { 0.25f, 2, false },     // [0, 0.25): the spawn at 0
        { 0.125f, 2, true },     // shown from 0.3 s
        { 0.125f, 2, false },    // [0.375, 0.5): not the spawn at 0.5; hidden from 0.5 s
        { 0.125f, 3, false },    // [0.5, 0.625): the spawn at 0.5
        { 0.375f, 3, false },    // [0.625, 1): the spawn at 0.9 is skipped
    };
    for (const auto & step : s_steps) {
        // Without a list only the sequences and their events advance.
        ModelAnimate(model, step.seconds, nullptr, 0);
        EXPECT_EQ(step.links, m->m_linkCount) << m->m_play.time;
        TArray<HGrModel> drawn;
        ModelAnimate(model, 0, &drawn, 0);
        EXPECT_EQ(step.shown ? 1u : 0u, Graphics(model)->m_submodel[2].enabled) << m->m_play.time;
    }
    Close(model);
}

TEST_F(AnimTest, SoundEventFiresInTheWindowAfterItsTime) {
    HModel model = Create("ArmEffects.mdl");
    CModel * m = Object(model);
    ModelPlaySequence(model, 10, MODEL_PLAY_CUT);
    ModelAnimate(model, 0.5f, nullptr, 0);
    EXPECT_EQ(0u, m->m_eventSounds.Count());
    ModelAnimate(model, 0.125f, nullptr, 0);
    EXPECT_EQ(1u, m->m_eventSounds.Count());
    // Sound values: stored in key order, a repeat changes nothing.
    ModelSetSoundValue(model, 9, 1);
    ModelSetSoundValue(model, 3, 2);
    ModelSetSoundValue(model, 9, 1);
    ModelSetSoundValue(model, 3, 5);
    EXPECT_EQ((std::vector<uint64_t>{ 3ull << 32 | 5, 9ull << 32 | 1 }),
        std::vector<uint64_t>(m->m_soundValues.Ptr(), m->m_soundValues.Ptr() + m->m_soundValues.Count()));
    Close(model);
}

TEST_F(AnimTest, CloudsWaitForFiveMilliseconds) {
    HModel model = Create("Full.mdl");
    CModel * m = Object(model);
    ASSERT_TRUE(m->m_clouds.Count());
    EXPECT_TRUE(MdlAnimateClouds(m, 300));
    EXPECT_EQ(300u, m->m_cloudTime);
    MdlAnimateClouds(m, 300);
    EXPECT_EQ(0u, m->m_cloudTime);
    ModelStopEmitting(model, true);
    EXPECT_NE(0u, m->m_flags & MODEL_FLAG_STOP_EMITTING);
    Close(model);
}

// A bone scaled unevenly (one axis stretched or squashed) still poses, and the streaks
// and lightnings placed in its space animate with it.
TEST_F(AnimTest, ABoneScaledUnevenlyAnimatesItsEffects) {
    for (const char * name : { "Stretched.mdl", "Squashed.mdl" }) {
        SCOPED_TRACE(name);
        HModel model = Create(name);
        ASSERT_TRUE(ModelIsLoaded(model));
        ASSERT_TRUE(Object(model)->m_streaks.Count());
        ASSERT_TRUE(Object(model)->m_lightnings.Count());
        TArray<HGrModel> drawn;
        for (int i = 0; i < 4; ++i) {
            drawn.Clear();
            ModelAnimate(model, 0.1f, &drawn, 0);
        }
        EXPECT_TRUE(ModelIsPosed(model));
        Close(model);
    }
}

TEST_F(AnimTest, ClockPastTwoToThe31KeepsAnimating) {
    const int64_t before = MdlClock();
    for (int i = 0; i < 3; ++i)
        ModelUpdateAll(8000.0f);                        // 8e8 units each
    EXPECT_GT(MdlClock(), INT32_MAX);
    EXPECT_EQ(before + 2400000000ll, MdlClock());
    HModel model = Create("Full.mdl");
    TArray<HGrModel> drawn;
    for (int i = 0; i < 3; ++i)
        ModelAnimate(model, 0.1f, &drawn, 0);
    EXPECT_TRUE(ModelIsPosed(model));
    Close(model);

    // A texture track on its own period keeps sliding: its time is the clock modulo
    // its second, and the slot holds that translation less the centring half.
    HModel sliding = Create("Sliding.mdl", MODEL_CREATE_NO_IMPOSTOR);
    for (int i = 0; i < 4; ++i) {
        ModelUpdateAll(0.3f);
        drawn.Clear();
        ModelAnimate(sliding, 0.3f, &drawn, 0);
        const TArray<GrMatrix> & slots = Graphics(sliding)->m_textureTransforms;
        ASSERT_TRUE(slots.Count());
        EXPECT_NEAR((float)(MdlClock() % 100000) / 100000 - 0.5f, slots[0].m[0][3], 1e-5) << MdlClock();
    }
    Close(sliding);
}

} // namespace
