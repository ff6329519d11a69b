// The engine's agents against the realm's game server: scripted agent messages on
// channel 0 drive both agent worlds, the test drives the predicted world's clock
// (AgentUpdate) itself, and the realm counts the client's silence reports.
#include <windows.h>
#include <cmath>
#include <string>
#include <vector>
#include "netclitest.h"
#include "engine/agent/agentlocal.h"

using namespace netclitest;

namespace {

struct Seen {
    uint32_t code;
    AgentId  agent;
    uint32_t value;
};
std::vector<Seen> s_seen;          // game thread only

void Record (const AgentNotification * n) {
    s_seen.push_back({ n->code, n->agent, n->value });
}

void Factory (AgentId, uint32_t, uint32_t, AgentNotifyFunc * notify, void **, float[3], uint32_t[3]) {
    *notify = Record;
}

// Message 33: a standing solid agent of definition 1, radius 10, at full speed 200.
std::string Create (AgentId agent, float x, float y) {
    char text[256];
    snprintf(text, sizeof(text), "game agent 33 %u 0 1 1 %g,%g 0 1,0 1 200 1 10. 0 0. 0 0 0 0 0,0 0,0 0 0 0,0 0",
        agent, (double)x, (double)y);
    return text;
}

std::string Move (AgentId agent, float x, float y) {
    char text[128];
    snprintf(text, sizeof(text), "game agent 42 %u %g,%g 0 0", agent, (double)x, (double)y);
    return text;
}

class AgentRealmTest : public NetCliTest {
protected:
    // Sends the commands, then a marker (message 35 with a value of its own), and waits
    // until the game thread has handled the marker: every message before it is handled.
    void Script (const std::vector<std::string> & commands) {
        for (const std::string & command : commands)
            ASSERT_EQ("", Realm(command)) << command;
        const uint32_t marker = ++m_marker + 1000;
        ASSERT_EQ("", Realm("game agent 35 9 " + std::to_string(marker)));
        const DWORD start = GetTickCount();
        for (;;) {
            bool seen = false;
            OnGame([&] {
                for (const Seen & s : s_seen)
                    seen |= s.code == AGENT_NOTIFY_SERVER && s.value == marker;
            });
            if (seen)
                return;
            ASSERT_LT(GetTickCount() - start, WAIT_MS) << "marker " << marker;
            Sleep(2);
        }
    }

    uint32_t m_marker = 0;
};

MapPoint Predicted (AgentId agent) {
    MapPoint p;
    AgentGetPosition(&p, agent);
    return p;
}

TEST_F(AgentRealmTest, ScriptedAgentsFollowTheServerAndThePlayersAgentIsCorrected) {
    Start();
    ConnectGame();
    OnGame([] {
        s_seen.clear();
        AgentDefineClass(1, Factory);
        const float rect[4] = { 0, 0, 6144, 6144 };
        AgentSetWorldRect(rect);
    });
    // Time, creates (agent 9 carries the markers), a move, speed and a rotation.
    Script({ "game agent 32 1000", Create(1, 100, 100), Create(2, 1000, 1000), Create(3, 3000, 3000),
        Create(9, 5000, 5000), Move(2, 1500, 1000), "game agent 44 3 0.5 1", "game agent 47 3 1.5 2.",
        "game agent 31 0" });
    OnGame([] {
        EXPECT_EQ(1000u, AgentGetSyncTime());
        EXPECT_EQ(1000u, AgentGetTime());
        EXPECT_TRUE(AgentIsValid(3));
        // The predicted copy replays the server's segment: 500 units at 200 units/s.
        AgentUpdate(0);
        EXPECT_FLOAT_EQ(1000, Predicted(2).x);
        AgentUpdate(1000);
        EXPECT_NEAR(1200, Predicted(2).x, 1);
        EXPECT_NEAR(1.5, AgentGetContext()->world[WORLD_ASYNC].agentArray[3]->GetAngleAt(AgentGetTime()), 1e-3);
    });
    // Each tick stays below the 1250 ms of silence that would slow predicted time.
    Script({ "game agent 31 1000" });
    OnGame([] {
        AgentUpdate(1200);
        EXPECT_NEAR(1440, Predicted(2).x, 1);
    });
    Script({ "game agent 31 1200" });
    OnGame([] {
        AgentUpdate(400);
        EXPECT_FLOAT_EQ(1500, Predicted(2).x);
        MathVec2 v;
        AgentGetVelocity(&v, 2);
        EXPECT_EQ(0, v.x);
    });
    Script({ "game agent 34 3", "game agent 31 400" });
    OnGame([] {
        AgentUpdate(0);
        EXPECT_FALSE(AgentIsValid(3));
        uint32_t def;
        void * object;
        EXPECT_FALSE(AgentGetDefObject(3, &def, &object));
        // The order word of the player's own move comes back when it ends.
        s_seen.clear();
        AgentMove(1, { 600, 100, 0, 0 }, 1, 1, 55);
    });
    // The server's move of the player's agent matches the client's walk: kept.
    Script({ Move(1, 600, 100) });
    for (unsigned ms : { 1000u, 1000u, 600u }) {
        Script({ "game agent 31 " + std::to_string(ms) });
        OnGame([ms] { AgentUpdate(ms); });
    }
    OnGame([] {
        EXPECT_TRUE(AgentTrackIsClientControlled(AgentGetContext(), 1));
        bool ended = false;
        for (const Seen & s : s_seen)
            ended |= s.code == AGENT_NOTIFY_MOVE_ENDED && s.agent == 1 && s.value == 55;
        EXPECT_TRUE(ended);
        EXPECT_FLOAT_EQ(600, Predicted(1).x);
    });
    // The server walks the agent elsewhere for 2 s (400 units toward (100, 1100)), then
    // moves it from there: no match, every predicted agent takes the server's state.
    Script({ Move(1, 100, 1100), "game agent 31 2000", Move(1, 100, 2000) });
    OnGame([] {
        AgentContext * context = AgentGetContext();
        EXPECT_FALSE(AgentTrackIsClientControlled(context, 1));
        EXPECT_FLOAT_EQ(2000, context->world[WORLD_ASYNC].agentArray[1]->m_targetPoint.y);
        EXPECT_NEAR(421.1, Predicted(1).x, 1);
        EXPECT_NEAR(457.8, Predicted(1).y, 1);
        EXPECT_FLOAT_EQ(1500, Predicted(2).x);
    });

    // Silence: 12 once when it reaches 1250 ms, 13 once when time messages come again.
    const unsigned silent = RealmCount("game", "silent"), resumed = RealmCount("game", "resumed");
    OnGame([] {
        AgentUpdate(1300);
        AgentUpdate(500);
    });
    EXPECT_EQ(silent + 1, RealmWait("game", "silent", silent + 1));
    Script({ "game agent 31 10" });
    OnGame([] { AgentUpdate(10); AgentUpdate(10); });
    EXPECT_EQ(resumed + 1, RealmWait("game", "resumed", resumed + 1));
    EXPECT_EQ(silent + 1, RealmCount("game", "silent"));
    OnGame([] { AgentClearAll(true); });
}

} // namespace
