// The base agent view: following its agent's facing with the limited turn, the distance
// fade, the overhead label's messages, the near-focus flag, the model's extents and
// scale, the ground query's failure, the ray tests and the floating texts' conditions.
#include "avtest.h"
#include "vd/const/constskill.h"

using namespace avtest;

namespace {

const float PI_F = 3.14159265f;

class AgentViewBaseTest : public CAgentViewTest {
protected:
    // A view of an engine agent at (1000, 1000) facing +x, entered into the manager.
    CTestView * Following (AgentId agent, float dirX = 1, float dirY = 0) {
        Agent(agent, 1000, 1000, dirX, dirY);
        CTestView * view = new CTestView(agent);
        ManagerAddView(view);
        return view;
    }
    // The view with only a label's messages since the last take.
    static std::vector<Broadcast> Labels () {
        std::vector<Broadcast> labels;
        for (const Broadcast & b : TakeBroadcasts())
            if (b.msgId == AV_UI_MSG_LABEL_CREATED || b.msgId == AV_UI_MSG_LABEL_CHANGED ||
                b.msgId == AV_UI_MSG_LABEL_REMOVED)
                labels.push_back(b);
        return labels;
    }
};

TEST_F(AgentViewBaseTest, TurningIsLimitedAndSnapsUnderOneDegree) {
    static const struct Case {
        const char * what;
        float        start;         // radians from +x: the agent's facing, then its new one
        float        target;
        float        seconds;
        float        angle;         // the view's facing after one update
        uint32_t     turnFlag;
    } s_cases[] = {
        { "a quarter turn in 0.1 s turns 1 radian", 0, PI_F / 2, 0.1f, 1.0f, AV_FLAG_TURN_POSITIVE },
        { "the other way", 0, -PI_F / 2, 0.1f, -1.0f, AV_FLAG_TURN_NEGATIVE },
        { "half a degree is taken at once", 0, 0.5f * PI_F / 180, 0.001f, 0.5f * PI_F / 180, AV_FLAG_TURN_POSITIVE },
        { "a small turn at 5 a second at least", 0, 0.1f, 0.01f, 0.05f, AV_FLAG_TURN_POSITIVE },
        { "never past the agent's facing", 0, 0.1f, 1.0f, 0.1f, AV_FLAG_TURN_POSITIVE },
        { "across the half turn, the short way", 3.0f, -3.0f, 0.01f, 3.05f, AV_FLAG_TURN_POSITIVE },
    };
    AgentId agent = 100;
    for (const Case & c : s_cases) {
        SCOPED_TRACE(c.what);
        CTestView * view = Following(agent, cosf(c.start), sinf(c.start));
        AgentSetFacing(agent, { cosf(c.target), sinf(c.target) }, 1);
        view->Update(c.seconds);
        EXPECT_NEAR(c.angle, view->m_facingAngle, 1e-5f);
        EXPECT_NEAR(cosf(view->m_facingAngle), view->m_direction.x, 1e-6f);
        EXPECT_EQ(c.turnFlag, view->m_flags & (AV_FLAG_TURN_POSITIVE | AV_FLAG_TURN_NEGATIVE));
        ++agent;
    }
    // Facing as the agent does: both turn flags clear.
    CTestView * view = Following(agent, 0, 1);
    EXPECT_NEAR(PI_F / 2, view->m_facingAngle, 1e-6f);
    view->m_flags |= AV_FLAG_TURN_POSITIVE | AV_FLAG_TURN_NEGATIVE;
    view->Update(0.1f);
    EXPECT_EQ(0u, view->m_flags & (AV_FLAG_TURN_POSITIVE | AV_FLAG_TURN_NEGATIVE));
    // A view whose agent the engine does not hold faces +x with angle 0.
    CTestView * lone = Add(900, { 0, 0, 0 });
    EXPECT_EQ(1.0f, lone->m_direction.x);
    EXPECT_EQ(0.0f, lone->m_direction.y);
    EXPECT_EQ(0.0f, lone->m_facingAngle);
}

TEST_F(AgentViewBaseTest, OpacityFadesOutFrom4750To5000) {
    static const struct Case {
        float    distance;
        uint8_t  maxAlpha;
        bool     cinematic;
        bool     keepAlpha;
        uint8_t  alpha;
    } s_cases[] = {
        { 1000, 255, false, false, 255 },
        { 4750, 255, false, false, 255 },
        { 4800, 255, false, false, 204 },       // 255 - 51
        { 4800, 100, false, false, 80 },
        { 5000, 255, false, false, 0 },
        { 5001, 255, false, false, 0 },
        { 1000, 100, true, false, 255 },        // a cinematic shows every view whole
        { 1000, 100, true, true, 100 },         // unless it keeps its alpha
        { 4800, 100, true, false, 204 },
    };
    Look({ 0, 0, 0 }, { 1, 0, 0 });
    AgentId agent = 200;
    for (const Case & c : s_cases) {
        SCOPED_TRACE(std::to_string(c.distance) + " max " + std::to_string(c.maxAlpha));
        CTestView * view = Add(agent++, { c.distance, 0, 0 });
        view->SetMaxAlpha(c.maxAlpha);
        view->SetKeepAlpha(c.keepAlpha);
        if (c.cinematic)
            ManagerSetMode(AV_MODE_CINEMATIC);
        view->UpdateFade();
        ManagerClearMode(AV_MODE_CINEMATIC);
        EXPECT_EQ(c.alpha, view->m_alpha);
        float distance = 10000;
        const bool hit = view->HitTest({ c.distance - 100, 0, -60 }, { 1, 0, 0 }, &distance);
        EXPECT_EQ(c.alpha != 0, hit) << "a view faded out is never hit";
    }
}

TEST_F(AgentViewBaseTest, LabelMessagesFollowTheFlags) {
    CTestView * view = Add(300, { 1000, 1000, 0 });
    // Without a label text the flags change and nothing is said.
    view->SetFlag(AV_FLAG_NAME, true);
    EXPECT_TRUE(view->m_flags & AV_FLAG_NAME);
    EXPECT_TRUE(Labels().empty());
    view->SetFlag(AV_FLAG_NAME, false);
    TakeBroadcasts();

    static const wchar_t s_text[] = L"x";
    view->m_label = { s_text, 0, 0xFF00FF00, 0x8000FF00, 7 };
    view->m_extra = { s_text, 0, 0xFFFF0000, 0, 9 };
    const uint32_t STYLE_PLAIN = (uint32_t)AV_LABEL_STYLE_PLAIN, STYLE_HOVER = (uint32_t)AV_LABEL_STYLE_HOVER;
    const uint32_t STYLE_TARGET = (uint32_t)AV_LABEL_STYLE_TARGET;
    static const struct Step {
        const char * what;
        uint32_t     flag;
        bool         on;
        uint32_t     msgId;         // 0: nothing said
        std::vector<uint32_t> words;   // agent, full, full, style, colour, value, hover, extra colour, value
    } s_steps[] = {
        { "a name shows the label whole", AV_FLAG_NAME, true, AV_UI_MSG_LABEL_CREATED,
          { 300, 1, 1, STYLE_PLAIN, 0xFF00FF00, 7, 0, 0, 0 } },
        { "hovering changes its style and adds the extra line", AV_FLAG_HOVER, true, AV_UI_MSG_LABEL_CHANGED,
          { 300, 1, 1, STYLE_HOVER, 0xFF00FF00, 7, 0x100, 0xFFFF0000, 9 } },
        { "the target under the hover keeps the hover's style", AV_FLAG_TARGET, true, 0, {} },
        { "hover off: the target's style", AV_FLAG_HOVER, false, AV_UI_MSG_LABEL_CHANGED,
          { 300, 1, 1, STYLE_TARGET, 0xFF00FF00, 7, 0, 0, 0 } },
        { "the name off changes nothing shown", AV_FLAG_NAME, false, 0, {} },
        { "the target off removes it", AV_FLAG_TARGET, false, AV_UI_MSG_LABEL_REMOVED, { 300 } },
        { "near a focus the near name alone is not enough", AV_FLAG_NEAR_NAME, true, 0, {} },
        { "with the focus near it shows dim: no full word, the dim colour", AV_FLAG_NEAR_FOCUS, true,
          AV_UI_MSG_LABEL_CREATED, { 300, 0, 0, STYLE_PLAIN, 0x8000FF00, 7, 0, 0, 0 } },
        { "the dim label brightened by a name", AV_FLAG_NAME, true, AV_UI_MSG_LABEL_CHANGED,
          { 300, 1, 1, STYLE_PLAIN, 0xFF00FF00, 7, 0, 0, 0 } },
        { "selection off hides every label", AV_FLAG_NO_SELECT, true, AV_UI_MSG_LABEL_REMOVED, { 300 } },
        { "and on shows it again", AV_FLAG_NO_SELECT, false, AV_UI_MSG_LABEL_CREATED,
          { 300, 1, 1, STYLE_PLAIN, 0xFF00FF00, 7, 0, 0, 0 } },
        { "the name off leaves it dim", AV_FLAG_NAME, false, AV_UI_MSG_LABEL_CHANGED,
          { 300, 0, 0, STYLE_PLAIN, 0x8000FF00, 7, 0, 0, 0 } },
        { "the dim rule is off with no near names", AV_FLAG_NO_NEAR_NAME, true, AV_UI_MSG_LABEL_REMOVED, { 300 } },
    };
    for (const Step & s : s_steps) {
        SCOPED_TRACE(s.what);
        view->SetFlag(s.flag, s.on);
        const std::vector<Broadcast> labels = Labels();
        if (!s.msgId) {
            EXPECT_TRUE(labels.empty());
            continue;
        }
        ASSERT_EQ(1u, labels.size());
        EXPECT_EQ(s.msgId, labels[0].msgId);
        EXPECT_EQ(s.words, labels[0].words);
    }
    // A forced refresh says "changed" though nothing visible changed; a view whose label
    // shows says "removed" when it goes.
    view->SetFlag(AV_FLAG_NO_NEAR_NAME, false);
    TakeBroadcasts();
    view->RefreshLabel(view->m_flags, view->m_flags, true);
    ASSERT_EQ(1u, Labels().size());
    ManagerRemoveView(view);
    const std::vector<Broadcast> last = Labels();
    ASSERT_EQ(1u, last.size());
    EXPECT_EQ(AV_UI_MSG_LABEL_REMOVED, last[0].msgId);
}

TEST_F(AgentViewBaseTest, HighlightsKeepTheTargetThroughAHover) {
    CTestView * view = Add(310, { 1000, 1000, 0 });
    view->SetTargetHighlight(true);
    view->SetHoverHighlight(true);
    view->SetHoverHighlight(false);
    EXPECT_EQ(AV_FLAG_TARGET, view->m_flags & (AV_FLAG_TARGET | AV_FLAG_HOVER));
    view->SetAutoTargetMark(true);
    EXPECT_TRUE(view->m_flags & AV_FLAG_AUTO_TARGET);
    view->SetTargetHighlight(false);
    EXPECT_EQ(0u, view->m_flags & AV_FLAG_TARGET);
}

TEST_F(AgentViewBaseTest, NearFocusChangesOnlyWhenTheViewUpdates) {
    CTestView * view = Following(320);
    view->Update(0.016f);                       // grounded
    static const struct Case { float dx; bool close; } s_cases[] = {
        { 1499.9f, true }, { 1500, false }, { 0, true }, { 3000, false },
    };
    for (const Case & c : s_cases) {
        view->SetFlag(AV_FLAG_NEAR_FOCUS, !c.close);
        ManagerSetFocusPoint({ view->m_position.x + c.dx, view->m_position.y, view->m_position.z });
        EXPECT_NE(c.close, (view->m_flags & AV_FLAG_NEAR_FOCUS) != 0) << "changed before the update " << c.dx;
        view->Update(0.016f);
        EXPECT_EQ(c.close, (view->m_flags & AV_FLAG_NEAR_FOCUS) != 0) << c.dx;
    }
}

TEST_F(AgentViewBaseTest, TheModelGivesExtentsAndScale) {
    CTestView * view = Add(330, { 1000, 1000, 0 });
    GiveBox(view);
    static const float s_extents[AV_LAYERS][2] = { { 10, 40 }, { 30, 120 }, { 45, 155 } };
    for (unsigned layer = 0; layer < AV_LAYERS; ++layer) {
        EXPECT_FLOAT_EQ(s_extents[layer][0], view->m_extents[layer][0]) << layer;
        EXPECT_FLOAT_EQ(s_extents[layer][1], view->m_extents[layer][1]) << layer;
    }
    view->SetScale(2, true);
    EXPECT_FLOAT_EQ(60, view->Radius());
    EXPECT_FLOAT_EQ(240, view->Height());
    EXPECT_FLOAT_EQ(2, ModelGetScale(view->m_model));
    view->SetScale(0, true);                    // 0 counts as 1
    EXPECT_FLOAT_EQ(30, view->Radius());
    // The body's middle until the model is posed, then its attachment point.
    MathVec3 point;
    view->GetBodyPoint(0x884E, &point);
    EXPECT_FLOAT_EQ(-60, point.z);
    // A released model is closed one frame late: the view forgets it at once.
    view->ReleaseModel();
    EXPECT_EQ(nullptr, view->m_model);
    AvUpdate(0.016f);
}

TEST_F(AgentViewBaseTest, TheGroundIsQueriedOnceAPointAndAFailureKeepsTheLastHeight) {
    CTestView * view = Following(340);
    view->Update(0.016f);
    const float ground = MapGetAltitude({ 1000, 1000, 0, 0 }, 0);
    EXPECT_EQ(ground - 1, view->m_position.z) << "a view stands 1 above the ground";
    EXPECT_EQ(0u, view->m_flags & AV_FLAG_NO_GROUND);
    view->m_groundZ = -7;
    view->m_normal = { 0, 0.6f, -0.8f };
    MathVec3 normal;
    EXPECT_EQ(-7.0f, view->GetGroundZ({ 1000, 1000, 0, 0 }, &normal)) << "the same point: the cached height";
    // Without a map no ground is found: the last height and normal stay.
    MapUnload();
    EXPECT_EQ(-7.0f, view->GetGroundZ({ 10, 10, 0, 0 }, &normal));
    EXPECT_TRUE(view->m_flags & AV_FLAG_NO_GROUND);
    EXPECT_EQ(0.6f, normal.y);
}

// A view that stands from its first frame on still comes to the ground: walking asks its
// velocity before the views update (which fills the ground cache), and a map that does
// not answer yet is asked again until it does.
TEST_F(AgentViewBaseTest, AStandingViewComesToTheGroundWhoeverAskedFirst) {
    const float ground = MapGetAltitude({ 1000, 1000, 0, 0 }, 0) - 1;
    ASSERT_NE(0.0f, ground) << "the view's start height must differ from the ground's";

    CTestView * asked = Following(360);
    MathVec3 velocity;
    asked->GetVelocity(&velocity);
    asked->Update(0.016f);
    EXPECT_EQ(ground, asked->m_position.z) << "the velocity was asked first";
    asked->GetVelocity(&velocity);
    EXPECT_EQ(0.0f, velocity.z) << "standing on the ground, it does not fall";

    CTestView * early = Following(361);
    MapUnload();
    early->Update(0.016f);
    EXPECT_EQ(0.0f, early->m_position.z);
    EXPECT_TRUE(early->m_flags & AV_FLAG_NO_GROUND);
    ASSERT_TRUE(MapLoad(L"(null)", nullptr, nullptr));
    early->Update(0.016f);
    EXPECT_EQ(ground, early->m_position.z) << "the map answers on a later update";
    EXPECT_EQ(0u, early->m_flags & AV_FLAG_NO_GROUND);
}

TEST_F(AgentViewBaseTest, RayTests) {
    // The body: radius 30 about (1000, 0), from z 0 up to -120.
    CTestView * view = Add(350, { 1000, 0, 0 });
    static const struct Case {
        const char * what;
        MathVec3     origin, direction;
        float        distance;      // in
        bool         hit;
        float        out;
    } s_cases[] = {
        { "straight through the middle", { 0, 0, -60 }, { 1, 0, 0 }, 5000, true, 970 },
        { "beyond the distance", { 0, 0, -60 }, { 1, 0, 0 }, 900, false, 900 },
        { "over the top", { 0, 0, -130 }, { 1, 0, 0 }, 5000, false, 5000 },
        { "under the bottom", { 0, 0, 10 }, { 1, 0, 0 }, 5000, false, 5000 },
        { "beside it", { 0, 40, -60 }, { 1, 0, 0 }, 5000, false, 5000 },
        { "straight down has no planar part", { 1000, 0, -500 }, { 0, 0, 1 }, 5000, false, 5000 },
    };
    for (const Case & c : s_cases) {
        float distance = c.distance;
        EXPECT_EQ(c.hit, view->HitTest(c.origin, c.direction, &distance)) << c.what;
        EXPECT_NEAR(c.out, distance, 1e-3f) << c.what;
    }
    // The near-cursor cylinder: the slack widens it along the ray.
    EXPECT_TRUE(view->HitCylinder({ 0, 0, -60 }, { 1, 0, 0 }, 5000, 0.025f));
    EXPECT_FALSE(view->HitCylinder({ 0, 0, -60 }, { 1, 0, 0 }, 500, 0.025f)) << "nearest point past the maximum";
    EXPECT_TRUE(view->HitCylinder({ 0, 50, -60 }, { 1, 0, 0 }, 5000, 0.025f)) << "within 30 + 25";
    EXPECT_FALSE(view->HitCylinder({ 0, 60, -60 }, { 1, 0, 0 }, 5000, 0.025f));
}

TEST_F(AgentViewBaseTest, FloatingTextsNeedSelectionNearnessAndAlpha) {
    Look({ 0, 0, 0 }, { 1, 0, 0 });
    static const wchar_t s_text[] = L"t";
    static const struct Case { float distance; uint8_t maxAlpha; bool selection; bool posted; } s_cases[] = {
        { 1000, 255, true, true }, { 5000, 255, true, true }, { 5001, 255, true, false },
        { 1000, 1, true, false }, { 1000, 2, true, true }, { 1000, 255, false, false },
    };
    AgentId agent = 360;
    for (const Case & c : s_cases) {
        CTestView * view = Add(agent++, { c.distance, 0, 0 });
        view->SetMaxAlpha(c.maxAlpha);
        if (!c.selection)
            AvDisableSelection();
        TakeBroadcasts();
        const uint32_t color = 0xFF102030;
        view->PostText(1, s_text, color, 12, 0);
        view->PostDamage(50, 7, 1);
        view->PostSkillDamage(1, 60, 7, 0);
        view->PostSkillDamage(SKILLS + 5, 60, 7, 0);
        view->PostNotice(s_text, color, 1, 2);
        if (!c.selection)
            AvEnableSelection();
        std::vector<uint32_t> ids;
        for (const Broadcast & b : TakeBroadcasts())
            ids.push_back(b.msgId);
        const std::vector<uint32_t> all = { AV_UI_MSG_FLOAT_TEXT, AV_UI_MSG_FLOAT_NUMBER, AV_UI_MSG_FLOAT_NUMBER,
            AV_UI_MSG_FLOAT_NUMBER, AV_UI_MSG_FLOAT_NOTICE };
        EXPECT_EQ(c.posted ? all : std::vector<uint32_t> {}, ids) << c.distance << " " << (int)c.maxAlpha;
    }
    EXPECT_TRUE(m_log.Saw(L"damage of unknown skill 3427 shown without a name"));
}

// The words of the floating numbers and notices: damage, a skill's damage (its name,
// kind 7, the skill and the skill-text style) and a notice.
TEST_F(AgentViewBaseTest, FloatingNumbersCarryTheirWords) {
    Look({ 0, 0, 0 }, { 1, 0, 0 });
    CTestView * view = Add(370, { 1000, 0, 0 });
    static const wchar_t s_text[] = L"n";
    TakeBroadcasts();
    view->PostDamage(50, 7, 1);
    view->PostSkillDamage(1, 60, 8, 0);
    ManagerSetSkillTextStyle(1);
    view->PostSkillDamage(2, 70, 9, 1);
    ManagerSetSkillTextStyle(0);
    view->PostNotice(s_text, 0xFF102030, 3, 4);
    std::vector<std::vector<uint32_t>> words;
    for (const Broadcast & b : TakeBroadcasts())
        words.push_back(b.words);
    // agent, flag, text, word 3, kind, skill, style, source, value; agent, b, colour, a,
    // and the words 6, 8 and 9 of a notice.
    EXPECT_EQ((std::vector<std::vector<uint32_t>> {
        { 370, 1, 0, 0, 0, 0, 0, 7, 50 },
        { 370, 0, 1, 0, 7, 1, 1, 8, 60 },
        { 370, 1, 1, 0, 7, 2, 2, 9, 70 },
        { 370, 4, 0xFF102030, 3, 0, 0, 0 },
    }), words);
}

} // namespace
