// The pet commander window: the aggressive button's two presses (lock on the target, then
// let go keeping the pet's own mode), the other modes releasing the lock, a server mode
// change held back while locked, and the window going quietly when its pet is gone,
// before or after it opened.
#include "vd/ui/uitest.h"
#include <vector>
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "vd/char/charlocal.h"
#include "vd/const/constmission.h"
#include "vd/mission/missionlocal.h"
#include "vd/mission/missiontest.h"
#include "vd/ui/game/gmpetcommander.h"
#include "vd/ui/game/gmwindows.h"

namespace petcommandertest {

using namespace uitest;

const uint32_t PET = 55;

std::vector<std::vector<uint32_t>> s_sent;
void RecordSend (const void * record, unsigned bytes) {
    const uint32_t * words = (const uint32_t *)record;
    s_sent.emplace_back(words, words + bytes / 4);
}
std::vector<std::vector<uint32_t>> s_heard;
uint32_t WatcherProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == GM_UI_MSG_PET_OPENED || hdr.msgId == GM_UI_MSG_PET_CLOSED)
        s_heard.push_back({ hdr.msgId, (uint32_t)(uintptr_t)data });
    return FrameDefProc(hdr, data, result);
}

class PetCommanderTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        missiontest::Context().map = MISSION_CLI_MAP_GAME;
        s_sent.clear();
        s_heard.clear();
        CharMsgSetSendTrace(RecordSend);
        m_watcher = FrameCreate(Root(), 0, 0x7E71, WatcherProc, nullptr, nullptr);
        FrameSubscribeMsg(m_watcher, GM_UI_MSG_PET_OPENED);
        FrameSubscribeMsg(m_watcher, GM_UI_MSG_PET_CLOSED);
    }
    void TearDown () override {
        FrameDestroy(m_watcher);
        CharMsgSetSendTrace(nullptr);
        CharCliGetContext()->pets.Clear();
        UiTest::TearDown();
        missiontest::ResetContext();
    }
    static void Pet (uint32_t mode) {
        CharCliPet pet = {};
        pet.agent = PET;
        pet.aiMode = mode;
        CharCliGetContext()->pets.Add(pet);
    }
    FrameId Open () {
        const FrameId window = FrameCreate(Root(), 0, 0x7E72, GmPetCommanderProc, (void *)(uintptr_t)PET, nullptr);
        FrameSetRect(window, { 40, 200 }, { 200, 110 });
        Turn();
        return window;
    }
    static void Press (FrameId window, uint32_t mode) {
        FrameSendMsg(FrameGetChild(window, GM_PET_CHILD_MODE_FIRST + mode), GM_PET_MSG_PRESS, nullptr, nullptr);
    }

    FrameId m_watcher = 0;
};

TEST_F(PetCommanderTest, AggressivePressedTwiceLocksThenLetsGo) {
    Pet(2);
    const FrameId window = Open();
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{ { GM_UI_MSG_PET_OPENED, PET } }), s_heard);

    // No current target: the press keeps the pet's mode and locks nothing.
    Press(window, 0);
    ASSERT_EQ(2u, s_sent.size());
    EXPECT_EQ((std::vector<uint32_t>{ 24, PET, 0 }), s_sent[0]);
    EXPECT_EQ((std::vector<uint32_t>{ 23, PET, 2 }), s_sent[1]);

    // A lock from the server: a reported mode is not stored while it holds; pressing mode
    // 1 releases it and sets 1.
    const uint32_t locked[2] = { PET, 99 };
    FrameBroadcastMsg(CHAR_UI_MSG_PET_TARGET, (void *)locked, nullptr);
    const uint32_t reported[2] = { PET, 1 };
    FrameBroadcastMsg(CHAR_UI_MSG_PET_AI_MODE, (void *)reported, nullptr);
    s_sent.clear();
    Press(window, 0);
    ASSERT_EQ(2u, s_sent.size());
    EXPECT_EQ((std::vector<uint32_t>{ 24, PET, 0 }), s_sent[0]) << "no target: the lock goes";
    EXPECT_EQ((std::vector<uint32_t>{ 23, PET, 2 }), s_sent[1]) << "the mode from before the lock";
    s_sent.clear();
    Press(window, 1);
    EXPECT_EQ((std::vector<uint32_t>{ 23, PET, 1 }), s_sent.back());

    uint32_t open = 0;
    FrameBroadcastMsg(GM_UI_MSG_PET_IS_OPEN, (void *)(uintptr_t)PET, &open);
    EXPECT_EQ(1u, open);

    // The pet gone: the window goes without its closing notice.
    FrameBroadcastMsg(CHAR_UI_MSG_PET_REMOVED, (void *)(uintptr_t)PET, nullptr);
    Turn();
    EXPECT_FALSE(FrameIsValid(window));
    EXPECT_EQ(1u, s_heard.size());
}

