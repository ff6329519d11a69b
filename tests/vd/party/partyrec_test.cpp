// The party records: the derived member list and its lookups, the own party's player
// order with its value notices, team agents, battles by tournament entry, what queries
// answer for parties that are not there, and the blocks a reset and a destroy give back.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "base/rtl/array.h"
#include "base/rtl/prop.h"
#include "net/msg/msg.h"
#include "partytest.h"
#include "support/heapblocks.h"
#include "support/loglines.h"
#include "vd/agentview/agentview.h"
#include "vd/mission/missionlocal.h"
#include "vd/party/partycli.h"

namespace {

std::vector<std::string> s_postLines;

std::string Words (std::initializer_list<uint32_t> words) {
    std::string line;
    for (uint32_t word : words)
        line += (line.empty() ? "" : " ") + std::to_string(word);
    return line;
}

void RecordPostLine (uint32_t msg, const void * data) {
    const uint32_t * words = (const uint32_t *)data;
    char id[16];
    snprintf(id, sizeof(id), "%x", msg & 0xFFF);
    std::string line = id;
    switch (msg) {
        case PARTY_UI_MSG_PLAYER_VALUE:
            line += " " + Words({ words[0], words[1], words[2] });
            break;
        case PARTY_UI_MSG_TEAM_AGENT_ADDED: {
            const PartyUiEntry & entry = *(const PartyUiEntry *)data;
            line += " " + Words({ entry.party, *(const uint32_t *)entry.entry });
            break;
        }
        case PARTY_UI_MSG_TEAM_AGENT_REMOVED:
            line += " " + Words({ words[0], words[1] });
            break;
        default:
            break;
    }
    s_postLines.push_back(line);
}

std::vector<std::string> TakePosts () {
    std::vector<std::string> taken;
    taken.swap(s_postLines);
    return taken;
}

// The derived member list as "p7 a70 a71 ...": players, then agents.
std::string Members (uint32_t partyId) {
    std::string line;
    for (unsigned i = 0; const PartyMember * member = PartyCliPartyGetMember(partyId, i); ++i) {
        EXPECT_EQ(i, member->position);
        line += (line.empty() ? "" : " ") + std::string(member->kind == PARTY_MEMBER_PLAYER ? "p" : "a")
            + std::to_string(member->id);
    }
    return line;
}

PartyClient::Party & Own () {
    return *PartyCliGetContext().m_partyClient;
}

void AddHero (PartyClient::Party & party, uint32_t agent, uint32_t owner) {
    party.heroes.Add(PartyHero{ agent, owner, 1, { 0, 0 }, 0 });
    PartyCliPartyMarkDirty(&party);
}

void AddHenchman (PartyClient::Party & party, uint32_t agent) {
    party.henchmen.Add(PartyHenchman{ agent, L"Henchman", 0, 0 });
    PartyCliPartyMarkDirty(&party);
}

// As server message 469 leaves the own party: the entry and its place in the order go.
void RemoveOwnPlayer (uint32_t playerId) {
    unsigned index;
    ASSERT_TRUE(PartyCliPartyFindPlayer(0, playerId, &index));
    Own().players.RemoveAt(index);
    PartyCliPartyMarkDirty(&Own());
    PartyCliOrderDropPosition(index);
}

// Hands a server message record {id, words} to the module's receive row.
int ServerRecord (std::vector<uint32_t> words) {
    words.resize(8, 0);
    unsigned count;
    const MsgDef * defs = PartyCliRecvDefs(&count);
    for (unsigned i = 0; i < count; ++i) {
        if (defs[i].cmds[0] == words[0])
            return defs[i].dispatch(words.data(), nullptr);
    }
    return -1;
}

std::string Ordered () {
    std::string order;
    for (unsigned i = 0; const PartyPlayer * player = PartyCliGetOrderedPlayer(i); ++i)
        order += (order.empty() ? "" : " ") + std::to_string(player->playerId);
    return order;
}

// Everything the current context can hold: the own party with its player order, parties
// in both lists and under construction, team agents, a battle, formation data, and search
// entries with marks both ways.
void Fill () {
    PartyCliContext & c = PartyCliGetContext();
    partytest::SetOwnParty(4, { 1, 2 });
    PartyCliPlayerSetValue(1, 3);
    PartyCliPlayerSetValue(2, 5);
    PartyCliTeamAgentAdd(5, 50);
    PartyCliPartyLink(PartyCliPartyFind(5), PARTY_LIST_INVITING);
    PartyCliTeamAgentAdd(8, 80);
    PartyCliPartyLink(PartyCliPartyFind(8), PARTY_LIST_INVITED);
    PartyCliPartyFind(8)->heroes.Add(PartyHero{ 81, 20, 1, { 0, 0 }, 0 });
    c.m_partyBuilding = PartyCliPartyTake(6);
    c.m_partyBuilding->players.Add(PartyPlayer{ 9, 0, 0 });
    PartyCliBattleStore(new PartyBattle { 3, 1, L"", 0, 0, 0 });
    c.m_formationValues.Add(7);
    c.m_formationRecords.Add(PartyFormationRecord{ { 1, 2, 3 } });
    c.m_formationFlags = PARTY_FORMATION_ARRIVED;
    ASSERT_NE(nullptr, PartyCliPartyGetMember(4, 0)) << "the derived lists built";
    struct {
        uint32_t id, entryId, a, b, c, d, kind, f;
        wchar_t  text[32], name[20];
        uint32_t g, h, i, j;
    } entry = { 482, 0, 0, 0, 0, 0, 1, 0, L"Any", L"Name", 0, 0, 0, 0 };
    for (uint32_t id : { 2u, 300u }) {
        entry.entryId = id;
        PartySearchRecvEntry(&entry, nullptr);
    }
    const uint32_t own[] = { 483, 2 }, marks[] = { 480, 2, 300 }, markedBy[] = { 480, 300, 2 };
    PartySearchRecvOwnEntry(own, nullptr);
    PartySearchRecvMark(marks, nullptr);
    PartySearchRecvMark(markedBy, nullptr);
    ASSERT_TRUE(PartyCliSearchIsMarked(300) && PartyCliSearchIsMarkedBy(300));
}

class PartyRecTest : public ::testing::Test {
protected:
    void SetUp () override {
        PartyCliReset();
        PartyCliSetTraces(RecordPostLine, nullptr);
        partytest::ViewsOnGameMap({ 500, 501, 777 });
        s_postLines.clear();
        m_log.Take();
    }
    void TearDown () override {
        PartyCliSetTraces(nullptr, nullptr);
        PartyCliReset();
        AvDestroy();
    }

