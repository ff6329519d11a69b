// Skill use against the realm's game server, which holds the character's bar and learned
// skills (tests/realm/servers/skills.py) and answers a use with its pending, done and
// recharge messages by its own rule: a skill on the game map stops the character, goes
// out as 76 (45 for type 14), is pending until the realm finishes it, recharges on the
// game thread's clock, and adrenaline shows only once the agent views' queued procedure
// runs. The realm's own sealed-deck draw agrees with the client's.
#include <windows.h>
#include <algorithm>
#include <string>
#include <vector>
#include "charrealmtest.h"
#include "engine/agent/agentlocal.h"
#include "engine/map/map.h"
#include "vd/agentview/agentview.h"
#include "vd/agentview/avcalls.h"
#include "vd/char/charlocal.h"
#include "vd/char/charskill.h"
#include "vd/const/constdeck.h"
#include "vd/const/constgamedata.h"
#include "vd/const/constskill.h"
#include "vd/char/gamedatafile.h"
#include "vd/mission/missiontest.h"
#include "vd/net/cli/netclitest.h"

using namespace netclitest;

namespace {

const uint32_t STRIKE_SKILL = 7;                // type 1, campaign 1
const uint32_t ACTIVE_SKILL = 14;               // type 14
const uint32_t ADREN_SKILL  = 20;               // needs 100 adrenaline

std::vector<uint32_t> s_postIds;                // on the game thread

void OnPostId (uint32_t msgId, const void *) {
    s_postIds.push_back(msgId);
}

class CharSkillRealmTest : public CharRealmTest {
protected:
    void SetUp () override {
        CharRealmTest::SetUp();
        StartInCharRoom();
        OnGame([] {
            missiontest::Context().map = MISSION_CLI_MAP_GAME;
            for (uint32_t skill : { STRIKE_SKILL, ACTIVE_SKILL, ADREN_SKILL }) {
                ConstSkill row = ConstSkillEmptyRow(skill);
                row.campaign = 1;
                row.type = skill == ACTIVE_SKILL ? 14 : 1;
                row.adrenaline = skill == ADREN_SKILL ? 100 : 0;
                ConstSkillStandIn(row);
            }
            s_postIds.clear();
            CharCliSetUiTrace(OnPostId);
        });
        ASSERT_EQ("", Realm("game agents enter -"));
        ASSERT_EQ("", Realm("game walk agent 21"));
        ASSERT_EQ("", Realm("game agent 45 21 500,450 0"));
        ASSERT_EQ("", Realm("game mask 3 3 3 3"));
        ASSERT_TRUE(Until([] {
            return CharCliGetContext()->playerControlledChar && MissionCliGetCampaignMask() == 3;
        }));
        ASSERT_EQ("", Realm("game skills learn 7:2,14:1,20:1"));
        ASSERT_EQ("", Realm("game skills bar 21 7,14,20,7"));
        ASSERT_TRUE(Until([] { return CharCliSkillBarFind(OWN_AGENT) && CharCliSkillGetLearned(STRIKE_SKILL) == 2; }));
    }
    void TearDown () override {
        OnGame([] {
            AvCallsHoldDeferred(false);
            CharCliSetUiTrace(nullptr);
            AgentClearAll(true);
            CharCliContextReset();
            MapUnload();
            ConstGameDataUnload();
            missiontest::ResetContext();
        });
        CharRealmTest::TearDown();
    }
    // Uses the hot key and sends it; true when it went pending at once.
    bool Use (unsigned hotKey) {
        bool pending = false;
        OnGame([&] {
            s_postIds.clear();
            CharCliSkillUse(OWN_AGENT, hotKey, OWN_AGENT, 0);
            pending = CharCliSkillBarIsHotKeyPending(OWN_AGENT, hotKey);
            MsgConnFlush(NetCliGetGameConn());
        });
        return pending;
    }
};

TEST_F(CharSkillRealmTest, AUseStopsGoesPendingAndRecharges) {
    ASSERT_EQ("", Realm("game skills recharge 7 1"));
    OnGame([] { EXPECT_TRUE(CharCliWalkToPoint(MapPoint { 700, 900, 0, 0 })); });
    EXPECT_TRUE(Use(3));                        // the second copy of skill 7
    OnGame([] { EXPECT_NE(s_postIds.end(), std::find(s_postIds.begin(), s_postIds.end(), CHAR_UI_MSG_STOPPED)); });
    ASSERT_TRUE(Until([] { return CharCliSkillBarGetRecharge(OWN_AGENT, 3) != 0; }));
    EXPECT_EQ("uses=1 last=76", Realm("game skills info"));
    OnGame([] {
        EXPECT_FALSE(CharCliSkillBarIsHotKeyPending(OWN_AGENT, 3));     // the realm finished it
        EXPECT_LE(CharCliSkillBarGetRecharge(OWN_AGENT, 3), 1000u);
        EXPECT_EQ(0u, CharCliSkillBarGetRecharge(OWN_AGENT, 0));        // the first copy is ready
        uint32_t skill, copy;
        CharCliSkillBarGetSlot(OWN_AGENT, 3, &skill, &copy);
        EXPECT_EQ(STRIKE_SKILL, skill);
        EXPECT_EQ(1u, copy);
    });
    // The game thread's clock runs the recharge down; past its end the key waits for the
    // server's word.
    ASSERT_TRUE(Until([] { return CharCliSkillBarGetRecharge(OWN_AGENT, 3) == 1; }));
    ASSERT_EQ("", Realm("game char 231 21 7 1"));
    ASSERT_TRUE(Until([] { return CharCliSkillBarGetRecharge(OWN_AGENT, 3) == 0; }));
    // A recharging key sends nothing; type 14 goes out as 45.
    ASSERT_EQ("", Realm("game char 230 21 7 0 30"));
    ASSERT_TRUE(Until([] { return CharCliSkillBarGetRecharge(OWN_AGENT, 0) != 0; }));
    EXPECT_FALSE(Use(0));
    EXPECT_TRUE(Use(1));
    ASSERT_TRUE(Until([] { return Realm("game skills info") == "uses=2 last=45"; }));
    const std::string chars = Realm("game chars");
    EXPECT_NE(std::string::npos, chars.find("76 7 1 21 0")) << chars;
    EXPECT_NE(std::string::npos, chars.find("45 14 0 21 0")) << chars;
    EXPECT_EQ(std::string::npos, chars.find("76 7 0")) << chars;
    EXPECT_EQ("-", Realm("game faults"));
}

TEST_F(CharSkillRealmTest, AdrenalineShowsAfterTheQueuedProcedure) {
    OnGame([] { AvCallsHoldDeferred(true); });
    ASSERT_EQ("", Realm("game skills adrenaline 21 30"));
    ASSERT_TRUE(Until([] { return CharCliSkillBarFind(OWN_AGENT)->hotKey[2].adrenaline == 30; }));
    OnGame([] {
        EXPECT_EQ(0u, CharCliSkillBarGetAdrenaline(OWN_AGENT, 2));
        AvCallsHoldDeferred(false);
        EXPECT_EQ(30u, CharCliSkillBarGetAdrenaline(OWN_AGENT, 2));
        EXPECT_EQ(CHAR_UI_MSG_ADRENALINE_CHANGED, s_postIds.back());
    });
}

// The realm's deck for a few seeds, drawn by its own code, is the client's.
TEST_F(CharSkillRealmTest, TheRealmsSealedDecksAreTheClients) {
    std::vector<uint8_t> file = ReadFixture();
    OnGame([&] { ASSERT_TRUE(ConstGameDataLoad(file.data(), (unsigned)file.size())); });
    for (const char * args : { "1 20 11", "48271 12 7", "3735928559 20 2 noelites", "0 20 11" }) {
        const std::string realm = Realm(std::string("game skills deck ") + args);
        std::string client;
        OnGame([&] {
            unsigned seed, size, profession;
            sscanf(args, "%u %u %u", &seed, &size, &profession);
            TArray<uint32_t> deck(64);
            ConstSealedDeckGenerate(&deck, seed, size, profession, strstr(args, "noelites") != nullptr);
            for (unsigned i = 0; i < deck.Count(); ++i)
                client += (i ? "," : "") + std::to_string(deck[i]);
        });
        EXPECT_EQ(client.empty() ? "-" : client, realm) << args;
    }
}

} // namespace
