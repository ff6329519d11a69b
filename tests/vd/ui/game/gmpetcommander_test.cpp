// The pet commander window: the aggressive button's two presses (lock on the target, then
// let go keeping the pet's own mode), the other modes releasing the lock, a server mode
// change held back while locked, and the window going quietly when its pet is gone,
// before or after it opened.
#include "vd/ui/uitest.h"
#include <vector>
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "vd/char/charlocal.h"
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

} // namespace petcommandertest