    CLogLines m_log;
};

// Players each followed by their heroes, then henchmen, then team agents; a hero whose
// owner is not a player of the party is left out, and lookups keep to their kind.
TEST_F(PartyRecTest, TheMemberListPutsHeroesAfterTheirOwnerAndLeavesOutStrayHeroes) {
    partytest::SetOwnParty(12, { 30, 7 });
    AddHero(Own(), 71, 7);
    AddHero(Own(), 90, 99);                 // owner not in the party
    AddHero(Own(), 70, 30);
    AddHero(Own(), 72, 7);
    AddHenchman(Own(), 50);
    PartyCliTeamAgentAdd(12, 40);
    EXPECT_EQ("p30 a70 p7 a71 a72 a50 a40", Members(0));
    EXPECT_EQ("p30 a70 p7 a71 a72 a50 a40", Members(12));

    const struct {
        uint32_t agentOrPlayer;
        int      byAgent;               // member position, -1 none
        int      byPlayer;
    } lookups[] = {
        { 30, -1, 0 }, { 7, -1, 2 }, { 70, 1, -1 }, { 71, 3, -1 }, { 72, 4, -1 }, { 50, 5, -1 }, { 40, 6, -1 },
        { 90, -1, -1 }, { 99, -1, -1 }, { 0, -1, -1 }, { 0xFFFFFFFF, -1, -1 },
    };
    for (const auto & l : lookups) {
        const PartyMember * agent = PartyCliPartyFindMemberByAgent(0, l.agentOrPlayer);
        const PartyMember * player = PartyCliPartyFindMemberByPlayer(0, l.agentOrPlayer);
        EXPECT_EQ(l.byAgent, agent ? (int)agent->position : -1) << l.agentOrPlayer;
        EXPECT_EQ(l.byPlayer, player ? (int)player->position : -1) << l.agentOrPlayer;
    }
    uint32_t owner = 0;
    EXPECT_TRUE(PartyCliPartyFindHero(0, 90, &owner));
    EXPECT_EQ(99u, owner);
    unsigned index = 9;
    EXPECT_TRUE(PartyCliPartyFindHenchman(0, 50, &index));
    EXPECT_EQ(0u, index);
    EXPECT_FALSE(PartyCliPartyFindPlayer(0, 70, &index));
    EXPECT_EQ(0u, index);

    // The owner leaves: its heroes drop out at the next query.
    RemoveOwnPlayer(7);
    EXPECT_EQ("p30 a70 a50 a40", Members(0));
    EXPECT_EQ(nullptr, PartyCliPartyFindMemberByAgent(0, 71));
}

// Unknown ids answer absent, and no query makes a record.
TEST_F(PartyRecTest, QueriesOfAbsentPartiesAnswerAbsentAndMakeNoRecord) {
    for (uint32_t id : { 0u, 5u, 0xFFFFu, 0x10000u, 0xFFFFFFFFu }) {
        EXPECT_EQ(0u, PartyCliPartyGetPlayerCount(id));
        EXPECT_EQ(nullptr, PartyCliPartyGetPlayer(id, 0));
        EXPECT_EQ(0u, PartyCliPartyGetHeroCount(id));
        EXPECT_EQ(nullptr, PartyCliPartyGetHenchman(id, 0));
        EXPECT_EQ(nullptr, PartyCliPartyGetTeamAgent(id, 0));
        EXPECT_EQ(0u, PartyCliPartyGetExtraMembers(id));
        EXPECT_EQ(nullptr, PartyCliPartyGetMember(id, 0));
        EXPECT_EQ(nullptr, PartyCliPartyFindMemberByAgent(id, 1));
        EXPECT_EQ(nullptr, PartyCliPartyFindMemberByPlayer(id, 1));
        EXPECT_TRUE(PartyCliPlayerIsReady(id, 1));
        PartyCliTeamAgentRemove(id, 1);
    }
    EXPECT_EQ(0u, PartyCliGetContext().m_parties.Count());
    EXPECT_EQ(0u, PartyCliGetPartyId());
    EXPECT_EQ(nullptr, PartyCliGetOrderedPlayer(0));
    PartyCliPlayerSetValue(1, 5);           // no own party: nothing
    EXPECT_EQ(std::vector<std::string> {}, TakePosts());
}

// Setting a value twice moves the player to the end; clearing the newest reports the one
// before it as the top; clearing another reports no top.
TEST_F(PartyRecTest, PlayerValuesKeepTheOrderTheyWereSetIn) {
    partytest::SetOwnParty(3, { 10, 11, 12 });
    const struct {
        uint32_t    player, value;
        std::string post;               // "" none
        std::string order;              // players from the newest, by PartyCliGetOrderedPlayer
    } steps[] = {
        { 10, 100, "113 10 100 0", "10" },
        { 11, 110, "113 11 110 0", "11 10" },
        { 12, 120, "113 12 120 0", "12 11 10" },
        { 10, 101, "113 10 101 0", "10 12 11" },         // set again: to the end
        { 10, 0,   "113 12 120 10", "12 11" },           // the newest cleared: the previous is the top
        { 11, 0,   "113 0 0 11", "12" },                 // not the newest: no top
        { 11, 0,   "113 0 0 11", "12" },                 // cleared twice: still posted
        { 12, 0,   "113 0 0 12", "" },                   // the last one: no top
        { 13, 5,   "", "" },                             // not a member
    };
    for (const auto & s : steps) {
        PartyCliPlayerSetValue(s.player, s.value);
        const std::vector<std::string> posts = TakePosts();
        EXPECT_EQ(s.post.empty() ? std::vector<std::string> {} : std::vector<std::string> { s.post }, posts)
            << s.player << " = " << s.value;
        std::string order;
        unsigned count = 0;
        for (; const PartyPlayer * player = PartyCliGetOrderedPlayer(count); ++count)
            order += (order.empty() ? "" : " ") + std::to_string(player->playerId);
        EXPECT_EQ(s.order, order) << s.player << " = " << s.value;
        EXPECT_EQ(PartyCliGetContext().m_playerOrder.Count(), count) << "an index equal to the count gives null";
    }
}

// A player leaving the own party takes its place in the order with it; the positions of
// the players after it follow their entries; a new own party starts a new order.
TEST_F(PartyRecTest, APlayerLeavingTheOwnPartyLeavesTheOrder) {
    partytest::SetOwnParty(3, { 10, 11, 12, 13 });
    for (uint32_t player : { 13u, 11u, 12u, 10u })
        PartyCliPlayerSetValue(player, player * 10);
    RemoveOwnPlayer(11);
    TakePosts();
    ASSERT_EQ(3u, PartyCliGetContext().m_playerOrder.Count());
    EXPECT_EQ(10u, PartyCliGetOrderedPlayer(0)->playerId);
    EXPECT_EQ(12u, PartyCliGetOrderedPlayer(1)->playerId);
    EXPECT_EQ(13u, PartyCliGetOrderedPlayer(2)->playerId);
    EXPECT_EQ(nullptr, PartyCliGetOrderedPlayer(3));

    // Clearing the newest after the removal names the right previous player.
    PartyCliPlayerSetValue(10, 0);
    EXPECT_EQ(std::vector<std::string> { "113 12 120 10" }, TakePosts());
    PartyCliPlayerSetValue(12, 0);
    EXPECT_EQ(std::vector<std::string> { "113 13 130 12" }, TakePosts());

    PartyCliOrderClear();
    EXPECT_EQ(nullptr, PartyCliGetOrderedPlayer(0));
}

// The same through the party's messages: 469 drops the leaving player from the order, and
// a rebuilt or newly joined own party starts a new one.
TEST_F(PartyRecTest, ThePlayerValueNoticeFollowsTheOwnPartysMessages) {
    for (const std::vector<uint32_t> & m : std::vector<std::vector<uint32_t>> {
             { 471, 3 }, { 464, 3, 10 }, { 464, 3, 11 }, { 464, 3, 12 }, { 472, 3 }, { 439, 3, 1 } })
        ASSERT_EQ(1, ServerRecord(m)) << m[0];
    for (uint32_t player : { 10u, 11u, 12u })
        PartyCliPlayerSetValue(player, player * 10);
    EXPECT_EQ("12 11 10", Ordered());
    ASSERT_EQ(1, ServerRecord({ 469, 3, 11 }));
    EXPECT_EQ("12 10", Ordered());
    TakePosts();
    PartyCliPlayerSetValue(12, 0);
    EXPECT_EQ(std::vector<std::string> { "113 10 100 12" }, TakePosts());
    EXPECT_EQ("10", Ordered());

    // A new player takes its place at the end; a player of another party leaving changes nothing here.
    ASSERT_EQ(1, ServerRecord({ 464, 0, 13 }));
    PartyCliPlayerSetValue(13, 130);
    PartyCliTeamAgentAdd(4, 1);
    for (const std::vector<uint32_t> & m : std::vector<std::vector<uint32_t>> { { 471, 4 }, { 464, 4, 10 }, { 472, 4 },
             { 469, 4, 10 } })
        ASSERT_EQ(1, ServerRecord(m)) << m[0];
    EXPECT_EQ("13 10", Ordered());

    // The own party rebuilt: the order starts again.
    for (const std::vector<uint32_t> & m : std::vector<std::vector<uint32_t>> { { 471, 3 }, { 464, 3, 10 }, { 472, 3 } })
        ASSERT_EQ(1, ServerRecord(m)) << m[0];
    EXPECT_EQ("", Ordered());
    PartyCliPlayerSetValue(10, 7);
    EXPECT_EQ("10", Ordered());
    ASSERT_EQ(1, ServerRecord({ 439, 0, 1 }));
    EXPECT_EQ("", Ordered()) << "joined again";
    TakePosts();
    PartyCliPlayerSetValue(10, 0);
    EXPECT_EQ(std::vector<std::string> { "113 0 0 10" }, TakePosts());
}

// Adding to an unknown party makes its record; an agent is added once; ids of 16 bits or
// more are logged and dropped; removal posts only for an agent that was there.
TEST_F(PartyRecTest, TeamAgentsMakeTheirPartyAndAreKeptOnce) {
    PartyCliTeamAgentAdd(9, 500);
    PartyCliTeamAgentAdd(9, 500);
    PartyCliTeamAgentAdd(9, 501);
    EXPECT_EQ(2u, PartyCliPartyGetTeamAgentCount(9));
    EXPECT_EQ(10u, PartyCliGetContext().m_parties.Count());
    EXPECT_EQ("a500 a501", Members(9));
    EXPECT_EQ(2u, partytest::RefreshesSeen().agentCalls) << "one refresh per added agent";

    PartyCliTeamAgentRemove(9, 500);
    PartyCliTeamAgentRemove(9, 777);
    EXPECT_EQ("a501", Members(9));
    EXPECT_EQ((std::vector<std::string> { "139 9 500", "139 9 501", "13a 9 500" }), TakePosts());
    EXPECT_EQ(777u, partytest::RefreshesSeen().lastAgent) << "refreshed in any case";

    // The own party's word is 0.
    partytest::SetOwnParty(9);
    PartyCliTeamAgentAdd(9, 502);
    EXPECT_EQ(std::vector<std::string> { "139 0 502" }, TakePosts());

    for (uint32_t id : { 0x10000u, 0xFFFFFFFFu }) {
        PartyCliTeamAgentAdd(id, 1);
        EXPECT_TRUE(m_log.Saw(L"2:PartyCliTeamAgentAdd: party " + std::to_wstring(id) + L" out of range")) << id;
    }
    EXPECT_EQ(10u, PartyCliGetContext().m_parties.Count());
    PartyCliTeamAgentAdd(0xFFFF, 1);
    EXPECT_EQ(0x10000u, PartyCliGetContext().m_parties.Count());
    EXPECT_EQ(std::vector<std::string> { "139 65535 1" }, TakePosts());
}

// Battles of types 6 to 8 show by the player's entry in their tournament; a battle whose
// tournament is unknown is hidden; others always show.
TEST_F(PartyRecTest, BattleGetNextShowsTournamentBattlesByEntryType) {
    const uint32_t TOURN_ENTERED = 4, TOURN_OPEN = 5, TOURN_MISSING = 6;
    MissionCliContextReset();
    for (uint32_t index : { TOURN_ENTERED, TOURN_OPEN }) {
        uint32_t tourn[24] = { 374, index };
        ASSERT_EQ(1, MissionCliRecvTournAdd(tourn, nullptr));
    }
    struct {
        uint32_t id, tournIndex, type, state;
        wchar_t  name[64];
    } entry = { 378, TOURN_ENTERED, 2, 1, L"Band" };
    ASSERT_EQ(1, MissionCliRecvTournEntryAdd(&entry, nullptr));
    ASSERT_TRUE(MissionCliTournGet(TOURN_OPEN));
    ASSERT_EQ(0u, MissionCliTournGetEntryType(TOURN_OPEN));
    ASSERT_NE(0u, MissionCliTournGetEntryType(TOURN_ENTERED));

    const struct {
        uint32_t type, tournament;
        bool     shown;
    } cases[] = {
        { 0, 0, true },                 { 5, 0, true },
        { 5, TOURN_OPEN, true },        { 5, TOURN_MISSING, false },
        { 6, 0, false },                { 6, TOURN_OPEN, true },       { 6, TOURN_ENTERED, false },
        { 7, 0, false },                { 7, TOURN_OPEN, false },      { 7, TOURN_ENTERED, true },
        { 8, 0, false },                { 8, TOURN_OPEN, false },      { 8, TOURN_ENTERED, true },
        { 8, TOURN_MISSING, false },
    };
    // Every case its own battle id, with an empty slot between two.
    std::vector<uint32_t> expected;
    uint32_t battleId = 1;
    for (const auto & c : cases) {
        PartyBattle * battle = new PartyBattle {};
        battle->battleId = battleId;
        battle->type = c.type;
        battle->tournamentId = c.tournament;
        PartyCliBattleStore(battle);
        if (c.shown)
            expected.push_back(battleId);
        battleId += 2;
    }
    std::vector<uint32_t> shown;
    uint32_t cursor = 0;
    while (const PartyBattle * battle = PartyCliBattleGetNext(&cursor)) {
        EXPECT_EQ(battle->battleId + 1, cursor);
        shown.push_back(battle->battleId);
    }
    EXPECT_EQ(expected, shown);
    EXPECT_EQ(nullptr, PartyCliBattleGetNext(&cursor));
    EXPECT_EQ(nullptr, PartyCliBattleGet(2)) << "an empty slot";
    EXPECT_EQ(nullptr, PartyCliBattleGet(battleId + 100));
    EXPECT_EQ(6u, PartyCliBattleGet(11)->type);
    MissionCliContextReset();
}

// The reset leaves nothing behind but the search board's own id and marks; a context of
// its own ends clean with records, lists, battles and entries in it.
TEST_F(PartyRecTest, ResetAndDestroyFreeEverything) {
    partytest::SetOwnParty(4, { 1, 2 });
    PartyCliPlayerSetValue(1, 3);
    PartyCliTeamAgentAdd(8, 80);
    PartyCliPartyLink(PartyCliPartyFind(8), PARTY_LIST_INVITED);
    PartyCliGetContext().m_flags = PARTY_FLAG_LEADER | PARTY_FLAG_WAITING;
    PartyCliGetContext().m_membershipLockRefCount = 2;
    PartyCliBattleStore(new PartyBattle { 3, 1, L"", 0, 0, 0 });
    PartyCliPartyFind(8)->players.Add(PartyPlayer{ 20, 0, 0 });
    EXPECT_TRUE(PartyCliIsPlayerInvited(20));
    EXPECT_FALSE(PartyCliIsPlayerInvited(1)) << "a player of the own party";
    TArray<uint32_t> ids;
    PartyCliGetInvitedPartyIds(&ids);
    ASSERT_EQ(1u, ids.Count());
    EXPECT_EQ(8u, ids[0]);

    PartyCliReset();
    EXPECT_EQ(0u, PartyCliGetPartyId());
    EXPECT_FALSE(PartyCliIsLeader());
    EXPECT_FALSE(PartyCliTestClientBit6());
    EXPECT_FALSE(PartyCliIsMembershipLocked());
    EXPECT_EQ(nullptr, PartyCliBattleGet(3));
    EXPECT_EQ(0u, PartyCliGetContext().m_invitedCount);
    EXPECT_TRUE(PartyCliGetContext().m_invitedParties.Empty());
    EXPECT_EQ(nullptr, PartyCliGetOrderedPlayer(0));
    ids.Clear();
    PartyCliGetInvitedPartyIds(&ids);
    EXPECT_EQ(0u, ids.Count());

    PropContext * context = PropContextCreate(PROP_CONTEXT_BARE);
    PropContext * previous = PropContextGet();
    PropContextSet(context);
    PropSet(PROP_SLOT_PARTY, PartyCliContextCreate());
    partytest::SetOwnParty(4, { 1 });
    PartyCliTeamAgentAdd(5, 50);
    PartyCliPartyLink(PartyCliPartyFind(5), PARTY_LIST_INVITING);
    PartyCliGetContext().m_partyBuilding = PartyCliPartyTake(6);
    PartyCliBattleStore(new PartyBattle { 1, 1, L"", 0, 0, 0 });
    PropContextSet(previous);
    PropContextDestroy(context);
}

// A reset gives back every block but the search board's marks, which the next own entry
// forgets; destroying a filled context gives back every block it took.
TEST(PartyCliContext, ResetKeepsOnlyTheMarksAndDestroyGivesBackEveryBlock) {
    PropContext * context = PropContextCreate(PROP_CONTEXT_BARE);
    PropContext * previous = PropContextGet();
    PropContextSet(context);
    // Once first: the heap's own bookkeeping settles.
    PropSet(PROP_SLOT_PARTY, PartyCliContextCreate());
    Fill();
    PartyCliReset();
    PartyCliContextDestroy(&PartyCliGetContext());
    PropSet(PROP_SLOT_PARTY, nullptr);

    // Other threads of the program may hold a block for a moment: a few tries.
    unsigned before = 0, empty = 0, filled = 0, reset = 1, after = 1;
    for (unsigned attempt = 0; attempt < 3 && (before != after || empty != reset); ++attempt) {
        before = heapblocks::LiveBlocks();
        PropSet(PROP_SLOT_PARTY, PartyCliContextCreate());
        empty = heapblocks::LiveBlocks();
        Fill();
        filled = heapblocks::LiveBlocks();
        PartyCliReset();
        const uint32_t noOwn[] = { 483, 0 };
        PartySearchRecvOwnEntry(noOwn, nullptr);
        reset = heapblocks::LiveBlocks();
        EXPECT_EQ(0u, PartyCliSearchGetOwnEntryId());
        Fill();
        PartyCliContextDestroy(&PartyCliGetContext());
        PropSet(PROP_SLOT_PARTY, nullptr);
        after = heapblocks::LiveBlocks();
    }
    EXPECT_GT(filled, empty + 20) << "the walk sees the records' blocks";
    EXPECT_EQ(empty, reset);
    EXPECT_EQ(before, after);
    PropContextSet(previous);
    PropContextDestroy(context);
}

} // namespace
