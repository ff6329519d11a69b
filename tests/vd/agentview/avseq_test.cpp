// The views' utilities and sequence services: the fallback table, variant choice,
// durations and event times on the agent box, the angle wrap, the body cylinder, the
// attachment points, and the variant ids against the reference gen_seqvariants.py wrote.
#include <cstdio>
#include "avtest.h"

using namespace avtest;

namespace {

const uint32_t BOX_VARIANTS = 0x50;         // modelwriter.AGENT_BOX_VARIANTS: indexes 10 to 12

class AgentViewSequenceTest : public CAgentViewTest {
protected:
    void SetUp () override {
        CAgentViewTest::SetUp();
        const std::wstring path = modelfiles::Path(L"AgentBox.mdl");
        m_box = ModelCreate(path.c_str(), { 0, 0, 0 }, MODEL_CREATE_NO_IMPOSTOR, nullptr);
        ASSERT_TRUE(m_box);
        ASSERT_TRUE(ModelIsLoaded(m_box));
    }
    void TearDown () override {
        if (m_box)
            HandleClose((HHandle)m_box);
        CAgentViewTest::TearDown();
    }
    HModel m_box = nullptr;
};

// The pairs of the reference file: "derived group" a line.
std::vector<std::pair<uint32_t, uint32_t>> ReferenceVariants () {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    char path[MAX_PATH] = "";
    if (!GetEnvironmentVariableA("VD_SEQ_VARIANTS", path, MAX_PATH))
        return pairs;
    FILE * file = fopen(path, "r");
    if (!file)
        return pairs;
    unsigned derived, group;
    while (fscanf(file, "%x %x", &derived, &group) == 2)
        pairs.push_back({ derived, group });
    fclose(file);
    return pairs;
}

TEST(AgentViewSequences, FallbacksByAttempt) {
    static const struct Case { uint32_t sequence; unsigned attempt; uint32_t answer; } s_cases[] = {
        { 0x34D2901F, 0, 0x34D2901F },
        { 0x34D2901F, 1, 0x337C96C1 },
        { 0x34D2901F, 2, 0x3712868A },
        { 0x33E47BF0, 1, SEQ_NONE },            // a row without fallbacks
        { 0x337C96C1, 2, SEQ_NONE },            // a row with one
        { 0x365BE353, 2, 0x337428C9 },          // the last row
        { 0x12345678, 0, 0x12345678 },          // not in the table
        { 0x12345678, 1, SEQ_NONE },
        { 0x12345678, 2, SEQ_NONE },
        { SEQ_NONE, 1, SEQ_NONE },
    };
    for (const Case & c : s_cases)
        EXPECT_EQ(c.answer, AvSeqFallback(c.sequence, c.attempt)) << std::hex << c.sequence << " " << c.attempt;
}

TEST(AgentViewSequences, DerivedIdsAreTheReferencesAndFollowTheRule) {
    const std::vector<std::pair<uint32_t, uint32_t>> reference = ReferenceVariants();
    ASSERT_FALSE(reference.empty()) << "VD_SEQ_VARIANTS names gen_seqvariants.py's output";
    unsigned count = 0;
    const uint32_t (* pairs)[2] = AvSeqGetVariants(&count);
    ASSERT_EQ(reference.size(), count);
    for (unsigned i = 0; i < count; ++i) {
        EXPECT_EQ(reference[i].first, pairs[i][0]) << i;
        EXPECT_EQ(reference[i].second, pairs[i][1]) << i;
    }
    EXPECT_EQ(23u * 0x337C96C1u + 'b' - 0x20000061u, AvSeqDerivedId(0x337C96C1, L'b'));
    EXPECT_EQ(23u * 0x337C96C1u - 0x20000061u, AvSeqDerivedId(0x337C96C1, 0));
    // The letters the rule bends.
    EXPECT_EQ(23u * 5 + 'k' - 0x20000061u - 1, AvSeqDerivedId(5, L'k'));
    EXPECT_EQ(23u * 5 + 'v' - 0x20000061u - 6, AvSeqDerivedId(5, L'v'));
    EXPECT_EQ(23u * 5 + 'z' - 0x20000061u - 4, AvSeqDerivedId(5, L'z'));
}

TEST(AgentViewSequences, AnglesWrapOneStep) {
    static const struct Case { float in, out; } s_cases[] = {
        { 3 * 3.14159265f, 3.14159265f }, { -3 * 3.14159265f, -3.14159265f }, { 1, 1 }, { -1, -1 },
        { 3.2f, 3.2f - 6.28318531f },
    };
    for (const Case & c : s_cases) {
        float angle = c.in;
        AvWrapAngle(&angle);
        EXPECT_NEAR(c.out, angle, 1e-5f) << c.in;
    }
}

TEST(AgentViewSequences, TheBodyCylinder) {
    // Radius 10 about (100, 0) from z -50 (the top) down to 0.
    static const struct Case {
        MathVec3 origin, direction;
        float    distance;
        bool     hit;
        float    out;
    } s_cases[] = {
        { { 0, 0, -20 }, { 1, 0, 0 }, 1000, true, 90 },
        { { 0, 0, -20 }, { 1, 0, 0 }, 80, false, 80 },
        { { 100, 0, -200 }, { 0, 0, 1 }, 1000, false, 1000 },          // no planar part
        { { 0, 0, -60 }, { 1, 0, 0 }, 1000, false, 1000 },             // above the top
        { { 0, 0, 5 }, { 1, 0, 0 }, 1000, false, 1000 },               // below the bottom
        { { 0, 0, -100 }, { 0.8f, 0, 0.6f }, 1000, true, 112.5f },     // slanting down into the side
    };
    for (const Case & c : s_cases) {
        float distance = c.distance;
        EXPECT_EQ(c.hit, AvRayCylinder({ 100, 0 }, 10, -50, 0, c.origin, c.direction, &distance));
        EXPECT_NEAR(c.out, distance, 1e-3f);
    }
}

// A log line is cut to 256 characters; a name that is no coded string logs the line alone.
TEST_F(AgentViewSequenceTest, LogLines) {
    AvLog(2, "seq %s", std::string(400, 'x').c_str());
    AvLogAgent(2, L"", "agent line %d", 7);
    bool cut = false, agent = false;
    for (const std::wstring & line : m_log.Take()) {
        cut |= line.size() == 2 + 255 && line.compare(0, 6, L"2:seq ") == 0;
        agent |= line == L"2:agent line 7";
    }
    EXPECT_TRUE(cut);
    EXPECT_TRUE(agent);
    AvSaveLog();
    EXPECT_TRUE(m_log.Saw(L"2:AgentView log saved to disk"));
}

TEST_F(AgentViewSequenceTest, VariantsDurationsAndEventTimes) {
    // Variant 5 of three starting at index 10: 10 + (5 - 1) mod 3.
    EXPECT_EQ(11, AvSeqPickVariant(m_box, BOX_VARIANTS, 5));
    EXPECT_EQ(10, AvSeqPickVariant(m_box, BOX_VARIANTS, 1));
    EXPECT_EQ(3, AvSeqPickVariant(m_box, 4, 7)) << "one sequence: itself whatever the variant";
    EXPECT_EQ(-1, AvSeqPickVariant(m_box, 0x99, 0));
    for (int i = 0; i < 20; ++i) {
        const int32_t random = AvSeqPickVariant(m_box, BOX_VARIANTS, 0);
        EXPECT_TRUE(random >= 10 && random <= 12) << random;
    }
    EXPECT_FLOAT_EQ(1.5f, AvSeqDuration(m_box, 10));
    EXPECT_FLOAT_EQ(2.5f, AvSeqDuration(m_box, 12));
    EXPECT_FLOAT_EQ(1.0f, AvSeqDuration(m_box, -1));
    EXPECT_FLOAT_EQ(0.2f, AvSeqEventTime(m_box, 10, 1));
    EXPECT_FLOAT_EQ(0.5f, AvSeqEventTime(m_box, 10, 2));
    EXPECT_TRUE(std::isinf(AvSeqEventTime(m_box, 10, 3)));
    EXPECT_TRUE(std::isinf(AvSeqEventTime(m_box, 11, 1)));
    EXPECT_TRUE(std::isinf(AvSeqEventTime(m_box, -1, 1)));
}

TEST_F(AgentViewSequenceTest, AttachmentPoints) {
    ModelSetPosition(m_box, { 100, 200, 0 }, { 0, 1, 0 }, { 0, 0, -1 });
    MathVec3 point;
    EXPECT_TRUE(AvGetAttachPoint(m_box, 0xA, &point));
    MathVec3 points[3];
    EXPECT_TRUE(AvGetAttachPoints(m_box, 0xA, 2, points));
    EXPECT_FALSE(AvGetAttachPoints(m_box, 0xA, 3, points)) << "the box has two";
    EXPECT_FALSE(AvGetAttachPoint(m_box, 0x1234, &point));
    EXPECT_EQ(0.0f, point.x + point.y + point.z);
    // Between calls the scratch list is empty again: a second query is no nested one.
    EXPECT_TRUE(AvGetAttachPoint(m_box, 0x884E, &point));
}

} // namespace
