// Campaign masks from the realm's game server (tests/realm/servers/gamesrv.py "mask"):
// message 385 over the encrypted game connection replaces the four masks as sent and is
// announced to the interface; a 385 cut short by the server's close never reaches the
// mission client.
#include <windows.h>
#include <atomic>
#include <cstring>
#include <string>
#include "vd/mission/missioncli.h"
#include "vd/net/cli/gclocal.h"
#include "vd/net/cli/netclitest.h"

using namespace netclitest;

namespace {

const DWORD WAIT_MASK_MS = 20000;

struct Masks {
    uint32_t rolePlaying, owned, pvp;
};

std::atomic<unsigned> s_gameAnnounced;      // on the game thread
HANDLE                s_announcedEvent;     // set at each announcement

class MissionMaskRealmTest : public NetCliTest {
protected:
    void SetUp () override {
        NetCliTest::SetUp();
        Start();
        ConnectGame();
        s_gameAnnounced = 0;
        s_announcedEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        ASSERT_NE(nullptr, s_announcedEvent);
        OnGame([] {
            MissionCliSetMasksTrace([] {
                ++s_gameAnnounced;
                SetEvent(s_announcedEvent);
            });
        });
    }
    void TearDown () override {
        OnGame([] {
            MissionCliSetMasksTrace(nullptr);
            memset(&g_netCliAccount, 0, sizeof(g_netCliAccount));
            MissionCliResetCampaignMasks();
        });
        if (s_announcedEvent)
            CloseHandle(s_announcedEvent);
        s_announcedEvent = nullptr;
        NetCliTest::TearDown();
    }

    // The account's words as the login adjusted them; the masks derive from them anew.
    void SetWords (uint64_t access, uint64_t content) {
        OnGame([access, content] {
            g_netCliAccount.accessAdjusted  = access;
            g_netCliAccount.contentAdjusted = content;
            MissionCliResetCampaignMasks();
        });
    }
    Masks Read () {
        Masks masks = {};
        OnGame([&masks] {
            masks = { MissionCliGetCampaignMask(), MissionCliGetOwnedCampaignMask(), MissionCliGetPvpCampaignMask() };
        });
        return masks;
    }
    // The masks once the count-th announcement was made (bounded: the event is set at
    // each one).
    Masks WaitAnnounced (unsigned count) {
        while (s_gameAnnounced < count)
            if (WaitForSingleObject(s_announcedEvent, WAIT_MASK_MS) != WAIT_OBJECT_0)
                break;
        EXPECT_EQ(count, s_gameAnnounced);
        return Read();
    }
};

TEST_F(MissionMaskRealmTest, TheServersMasksReplaceTheDerivedOnesAsSent) {
    SetWords(0x9, 1ull << 33);
    Masks masks = Read();
    ASSERT_EQ(0x23u, masks.rolePlaying);
    ASSERT_EQ(0x23u, masks.pvp);

    ASSERT_EQ("", Realm("game mask 0x06 0x0A 0x10 0x20"));
    masks = WaitAnnounced(1);
    EXPECT_EQ(0x06u, masks.owned);
    EXPECT_EQ(0x16u, masks.rolePlaying);        // owned | extra, no bit 0 added
    EXPECT_EQ(0x0Au, masks.pvp);

    // Zero masks stand too, until a reset has them derived again.
    ASSERT_EQ("", Realm("game mask 0 0 0 0"));
    masks = WaitAnnounced(2);
    EXPECT_EQ(0u, masks.rolePlaying);
    EXPECT_EQ(0u, masks.pvp);
    SetWords(0x9, 1ull << 33);
    EXPECT_EQ(0x23u, Read().rolePlaying);
    EXPECT_EQ(2u, s_gameAnnounced);
}

// Three of 385's four bytes, then the server closes the connection.
TEST_F(MissionMaskRealmTest, AMasksMessageCutShortByTheServersCloseIsDropped) {
    SetWords(0x7, 0);
    ASSERT_EQ(0x0Fu, Read().rolePlaying);
    ASSERT_EQ("", Realm("game inject 8101" "06" "0a" "10"));
    Realm("game close");
    ASSERT_TRUE(WaitResult(NET_RESULT_GAME_CLOSED));
    const Masks masks = Read();
    EXPECT_EQ(0x0Fu, masks.rolePlaying);
    EXPECT_EQ(0x0Fu, masks.owned);
    EXPECT_EQ(0x0Fu, masks.pvp);
    EXPECT_EQ(0u, s_gameAnnounced);
}

} // namespace
