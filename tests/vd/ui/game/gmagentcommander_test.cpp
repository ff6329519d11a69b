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
#include "vd/ui/controls/uictl.h"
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

// A child's rectangle in its parent's client units (y up), and the top edge of a window
// in its own client units.
FrameRectF RectOf (FrameId frame) {
    FramePointF at = {};
    FrameSizeF size = {};
    FrameGetRects(frame, &at, &size, nullptr, nullptr);
    return { at.x, at.y, at.x + size.w, at.y + size.h };
}
float TopEdge (FrameId window) {
    FrameRectF client = {}, insets = {};
    FrameGetClientRect(&client, window);
    FrameGetInsets(&insets, window);
    return client.y1 - client.y0 + insets.y1;
}

// The target button in the top left corner with the skill bar beside it, the doll below
// them with the mode buttons in a column beside it (the first at the top), the energy and
// health bars side by side along the bottom; the upkeep row 9 units above the window's
// top edge and the effects row 3 units above that.
TEST_F(AgentCommanderTest, TheChildrenStandFromTheTopDown) {
    const FrameId window = FrameCreate(Root(), 0, 0x7E64, GmAgentCommanderProc, nullptr, nullptr);
    FrameAddClass(window, UiCtlBorderProc, 8);
    FrameSetRect(window, { 20, 20 }, { 300, 180 });
    FrameSendMsg(window, GM_COMMANDER_MSG_SET_AGENT, (void *)(uintptr_t)AGENT, nullptr);
    Turn();
    FrameRectF client = {};
    FrameGetClientRect(&client, window);
    const float w = client.x1 - client.x0, h = client.y1 - client.y0;
    const FrameRectF target = RectOf(FrameGetChild(window, GM_COMMANDER_CHILD_TARGET));
    const FrameRectF bar = RectOf(FrameGetChild(window, GM_COMMANDER_CHILD_BAR));
    const FrameRectF doll = RectOf(FrameGetChild(window, GM_COMMANDER_CHILD_DOLL));
    const FrameRectF energy = RectOf(FrameGetChild(window, GM_COMMANDER_CHILD_ENERGY));
    const FrameRectF health = RectOf(FrameGetChild(window, GM_COMMANDER_CHILD_HEALTH));
    EXPECT_FLOAT_EQ(0, target.x0);
    EXPECT_FLOAT_EQ(h, target.y1) << "the target button in the top corner";
    EXPECT_FLOAT_EQ(32, target.x1 - target.x0);
    EXPECT_FLOAT_EQ(32, target.y1 - target.y0);
    EXPECT_FLOAT_EQ(target.x1, bar.x0) << "the bar beside it";
    EXPECT_FLOAT_EQ(h, bar.y1);
    EXPECT_LE(doll.y1, bar.y0) << "the doll below the bar";
    EXPECT_LE(doll.y1, target.y0);
    for (const FrameRectF & status : { energy, health }) {
        EXPECT_FLOAT_EQ(0, status.y0) << "along the bottom";
        EXPECT_LE(status.y1, doll.y0);
        EXPECT_FLOAT_EQ(w / 2, status.x1 - status.x0);
    }
    EXPECT_FLOAT_EQ(energy.x1, health.x0);
    float above = doll.y1;
    for (uint32_t mode = 0; mode < 3; ++mode) {
        const FrameRectF button = RectOf(FrameGetChild(window, GM_COMMANDER_CHILD_MODE_FIRST + mode));
        EXPECT_FLOAT_EQ(doll.x1, button.x0) << "mode " << mode << " beside the doll";
        EXPECT_LE(button.y1, above) << "mode " << mode;
        EXPECT_GE(button.y0, doll.y0) << "mode " << mode;
        EXPECT_LE(button.y1 - button.y0, 32) << "mode " << mode;
        above = button.y0;
    }
    const FrameRectF upkeep = RectOf(FrameGetChild(window, GM_COMMANDER_CHILD_UPKEEP));
    const FrameRectF effects = RectOf(FrameGetChild(window, GM_COMMANDER_CHILD_EFFECTS));
    EXPECT_FLOAT_EQ(TopEdge(window) + 9, upkeep.y0) << "9 units above the top edge";
    EXPECT_FLOAT_EQ(upkeep.y1 + 3, effects.y0) << "3 units above the upkeep row";
    FrameDestroy(window);
}

} // namespace commandertest
