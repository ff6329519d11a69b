// The party client against the realm's game server (tests/realm/servers/party.py): its
// party built and joined, an invitation by name answered with a new invited party, the
// start answered with a server state, requests that must not go out, refusals posted to
// the chat, and the party's transfers as the server decodes them.
#include <cstdio>
#include <string>
#include <vector>
#include "support/realm.h"
#include "vd/chat/chattest.h"
#include "vd/comm/commcli.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partylocal.h"
#include "vd/ui/uimsg.h"

namespace {

// Ids the realm's scripts use, so they must agree with the server. Party 5 holds players 1 and 2;
// party 20 is the one an invitation is answered with, and player 9 is found in it.
const uint32_t OWN_PARTY = 5, OWN_PLAYER = 1, MATE_PLAYER = 2, INVITED_PARTY = 20, OUTSIDE_PLAYER = 9;

// Ids in the order they were posted, duplicates kept. It stands at file scope because the trace is
// a plain function that is given no pointer to the fixture.
std::vector<uint32_t> s_postIds;

void RecordPostId (uint32_t msg, const void *) {
    s_postIds.push_back(msg);
}

// Strips the realm's "ok": "ok 12" gives "12" and a bare "ok" gives "". Any other answer comes
// back behind "error: ", so comparing with "" fails and shows the text, and std::stoul throws on
// it.
std::string Realm (const std::string & command) {
    const std::string answer = realm::Control(command);
    return answer.compare(0, 3, "ok ") == 0 ? answer.substr(3) : answer == "ok" ? "" : "error: " + answer;
}

unsigned Count (uint32_t msg) {
    unsigned count = 0;
    // Each comparison adds 0 or 1, so an id that was posted twice counts twice.
    for (uint32_t posted : s_postIds)
        count += posted == msg;
    return count;
}

class PartyRealmTest : public chattest::CChatTest {
protected:
    // The client is reset before the trace goes in, so posts from the reset are not counted. The
    // connection comes last, when the base count is taken and the mission client is attached.
    void SetUp () override {
        CChatTest::SetUp();
        PartyCliReset();
        s_postIds.clear();
        PartyCliSetTraces(RecordPostId, nullptr);
        StartNet();
        ASSERT_EQ("", Realm("game reset"));
        // Taken before the connection exists, so later counts are relative to this test: with a
        // base of 12, Sent(2) waits until the realm's counter reaches 14.
        s_base = std::stoul(Realm("game count parties"));      // counters outlive a reset
        MissionCliNetAttach();          // as the game does: the connection's end resets the clients
        ConnectGame();
    }
    // The trace comes out first so that the closing reset records nothing; the base fixture goes
    // down last, as it came up first.
    void TearDown () override {
        PartyCliSetTraces(nullptr, nullptr);
        MissionCliNetDetach();
        PartyCliReset();
        CChatTest::TearDown();
    }
    // The realm's own party, joined.
    void JoinOwn () {
        // The command only makes the server send the party. The client learns of it while Pump
        // runs, hence the wait for the party id.
        ASSERT_EQ("", Realm("game parties own"));
        ASSERT_TRUE(Pump([] (void *) { return PartyCliGetPartyId() == OWN_PARTY; }));
    }
    // Turns the client (its sends flushed) until the realm has received `count` party
    // messages; what it received then.
    std::string Sent (unsigned count) {
        // The count is the total since SetUp, not since the last call, and the returned log is
        // cumulative too: a test asks for Sent(1), then Sent(2), and sees the first message again.
        s_wanted = s_base + count;
        // The test is >=, so a surplus message ends the wait as well and then shows up in the
        // compared log. A function returning a value cannot use ASSERT, so after a failed wait the
        // log is still returned.
        EXPECT_TRUE(Pump([] (void *) { return std::stoul(Realm("game count parties")) >= s_wanted; })) << count;
        return Realm("game parties sent");
    }
    // Static because the predicates given to Pump are lambdas without captures and cannot reach
    // the fixture's members.
    static unsigned s_base;
    static unsigned s_wanted;
};

unsigned PartyRealmTest::s_base;
unsigned PartyRealmTest::s_wanted;

TEST_F(PartyRealmTest, JoiningTheRealmsPartyAnnouncesItAndTheQueriesMatchIt) {
    JoinOwn();
    EXPECT_EQ(1u, Count(PARTY_UI_MSG_JOINED));
    EXPECT_EQ(0u, Count(PARTY_UI_MSG_PLAYER_ADDED)) << "the building is silent";
    EXPECT_TRUE(PartyCliIsLeader());
    // Party id 0 in a query means the own party; the hero lookups below use both 0 and 5 and must
    // agree.
    ASSERT_EQ(2u, PartyCliPartyGetPlayerCount(0));
    EXPECT_EQ(OWN_PLAYER, PartyCliPartyGetPlayer(0, 0)->playerId);
    EXPECT_EQ(MATE_PLAYER, PartyCliPartyGetPlayer(0, 1)->playerId);
    uint32_t owner = 0;
    EXPECT_TRUE(PartyCliPartyFindHero(0, 31, &owner));
    EXPECT_EQ(OWN_PLAYER, owner);
    EXPECT_TRUE(PartyCliPartyFindHero(OWN_PARTY, 32, &owner));
    EXPECT_EQ(MATE_PLAYER, owner);
    ASSERT_EQ(1u, PartyCliPartyGetHenchmanCount(0));
    EXPECT_EQ(std::wstring(L"Realm Henchman"), PartyCliPartyGetHenchman(0, 0)->name);
    // Pairs of kind and id, kind 0 for a player and 1 for an agent. Each player is followed by
    // their hero, and henchman 33 comes after both.
    const uint32_t members[][2] = { { 0, OWN_PLAYER }, { 1, 31 }, { 0, MATE_PLAYER }, { 1, 32 }, { 1, 33 } };
    for (unsigned i = 0; i < 5; ++i) {
        const PartyMember * member = PartyCliPartyGetMember(0, i);
        ASSERT_TRUE(member);
        EXPECT_EQ(members[i][0], member->kind);
        EXPECT_EQ(members[i][1], member->id);
    }
    EXPECT_TRUE(PartyCliPartyFindMemberByAgent(0, 33));
    EXPECT_EQ(nullptr, PartyCliPartyFindMemberByAgent(0, OWN_PLAYER)) << "players are found by player";
}

TEST_F(PartyRealmTest, InvitingByNameSends168AndTheServersPartyIsLinkedAsInvited) {
    JoinOwn();
    PartyCliInviteName(L"Someone Else");
    ASSERT_TRUE(Pump([] (void *) { return PartyCliGetContext().m_invitedCount == 1; }));
    // The log writes each message as its number and fields, with ~ for a space inside a text.
    EXPECT_EQ("168 Someone~Else", Sent(1));
    TArray<uint32_t> ids;
    PartyCliGetInvitedPartyIds(&ids);
    ASSERT_EQ(1u, ids.Count());
    EXPECT_EQ(INVITED_PARTY, ids[0]);
    EXPECT_TRUE(PartyCliIsPlayerInvited(OUTSIDE_PLAYER));
    EXPECT_EQ(1u, Count(PARTY_UI_MSG_INVITED_ADDED));

    // Withdrawing it: the server takes it off the list.
    PartyCliCancelInvite(INVITED_PARTY);
    ASSERT_TRUE(Pump([] (void *) { return PartyCliGetContext().m_invitedCount == 0; }));
    EXPECT_EQ("168 Someone~Else|164 20", Sent(2));
}

TEST_F(PartyRealmTest, LeavingAlonePutsNothingOnTheWire) {
    // Builds the party by hand instead of with JoinOwn, so that player 1 is its only member: 471
    // opens party 5, 464 adds the player, 472 closes it and 439 makes it the own party.
    for (const char * command : { "471 5", "464 5 1 0", "472 5", "439 5 1" })
        ASSERT_EQ("", Realm(std::string("game parties send ") + command));
    ASSERT_TRUE(Pump([] (void *) { return PartyCliGetPartyId() == OWN_PARTY; }));
    PartyCliLeave();
    // A request behind it that the server answers: when the answer is in, the leave would
    // have arrived before it.
    PartyCliSetReady(1);
    ASSERT_TRUE(Pump([] (void *) { return PartyCliPlayerIsReady(0, OWN_PLAYER); }));
    EXPECT_EQ("182 1", Sent(1));
}

TEST_F(PartyRealmTest, StartPressedTwiceSendsOneRequestAndTheStateLocksMembership) {
    JoinOwn();
    EXPECT_EQ(PARTY_NOTICE_ALLOWED, PartyCliRequestStart());
    // Pressed before Pump has run again, so the server's answer cannot have come in between.
    EXPECT_EQ(PARTY_NOTICE_NOT_NOW, PartyCliRequestStart());
    ASSERT_TRUE(Pump([] (void *) { return PartyCliIsMembershipLocked(); }));
    EXPECT_EQ("170", Sent(1));
    EXPECT_TRUE(PartyCliIsServerLocked());
    EXPECT_EQ(0u, PartyCliGetContext().m_flags & PARTY_FLAG_START_PENDING);
    EXPECT_EQ(1u, Count(PARTY_UI_MSG_MEMBERSHIP_LOCK));
    EXPECT_EQ(1u, Count(PARTY_UI_MSG_SERVER_STATE));
    EXPECT_EQ(1u, Count(PARTY_UI_MSG_SERVER_TEXT)) << "the state's text";
    // The refused second press went to the chat on the party's channel.
    const std::vector<chattest::Post> chat = PostsOf(UI_MSG_CHAT_POST);
    // Exactly one post also shows that the allowed first press wrote nothing to the chat.
    ASSERT_EQ(1u, chat.size());
    EXPECT_EQ(PARTY_CHAT_CHANNEL, chat[0].channel);
    EXPECT_EQ(std::wstring(PartyCliText(PARTY_NOTICE_NOT_NOW)), chat[0].coded);
}

TEST_F(PartyRealmTest, ARefusedWaitComesBackAsANoticeAndTheGrantedOneLocks) {
    JoinOwn();
    ASSERT_EQ("", Realm("game parties script refuse 3"));
    EXPECT_EQ(PARTY_NOTICE_ALLOWED, PartyCliRequestWait());
    // A refusal sets no lock that could be waited for, so the pending flag going down marks the
    // answer.
    ASSERT_TRUE(Pump([] (void *) { return (PartyCliGetContext().m_flags & PARTY_FLAG_PENDING) == 0; }));
    EXPECT_EQ(1u, Count(PARTY_UI_MSG_WAIT_ANSWER));
    EXPECT_FALSE(PartyCliIsMembershipLocked());
    EXPECT_EQ(PARTY_NOTICE_ALLOWED, PartyCliRequestWait());
    ASSERT_TRUE(Pump([] (void *) { return PartyCliTestClientBit6(); }));
    EXPECT_TRUE(PartyCliIsMembershipLocked());
    EXPECT_EQ(PARTY_NOTICE_ALLOWED, PartyCliCancelWait());
    ASSERT_TRUE(Pump([] (void *) { return !PartyCliIsMembershipLocked(); }));
    // The refused wait went out too, hence 159 twice before the cancelling 160.
    EXPECT_EQ("159|159|160", Sent(3));
}

TEST_F(PartyRealmTest, EntriesWhileWaitingAreAnsweredWithTheirNotices) {
    JoinOwn();
    ASSERT_EQ("", Realm("game parties battle 3 1 0"));
    EXPECT_EQ(PARTY_NOTICE_ALLOWED, PartyCliRequestWait());
    ASSERT_TRUE(Pump([] (void *) { return PartyCliTestClientBit6() && PartyCliBattleGet(3); }));
    EXPECT_EQ(std::wstring(L"Battle 3"), PartyCliBattleGet(3)->name);
    EXPECT_EQ(PARTY_NOTICE_ALLOWED, PartyCliJoinBattle(3, L"go"));
    ASSERT_TRUE(Pump([] (void *) { return (PartyCliGetContext().m_flags & PARTY_FLAG_ENTER_PENDING) == 0; }));
    EXPECT_EQ(1u, Count(PARTY_UI_MSG_ENTER_ANSWER)) << "490: the battle notice";
    ASSERT_EQ("", Realm("game parties script refuse 12"));
    EXPECT_EQ(PARTY_NOTICE_ALLOWED, PartyCliEnter(1));
    ASSERT_TRUE(Pump([] (void *) { return (PartyCliGetContext().m_flags & PARTY_FLAG_ENTER_PENDING) == 0; }));
    // The count runs on from the battle's answer: one for that and one for this refusal.
    EXPECT_EQ(2u, Count(PARTY_UI_MSG_ENTER_ANSWER)) << "488: the notice code";
    EXPECT_EQ("159|171 3 go|172 1", Sent(3));
}

// Messages and requests the other tests do not meet, with values that fill their fields:
// a field of the wrong width would shift every one after it.
TEST_F(PartyRealmTest, MessagesAndRequestsKeepTheirFieldsOnTheWire) {
    JoinOwn();
    for (const char * command : { "442 9 2 Late~Battle 0x01020304 7 0x0A0B0C0D", "448 0x1234 1 Hold", "450 0x12345678",
             "451 1", "453 5 33", "456 5 1 31", "466 5 2", "479 5 3" })
        ASSERT_EQ("", Realm(std::string("game parties send ") + command));
    // Requested behind the eight messages above; the test waits for this answer alone and relies
    // on them having been handled by then.
    PartyCliRequestFormation();
    ASSERT_TRUE(Pump([] (void *) { return (PartyCliGetContext().m_formationFlags & PARTY_FORMATION_ARRIVED) != 0; }));

    const PartyBattle * battle = PartyCliBattleGet(9);
    ASSERT_TRUE(battle);
    EXPECT_EQ(2u, battle->type);
    EXPECT_EQ(std::wstring(L"Late Battle"), battle->name);
    EXPECT_EQ(0x01020304u, battle->value1);
    EXPECT_EQ(7u, battle->value2);
    EXPECT_EQ(0x0A0B0C0Du, battle->tournamentId);
    const PartyCliContext & c = PartyCliGetContext();
    EXPECT_EQ(PARTY_FLAG_SERVER_MESSAGE | PARTY_FLAG_MODE, c.m_flags & (PARTY_FLAG_SERVER_MESSAGE | PARTY_FLAG_MODE));
    EXPECT_EQ(0x12345678u, c.m_options);
    // 453 took henchman 33 away and 456 took hero 31 of player 1; hero 32 must remain.
    EXPECT_EQ(0u, PartyCliPartyGetHenchmanCount(0));
    uint32_t owner;
    EXPECT_FALSE(PartyCliPartyFindHero(0, 31, &owner));
    EXPECT_TRUE(PartyCliPartyFindHero(0, 32, &owner));
    EXPECT_EQ(PARTY_PLAYER_FLAG_2, PartyCliPartyGetPlayer(0, 1)->flags & PARTY_PLAYER_FLAG_2);
    EXPECT_EQ(3u, PartyCliPartyGetExtraMembers(0));
    ASSERT_EQ(3u, c.m_formationValues.Count());
    ASSERT_EQ(2u, c.m_formationRecords.Count());
    const uint32_t values[] = { 12, 30, 41 }, records[] = { 10, 702, 703, 20, 704, 705 };   // party.FORMATION_*
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(values[i], c.m_formationValues[i]);
    // The records are compared as one flat row, three words each: i = 4 is record 1, word 1, which
    // is 704.
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(records[i], c.m_formationRecords[i / 3].words[i % 3]);

    PartyCliSetMode(0);
    PartyCliInviteAgent(300);
    PartyCliInvitePlayer(301);
    PartyCliKickHenchman(33);
    PartyCliKickPlayer(MATE_PLAYER);
    PartyCliEnterMap(12, 0x01020304, 2);
    // The leading 161 is the formation request from above, so six calls here make seven messages.
    // Numbers are logged in decimal: 0x01020304 is 16909060.
    EXPECT_EQ("161|162 0|166 300|167 301|175 33|176 2|173 12 16909060 2", Sent(7));
}

TEST_F(PartyRealmTest, TransfersArriveWithTheirWireFields) {
    // Each word is stored low byte first, so 0x04030201 travels as 01 02 03 04 and the whole key
    // reads 01 to 10 in hex.
    const uint32_t key[4] = { 0x04030201, 0x08070605, 0x0C0B0A09, 0x100F0E0D };
    PartyCliTransferGuid(key, 1);
    // The -1 arrives as 255, its low eight bits.
    PartyCliTransferMap(120, -1, 3, 2, 1);
    PartyCliTransferKind(0);
    EXPECT_EQ("183 0102030405060708090a0b0c0d0e0f10 1|184 120 255 3 2 1|185 0", Sent(3));
}

} // namespace
