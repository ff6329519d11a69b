// The pooled records and the trigger clock: firing order and time, release before and
// during a firing, triggers of views that went, the clock's restart, and the links a
// fired trigger and a destroyed action leave.
#include "avtest.h"

using namespace avtest;
using namespace IAgentView;

namespace {

std::vector<uint32_t> & Fired () {
    static std::vector<uint32_t> s_fired;
    return s_fired;
}

void RecordFired (CTrigger * trigger) {
    Fired().push_back(trigger->kind);
}

// A trigger that, firing, creates another already due.
void ChainFired (CTrigger * trigger) {
    RecordFired(trigger);
    if (trigger->kind == 1)
        TriggerCreateProc(2, -1, 0, nullptr, RecordFired);
}

class AgentViewTriggerTest : public CAgentViewTest {
protected:
    void SetUp () override {
        CAgentViewTest::SetUp();
        Fired().clear();
    }
};

TEST_F(AgentViewTriggerTest, DueTriggersFireInTimeOrderOnTheClock) {
    TriggerCreateProc(3, 0.5f, 0, nullptr, RecordFired);
    TriggerCreateProc(1, 0.2f, 0, nullptr, RecordFired);
    TriggerCreateProc(2, 0.5f, 0, nullptr, RecordFired);     // the same time as kind 3
    TriggerCreateProc(4, 0, 0, nullptr, RecordFired);        // no delay: the next update
    EXPECT_TRUE(Fired().empty());
    TriggerUpdate(0.1f);
    EXPECT_EQ((std::vector<uint32_t> { 4 }), Fired());
    TriggerUpdate(0.3f);
    TriggerUpdate(0.05f);
    EXPECT_EQ((std::vector<uint32_t> { 4, 1 }), Fired());
    TriggerUpdate(0.05f);
    ASSERT_EQ(4u, Fired().size()) << "both triggers of one time in one update";
    EXPECT_EQ(0u, TriggerGetQueued());
    EXPECT_NEAR(0.5, TriggerGetClock(), 1e-6);
}

TEST_F(AgentViewTriggerTest, ATriggerMadeDueWhileFiringFiresInTheSameUpdate) {
    TriggerCreateProc(1, 0.1f, 0, nullptr, ChainFired);
    TriggerUpdate(0.1f);
    EXPECT_EQ((std::vector<uint32_t> { 1, 2 }), Fired());
}

// On a clock that f32 cannot hold (0.1 + 0.2 rounds up), a trigger due now fires at the
// next update however little time passes, as it does in the middle of a firing.
TEST_F(AgentViewTriggerTest, ATriggerDueNowFiresOnAClockF32RoundsUp) {
    TriggerResetClock();
    TriggerUpdate(0.1f);
    TriggerUpdate(0.2f);
    ASSERT_GT((double)(float)TriggerGetClock(), TriggerGetClock());
    TriggerCreateProc(5, 0, 0, nullptr, RecordFired);
    TriggerUpdate(0);
    EXPECT_EQ((std::vector<uint32_t> { 5 }), Fired());
    TriggerCreateProc(1, 0, 0, nullptr, ChainFired);
    TriggerUpdate(0);
    EXPECT_EQ((std::vector<uint32_t> { 5, 1, 2 }), Fired());
}

TEST_F(AgentViewTriggerTest, ReleasedTriggersAreFreedOnce) {
    // Before its time: gone at once, it never fires.
    CTrigger * early = TriggerCreateProc(1, 1, 0, nullptr, RecordFired);
    TriggerRelease(early);
    EXPECT_EQ(0u, TriggerGetQueued());
    // Released by its view while it fires: the update frees it afterwards.
    CTestView * view = Add(10, { 100, 100, 0 });
    view->m_onTrigger = [] (CTrigger * trigger) { TriggerRelease(trigger); };
    TriggerCreate(5, 0.1f, 0, nullptr, 10);
    TriggerCreate(6, 0.1f, 0, nullptr, 10);
    TriggerUpdate(0.2f);
    EXPECT_EQ((std::vector<uint32_t> { 5, 6 }), view->m_triggers);
    EXPECT_TRUE(Fired().empty());
    // Fired at once whatever its time; its owner link goes with it.
    TList<CTrigger> owned;
    owned.SetLinkOffset(&CTrigger::ownerLink);
    CTrigger * now = TriggerCreate(7, 100, 0, nullptr, 10);
    owned.LinkTail(now);
    TriggerFire(now);
    EXPECT_TRUE(owned.Empty());
    EXPECT_EQ(7u, view->m_triggers.back());
    EXPECT_EQ(0u, TriggerGetQueued());
}

TEST_F(AgentViewTriggerTest, ATriggerWhoseViewWentFiresIntoNothing) {
    CTestView * view = Add(11, { 100, 100, 0 });
    TriggerCreate(1, 0.1f, 0, nullptr, 11);
    ManagerRemoveView(view);
    TriggerUpdate(0.2f);
    EXPECT_EQ(0u, TriggerGetQueued());
}

TEST_F(AgentViewTriggerTest, ActionsWaitingForATriggerAreLetGo) {
    ActionChar * action = ActionCharCreate();
    EffectChar * effect = EffectCharCreate();
    action->effects.LinkTail(effect);
    CTrigger * trigger = TriggerCreateProc(1, 0.1f, 0, action, RecordFired);
    trigger->actions.LinkTail(action);
    TriggerUpdate(0.2f);
    EXPECT_FALSE(action->triggerLink.IsLinked());
    EXPECT_TRUE(effect->effectLink.IsLinked());
    ActionCharDestroy(action);
    EXPECT_FALSE(effect->effectLink.IsLinked());
    EffectCharDestroy(effect);
}

TEST_F(AgentViewTriggerTest, TheClockStartsAgainWithTheViews) {
    TriggerUpdate(2.5f);
    TriggerCreateProc(1, 10, 0, nullptr, RecordFired);
    EXPECT_NEAR(2.5, TriggerGetClock(), 1e-9);
    AvDestroy();
    EXPECT_EQ(0u, TriggerGetQueued()) << "the queue freed with the views";
    AvCreate();
    EXPECT_EQ(0.0, TriggerGetClock());
    EXPECT_TRUE(Fired().empty());
}

} // namespace
