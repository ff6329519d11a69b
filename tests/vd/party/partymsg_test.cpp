// The party client's messages handed to its receive procedures and its requests with
// their checks: the records sent, the interface messages posted, the local notices, the
// membership lock, the building of parties, the hostile messages that are logged and
// dropped, and a seeded fuzz of both.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include "base/rtl/prop.h"
#include "engine/text/text.h"
#include "net/msg/msg.h"
#include "partylines.h"
#include "support/death.h"
#include "support/fuzzseed.h"
#include "support/loglines.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charfeed.h"
#include "vd/const/constmission.h"
#include "vd/mission/missiontest.h"
#include "vd/party/partylocal.h"
#include "vd/party/partytest.h"
#include "vd/ui/uimsg.h"

namespace {

using partylines::Lines;
using partylines::Narrow;
using partylines::Take;

// Interface messages as text lines, filled by RecordPost while the fixture's traces are set. Tests
// usually read it through Take, which empties it, so an expectation covers only what was posted
// since the last take or clear.
std::vector<std::string> s_posts;
// The same for requests. Posts and sends are kept apart, so an expectation fixes the order within
// each list but not between the two.
std::vector<std::string> s_sends;

// The message id in hex without a prefix, then count 32-bit words of the payload in decimal: id
// 0x10000112 with the words 5 and 1 gives "10000112 5 1". With a count of 0 the payload is never
// read, so callers may pass null.
std::string Words (uint32_t msg, const void * data, unsigned count) {
    char head[16];
    snprintf(head, sizeof(head), "%x", msg);
    std::string line = head;
    for (unsigned i = 0; i < count; ++i)
        line += " " + std::to_string(((const uint32_t *)data)[i]);
    return line;
}

// An interface message as one line: the id in hex, then its payload (an entry by its id,
// a coded text as "text" or "none").
std::string PostText (uint32_t msg, const void * data) {
    // For payloads that begin with the party id and point at an entry: that first word, then the
    // id the caller reads out of the entry. Henchman 40 added to the own party becomes "10000119 0
    // 40".
    auto entry = [msg, data] (uint32_t id) {
        return Words(msg, data, 1) + " " + std::to_string(id);
    };
    // The cast is made for every message but dereferenced only in the cases whose payload really
    // is an entry; the other cases cast data again to their own type.
    const PartyUiEntry * e = (const PartyUiEntry *)data;
    switch (msg) {
        case PARTY_UI_MSG_JOINED:
        case PARTY_UI_MSG_HENCH_REMOVED:
        case PARTY_UI_MSG_PLAYER_REMOVED:
        case PARTY_UI_MSG_INVITE_REMOVED:
        case PARTY_UI_MSG_EXTRA_MEMBERS:
            return Words(msg, data, 2);
        case PARTY_UI_MSG_WAITING:
        case PARTY_UI_MSG_MODE:
        case PARTY_UI_MSG_HENCH_CLEARED:
        case PARTY_UI_MSG_INVITING_ADDED:
        case PARTY_UI_MSG_INVITED_ADDED:
        case PARTY_UI_MSG_MEMBERSHIP_LOCK:
        case PARTY_UI_MSG_SERVER_STATE:
            return Words(msg, data, 1);
        case PARTY_UI_MSG_HERO_REMOVED:
            // Four words, because a hero's removal is told without an entry to point at: message
            // 456 for agent 41 ends up as "1000011d 0 41 99 2".
            return Words(msg, data, 4);
        case PARTY_UI_MSG_HENCH_ADDED:
            return entry(((const PartyHenchman *)e->entry)->agentId);
        case PARTY_UI_MSG_HERO_ADDED:
            return entry(((const PartyHero *)e->entry)->agentId);
        case PARTY_UI_MSG_PLAYER_ADDED:
        case PARTY_UI_MSG_PLAYER_FLAG0:
        case PARTY_UI_MSG_PLAYER_UNFLAG2:
        case PARTY_UI_MSG_PLAYER_UNFLAG0:
        case PARTY_UI_MSG_PLAYER_FLAG2:
        case PARTY_UI_MSG_PLAYER_READY: {
            const PartyPlayer * player = (const PartyPlayer *)e->entry;
            return entry(player->playerId) + " f" + std::to_string(player->flags);
        }
        // Only the presence of the coded text is recorded. Which text belongs to which code is
        // checked through PartyCliText in NoticeTextsAndTheirParameters, so these lines don't
        // change with the wording.
        case PARTY_UI_MSG_WAIT_ANSWER:
        case PARTY_UI_MSG_NOTICE:
        case PARTY_UI_MSG_START_ANSWER: {
            const PartyUiNotice * n = (const PartyUiNotice *)data;
            return Words(msg, data, 1) + (n->text ? " text" : " none");
        }
        case PARTY_UI_MSG_ENTER_ANSWER: {
            const PartyUiEnterNotice * n = (const PartyUiEnterNotice *)data;
            return Words(msg, data, 2) + (n->text ? " text" : " none");
        }
        case UI_MSG_PARTY_MESSAGE: {
            const UiMsgPartyMessage * n = (const UiMsgPartyMessage *)data;
            return Words(msg, data, 1) + (n->coded ? " text" : " none");
        }
        // The flag is printed before the value, the reverse of their order in message 448: the
        // words 9 and 1 with "Hello" read "1000012b Hello 1 9".
        case PARTY_UI_MSG_SERVER_TEXT: {
            const PartyUiServerText * t = (const PartyUiServerText *)data;
            return Words(msg, nullptr, 0) + " " + Narrow(t->text) + " " + std::to_string(t->flag) + " " +
                   std::to_string(t->value);
        }
        // recordCount counts records of three words, hence the factor 3 below. The bar marks where
        // the values end, so a word that slipped from one list into the other would change the
        // line.
        case PARTY_UI_MSG_FORMATION: {
            const PartyUiFormation * f = (const PartyUiFormation *)data;
            std::string line = Words(msg, nullptr, 0);
            for (unsigned i = 0; i < f->valueCount; ++i)
                line += " " + std::to_string(f->values[i]);
            line += " |";
            for (unsigned i = 0; i < 3 * f->recordCount; ++i)
                line += " " + std::to_string(f->records[i]);
            return line;
        }
        // Here the payload is the text itself, not a structure that points to one.
        case UI_MSG_SERVER_MESSAGE:
            return Words(msg, nullptr, 0) + " " + Narrow((const wchar_t *)data);
        // Any other message is recorded by its id alone, so an unexpected post still breaks a
        // comparison of the whole list.
        default:
            return Words(msg, nullptr, 0);
    }
}

// The line is built during the call, so no pointer into the payload or a party's entry is kept
// after it returns.
void RecordPost (uint32_t msg, const void * data) {
    s_posts.push_back(PostText(msg, data));
}

// A request record as one line: the id and its fields (texts as text, 183's identifier as
// hex bytes).
void RecordSend (unsigned bytes, const void * record) {
    // Each request record starts with its id as a 32-bit word; the id decides how the rest is
    // read.
    const uint32_t * w = (const uint32_t *)record;
    std::string line = std::to_string(w[0]);
    if (w[0] == 168 || w[0] == 177) {
        // In 168 the text follows the id directly; in 177 one more word stands between them. The
        // comparison adds 1 for 177 and so steps over that word, which is not printed.
        line += " " + Narrow((const wchar_t *)(w + 1 + (w[0] == 177)));
    }
    else if (w[0] == 171) {
        // The battle id, then the text. An empty text leaves the space before it, so such a line
        // ends in a blank, as in "171 2 ".
        line += " " + std::to_string(w[1]) + " " + Narrow((const wchar_t *)(w + 2));
    }
    else if (w[0] == 183) {
        // The identifier is read byte by byte in memory order, so a key word 0x04030201 prints as
        // 01020304. The word after it is the request's last field.
        const uint8_t * guid = (const uint8_t *)(w + 1);
        char hex[3];
        line += " ";
        for (unsigned i = 0; i < PARTY_GUID_BYTES; ++i) {
            snprintf(hex, sizeof(hex), "%02x", guid[i]);
            line += hex;
        }
        line += " " + std::to_string(*(const uint32_t *)(guid + PARTY_GUID_BYTES));
    }
    else {
        // bytes covers the whole record with the id, so a record of 12 bytes has the id and two
        // words to print. The words are unsigned: a field of -1 shows as 4294967295.
        for (unsigned i = 1; i < bytes / 4; ++i)
            line += " " + std::to_string(w[i]);
    }
    s_sends.push_back(line);
}

// A server message handed to its receive procedure: the id, then one word per integer
// field; a text field takes the text given (empty by default).
int Server (std::vector<uint32_t> words, const wchar_t text[] = L"") {
    // The row is looked up by id and its procedure called directly, without the wire format. The
    // record is laid out by the row's field list, so a changed field order or count in the table
    // changes what the procedure gets.
    unsigned count;
    const MsgDef * defs = PartyCliRecvDefs(&count);
    for (unsigned i = 0; i < count; ++i) {
        if (defs[i].cmds[0] != words[0])
            continue;
        // MsgDefValidate's result serves as the size of the unpacked record. The vector starts
        // zeroed, and that is what terminates a text copied below with one unit less than its
        // field holds.
        std::vector<uint8_t> record(MsgDefValidate(defs[i].cmds, defs[i].count, MSG_FIELD_LIMIT_LARGE));
        uint8_t * at = record.data();
        memcpy(at, &words[0], 4);
        at += 4;
        unsigned next = 1;
        // Field 0 is the id, already written, so both the fields and the given words are counted
        // from 1.
        for (unsigned f = 1; f < defs[i].count; ++f) {
            const uint32_t cmd = defs[i].cmds[f];
            // A text takes its full declared length in the record, two bytes a unit, however short
            // it is. It uses up none of the given words, so callers list the integers alone,
            // wherever the text stands in the row.
            if (MSG_FIELD_TYPE_GET(cmd) == MSG_FIELD_STRING) {
                wcsncpy((wchar_t *)at, text, MSG_FIELD_COUNT_GET(cmd) - 1);
                at += 2 * MSG_FIELD_COUNT_GET(cmd);
                continue;
            }
            // Words left out are sent as 0 and surplus ones are ignored. The fuzz relies on the
            // latter: it passes six words to every row.
            const uint32_t value = next < words.size() ? words[next] : 0;
            ++next;
            memcpy(at, &value, 4);
            at += 4;
        }
        return defs[i].dispatch(record.data(), nullptr);
    }
    // A wrong id in a test is reported as a failure of that test, which then goes on.
    ADD_FAILURE() << "no receive row " << words[0];
    return 0;
}

// Asked for on each call and not kept, because CFreshContext puts another context in the party
// slot while a fuzz runs.
PartyCliContext & Ctx () {
    return PartyCliGetContext();
}

// OWN and OTHER are party ids, ME and MATE player ids. OWN is not 0 on purpose of the checks:
// single-entry posts about the own party carry 0 in place of its id, and a different number makes
// that visible.
const uint32_t OWN = 5, OTHER = 7, ME = 1, MATE = 2;

// Gives each test an empty party context, a mission context, agent views and both traces, and
// takes them away again. Own builds the party most tests start from, and Logged reads the log
// captured in m_log.
class PartyMsgTest : public ::testing::Test {
protected:
    void SetUp () override {
        // The resets come before the traces are set and the lists cleared, so nothing done here
        // can show up in a test's first expectation.
        PartyCliReset();
        missiontest::ResetContext();
        // 41 is also the agent id of the hero that SingleEntryMessagesChangeTheRecordAndSayWhich
        // adds and removes, whose refresh it looks for.
        partytest::ViewsOnGameMap({ 41 });
        PartyCliSetTraces(RecordPost, RecordSend);
        s_posts.clear();
        s_sends.clear();
        // Drops lines logged during the setup; otherwise Logged or a check for an empty log could
        // meet them.
        m_log.Take();
    }
    void TearDown () override {
        // The traces go first, so the reset after them is not recorded into the static lists.
        PartyCliSetTraces(nullptr, nullptr);
        PartyCliReset();
        AvDestroy();
        // Takes out mission rows a test put in, such as mission 10 of the notice texts, which
        // would otherwise stay for the tests that follow.
        ConstMissionStandInReset();
    }
    // The own party: players 1 and 2, a hero each (31 of 1, 32 of 2), henchman 33.
    void Own (uint32_t leader = 1) {
        // The order matters: 471 opens a record, the adds fill it, 472 stores it under its id, and
        // only then can 439 make it the own party. A 439 for a party not yet stored is logged and
        // dropped.
        Server({ 471, OWN });
        Server({ 464, OWN, ME, 0 });
        Server({ 464, OWN, MATE, 0 });
        Server({ 455, OWN, ME, 31, 3, 0 });
        Server({ 455, OWN, MATE, 32, 4, 0 });
        Server({ 452, OWN, 33, 1, 2 }, L"Hench");
        Server({ 472, OWN });
        Server({ 439, OWN, leader });
        // The posts of the building and joining are dropped, so a test's first expectation starts
        // with its own messages.
        s_posts.clear();
        s_sends.clear();
    }
    // Whether a severity-2 line holding text was logged since the last call.
    bool Logged (const std::wstring & text) {
        // Reading takes the lines, so a second call sees only what was logged after the first.
        // Lines come as the severity, a colon and the text, and only those starting with "2:"
        // count.
        bool found = false;
        for (const std::wstring & line : m_log.Take())
            found = found || (line.compare(0, 2, L"2:") == 0 && line.find(text) != std::wstring::npos);
        return found;
    }

