// A hero's commander window against the realm's game server: its AI mode button and its
// target button's lock reach the server as the character messages 23 {agent, mode} and
// 24 {agent, target} the realm reads back ("game chars").
#include "vd/ui/game/gmviewtest.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "vd/ui/game/gmagentcommander.h"

namespace commanderrealmtest {

using namespace gmviewtest;

const uint32_t HERO       = 6;
const uint32_t HERO_AGENT = 46;
const uint32_t LOCKED     = 77;

class GmViewUiCommanderRealmTest : public GmViewUiTest {
protected:
    void TearDown () override {
        CharCliGetContext()->heroes.active.Clear();
        missiontest::Context().map = m_map;
        GmViewUiTest::TearDown();
    }
    static void Press (FrameId button) {
        FrameMouseMsg press = { 0, 0, 1, 1, 1, 1, 0 };
        FrameMsgSend(FrameFromPublicId(button), FRAME_MSG_BUTTON_DOWN, &press, nullptr);
    }

    uint32_t m_map = missiontest::Context().map;
};

TEST_F(GmViewUiCommanderRealmTest, TheAiModeAndTheLockReachTheServer) {
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    missiontest::Context().map = MISSION_CLI_MAP_GAME;
    CharCliActiveHero hero = {};
    hero.hero = HERO;
    hero.agent = HERO_AGENT;
    hero.target = LOCKED;
    CharCliGetContext()->heroes.active.Add(hero);

    const FrameId window = FrameCreate(Root(), 0, 0x7E64, GmAgentCommanderProc, nullptr, nullptr);
    FrameSetRect(window, { 20, 20 }, { 300, 180 });
    FrameSendMsg(window, GM_COMMANDER_MSG_SET_AGENT, (void *)(uintptr_t)HERO_AGENT, nullptr);
    Turn();
    // The third mode, then the locked target let go.
    Press(FrameGetChild(window, GM_COMMANDER_CHILD_MODE_FIRST + 2));
    Press(FrameGetChild(window, GM_COMMANDER_CHILD_TARGET));
    const std::vector<std::string> sent = RealmRequests({ "23 ", "24 " });
    EXPECT_EQ((std::vector<std::string>{ "23 46 2", "24 46 0" }), sent);
    FrameDestroy(window);
    Turn();
}

} // namespace commanderrealmtest
