// Campaign masks: the derivation from the account's two words as a table, the masks
// derived at the first query after a reset and kept until the next one (and over the end
// of the game connection), and the game server's 385 through the message layer:
// replacing all four and announced, and a message cut short never handed on.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include "vd/char/charfeed.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missiontest.h"
#include "vd/net/cli/gclocal.h"

namespace {

constexpr uint64_t A (unsigned bit) { return 1ull << bit; }

class MissionMaskTest : public ::testing::Test {
protected:
    void SetUp () override { SetWords(0, 0); }
    void TearDown () override {
        SetWords(0, 0);
        memset(&g_netCliAccount, 0, sizeof(g_netCliAccount));
    }

    // The login's words as received and as adjusted for the account type; the masks
    // follow the adjusted ones.
    static void SetWords (uint64_t access, uint64_t content, uint64_t rawAccess = 0, uint64_t rawContent = 0) {
        g_netCliAccount.access          = rawAccess;
        g_netCliAccount.content         = rawContent;
        g_netCliAccount.accessAdjusted  = access;
        g_netCliAccount.contentAdjusted = content;
        MissionCliResetCampaignMasks();
    }
};

unsigned s_announced;

// Game messages fed through the message layer on this thread; the masks' announcements
// counted as they are broadcast.
class MissionMaskFeedTest : public MissionMaskTest {
protected:
    void SetUp () override {
        MissionMaskTest::SetUp();
        missiontest::RegisterGameRows();
        m_feed.reset(new charfeed::CFeed());
        s_announced = 0;
        MissionCliSetMasksTrace([] { ++s_announced; });
    }
    void TearDown () override {
        MissionCliSetMasksTrace(nullptr);
        m_feed.reset();
        missiontest::UnregisterGameRows();
        MissionMaskTest::TearDown();
    }

    static charfeed::Bytes Masks (uint32_t owned, uint32_t pvp, uint32_t extra, uint32_t fourth) {
        std::vector<charfeed::Value> values(MISSION_CAMPAIGN_MASKS);
        values[MISSION_CAMPAIGN_OWNED].word  = owned;
        values[MISSION_CAMPAIGN_PVP].word    = pvp;
        values[MISSION_CAMPAIGN_EXTRA].word  = extra;
        values[MISSION_CAMPAIGN_FOURTH].word = fourth;
        return charfeed::Encode(385, values);
    }

