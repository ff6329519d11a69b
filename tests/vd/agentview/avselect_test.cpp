// Selection and targets: the one place targets change and its message, the automatic
// target's mark, hover, targets kept across views that go and come back and across
// disabled selection, the refresh, the automatic target's two rules with their reach
// and stickiness, the ring arts and the click-to-move cursor; a target the server names
// without a view is logged and dropped.
#include "avtest.h"
#include "vd/char/charlocal.h"
#include "vd/mission/missionlocal.h"

using namespace avtest;

namespace {

const uint32_t HOSTILE_TYPE   = 0x8;           // the allegiance-3 bit: a facing candidate
const uint32_t FRIENDLY       = 1;
const uint32_t HOSTILE        = 3;
const uint32_t UNSELECTABLE   = 0x10000;       // class flag of the class table's word 4
const MathVec3 FOCUS          = { 1000, 1000, 0 };

typedef std::vector<uint32_t> Words;

class SelectTest : public CAgentViewTest {
protected:
    void SetUp () override {
        CAgentViewTest::SetUp();
        ManagerSetFocusPoint(FOCUS);
    }
    void TearDown () override {
        CharCliGetContext()->monsterClasses.SetCount(0);
        MissionCliGetContext()->map = MISSION_CLI_MAP_NONE;
        CAgentViewTest::TearDown();
    }

