// The character objects and the controlled character on a map whose path chunk the path
// writer made (gen_char_maps.py: a room with a block in the middle): control, walking a
// path and in key directions, turning, position reports, world actions, equipment,
// status and removal, the senders' checks, and a seeded fuzz of the server messages
// that reach the objects. The server's agent messages go straight to their handlers;
// the predicted world runs on AgentUpdate, the confirmed one on message 31.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>
#include "charcontrolled.h"
#include "charfeed.h"
#include "engine/agent/agenttest.h"
#include "engine/map/map.h"
#include "support/fuzzseed.h"
#include "support/testclock.h"
#include "vd/agentview/agentview.h"
#include "vd/agentview/avcalls.h"
#include "vd/char/charlocal.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/uimsg.h"
#include "vd/item/itemfeed.h"
#include "vd/mission/missiontest.h"

using agenttest::Bits;
using agenttest::Dispatch;
using namespace charcontrolled;

namespace {

const float TURN_RATE = 2.0943952f;

void OnPost (uint32_t msgId, const void * data) {
    Words payload;
    if (msgId == CHAR_UI_MSG_BUNDLE_TAKEN || msgId == CHAR_UI_MSG_BUNDLE_DROPPED) {
        const CharCliBundleChange & change = *(const CharCliBundleChange *)data;
        payload = { change.agent, change.item };
    }
    else if (msgId == CHAR_UI_MSG_CONTROLLED)
        payload = { (uint32_t)(uintptr_t)data };
    else if (msgId == CHAR_UI_MSG_QUEST_MARKER)
        payload = { ((const CharCliQuestMarker *)data)->quest };
    s_posts.push_back({ msgId, payload });
}

std::wstring CharMap () {
    const char * dir = getenv("VD_CHAR_MAPS");
    const std::string path = std::string(dir ? dir : "") + "\\charroom.map";
    return std::wstring(path.begin(), path.end());
}

class CharControlTest : public ::testing::Test {
protected:
    void SetUp () override {
        // A stop of the login-server client in an earlier test takes the channel's rows.
        AgentMsgRegister();
        CharMsgRegister();
        ASSERT_TRUE(MapLoad(CharMap().c_str(), nullptr, nullptr));
        float rect[4];
        MapGetRect(rect);
        AgentSetWorldRect(rect);
        AvCreate();
        s_sent.clear();
        s_posts.clear();
        CharMsgSetSendTrace(OnSend);
        CharCliSetUiTrace(OnPost);
        CharCliContext * c = CharCliGetContext();
        c->playerTeamToken = TEAM;
        c->playerId = PLAYER;
        missiontest::Context().map = MISSION_CLI_MAP_GAME;
    }
    void TearDown () override {
        AvDestroy();                // the agents go with the views
        MapUnload();
        CharMsgSetSendTrace(nullptr);
        CharCliSetUiTrace(nullptr);
        ItemCliReset();
        AvCallsReset();
    }

    // A character agent of the class at (x, y), facing +x, 200 units/s.
    CharCliCharacter * Spawn (AgentId agent, uint32_t classWord, float x, float y, uint32_t team = TEAM,
        uint32_t def = VD_AGENTDEF_CHAR) {
        agenttest::Create create;
        create.agent = agent;
        create.dataWord = classWord;
        create.agentDef = def;
        create.x = x;
        create.y = y;
        create.team = team;
        Dispatch(create.Record());
        return CharCliCharacterFind(agent);
    }
    CharCliCharacter * SpawnMe (float x = 500, float y = 450) {
        CharCliCharacter * me = Spawn(ME, ME_CLASS, x, y);
        EXPECT_EQ(me, CharCliGetContext()->playerControlledChar);
        s_sent.clear();
        s_posts.clear();
        return me;
    }
    // The server's clock (the ticks) and the predicted world's (the walking).
    void ServerTime (uint32_t ms) { Dispatch({ 31, ms }); }
    void Run (uint32_t ms) {
        for (uint32_t done = 0; done < ms; done += 50) {
            AgentGetContext()->silence = 0;
            AgentGetContext()->lag = 0;
            AgentUpdate(50);
        }
    }
    static MapPoint Where (AgentId agent = ME) {
        MapPoint p;
        AgentGetPosition(&p, agent);
        return p;
    }
    static std::vector<uint32_t> SentIds () {
        std::vector<uint32_t> ids;
        for (const Words & w : s_sent)
            ids.push_back(w[0]);
        return ids;
    }
    static std::vector<uint32_t> PostIds () {
        std::vector<uint32_t> ids;
        for (const auto & p : s_posts)
            ids.push_back(p.first);
        return ids;
    }
    static unsigned UsedPathPoints (const CharCliCharacter * c) {
        unsigned n = 0;
        for (const MapPoint & p : c->m_path)
            n += !std::isinf(p.x);
        return n;
    }
    void Status (AgentId agent, uint32_t bits, uint32_t messageId = 241) { Dispatch({ messageId, agent, bits }); }