// A pet gone before its window is made: the window closes at the next turn, unannounced.
TEST_F(PetCommanderTest, APetGoneBeforeItsWindowClosesIt) {
    const FrameId window = Open();
    Turn();
    EXPECT_FALSE(FrameIsValid(window));
    EXPECT_TRUE(s_heard.empty());
    EXPECT_TRUE(s_sent.empty());
}

// The doll a square in the top left corner, the mode buttons in a column beside it (the
// first at the top) and the health bar under them; the upkeep row 9 units above the
// window's top edge and the effects row 3 units above that.
TEST_F(PetCommanderTest, TheChildrenStandFromTheTopDown) {
    Pet(1);
    const FrameId window = Open();
    FrameRectF client = {}, insets = {};
    FrameGetClientRect(&client, window);
    FrameGetInsets(&insets, window);
    const float h = client.y1 - client.y0;
    auto rectOf = [window] (uint32_t code) {
        FramePointF at = {};
        FrameSizeF size = {};
        FrameGetRects(FrameGetChild(window, code), &at, &size, nullptr, nullptr);
        return FrameRectF { at.x, at.y, at.x + size.w, at.y + size.h };
    };
    const FrameRectF doll = rectOf(GM_PET_CHILD_DOLL);
    EXPECT_FLOAT_EQ(0, doll.x0);
    EXPECT_FLOAT_EQ(h, doll.y1) << "the doll at the top";
    EXPECT_FLOAT_EQ(doll.x1 - doll.x0, doll.y1 - doll.y0) << "a square";
    float above = h;
    for (uint32_t mode = 0; mode < 3; ++mode) {
        const FrameRectF button = rectOf(GM_PET_CHILD_MODE_FIRST + mode);
        EXPECT_FLOAT_EQ(doll.x1, button.x0) << "mode " << mode << " beside the doll";
        EXPECT_FLOAT_EQ(above, button.y1) << "mode " << mode;
        above = button.y0;
    }
    const FrameRectF health = rectOf(GM_PET_CHILD_HEALTH);
    EXPECT_FLOAT_EQ(above, health.y1) << "the health bar under the buttons";
    EXPECT_FLOAT_EQ(doll.x1, health.x0);
    const FrameRectF upkeep = rectOf(GM_PET_CHILD_UPKEEP), effects = rectOf(GM_PET_CHILD_EFFECTS);
    EXPECT_FLOAT_EQ(h + insets.y1 + 9, upkeep.y0) << "9 units above the top edge";
    EXPECT_FLOAT_EQ(upkeep.y1 + 3, effects.y0) << "3 units above the upkeep row";
    FrameDestroy(window);
}

} // namespace petcommandertest

#include <random>
#include "support/fuzzseed.h"
#include "vd/ui/game/attributes/attributes.h"
#include "vd/ui/game/gmagentcommander.h"
#include "vd/ui/game/gmdeckbuilder.h"

