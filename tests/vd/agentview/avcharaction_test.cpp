// The character views' action queue and the effects that wait for its actions, through
// the agent-view interface: actions parked on the trigger their start flags name, the
// congestion and backlog rules of the pump, a flood served 500 a pass, deferred
// procedures behind every older action, effects linked to the action last queued and the
// reaction a fall takes away, the damage display and its colours, a damage the server
// sends positive, markers and the null view's ground effects.
#include <cstring>
#include "avtest.h"
#include "vd/mission/missiontest.h"

using namespace avtest;
using IAgentView::ActionChar;
using IAgentView::CTrigger;
using IAgentView::EffectChar;

namespace {

std::vector<int> & DeferredRuns () {
    static std::vector<int> s_runs;
    return s_runs;
}
void DeferredFirst () {
    DeferredRuns().push_back(1);
}
void DeferredSecond () {
    DeferredRuns().push_back(2);
}
void DeferredThird () {
    DeferredRuns().push_back(3);
}

class CharActionTest : public CAgentViewTest {
protected:
    void SetUp () override {
        CAgentViewTest::SetUp();
        DeferredRuns().clear();
    }
    static std::vector<CTrigger *> Triggers (const CCharView * view, uint32_t kind) {
        std::vector<CTrigger *> found;
        for (CTrigger * t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
            if (t->kind == kind)
                found.push_back(t);
        return found;
    }
    static float Health (const CCharView * view) {
        return AvCharStatShown(view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH]);
    }
    unsigned Logged (const std::wstring & text) {
        unsigned count = 0;
        for (const std::wstring & line : m_log.Take())
            count += line.find(text) != std::wstring::npos;
        return count;
    }
};

TEST_F(CharActionTest, ContactActionsShareTheirTriggerWhileAnAttackBehindThemWaits) {
    CCharView * view = AddChar(120);
    AddChar(121);
    AvCharQueue0(120);
    AvCharQueue0(120);
    AvCharAttack(120, 121, 0);
    view->PumpActions();
    const std::vector<CTrigger *> contact = Triggers(view, CHAR_TRIGGER_CONTACT);
    ASSERT_EQ(1u, contact.size());
    EXPECT_EQ(2u, contact[0]->actions.Count());
    EXPECT_EQ(2u, view->m_actionSidelineQueue.Count());
    ASSERT_TRUE(view->m_actionQueue.Head());
    EXPECT_EQ(CHAR_ACTION_ATTACK, view->m_actionQueue.Head()->code);
    EXPECT_TRUE(view->m_animState & CHAR_STATE_QUEUE_WAITS);
    EXPECT_TRUE(view->m_charFlags & CHAR_FLAG_ALERT);

    // The contact hands both to the start point, due at once: they finish and the attack
    // goes next (without an attack speed it plays no row).
    TriggerUpdate(0.001f);
    EXPECT_FALSE(view->m_actionSidelineQueue.Head());
    EXPECT_FALSE(view->m_animState & CHAR_STATE_QUEUE_WAITS);
    EXPECT_EQ(1u, AvCharGetActionCount());
    view->PumpActions();
    EXPECT_FALSE(view->m_actionQueue.Head());
    EXPECT_EQ(0u, AvCharGetActionCount());
}

TEST_F(CharActionTest, ACongestedQueueIsLoggedOnceAndGoesOn) {
    CCharView * view = AddChar(122);
    view->AddTrigger(CHAR_TRIGGER_CONTACT, 100, 0);         // a contact that does not come
    AvCharQueue0(122);
    AvCharSetNextActivation(122, 1.5f);
    view->PumpActions();
    ASSERT_EQ(1u, view->m_actionSidelineQueue.Count());
    m_log.Take();
    const struct {
        float step;
        bool  waiting;              // after the pump
    } frames[] = { { 5.9f, true }, { 0.6f, false }, { 1, false } };
    for (const auto & frame : frames) {
        TriggerUpdate(frame.step);
        view->PumpActions();
        EXPECT_EQ(frame.waiting, view->m_actionQueue.Head() != nullptr) << frame.step;
    }
    EXPECT_EQ(1u, Logged(L"(AgentId=122) ActionChar queue congestion"));
    EXPECT_EQ(1.5f, view->m_nextActivation);
}

TEST_F(CharActionTest, ABacklogFiresTheViewsTriggersEarlyUntilTheHeadIsFresh) {
    CCharView * view = AddChar(123);
    AvCharQueue0(123);
    AvCharQueue0(123);
    AvCharSetNextActivation(123, 2);
    view->AddTrigger(CHAR_TRIGGER_HIT_FLASH, 20, 0);        // not due for a while
    TriggerUpdate(3);
    AvCharQueue0(123);                                      // fresh
    view->PumpActions();
    // The old three are done; the fresh contact waits for its own trigger.
    EXPECT_EQ(2.0f, view->m_nextActivation);
    EXPECT_TRUE(Triggers(view, CHAR_TRIGGER_HIT_FLASH).empty());
    EXPECT_FALSE(view->m_actionQueue.Head());
    ASSERT_EQ(1u, view->m_actionSidelineQueue.Count());
    EXPECT_EQ(1u, AvCharGetActionCount());
    EXPECT_LT(TriggerGetClock() - view->m_actionSidelineQueue.Head()->queuedAt, CHAR_BACKLOG_END);
}

TEST_F(CharActionTest, AFloodIsServedFiveHundredAPass) {
    CCharView * view = AddChar(124);
    for (unsigned i = 0; i < 650; ++i)
        AvCharSetNextActivation(124, 1);
    m_log.Take();
    view->PumpActions();
    EXPECT_EQ(150u, view->m_actionQueue.Count());
    EXPECT_EQ(1u, Logged(L"(AgentId=124) more than 500 actions in one pass"));
    view->PumpActions();
    EXPECT_FALSE(view->m_actionQueue.Head());
}

TEST_F(CharActionTest, DeferredProceduresWaitForEveryOlderAction) {
    CCharView * a = AddChar(125);
    AddChar(126);
    AvCharDefer(DeferredFirst);
    EXPECT_EQ(std::vector<int> { 1 }, DeferredRuns());

    AvCharQueue0(125);
    AvCharDefer(DeferredSecond);
    AvCharQueue1(126);                  // younger than the second: does not hold it
    AvCharDefer(DeferredThird);
    EXPECT_EQ(std::vector<int> { 1 }, DeferredRuns());
    a->PumpActions();                   // parked: still in the global order
    EXPECT_EQ(std::vector<int> { 1 }, DeferredRuns());
    TriggerUpdate(0.001f);
    EXPECT_EQ((std::vector<int> { 1, 2 }), DeferredRuns());
    AvFindCharView(126)->PumpActions();
    TriggerUpdate(0.001f);
    EXPECT_EQ((std::vector<int> { 1, 2, 3 }), DeferredRuns());
    EXPECT_EQ(0u, AvCharGetActionCount());
}

TEST_F(CharActionTest, AnEffectWaitsForTheActionLastQueuedOnAnotherCharacter) {
    CCharView * attacker = AddChar(127);
    CCharView * target = AddChar(128);
    AvCharSetStatMax(128, AV_CHAR_STAT_HEALTH, 100);
    AvCharQueue0(127);
    AvCharChangeHealth(128, 127, -0.25f, 0, 0);
    AvCharSetLevelCelebrate(128, 7);
    EXPECT_EQ(1.0f, Health(target));
    EXPECT_NE(7, target->m_dataVisible.level);              // behind the waiting damage
    attacker->PumpActions();
    TriggerUpdate(0.001f);
    EXPECT_FLOAT_EQ(0.75f, Health(target));
    EXPECT_EQ(7, target->m_dataVisible.level);

    // After a notification that clears the link the next damage shows at once; the
    // character's own actions link nothing to itself.
    AvCharAttack(127, 128, 0);
    AvCharChangeHealth(128, 127, -0.25f, 0, 0);
    EXPECT_FLOAT_EQ(0.5f, Health(target));
    AvCharQueue0(128);
    AvCharChangeHealth(128, 127, -0.25f, 0, 0);
    EXPECT_FLOAT_EQ(0.25f, Health(target));
}

TEST_F(CharActionTest, AFallAheadTakesTheReactionFromTheLastDamageAheadOfIt) {
    CCharView * view = AddChar(129);
    const uint32_t D = CHAR_EFFECT_DAMAGE, K = CHAR_EFFECT_KNOCKDOWN, S = CHAR_EFFECT_STATUS_SILENT;
    const struct {
        std::vector<uint32_t> ahead;
        uint32_t              deadBit;  // the status effect's status
        int                   marked;   // index into ahead, -1 none
    } rows[] = {
        { { D, S }, AV_CHAR_STATUS_DEAD, 0 },
        { { S, D }, AV_CHAR_STATUS_DEAD, 1 },
        { { D, K }, 0, 0 },
        { { K, D }, 0, 1 },
        { { D, D, K }, 0, 1 },
        { { D }, 0, -1 },
        { { D, S }, 0x4, -1 },
    };
    for (const auto & row : rows) {
        std::vector<EffectChar *> effects;
        for (uint32_t code : row.ahead) {
            EffectChar * effect = EffectCharCreate();
            effect->code = code;
            effect->agent = 129;
            effect->payload[0] = code == S ? row.deadBit : 0;
            view->m_effectList.LinkTail(effect);
            effects.push_back(effect);
        }
        EffectChar * last = EffectCharCreate();
        last->code = D;
        view->m_effectList.LinkTail(last);
        EffectChar * marked = view->SuppressReactionAhead(last);
        for (size_t i = 0; i < effects.size(); ++i) {
            const bool expect = (int)i == row.marked;
            EXPECT_EQ(expect, marked == effects[i]);
            if (effects[i]->code == D) {
                EXPECT_EQ(expect ? CHAR_DAMAGE_NO_REACTION : 0, effects[i]->payload[CHAR_DAMAGE_FLAGS]) << i;
            }
        }
        while (EffectChar * effect = view->m_effectList.Head()) {
            effect->queueLink.Unlink();
            EffectCharDestroy(effect);
        }
    }
}

TEST_F(CharActionTest, DamageShowsItsNumberOverWhomItConcerns) {
    missiontest::Context().playerId = 7;
    CCharView * own = AddChar(130, 7);
    CCharView * other = AddChar(131);
    missiontest::ResetContext();
    ASSERT_TRUE(own->m_charFlags & CHAR_FLAG_OWN);
    for (AgentId agent : { 130u, 131u })
        AvCharSetStatMax(agent, AV_CHAR_STAT_HEALTH, 200);
    const struct {
        AgentId  agent, source;
        uint32_t allegiance;
        float    amount;
        bool     shown;
        bool     taken;             // the damage message (of the own team's colour)
    } rows[] = {
        { 130, 0, 1, -0.1f, true, true },       // the own character hurt
        { 131, 130, 3, -0.25f, true, false },   // an enemy hit by the own character
        { 131, 130, 1, -0.1f, true, true },     // a friend hit by the own character
        { 131, 0, 3, -0.25f, false, false },    // between others: the bar only
    };
    for (const auto & row : rows) {
        CCharView * view = AvFindCharView(row.agent);
        view->m_allegiance = (uint8_t)row.allegiance;
        TakeBroadcasts();
        const float before = Health(view);
        AvCharChangeHealth(row.agent, row.source, row.amount, 0, 0);
        const int32_t points = (int32_t)std::lround(row.amount * 200);
        unsigned numbers = 0, taken = 0;
        for (const Broadcast & seen : TakeBroadcasts()) {
            if (seen.msgId == AV_UI_MSG_FLOAT_NUMBER) {
                ++numbers;
                EXPECT_EQ(row.source, seen.words[7]);
                EXPECT_EQ((uint32_t)points, seen.words[8]);
            }
            taken += seen.msgId == AV_UI_MSG_DAMAGE_TAKEN;
        }
        EXPECT_EQ(row.shown ? 1u : 0u, numbers) << row.agent << " " << row.source;
        EXPECT_EQ(row.taken ? 1u : 0u, taken) << row.agent << " " << row.source;
        EXPECT_NEAR(before + row.amount, Health(view), 1e-6f);
    }
    (void)other;
}

TEST_F(CharActionTest, APositiveDamageWithoutTheHealFlagIsLoggedAndTakenAsNone) {
    CCharView * view = AddChar(132);
    AvCharSetStatMax(132, AV_CHAR_STAT_HEALTH, 100);
    AvCharChangeHealth(132, 0, -0.5f, 0, 0);
    m_log.Take();
    for (float amount : { 0.3f, NAN }) {
        AvCharChangeHealth(132, 0, amount, 0, 0);
        EXPECT_FLOAT_EQ(0.5f, Health(view)) << amount;
        EXPECT_FLOAT_EQ(0.5f, AvCharStatShown(AvCharDataFind(132)->stats[AV_CHAR_STAT_HEALTH])) << amount;
    }
    EXPECT_EQ(2u, Logged(L"to agent 132 without the heal flag taken as 0"));
    // With the flag the change is the client's own and the bars take it.
    AvCharChangeHealth(132, 0, 0.25f, 0, 2);
    EXPECT_FLOAT_EQ(0.5f, AvCharStatShown(AvCharDataFind(132)->stats[AV_CHAR_STAT_HEALTH]));
}

TEST_F(CharActionTest, AMarkShowsInOrderAndItsClearGoesAtOnce) {
    CCharView * view = AddChar(133);
    AddChar(134);
    AvCharSetStatMax(133, AV_CHAR_STAT_HEALTH, 100);
    AvCharQueue0(134);
    AvCharChangeHealth(133, 134, -0.1f, 0, 0);      // waits for 134's action
    AvCharSetMark(133, 5);                          // behind it
    EXPECT_EQ(0, view->m_statusDot);
    TakeBroadcasts();
    AvCharSetMark(133, 0);
    EXPECT_EQ(0, view->m_statusDot);
    const std::vector<Broadcast> seen = TakeBroadcasts();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(AV_UI_MSG_STATUS_DOT, seen[0].msgId);
    // The mark queued before the clear is gone with it.
    AvFindCharView(134)->PumpActions();
    TriggerUpdate(0.001f);
    EXPECT_EQ(0, view->m_statusDot);
    EXPECT_FALSE(view->m_effectList.Head());
}

TEST_F(CharActionTest, DeathShowsAtTheNextUpdateAndResurrectionPlaysItsRow) {
    CCharView * view = AddChar(135);
    AvCharQueue0(135);
    view->PumpActions();
    ASSERT_TRUE(view->m_animState & CHAR_STATE_QUEUE_WAITS);
    AvCharSetStatus(135, AV_CHAR_STATUS_DEAD);
    EXPECT_FALSE(view->m_animState & CHAR_STATE_QUEUE_WAITS);
    EXPECT_TRUE(view->m_charFlags & CHAR_FLAG_DEATH_PENDING);
    view->PumpActions();
    EXPECT_FALSE(view->m_charFlags & CHAR_FLAG_DEATH_PENDING);
    EXPECT_TRUE(view->m_charFlags & CHAR_FLAG_DEAD);
    EXPECT_EQ(CHAR_ANIM_DYING, view->m_animation);
    EXPECT_EQ(0u, AvCharGetActionCount());              // the flush took the contact
    AvCharSetStatus(135, 0);
    EXPECT_FALSE(view->m_charFlags & CHAR_FLAG_DEAD);
    EXPECT_EQ(CHAR_ANIM_RESURRECT, view->m_animation);
}

TEST_F(CharActionTest, AMarkerComesAndGoesAndGhostsNeedAFile) {
    CCharView * view = AddChar(136);
    AvCharSetNpcMarker(136, 1);
    EXPECT_TRUE(view->m_charFlags & CHAR_FLAG_MARKER);
    AvCharSetNpcMarker(136, 9);                         // past the table: dropped
    AvCharClearNpcMarker(136);
    EXPECT_FALSE(view->m_charFlags & CHAR_FLAG_MARKER);
    EXPECT_FALSE(view->HasAttachment(3, 1));

    // A ghost whose file is at hand is made at once; an id past the archive's is none.
    unsigned before = 0, after = 0, dead = 0, free = 0;
    GhostGetCounts(&before, &dead, &free);
    view->SubmitGhost(0xFFFFFFFF, 0, 0);
    view->SubmitGhost(0, 0, 0);
    GhostGetCounts(&after, &dead, &free);
    EXPECT_EQ(before, after);
    view->SubmitGhost(9185, CHAR_GHOST_FOLLOW | CHAR_GHOST_SCALED, 0);
    GhostGetCounts(&after, &dead, &free);
    EXPECT_EQ(before + 1, after);
    EXPECT_EQ(0u, AvCharGetPendingGhostCount());
}

} // namespace