    CTestClock m_clock { 1000 };
};

//============================================================================
// Control
//============================================================================
TEST_F(CharControlTest, TheLocalPlayersClassIsControlledAndOthersAreNot) {
    CharCliCharacter * other = Spawn(11, CHAR_CLASS_PLAYER_BASE + 6, 300, 300);
    ASSERT_NE(nullptr, other);
    EXPECT_FALSE(other->m_flags & CHAR_FLAG_CONTROLLED);
    EXPECT_EQ(nullptr, CharCliGetContext()->playerControlledChar);
    CharCliCharacter * me = Spawn(ME, ME_CLASS, 500, 450);
    ASSERT_NE(nullptr, me);
    EXPECT_TRUE(me->m_flags & CHAR_FLAG_CONTROLLED);
    EXPECT_EQ(me, CharCliGetContext()->playerControlledChar);
    EXPECT_EQ(CHAR_WEAPON_TYPE_NONE, me->m_weaponType);
    EXPECT_EQ(1u, me->m_moveKind);

    // Message 35 hands control to another player agent of the team: 0x10000013 for the
    // reset bit, 0x10000021 with the player id, and the old one lets go.
    CharCliCharacter * mine2 = Spawn(12, CHAR_CLASS_PLAYER_BASE + 7, 600, 450);
    Dispatch({ 35, 12, 3 });
    EXPECT_EQ(mine2, CharCliGetContext()->playerControlledChar);
    EXPECT_EQ(7u, CharCliGetContext()->playerId);
    EXPECT_FALSE(me->m_flags & CHAR_FLAG_CONTROLLED);
    EXPECT_EQ((std::vector<uint32_t> { UI_MSG_AGENT_INIT_REPORTING, CHAR_UI_MSG_CONTROLLED }), PostIds());
    EXPECT_EQ((Words { 7 }), s_posts[1].second);

    // Destroying the controlled character leaves none.
    Dispatch({ 34, 12 });
    AgentUpdate(0);
    EXPECT_EQ(nullptr, CharCliGetContext()->playerControlledChar);
    EXPECT_EQ(nullptr, CharCliCharacterFind(12));
}

TEST_F(CharControlTest, ControlTheLocalPlayerCannotTakeIsDropped) {
    // A monster class, and a player of another team: logged, nothing changes.
    Spawn(20, CHAR_CLASS_MONSTER_BASE + 0, 300, 300);
    Spawn(21, CHAR_CLASS_PLAYER_BASE + 8, 300, 500, TEAM + 1);
    for (AgentId agent : { 20u, 21u }) {
        Dispatch({ 35, agent, 1 });
        EXPECT_EQ(nullptr, CharCliGetContext()->playerControlledChar) << agent;
        EXPECT_FALSE(CharCliCharacterFind(agent)->m_flags & CHAR_FLAG_CONTROLLED) << agent;
    }
    EXPECT_EQ(PLAYER, CharCliGetContext()->playerId);
    EXPECT_TRUE(PostIds().empty());
    // The local player's own class on another team's agent is no control either.
    Spawn(ME, ME_CLASS, 500, 450, TEAM + 1);
    EXPECT_EQ(nullptr, CharCliGetContext()->playerControlledChar);
}

//============================================================================
// Walking
//============================================================================
TEST_F(CharControlTest, WalkToPointWalksThePathAroundTheBlock) {
    CharCliCharacter * me = SpawnMe();
    const MapPoint goal = { 1500, 450, 0, 0 };
    ASSERT_TRUE(CharCliWalkToPoint(goal));
    ASSERT_EQ(1u, s_sent.size());
    EXPECT_EQ((Words { 68, Bits(1500), Bits(450), 0 }), s_sent[0]);
    const unsigned rest = UsedPathPoints(me);
    EXPECT_GE(rest, 1u) << "the way bends around the block";
    EXPECT_EQ(1u, me->m_moveOrder);
    EXPECT_EQ(1u, me->m_facing);
    EXPECT_EQ(1.0f, me->m_speedFactor);
    EXPECT_TRUE(std::isinf(CharCliGetContext()->lastSentPos.x));

    // Each point reached issues the next: the walk ends at the goal.
    for (unsigned i = 0; i < 400 && (Where().x != goal.x || Where().y != goal.y); ++i)
        Run(50);
    EXPECT_NEAR(goal.x, Where().x, 1.0f);
    EXPECT_NEAR(goal.y, Where().y, 1.0f);
    EXPECT_EQ(1 + rest, me->m_moveOrder);
    EXPECT_EQ(0u, UsedPathPoints(me));
    EXPECT_EQ(1u, s_sent.size()) << "a path walk sends only its 68";
}

TEST_F(CharControlTest, WalkToPointOutsideTheMapOrNearByDoesNotMove) {
    CharCliCharacter * me = SpawnMe();
    float rect[4];
    MapGetRect(rect);
    // Outside the half-open rectangle (and not a number): ignored, nothing sent.
    for (const MapPoint & p : { MapPoint { rect[2], 450, 0, 0 }, MapPoint { 500, rect[3], 0, 0 },
                                MapPoint { NAN, 450, 0, 0 } })
        EXPECT_FALSE(CharCliWalkToPoint(p));
    EXPECT_TRUE(s_sent.empty());
    // Within a unit: no move, but the point still goes to the server.
    EXPECT_TRUE(CharCliWalkToPoint(MapPoint { 500.5f, 450, 0, 0 }));
    EXPECT_EQ(0u, me->m_moveOrder);
    EXPECT_EQ((std::vector<uint32_t> { 68 }), SentIds());
    // A plane the map does not have reaches the path code unharmed.
    CharCliWalkToPoint(MapPoint { 1500, 450, 77, 0 });
    CharCliWalkToPoint(MapPoint { 1500, 450, 0xFFFFFFFF, 0 });
    EXPECT_EQ(3u, s_sent.size());
}

TEST_F(CharControlTest, AStepDoneOfAnotherOrderClearsThePath) {
    CharCliCharacter * me = SpawnMe();
    ASSERT_TRUE(CharCliWalkToPoint(MapPoint { 1500, 450, 0, 0 }));
    ASSERT_GE(UsedPathPoints(me), 1u);
    // Somebody else's move of the agent ends with its own order word.
    AgentMove(ME, MapPoint { 520, 450, 0, 0 }, 1.0f, 1, 999);
    Run(500);
    EXPECT_EQ(0u, UsedPathPoints(me));
    EXPECT_EQ(1u, me->m_moveOrder);
    EXPECT_NEAR(520, Where().x, 1.0f);
}

TEST_F(CharControlTest, WalkDirectionCodesSpeedsAndReport) {
    const struct Case {
        int      forward, side;
        uint32_t code;
        float    speedFactor;
    } cases[] = {
        { 1, -1, 2, 1.0f }, { 1, 0, 1, 1.0f }, { 1, 1, 3, 1.0f },
        { -1, -1, 5, 0.66f }, { -1, 0, 4, 0.66f }, { -1, 1, 6, 0.66f },
        { 0, -1, 7, 0.75f }, { 0, 0, 1, 1.0f }, { 0, 1, 8, 0.75f },
    };
    CharCliCharacter * me = SpawnMe(300, 300);
    for (const Case & k : cases) {
        s_sent.clear();
        const MathVec2 direction = { 0, 1 };
        ASSERT_TRUE(CharCliWalkDirection(direction, 100, k.forward, k.side, true)) << k.code;
        EXPECT_EQ(k.code, me->m_moveKind);
        EXPECT_EQ(k.speedFactor, me->m_speedFactor) << k.code;
        EXPECT_EQ(0u, me->m_facing);
        ASSERT_EQ(1u, s_sent.size());
        const MapPoint at = Where();
        EXPECT_EQ((Words { 67, Bits(at.x), Bits(at.y), 0, Bits(0), Bits(1), k.code }), s_sent[0]);
    }
    // Without the report flag nothing is sent.
    s_sent.clear();
    ASSERT_TRUE(CharCliWalkDirection(MathVec2 { 0, 1 }, 100, 1, 0, false));
    EXPECT_TRUE(s_sent.empty());
}

TEST_F(CharControlTest, ASmallDirectionChangeKeepsTheFacing) {
    CharCliCharacter * me = SpawnMe(300, 300);
    ASSERT_TRUE(CharCliWalkDirection(MathVec2 { 1, 0 }, 100, 1, 0, false));
    EXPECT_EQ(1.0f, me->m_steerDir.x);
    // 0.0002 squared apart, same code: the old steering stays.
    const MathVec2 slight = { 0.99999f, 0.014f };
    ASSERT_TRUE(CharCliWalkDirection(slight, 100, 1, 0, false));
    EXPECT_EQ(1.0f, me->m_steerDir.x);
    EXPECT_EQ(0.0f, me->m_steerDir.y);
    // The same direction with another code, or a change of 0.0004: new steering.
    ASSERT_TRUE(CharCliWalkDirection(slight, 100, 1, 1, false));
    EXPECT_EQ(slight.y, me->m_steerDir.y);
    const MathVec2 wider = { 0.9999f, 0.034f };
    ASSERT_TRUE(CharCliWalkDirection(wider, 100, 1, 1, false));
    EXPECT_EQ(wider.y, me->m_steerDir.y);
}

TEST_F(CharControlTest, AWalkIntoACornerFailsAndStops) {
    CharCliCharacter * me = SpawnMe(0.5f, 0.5f);
    // Into the room's corner (a wall alone lets the walk slide along it): no point
    // beyond reach.
    EXPECT_FALSE(CharCliWalkDirection(MathVec2 { -0.70710678f, -0.70710678f }, 200, 1, 0, true));
    EXPECT_EQ(0u, me->m_moveOrder);
    EXPECT_EQ((std::vector<uint32_t> { CHAR_UI_MSG_STOPPED }), PostIds());
    EXPECT_EQ((std::vector<uint32_t> { 67 }), SentIds()) << "the report still goes";
    // Not a number: dropped before the path code sees it.
    EXPECT_FALSE(CharCliWalkDirection(MathVec2 { NAN, 0 }, 200, 1, 0, true));
    EXPECT_FALSE(CharCliWalkDirection(MathVec2 { 1, 0 }, INFINITY, 1, 0, true));
    EXPECT_FALSE(CharCliWalkDirection(MathVec2 { 1e30f, 0 }, 1e30f, 1, 0, true));
    EXPECT_EQ(1u, s_sent.size());
}

TEST_F(CharControlTest, AFailedWalkOffTheWalkableAreaTakesTheServersWorld) {
    SpawnMe();
    // The predicted copy alone strays into the block; the server's stays at (500, 450).
    AgentMove(ME, MapPoint { 1000, 450, 0, 0 }, 1.0f, 1, 999);
    for (unsigned i = 0; i < 100 && Where().x != 1000; ++i)
        Run(50);
    ASSERT_EQ(1000.0f, Where().x);
    EXPECT_FALSE(CharCliWalkDirection(MathVec2 { 0, 1 }, 50, 1, 0, false));
    EXPECT_EQ(500.0f, Where().x);
    EXPECT_EQ(450.0f, Where().y);
}

//============================================================================
// Turning and the ticks
//============================================================================
TEST_F(CharControlTest, KeyTurningReportsEachChangeOnce) {
    CharCliCharacter * me = SpawnMe();
    CharCliTurn(0.5f);
    CharCliTurn(0.5f);
    CharCliTurn(-1);
    CharCliTurn(0);
    CharCliTurn(0);
    CharCliTurn(NAN);
    CharCliTurn(1.5f);
    ASSERT_EQ(3u, s_sent.size());
    EXPECT_EQ((Words { 70, Bits(INFINITY), Bits(0.5f) }), s_sent[0]);
    EXPECT_EQ((Words { 70, Bits(-INFINITY), Bits(1.0f) }), s_sent[1]);
    EXPECT_EQ(70u, s_sent[2][0]);
    EXPECT_EQ(Bits(1.0f), s_sent[2][2]);
    EXPECT_EQ(0.0f, me->m_turnInput);
}

TEST_F(CharControlTest, TheWalkTickTurnsTowardTheWalkingDirection) {
    const struct Case {
        float    degrees;
        bool     turns;
        float    factor;
    } cases[] = {
        { 5, false, 0 },                            // under 6 degrees: nothing
        { 30, true, 2 * (30 * 3.1415927f / 180) / TURN_RATE },
        { 90, true, 1 },                            // t at or above 0.5: full rate
        { -90, true, 1 },
    };
    for (const Case & k : cases) {
        CharCliCharacter * me = SpawnMe();
        const float a = k.degrees * 3.1415927f / 180;
        me->m_moveDir = { cosf(a), sinf(a) };
        CharCliSetKeyWalk(true);
        ServerTime(249);
        EXPECT_TRUE(s_sent.empty()) << "due at 250 ms";
        ServerTime(1);
        if (!k.turns)
            EXPECT_TRUE(s_sent.empty()) << k.degrees;
        else {
            ASSERT_EQ(1u, s_sent.size()) << k.degrees;
            EXPECT_EQ(70u, s_sent[0][0]);
            float angle, factor;
            memcpy(&angle, &s_sent[0][1], 4);
            memcpy(&factor, &s_sent[0][2], 4);
            EXPECT_NEAR(a, angle, 1e-5f);
            EXPECT_NEAR(k.factor, factor, 1e-4f) << k.degrees;
        }
        AgentClearAll(true);
    }
}

TEST_F(CharControlTest, TheFacingTickFollowsAPathWalkFor2Seconds) {
    CharCliCharacter * me = SpawnMe();
    ASSERT_TRUE(CharCliWalkToPoint(MapPoint { 800, 450, 0, 0 }));
    Run(100);
    ServerTime(100);
    // Walking along the path: the walking direction is the velocity's.
    EXPECT_GT(me->m_moveDir.x, 0);
    EXPECT_TRUE(me->m_timerFlags & 2) << "the next facing tick";
    // Standing long after the last input: the ticks end.
    Run(3000);
    for (int i = 0; i < 30; ++i)
        ServerTime(100);
    EXPECT_EQ(0u, me->m_timerFlags & 2);
}

//============================================================================
// Reports, stops and actions
//============================================================================
TEST_F(CharControlTest, PositionReportsWithinAUnitAreNotSentAgain) {
    SpawnMe();
    CharCliReportPosition();
    CharCliReportPosition();
    ASSERT_EQ(1u, s_sent.size());
    EXPECT_EQ((Words { 77, Bits(500), Bits(450), 0 }), s_sent[0]);
    // Moved 0.9: still the same place; 1.0 further: a new report.
    Dispatch({ 45, ME, Bits(500.9f), Bits(450), 0 });
    CharCliReportPosition();
    EXPECT_EQ(1u, s_sent.size());
    Dispatch({ 45, ME, Bits(501.5f), Bits(450), 0 });
    CharCliReportPosition();
    EXPECT_EQ(2u, s_sent.size());
    // A walk forgets the last report.
    ASSERT_TRUE(CharCliWalkDirection(MathVec2 { 0, 1 }, 50, 1, 0, false));
    CharCliReportPosition();
    EXPECT_EQ(3u, s_sent.size());
}

TEST_F(CharControlTest, WorldActionsStopThenSend) {
    SpawnMe();
    for (uint32_t action = 0; action < CHAR_WORLD_ACTIONS; ++action)
        CharCliWorldAction(action, 77, 3);
    CharCliWorldActionAgent(77, 9);
    CharCliWorldActionItem(123);
    EXPECT_EQ((std::vector<uint32_t> { 44, 57, 63, 69, 87, 88, 79 }), SentIds());
    EXPECT_EQ((Words { 44, 77, 3 }), s_sent[0]);
    EXPECT_EQ((Words { 57, 77 }), s_sent[1]);
    const std::vector<uint32_t> posts = PostIds();
    EXPECT_EQ(7, std::count(posts.begin(), posts.end(), CHAR_UI_MSG_STOPPED));
    // Action 0 only on a game map.
    s_sent.clear();
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    CharCliWorldAction(0, 77, 3);
    EXPECT_TRUE(s_sent.empty());
}

TEST_F(CharControlTest, ADeadCharacterMovesNotButCallsOut) {
    CharCliCharacter * me = SpawnMe();
    ASSERT_TRUE(CharCliWalkToPoint(MapPoint { 1500, 450, 0, 0 }));
    Run(200);
    s_sent.clear();
    Status(ME, CHAR_STATUS_DEAD);
    EXPECT_EQ(CHAR_STATUS_DEAD, me->m_status);
    EXPECT_EQ(CHAR_STATUS_DEAD, CharCliGetContext()->agentValues[ME].flags);
    MathVec2 velocity;
    Run(50);
    AgentGetVelocity(&velocity, ME);
    EXPECT_EQ(0.0f, velocity.x) << "dying stops";

    s_sent.clear();
    EXPECT_FALSE(CharCliWalkToPoint(MapPoint { 1500, 450, 0, 0 }));
    EXPECT_FALSE(CharCliWalkDirection(MathVec2 { 0, 1 }, 50, 1, 0, true));
    CharCliTurn(1);
    CharCliWorldAction(1, 77, 0);
    CharCliMoveToPoint(MapPoint { 600, 450, 0, 0 });
    CharCliDialogSendAnswer(4);
    CharCliSendMsg46();
    CharCliGuildRegister(1, L"Guild", L"GLD");
    CharCliSendMsg81(1);
    EXPECT_TRUE(s_sent.empty());
    // Callouts, equipping and world action 0 still go.
    CharCliSendCallout(2, 77);
    CharCliSkillBarCallout(ME, 3);
    CharCliItemEquip(55);
    CharCliWorldAction(0, 77, 1);
    EXPECT_EQ((std::vector<uint32_t> { 40, 28, 54, 44 }), SentIds());
    EXPECT_NE(0u, CharCliTransact(0, 0, 0, nullptr, nullptr, 0, 0, nullptr, nullptr));

    // Alive again: key walking resumes (a walk tick is due).
    CharCliSetKeyWalk(true);
    Status(ME, 0, 242);
    EXPECT_TRUE(me->m_timerFlags & 1);
}

//============================================================================
// Equipment, status and removal
//============================================================================
TEST_F(CharControlTest, EquipmentGoesToTheViewSlotsAndBundlesArePosted) {
    CharCliCharacter * me = SpawnMe();
    itemfeed::Item(100, 0, 0, 6, 1);     // a bundle
    itemfeed::Item(101, 0, 0, 2, 1);
    // Nothing to a bundle, bundle to a non-bundle, to nothing.
    Dispatch({ 109, ME, 100, 0 });
    EXPECT_EQ(6u, me->m_weaponType);
    Dispatch({ 109, ME, 101, 0 });
    EXPECT_EQ(2u, me->m_weaponType);
    Dispatch({ 111, ME, 0, 0 });
    EXPECT_EQ(CHAR_WEAPON_TYPE_NONE, me->m_weaponType);
    ASSERT_EQ(2u, s_posts.size());
    EXPECT_EQ(CHAR_UI_MSG_BUNDLE_TAKEN, s_posts[0].first);
    EXPECT_EQ((Words { ME, 100 }), s_posts[0].second);
    EXPECT_EQ(CHAR_UI_MSG_BUNDLE_DROPPED, s_posts[1].first);

    // All nine slots: item i + 1 in slot i shows in view slot 0, 1, 2, 5, 3, 6, 4, 7, 8.
    unsigned first = 0;
    AvCallsGet(&first);
    Dispatch({ 110, ME, 1, 2, 3, 4, 5, 6, 7, 8, 9 });
    for (uint32_t slot = 0; slot < CHAR_EQUIP_SLOTS; ++slot)
        EXPECT_EQ(slot + 1, me->m_equipment[slot]);
    unsigned count = 0;
    const AvCall * calls = AvCallsGet(&count);
    std::vector<uint32_t> viewSlotOfItem(10);
    for (unsigned i = first; i < count; ++i) {
        if (calls[i].call == AV_CALL_CHAR_EQUIP)
            viewSlotOfItem[calls[i].words[1]] = calls[i].words[0];
    }
    EXPECT_EQ((std::vector<uint32_t> { 0, 0, 1, 2, 5, 3, 6, 4, 7, 8 }), viewSlotOfItem);
}

TEST_F(CharControlTest, EquipmentAndStatusTheObjectsCannotTakeAreDropped) {
    CharCliCharacter * me = SpawnMe();
    Dispatch({ 111, ME, 9, 5 });                    // slot 9 and beyond
    Dispatch({ 111, ME, 0xFFFFFFFF, 5 });
    Dispatch({ 109, 4000, 5, 5 });                  // no such agent
    Dispatch({ 110, 0x30000001, 1, 2, 3, 4, 5, 6, 7, 8, 9 });
    for (uint32_t item : me->m_equipment)
        EXPECT_EQ(0u, item);
    // Status for an agent id past the cap changes nothing; one before its agent is kept
    // and the object takes it when made.
    const unsigned values = CharCliGetContext()->agentValues.Count();
    Status(AGENT_MAX_ID, CHAR_STATUS_DEAD);
    Status(0xFFFFFFFF, CHAR_STATUS_DEAD);
    EXPECT_EQ(values, CharCliGetContext()->agentValues.Count());
    Status(30, CHAR_STATUS_DEAD);
    CharCliCharacter * later = Spawn(30, CHAR_CLASS_PLAYER_BASE + 9, 700, 700);
    ASSERT_NE(nullptr, later);
    EXPECT_EQ(CHAR_STATUS_DEAD, later->m_status);
}

TEST_F(CharControlTest, RemovalTakesTheAgentFromEveryRecord) {
    CharCliContext * c = CharCliGetContext();
    c->pets.SetCount(2);
    c->pets[0] = CharCliPet { 7, 1, nullptr, 0, 0, 0, 0 };
    c->pets[1] = CharCliPet { 8, 1, nullptr, 0, 0, 0, 0 };
    c->professions.Add(CharCliProfessions { 8, 1, 2, 0, 0 });
    c->agentWords.Add(CharCliAgentWord { 8, 1 });
    c->agentWords.Add(CharCliAgentWord { 9, 2 });
    c->agentWords.Add(CharCliAgentWord { 10, 3 });
    Dispatch({ 249, 8 });
    ASSERT_EQ(1u, c->pets.Count());
    EXPECT_EQ(7u, c->pets[0].agent);
    EXPECT_EQ(0u, c->professions.Count());
    ASSERT_EQ(2u, c->agentWords.Count());
    EXPECT_EQ(10u, c->agentWords[0].key) << "the last entry takes the place";
    EXPECT_EQ(9u, c->agentWords[1].key);
}

TEST_F(CharControlTest, AResetLeavesNoObjectControlledOrTicking) {
    CharCliContext * c = CharCliGetContext();
    CharCliCharacter * me = SpawnMe();
    CharCliSetKeyWalk(true);
    ASSERT_TRUE(CharCliWalkToPoint(MapPoint { 800, 450, 0, 0 }));
    ASSERT_NE(0u, me->m_timerFlags);
    // The end of the connection: the objects stay until their agents go, but none is
    // controlled and none ticks.
    CharCliContextReset();
    EXPECT_EQ(nullptr, c->playerControlledChar);
    EXPECT_FALSE(me->m_flags & CHAR_FLAG_CONTROLLED);
    EXPECT_EQ(0u, me->m_timerFlags);
    EXPECT_FALSE(me->IsLinked());
    // The next connection's character is the one controlled character.
    c->playerTeamToken = TEAM;
    c->playerId = PLAYER + 1;
    CharCliCharacter * next = Spawn(12, CHAR_CLASS_PLAYER_BASE + PLAYER + 1, 600, 600);
    ASSERT_EQ(next, c->playerControlledChar);
    EXPECT_FALSE(me->m_flags & CHAR_FLAG_CONTROLLED);
    s_sent.clear();
    me->m_moveDir = { 0, 1 };
    Run(300);
    for (int i = 0; i < 10; ++i)
        ServerTime(100);
    EXPECT_TRUE(s_sent.empty()) << "the old object turns nothing";
    EXPECT_FALSE(me->IsLinked());
}

TEST_F(CharControlTest, NamesFollowTheirSources) {
    CharCliContext * c = CharCliGetContext();
    SpawnMe();
    EXPECT_EQ(nullptr, CharCliAgentGetName(ME)) << "no player row yet";
    // The names borrow these buffers; every row lets go of them at the end.
    wchar_t override[] = L"Override", own[] = L"Own", empty[] = L"", player[] = L"Player", monster[] = L"Monster";
    CharCliPlayerRow(PLAYER)->charNameCoded = player;
    EXPECT_STREQ(L"Player", CharCliAgentGetName(ME)) << "the class's player row";
    CharCliAgentRow(ME)->name = empty;
    EXPECT_STREQ(L"Player", CharCliAgentGetName(ME)) << "an empty own name does not count";
    CharCliAgentRow(ME)->name = own;
    EXPECT_STREQ(L"Own", CharCliAgentGetName(ME)) << "the agent's own name before its class's";
    c->displayNameOverride = override;
    EXPECT_STREQ(L"Override", CharCliAgentGetName(ME)) << "the override before all";
    CharCliMonsterClassRow(2)->name = monster;
    Spawn(20, CHAR_CLASS_MONSTER_BASE + 2, 300, 300);
    EXPECT_STREQ(L"Monster", CharCliAgentGetName(20)) << "the override is the controlled agent's alone";
    c->displayNameOverride = nullptr;
    CharCliAgentRow(ME)->name = nullptr;
    CharCliPlayerRow(PLAYER)->charNameCoded = nullptr;
    CharCliMonsterClassRow(2)->name = nullptr;
    // Not a character: text 3.
    EXPECT_NE(nullptr, CharCliAgentGetName(999));
}

//============================================================================
// Senders
//============================================================================
TEST_F(CharControlTest, SendersCheckBoundsAliveAndMapKind) {
    float rect[4];
    MapGetRect(rect);
    // Nobody controlled: nothing.
    CharCliMoveToPoint(MapPoint { rect[0], rect[1], 0, 0 });
    EXPECT_TRUE(s_sent.empty());
    SpawnMe();
    CharCliMoveToPoint(MapPoint { rect[2], 450, 0, 0 });     // x = x1: outside
    CharCliMoveToPoint(MapPoint { 500, rect[3], 0, 0 });
    CharCliMoveToPoint(MapPoint { rect[0], rect[1], 3, 0 }); // x = x0: inside
    ASSERT_EQ(1u, s_sent.size());
    EXPECT_EQ((Words { 78, Bits(rect[0]), Bits(rect[1]), 3 }), s_sent[0]);

    // Heroes only in an outpost: the map kind comes back otherwise.
    s_sent.clear();
    EXPECT_EQ(MISSION_CLI_MAP_GAME, CharCliHeroAdd(3));
    EXPECT_EQ(MISSION_CLI_MAP_GAME, CharCliHeroKick(38));
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    EXPECT_EQ(0u, CharCliHeroAdd(3));
    EXPECT_EQ(0u, CharCliHeroKick(38));
    EXPECT_EQ(MISSION_CLI_MAP_OUTPOST, CharCliItemDropOne(5));
    CharCliCompassFlagAll(MapPoint { 1, 2, 0, 0 });
    EXPECT_EQ((std::vector<uint32_t> { 35, 36 }), SentIds());

    // Names cut to their limits.
    s_sent.clear();
    CharCliGuildRegister(1, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn", L"TAGTAGTAG");
    ASSERT_EQ(1u, s_sent.size());
    const wchar_t * name = (const wchar_t *)((const uint8_t *)s_sent[0].data() + 8);
    EXPECT_EQ(std::wstring(L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcde"), std::wstring(name));
}

TEST_F(CharControlTest, TransactSendsQuantitiesOnlyWhenTheyDiffer) {
    EXPECT_EQ(0u, CharCliTransact(1, 0, 0, nullptr, nullptr, 0, 0, nullptr, nullptr)) << "nobody controlled";
    EXPECT_TRUE(s_sent.empty());
    SpawnMe();
    itemfeed::Item(200, 0, 0, 2, 5);
    itemfeed::Item(201, 0, 0, 2, 7);
    const uint32_t items[] = { 200, 201 };
    const uint32_t same[] = { 5, 7 };
    const uint32_t other[] = { 5, 3 };
    EXPECT_EQ(0u, CharCliTransact(2, 10, 2, items, same, 20, 1, items, nullptr));
    EXPECT_EQ(0u, CharCliTransact(2, 10, 2, items, other, 20, 1, items, nullptr));
    ASSERT_EQ(2u, s_sent.size());
    // 80: type, gold, count and 16 slots, gold, count and 16 slots.
    const Words & plain = s_sent[0];
    EXPECT_EQ(80u, plain[0]);
    EXPECT_EQ(2u, plain[3]);
    EXPECT_EQ(200u, plain[4]);
    EXPECT_EQ(20u, plain[20]);
    // 83: the given items' quantity bytes after their ids; 1 for the received side.
    const Words & counted = s_sent[1];
    EXPECT_EQ(83u, counted[0]);
    EXPECT_EQ(2u, counted[20]);
    EXPECT_EQ(0x0305u, counted[21] & 0xFFFF);
}

TEST_F(CharControlTest, QuestActivationWithAndWithoutAMarker) {
    CharCliContext * c = CharCliGetContext();
    CharCliQuest * quests = c->challengeSortArray.AddCount(2);
    quests[0] = CharCliQuest {};
    quests[0].quest = 4;
    quests[0].marker = CharCliPoint { INFINITY, INFINITY, 0, 0 };
    quests[1] = CharCliQuest {};
    quests[1].quest = 6;
    quests[1].marker = CharCliPoint { 10, 20, 0, 0 };
    CharCliQuestSetActive(4);
    EXPECT_EQ(4u, c->activeQuest);
    EXPECT_TRUE(s_posts.empty());
    CharCliQuestSetActive(6);
    EXPECT_EQ((std::vector<uint32_t> { CHAR_UI_MSG_QUEST_MARKER }), PostIds());
    EXPECT_EQ((std::vector<Words> { Words { 22, 4, 1 }, Words { 22, 6, 0 } }), s_sent);
    c->challengeSortArray.Clear();
}

TEST_F(CharControlTest, StateQueries) {
    MathVec2 dir = { 7, 7 };
    CharCliControlledGetMoveDir(&dir);
    EXPECT_EQ(0.0f, dir.x);
    EXPECT_FALSE(CharCliControlledWasPushedRecently());
    CharCliCharacter * me = SpawnMe();
    ServerTime(100);
    me->m_pushedMs = AgentGetSyncTime();
    ServerTime(2499);
    EXPECT_TRUE(CharCliControlledWasPushedRecently());
    ServerTime(1);
    EXPECT_FALSE(CharCliControlledWasPushedRecently());
    me->m_flags |= CHAR_FLAG_MOVE_LOCKED;
    EXPECT_TRUE(CharCliControlledIsMoveLocked());
    CharCliControlledGetMoveDir(&dir);
    EXPECT_EQ(1.0f, dir.x);
}

//============================================================================
// Fuzz
//============================================================================
TEST_F(CharControlTest, SeededFuzzOfTheObjectsMessages) {
    const unsigned seed = FuzzSeed();
    SCOPED_TRACE("VD_FUZZ_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    charfeed::CFeed feed;
    SpawnMe();
    Spawn(11, CHAR_CLASS_PLAYER_BASE + 6, 300, 300);
    Spawn(12, CHAR_CLASS_MONSTER_BASE + 50, 700, 300);
    const uint32_t agents[] = { 0, ME, 11, 12, 13, AGENT_MAX_ID - 1, AGENT_MAX_ID, 0x30000005, 0xFFFFFFFF };
    const uint32_t floats[] = { Bits(NAN), Bits(INFINITY), Bits(-INFINITY), Bits(0.5f), Bits(-3), Bits(1e30f) };
    const uint32_t ids[] = { 109, 110, 111, 160, 161, 163, 164, 241, 242 };
    unsigned kept = 0;
    for (unsigned step = 0; step < 3000; ++step) {
        const uint32_t id = ids[rng() % ARRSIZE(ids)];
        std::vector<charfeed::Value> values(id == 110 ? 10 : id == 161 || id == 164 ? 4 : 3);
        for (charfeed::Value & v : values)
            v.word = rng() % 3 ? rng() % 80 : rng();
        const bool valueFirst = id >= 160 && id <= 164;
        values[valueFirst ? 1 : 0].word = agents[rng() % ARRSIZE(agents)];
        if ((id == 163 || id == 164) && rng() % 2)
            values.back().word = floats[rng() % ARRSIZE(floats)];
        if ((id == 161 || id == 164))
            values[2].word = agents[rng() % ARRSIZE(agents)];
        kept += feed.Feed(charfeed::Encode(id, values)) == 1;
        if (step % 50 == 0)
            Run(50);
    }
    EXPECT_GT(kept, 2900u);
    EXPECT_LE(CharCliGetContext()->agentValues.Count(), AGENT_MAX_ID);
    // The controlled character still walks.
    Status(ME, 0);
    CharCliGetContext()->playerControlledChar->m_flags &= ~CHAR_FLAG_MOVE_LOCKED;
    EXPECT_TRUE(CharCliWalkToPoint(MapPoint { 550, 450, 0, 0 }));
}

} // namespace
