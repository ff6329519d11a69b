// The hero commander window: its target button's state by map, lock and target, what a
// press sends (24 to lock or clear), the AI mode buttons' request (23), and the window's
// opening, closing and open-query notices to the party window.
#include "vd/ui/uitest.h"
#include <vector>
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "vd/char/charlocal.h"
#include "vd/const/constmission.h"
#include "vd/mission/missionlocal.h"
#include "vd/mission/missiontest.h"
#include "vd/ui/game/gmagentcommander.h"
#include "vd/ui/game/gmherocmd.h"

namespace commandertest {

using namespace uitest;

const uint32_t HERO   = 6;
const uint32_t AGENT  = 46;
const uint32_t TARGET = 77;

std::vector<std::vector<uint32_t>> s_sent;
void RecordSend (const void * record, unsigned bytes) {
    const uint32_t * words = (const uint32_t *)record;
    s_sent.emplace_back(words, words + bytes / 4);
}
std::vector<std::vector<uint32_t>> s_heard;
uint32_t WatcherProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == GM_UI_MSG_COMMANDER_OPENED || hdr.msgId == GM_UI_MSG_COMMANDER_CLOSED)
        s_heard.push_back({ hdr.msgId, (uint32_t)(uintptr_t)data });
    return FrameDefProc(hdr, data, result);
}

class AgentCommanderTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        missiontest::Context().map = MISSION_CLI_MAP_GAME;
        CharCliActiveHero hero = {};
        hero.hero = HERO;
        hero.agent = AGENT;
        CharCliGetContext()->heroes.active.Add(hero);
        s_sent.clear();
        s_heard.clear();
        CharMsgSetSendTrace(RecordSend);
        m_watcher = FrameCreate(Root(), 0, 0x7E61, WatcherProc, nullptr, nullptr);
        FrameSubscribeMsg(m_watcher, GM_UI_MSG_COMMANDER_OPENED);
        FrameSubscribeMsg(m_watcher, GM_UI_MSG_COMMANDER_CLOSED);
    }
    void TearDown () override {
        FrameDestroy(m_watcher);
        CharMsgSetSendTrace(nullptr);
        CharCliGetContext()->heroes.active.Clear();
        UiTest::TearDown();
        missiontest::ResetContext();
    }
    static void Lock (uint32_t target) { CharCliGetContext()->heroes.active[0].target = target; }
    static void Press (FrameId button) {
        FrameMouseMsg press = { 0, 0, 1, 1, 1, 1, 0 };
        FrameMsgSend(FrameFromPublicId(button), FRAME_MSG_BUTTON_DOWN, &press, nullptr);
    }

    FrameId m_watcher = 0;
};

TEST_F(AgentCommanderTest, TargetButtonByMapLockAndTarget) {
    struct Case {
        const char * name;
        uint32_t     agent, map, locked;
        bool         enabled;
        uint32_t     image, tip;
    };
    const uint32_t AT_OUTPOST = MISSION_CLI_MAP_OUTPOST, AT_GAME = MISSION_CLI_MAP_GAME;
    const Case cases[] = {
        { "outpost: disabled, its own tip", AGENT, AT_OUTPOST, 0, false, 2, 56288 },
        { "outpost with a lock: still disabled", AGENT, AT_OUTPOST, TARGET, false, 2, 56288 },
        { "game map, a locked target", AGENT, AT_GAME, TARGET, true, 1, 56286 },
        { "game map, nothing to lock", AGENT, AT_GAME, 0, false, 2, 56287 },
        { "not a hero: no tip", AGENT + 1, AT_GAME, TARGET, false, 2, 0 },
        { "no agent", 0, AT_GAME, 0, false, 2, 0 },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.name);
        missiontest::Context().map = c.map;
        Lock(c.locked);
        const GmCommanderTargetLook look = GmAgentCommanderTargetLook(c.agent);
        EXPECT_EQ(c.enabled, look.enabled);
        EXPECT_EQ(c.image, look.image);
        EXPECT_EQ(c.tip, look.tipText);
    }
    EXPECT_FALSE(GmAgentCommanderIsAttackable(0));
    EXPECT_FALSE(GmAgentCommanderIsAttackable(TARGET)) << "an agent without a view is not attackable";
}

// A press clears a lock (24 with target 0); without a lock it locks the player's target.
// A mode button asks for its mode (23) only for a hero.
TEST_F(AgentCommanderTest, PressesSendTheHerosRequests) {
    const FrameId window = FrameCreate(Root(), 0, 0x7E62, GmAgentCommanderProc, nullptr, nullptr);
    FrameSetRect(window, { 20, 20 }, { 300, 180 });
    FrameSendMsg(window, GM_COMMANDER_MSG_SET_AGENT, (void *)(uintptr_t)AGENT, nullptr);
    Turn();
    Lock(TARGET);
    Press(FrameGetChild(window, GM_COMMANDER_CHILD_TARGET));
    Lock(0);
    Press(FrameGetChild(window, GM_COMMANDER_CHILD_TARGET));
    Press(FrameGetChild(window, GM_COMMANDER_CHILD_MODE_FIRST + 2));
    ASSERT_EQ(3u, s_sent.size());
    EXPECT_EQ((std::vector<uint32_t>{ 24, AGENT, 0 }), s_sent[0]);
    EXPECT_EQ(24u, s_sent[1][0]);
    EXPECT_EQ((std::vector<uint32_t>{ 23, AGENT, 2 }), s_sent[2]);

    FrameSendMsg(window, GM_COMMANDER_MSG_SET_AGENT, (void *)(uintptr_t)(AGENT + 1), nullptr);
    Press(FrameGetChild(window, GM_COMMANDER_CHILD_MODE_FIRST));
    EXPECT_EQ(3u, s_sent.size()) << "no hero, no request";
    FrameDestroy(window);
}

// Opening tells the agent once; the window answers the open query for its agent only;
// its close query tells the closing.
TEST_F(AgentCommanderTest, TheWindowTellsItsOpeningAndClosing) {
    const FrameId window = FrameCreate(Root(), 0, 0x7E63, GmAgentCommanderProc, nullptr, nullptr);
    FrameSendMsg(window, GM_COMMANDER_MSG_SET_AGENT, (void *)(uintptr_t)AGENT, nullptr);
    FrameSendMsg(window, GM_COMMANDER_MSG_SET_AGENT, (void *)(uintptr_t)AGENT, nullptr);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{ { GM_UI_MSG_COMMANDER_OPENED, AGENT } }), s_heard);
    uint32_t open = 0;
    FrameBroadcastMsg(GM_UI_MSG_COMMANDER_IS_OPEN, (void *)(uintptr_t)(AGENT + 1), &open);
    EXPECT_EQ(0u, open);
    FrameBroadcastMsg(GM_UI_MSG_COMMANDER_IS_OPEN, (void *)(uintptr_t)AGENT, &open);
    EXPECT_EQ(1u, open);
    FrameBroadcastMsg(GM_UI_MSG_COMMANDER_IS_OPEN, (void *)(uintptr_t)AGENT, nullptr);
    uint32_t veto = 0;
    FrameMsgSend(FrameFromPublicId(window), FRAME_MSG_CLOSE_QUERY, nullptr, &veto);
    EXPECT_EQ(0u, veto);
    EXPECT_EQ((std::vector<uint32_t>{ GM_UI_MSG_COMMANDER_CLOSED, AGENT }), s_heard.back());
    FrameDestroy(window);
}

} // namespace commandertest
