// Campaign masks from the realm's game server: message 385 replaces the four masks as
// sent and is announced with UI_MSG_CAMPAIGN_MASKS_CHANGED; a 385 cut short never
// reaches the mission client.
#include <gtest/gtest.h>
#include <string>
#include "support/realm.h"
#include "vd/chat/chattest.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/gclocal.h"
#include "vd/net/cli/netcli.h"

namespace {

class MissionMaskRealmTest : public chattest::CChatTest {
protected:
    void SetUp () override {
        CChatTest::SetUp();
        FrameSubscribeMsg(m_listener, UI_MSG_CAMPAIGN_MASKS_CHANGED);
    }
    void TearDown () override {
        memset(&g_netCliAccount, 0, sizeof(g_netCliAccount));
        MissionCliResetCampaignMasks();
        CChatTest::TearDown();
    }

    // The account's words as the login adjusted them; the masks derive from them anew.
    static void SetWords (uint64_t access, uint64_t content) {
        g_netCliAccount.accessAdjusted  = access;
        g_netCliAccount.contentAdjusted = content;
        MissionCliResetCampaignMasks();
    }
    size_t Announced () const { return PostsOf(UI_MSG_CAMPAIGN_MASKS_CHANGED).size(); }
    bool WaitAnnounced (size_t count) {
        m_waitCount = count;
        return Pump([] (void * param) {
            const MissionMaskRealmTest * self = (const MissionMaskRealmTest *)param;
            return self->Announced() >= self->m_waitCount;
        }, this);
    }

    size_t m_waitCount = 0;
};

} // namespace

TEST_F(MissionMaskRealmTest, TheServersMasksReplaceTheDerivedOnesAsSent) {
    StartNet();
    ConnectGame();
    SetWords(0x9, 1ull << 33);
    ASSERT_EQ(0x23u, MissionCliGetCampaignMask());
    ASSERT_EQ(0x23u, MissionCliGetPvpCampaignMask());

    ASSERT_EQ("ok", realm::Control("game mask 0x06 0x0A 0x10 0x20"));
    ASSERT_TRUE(WaitAnnounced(1));
    EXPECT_EQ(0x16u, MissionCliGetCampaignMask());          // owned 0x06 | extra 0x10, no bit 0 added
    EXPECT_EQ(0x06u, MissionCliGetOwnedCampaignMask());
    EXPECT_EQ(0x0Au, MissionCliGetPvpCampaignMask());

    // The words count again only after a reset; zero masks from the server stand too.
    ASSERT_EQ("ok", realm::Control("game mask 0 0 0 0"));
    ASSERT_TRUE(WaitAnnounced(2));
    EXPECT_EQ(0u, MissionCliGetCampaignMask());
    EXPECT_EQ(0u, MissionCliGetPvpCampaignMask());
    MissionCliResetCampaignMasks();
    EXPECT_EQ(0x23u, MissionCliGetCampaignMask());
    EXPECT_EQ(2u, Announced());
}

// Three of 385's four bytes, then the server closes: the message layer never hands the
// piece on, and nothing changes or is announced.
TEST_F(MissionMaskRealmTest, AMasksMessageCutShortIsDropped) {
    StartNet();
    ConnectGame();
    SetWords(0x7, 0);
    ASSERT_EQ(0x0Fu, MissionCliGetCampaignMask());
    ASSERT_EQ("ok", realm::Control("game inject 8101" "06" "0a" "10"));
    ASSERT_EQ(0u, realm::Control("game close").rfind("ok ", 0));
    ASSERT_TRUE(Pump([] (void *) { return NetCliGetGameConn() == nullptr; }));
    EXPECT_EQ(0x0Fu, MissionCliGetCampaignMask());
    EXPECT_EQ(0x0Fu, MissionCliGetPvpCampaignMask());
    EXPECT_EQ(0u, Announced());
}