namespace petcommandertest {

// The records and values the build windows follow, with random words where the server's
// ids, ranks, professions and modes go (never where a record holds a pointer): none of it
// may reach an assertion.
TEST_F(PetCommanderTest, RandomBuildMessagesNeverAssert) {
    const unsigned seed = FuzzSeed();
    printf("fuzz seed %u\n", seed);
    std::mt19937 random(seed);
    const uint32_t AGENT = 21, HERO_AGENT = 46;
    CharCliGetContext()->valueAgent = AGENT;
    CharCliActiveHero hero = {};
    hero.hero = 6;
    hero.agent = HERO_AGENT;
    CharCliGetContext()->heroes.active.Add(hero);
    CharCliAgentSetProfessions(AGENT, 1, 2, 0);
    Pet(0);
    const uint32_t MAP = 860;
    ConstMissionStandIn(MAP, ConstMissionEmptyRow());
    missiontest::Context().mapId = MAP;
    std::vector<FrameId> windows = {
        FrameCreate(Root(), 0, 0x7F01, GmDeckBuilderProc, (void *)(uintptr_t)AGENT, nullptr),
        FrameCreate(Root(), 0, 0x7F02, AttribFrameProc, nullptr, nullptr),
        FrameCreate(Root(), 0, 0x7F03, GmAgentCommanderProc, nullptr, nullptr),
        FrameCreate(Root(), 0, 0x7F04, GmPetCommanderProc, (void *)(uintptr_t)PET, nullptr),
    };
    FrameSendMsg(windows[2], GM_COMMANDER_MSG_SET_AGENT, (void *)(uintptr_t)HERO_AGENT, nullptr);
    for (FrameId window : windows)
        FrameSetRect(window, { 10, 10 }, { 500, 400 });
    Turn();

    // Small words mostly (near the agents and tables), sometimes anything.
    auto word = [&random] () -> uint32_t {
        switch (random() % 4) {
            case 0:  return random() % 8;
            case 1:  return random() % 64;
            case 2:  return (uint32_t)random();
            default: return random() % 2 ? AGENT : HERO_AGENT;
        }
    };
    const uint32_t valueMsgs[] = { 0x1000004A, 0x100000AB, 0x10000065, 0x10000066, 0x10000007,
                                   0x1000018B, 0x10000067, 0x10000069 };
    const uint32_t wordMsgs[] = { 0x1000002D, 0x1000002E, 0x1000002F, 0x1000004E, 0x1000004D, 0x1000004B, 0x1000004C,
                                  0x10000051, 0x10000060, 0x100000C1, 0x1000005E, 0x1000005F, 0x100000C2, 0x1000001D,
                                  0x10000014, 0x10000184, 0x10000031, 0x10000032, 0x1000018F,
                                  0x10000061 };
    for (unsigned round = 0; round < 400; ++round) {
        uint32_t words[10];
        for (uint32_t & w : words)
            w = word();
        switch (random() % 6) {
            case 0: case 1:
                FrameBroadcastMsg(valueMsgs[random() % (sizeof(valueMsgs) / 4)], (void *)(uintptr_t)words[0], nullptr);
                break;
            case 2: case 3:
                FrameBroadcastMsg(wordMsgs[random() % (sizeof(wordMsgs) / 4)], words, nullptr);
                break;
            case 4: {
                const CharCliAttribEntry entry = { words[1], words[2], words[3], words[4], words[5] };
                const CharCliAttribChanged changed = { words[0], &entry };
                FrameBroadcastMsg(CHAR_UI_MSG_ATTRIB_CHANGED, (void *)&changed, nullptr);
                break;
            }
            default: {
                CharCliActiveHero record = {};
                record.hero = words[0];
                record.agent = words[1];
                record.aiMode = words[2];
                record.target = words[3];
                FrameBroadcastMsg(random() % 2 ? CHAR_UI_MSG_HERO_AI_MODE : CHAR_UI_MSG_HERO_TARGET, &record, nullptr);
                break;
            }
        }
        if (round % 20 == 0)
            Turn();
    }
    Turn();
    for (FrameId window : windows)
        if (FrameIsValid(window))
            FrameDestroy(window);
    Turn();
    CharCliGetContext()->heroes.active.Clear();
    CharCliGetContext()->valueAgent = 0;
    ConstMissionStandInReset();
}

} // namespace petcommandertest