    // Captures the log for the life of one test; the fixture creates it anew for each.
    CLogLines m_log;
};

// Walks both tables and lets MsgDefValidate check each row, its result unused. Requests are held
// to the small field limit, server messages to the large one.
TEST(PartyTable, TwentySevenSendRowsAndFiftyTwoReceiveRows) {
    unsigned count;
    const MsgDef * send = PartyCliSendDefs(&count);
    ASSERT_EQ(27u, count);
    for (unsigned i = 0; i < count; ++i) {
        // Requests run without a gap from 159 to 185.
        EXPECT_EQ(159 + i, send[i].cmds[0]);
        MsgDefValidate(send[i].cmds, send[i].count, MSG_FIELD_LIMIT_SMALL);
    }
    const MsgDef * recv = PartyCliRecvDefs(&count);
    ASSERT_EQ(52u, count);
    for (unsigned i = 0; i < count; ++i) {
        // From row 47 on the id is one higher, which leaves out 486: row 46 is 485, row 47 is 487
        // and the last, row 51, is 491.
        EXPECT_EQ(439 + i + (i >= 47), recv[i].cmds[0]) << "486 is none";
        EXPECT_TRUE(recv[i].dispatch);
        MsgDefValidate(recv[i].cmds, recv[i].count, MSG_FIELD_LIMIT_LARGE);
    }
}

//===========================================================================
// Building and membership
//===========================================================================
TEST_F(PartyMsgTest, AnOwnPartyBuiltThenJoinedAnnouncesItselfOnce) {
    Server({ 471, OWN });
    Server({ 464, OWN, ME, 3 });
    Server({ 464, OWN, MATE, 4 });
    Server({ 455, OWN, ME, 31, 3, 9 });
    Server({ 455, OWN, 8, 34, 5, 0 });                  // owned by no player of the party
    Server({ 452, OWN, 33, 1, 2 }, L"Hench");
    EXPECT_TRUE(Take(&s_posts).empty()) << "adds into the party under construction are silent";
    // A party under construction is not in the table; only 472 makes it findable by id.
    EXPECT_EQ(nullptr, PartyCliPartyFind(OWN));
    Server({ 472, OWN });
    // One refresh of all agents for the finished building. Line by line adds cause none, and the
    // joining below brings the count to 2.
    EXPECT_EQ(1u, partytest::RefreshesSeen().allCalls);
    // The request bits are set by hand to show that joining a party clears them.
    Ctx().m_flags |= PARTY_FLAG_REQUESTS;
    Server({ 439, OWN, 1 });
    EXPECT_EQ((Lines{ "10000112 5 1", "10000120" }), Take(&s_posts));
    EXPECT_EQ(OWN, PartyCliGetPartyId());
    EXPECT_TRUE(PartyCliIsLeader());
    EXPECT_EQ(0u, Ctx().m_flags & PARTY_FLAG_REQUESTS);
    EXPECT_EQ(2u, partytest::RefreshesSeen().allCalls);

    ASSERT_EQ(2u, PartyCliPartyGetPlayerCount(0));
    EXPECT_EQ(PARTY_PLAYER_FLAG_0 | PARTY_PLAYER_FLAG_READY, PartyCliPartyGetPlayer(0, 0)->flags & 3);
    EXPECT_EQ(0u, PartyCliPartyGetPlayer(0, 1)->flags) << "bit 2 of the message's flags is not taken";
    // Members: player 1, its hero, player 2, the henchman; the stray hero is left out.
    const uint32_t members[][2] = { { 0, ME }, { 1, 31 }, { 0, MATE }, { 1, 33 } };
    // Each player is followed by the heroes it owns, and the henchmen come last. Kind 0 holds a
    // player id, kind 1 an agent id. Hero 34 belongs to player 8, who is not in the party, so it
    // gets no place.
    for (unsigned i = 0; i < 4; ++i) {
        const PartyMember * m = PartyCliPartyGetMember(0, i);
        ASSERT_TRUE(m);
        EXPECT_EQ(members[i][0], m->kind);
        EXPECT_EQ(members[i][1], m->id);
    }
    EXPECT_EQ(nullptr, PartyCliPartyGetMember(0, 4));
    EXPECT_EQ(nullptr, PartyCliPartyFindMemberByAgent(0, 34));

    // A leader flag of 0 posts the joining alone.
    Server({ 439, 0, 0 });
    EXPECT_EQ((Lines{ "10000112 0 0" }), Take(&s_posts));
    EXPECT_FALSE(PartyCliIsLeader());
}

// The own party is named once by 0 and then by its id; both reach the same record, and the posts
// say 0 either way.
TEST_F(PartyMsgTest, SingleEntryMessagesChangeTheRecordAndSayWhich) {
    Own();
    Server({ 452, 0, 40, 7, 8 }, L"Second");
    Server({ 452, 0, 40, 7, 8 }, L"Again");             // already there: nothing
    Server({ 455, OWN, MATE, 41, 2, 5 });
    // Player 3's flags through the steps: the add takes only the low two bits of 7 and gives 3,
    // 466 sets the bit of value 4 for 7, 465 clears it again for 3, and 470 with 0 takes the ready
    // bit away, leaving 1.
    Server({ 464, OWN, 3, 7 });
    Server({ 466, OWN, 3 });
    // For player 2, 467 sets bit 0 and 468 clears it, seen as f1 and then f0 in the posts.
    Server({ 467, OWN, MATE });
    Server({ 468, OWN, MATE });
    Server({ 465, OWN, 3 });
    Server({ 470, OWN, 3, 0 });
    Server({ 453, OWN, 40 });
    Server({ 456, OWN, 99, 41 });
    Server({ 456, OWN, 99, 41 });                       // gone: only the refresh
    Server({ 479, OWN, 4 });
    Server({ 469, OWN, 3 });
    Server({ 454, OWN });
    EXPECT_EQ((Lines{ "10000119 0 40", "1000011c 0 41", "10000121 0 3 f3", "10000125 0 3 f7", "10000122 0 2 f1",
                      "10000124 0 2 f0", "10000123 0 3 f3", "10000127 0 3 f1", "1000011a 0 40", "1000011d 0 41 99 2",
                      "10000130 0 4", "10000126 0 3", "1000011b 0" }),
              Take(&s_posts));
    // Extra members are a number kept beside the lists: 4 here, while the player count below stays
    // 2.
    EXPECT_EQ(4u, PartyCliPartyGetExtraMembers(0));
    EXPECT_EQ(0u, PartyCliPartyGetHenchmanCount(0));
    EXPECT_EQ(2u, PartyCliPartyGetPlayerCount(0));
    // The last refresh that named an agent was for hero 41; the messages after its removal named
    // none.
    EXPECT_EQ(41u, partytest::RefreshesSeen().lastAgent);
    // Another party's messages name it by its id; for an absent one 452-456, 468, 469 and
    // 479 do nothing, and say nothing.
    Server({ 471, OTHER });
    // A party built with no entries is valid and can be filled afterwards, each add now posting
    // with the party's own id.
    Server({ 472, OTHER });
    Server({ 464, OTHER, 9, 0 });
    EXPECT_EQ((Lines{ "10000121 7 9 f0" }), Take(&s_posts));
    // The silence is particular to these ids: 464, 466 and 470 for the unknown party 30 are logged
    // as errors in MessagesThatBreakTheProtocolAreLoggedAndDropped.
    for (uint32_t id : { 452u, 453u, 454u, 455u, 456u, 468u, 469u, 479u })
        Server({ id, 30, 1, 1 });
    EXPECT_TRUE(Take(&s_posts).empty());
    EXPECT_TRUE(m_log.Take().empty());
}

// A server that keeps adding is not describing a party: each list of a party stops at 64
// entries, the rest logged and dropped, and the member list still builds from them.
TEST_F(PartyMsgTest, EachListOfAPartyStopsAtSixtyFourEntries) {
    Own();                                              // 2 players, 2 heroes, a henchman
    // The three id ranges start at 100, 200 and 300 and don't overlap, so every refusal comes from
    // the limit and none from a duplicate. All heroes go to ME, a member, so each has a place in
    // the member list.
    for (uint32_t i = 0; i < 70; ++i) {
        Server({ 464, OWN, 100 + i, 0 });
        Server({ 455, OWN, ME, 200 + i, 1, 0 });
        Server({ 452, OWN, 300 + i, 0, 0 }, L"H");
    }
    EXPECT_EQ(64u, PartyCliPartyGetPlayerCount(0));
    EXPECT_EQ(64u, PartyCliPartyGetHeroCount(0));
    EXPECT_EQ(64u, PartyCliPartyGetHenchmanCount(0));
    EXPECT_TRUE(Logged(L"64 entries"));
    // The party already had 2 players, 2 heroes and 1 henchman, which leaves room for 62, 62 and
    // 63: 187 posts from 210 messages.
    EXPECT_EQ(62u + 62 + 63, Take(&s_posts).size()) << "one post for each entry added";
    // Three full lists make 192 members, so 191 is the last index.
    EXPECT_TRUE(PartyCliPartyGetMember(0, 191));
    EXPECT_EQ(nullptr, PartyCliPartyGetMember(0, 192));
}

// A finished party copied over one that exists keeps what the building does not carry.
TEST_F(PartyMsgTest, RebuildingAPartyKeepsItsTeamAgentsExtraMembersAndLink) {
    Own();
    Server({ 471, OTHER });
    Server({ 464, OTHER, 20, 0 });
    Server({ 472, OTHER });
    // These three give the party what no building sequence contains: its place in the invited
    // list, its extra members and a team agent.
    Server({ 457, OTHER });
    Server({ 479, OTHER, 2 });
    PartyCliTeamAgentAdd(OTHER, 77);
    // The member is looked up before the rebuild, so the lookups afterwards would meet a stale
    // member list if 472 did not renew it.
    ASSERT_TRUE(PartyCliPartyFindMemberByPlayer(OTHER, 20));
    s_posts.clear();

    Server({ 471, OTHER });
    Server({ 464, OTHER, 21, 0 });
    Server({ 452, OTHER, 60, 0, 0 }, L"H");
    Server({ 472, OTHER });
    EXPECT_TRUE(Take(&s_posts).empty());
    EXPECT_EQ(nullptr, PartyCliPartyFindMemberByPlayer(OTHER, 20)) << "the member list is rebuilt";
    EXPECT_TRUE(PartyCliPartyFindMemberByPlayer(OTHER, 21));
    EXPECT_TRUE(PartyCliPartyFindMemberByAgent(OTHER, 60));
    EXPECT_TRUE(PartyCliPartyFindMemberByAgent(OTHER, 77)) << "team agent kept";
    EXPECT_EQ(2u, PartyCliPartyGetExtraMembers(OTHER));
    TArray<uint32_t> invited;
    PartyCliGetInvitedPartyIds(&invited);
    ASSERT_EQ(1u, invited.Count());
    EXPECT_EQ(OTHER, invited[0]);
    // Still 1: copying over the stored party neither drops its link nor counts it a second time.
    EXPECT_EQ(1u, Ctx().m_invitedCount);
}

// Id 0 names the own party in a building sequence as in every other message: the finished
// record is copied over it, and without an own party it has nowhere to go.
TEST_F(PartyMsgTest, APartyBuiltUnderIdZeroIsTheOwnParty) {
    // Without an own party, 472 logs the id and discards the finished record; neither the building
    // slot nor the table may keep it.
    Server({ 471, 0 });
    Server({ 464, 0, ME, 0 });
    Server({ 472, 0 });
    EXPECT_TRUE(Logged(L"party id 0"));
    EXPECT_EQ(nullptr, Ctx().m_partyBuilding);
    EXPECT_EQ(0u, Ctx().m_parties.Count());
    EXPECT_EQ(0u, PartyCliPartyGetPlayerCount(0));

    Own();
    Server({ 471, 0 });
    Server({ 464, 0, 9, 1 });
    Server({ 455, 0, 9, 40, 2, 0 });
    EXPECT_EQ(2u, PartyCliPartyGetPlayerCount(0)) << "the adds went to the record under construction";
    Server({ 472, 0 });
    EXPECT_TRUE(Take(&s_posts).empty());
    EXPECT_EQ(OWN, PartyCliGetPartyId());
    // The new record replaces the old one instead of joining it: player 9 alone is left, and
    // henchman 33 is gone.
    ASSERT_EQ(1u, PartyCliPartyGetPlayerCount(OWN));
    EXPECT_EQ(9u, PartyCliPartyGetPlayer(0, 0)->playerId);
    EXPECT_EQ(0u, PartyCliPartyGetHenchmanCount(0));
    EXPECT_TRUE(PartyCliPartyFindMemberByAgent(0, 40));
    // The table is indexed by party id and its count is one past the highest id used, so party 5
    // alone makes it 6.
    EXPECT_EQ(OWN + 1, Ctx().m_parties.Count()) << "nothing stored under 0";
}

// The order goes from the highest value down and stores positions in the player list, not player
// ids. A removal that moves a player therefore has to correct the order too, or an entry would
// point at the wrong player or past the end.
TEST_F(PartyMsgTest, RemovingAPlayerDropsItsPlaceInTheValueOrderAndANewPartyClearsIt) {
    Own();
    Server({ 464, OWN, 3, 0 });
    // ME gets 10 and player 3 gets 30, while MATE has no value and is not in the order. Player 3
    // therefore comes first, ME second.
    PartyCliPlayerSetValue(ME, 10);
    PartyCliPlayerSetValue(3, 30);
    ASSERT_EQ(3u, PartyCliGetOrderedPlayer(0)->playerId);
    Server({ 469, OWN, MATE });                         // position 1: player 3 moves to it
    ASSERT_TRUE(PartyCliGetOrderedPlayer(0));
    EXPECT_EQ(3u, PartyCliGetOrderedPlayer(0)->playerId);
    EXPECT_EQ(ME, PartyCliGetOrderedPlayer(1)->playerId);
    // Removing ME from position 0 moves player 3 once more, from 1 to 0; its entry has to follow,
    // and ME's own has to go.
    Server({ 469, OWN, ME });
    EXPECT_EQ(3u, PartyCliGetOrderedPlayer(0)->playerId);
    EXPECT_EQ(nullptr, PartyCliGetOrderedPlayer(1));

    Server({ 439, OWN, 1 });
    EXPECT_EQ(nullptr, PartyCliGetOrderedPlayer(0)) << "439 clears the order";
    // The value is set again first, because 439 has just emptied the order and 472 would otherwise
    // have nothing to clear.
    PartyCliPlayerSetValue(3, 30);
    Server({ 471, OWN });
    Server({ 464, OWN, 3, 0 });
    Server({ 472, OWN });
    EXPECT_EQ(nullptr, PartyCliGetOrderedPlayer(0)) << "472 over the own party clears it";
}

// 457 puts a party in the invited list and 458 in the inviting one. 459 and 462 take it out of the
// first, 460 and 461 out of the second. A party sits in one list at most.
TEST_F(PartyMsgTest, InvitationsMoveBetweenTheLists) {
    Own();
    for (uint32_t id : { 10u, 11u }) {
        Server({ 471, id });
        Server({ 472, id });
    }
    Server({ 457, 10 });
    Server({ 458, 11 });
    EXPECT_EQ((Lines{ "1000011f 10", "1000011e 11" }), Take(&s_posts));
    TArray<uint32_t> ids;
    PartyCliGetInvitingPartyIds(&ids);
    ASSERT_EQ(1u, ids.Count());
    EXPECT_EQ(11u, ids[0]);

    // All four removals post the same message and differ in the second word: 460 gives 0, 459
    // gives 1, 461 gives 2 and 462 gives 3. Each needs the party linked, so 457 and 458 link both
    // again in between.
    Server({ 460, 11 });
    Server({ 459, 10 });
    Server({ 457, 10 });
    Server({ 462, 10 });
    Server({ 458, 11 });
    Server({ 461, 11 });
    EXPECT_EQ((Lines{ "1000012f 11 0", "1000012f 10 1", "1000011f 10", "1000012f 10 3", "1000011e 11",
                      "1000012f 11 2" }),
              Take(&s_posts));
    EXPECT_EQ(0u, Ctx().m_invitedCount + Ctx().m_invitingCount);
}

//===========================================================================
// The membership lock, the server state and the answers
//===========================================================================
TEST_F(PartyMsgTest, WaitingLocksMembershipAndEndingItReleasesTheLockAndTheBattles) {
    // The lock is counted. The first 446 takes it and posts 0x10000128 with 1; the second only
    // raises the count to 2. Going down, the 0 is posted by the 447 that brings the count back to
    // nothing.
    Own();
    Server({ 440, 3, 1, 10, 11, 0 }, L"B");
    Ctx().m_flags |= PARTY_FLAG_PENDING;
    Server({ 446 });
    Server({ 446 });
    EXPECT_EQ((Lines{ "10000114", "10000128 1", "10000116 1", "10000116 1" }), Take(&s_posts));
    EXPECT_EQ(2u, Ctx().m_membershipLockRefCount);
    EXPECT_TRUE(PartyCliTestClientBit6());
    EXPECT_EQ(0u, Ctx().m_flags & PARTY_FLAG_PENDING);

    // The first 447 already drops the battles, though the membership stays locked by the second
    // 446.
    Server({ 447 });
    EXPECT_TRUE(PartyCliIsMembershipLocked());
    EXPECT_EQ(nullptr, PartyCliBattleGet(3));
    Server({ 447 });
    EXPECT_EQ((Lines{ "10000114", "10000116 0", "10000114", "10000116 0", "10000128 0" }), Take(&s_posts));
    EXPECT_FALSE(PartyCliIsMembershipLocked());
    EXPECT_FALSE(PartyCliTestClientBit6());

    // A third end releases a lock no one holds: logged, dropped.
    Ctx().m_flags |= PARTY_FLAG_WAITING;
    Server({ 447 });
    EXPECT_TRUE(Logged(L"447"));
    EXPECT_TRUE(Take(&s_posts).empty());
    EXPECT_TRUE(PartyCliTestClientBit6());
}

// The words of 478 are the state and whether a server text comes with it. A change from zero to
// non-zero takes the membership lock, a change back to zero releases it.
TEST_F(PartyMsgTest, TheServerStateLocksMembershipOnTheWayUpAndReleasesItOnTheWayDown) {
    Own();
    Ctx().m_flags |= PARTY_FLAG_START_PENDING | PARTY_FLAG_ENTER_PENDING;
    Server({ 478, 2, 1 }, L"Go");
    // State 2 is posted as 1: the interface learns whether there is a state, not which one.
    EXPECT_EQ((Lines{ "10000128 1", "1000012e 1", "1000012b Go 1 0" }), Take(&s_posts));
    EXPECT_TRUE(PartyCliIsMembershipLocked());
    EXPECT_TRUE(PartyCliIsServerLocked());
    EXPECT_EQ(PARTY_FLAG_SERVER_MESSAGE, Ctx().m_flags & (PARTY_FLAG_REQUESTS | PARTY_FLAG_SERVER_MESSAGE));

    // Unchanged or between non-zero states: the bits only.
    Ctx().m_flags |= PARTY_FLAG_START_PENDING;
    Server({ 478, 2, 0 });
    Server({ 478, 3, 1 });
    EXPECT_TRUE(Take(&s_posts).empty());
    EXPECT_EQ(PARTY_FLAG_SERVER_MESSAGE, Ctx().m_flags & (PARTY_FLAG_REQUESTS | PARTY_FLAG_SERVER_MESSAGE));
    EXPECT_TRUE(PartyCliTestServerState3());

    // At state 0 the text flag has no effect: no text is posted and the server message bit is
    // cleared, although the last word is 1.
    Server({ 478, 0, 1 });
    EXPECT_EQ((Lines{ "1000012e 0", "10000128 0" }), Take(&s_posts));
    EXPECT_FALSE(PartyCliIsMembershipLocked());
    EXPECT_EQ(0u, Ctx().m_flags & PARTY_FLAG_SERVER_MESSAGE);
}

// The lock taken by 478 released early by a 446/447 pair and one more 447: the way down
// then finds no lock to release. It still ends the server state and its pending
// requests, so that entering is asked of the server again; only the release is skipped.
TEST_F(PartyMsgTest, TheServerStateEndsEvenWhenItsLockWasReleasedEarly) {
    Own();
    Server({ 478, 1, 0 });
    Server({ 447 });
    EXPECT_FALSE(PartyCliIsMembershipLocked());
    Ctx().m_flags |= PARTY_FLAG_START_PENDING | PARTY_FLAG_ENTER_PENDING;
    // Drops the posts of the 478 and 447 above, so that what follows is the way down alone.
    s_posts.clear();
    Server({ 478, 0, 0 });
    EXPECT_TRUE(Logged(L"478"));
    EXPECT_EQ((Lines{ "1000012e 0" }), Take(&s_posts)) << "the state posted, no lock released";
    EXPECT_FALSE(PartyCliIsServerLocked());
    EXPECT_EQ(0u, Ctx().m_serverState);
    EXPECT_EQ(0u, Ctx().m_flags & PARTY_FLAG_REQUESTS);
    EXPECT_FALSE(PartyCliIsMembershipLocked());
    Ctx().m_flags |= PARTY_FLAG_LEADER;
    EXPECT_EQ(80u, PartyCliEnter(6)) << "entering goes to the server again";
    EXPECT_EQ((Lines{ "172 6" }), Take(&s_sends));
}

// Each answer clears its own bit: 445 the wait request, 475 the start and 488 the entry. The bits
// still set are checked after each one, so an answer clearing a neighbour's bit would show.
TEST_F(PartyMsgTest, AnswersClearTheirPendingBitsAndPostTheirNotices) {
    Own();
    Ctx().m_flags |= PARTY_FLAG_REQUESTS;
    Server({ 445, 3 });
    EXPECT_EQ(PARTY_FLAG_START_PENDING | PARTY_FLAG_ENTER_PENDING, Ctx().m_flags & PARTY_FLAG_REQUESTS);
    Server({ 475, 2 });
    EXPECT_EQ(PARTY_FLAG_ENTER_PENDING, Ctx().m_flags & PARTY_FLAG_REQUESTS);
    Server({ 488, 4 });
    EXPECT_EQ(0u, Ctx().m_flags & PARTY_FLAG_REQUESTS);
    Server({ 489 }, L"Full");
    Server({ 490, 7 });
    Server({ 491, 0 });
    Server({ 449, 2 });
    Server({ 448, 9, 1 }, L"Hello");
    Server({ 473 }, L"Notice");
    // In the entry answers the 8 stands where no battle text applies, one past the last index
    // PartyCliBattleText knows. 489 and 490 carry 80 as the code, and 490 puts its own 7 in the
    // second word.
    EXPECT_EQ((Lines{ "10000115 3 text", "1000012a 2 text", "10000138 4 8 text", "10000138 80 8 text",
                      "10000138 80 7 text", "1000013c 0 text", "10000117 2 text", "1000012b Hello 1 9",
                      "100000a8 Notice" }),
              Take(&s_posts));
    EXPECT_EQ(PARTY_FLAG_SERVER_MESSAGE, Ctx().m_flags & PARTY_FLAG_SERVER_MESSAGE);
}

TEST_F(PartyMsgTest, FlagsModeOptionsAndTheFormation) {
    Own();
    Server({ 451, 1 });
    Server({ 474 });
    Server({ 477 });
    Server({ 463, 0 });
    Server({ 450, 1 });
    EXPECT_EQ((Lines{ "10000118 1", "10000129", "1000012d", "10000120" }), Take(&s_posts));
    EXPECT_TRUE(PartyCliGetMode());
    EXPECT_TRUE(PartyCliTestClientBit8());
    EXPECT_FALSE(PartyCliIsLeader());
    EXPECT_TRUE(PartyCliTestServerState3());

    // The formation is asked for once; after it came, the request answers at once.
    PartyCliRequestFormation();
    EXPECT_EQ((Lines{ "161" }), Take(&s_sends));
    // 476 on the wire, written here field by field: a u16 count of u16 values, then a
    // one-byte count of three-word records.
    charfeed::Bytes wire;
    // Writes the lowest bytes of the value, low byte first: put(476, 2) gives DC 01. The message
    // goes over the wire here because Server writes one word for each field and cannot fill these
    // counted lists.
    auto put = [&wire] (uint32_t value, unsigned bytes) {
        for (unsigned i = 0; i < bytes; ++i)
            wire.push_back((uint8_t)(value >> 8 * i));
    };
    put(476, 2);
    put(3, 2);
    for (uint32_t value : { 1u, 2u, 3u })
        put(value, 2);
    put(2, 1);
    for (uint32_t word : { 10u, 11u, 12u, 20u, 21u, 22u })
        put(word, 4);
    // The message layer must know the rows before bytes are fed to it. The inner block ends the
    // feed's life before they are unregistered.
    missiontest::RegisterGameRows();
    {
        charfeed::CFeed feed;
        EXPECT_EQ(1, feed.Feed(wire));
    }
    missiontest::UnregisterGameRows();
    EXPECT_EQ((Lines{ "1000012c 1 2 3 | 10 11 12 20 21 22" }), Take(&s_posts));
    // The formation has been kept from the message, so this call sends nothing and posts the same
    // line again.
    PartyCliRequestFormation();
    EXPECT_TRUE(Take(&s_sends).empty());
    EXPECT_EQ((Lines{ "1000012c 1 2 3 | 10 11 12 20 21 22" }), Take(&s_posts));
}

//===========================================================================
// Requests and their checks
//===========================================================================
// Gate A over the leader, waiting and pending bits: 80 sends.
TEST_F(PartyMsgTest, WaitRequestsAreCheckedForLeaderWaitingAndPending) {
    // The codes show the order of the checks: a pending request first (2), then the waiting state
    // (42), then the lead (55). Someone who neither leads nor waits gets 42 for a cancel, not 55.
    const struct {
        bool     leader, waiting;
        uint32_t pending;
        uint32_t wait, cancel;          // the codes of 159 and 160
    } cases[] = {
        { true, false, 0, 80, 42 },
        { true, true, 0, 42, 80 },
        { false, false, 0, 55, 42 },
        { false, true, 0, 42, 55 },
        { true, false, PARTY_FLAG_PENDING, 2, 2 },
        { true, true, PARTY_FLAG_START_PENDING, 2, 2 },
        { false, false, PARTY_FLAG_ENTER_PENDING, 2, 2 },
    };
    Own();
    for (const auto & c : cases) {
        for (unsigned cancel = 0; cancel < 2; ++cancel) {
            // The flags are assigned whole, not added to, so a pending bit set by the round before
            // cannot decide this one.
            Ctx().m_flags = (c.leader ? PARTY_FLAG_LEADER : 0) | (c.waiting ? PARTY_FLAG_WAITING : 0) | c.pending;
            const uint32_t code = cancel ? PartyCliCancelWait() : PartyCliRequestWait();
            const uint32_t expected = cancel ? c.cancel : c.wait;
            EXPECT_EQ(expected, code) << c.leader << c.waiting << c.pending << cancel;
            if (expected == 80) {
                EXPECT_EQ((Lines{ cancel ? "160" : "159" }), Take(&s_sends));
                EXPECT_TRUE(Take(&s_posts).empty());
                // A request sent posts nothing; its pending bit is what refuses the next one until
                // the server answers.
                EXPECT_TRUE(Ctx().m_flags & PARTY_FLAG_PENDING);
            }
            else {
                EXPECT_TRUE(Take(&s_sends).empty());
                EXPECT_EQ((Lines{ "10000117 " + std::to_string(expected) + " text" }), Take(&s_posts));
                EXPECT_EQ(c.pending, Ctx().m_flags & PARTY_FLAG_REQUESTS) << "a refusal sets no bit";
            }
        }
    }
}

// Gates B, C and D: the start needs no pending start or entry; joining a battle needs a
// known battle, the waiting state without a server state and the lead; entering needs no
// server state and the lead. Refused entries clear the enter bit and post 0x10000138.
TEST_F(PartyMsgTest, StartJoinAndEnterAreCheckedOverTheirFlags) {
    Own();
    Server({ 440, 3, 1, 0, 0, 0 }, L"Arena");
    s_posts.clear();
    const uint32_t L = PARTY_FLAG_LEADER, W = PARTY_FLAG_WAITING, P = PARTY_FLAG_PENDING,
                   S = PARTY_FLAG_START_PENDING, E = PARTY_FLAG_ENTER_PENDING;
    // Starting asks neither for the lead nor for a free wait request, and a pending start or entry
    // gives 42. For joining and entering, any pending bit gives 2.
    const struct {
        int      request;               // 0 start, 1 join battle 3, 2 join battle 4, 3 enter, 4 enter map
        uint32_t flags, serverState;
        uint32_t code;
        const char * sent;
    } cases[] = {
        { 0, 0, 0, 80, "170" },
        { 0, P, 0, 80, "170" },
        { 0, S, 0, 42, nullptr },
        { 0, E, 0, 42, nullptr },
        { 1, L | W, 0, 80, "171 3 hi" },
        { 2, L | W, 0, 42, nullptr },   // no such battle
        { 1, W, 0, 55, nullptr },
        { 1, L, 0, 42, nullptr },       // not waiting
        { 1, L | W, 2, 42, nullptr },
        { 1, L | W | P, 0, 2, nullptr },
        { 3, L, 0, 80, "172 6" },
        { 3, 0, 0, 55, nullptr },
        { 3, L, 1, 42, nullptr },
        { 3, L | E, 0, 2, nullptr },
        { 4, L, 0, 80, "173 12 6 2" },
        { 4, L | S, 0, 2, nullptr },
    };
    for (const auto & c : cases) {
        // Flags and server state are written directly for each case. No 478 is involved, so no
        // membership lock is taken.
        Ctx().m_flags = c.flags;
        Ctx().m_serverState = c.serverState;
        uint32_t code = 0;
        switch (c.request) {
            case 0: code = PartyCliRequestStart(); break;
            case 1: code = PartyCliJoinBattle(3, L"hi"); break;
            case 2: code = PartyCliJoinBattle(4, L"hi"); break;
            case 3: code = PartyCliEnter(6); break;
            case 4: code = PartyCliEnterMap(12, 6, 2); break;
        }
        const std::string what = std::to_string(c.request) + " flags " + std::to_string(c.flags);
        EXPECT_EQ(c.code, code) << what;
        // Joining a battle and both ways of entering share the entry bit; only the start uses its
        // own.
        const uint32_t bit = c.request ? E : S;
        if (c.sent) {
            EXPECT_EQ((Lines{ c.sent }), Take(&s_sends)) << what;
            EXPECT_TRUE(s_posts.empty()) << what;
            EXPECT_TRUE(Ctx().m_flags & bit) << what;
        }
        else {
            EXPECT_TRUE(Take(&s_sends).empty()) << what;
            // A refused start goes out as the general notice 0x10000117. The others use the entry
            // answer, with 8 in the place of a battle text.
            const std::string posted = c.request ? "10000138 " + std::to_string(c.code) + " 8 text"
                                                 : "10000117 42 text";
            EXPECT_EQ((Lines{ posted }), s_posts) << what;
            if (c.request) {
                // This holds even where the bit caused the refusal: entering with the entry bit
                // set returns 2 and leaves it clear, so a later try is not refused for it.
                EXPECT_EQ(0u, Ctx().m_flags & E) << what;
            }
        }
        s_posts.clear();
    }
    Ctx().m_serverState = 0;
}

// The start bit set by the first call refuses the second with 42. The server's answer 475 clears
// it, so the third is sent again.
TEST_F(PartyMsgTest, StartPressedTwiceSendsOnce) {
    Own();
    EXPECT_EQ(80u, PartyCliRequestStart());
    EXPECT_EQ(42u, PartyCliRequestStart());
    EXPECT_EQ((Lines{ "170" }), Take(&s_sends));
    EXPECT_EQ((Lines{ "10000117 42 text" }), Take(&s_posts));
    Server({ 475, 10 });
    EXPECT_EQ(80u, PartyCliRequestStart());
}

TEST_F(PartyMsgTest, LeaderRequestsLeavingReadinessAndRedirect) {
    Own();
    for (uint32_t id : { 10u, 11u }) {
        Server({ 471, id });
        Server({ 472, id });
    }
    // Party 10 goes to the inviting list, to be accepted and declined, and party 11 to the invited
    // list, whose invitation is cancelled.
    Server({ 458, 10 });
    Server({ 457, 11 });
    PartyCliAcceptParty(10);
    // Declining straight after accepting still sends: a request does not settle the invitation on
    // the client's side.
    PartyCliDeclineParty(10);
    PartyCliCancelInvite(11);
    PartyCliInviteAgent(70);
    PartyCliInvitePlayer(71);
    // The name is cut to 19 units, which with the terminator fill a field of 20.
    PartyCliInviteName(L"A name far longer than twenty units");
    PartyCliKickHenchman(33);
    PartyCliKickPlayer(MATE);
    PartyCliSetMode(1);
    PartyCliSetReady(1);
    PartyCliLeave();
    EXPECT_EQ((Lines{ "163 10", "165 10", "164 11", "166 70", "167 71", "168 A name far longer t", "175 33",
                      "176 2", "162 1", "182 1", "169" }),
              Take(&s_sends));
    // The mode reads as set right after PartyCliSetMode(1), with no server message in between.
    EXPECT_TRUE(PartyCliGetMode());

    // A player who does not lead sends none of the leader's requests.
    Server({ 463, 0 });
    PartyCliAcceptParty(10);
    PartyCliInviteName(L"X");
    PartyCliKickPlayer(MATE);
    EXPECT_TRUE(Take(&s_sends).empty());

    // Redirect: only for the leader with the redirect flag, nothing pending, no state.
    EXPECT_FALSE(PartyCliRedirect());
    Server({ 463, 1 });
    EXPECT_FALSE(PartyCliRedirect());
    Server({ 477 });
    EXPECT_TRUE(PartyCliRedirect());
    EXPECT_FALSE(PartyCliRedirect()) << "the entry is pending";
    EXPECT_EQ((Lines{ "174" }), Take(&s_sends));

    // Alone (one player, no heroes or henchmen) there is nothing to leave.
    Server({ 471, OWN });
    Server({ 464, OWN, ME, 0 });
    Server({ 472, OWN });
    PartyCliLeave();
    EXPECT_TRUE(Take(&s_sends).empty());
}

// The interface asks for the lead's requests only with a party: without one, the caller is wrong.
TEST_F(PartyMsgTest, ALeaderRequestWithoutAPartyIsACallerError) {
    // Own is not called, so there is no own party. The death test runs the call in a child
    // process, which must exit with code 1 and print the failed condition. Server messages that
    // make no sense are logged and dropped instead.
    EXPECT_EXIT(PartyCliInvitePlayer(3), ::testing::ExitedWithCode(1), death::Prints("m_partyClient"));
}

TEST_F(PartyMsgTest, JoiningByTournamentTakesTheFirstVisibleBattleOfIt) {
    Own();
    Server({ 440, 2, 1, 0, 0, 0 });
    Server({ 440, 5, 1, 0, 0, 0 });
    // Set by hand, since a battle can be joined only while waiting; the lead comes from Own.
    Ctx().m_flags |= PARTY_FLAG_WAITING;
    // A search that finds nothing yields battle 0, which is not known here, so the ordinary check
    // of PartyCliJoinBattle refuses it with 42.
    EXPECT_EQ(42u, PartyCliJoinBattleByTournament(9)) << "no battle of that tournament: battle 0";
    EXPECT_TRUE(Take(&s_sends).empty());
    // Battles 2 and 5 both match; the lower one is taken, and the empty text leaves the blank at
    // the end of the line.
    EXPECT_EQ(80u, PartyCliJoinBattleByTournament(0));
    EXPECT_EQ((Lines{ "171 2 " }), Take(&s_sends));
}

TEST_F(PartyMsgTest, TransfersGoWithTheirFields) {
    // Chosen so that the bytes in memory count from 01 to 10 in hex; a word or byte out of place
    // would show in the sent line.
    const uint32_t key[4] = { 0x04030201, 0x08070605, 0x0C0B0A09, 0x100F0E0D };
    PartyCliTransferGuid(key, 1);
    PartyCliTransferMap(120, -1, 3, 2, 1);
    PartyCliTransferKind(0);
    EXPECT_EQ((Lines{ "183 0102030405060708090a0b0c0d0e0f10 1", "184 120 4294967295 3 2 1", "185 0" }),
              Take(&s_sends));
}

TEST_F(PartyMsgTest, NoticeTextsAndTheirParameters) {
    // Mission 10 is given levels 3 to 20 and a party size of 4 to 8, four different numbers, so a
    // text that took the wrong field would not match.
    ConstMissionClientData row = ConstMissionEmptyRow();
    row.minLevel = 3;
    row.maxLevel = 20;
    row.minPartySize = 4;
    row.maxPartySize = 8;
    ConstMissionStandIn(10, row);
    missiontest::Context().mapId = 10;
    const std::wstring fallback = TextFromId(2599);
    EXPECT_EQ(fallback, PartyCliText(2)) << "no text of its own";
    EXPECT_EQ(fallback, PartyCliText(40));
    EXPECT_EQ(std::wstring(TextFromId(59896)), PartyCliText(0));
    // The parameters of TextEncode are pairs of a number and its value, closed by 0: parameter 1
    // is the lowest level, 3, and parameter 2 the highest, 20. Code 68 below takes the smallest
    // party size alone.
    EXPECT_EQ(std::wstring(TextEncode(2601, 1, 3, 2, 20, 0)), PartyCliText(46));
    EXPECT_EQ(std::wstring(TextEncode(2602, 1, 3, 2, 20, 0)), PartyCliText(47));
    EXPECT_EQ(std::wstring(TextEncode(57809, 1, 4, 0)), PartyCliText(68));
    const std::wstring nested = TextFromId(82779);
    // Parameter 10 takes a coded text instead of a number, so one text is nested in the other.
    EXPECT_EQ(std::wstring(TextEncode(82876, 10, nested.c_str(), 0)), PartyCliText(70));
    EXPECT_EQ(std::wstring(TextFromId(89156)), PartyCliText(79));
    // 80 is the code of a request that was sent, so it has no notice; 79 is the last that has one.
    // This is why 445 and 475 with 80 are dropped as errors.
    EXPECT_EQ(nullptr, PartyCliText(80));
    EXPECT_EQ(std::wstring(TextFromId(51804)), PartyCliBattleText(7));
    EXPECT_EQ(nullptr, PartyCliBattleText(8));
    // Without a map the numbers are 0.
    missiontest::Context().mapId = MISSIONS;
    EXPECT_EQ(std::wstring(TextEncode(2601, 1, 0, 2, 0, 0)), PartyCliText(46));
}

//===========================================================================
// Hostile messages: logged at severity 2, dropped whole, the state unchanged
//===========================================================================
TEST_F(PartyMsgTest, MessagesThatBreakTheProtocolAreLoggedAndDropped) {
    Own();
    // Party 10 is placed in the invited list for the cases below that link a party twice or remove
    // it from the list it is not in.
    Server({ 471, 10 });
    Server({ 472, 10 });
    Server({ 457, 10 });
    s_posts.clear();
    // Each case is one message and the text its log line must contain, which is the message's own
    // id.
    const struct {
        std::vector<uint32_t> words;
        const wchar_t *       logged;
    } cases[] = {
        { { 439, 30, 1 }, L"439" },             // unknown party
        { { 464, 30, 9, 0 }, L"464" },
        { { 464, OWN, ME, 0 }, L"464" },        // the player twice
        { { 455, OWN, ME, 31, 1, 0 }, L"455" }, // the hero twice
        { { 465, OWN, 9 }, L"465" },            // unknown player
        { { 466, 30, ME }, L"466" },
        { { 467, OWN, 9 }, L"467" },
        { { 468, OWN, 9 }, L"468" },
        { { 469, OWN, 9 }, L"469" },
        { { 470, 30, ME, 1 }, L"470" },
        { { 472, OWN }, L"472" },               // nothing under construction
        { { 444, 9 }, L"444" },                 // beyond the battles
        { { 445, 80 }, L"445" },                // no notice of that code
        { { 449, 200 }, L"449" },
        { { 475, 80 }, L"475" },
        { { 488, 99 }, L"488" },
        { { 490, 8 }, L"490" },
        { { 491, 255 }, L"491" },
        { { 457, 10 }, L"457" },                // linked already
        { { 458, 10 }, L"458" },
        { { 460, 10 }, L"460" },                // in the other list
        { { 461, 10 }, L"461" },
        { { 459, 30 }, L"459" },                // unknown
        { { 447 }, L"447" },                    // a lock no one holds
    };
    // All three request bits are set so that an answer with an unknown code can be seen to clear
    // none of them.
    Ctx().m_flags |= PARTY_FLAG_ENTER_PENDING | PARTY_FLAG_PENDING | PARTY_FLAG_START_PENDING;
    for (const auto & c : cases) {
        // A dropped message returns 1 all the same; only the log tells that it was refused.
        EXPECT_EQ(1, Server(c.words)) << c.words[0];
        EXPECT_TRUE(Logged(c.logged)) << c.words[0];
        EXPECT_TRUE(Take(&s_posts).empty()) << c.words[0];
    }
    EXPECT_EQ(PARTY_FLAG_REQUESTS, Ctx().m_flags & PARTY_FLAG_REQUESTS);
    EXPECT_EQ(2u, PartyCliPartyGetPlayerCount(0));
    EXPECT_EQ(1u, Ctx().m_invitedCount);

    // The building sequence out of order: a second 471, a 472 of another id.
    Server({ 471, 20 });
    Server({ 471, 21 });
    EXPECT_TRUE(Logged(L"471"));
    Server({ 472, 21 });
    EXPECT_TRUE(Logged(L"472"));
    Server({ 472, 20 });
    EXPECT_TRUE(PartyCliPartyFind(20));
    EXPECT_EQ(nullptr, Ctx().m_partyBuilding);
}

//===========================================================================
// Fuzz
//===========================================================================
// The invariants of the context: counts of the lists, positions of the order, and every
// list member a stored party.
void ExpectSound () {
    // Recounts the lists from the stored parties and compares them with the counters kept in the
    // context, which catches a link changed without its count.
    PartyCliContext & c = Ctx();
    unsigned linked[PARTY_LISTS] = {};
    for (unsigned id = 0; id < c.m_parties.Count(); ++id) {
        if (PartyClient::Party * party = c.m_parties[id]) {
            EXPECT_EQ(id, party->partyId);
            // A party in neither list yields a value not below PARTY_LISTS, which the check keeps
            // out of the array.
            const unsigned list = PartyCliPartyListOf(party);
            if (list < PARTY_LISTS)
                ++linked[list];
        }
    }
    EXPECT_EQ(c.m_invitingCount, linked[PARTY_LIST_INVITING]);
    EXPECT_EQ(c.m_invitedCount, linked[PARTY_LIST_INVITED]);
    if (c.m_partyClient) {
        // The own party must be the very record stored under its id, not a copy, or messages
        // naming it by 0 and by its id would change different records.
        EXPECT_EQ(c.m_partyClient, PartyCliPartyFind(c.m_partyClient->partyId));
        for (unsigned i = 0; i < c.m_playerOrder.Count(); ++i)
            EXPECT_LT(c.m_playerOrder[i], c.m_partyClient->players.Count());
    }
    EXPECT_LE(c.m_parties.Count(), PARTY_ID_LIMIT);
}

// A context of its own for a fuzz, destroyed with whatever the fuzz left in it.
class CFreshContext {
public:
    // The old context is read before the new one takes its slot; the initializer runs first.
    CFreshContext () : m_saved(PropGet(PROP_SLOT_PARTY)) { PropSet(PROP_SLOT_PARTY, PartyCliContextCreate()); }
    ~CFreshContext () {
        // Whatever is in the slot now is destroyed, and the saved context then goes back for the
        // fixture's TearDown to reset.
        PartyCliContextDestroy((PartyCliContext *)PropGet(PROP_SLOT_PARTY));
        PropSet(PROP_SLOT_PARTY, m_saved);
    }

private:
    // Held only to be put back; this class does not destroy it.
    void * m_saved;
};

// Seeded random sequences of the party messages over a few ids, so that they meet, with
// requests among them: no assertion, and the context stays sound after every step.
TEST_F(PartyMsgTest, SeededRandomSequencesKeepTheContextSound) {
    CFreshContext context;
    const unsigned seed = FuzzSeed();
    // Printed with any failure, so the run can be repeated with the same seed.
    SCOPED_TRACE("VD_FUZZ_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pick = [&rng] (uint32_t n) { return (uint32_t)(rng() % n); };
    unsigned count;
    const MsgDef * defs = PartyCliRecvDefs(&count);
    for (unsigned step = 0; step < 6000; ++step) {
        const uint32_t id = defs[pick(count)].cmds[0];
        if (id >= 480 && id <= 487)
            continue;                                       // the search board's own tests
        std::vector<uint32_t> words = { id };
        // Three words in four are 0 to 5, so that messages hit the same parties and players; the
        // rest go up to 299 and bring in unknown ids and codes out of range.
        for (unsigned i = 0; i < 6; ++i)
            words.push_back(pick(4) ? pick(6) : pick(300));
        Server(words, pick(2) ? L"x" : L"");
        // About one step in four also makes a call from the client's side.
        switch (pick(30)) {
            case 0: PartyCliRequestWait(); break;
            case 1: PartyCliCancelWait(); break;
            // Starting, entering and joining are tried only with an own party; calling them
            // without one is treated here as the caller's mistake, not as hostile input.
            case 2: if (Ctx().m_partyClient) PartyCliRequestStart(); break;
            case 3: if (Ctx().m_partyClient) PartyCliEnter(1); break;
            case 4: if (Ctx().m_partyClient) PartyCliJoinBattle(pick(4), L"t"); break;
            case 5: PartyCliPlayerSetValue(pick(6), pick(3)); break;
            // Together with the pick of 30 this is about one step in 600, rare enough for state to
            // build up between resets.
            case 6: if (!pick(20)) PartyCliReset(); break;
            case 7: PartyCliTeamAgentAdd(pick(6), pick(50)); break;
            default: break;
        }
        // Checked after each step, and the loop stops at the first failure, so the report shows
        // the step that broke the context and not what followed from it.
        ExpectSound();
        if (HasFailure())
            break;
    }
    s_posts.clear();
    s_sends.clear();
}

// The receive procedures through the real message layer: random and broken wire bytes of
// every party message never stop the client.
TEST_F(PartyMsgTest, SeededFuzzOfTheWireBytes) {
    // Registered before the first byte is fed, and unregistered only after the feed is gone.
    missiontest::RegisterGameRows();
    CFreshContext context;
    const unsigned seed = FuzzSeed();
    SCOPED_TRACE("VD_FUZZ_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    unsigned count;
    const MsgDef * defs = PartyCliRecvDefs(&count);
    // Lives across the steps and is passed by reference, so FeedRandomRow can go on with the same
    // feed or put another in its place.
    std::unique_ptr<charfeed::CFeed> feed;
    for (unsigned step = 0; step < 3000; ++step)
        missiontest::FeedRandomRow(rng, defs[rng() % count].cmds[0], feed);
    // The feed is ended before the context is checked and before the rows it reads by are
    // unregistered.
    feed.reset();
    ExpectSound();
    missiontest::UnregisterGameRows();
}

} // namespace
