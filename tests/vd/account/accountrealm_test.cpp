// The account client against the realm's game server, which speaks messages 16-30 from
// its own description (tests/realm/servers/acctmsgs.py): its opening at a connection and
// single messages on command reach a listening frame as the account's announcements.
#include <gtest/gtest.h>
#include "accountposts.h"
#include "support/loglines.h"
#include "support/realm.h"
#include "vd/account/accountlocal.h"
#include "vd/chat/chattest.h"
#include "vd/const/constitem.h"

using namespace accountposts;

namespace {

bool HasPost (void * msg) {
    return !accountposts::PostsOf(*(const uint32_t *)msg).empty();
}

class AccountRealmTest : public chattest::CChatTest {
protected:
    void SetUp () override {
        CChatTest::SetUp();
        Posts().clear();
        m_account = CreateListener();
    }
    void TearDown () override {
        FrameDestroy(m_account);
        CChatTest::TearDown();
    }

    // Turns until the listener saw msg.
    bool WaitAccountPost (uint32_t msg) {
        return Pump(HasPost, &msg);
    }
    // Sends one account message from the realm ("ID VALUES").
    void Send (const std::string & message) {
        ASSERT_EQ("ok", realm::Control("game account " + message));
    }

    FrameId m_account = 0;
};

std::vector<uint32_t> Messages (const std::vector<Post> & posts) {
    std::vector<uint32_t> ids;
    for (const Post & post : posts)
        ids.push_back(post.msg);
    return ids;
}

// The opening: features, the first of two promotions, the committed unlocks, the skills
// and the flag words, in the order sent; then an unlock with the account's own words
// comes with its name and its model.
TEST_F(AccountRealmTest, TheOpeningAndAnUnlockReachTheInterface) {
    StartNet("game account on");
    ConnectGame();
    ASSERT_TRUE(WaitAccountPost(ACCOUNT_UI_MSG_FLAGS_REPLACED));
    std::vector<Post> posts = Take();
    EXPECT_EQ((std::vector<uint32_t>{ ACCOUNT_UI_MSG_FEATURE, ACCOUNT_UI_MSG_FEATURE, ACCOUNT_UI_MSG_PROMOTION,
                                      ACCOUNT_UI_MSG_UNLOCKS_COMMITTED, ACCOUNT_UI_MSG_SKILLS_REPLACED,
                                      ACCOUNT_UI_MSG_FLAGS_REPLACED }), Messages(posts));
    ASSERT_EQ(6u, posts.size());
    EXPECT_EQ((std::vector<uint32_t>{ 1, 5, 2 }), posts[0].words);
    EXPECT_EQ((std::vector<uint32_t>{ 7, 3, 0 }), posts[1].words);
    ASSERT_EQ(4u, posts[2].words.size());
    EXPECT_EQ(2u, posts[2].words[0]);
    EXPECT_EQ(3600u, posts[2].words[1]);
    EXPECT_EQ(7200u, posts[2].words[2]);
    EXPECT_EQ(3u, AccountCliGetFeatureAvailable(1));
    EXPECT_EQ(3u, AccountCliGetFeatureAvailable(7));
    EXPECT_EQ(2u, AccountCliGetActivePromotion());
    EXPECT_EQ(1u, AccountCliUnlocksReady());
    const CBitArray * bits;
    AccountCliGetPvpUnlocks(&bits);
    for (uint32_t unlock : { 10, 44, 120 })
        EXPECT_TRUE(bits->Test(unlock)) << unlock;
    EXPECT_EQ(3u, AccountCliGetContext()->unlocks.entries.Count());
    AccountCliGetUnlockedSkills(&bits);
    EXPECT_TRUE(bits->Test(0) && bits->Test(2) && bits->Test(72));
    EXPECT_EQ(3u, bits->WordCount());
    const CBitArray & flags = AccountCliGetContext()->flagSet;
    ASSERT_EQ(2u, flags.WordCount());
    EXPECT_EQ(0x11u, flags.Words()[0]);
    EXPECT_EQ(0x80000000u, flags.Words()[1]);

    ConstItemPvpStandInUnlock(44, ConstItemUnlock { 0x5A5A, 0, 0, 0, 0, 0, 0, 0, 0, nullptr });
    Send("26 44 0 9;8");
    const bool unlocked = WaitAccountPost(ACCOUNT_UI_MSG_UNLOCK);
    ConstItemPvpStandInUnlock(44, ConstItemUnlock {});
    ASSERT_TRUE(unlocked);
    posts = accountposts::PostsOf(ACCOUNT_UI_MSG_UNLOCK);
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ((std::vector<uint32_t>{ 44, 0x5A5A }), posts[0].words);
    TArray<wchar_t> name, description;
    AccountCliUnlockGetName(44, 1, &name, &description);
    ASSERT_TRUE(name.Count());
    EXPECT_EQ(std::wstring(name.Ptr()), posts[0].name);
    EXPECT_EQ(std::wstring(description.Count() ? description.Ptr() : L""), posts[0].description);
    EXPECT_EQ("ok -", realm::Control("game faults"));
}

// Silent messages change the state and announce nothing; ids out of range are logged
// and dropped with the connection kept. A feature sent last shows when all arrived.
TEST_F(AccountRealmTest, SilentAndOutOfRangeMessagesPostNothing) {
    StartNet();
    ConnectGame();
    CLogLines log;
    for (const char * message : { "29 900 1", "24 5 1 2 3 1", "26 12 1 4", "26 400 0 -", "19 5000", "16 3 1 0" })
        Send(message);
    ASSERT_TRUE(WaitAccountPost(ACCOUNT_UI_MSG_FEATURE));
    EXPECT_EQ((std::vector<uint32_t>{ ACCOUNT_UI_MSG_FEATURE }), Messages(Take()));
    const CBitArray * bits;
    AccountCliGetUnlockedSkills(&bits);
    EXPECT_TRUE(bits->Test(900));
    EXPECT_TRUE(AccountCliGetContext()->flagSet.Test(5));
    AccountCliGetPvpUnlocks(&bits);
    EXPECT_TRUE(bits->Test(12));
    EXPECT_TRUE(log.Saw(L"Account unlock 400 dropped"));
    EXPECT_TRUE(log.Saw(L"Account skill 5000 dropped"));
    EXPECT_TRUE(NetCliGetGameConn());
}

} // namespace