    std::unique_ptr<charfeed::CFeed> m_feed;
};

TEST_F(MissionMaskTest, EachMaskTakesItsCampaignsFromTheFilteredWords) {
    static const struct Case {
        uint64_t access, content;
        uint32_t owned, pvp, extra, fourth;
    } s_cases[] = {
        { 0x9, 0, 0x03, 0x03, 0, 0 },                       // access bits 0 and 3
        { 0, A(33), 0x21, 0x21, 0, 0 },                     // campaign 5
        { A(6), 0, 0, 0, 0, 0 },                            // outside the filter
        { ~(0x000007000070003Full), ~(0x0000000300060000ull), 0, 0, 0, 0 },
        { 0x7, 0, 0x0F, 0x0F, 0, 0 },
        { A(3) | A(4) | A(5), 0, 0, 0x0F, 0, 0 },           // PvP access only
        { A(4) | A(21), 0, 0, 0x05, 0x05, 0 },
        { A(20) | A(22), 0, 0, 0, 0x0B, 0 },
        { A(40) | A(41) | A(42), 0, 0, 0, 0, 0x0F },
        { A(42), A(18), 0, 0, 0x11, 0x19 },
        { 0, A(17), 0x11, 0x11, 0, 0 },
        { 0, A(32), 0, 0x11, 0, 0 },
        { 0, A(34) | A(16) | A(19), 0, 0, 0, 0 },          // content bits beside the filter
        { 0x000007000070003Full, 0x0000000300060000ull, 0x3F, 0x3F, 0x1F, 0x1F },
        { 0, 0, 0, 0, 0, 0 },
    };
    for (const Case & c : s_cases) {
        uint32_t masks[MISSION_CAMPAIGN_MASKS];
        memset(masks, 0xCD, sizeof(masks));
        MissionCliCalcCampaignMasks(c.content, c.access, masks);
        SCOPED_TRACE(testing::Message() << std::hex << "access " << c.access << " content " << c.content);
        EXPECT_EQ(c.owned, masks[MISSION_CAMPAIGN_OWNED]);
        EXPECT_EQ(c.pvp, masks[MISSION_CAMPAIGN_PVP]);
        EXPECT_EQ(c.extra, masks[MISSION_CAMPAIGN_EXTRA]);
        EXPECT_EQ(c.fourth, masks[MISSION_CAMPAIGN_FOURTH]);
    }
}

TEST_F(MissionMaskTest, TheQueriesDeriveAtTheFirstQueryAndKeepTheMasksUntilAReset) {
    // The adjusted words count, not the words as received.
    SetWords(A(1) | A(20), A(33), A(2), 0);
    EXPECT_EQ(0x27u, MissionCliGetCampaignMask());           // owned 0x25 | extra 0x03
    EXPECT_EQ(0x25u, MissionCliGetOwnedCampaignMask());
    EXPECT_EQ(0x25u, MissionCliGetPvpCampaignMask());

    // Changed words are not seen until the masks are marked stale.
    g_netCliAccount.accessAdjusted  = 0;
    g_netCliAccount.contentAdjusted = 0;
    EXPECT_EQ(0x27u, MissionCliGetCampaignMask());
    EXPECT_EQ(0x25u, MissionCliGetPvpCampaignMask());
    const unsigned resets = MissionCliGetCampaignResetsForTests();
    MissionCliResetCampaignMasks();
    EXPECT_EQ(resets + 1, MissionCliGetCampaignResetsForTests());
    EXPECT_EQ(0u, MissionCliGetCampaignMask());
    EXPECT_EQ(0u, MissionCliGetOwnedCampaignMask());
    EXPECT_EQ(0u, MissionCliGetPvpCampaignMask());

    // Any query may be the first: the PvP query derives the role-playing masks too.
    SetWords(A(3), A(18));
    EXPECT_EQ(0x03u, MissionCliGetPvpCampaignMask());
    g_netCliAccount.accessAdjusted = 0;
    EXPECT_EQ(0x11u, MissionCliGetCampaignMask());           // extra 0x11, owned none
    EXPECT_EQ(0u, MissionCliGetOwnedCampaignMask());
}

TEST_F(MissionMaskFeedTest, TheServersMasksReplaceAllFourAsSentAndAreAnnounced) {
    SetWords(0x9, A(33));
    ASSERT_EQ(0x23u, MissionCliGetCampaignMask());
    const charfeed::Bytes masks = Masks(0x06, 0x0A, 0x10, 0x20);
    ASSERT_EQ(2u + 4u, masks.size());
    EXPECT_EQ(1, m_feed->Feed(masks));
    EXPECT_EQ(1u, s_announced);
    EXPECT_EQ(0x16u, MissionCliGetCampaignMask());          // owned | extra; no bit 0 added
    EXPECT_EQ(0x06u, MissionCliGetOwnedCampaignMask());
    EXPECT_EQ(0x0Au, MissionCliGetPvpCampaignMask());

    // The end of the game connection resets the game state but keeps the masks.
    MissionCliNoteConnectionEnded();
    EXPECT_EQ(0x16u, MissionCliGetCampaignMask());
    EXPECT_EQ(0x06u, MissionCliGetOwnedCampaignMask());
    EXPECT_EQ(0x0Au, MissionCliGetPvpCampaignMask());

    // Zero masks stand too; the words count again after a reset only.
    EXPECT_EQ(1, m_feed->Feed(Masks(0, 0, 0, 0)));
    EXPECT_EQ(2u, s_announced);
    EXPECT_EQ(0u, MissionCliGetCampaignMask());
    EXPECT_EQ(0u, MissionCliGetPvpCampaignMask());
    MissionCliResetCampaignMasks();
    EXPECT_EQ(0x23u, MissionCliGetCampaignMask());
    EXPECT_EQ(0x23u, MissionCliGetPvpCampaignMask());
    EXPECT_EQ(2u, s_announced);
}

// Fewer than the four bytes, then the connection ends: the bytes are never handed on.
TEST_F(MissionMaskFeedTest, AMasksMessageCutShortIsNeverHandedOn) {
    SetWords(0x7, 0);
    ASSERT_EQ(0x0Fu, MissionCliGetCampaignMask());
    for (unsigned bytes = 0; bytes < MISSION_CAMPAIGN_MASKS; ++bytes) {
        charfeed::Bytes masks = Masks(0x06, 0x0A, 0x10, 0x20);
        masks.resize(2 + bytes);
        EXPECT_EQ(1, m_feed->Feed(masks)) << bytes;
        m_feed.reset(new charfeed::CFeed());
        EXPECT_EQ(0u, s_announced) << bytes;
        EXPECT_EQ(0x0Fu, MissionCliGetCampaignMask()) << bytes;
        EXPECT_EQ(0x0Fu, MissionCliGetPvpCampaignMask()) << bytes;
    }
}

} // namespace
