// The agent-view interface: its creation and destruction steps in order, every query's
// answer for an agent without a view, the calls that need a view logged and dropped,
// the views' creation and replacement, and cinematics.
#include <functional>
#include "avtest.h"
#include "vd/mission/missioncli.h"

using namespace avtest;

namespace {

// The list is a function-local static, so the plain function RecordStep and the test body reach
// the same one. It outlives a single test, which is why a test clears it before it starts
// recording.
std::vector<std::string> & Steps () {
    static std::vector<std::string> s_steps;
    return s_steps;
}

// Each name is copied into a std::string, so the pointer passed in need only be valid during the
// call.
void RecordStep (const char step[]) {
    Steps().push_back(step);
}

class AgentViewApiTest : public CAgentViewTest {
protected:
    // Returns the calls recorded since the last reset and empties the log, so two takes in one
    // test never report the same call. The entries are copied before AvCallsReset because the
    // pointer from AvCallsGet belongs to the log, not to the caller.
    static std::vector<AvCall> TakeCalls () {
        unsigned count = 0;
        const AvCall * calls = AvCallsGet(&count);
        std::vector<AvCall> taken(calls, calls + count);
        AvCallsReset();
        return taken;
    }
};

// The test begins with the views already created, so the first AvDestroy has something to take
// down. The trace callback is removed before the comparison, so steps run later are not recorded.
TEST_F(AgentViewApiTest, CreationAndDestructionRunTheirStepsInOrder) {
    AvSetStepTrace(RecordStep);
    Steps().clear();
    AvDestroy();
    AvDestroy();                            // not created: nothing
    AvCreate();
    AvSetStepTrace(nullptr);
    // One vector holds 20 destruction steps followed by 9 creation steps, and the comparison is
    // exact. Steps run by the second AvDestroy would appear between "ManagerDestroy" and
    // "ManagerCreate" and fail the test. A step added, dropped or moved in either direction has to
    // be changed here too.
    EXPECT_EQ((std::vector<std::string> { "AgentClearAll", "AvUtilDestroy", "GhostDestroyAll", "AvStreaksDestroy",
        "AvProjectilesDestroy", "AvMusicDestroy", "AvSoundsDestroy", "TriggerDestroyAll", "AvSelectDestroy",
        "FlagsDestroy", "ItemViewDestroyModule", "AvCharShutdown", "MannequinsDestroy", "AvAnimBanksDestroy",
        "AvGadgetShutdown", "AvShadowsDestroy", "AvFootprintsDestroy", "AvMapDestroy", "AvActionPoolsDestroy",
        "ManagerDestroy", "ManagerCreate", "AvMapCreate", "AvFootprintsCreate", "AvShadowsCreate", "AvCharStartup",
        "AvSelectCreate", "AvSoundsCreate", "AvMusicCreate", "TriggerResetClock" }), Steps());
}

// The agent gets both an engine entry and a character view, so the two checks after AvDestroy
// cover separate stores. The closing AvCreate leaves the views running again, as the test found
// them.
TEST_F(AgentViewApiTest, DestructionClearsTheEngineAgentsAndTheViews) {
    Agent(10, 500, 500);
    AvCreateCharView(10, 0x20000001);
    ASSERT_EQ(AV_TYPE_CHAR, AvGetType(10));
    AvDestroy();
    EXPECT_FALSE(AgentIsValid(10));
    EXPECT_EQ(0u, AvGetType(10));
    EXPECT_EQ(MISSION_CLI_MAP_NONE, AvMapGetKind());
    AvCreate();
}

// Each query of an agent without a view answers its neutral value; the calls the views
// take do nothing; those that need a view are logged and dropped.
TEST_F(AgentViewApiTest, AnAgentWithoutAViewGetsTheNeutralAnswers) {
    // The lambdas below capture nothing and repeat this id as the literal 40, so both must change
    // together.
    const AgentId none = 40;
    // The outputs start nonzero so that a zero written by the query can be told from an output
    // left untouched.
    MathVec3 point = { 1, 2, 3 };
    AvGetPosition(&point, none);
    EXPECT_EQ(0.0f, point.x);
    MathVec2 direction = { 1, 1 };
    AvGetDirection(&direction, none);
    EXPECT_EQ(0.0f, direction.x);
    EXPECT_EQ(0.0f, AvGetHeight(none));
    AvGetVelocity(&point, none);
    EXPECT_EQ(0.0f, point.z);
    // Each answer is cast to uint32_t so that flags, states and ids fit one table. Zero is not the
    // neutral value throughout: the level and the allegiance have constants of their own. The last
    // two rows take no agent and answer 0 while there is no view to focus or pick.
    static const struct Row { const char * name; std::function<uint32_t ()> call; uint32_t neutral; } s_rows[] = {
        { "AvGetType", [] { return AvGetType(40); }, 0 },
        { "AvValidate", [] { return (uint32_t)AvValidate(40); }, 0 },
        { "AvMatch", [] { return (uint32_t)AvMatch(40, 0xFFFFFFFF); }, 0 },
        { "AvGetCharState", [] { return (uint32_t)AvGetCharState(40); }, 0 },
        { "AvGetCharLevel", [] { return AvGetCharLevel(40); }, AV_LEVEL_UNKNOWN },
        { "AvGetPlayerId", [] { return AvGetPlayerId(40); }, 0 },
        { "AvGetCharAllegiance", [] { return AvGetCharAllegiance(40); }, AV_ALLEGIANCE_NONE },
        { "AvGetCharFlags", [] { return AvGetCharFlags(40); }, 0 },
        { "AvGetCharTeamColor", [] { return AvGetCharTeamColor(40); }, 0 },
        { "AvIsCharPartyNpc", [] { return (uint32_t)AvIsCharPartyNpc(40); }, 0 },
        { "AvIsPlayer", [] { return (uint32_t)AvIsPlayer(40); }, 0 },
        { "AvIsChar", [] { return (uint32_t)AvIsChar(40); }, 0 },
        { "AvGetGadgetKind", [] { return AvGetGadgetKind(40); }, 0 },
        { "AvGetItemId", [] { return AvGetItemId(40); }, 0 },
        { "AvCharAnimate", [] { return (uint32_t)AvCharAnimate(40, 1, true, 0); }, 0 },
        { "AvCharPlaySequence", [] { return (uint32_t)AvCharPlaySequence(40, 1, true); }, 0 },
        { "AvCharStopSequence", [] { return (uint32_t)AvCharStopSequence(40, 1); }, 0 },
        { "AvCharFadeTo", [] { return (uint32_t)AvCharFadeTo(40, 0.5f, 100); }, 0 },
        { "AvGetFocusAgent", [] { return AvGetFocusAgent(); }, 0 },
        { "AvPick", [] { return AvPick(0xFFFFFFFF, { 0, 0 }); }, 0 },
    };
    for (const Row & row : s_rows)
        EXPECT_EQ(row.neutral, row.call()) << row.name;
    AvStatRecord stat;
    // The neutral health is not all zeros: shown is 1 while maximum is 0, so shown alone does not
    // tell a caller that the health is known.
    AvGetCharHealth(none, &stat);
    EXPECT_EQ(1.0f, stat.shown);
    EXPECT_EQ(0u, stat.maximum);
    uint32_t primary = 9, secondary = 9, color = 9;
    AvGetCharProfessions(none, &primary, &secondary);
    // One sum checks both outputs: with one left at 9 it would be 9, with both left it would be
    // 18.
    EXPECT_EQ(0u, primary + secondary);
    AvGetNameColor(&color, none, 0);
    EXPECT_EQ(0u, color);
    // The address of point serves only as a non-null marker, so the null checks prove that both
    // outputs were written. It is never used as a model.
    void * model = &point, * composite = &point;
    AvCreateCharModel(none, (ModelHandle **)&model, (CompositeHandle **)&composite);
    EXPECT_EQ(nullptr, model);
    EXPECT_EQ(nullptr, composite);

    // Calls for the view alone leave no trace; the data's calls are recorded unviewed.
    AvCharQueue0(none);
    AvCharAttack(none, 41, 0);
    AvCharKnockdown(none, 0.4f);
    AvCharSetNextActivation(none, 1);
    AvGadgetLaunch(none);
    AvItemSetOwner(none, 1);
    AvRemoveItemView(none);
    AvCharSetStatMax(none, 0, 100);
    // This is the first take in the test, so a count of one also shows that the seven calls before
    // AvCharSetStatMax recorded nothing.
    const std::vector<AvCall> calls = TakeCalls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ((uint32_t)AV_CALL_CHAR_SET_STAT_MAX, calls[0].call);
    EXPECT_FALSE(calls[0].viewed);

    // What needs a view, or names agent 0, is logged and dropped.
    AvCharSetForm(none, 3);
    AvCharRefreshHand(none, 0);
    AvCharSetAttackInterval(none, 1, 1);
    AvRemoveGadgetView(none);
    AvGadgetOpen(none, 0);
    AvSetMaxAlpha(none, 10);
    // The same call for agent 40 was recorded above as unviewed; agent 0 is refused before
    // anything is recorded.
    AvCharSetStatMax(0, 0, 100);
    for (const wchar_t * line : { L"AvCharSetForm of agent 40, which has no character view",
                                  L"AvCharRefreshHand of agent 40", L"AvCharSetAttackInterval of agent 40",
                                  L"AvRemoveGadgetView of agent 40, which has no such view",
                                  L"AvGadgetOpen of agent 40", L"AvSetMaxAlpha of agent 40",
                                  L"AvCharSetStatMax of agent 0 dropped" })
        EXPECT_TRUE(m_log.Saw(line)) << line;
    // The earlier take emptied the log, so anything found here would come from the seven dropped
    // calls.
    EXPECT_TRUE(TakeCalls().empty());
}

// The shell disables selection for a hidden interface (from its start without one)
// across map loads, which destroy and create the views: the next map's views take it.
TEST_F(AgentViewApiTest, SelectionDisabledAcrossAMapLoadStaysDisabled) {
    AvDestroy();
    // Selection is disabled while no views exist, so the setting must survive AvCreate instead of
    // being reset by it.
    AvDisableSelection();
    AvCreate();
    EXPECT_FALSE(AvIsSelectionEnabled());
    AvCreateGadgetView(12, 1);
    EXPECT_TRUE(ManagerFindAgent(12)->m_flags & AV_FLAG_NO_SELECT);
    // Enabling has to reach views that already exist: the flag set on agent 12 when its view was
    // made is cleared again.
    AvEnableSelection();
    EXPECT_TRUE(AvIsSelectionEnabled());
    EXPECT_EQ(0u, ManagerFindAgent(12)->m_flags & AV_FLAG_NO_SELECT);
}

TEST_F(AgentViewApiTest, ViewsAreMadeReplacedAndRemoved) {
    TakeBroadcasts();
    // The third argument comes back as the player id, 2, and AvIsPlayer answers true for this
    // view.
    AvCreateCharViewFor(50, 0x30000002, 2);
    EXPECT_EQ(AV_TYPE_CHAR, AvGetType(50));
    EXPECT_EQ(2u, AvGetPlayerId(50));
    EXPECT_TRUE(AvIsPlayer(50));
    EXPECT_TRUE(AvIsChar(50));
    EXPECT_NE(nullptr, AvFindCharView(50));
    std::vector<Broadcast> seen = TakeBroadcasts();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(AV_UI_MSG_VIEW_CREATED, seen[0].msgId);
    EXPECT_EQ(50u, seen[0].words[0]);

    // An item view replaces a character view, logged with its type word.
    AvCreateItemView(50, 77);
    EXPECT_TRUE(m_log.Saw(L"2:Agentview type 219 replaced by item"));
    EXPECT_EQ(AV_TYPE_ITEM, AvGetType(50));
    EXPECT_EQ(77u, AvGetItemId(50));
    // A second gadget view replaces the first, logged, where it used to stop the client.
    AvCreateGadgetView(51, 4);
    AvCreateGadgetView(51, 5);
    EXPECT_TRUE(m_log.Saw(L"2:Agentview type 512 replaced by gadget"));
    EXPECT_EQ(AV_TYPE_GADGET, AvGetType(51));

    // Removal says so whether or not there was a view.
    TakeBroadcasts();
    // Agent 50 holds an item view by now, and AvDestroyView removes it without being told the
    // type. Agent 52 never had a view. The two messages must arrive in call order, 50 and then 52.
    AvDestroyView(50);
    AvDestroyView(52);
    seen = TakeBroadcasts();
    ASSERT_EQ(2u, seen.size());
    for (unsigned i = 0; i < 2; ++i) {
        EXPECT_EQ(AV_UI_MSG_VIEW_DESTROYED, seen[i].msgId);
        EXPECT_EQ(i ? 52u : 50u, seen[i].words[0]);
    }
    EXPECT_EQ(0u, AvGetType(50));
    AvRemoveGadgetView(51);
    EXPECT_EQ(0u, AvGetType(51));
}

// AGENT_MAX_ID is itself out of range: 16384 is refused, so 16383 is the highest id that can pass.
// Agent 0 is refused with the same message.
TEST_F(AgentViewApiTest, AgentIdsThatCannotBeViewsAreLoggedAndDropped) {
    static const struct Case { AgentId agent; const wchar_t * logged; } s_cases[] = {
        { AGENT_MAX_ID, L"character view of agent 16384 past the agent ids; dropped" },
        { 0xFFFFFFFF, L"character view of agent 4294967295 past the agent ids; dropped" },
        { 0, L"character view of agent 0 past the agent ids; dropped" },
    };
    for (const Case & c : s_cases) {
        AvCreateCharView(c.agent, 0x20000001);
        EXPECT_TRUE(m_log.Saw(c.logged)) << c.agent;
        EXPECT_EQ(0u, ManagerGetAgentCount());
    }
    AvCreateItemView(AGENT_MAX_ID + 1, 1);
    AvCreateGadgetView(AGENT_MAX_ID + 2, 1);
    EXPECT_EQ(0u, ManagerGetAgentCount());
    // The character data keeps nothing for such ids either.
    AvCharSetLevel(AGENT_MAX_ID, 5);
    AvCharSetStatus(AGENT_MAX_ID, 0x10);
    EXPECT_TRUE(m_log.Saw(L"AvCharSetLevel of agent 16384 past the agent ids; dropped"));
    // Unlike a call for a valid agent without a view, which is recorded as unviewed, a call for an
    // id out of range leaves no record.
    EXPECT_TRUE(TakeCalls().empty());
    // Before the views start, a view is refused too.
    AvDestroy();
    // Agent 3 is within the range, so only the missing views can cause this refusal. The type is
    // still 0 after AvCreate, which shows that the request was dropped and not kept for later.
    AvCreateCharView(3, 0x20000001);
    EXPECT_TRUE(m_log.Saw(L"character view of agent 3 before the views started; dropped"));
    AvCreate();
    EXPECT_EQ(0u, AvGetType(3));
}

TEST_F(AgentViewApiTest, ACinematicShowsAllAndTakesSelectionAway) {
    // The quality starts at 3 so that the cinematic's value of 1 is a visible change and the
    // return to 3 proves that the old setting was remembered. The test's last line sets 0 so that
    // the 3 does not stay behind.
    AvPrefSet(AV_PREF_SHADOW_QUALITY, 3);
    AvCreateCharView(60, 0x20000001);
    AvBeginCinematic();
    EXPECT_TRUE(AvIsCinematic());
    EXPECT_FALSE(AvIsSelectionEnabled());
    EXPECT_EQ(1u, AvPrefGet(AV_PREF_SHADOW_QUALITY));
    // Calls recorded by making the view and beginning the cinematic are discarded, so calls[0]
    // below is the first one that AvEndCinematic causes.
    TakeCalls();
    AvEndCinematic();
    EXPECT_FALSE(AvIsCinematic());
    EXPECT_TRUE(AvIsSelectionEnabled());
    EXPECT_EQ(3u, AvPrefGet(AV_PREF_SHADOW_QUALITY));
    const std::vector<AvCall> calls = TakeCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ((uint32_t)AV_CALL_CHAR_END_CINEMATIC, calls[0].call);
    EXPECT_EQ(60u, calls[0].agent);
    AvPrefSet(AV_PREF_SHADOW_QUALITY, 0);
}

TEST_F(AgentViewApiTest, LevelsAndProfessionsAreAnnouncedWithOrWithoutAView) {
    AvCreateCharView(70, 0x20000001);
    // Drops the message sent for the new view, which would otherwise come first in the list.
    TakeBroadcasts();
    AvCharSetLevel(70, 12);
    AvCharSetLevel(71, 13);
    AvCharSetLevelCelebrate(70, 14);            // announced as its effect applies
    AvCharSetLevelCelebrate(71, 15);
    AvCharSetProfessions(71, 2, 3);
    std::vector<std::vector<uint32_t>> words;
    for (const Broadcast & b : TakeBroadcasts())
        words.push_back(b.words);
    // Only the words are compared, not the message ids, so each entry is identified by its place
    // in call order. { 70, 14 } comes before { 71, 15 }, so the celebrated level is announced
    // within its own call even when a view applies the effect. The last entry is the professions
    // message, which carries the agent and the primary, 2, but not the secondary, 3.
    EXPECT_EQ((std::vector<std::vector<uint32_t>> { { 70, 12 }, { 71, 13 }, { 70, 14 }, { 71, 15 }, { 71, 2 } }), words);
}

} // namespace
