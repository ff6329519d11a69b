// The controlled character against the realm's game server, which names the account's
// character and its agent from its own description of the messages
// (tests/realm/servers/agents.py), gives the client control of it, walks it on its side
// by its own rule (walker.py) and logs every character message the client sends: control reaches the interface, the walks and turns go out
// once each with their fields, the confirmed copy follows the predicted one, a walk the
// client cannot plan is the realm's to walk, and a dead character sends no moves but
// still calls out.
#include <windows.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>
#include "charrealmtest.h"
#include "engine/agent/agentlocal.h"
#include "engine/map/map.h"
#include "vd/char/charlocal.h"
#include "vd/net/cli/netclitest.h"

using namespace netclitest;

namespace {

const uint32_t PLAYER_ID = 1;                    // mapentry.PLAYER_ID

// On the game thread.
std::vector<uint32_t> s_controlled;             // 0x10000021's player ids

void OnControlled (uint32_t msgId, const void * data) {
    if (msgId == CHAR_UI_MSG_CONTROLLED)
        s_controlled.push_back((uint32_t)(uintptr_t)data);
}

// The character messages the realm logged since its reset, oldest first.
std::vector<std::string> Chars () {
    const std::string all = Realm("game chars");
    std::vector<std::string> lines;
    for (size_t at = 0; all != "-" && at <= all.size(); ) {
        const size_t end = std::min(all.find('|', at), all.size());
        lines.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Those after the first `skip`, joined by "|" ("-" for none).
std::string CharsAfter (size_t skip) {
    const std::vector<std::string> lines = Chars();
    std::string text;
    for (size_t i = skip; i < lines.size(); ++i)
        text += (text.empty() ? "" : "|") + lines[i];
    return text.empty() ? "-" : text;
}

class CharControlRealmTest : public CharRealmTest {
protected:
    void SetUp () override {
        CharRealmTest::SetUp();
        StartInCharRoom();
        OnGame([] {
            s_controlled.clear();
            CharCliSetUiTrace(OnControlled);
        });
        // The account's character and another player with their agents (agents.py), the
        // realm walking the character, which it stands in the room at (500, 450).
        ASSERT_EQ("", Realm("game agents enter -"));
        ASSERT_EQ("", Realm("game walk agent 21"));
        ASSERT_EQ("", Realm("game agent 45 21 500,450 0"));
        ASSERT_TRUE(Until([] { return Where(WORLD_ASYNC).x == 500 && Where(WORLD_ASYNC).y == 450; }));
    }
    void TearDown () override {
        OnGame([] {
            CharCliSetUiTrace(nullptr);
            AgentClearAll(true);
            CharCliContextReset();
            MapUnload();
        });
        CharRealmTest::TearDown();
    }
    // The realm's clock and the predicted world's advance together: the client takes the
    // realm's time first, as a running game does between its frames. (The predicted world
    // slows and then stops while the server is silent: advanced ahead of time messages a
    // loaded machine handled late, it had not ended the key walk when the turns came.)
    void Tick (uint32_t ms) {
        uint32_t before = 0;
        OnGame([&before] { before = AgentGetContext()->world[WORLD_SYNC].timerQueue.GetTime(); });
        ASSERT_EQ("", Realm("game agent 31 " + std::to_string(ms)));
        ASSERT_TRUE(Until([before, ms] { return AgentGetContext()->world[WORLD_SYNC].timerQueue.GetTime() - before >= ms; }));
        OnGame([ms] { AgentUpdate(ms); });
    }
    // Sends what the calls queued and waits until the realm logged `count` more (the
    // counter runs on across resets; the realm's list starts again with each test).
    void Flush (unsigned count) {
        OnGame([] { MsgConnFlush(NetCliGetGameConn()); });
        EXPECT_EQ(m_counted + count, RealmWait("game", "chars", m_counted + count));
        m_counted += count;
    }
    // What the next calls send follows this many lines of the realm's list.
    size_t Mark () {
        m_counted = RealmCount("game", "chars");
        return Chars().size();
    }
    unsigned m_counted = 0;
    static MapPoint Where (unsigned world) {
        const CAgent * agent = AgentFind(AgentGetContext(), world, OWN_AGENT);
        return agent ? agent->GetPositionAt(agent->Now()) : AgentInvalidPosition();
    }
};

TEST_F(CharControlRealmTest, TheAccountsCharacterWalksTurnsAndStops) {
    ASSERT_TRUE(Until([] { return CharCliGetContext()->playerControlledChar != nullptr; }));
    OnGame([] { EXPECT_EQ((std::vector<uint32_t> { PLAYER_ID }), s_controlled); });

    // A walk to a point: 68 at the realm, which moves its copy the same way.
    size_t before = Mark();
    OnGame([] { EXPECT_TRUE(CharCliWalkToPoint(MapPoint { 700, 900, 0, 0 })); });
    Flush(1);
    EXPECT_EQ("68 700,900 0", CharsAfter(before));
    ASSERT_TRUE(Until([] { return AgentFind(AgentGetContext(), WORLD_SYNC, OWN_AGENT)->IsMoving(); }));
    for (int i = 0; i < 60; ++i)
        Tick(100);
    OnGame([] {
        // Both copies stand at the point: no resynchronisation took the walk back.
        for (unsigned world : { WORLD_SYNC, WORLD_ASYNC }) {
            EXPECT_NEAR(700, Where(world).x, 1.0f) << world;
            EXPECT_NEAR(900, Where(world).y, 1.0f) << world;
        }
    });

    // Two reports from one place: one 77.
    before = Mark();
    OnGame([] {
        CharCliReportPosition();
        CharCliReportPosition();
    });
    Flush(1);
    EXPECT_EQ("77 700,900 0", CharsAfter(before));

    // A key walk sends 67 with its code; turning sends 70 once per change.
    before = Mark();
    OnGame([] {
        EXPECT_TRUE(CharCliWalkDirection(MathVec2 { -1, 0 }, 50, 0, -1, true));
        CharCliTurn(0.5f);
        CharCliTurn(0.5f);
    });
    Flush(1);
    EXPECT_EQ("67 700,900 0 -1,0 7", CharsAfter(before));
    for (int i = 0; i < 10; ++i)
        Tick(100);
    // Turns go out only while the character stands: once the realm's stop has arrived.
    ASSERT_TRUE(Until([] {
        MathVec2 velocity;
        AgentGetVelocity(&velocity, CharCliGetContext()->playerControlledChar->m_agent);
        return velocity.x == 0 && velocity.y == 0;
    }));
    before = Mark();
    OnGame([] {
        CharCliTurn(0.5f);
        CharCliTurn(-0.5f);
        CharCliTurn(-0.5f);
    });
    Flush(2);
    EXPECT_EQ("70 2139095040 1056964608|70 4286578688 1056964608", CharsAfter(before));
    EXPECT_EQ("-", Realm("game faults"));
}

// A walk the client cannot plan (the character stands off the walkable area, inside the
// block) stops and resynchronises the character, and the realm's answer alone moves it.
// The client's frames ran longer than its predicted world runs without the server's
// time, as a loaded machine's first frames in a map do: the realm's clock, started as a
// play's map entry starts it, still walks the character to the point.
TEST_F(CharControlRealmTest, AWalkOnlyTheServerPlansEndsAtItsPointAfterLongFrames) {
    ASSERT_TRUE(Until([] { return CharCliGetContext()->playerControlledChar != nullptr; }));
    ASSERT_EQ("", Realm("game agent 45 21 1000,450 0"));
    ASSERT_TRUE(Until([] { return Where(WORLD_ASYNC).x == 1000 && Where(WORLD_ASYNC).y == 450; }));
    OnGame([] { AgentUpdate(4000); });
    ASSERT_EQ("", Realm("game clock on"));
    const size_t before = Mark();
    OnGame([] { EXPECT_FALSE(CharCliWalkToPoint(MapPoint { 1000, 900, 0, 0 })); });
    Flush(1);
    EXPECT_EQ("68 1000,900 0", CharsAfter(before));
    // Frames of the time that passed, as the game's own.
    auto last = std::chrono::steady_clock::now();
    MapPoint at = {};
    EXPECT_TRUE(Until([&last, &at] {
        const auto now = std::chrono::steady_clock::now();
        AgentUpdate((uint32_t)std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count());
        last = now;
        MathVec2 velocity;
        AgentGetVelocity(&velocity, OWN_AGENT);
        at = Where(WORLD_ASYNC);
        return velocity.x == 0 && velocity.y == 0 && at.y > 899;
    })) << "the character stands at " << at.x << "," << at.y;
    EXPECT_NEAR(1000, at.x, 1.0f);
    EXPECT_NEAR(900, at.y, 1.0f);
    EXPECT_NE("running=0", Realm("game clock info").substr(0, 9));
    EXPECT_EQ("-", Realm("game faults"));
}

TEST_F(CharControlRealmTest, ADeadCharacterSendsNoMovesButCallsOut) {
    ASSERT_TRUE(Until([] { return CharCliGetContext()->playerControlledChar != nullptr; }));
    const unsigned sent = RealmCount("game", "chars");
    ASSERT_EQ("", Realm("game char 241 21 16"));
    ASSERT_TRUE(Until([] { return (CharCliGetContext()->playerControlledChar->m_status & CHAR_STATUS_DEAD) != 0; }));
    // Falling, the character sends where it faces (70) once: it lands before what follows.
    EXPECT_EQ(sent + 1, RealmWait("game", "chars", sent + 1));
    const size_t before = Mark();
    OnGame([] {
        EXPECT_FALSE(CharCliWalkToPoint(MapPoint { 700, 900, 0, 0 }));
        EXPECT_FALSE(CharCliWalkDirection(MathVec2 { 0, 1 }, 50, 1, 0, true));
        CharCliTurn(1);
        CharCliReportPosition();
        CharCliMoveToPoint(MapPoint { 600, 450, 0, 0 });
        CharCliSendCallout(1, OWN_AGENT);
    });
    Flush(1);
    EXPECT_EQ("40 1 21", CharsAfter(before));
    EXPECT_EQ("-", Realm("game faults"));
}

} // namespace
