// The deck builder against the realm's game server: in an outpost a skill dragged out of
// the window's skill bar and dropped on the window clears its slot, and the change reaches
// the server as character message 98 {agent, hot key, 0, 0} ("game chars").
#include "vd/ui/game/gmviewtest.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "vd/char/charskill.h"
#include "vd/ui/game/gmdeckbuilder.h"
#include "vd/ui/game/gmskbar.h"

namespace deckbuilderrealmtest {

using namespace gmviewtest;

const unsigned HOT_KEY = 3;
const uint32_t SKILL   = 16;     // the bar's skill on hot key 3

class GmViewUiDeckBuilderRealmTest : public GmViewUiTest {
protected:
    void TearDown () override {
        missiontest::Context().map = m_map;
        ConstMissionStandInReset();
        GmViewUiTest::TearDown();
    }
    static uint32_t Slot (unsigned hotKey) {
        uint32_t skill = 0, copy = 0;
        CharCliSkillBarGetSlot(OWN_AGENT, hotKey, &skill, &copy);
        return skill;
    }

    uint32_t m_map = missiontest::Context().map;
};

TEST_F(GmViewUiDeckBuilderRealmTest, ADragOutInAnOutpostClearsTheSlotThroughTheRealm) {
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    ConstMissionStandIn(GM_TEST_MAP, ConstMissionEmptyRow());
    missiontest::Context().mapId = GM_TEST_MAP;
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    ASSERT_EQ("", Realm("game skills bar 21 13,14,15,16,17,18,19,20"));
    ASSERT_TRUE(UntilPosted([] { return Slot(HOT_KEY) == SKILL; }));

    const FrameId window = FrameCreate(Root(), 0, 0x7D50, GmDeckBuilderProc, (void *)(uintptr_t)OWN_AGENT, nullptr);
    FrameSetRect(window, { 20, 20 }, { 640, 520 });
    Turn();
    const FrameId bar = FrameGetChild(FrameGetChild(window, GM_DECK_CHILD_SKILLS), GM_DECK_SKILLS_CHILD_BAR);
    const FrameId slot = FrameGetChild(bar, HOT_KEY);
    ASSERT_TRUE(slot);
    // The window's answer to the drop, handed to the slot the drag came from as it ends.
    GmSkBarDrag dragged = { SKILL, OWN_AGENT, HOT_KEY };
    const uint32_t answer = GmDeckBuilderDropAnswer(GM_SKBAR_DRAG_SKILL, &dragged);
    ASSERT_EQ(GM_SKBAR_DROP_REMOVE, answer);
    FrameDragMsg end = {};
    end.value = GM_SKBAR_DRAG_SKILL;
    end.data = &dragged;
    end.answer = answer;
    FrameMsgSend(FrameFromPublicId(slot), FRAME_MSG_DRAG_END, &end, nullptr);
    EXPECT_EQ(0u, Slot(HOT_KEY));
    EXPECT_EQ((std::vector<std::string>{ "98 21 3 0 0" }), RealmRequests({ "98 " }));
    EXPECT_EQ(14u, Slot(1)) << "the other slots stay";
    FrameDestroy(window);
    Turn();
}

} // namespace deckbuilderrealmtest
