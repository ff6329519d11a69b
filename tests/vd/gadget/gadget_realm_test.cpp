// The gadget client against the realm's game server, which speaks the gadget and game
// party messages from its own description (tests/realm/servers/gamesrv.py): a gadget
// agent gets its view and name, its state plays the view's sequences, long text comes
// whole, the props take their commands, and team textures follow the game's parties.
#include <string>
#include <vector>
#include "vd/char/charrealmtest.h"
#include "engine/agent/agent.h"
#include "gadgettest.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/composite/composite.h"
#include "vd/const/constcolor.h"
#include "vd/gadget/gadgetcli.h"
#include "vd/guild/guildcli.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netclitest.h"
#include "vd/mission/missiontest.h"

using namespace netclitest;

namespace {

// The game thread is an interactive one, as the game's is: the gadget views build their
// models there.
const bool s_interactiveGame = (UseInteractiveContext(), true);

// The interface's long texts, on the game thread.
std::vector<std::wstring> s_longTexts;

void RealmTraceUi (uint32_t msgId, const void * payload) {
    if (msgId == CHAR_UI_MSG_SPEECH) {
        const CharCliSpeech & text = *(const CharCliSpeech *)payload;
        s_longTexts.push_back(text.text ? text.text : L"(null)");
    }
}

// Message 33: agent of definition and data word standing at (100, 100).
std::string CreateAgent (uint32_t agent, uint32_t def, uint32_t dataWord) {
    return "game agent 33 " + std::to_string(agent) + " " + std::to_string(dataWord) + " " + std::to_string(def) +
        " 1 100,100 0 1,0 1 200 1 10. 0 0. 0 0 0 0 0,0 0,0 0 0 0,0 0";
}

class GadgetRealmTest : public CharRealmTest {
protected:
    void SetUp () override {
        CharRealmTest::SetUp();
        Start();
        ConnectGame();
        OnGame([] {
            const float rect[4] = { 0, 0, 6144, 6144 };
            AgentSetWorldRect(rect);
            AvCallsReset();
            AvCreate();
            missiontest::Context().map = MISSION_CLI_MAP_GAME;
            GadgetCliSetMapOps(&gadgettest::s_recorder);
            GadgetCliSetUiTrace(RealmTraceUi);
            gadgettest::s_props.clear();
            s_longTexts.clear();
        });
    }
    void TearDown () override {
        OnGame([] {
            GadgetCliSetMapOps(nullptr);
            GadgetCliSetUiTrace(nullptr);
            AvDestroy();
            MissionCliGameReset();
            missiontest::ResetContext();
            AvCallsReset();
        });
        CharRealmTest::TearDown();
    }
    // The gadget views' calls as "call agent value", on the game thread.
    static std::vector<std::string> Views () {
        return gadgettest::ViewCalls(0);
    }
};

TEST_F(GadgetRealmTest, GadgetsFollowTheRealm) {
    // A kind, then a gadget agent of it: its view is made.
    ASSERT_EQ("", Realm("game gadget 266 4 0x7E04 0 100 Great~Door"));
    ASSERT_EQ("", Realm(CreateAgent(7, VD_AGENTDEF_GADGET, 4)));
    ASSERT_TRUE(Until([] { return AvGetType(7) == AV_TYPE_GADGET; }));
    OnGame([] {
        EXPECT_STREQ(L"Great Door", GadgetCliAgentGetName(7));
        EXPECT_EQ((std::vector<std::string> { "create 7 4" }), Views());
    });

    // 278 names it; 280 plays its sequences and throws the switch when bit 0x20 changes.
    ASSERT_EQ("", Realm("game gadget 278 7 Gate~of~Dawn"));
    for (const char * flags : { "0x21", "0x20", "0" })
        ASSERT_EQ("", Realm(std::string("game gadget 280 7 ") + flags));
    ASSERT_TRUE(Until([] { return Views().size() >= 6; }));
    OnGame([] {
        EXPECT_STREQ(L"Gate of Dawn", GadgetCliAgentGetName(7));
        EXPECT_EQ((std::vector<std::string> { "create 7 4", "open 7 33", "unselectable 7 1", "close 7 32", "close 7 0", "unselectable 7 0" }), Views());
    });

    // Two fragments of a long text, then its end: one text.
    for (const char * command : { "game gadget 270 ab", "game gadget 270 cd", "game gadget 271 9" })
        ASSERT_EQ("", Realm(command));
    ASSERT_TRUE(Until([] { return !s_longTexts.empty(); }));
    OnGame([] { EXPECT_EQ((std::vector<std::wstring> { L"abcd" }), s_longTexts); });

    // The props: an animation in mode 3 and 4, a team colour, a team texture, states.
    for (const char * command : { "game gadget 273 300 5 3", "game gadget 274 301 3", "game gadget 274 301 0",
                                  "game gadget 276 303 4 6", "game gadget 275 302 60" })
        ASSERT_EQ("", Realm(command));
    ASSERT_TRUE(Until([] { return gadgettest::s_props.size() >= 9; }));
    OnGame([] {
        float s[5];
        ConstColorGetTeamColorShift(3, s);
        char shift[96];
        snprintf(shift, sizeof(shift), "shift 301 %g %g %g %g %g", s[0], s[1], s[2], s[3], s[4]);
        char sequence[64];
        snprintf(sequence, sizeof(sequence), "sequence 300 %#x 7", GadgetCliGetAnimation(5));
        EXPECT_EQ((std::vector<std::string> { sequence, shift, "reset 301 1", "reset 301 2", "path 303 1 1",
            "sight 303 1", "path 303 2 0", "sight 303 2", "team 302 60 1" }), gadgettest::s_props);
        EXPECT_EQ(GadgetCliBuildTeamTexture, gadgettest::s_teamProc);
    });

    // The game's parties: team 60 is a guild's party in colour 2. The gadget takes the
    // team; a token of no party is dropped.
    ASSERT_EQ("", Realm("game party 434 2 60 6 2 0 Reds"));
    ASSERT_EQ("", Realm("game party 435 2 1 0x33 3 4 5 6 7 1500 0 Crimson~Order CRO"));
    ASSERT_EQ("", Realm("game party 434 1 50 1 1 0 Blues"));
    ASSERT_EQ("", Realm("game gadget 279 7 99"));
    ASSERT_EQ("", Realm("game gadget 279 7 60"));
    ASSERT_TRUE(Until([] { return Views().size() >= 7; }));
    OnGame([] {
        EXPECT_EQ("party 7 60", Views().back());
        EXPECT_EQ(7u, Views().size());
        // The team texture of token 60 is painted in party 2's colour, or its cape.
        const uint32_t party = MissionCliGameFindParty(60, 0);
        EXPECT_EQ(2u, party);
        EXPECT_EQ(2u, MissionCliGameGetPartyColor(party));
        const GuildCape * cape = MissionCliGameGetPartyGuildInfo(party);
        ASSERT_TRUE(cape);
        EXPECT_EQ(0x33u, cape->words[1]);
        EXPECT_EQ(1u, MissionCliGameGetPartyColor(MissionCliGameFindParty(50, 0)));
        EXPECT_FALSE(MissionCliGameGetPartyGuildInfo(MissionCliGameFindParty(50, 0)));
    });

    // The agent goes, and its view with it.
    ASSERT_EQ("", Realm("game agent 34 7"));
    ASSERT_TRUE(Until([] { return AvGetType(7) != AV_TYPE_GADGET; }));
    EXPECT_EQ("-", Realm("game faults"));
}

} // namespace
