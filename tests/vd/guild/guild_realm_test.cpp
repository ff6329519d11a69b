// The guild client against the realm's game server (tests/realm/servers/guild.py): its
// scripted guild read back through the queries, 287 making sure of the login-server
// connection, the roster's pending update, requests refused locally or answered by 309,
// and the announcement as a chat line.
#include <cstring>
#include <string>
#include <vector>
#include "guildtest.h"
#include "support/realm.h"
#include "vd/chat/chattest.h"
#include "vd/comm/commcli.h"
#include "vd/net/cli/gclocal.h"
#include "vd/net/cli/netcli.h"
#include "engine/text/text.h"
#include "vd/ui/uimsg.h"

namespace {

using namespace guildtest;
typedef std::vector<std::string> Lines;

std::string Realm (const std::string & command) {
    const std::string answer = realm::Control(command);
    return answer.compare(0, 3, "ok ") == 0 ? answer.substr(3) : answer == "ok" ? "" : "error: " + answer;
}

std::wstring Wide (const wchar_t * text) {
    return text ? text : L"";
}

bool Has (const std::string & line) {
    for (const std::string & post : Posts()) {
        if (post == line)
            return true;
    }
    return false;
}

class GuildRealmTest : public chattest::CChatTest {
protected:
    void SetUp () override {
        CChatTest::SetUp();
        GuildCliReset();
        Trace(true);
        StartNet();
        ConnectGame();
    }
    void TearDown () override {
        Trace(false);
        GuildCliReset();
        CChatTest::TearDown();
    }
    // The realm's guild with the player at a rank, until its last message (310) arrived.
    void Setup (uint32_t rank) {
        GuildCliReset();
        ASSERT_EQ("", Realm("game guild setup " + std::to_string(rank)));
        ASSERT_TRUE(Pump([] (void *) { return GuildCliGetHighMark() == 5; }));
    }
};

TEST_F(GuildRealmTest, TheScriptedGuildReadsBackThroughTheQueries) {
    Setup(5);
    EXPECT_TRUE(GuildCliIsReady());
    EXPECT_EQ(1u, GuildCliGetPlayerGuildId());
    EXPECT_EQ(5u, GuildCliGetPlayerRank());
    EXPECT_EQ(L"Realm Wardens", Wide(GuildCliGetName(0)));
    EXPECT_EQ(L"WARD", Wide(GuildCliGetTag(0)));
    EXPECT_EQ(124u, GuildCliGetGuildValue124(1));
    EXPECT_EQ(2u, GuildCliGetGuildValue172(1));
    // The own guild's cape as the realm sends it (guild.py OWN_CAPE), the ally's emblem
    // wider than a byte.
    GuildCape cape;
    ASSERT_TRUE(GuildCliGetCape(0, &cape));
    const GuildCape own = { { 136, 4, 62, 0, 0, 0, 1 } };
    EXPECT_EQ(0, memcmp(own.words, cape.words, sizeof(cape.words)));
    ASSERT_TRUE(GuildCliGetCape(2, &cape));
    EXPECT_EQ(400u, cape.words[5]);
    EXPECT_EQ(55u, GuildCliGetGuildMapId());
    EXPECT_TRUE(GuildCliIsAllianceLeader());
    uint32_t faction, points;
    GuildCliGetAllianceFaction(&faction, &points);
    EXPECT_EQ(1u, faction);
    EXPECT_EQ(800u, points) << "the own guild's 500 and its ally's 300";
    EXPECT_EQ(3u, GuildCliGetMarkedGuildId());
    for (uint32_t key : { 10u, 20u, 30u })
        EXPECT_NE(nullptr, GuildCliFindLocation(key)) << key;
    EXPECT_EQ(3u, GuildCliGetLocationBatchValue());
    EXPECT_EQ(1u, GuildCliGetInviteCount(0));
    EXPECT_EQ(1u, GuildCliGetInviteCount(1));
    ASSERT_TRUE(GuildCliGetEvent(1));
    EXPECT_EQ(L"Bran Holt joined", Wide(GuildCliGetEvent(1)->text));

    // The roster: the player and two members, counted by rank.
    EXPECT_EQ(3u, GuildCliGetMemberCount());
    EXPECT_EQ(1u, GuildCliGetRankCount(5));
    EXPECT_EQ(1u, GuildCliGetRankCount(3));
    EXPECT_EQ(1u, GuildCliGetRankCount(1));
    EXPECT_EQ(2u, GuildCliCountMembersRank3Up());
    ASSERT_TRUE(GuildCliFindMember(2));
    EXPECT_EQ(L"Bran", Wide(GuildCliFindMember(2)->displayName));
    EXPECT_EQ(L"Ayla Stone", Wide(GuildCliFindMember(1)->displayName));

    // The pending update the realm sends as 300 and 304 lands on its member with 301.
    Posts().clear();
    ASSERT_EQ("", Realm("game guild update Bran~Holt Captain 4"));
    ASSERT_TRUE(Pump([] (void *) { return Has("0xd8 2"); }));
    EXPECT_EQ(L"Captain", Wide(GuildCliFindMember(2)->displayName));
    EXPECT_EQ(4u, GuildCliFindMember(2)->rank);
    EXPECT_EQ(0u, GuildCliGetRankCount(3));
    EXPECT_EQ(1u, GuildCliGetRankCount(4));
}

TEST_F(GuildRealmTest, ReadyMakesSureOfTheLoginServerConnection) {
    uint32_t id = 0;
    ASSERT_TRUE(NetCliAuthGetCurrent(&id));
    EXPECT_EQ(0u, NetCliEnsureCommand());
    // The login server closes the connection; nothing waits for it, so none is made. (An
    // earlier test's connection may still be closing at the realm: at least ours goes.)
    ASSERT_LE(1, std::stoi(Realm("auth close")));
    ASSERT_TRUE(Pump([] (void *) { uint32_t id; return !NetCliAuthGetCurrent(&id); }));
    ASSERT_EQ("", Realm("game guild send 288 3"));
    ASSERT_TRUE(Pump([] (void *) { return Has("0xcd 3"); }));
    const int greetings = std::stoi(Realm("auth count greetings"));
    ASSERT_FALSE(NetCliAuthGetCurrent(&id)) << "no connection came by itself";
    ASSERT_EQ("", Realm("game guild send 287"));
    ASSERT_TRUE(Pump([] (void *) { return GuildCliIsReady(); }));
    EXPECT_TRUE(Has("0xcc"));
    ASSERT_TRUE(Pump([] (void *) { uint32_t id; return NetCliAuthGetCurrent(&id); })) << "287 connected anew";
    EXPECT_LT(greetings, std::stoi(Realm("auth count greetings")));
    EXPECT_EQ(0u, NetCliEnsureCommand());
}

TEST_F(GuildRealmTest, ALowRankIsRefusedLocallyAndALeaderAnswered) {
    Setup(2);
    Posts().clear();
    EXPECT_FALSE(GuildCliRequest186(31, L"Cora Vale"));
    EXPECT_EQ(Lines({ "0xdd 31 25" }), Take(&Posts()));
    EXPECT_TRUE(GuildCliRequest194(32)) << "194 needs no rank";
    ASSERT_TRUE(Pump([] (void *) { return Has("0xdd 32 0"); }));
    EXPECT_EQ("194 32", Realm("game guild sent")) << "the refused request never went out";

    Setup(5);
    Posts().clear();
    ASSERT_EQ("", Realm("game guild result 3"));
    EXPECT_TRUE(GuildCliRequest186(33, L"Cora Vale"));
    EXPECT_TRUE(GuildCliAcceptInvite(34, 2));
    ASSERT_TRUE(Pump([] (void *) { return Has("0xdd 34 3"); }));
    EXPECT_TRUE(Has("0xdd 33 3"));
    EXPECT_EQ("194 32|186 33 Cora~Vale|189 34 44444444444444444444444444444444 1", Realm("game guild sent"));
}

TEST_F(GuildRealmTest, TheAnnouncementIsAChatLineOnChannel10) {
    Setup(5);
    EXPECT_EQ(L"Meet at the hall", Wide(GuildCliGetAnnouncement()));
    EXPECT_EQ(L"Ayla Stone", Wide(GuildCliGetAnnouncementAuthor()));
    const std::wstring expected = TextEncode(532, TEXT_PARAM_STR_FIRST, L"Ayla Stone", TEXT_PARAM_STR_FIRST + 1,
        L"Meet at the hall", 0);
    std::vector<chattest::Post> lines = PostsOf(UI_MSG_CHAT_POST);
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(10u, lines[0].channel);
    EXPECT_EQ(expected, lines[0].coded);

    // An empty announcement clears it without a chat line.
    ASSERT_EQ("", Realm("game guild announce Ayla~Stone -"));
    ASSERT_TRUE(Pump([] (void *) { return Has("0xda |"); }));
    EXPECT_EQ(1u, PostsOf(UI_MSG_CHAT_POST).size());
    EXPECT_EQ(L"", Wide(GuildCliGetAnnouncementAuthor()));
}

} // namespace
