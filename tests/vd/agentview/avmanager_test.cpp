// The view manager: the table by agent id, the nested disabling of selection, the name
// masks, the drawable pass and its visibility, the pick's near limits and scores, the
// rectangle enumeration sharing the stamp, the focus and the keyboard target cycle.
#include <algorithm>
#include "avtest.h"
#include "vd/char/charlocal.h"

using namespace avtest;

namespace {

class ViewManagerTest : public CAgentViewTest {
protected:
    // A view whose body the ray from the view's middle meets `hit` units from its origin.
    CTestView * OnRay (AgentId agent, float hit, float score = 0) {
        const MathVec3 origin = RayOrigin();
        CTestView * view = Add(agent, { origin.x + hit + 30, origin.y, 0 });
        view->m_score = score;
        return view;
    }
    static std::vector<AgentId> Ids (const TArray<AgentId> & ids) {
        return std::vector<AgentId>(ids.Ptr(), ids.Ptr() + ids.Count());
    }
};

TEST_F(ViewManagerTest, TheTableGrowsToTheHighestViewAndShrinksBack) {
    EXPECT_EQ(0u, ManagerGetAgentCount());
    Add(5, { 100, 100, 0 });
    EXPECT_EQ(6u, ManagerGetAgentCount());
    for (AgentId id = 0; id < 5; ++id)
        EXPECT_EQ(nullptr, ManagerFindAgent(id)) << id;
    Add(9, { 100, 100, 0 }, AV_TYPE_ITEM);
    EXPECT_EQ(nullptr, ManagerFindAgent(10));
    EXPECT_EQ(nullptr, ManagerFindAgent(0xFFFFFFFF));
    EXPECT_EQ(nullptr, ManagerFindGadget(9)) << "an item view is no gadget view";
    EXPECT_NE(nullptr, ManagerFindItem(9));
    ManagerRemoveView(ManagerFindAgent(9));
    EXPECT_EQ(6u, ManagerGetAgentCount()) << "one past the highest view left";
    ManagerRemoveView(ManagerFindAgent(5));
    EXPECT_EQ(0u, ManagerGetAgentCount());
}

TEST_F(ViewManagerTest, SelectionDisablesNestAndAnEnableWithoutADisableIsIgnored) {
    CTestView * view = Add(20, { 100, 100, 0 });
    AvDisableSelection();
    AvDisableSelection();
    AvEnableSelection();
    EXPECT_FALSE(AvIsSelectionEnabled());
    EXPECT_TRUE(view->m_flags & AV_FLAG_NO_SELECT);
    CTestView * late = Add(21, { 100, 100, 0 });
    EXPECT_TRUE(late->m_flags & AV_FLAG_NO_SELECT) << "made while disabled";
    AvEnableSelection();
    EXPECT_TRUE(AvIsSelectionEnabled());
    EXPECT_EQ(0u, (view->m_flags | late->m_flags) & AV_FLAG_NO_SELECT);

    // An enable without its disable would keep selection on through the next disable.
    AvEnableSelection();
    EXPECT_TRUE(m_log.Saw(L"2:Agent views: selection enabled without a disable; ignored"));
    EXPECT_EQ(0, ManagerGetSelectionCount());
    AvDisableSelection();
    EXPECT_FALSE(AvIsSelectionEnabled());
    AvEnableSelection();
    EXPECT_TRUE(AvIsSelectionEnabled());
}

TEST_F(ViewManagerTest, NameMasksMarkTheViewsTheyMatch) {
    CTestView * gadget = Add(30, { 100, 100, 0 });
    CTestView * item = Add(31, { 100, 100, 0 }, AV_TYPE_ITEM);
    AvSetNameMask(AV_TYPE_ITEM);
    EXPECT_EQ(0u, gadget->m_flags & AV_FLAG_NAME);
    EXPECT_TRUE(item->m_flags & AV_FLAG_NAME);
    // The same mask again touches no view.
    item->m_flags &= ~AV_FLAG_NAME;
    AvSetNameMask(AV_TYPE_ITEM);
    EXPECT_EQ(0u, item->m_flags & AV_FLAG_NAME);
    AvSetNearNameMask(AV_TYPE_GADGET | AV_TYPE_ITEM);
    EXPECT_TRUE(gadget->m_flags & AV_FLAG_NEAR_NAME);
    // A new view takes the masks; a mask of 0 clears them.
    CTestView * second = Add(32, { 100, 100, 0 }, AV_TYPE_ITEM);
    EXPECT_EQ(AV_FLAG_NAME | AV_FLAG_NEAR_NAME, second->m_flags & (AV_FLAG_NAME | AV_FLAG_NEAR_NAME));
    AvSetNameMask(0);
    AvSetNearNameMask(0);
    EXPECT_EQ(0u, (second->m_flags | gadget->m_flags) & (AV_FLAG_NAME | AV_FLAG_NEAR_NAME));
}

TEST_F(ViewManagerTest, TheDrawablePassDrawsWhatTheEyeMaySee) {
    // The eye at (1000, 1000): the partition reaches 7 tiles of 768 units around it; a
    // view off the map is in no tile.
    CTestView * nearby = Add(40, { 1500, 1000, 0 });
    CTestView * offMap = Add(41, { m_rect[0] - 500, 1000, 0 });
    CTestView * modelled = Add(42, { 1300, 1000, 0 });
    GiveBox(modelled);
    ASSERT_GT(Gather(), 0u);
    EXPECT_FALSE(nearby->m_lastCulled);
    EXPECT_TRUE(offMap->m_lastCulled);
    EXPECT_TRUE(ManagerIsVisible(nearby));
    EXPECT_FALSE(ManagerIsVisible(offMap));
    EXPECT_GT(modelled->m_drawCount, 0u);
    EXPECT_TRUE(modelled->m_flags & AV_FLAG_ANIMATED);
    EXPECT_EQ(0u, nearby->m_drawCount) << "a view that drew nothing has no range";

    // The grids mark nothing: every view is culled.
    const uint32_t * end = nullptr;
    uint32_t * words = (uint32_t *)MapVisGetLevel(MAP_VIS_DIRECT, AV_PARTITION_VIS_LEVEL, &end);
    std::vector<uint32_t> saved(words, (uint32_t *)end);
    std::fill(words, (uint32_t *)end, 0u);
    uint32_t * mirror = (uint32_t *)MapVisGetLevel(MAP_VIS_REFLECTION, AV_PARTITION_VIS_LEVEL, &end);
    std::vector<uint32_t> savedMirror(mirror, (uint32_t *)end);
    std::fill(mirror, (uint32_t *)end, 0u);
    EXPECT_EQ(0u, Gather());
    EXPECT_TRUE(nearby->m_lastCulled);
    std::copy(saved.begin(), saved.end(), words);
    std::copy(savedMirror.begin(), savedMirror.end(), mirror);
}

TEST_F(ViewManagerTest, PicksKeepToTheNearLimitAndRankByScore) {
    const MathVec3 origin = RayOrigin();
    static const struct Case {
        const char * what;
        float        focus;         // distance of the focus view from the ray's origin, 0 none
        struct { float hit, score; } views[2];
        int          picked;        // index into views, -1 none
    } s_cases[] = {
        { "focus 1000: near limit 900, a body at 800 is not taken", 1000, { { 800, 0 }, { 0, 0 } }, -1 },
        { "focus 1000: a body at 950 is", 1000, { { 950, 0 }, { 0, 0 } }, 0 },
        { "focus 600: 1000 with score 1 (1200) loses to 1100 with score 0", 600, { { 1000, 1 }, { 1100, 0 } }, 1 },
        { "no focus: near limit 500, no body at 450", 0, { { 450, 0 }, { 0, 0 } }, -1 },
        { "no focus: a body at 550 is taken", 0, { { 550, 0 }, { 0, 0 } }, 0 },
        { "the nearer of two", 0, { { 1200, 0 }, { 900, 0 } }, 1 },
        { "a tie goes to the later view", 0, { { 1000, 0 }, { 1000, 0 } }, 1 },
    };
    AgentId agent = 100;
    for (const Case & c : s_cases) {
        SCOPED_TRACE(c.what);
        std::vector<CTestView *> views;
        if (c.focus) {
            const AgentId focus = agent++;
            Add(focus, { origin.x, origin.y + c.focus, origin.z });
            ManagerSetFocusAgent(focus);
        }
        for (const auto & v : c.views)
            if (v.hit)
                views.push_back(OnRay(agent++, v.hit, v.score));
        Gather();
        const AgentId picked = AvPick(AV_TYPE_GADGET, { 0, 0 });
        EXPECT_EQ(c.picked < 0 ? 0 : views[c.picked]->m_agent, picked);
        EXPECT_EQ(0u, AvPick(AV_TYPE_ITEM, { 0, 0 })) << "the mask admits no view";
        // Out of the way of the next case.
        for (CTestView * view : views)
            ManagerRemoveView(view);
        ManagerSetFocusAgent(0);
    }
}

TEST_F(ViewManagerTest, AModelHitCountsWhereTheNearLimitStopsTheBody) {
    const MathVec3 origin = RayOrigin();
    Add(150, { origin.x, origin.y + 1000, origin.z });
    ManagerSetFocusAgent(150);
    CTestView * boxed = OnRay(151, 800);
    GiveBox(boxed);
    boxed->m_position.z = 0;
    Gather();
    ASSERT_GT(boxed->m_drawCount, 0u);
    EXPECT_EQ(151u, AvPick(AV_TYPE_GADGET, { 0, 0 })) << "the near limit holds for bodies only";
    // The cursor's ray passes it: its near-cursor name shows.
    EXPECT_TRUE(boxed->m_flags & AV_FLAG_NEAR_CURSOR);
    ManagerSetFocusAgent(0);
}

TEST_F(ViewManagerTest, ARectangleQueryTakesEachViewOnceAndSharesTheStamp) {
    // A tile boundary across the rectangle; a view on it lies in two tiles.
    const float edge = m_rect[0] + 768 * floorf((1500 - m_rect[0]) / 768);
    Add(60, { 1000, 1000, 0 });
    Add(61, { 1100, 1000, 0 }, AV_TYPE_ITEM);
    Add(62, { 3000, 3000, 0 });
    CTestView * onEdge = Add(63, { edge - 10, 1000, 0 });
    Gather();
    TArray<AgentId> ids;
    const float rect[4] = { 900, 900, edge + 300, 1200 };
    AvEnumAgentsInRect(rect, AV_TYPE_GADGET, &ids);
    std::vector<AgentId> found = Ids(ids);
    std::sort(found.begin(), found.end());
    EXPECT_EQ((std::vector<AgentId> { 60, 63 }), found);
    EXPECT_TRUE(ManagerIsVisible(onEdge));
    EXPECT_FALSE(ManagerIsVisible(ManagerFindAgent(62))) << "after the query only its views count as seen";
    ids.SetCount(0);
    AvEnumAgents(AV_TYPE_GADGET | AV_TYPE_ITEM, &ids);
    EXPECT_EQ((std::vector<AgentId> { 60, 61, 62, 63 }), Ids(ids));
}

TEST_F(ViewManagerTest, FocusOnAnAgentOrAMarker) {
    // A character's view (the focus is always one): a test view of its type word would be
    // taken for one.
    AddChar(70)->m_position = { 100, 100, 0 };
    AvSetFocusAgent(70);
    EXPECT_EQ(70u, AvGetFocusAgent());
    EXPECT_TRUE(ManagerTestMode(AV_MODE_OTHER_FOCUS)) << "not the local player's character";
    EXPECT_TRUE(ManagerIsObserving());
    AvSetFocusAgent(71);
    EXPECT_EQ(0u, AvGetFocusAgent()) << "an agent without a view";
    AvSetFocusAgent(AGENT_MAX_ID);
    EXPECT_TRUE(m_log.Saw(L"2:Agent views: focus on agent 16384 past the agent ids; dropped"));

    // A marker the character client does not know is logged and changes nothing.
    AvSetFocusAgent(70);
    AvSetFocusMarker(3);
    EXPECT_TRUE(m_log.Saw(L"2:Agent views: focus on unknown marker 3 dropped"));
    EXPECT_EQ(70u, AvGetFocusAgent());
    EXPECT_EQ(0u, AvGetFocusMarker());
    CharCliContext * c = CharCliGetContext();
    while (c->markers.Count() < 4)
        c->markers.Add(CharCliMarker {});
    c->markers[3] = CharCliMarker { 3, 500, 600, 0, 0, 0, 0, 0, 0, nullptr };
    TakeBroadcasts();
    AvSetFocusMarker(3);
    EXPECT_EQ(0u, AvGetFocusAgent());
    EXPECT_EQ(3u, AvGetFocusMarker());
    EXPECT_EQ(500.0f, ManagerGetFocusPoint()->x);
    EXPECT_EQ(600.0f, ManagerGetFocusPoint()->y);
    const std::vector<Broadcast> seen = TakeBroadcasts();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(AV_UI_MSG_FOCUS_MARKER, seen.back().msgId);
    c->markers.SetCount(0);
}

TEST_F(ViewManagerTest, TheTargetCycleWalksByScoreFromTheFocus) {
    // Without a focus view every operation answers nothing.
    Add(80, { 1300, 1000, 0 });
    for (AgentId (* op) (uint32_t) : { AvTargetNearest, AvTargetNext, AvTargetPrevious, AvTargetRight, AvTargetLeft }) {
        AvSetTarget(80);
        EXPECT_EQ(0u, op(AV_TYPE_GADGET));
        EXPECT_EQ(0u, AvGetManualTarget()) << "and clears the manual target";
    }

    // The focus at (1000, 1000) facing +x; the score is mostly the distance.
    AddChar(79)->m_position = { 1000, 1000, 0 };
    ManagerSetFocusAgent(79);
    Add(81, { 1200, 1000, 0 });             // 200 ahead
    Add(82, { 900, 1000, 0 });              // 100 behind: about 110
    EXPECT_EQ(82u, AvTargetNearest(AV_TYPE_GADGET));
    EXPECT_EQ(82u, AvGetManualTarget());
    EXPECT_EQ(81u, AvTargetNext(AV_TYPE_GADGET));
    EXPECT_EQ(80u, AvTargetNext(AV_TYPE_GADGET));
    EXPECT_EQ(81u, AvTargetPrevious(AV_TYPE_GADGET));
    // A view that moved past the limit leaves the visited list when the walk passes it;
    // with nothing after it the cycle starts again at the first visited view.
    ManagerFindAgent(80)->m_position.x = 1000 + 4600;
    EXPECT_EQ(82u, AvTargetNext(AV_TYPE_GADGET));
    EXPECT_FALSE(ManagerFindAgent(80)->m_selectLink.IsLinked());
    // A removed current view hands the cycle to one that scores.
    ManagerRemoveView(ManagerFindAgent(82));
    ASSERT_NE(nullptr, SelectCycleGetCurrent());
    EXPECT_EQ(81u, SelectCycleGetCurrent()->m_agent);
    // Sideways with nothing on screen (the camera looks away) keeps the current view.
    Look({ 1000, 1000, EYE_Z }, { 0, 1000, EYE_Z });
    EXPECT_EQ(81u, AvTargetRight(AV_TYPE_GADGET));
    AvTargetClear();
    EXPECT_EQ(nullptr, SelectCycleGetCurrent());
    EXPECT_EQ(0u, AvGetManualTarget());
    ManagerSetFocusAgent(0);
}

} // namespace
