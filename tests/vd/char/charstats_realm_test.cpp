// The player's progress and buffs as the realm's game server sends them on command
// (tests/realm/servers/progress.py): statistics and their announcements, titles with a
// value that races ahead of its record, a tier's name with its rank, and timed buffs
// sent in a shuffled order that the client keeps in id order.
#include <string>
#include <vector>
#include "charrealmtest.h"
#include "vd/char/charlocal.h"
#include "vd/char/charstats.h"

using namespace netclitest;

namespace {

const uint32_t BUFFED = 30;         // the agent the realm's buffs lie on

// On the game thread: what the client posted, as {message, first word}.
std::vector<std::pair<uint32_t, uint32_t>> s_statPosts;

void OnStatPost (uint32_t msgId, const void * data) {
    switch (msgId) {
        case CHAR_UI_MSG_STAT:
        case CHAR_UI_MSG_TITLE:
            s_statPosts.push_back({ msgId, (uint32_t)(uintptr_t)data });
            break;
        case CHAR_UI_MSG_BUFF_TARGET_ADD:
            s_statPosts.push_back({ msgId, ((const CharCliBuffTargetAdded *)data)->record->buff });
            break;
        case CHAR_UI_MSG_BUFF_EXTENDED:
            s_statPosts.push_back({ msgId, ((const CharCliBuffExtended *)data)->buff });
            break;
        default:
            break;
    }
}

std::vector<uint32_t> PostsOf (uint32_t msgId) {
    std::vector<uint32_t> words;
    for (const auto & post : s_statPosts) {
        if (post.first == msgId)
            words.push_back(post.second);
    }
    return words;
}

const CharCliBuffTarget * Target (uint32_t agent, uint32_t buff) {
    unsigned cursor = 0;
    while (const CharCliBuffTarget * record = CharCliBuffTargetEnum(agent, &cursor)) {
        if (record->buff == buff)
            return record;
    }
    return nullptr;
}

class CharStatsRealmTest : public CharRealmTest {
protected:
    void SetUp () override {
        CharRealmTest::SetUp();
        // From the context a game starts with: values that a test before this one left
        // would make the server's first statistics read as changes to announce.
        OnGame([] { CharCliContextReset(); });
        Start();
        ConnectGame();
        OnGame([] {
            s_statPosts.clear();
            CharCliSetUiTrace(OnStatPost);
        });
    }
    void TearDown () override {
        OnGame([] {
            CharCliSetUiTrace(nullptr);
            CharCliContextReset();
        });
        CharRealmTest::TearDown();
    }
};

TEST_F(CharStatsRealmTest, StatisticsAndTitlesFromTheServer) {
    ASSERT_EQ("", Realm("game progress stats 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15"));
    ASSERT_TRUE(Until([] { return CharCliStatGet(14) == 15; }));
    ASSERT_EQ("", Realm("game progress gain 9 6"));
    ASSERT_EQ("", Realm("game progress gain 4 -3"));
    ASSERT_TRUE(Until([] { return CharCliStatGet(4) == 2; }));
    OnGame([] {
        EXPECT_EQ(16u, CharCliStatGet(9));
        EXPECT_EQ((std::vector<uint32_t> { 9, 4 }), PostsOf(CHAR_UI_MSG_STAT));
        s_statPosts.clear();
    });

    // The first value comes before its title's record and is dropped.
    ASSERT_EQ("", Realm("game progress value 3 40"));
    ASSERT_EQ("", Realm("game progress tier 2 1 25 600"));
    ASSERT_EQ("", Realm("game progress title 3 2 0 500 501"));
    ASSERT_EQ("", Realm("game progress value 3 41"));
    ASSERT_TRUE(Until([] { return CharCliTitleGetValue(3) == 41; }));
    OnGame([] {
        EXPECT_EQ((std::vector<uint32_t> { 3, 3 }), PostsOf(CHAR_UI_MSG_TITLE));
        EXPECT_EQ(std::wstring(TextFromId(500)), CharCliTitleGetName(3));
        EXPECT_EQ(std::wstring(TextFromId(501)), CharCliTitleGetDesc(3));
        unsigned cursor = 0;
        EXPECT_EQ(3, CharCliTitleEnum(&cursor));
        EXPECT_EQ(-1, CharCliTitleEnum(&cursor));
        const uint32_t tier = CharCliTitleGet(3)->words[0];
        const std::wstring expected = TextConcatEncode(TextFromId(11), 33146, 10, TextFromId(600), 11,
            TextEncode(33145, 1, 2, 2, 5, 0), 0);
        EXPECT_EQ(expected, CharCliTitleFormatTierName(tier, 0, true));
    });
}

TEST_F(CharStatsRealmTest, BuffsFromTheServerStayInIdOrder) {
    ASSERT_EQ("", Realm("game progress buffs 30 6 11"));
    ASSERT_TRUE(Until([] { return PostsOf(CHAR_UI_MSG_BUFF_TARGET_ADD).size() == 6; }));
    OnGame([] {
        std::vector<uint32_t> ids;
        unsigned cursor = 0;
        while (const CharCliBuffTarget * record = CharCliBuffTargetEnum(BUFFED, &cursor)) {
            ids.push_back(record->buff);
            EXPECT_EQ(100 + record->buff, record->skill);
            EXPECT_EQ(10 * record->buff, record->value);
            EXPECT_EQ(record->buff + 0.5f, record->duration);
            EXPECT_EQ(0u, record->source);
        }
        EXPECT_EQ((std::vector<uint32_t> { 1, 2, 3, 4, 5, 6 }), ids);
        // The server's order was another.
        EXPECT_NE(ids, PostsOf(CHAR_UI_MSG_BUFF_TARGET_ADD));
    });

    // An extension of a timed buff applies; one of a buff with a source does not, nor one
    // to no finite number.
    ASSERT_EQ("", Realm("game progress extend 30 4 9.75"));
    ASSERT_EQ("", Realm("game progress sourced 30 31 7"));
    ASSERT_EQ("", Realm("game progress extend 30 7 1.0"));
    ASSERT_EQ("", Realm("game progress extend 30 4 nan"));
    ASSERT_EQ("", Realm("game progress extend 30 5 3.0"));
    ASSERT_TRUE(Until([] { return Target(BUFFED, 5) && Target(BUFFED, 5)->duration == 3.0f; }));
    OnGame([] {
        EXPECT_EQ(9.75f, Target(BUFFED, 4)->duration);
        EXPECT_EQ(0.0f, Target(BUFFED, 7)->duration);
        EXPECT_EQ(31u, Target(BUFFED, 7)->source);
        EXPECT_EQ((std::vector<uint32_t> { 4, 5 }), PostsOf(CHAR_UI_MSG_BUFF_EXTENDED));
    });
}

} // namespace
