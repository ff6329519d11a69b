// Text over agents against the realm's game server (tests/realm/servers/agents.py): the
// other player's character carries a name tag while hovered, a click on the tag targets
// it, and once the server makes that player the leader of a group in an outpost it
// carries a party tag with the group's count.
#include "gmviewtest.h"
#include "engine/controls/ctlstatic.h"
#include "vd/char/charcli.h"
#include "vd/const/constmission.h"
#include "vd/ui/game/agenttext/atlocal.h"

namespace atrealmtest {

using namespace gmviewtest;

const AgentId  OTHER_AGENT  = 22;           // agents.OTHER_AGENT
const uint32_t OTHER_PLAYER = 2;            // agents.OTHER_PLAYER

// The view on the recording driver, in an outpost of the tests' map row.
class AgentTextRealmTest : public GmViewUiTest {
protected:
    void SetUp () override {
        GmViewUiTest::SetUp();
        ConstMissionStandIn(GM_TEST_MAP, ConstMissionEmptyRow());
        missiontest::Context().mapId = GM_TEST_MAP;
        missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    }
};

TEST_F(AgentTextRealmTest, TheOtherPlayerCarriesItsNameTagAndThenItsPartyTag) {
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    ASSERT_TRUE(UntilPosted([] { return AvValidate(OTHER_AGENT); }));

    // Hovered, the character shows its name; a click on the tag makes it the target.
    AvSetHover(OTHER_AGENT);
    ASSERT_TRUE(UntilPosted([this] { return FrameGetChild(View(), AT_CODE_NAME + OTHER_AGENT) != 0; }));
    const FrameId tag = FrameGetChild(View(), AT_CODE_NAME + OTHER_AGENT);
    ASSERT_TRUE(UntilPosted([tag] {
        const CAtBase * object = AtFindForTest(tag);
        return object && !(object->m_flags & AT_FLAG_HIDDEN) && FrameIsShown(tag);
    }));
    EXPECT_TRUE(AtFindForTest(tag)->m_flags & AT_FLAG_CLICKABLE);
    FrameMouseMsg press = { 0, 0, 2, 2, 1, 1, 0 };
    void * slot = AtFindForTest(tag);
    const FrameMsgHdr hdr = { tag, FRAME_MSG_BUTTON_DOWN, &slot, 0, 0, 0 };
    AtNameProc(hdr, &press, nullptr);
    ASSERT_TRUE(UntilPosted([] { return AvGetTarget() == OTHER_AGENT; }));

    // The server makes the other player lead a group of three.
    EXPECT_FALSE(FrameGetChild(View(), AT_CODE_PARTY + OTHER_AGENT));
    ASSERT_EQ("", Realm("game agents group 2 3"));
    ASSERT_TRUE(UntilPosted([this] { return FrameGetChild(View(), AT_CODE_PARTY + OTHER_AGENT) != 0; }));
    const FrameId party = FrameGetChild(View(), AT_CODE_PARTY + OTHER_AGENT);
    ASSERT_TRUE(FrameGetChild(party, 4));
    EXPECT_EQ(std::wstring(TextEncode(4, TEXT_PARAM_NUM_FIRST, 3u, 0)), CodedText(FrameGetChild(party, 4)));
    EXPECT_TRUE(FrameGetChild(party, 6));
    // A group of one: the leader's own label, remade from scratch.
    ASSERT_EQ("", Realm("game agents group 2 1"));
    ASSERT_TRUE(UntilPosted([this] {
        const FrameId again = FrameGetChild(View(), AT_CODE_PARTY + OTHER_AGENT);
        return again && FrameGetChild(again, 5);
    }));
    EXPECT_FALSE(FrameGetChild(FrameGetChild(View(), AT_CODE_PARTY + OTHER_AGENT), 4));
    // The local player never gets one.
    ASSERT_EQ("", Realm("game agents group 1 3"));
    ASSERT_TRUE(UntilPosted([] {
        uint32_t named = 0, count = 0;
        return CharCliPlayerQueryRelation(1, &named, &count) && named == 1 && count == 3;
    }));
    EXPECT_FALSE(FrameGetChild(View(), AT_CODE_PARTY + OWN_AGENT));
}

} // namespace atrealmtest
