// Character views' queues and what their effects show: a flush that fires and releases
// what waits, a flood of triggers the flush gives up on, the null view's global flush,
// the congestion of the oldest action, the wading ghost that goes when the character
// leaves the water or dies, death taking the attachments and the hands, and a
// resurrection with health left.
#include "avtest.h"

using namespace avtest;

namespace {

// A view whose triggers come back as they fire, as a server flood keeps them coming.
class CFloodView : public CCharView {
public:
    CFloodView (AgentId agent) : CCharView(agent, TEST_MONSTER_CLASS, 1, 0) {}
    void OnTrigger (IAgentView::CTrigger * trigger) override {
        ++m_fired;
        if (m_flood)
            AddTrigger(trigger->kind, 0, 0);
    }
    unsigned m_fired = 0;
    bool     m_flood = false;
};

class CharQueueTest : public CAgentViewTest {
protected:
    CFloodView * AddFlood (AgentId agent) {
        Agent(agent, 500, 500);
        CFloodView * view = new CFloodView(agent);
        ManagerAddView(view);
        return view;
    }
    static bool Empty (const CCharView * view) {
        return !view->m_actionQueue.Head() && !view->m_actionSidelineQueue.Head() && !view->m_triggerList.Head()
            && !view->m_effectList.Head();
    }
    unsigned Logged (const std::wstring & text) {
        unsigned count = 0;
        for (const std::wstring & line : m_log.Take())
            count += line.find(text) != std::wstring::npos;
        return count;
    }
};

TEST_F(CharQueueTest, AFlushFiresOrReleasesWhatWaitsAndLeavesTheQueuesEmpty) {
    CFloodView * view = AddFlood(80);
    // An action started and waiting for its end, the trigger that ends it, a footstep.
    IAgentView::ActionChar * started = view->QueueAction(3);
    view->m_actionSidelineQueue.LinkTail(started);
    view->AddTrigger(3, 10, 0);
    view->AddTrigger(10, 10, 0);             // a footstep is not worth firing now
    view->QueueAction(5);
    const unsigned before = TriggerGetQueued();
    view->FlushActions();
    EXPECT_TRUE(Empty(view));
    EXPECT_EQ(1u, view->m_fired);
    // ...and the idle fidget the view planned when it was made.
    EXPECT_EQ(before - 3, TriggerGetQueued());
    EXPECT_FALSE(AvCharIsCongested());
}

TEST_F(CharQueueTest, AFloodOfTriggersIsCutAfterAHundredRoundsAndReleased) {
    CFloodView * view = AddFlood(81);
    view->m_flood = true;
    view->AddTrigger(1, 0, 0);
    view->AddTrigger(1, 0, 0);
    m_log.Take();
    view->FlushActions();
    EXPECT_TRUE(Empty(view));
    // One round fires both, the flood's two come back; the last firing pass is the hundred
    // and first.
    EXPECT_EQ(2 * (CHAR_FLUSH_ROUNDS + 1), view->m_fired);
    EXPECT_EQ(1u, Logged(L"(AgentId=81) flush still busy after 100 rounds: 0 actions and 2 triggers released"));
    view->m_flood = false;
}

TEST_F(CharQueueTest, TheOldestActionMakesCongestionAfterFiveSecondsOnceTheClockPassedThirty) {
    CCharView * view = AddChar(82);
    TriggerResetClock();
    const double start = 0;
    const struct {
        double queued;              // after the start
        double now;
        bool   congested;
    } rows[] = {
        { 0, 29, false },           // the clock has not passed 30
        { 26, 31, false },          // waited 5: not more
        { 0, 31, true },
        { 40, 46, true },
    };
    for (const auto & row : rows) {
        TriggerUpdate((float)(start + row.queued - TriggerGetClock()));
        IAgentView::ActionChar * action = view->QueueAction(1);
        TriggerUpdate((float)(start + row.now - TriggerGetClock()));
        EXPECT_EQ(row.congested, AvCharIsCongested()) << row.queued << " " << row.now;
        ActionCharDestroy(action);
        TriggerResetClock();
    }
    EXPECT_FALSE(AvCharIsCongested());
}

TEST_F(CharQueueTest, TheWadingGhostGoesWhenTheCharacterLeavesTheWaterOrDies) {
    CCharView * view = AddChar(83);
    const float surface = -40;
    for (bool dies : { false, true }) {
        view->m_position.z = surface + 10;
        view->UpdateWater(surface);
        ASSERT_TRUE(view->SpawnGhost(42631, view->WadingSequence(), INFINITY, GHOST_FLAG_WATER_EFFECT));
        ASSERT_TRUE(GhostFindWaterEffect(83));
        if (dies) {
            AvCharSetStatus(83, AV_CHAR_STATUS_DEAD);
        }
        else {
            view->m_position.z = surface;
            view->UpdateWater(surface);
        }
        EXPECT_FALSE(GhostFindWaterEffect(83)) << dies;
    }
}

TEST_F(CharQueueTest, DeathTakesTheAttachmentsButAurasAndAResurrectionWithHealthIsLogged) {
    CCharView * view = AddChar(84);
    view->AttachModel(1, 7, 9000, 0, CHAR_ATTACH_NO_PRELOAD);
    view->AttachModel(6, 0, 195371, 0, CHAR_ATTACH_NO_PRELOAD);
    ASSERT_EQ(2u, view->m_links.size());
    AvCharSetStatus(84, AV_CHAR_STATUS_DEAD);
    PumpChar(84);
    ASSERT_EQ(1u, view->m_links.size());
    EXPECT_EQ(1u, view->m_links[0].kind);
    // Nothing attaches to the dead.
    view->AttachModel(6, 0, 195371, 0, CHAR_ATTACH_NO_PRELOAD);
    EXPECT_EQ(1u, view->m_links.size());

    m_log.Take();
    AvCharSetStatFraction(84, AV_CHAR_STAT_HEALTH, 0.5f);
    AvCharSetStatus(84, 0);
    EXPECT_FALSE(view->m_charFlags & CHAR_FLAG_DEAD);
    EXPECT_EQ(1u, Logged(L"(AgentId=84) Health non-zero on resurrect"));
}

TEST_F(CharQueueTest, TheGlobalFlushEmptiesTheNullView) {
    CCharView * null = AvCharGetNullView();
    ASSERT_TRUE(null);
    null->QueueAction(1);
    null->AddTrigger(2, 5, 0);
    AvCharFlushGlobal();
    EXPECT_TRUE(Empty(null));
}

} // namespace