    // A character view of an allegiance and class standing at a point, announced to
    // the selection module as the interface does.
    static CAgentView * Char (AgentId agent, uint32_t allegiance, const MathVec3 & at = FOCUS, uint32_t classId = 0) {
        CAgentView * view = AvCharCreateView(agent, classId, allegiance, 0);
        view->m_position = at;
        ManagerAddView(view);
        AvSelectOnViewCreated(agent);
        return view;
    }
    // The targets messages since the last call.
    static std::vector<Words> Targets () {
        std::vector<Words> seen;
        for (const Broadcast & b : TakeBroadcasts())
            if (b.msgId == AV_UI_MSG_TARGETS)
                seen.push_back(b.words);
        return seen;
    }
    static bool Has (AgentId agent, uint32_t flag) {
        const CAgentView * view = ManagerFindAgent(agent);
        return view && (view->m_flags & flag) != 0;
    }
    // Frames until the automatic update has run once more.
    static void UpdateTwice (float seconds) {
        AvSelectUpdate(seconds / 2);
        AvSelectUpdate(seconds / 2);
    }
};

TEST_F(SelectTest, TargetsChangeInOnePlaceWithOneMessageAndTheRing) {
    Add(10, FOCUS);
    Add(11, FOCUS);
    Targets();
    const struct {
        AgentId              manual, automatic;
        std::vector<Words>   messages;
        AgentId              targeted;              // carries the highlight and the ring
    } rows[] = {
        { 10, 0, { { 10, 1, 0, 0, 10, 1 } }, 10 },
        { 10, 0, {}, 10 },                          // the same targets again: nothing
        { 10, 11, { { 10, 0, 11, 1, 10, 0 } }, 10 },
        { 0, 11, { { 11, 1, 11, 0, 0, 1 } }, 11 },
        { 0, 0, { { 0, 1, 0, 1, 0, 0 } }, 0 },
    };
    for (const auto & row : rows) {
        AvSelectSetTargets(row.manual, row.automatic);
        EXPECT_EQ(row.messages, Targets()) << row.manual << " " << row.automatic;
        for (AgentId agent : { 10u, 11u }) {
            EXPECT_EQ(agent == row.targeted, Has(agent, AV_FLAG_TARGET)) << agent;
            EXPECT_EQ(agent == row.targeted, ManagerFindAgent(agent)->m_ring != nullptr) << agent;
        }
        EXPECT_EQ(row.manual ? row.manual : row.automatic, AvGetTarget());
    }
}

TEST_F(SelectTest, TheAutomaticMarkStandsBesideAManualTargetThatIsNotHostile) {
    Char(20, FRIENDLY);
    Char(21, HOSTILE);
    Char(22, HOSTILE);
    const struct {
        AgentId manual, automatic, marked;
    } rows[] = {
        { 20, 21, 21 },          // a friendly manual target: the hostile automatic one is marked
        { 22, 21, 0 },           // a hostile manual target: none
        { 21, 21, 0 },           // the same agent: none
        { 0, 21, 0 },            // no manual target: none
        { 20, 22, 22 },
    };
    for (const auto & row : rows) {
        AvSelectSetTargets(row.manual, row.automatic);
        for (AgentId agent : { 20u, 21u, 22u })
            EXPECT_EQ(agent == row.marked, Has(agent, AV_FLAG_AUTO_TARGET)) << row.manual << " " << row.automatic;
    }
}

TEST_F(SelectTest, HoverMovesItsHighlightSilentlyAndNotWhileDisabled) {
    Add(30, FOCUS);
    Add(31, FOCUS);
    Targets();
    AvSelectSetHover(30);
    AvSelectSetHover(31);
    EXPECT_FALSE(Has(30, AV_FLAG_HOVER));
    EXPECT_TRUE(Has(31, AV_FLAG_HOVER));
    EXPECT_NE(nullptr, ManagerFindAgent(31)->m_ring) << "the hover ring";
    EXPECT_EQ(31u, AvGetHoverAgent());
    EXPECT_TRUE(Targets().empty());
    AvDisableSelection();
    AvSelectSetHover(30);
    AvSelectSetTargets(30, 0);
    EXPECT_EQ(0u, AvGetHoverAgent());
    EXPECT_EQ(0u, AvGetTarget());
    EXPECT_FALSE(Has(30, AV_FLAG_HOVER));
    AvEnableSelection();
}

// A manual target whose view goes comes back with a new view of the agent, unless it
// was a gadget, died, another target was set meanwhile, the map is an outpost or its
// class cannot be selected.
TEST_F(SelectTest, AManualTargetComesBackWithItsViewButForTheExceptions) {
    CharCliContext * c = CharCliGetContext();
    c->monsterClasses.SetCount(2);
    c->monsterClasses[1].data = {};
    c->monsterClasses[1].data.words[4] = UNSELECTABLE;
    const uint32_t unselectableClass = CHAR_CLASS_MONSTER_BASE | 1;
    enum Way { GONE, DIED, OTHER_TARGET, OUTPOST, UNSELECTABLE_CLASS, GADGET };
    const struct {
        Way  way;
        bool back;
    } rows[] = {
        { GONE, true }, { DIED, false }, { OTHER_TARGET, false }, { OUTPOST, false }, { UNSELECTABLE_CLASS, false },
        { GADGET, false },
    };
    for (const auto & row : rows) {
        MissionCliGetContext()->map = row.way == OUTPOST ? MISSION_CLI_MAP_OUTPOST : MISSION_CLI_MAP_GAME;
        AvMapCreate();
        const AgentId agent = 40;
        if (row.way == GADGET)
            Add(agent, FOCUS);
        else
            Char(agent, FRIENDLY);
        Add(41, FOCUS);
        AvSetTarget(agent);
        ASSERT_EQ(agent, AvGetManualTarget());
        if (row.way == DIED)
            AvSelectOnViewRemoved(agent, false);
        ManagerRemoveView(ManagerFindAgent(agent));
        EXPECT_EQ(0u, AvGetManualTarget());
        if (row.way == OTHER_TARGET)
            AvSetTarget(41);
        if (row.way == GADGET)
            Add(agent, FOCUS);
        else
            Char(agent, FRIENDLY, FOCUS, row.way == UNSELECTABLE_CLASS ? unselectableClass : 0);
        EXPECT_EQ(row.back, AvGetManualTarget() == agent) << row.way;
        EXPECT_EQ(row.back, Has(agent, AV_FLAG_TARGET)) << row.way;
        AvSelectSetTargets(0, 0);
        ManagerRemoveView(ManagerFindAgent(agent));
        ManagerRemoveView(ManagerFindAgent(41));
    }
}

TEST_F(SelectTest, DisabledSelectionClearsTheTargetsAndHoverAndGivesThemBack) {
    Add(50, FOCUS);
    Add(51, FOCUS);
    Add(52, FOCUS);
    AvSelectSetTargets(50, 52);
    AvSelectSetHover(51);
    Targets();
    AvDisableSelection();
    EXPECT_EQ((std::vector<Words>{ { 0, 1, 0, 1, 0, 1 } }), Targets());
    EXPECT_FALSE(Has(50, AV_FLAG_TARGET) || Has(51, AV_FLAG_HOVER));
    EXPECT_EQ(0u, AvGetHoverAgent());
    AvEnableSelection();
    EXPECT_EQ((std::vector<Words>{ { 50, 1, 0, 0, 50, 1 } }), Targets()) << "the automatic target comes later";
    EXPECT_TRUE(Has(50, AV_FLAG_TARGET));
    EXPECT_EQ(51u, AvGetHoverAgent());
    EXPECT_TRUE(Has(51, AV_FLAG_HOVER));
}

TEST_F(SelectTest, ARefreshSendsTwoMessagesPerRoleAndRebuildsTheHighlights) {
    Add(60, FOCUS);
    Add(61, FOCUS);
    AvSelectSetTargets(60, 61);
    AvSelectSetHover(61);
    Targets();
    AvSelectRefreshAgent(61);
    EXPECT_EQ((std::vector<Words>{ { 60, 0, 0, 1, 60, 0 }, { 60, 0, 61, 1, 60, 0 } }), Targets());
    EXPECT_TRUE(Has(61, AV_FLAG_HOVER));
    AvSelectRefreshAgent(60);
    EXPECT_EQ((std::vector<Words>{ { 61, 1, 61, 0, 0, 1 }, { 60, 1, 61, 0, 60, 1 } }), Targets());
    EXPECT_TRUE(Has(60, AV_FLAG_TARGET));
    AvSelectRefreshAgent(62);
    EXPECT_TRUE(Targets().empty()) << "an agent without a role";
}

// The facing rule takes living hostile characters within 1250 of the focus point, best
// placed before the camera (which looks along +x); the nearest rule the nearest neutral
// character, gadget or item within 200, only when the facing rule found none.
TEST_F(SelectTest, TheAutomaticTargetsReachIs1250ByFacingAnd200ByNearness) {
    AvSetAutoTargetFacing(true);
    AvSetAutoTargetNearest(true);
    const struct {
        MathVec3 at;
        uint32_t type;
        bool     chosen;
    } rows[] = {
        { { FOCUS.x + 1249, FOCUS.y, 0 }, HOSTILE_TYPE, true },
        { { FOCUS.x + 1251, FOCUS.y, 0 }, HOSTILE_TYPE, false },
        { { FOCUS.x + 1000, FOCUS.y + 1000, 0 }, HOSTILE_TYPE, false },   // 1414 away
        { { FOCUS.x - 100, FOCUS.y, 0 }, HOSTILE_TYPE, true },            // behind, but near
        { { FOCUS.x - 400, FOCUS.y, 0 }, HOSTILE_TYPE, false },           // behind
        { FOCUS, HOSTILE_TYPE, false },                                   // no direction
        { { FOCUS.x + 199, FOCUS.y, 0 }, AV_TYPE_GADGET, true },
        { { FOCUS.x, FOCUS.y, -199 }, AV_TYPE_ITEM, true },               // 3-D distance
        { { FOCUS.x + 201, FOCUS.y, 0 }, AV_TYPE_GADGET, false },
    };
    for (const auto & row : rows) {
        Add(70, row.at, row.type);
        UpdateTwice(0.032f);
        EXPECT_EQ(row.chosen ? 70u : 0u, AvGetAutoTarget()) << row.at.x << " " << row.at.y << " " << row.type;
        ManagerRemoveView(ManagerFindAgent(70));
    }
    // The facing rule before the nearest.
    Add(71, { FOCUS.x + 50, FOCUS.y, 0 }, AV_TYPE_GADGET);
    Add(72, { FOCUS.x + 1000, FOCUS.y, 0 }, HOSTILE_TYPE);
    UpdateTwice(0.032f);
    EXPECT_EQ(72u, AvGetAutoTarget());
    // A rule switched off chooses at once.
    AvSetAutoTargetFacing(false);
    EXPECT_EQ(71u, AvGetAutoTarget());
    AvSetAutoTargetNearest(false);
    EXPECT_EQ(0u, AvGetAutoTarget());
}

TEST_F(SelectTest, TheChoiceRunsEverySecondFrame) {
    AvSetAutoTargetFacing(true);
    EXPECT_EQ(0u, AvSelectGetCountdown()) << "the switch chose at once, the frames had not begun";
    Add(73, { FOCUS.x + 500, FOCUS.y, 0 }, HOSTILE_TYPE);
    AvSelectUpdate(0.016f);                     // a countdown of 0 runs at once
    EXPECT_EQ(73u, AvGetAutoTarget());
    EXPECT_EQ(2u, AvSelectGetCountdown());
    ManagerFindAgent(73)->m_position.x = FOCUS.x - 500;
    AvSelectUpdate(0.016f);
    EXPECT_EQ(73u, AvGetAutoTarget()) << "not on this frame";
    AvSelectUpdate(0.016f);
    EXPECT_EQ(0u, AvGetAutoTarget());
}

// Right after the automatic target changes a rival needs more than 1.1 times its score,
// falling to 1 over 0.2 s. The rival straight ahead at 409 scores 1.07 times the current
// target straight ahead at 1200 ((12499.997 - 409) / (12499.997 - 1200)).
TEST_F(SelectTest, ARivalNeedsMoreThanStickinessTimesTheCurrentScore) {
    AvSetAutoTargetFacing(true);
    const struct {
        float   elapsed;                        // since the current target was chosen
        AgentId chosen;
    } rows[] = { { 0.002f, 80 }, { 0.04f, 80 }, { 0.08f, 81 }, { 0.2f, 81 } };
    for (const auto & row : rows) {
        Add(80, { FOCUS.x + 1200, FOCUS.y, 0 }, HOSTILE_TYPE);
        // The frame that chooses it is the last one: its bias is whole.
        for (int frame = 0; frame < 2 && AvGetAutoTarget() != 80; ++frame)
            AvSelectUpdate(0.016f);
        ASSERT_EQ(80u, AvGetAutoTarget());
        EXPECT_FLOAT_EQ(0.2f, AvSelectGetStickyTime());
        Add(81, { FOCUS.x + 409, FOCUS.y, 0 }, HOSTILE_TYPE);
        UpdateTwice(row.elapsed);
        EXPECT_EQ(row.chosen, AvGetAutoTarget()) << row.elapsed;
        ManagerRemoveView(ManagerFindAgent(80));
        ManagerRemoveView(ManagerFindAgent(81));
        ASSERT_EQ(0u, AvGetAutoTarget());
    }
}

TEST_F(SelectTest, EveryRingArtIsASquareOfTheRadius) {
    for (uint32_t art = 0; art < SELECT_ART; ++art) {
        HMapOverlay ring = AvSelectCreateArt(35, art);
        ASSERT_NE(nullptr, ring) << art;
        float rect[4];
        MapOverlayGetRect(ring, rect);
        EXPECT_EQ(-35.0f, rect[0]);
        EXPECT_EQ(35.0f, rect[3]);
        HGrTexture texture = MapOverlayGetLayerTexture(ring, 0);
        EXPECT_NE(nullptr, texture);
        GrTextureDestroy(texture);
        HandleClose((HHandle)ring);
    }
}

TEST_F(SelectTest, TheTargetCursorReplacesItselfAndEndsByItself) {
    AvShowTargetCursor({ 1500, 1200, 0, 0 });
    CGhost * first = AvSelectGetTargetCursor();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1500.0f, first->position.x);
    EXPECT_EQ(1200.0f, first->position.y);
    AvShowTargetCursor({ 1600, 1200, 0, 0 });
    CGhost * second = AvSelectGetTargetCursor();
    ASSERT_NE(nullptr, second);
    unsigned active, dead, free;
    GhostGetCounts(&active, &dead, &free);
    EXPECT_EQ(1u, active);
    EXPECT_EQ(1u, dead) << "the first one waits for the next draw";
    // Its sequence ends (an unloaded model has none to last): the end procedure
    // forgets it.
    TriggerUpdate(10);
    EXPECT_EQ(nullptr, AvSelectGetTargetCursor());
    AvDisableSelection();
    AvShowTargetCursor({ 1500, 1200, 0, 0 });
    EXPECT_EQ(nullptr, AvSelectGetTargetCursor()) << "none while selection is disabled";
    AvEnableSelection();
}

// A target the server names (the observed agent of message 173) may have no view: it
// is logged and changes nothing.
TEST_F(SelectTest, ATargetWithoutAViewIsLoggedAndDropped) {
    Add(90, FOCUS);
    AvSetTarget(90);
    Targets();
    AvSetTarget(91);
    AvSetHover(92);
    EXPECT_TRUE(m_log.Saw(L"2:Agent views: AvSetTarget of agent 91, which has no such view; dropped"));
    EXPECT_TRUE(m_log.Saw(L"2:Agent views: AvSetHover of agent 92, which has no such view; dropped"));
    EXPECT_EQ(90u, AvGetManualTarget());
    EXPECT_EQ(0u, AvGetHoverAgent());
    EXPECT_TRUE(Targets().empty());
    AvSetTarget(0);
    EXPECT_EQ(0u, AvGetManualTarget());
}

} // namespace
