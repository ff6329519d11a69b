// The guild client on server messages handed to its receive procedures: guild records,
// the alliance, map labels, the resets, the roster with its pending update, invitations,
// events, the announcement, the requests' checks and records, hostile rows, and a seeded
// fuzz through the real message layer.
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>
#include "guildtest.h"
#include "base/rtl/prop.h"
#include "net/msg/msg.h"
#include "support/fuzzseed.h"
#include "support/loglines.h"
#include "vd/char/charfeed.h"
#include "vd/guild/guildlocal.h"
#include "vd/mission/missiontest.h"

namespace {

using namespace guildtest;
typedef std::vector<std::string> Lines;

// Each constant is the fill byte of a whole identifier: OWN stands for GUILD_ID_BYTES bytes of
// 0x11, as the memset calls below rebuild it for lookups.
const uint8_t OWN = 0x11, ALLY = 0x22, OTHER = 0x33;

// Cuts each character to one byte, enough for the plain ASCII names used here. A null pointer
// comes out as an empty string, so a test that must tell null from empty compares the pointer
// itself.
std::string Narrow (const wchar_t * text) {
    std::string out;
    for (; text && *text; ++text)
        out += (char)*text;
    return out;
}

class GuildTest : public ::testing::Test {
protected:
    void SetUp () override {
        // The reset runs before the trace starts because a reset can itself post (0xc8 and 0xca in
        // EachResetForgetsItsShare), and tests compare whole lists of posts. For the same reason
        // the log is emptied last.
        GuildCliReset();
        Trace(true);
        m_log.Take();
    }
    void TearDown () override {
        Trace(false);
        GuildCliReset();
    }
    // The player in guild 1 (identifier OWN) at a rank.
    void OwnGuild (uint32_t rank = 5) {
        // The record has to come before the join, since a join for a guild without a record is
        // dropped. The posts of both are taken here so that a test's first list holds just its
        // own.
        Guild(1, OWN);
        Join(1, OWN, rank);
        Take(&Posts());
    }

    CLogLines m_log;
};

//===========================================================================
// Guild records
//===========================================================================
TEST_F(GuildTest, RecordsKeepWhatTheirMessagesCarry) {
    // After the id and identifier the numbers are values 172, 124, 112 and 40, then the flag word,
    // whose bit 0 is what GuildCliTestGuildFlag4 reads.
    GuildFull(4, OTHER, 3, 124, 112, 40, 0x1);
    EXPECT_EQ(Lines({ "0xce 4" }), Take(&Posts()));
    EXPECT_EQ("Full 4", Narrow(GuildCliGetName(4)));
    EXPECT_EQ(3u, GuildCliGetGuildValue172(4));
    EXPECT_EQ(124u, GuildCliGetGuildValue124(4));
    EXPECT_EQ(112u, GuildCliGetGuildValue112(4));
    EXPECT_EQ(40u, GuildCliGetGuildValue40(4));
    EXPECT_TRUE(GuildCliTestGuildFlag4(4));
    uint32_t faction, points;
    GuildCliGetGuildFactionInfo(4, &faction, &points);
    EXPECT_EQ(2u, faction);
    EXPECT_EQ(200u, points);

    // The short record of the same guild keeps the full record's values but 124.
    Guild(4, OTHER, 30, L"ABCDE", 1, 7, 0x2);
    // The short record posts 0xcf where the full one posted 0xce. It brings its own flag word, so
    // 0x2 in place of 0x1 turns flag4 off below and marks the guild instead.
    EXPECT_EQ(Lines({ "0xcf 4" }), Take(&Posts()));
    EXPECT_EQ("ABCD", Narrow(GuildCliGetTag(4))) << "a tag keeps four characters";
    EXPECT_EQ(3u, GuildCliGetGuildValue172(4));
    EXPECT_EQ(40u, GuildCliGetGuildValue40(4));
    EXPECT_EQ(0u, GuildCliGetGuildValue124(4));
    EXPECT_FALSE(GuildCliTestGuildFlag4(4));
    EXPECT_EQ(4u, GuildCliGetMarkedGuildId()) << "flag bit 1 marks the guild";
    uint8_t id[GUILD_ID_BYTES];
    memset(id, OTHER, sizeof(id));
    EXPECT_EQ(GuildCliFindGuildByGuid(id), GuildCliFindGuildByGuid(id));
    EXPECT_NE(nullptr, GuildCliFindGuildByGuid(id));

    // Another guild under the same id: what only the full record brings is not its.
    Guild(4, ALLY);
    EXPECT_EQ(nullptr, GuildCliFindGuildByGuid(id)) << "the old identifier leaves the index";
    // Records are matched by identifier as well as by id. With ALLY now under id 4, value 172
    // falls back to its "none" constant and 40 and 112 to zero, so nothing of OTHER shows through.
    EXPECT_EQ(GUILD_VALUE172_NONE, GuildCliGetGuildValue172(4));
    EXPECT_EQ(0u, GuildCliGetGuildValue40(4));
    EXPECT_EQ(0u, GuildCliGetGuildValue112(4));
    memset(id, ALLY, sizeof(id));
    EXPECT_NE(nullptr, GuildCliFindGuildByGuid(id));
}

TEST_F(GuildTest, UnknownGuildsGiveTheAbsentValues) {
    // Status 19 serves the cape check after the loop: the record exists, yet GuildCliGetCape must
    // still refuse it.
    Guild(2, ALLY, 19);
    Guild(0, OTHER, 40);        // a record under id 0 is not the guild of a player without one
    // Id 0 asks for the player's own guild, which does not exist here although a record sits under
    // 0. The other ids have no record, from one just past guild 2 up to the largest 16-bit value.
    for (uint32_t guild : { 0u, 3u, 900u, 0xFFFFu }) {
        SCOPED_TRACE(guild);
        EXPECT_EQ(nullptr, GuildCliGetName(guild));
        EXPECT_EQ(nullptr, GuildCliGetTag(guild));
        EXPECT_EQ(0u, GuildCliGetGuildStatus(guild));
        EXPECT_EQ(0u, GuildCliGetGuildValue40(guild));
        EXPECT_EQ(GUILD_VALUE172_NONE, GuildCliGetGuildValue172(guild));
        // The points start at 9 so that the expected 0 proves the call writes its outputs for an
        // unknown guild too, rather than leaving them as they were.
        uint32_t faction = 0, points = 9;
        GuildCliGetGuildFactionInfo(guild, &faction, &points);
        EXPECT_EQ(GUILD_FACTION_NONE, faction);
        EXPECT_EQ(0u, points);
        EXPECT_FALSE(GuildCliIsInAlliance(guild));
        GuildCape cape;
        EXPECT_FALSE(GuildCliGetCape(guild, &cape));
    }
    GuildCape cape;
    EXPECT_FALSE(GuildCliGetCape(2, &cape)) << "status 19: no cape yet";
    // 877 is the map id given when no guild map applies, here because the player has no guild.
    EXPECT_EQ(877u, GuildCliGetGuildMapId());
    EXPECT_EQ(0u, GuildCliGetAllianceLeader());
    uint32_t faction, points;
    GuildCliGetAllianceFaction(&faction, &points);
    EXPECT_EQ(GUILD_FACTION_NONE, faction);
    EXPECT_EQ(0u, points);
    EXPECT_EQ(nullptr, GuildCliNextAllianceEntry(nullptr));
}

TEST_F(GuildTest, TheOwnGuildAnswersForIdZero) {
    // Status 40 matters: it is the lowest at which the map id from message 305 is used, which the
    // step down to 39 below shows.
    Guild(1, OWN, 40, L"OWN", 1, 100, 0x1);
    Join(1, OWN, 3);
    EXPECT_EQ(Lines({ "0xcf 1", "0xc9 Guild 1 OWN" }), Take(&Posts()));
    EXPECT_EQ(1u, GuildCliGetPlayerGuildId());
    EXPECT_EQ(3u, GuildCliGetPlayerRank());
    EXPECT_EQ("Guild 1", Narrow(GuildCliGetName(0)));
    GuildCape cape;
    ASSERT_TRUE(GuildCliGetCape(0, &cape));
    EXPECT_EQ(1u, cape.words[0]);
    EXPECT_EQ(7u, cape.words[6]);
    Words({ 305, 55 });
    EXPECT_EQ(55u, GuildCliGetGuildMapId());
    // Message 297 changes the status alone. The map id 55 was accepted a moment ago, and the
    // getter goes back to 877 as soon as the status is 39.
    Words({ 297, 1, 39 });
    EXPECT_EQ(877u, GuildCliGetGuildMapId()) << "below status 40 the guild map does not apply";
    GuildCliStatus status;
    GuildCliGetStatus(&status);
    EXPECT_EQ(39u, status.status);
    EXPECT_EQ(1u, status.counter);
    EXPECT_TRUE(status.flag4);
    // The first word of the identifier: four bytes of OWN, 0x11 each, read as one 32-bit value.
    EXPECT_EQ(0x11111111u, status.record[0]);
    EXPECT_EQ(1u, GuildCliGetAllianceLeader()) << "the own entry stands for an alliance of one";

    // Values of the own guild are announced; of another guild only stored.
    Guild(2, ALLY);
    Take(&Posts());
    Words({ 289, 1, 5 });
    Words({ 296, 1, 6 });
    Words({ 307, 1, 7 });
    Words({ 293, 1, 3, 8 });
    Words({ 289, 2, 5 });
    Words({ 293, 2, 0, 1 });
    // The posts carry the values but no guild id, so an interface could not tell whose they are;
    // that is why the two messages for guild 2 must add nothing. The check on value 124 then shows
    // that guild 2's 5 was stored all the same.
    EXPECT_EQ(Lines({ "0xd0 5", "0xdb 6", "0xdc 7", "0xd2 3 8" }), Take(&Posts()));
    EXPECT_EQ(5u, GuildCliGetGuildValue124(2));
}

//===========================================================================
// Alliance
//===========================================================================
TEST_F(GuildTest, TheAllianceKeepsItsLeaderFirst) {
    OwnGuild();
    // Points 300 and 50 are chosen to be told apart in the alliance's sum further down.
    Guild(2, ALLY, 40, L"A", 1, 300);
    Guild(3, OTHER, 40, L"O", 1, 50);
    Take(&Posts());
    Invite(0x44, 0);
    Invite(0x45, 1);
    Take(&Posts());
    Alliance(3, OTHER, 2, 8);
    // The invitation's removal (0xd4, id 1) is posted before the new entry (0xc6, guild and role).
    // The kind-1 invitation with id 2 is left alone.
    EXPECT_EQ(Lines({ "0xd4 1", "0xc6 3 2" }), Take(&Posts())) << "role 2 drops the kind-0 invitations";
    EXPECT_EQ(0u, GuildCliGetInviteCount(0));
    EXPECT_EQ(1u, GuildCliGetInviteCount(1));
    Alliance(2, ALLY, GUILD_ROLE_LEADER, 9);
    EXPECT_EQ(Lines({ "0xc7 1", "0xc6 2 3" }), Take(&Posts()));
    // A null argument starts the walk and a null result ends it. Guild 2 was added after guild 3
    // but comes first, so the order follows the leader's role and not the arrival.
    const GuildAllianceEntry * first = GuildCliNextAllianceEntry(nullptr);
    ASSERT_TRUE(first);
    EXPECT_EQ(2u, first->guildId);
    ASSERT_TRUE(GuildCliNextAllianceEntry(first));
    EXPECT_EQ(3u, GuildCliNextAllianceEntry(first)->guildId);
    EXPECT_EQ(nullptr, GuildCliNextAllianceEntry(GuildCliNextAllianceEntry(first)));
    EXPECT_EQ(2u, GuildCliGetAllianceLeader());
    EXPECT_FALSE(GuildCliIsAllianceLeader());
    EXPECT_TRUE(GuildCliIsInAlliance(3));
    EXPECT_EQ(GUILD_ROLE_LEADER, GuildCliGetAllianceRole(2));
    uint32_t faction, points;
    GuildCliGetAllianceFaction(&faction, &points);
    EXPECT_EQ(1u, faction);
    // The sum runs over the listed entries: 300 of guild 2 and 50 of guild 3.
    EXPECT_EQ(350u, points);

    // The leader leaves: the own guild answers for the alliance again.
    uint8_t id[GUILD_ID_BYTES];
    memset(id, ALLY, sizeof(id));
    // Message 282 names the leaving guild by identifier, not by id. As the leader goes, the own
    // guild is put back with role 3 right after the removal, so the alliance is never left without
    // a leader.
    CRecord(282).Id(ALLY).Feed();
    EXPECT_EQ(Lines({ "0xc7 2", "0xc6 1 3" }), Take(&Posts()));
    EXPECT_FALSE(GuildCliIsInAlliance(2));
    EXPECT_EQ(1u, GuildCliGetAllianceLeader());
    EXPECT_TRUE(GuildCliIsAllianceLeader());

    // The player's own guild leaves its alliance: the listed entries go.
    Alliance(1, OWN, 2);
    Take(&Posts());
    CRecord(282).Id(OWN).Feed();
    EXPECT_EQ(Lines({ "0xc8", "0xc6 1 3" }), Take(&Posts()));
    EXPECT_EQ(1u, GuildCliNextAllianceEntry(nullptr)->guildId);
    EXPECT_EQ(nullptr, GuildCliNextAllianceEntry(GuildCliNextAllianceEntry(nullptr)));
}

TEST_F(GuildTest, AnEntryAddedAgainReplacesTheOldOne) {
    OwnGuild();
    Guild(2, ALLY);
    Take(&Posts());
    Alliance(2, ALLY, GUILD_ROLE_LEADER, 1);
    EXPECT_EQ(Lines({ "0xc7 1", "0xc6 2 3" }), Take(&Posts()));
    // The leading entry again with another role: it goes (the own entry stands for the
    // alliance for a moment) and the new one is listed last.
    Alliance(2, ALLY, 2, 5);
    // Replacing is a removal followed by an addition, so the removal's effects are visible in
    // between: 0xc7 2, the own guild stepping in as leader, then guild 2 with role 2. Since the
    // new role is not the leader's, the own guild stays in front.
    EXPECT_EQ(Lines({ "0xc7 2", "0xc6 1 3", "0xc6 2 2" }), Take(&Posts()));
    const GuildAllianceEntry * entry = GuildCliNextAllianceEntry(nullptr);
    ASSERT_TRUE(entry);
    EXPECT_EQ(5u, entry->value);
    EXPECT_EQ(nullptr, GuildCliNextAllianceEntry(entry)) << "one entry for one identifier";
    EXPECT_EQ(1u, GuildCliGetAllianceLeader());
    EXPECT_EQ(2u, GuildCliGetAllianceRole(2));
}

TEST_F(GuildTest, AnEntryBeforeItsRecordGetsItsIdLater) {
    OwnGuild();
    Alliance(2, ALLY, 2);
    EXPECT_TRUE(m_log.Saw(L"2:Guild: 2 Rank: 2")) << "an entry needs its guild's record";
    EXPECT_TRUE(Take(&Posts()).empty());
    Guild(2, ALLY);
    Alliance(2, ALLY, 2);
    // This forgets the guild records but not the alliance entries. Entry and record are tied by
    // the identifier, so the entry shows guild id 0 until some record brings ALLY again, here
    // under id 5 instead of 2.
    GuildCliResetGuilds();
    EXPECT_EQ(0u, GuildCliGetPlayerGuildId());
    EXPECT_EQ(nullptr, GuildCliGetName(2));
    ASSERT_TRUE(GuildCliNextAllianceEntry(nullptr));
    EXPECT_EQ(0u, GuildCliNextAllianceEntry(nullptr)->guildId) << "the entry outlives its record";
    Guild(5, ALLY);
    EXPECT_EQ(5u, GuildCliNextAllianceEntry(nullptr)->guildId);
    EXPECT_TRUE(GuildCliIsInAlliance(5));
}

//===========================================================================
// Locations
//===========================================================================
void Location (uint32_t key, uint32_t kind) {
    // The words after 285 are the key, a number derived from it, the kind, and key * 10, which is
    // read back as the location's word. The derived values let a lookup prove it found the right
    // entry and not a neighbour.
    CRecord(285).W(key).W(key % 7).W(kind).W(key * 10).S(L"Place " + std::to_wstring(key), 32).S(L"PL", 6).Cape()
        .Feed();
}

TEST_F(GuildTest, LocationsAreFoundByKeyOnceTheBatchEnds) {
    // The keys arrive out of order on purpose, 30, 10, 20, because lookups must work whatever
    // order the server uses.
    for (uint32_t key : { 30u, 10u, 20u })
        Location(key, key == 30 ? 1 : 0);
    // Message 286 closes the batch and makes it searchable; its second number, 3, is the one kept
    // as the batch value.
    Words({ 286, 99, 3 });
    EXPECT_EQ(Lines({ "0xcb" }), Take(&Posts()));
    EXPECT_EQ(3u, GuildCliGetLocationBatchValue());
    for (uint32_t key : { 10u, 20u, 30u }) {
        const GuildLocation * location = GuildCliFindLocation(key);
        ASSERT_TRUE(location) << key;
        EXPECT_EQ(key * 10, location->word);
        EXPECT_EQ("Place " + std::to_string(key), Narrow(location->name));
    }
    // Two ways to miss: 15 lies between stored keys and 31 lies past the largest.
    EXPECT_EQ(nullptr, GuildCliFindLocation(15));
    EXPECT_EQ(nullptr, GuildCliFindLocation(31));
    // The next batch starts empty.
    Location(40, 0);
    // The first location after a closed batch throws the old batch away, so key 10 is gone before
    // the new batch is closed with 286.
    EXPECT_EQ(nullptr, GuildCliFindLocation(10));
    Location(5, 2);
    EXPECT_TRUE(m_log.Saw(L"2:Guild location 5 of kind 2: dropped"));
    Words({ 286, 1, 4 });
    EXPECT_NE(nullptr, GuildCliFindLocation(40));
    EXPECT_EQ(nullptr, GuildCliFindLocation(5));
}

//===========================================================================
// Leaving, forgetting and the resets
//===========================================================================
TEST_F(GuildTest, EachResetForgetsItsShare) {
    // A row gives one way of resetting and what must survive it. What is not a field here, such as
    // roster, events, announcement and rank, is expected to go in every case.
    struct Case {
        const char * name;
        void      (* reset) ();
        bool        keepsInvites, keepsHighMark, keepsRecords, keepsUpdate, keepsReady;
        Lines       posts;
    };
    const Case cases[] = {
        { "284", [] { Words({ 284 }); }, true, true, true, true, true, { "0xc8", "0xca" } },
        { "308", [] { Words({ 308 }); }, false, false, true, true, true, { "0xc8", "0xca" } },
        { "reset", GuildCliReset, false, false, false, false, false, { "0xc8", "0xca" } },
    };
    // The same state is built for each row: guild, member, invitation, event, map id, high mark 9,
    // the ready mark from 287, an announcement, and a pending display name that no 301 has applied
    // yet.
    for (const Case & c : cases) {
        SCOPED_TRACE(c.name);
        OwnGuild();
        Member(L"Bran", 2);
        Invite(0x44, 1);
        Words({ 290, 1 });
        Words({ 305, 55 });
        Words({ 310, 9 });
        Words({ 287 });
        CRecord(306).S(L"Hello", 256).S(L"Bran", 20).Feed();
        CRecord(300).S(L"Display", 20).Feed();
        Take(&Posts());
        c.reset();
        EXPECT_EQ(c.posts, Take(&Posts()));
        EXPECT_EQ(0u, GuildCliGetPlayerGuildId());
        EXPECT_EQ(0u, GuildCliGetPlayerRank());
        EXPECT_EQ(0u, GuildCliGetMemberCount());
        EXPECT_EQ(nullptr, GuildCliGetEvent(0));
        EXPECT_EQ(std::string(), Narrow(GuildCliGetAnnouncement()));
        EXPECT_EQ(std::string(), Narrow(GuildCliGetAnnouncementAuthor()));
        EXPECT_EQ(nullptr, GuildCliNextAllianceEntry(nullptr));
        EXPECT_EQ(c.keepsInvites ? 1u : 0u, GuildCliGetInviteCount(1));
        EXPECT_EQ(c.keepsHighMark ? 9u : 0u, GuildCliGetHighMark());
        EXPECT_EQ(c.keepsRecords, GuildCliGetName(1) != nullptr);
        EXPECT_EQ(c.keepsReady, GuildCliIsReady());
        // A pending update that stayed applies to the next member of that name.
        Member(L"Bran", 2);
        Take(&Posts());
        CRecord(301).S(L"Bran", 20).Feed();
        // Id 1 again: the roster's numbering starts over after each of these resets, so the new
        // member does not continue after the old one.
        const GuildMember * bran = GuildCliFindMember(1);
        ASSERT_TRUE(bran);
        // The pending name is seen indirectly. If the reset kept it, the 301 above renames Bran to
        // "Display"; if not, that 301 finds nothing to apply and the name stays.
        EXPECT_EQ(c.keepsUpdate ? "Display" : "Bran", Narrow(bran->displayName));
        // Messages 284 and 308 keep the guild records and more, so the full reset is needed to
        // give the next row an empty start.
        GuildCliReset();
        Take(&Posts());
        m_log.Take();
    }
}

TEST_F(GuildTest, JoiningCopiesTheMemberNameAndDropsKindTwoInvitesSilently) {
    // The character name belongs to the mission client, which GuildCliReset does not restore. It
    // is copied here and put back below so that later tests do not see this test's names; a null
    // name comes back as an empty one.
    const std::wstring character = MissionCliGetCharacterName() ? MissionCliGetCharacterName() : L"";
    MissionCliSetCharacterName(L"Ayla");
    Invite(0x44, 2);
    Invite(0x45, 2);
    Invite(0x46, 1);
    Guild(1, OWN);
    Take(&Posts());
    Join(1, OWN, 4);
    EXPECT_EQ(Lines({ "0xc9 Guild 1 TAG" }), Take(&Posts())) << "the kind-2 invitations go without a word";
    EXPECT_EQ(0u, GuildCliGetInviteCount(2));
    EXPECT_EQ(1u, GuildCliGetInviteCount(1));
    // Invitation ids are not closed up: with 1 and 2 dropped by the join, the remaining one is
    // still found under 3.
    EXPECT_EQ(nullptr, GuildCliGetInvite(1));
    EXPECT_NE(nullptr, GuildCliGetInvite(3));
    EXPECT_EQ("Ayla", Narrow(GuildCliGetOwnMemberName()));
    // Leaving copies the character's name again; 308 keeps the one it has.
    MissionCliSetCharacterName(L"Bran");
    Words({ 284 });
    EXPECT_EQ("Bran", Narrow(GuildCliGetOwnMemberName()));
    MissionCliSetCharacterName(L"Cora");
    Words({ 308 });
    EXPECT_EQ("Bran", Narrow(GuildCliGetOwnMemberName()));
    GuildCliReset();
    EXPECT_EQ(nullptr, GuildCliGetOwnMemberName());
    MissionCliSetCharacterName(character.c_str());
    OwnGuild(4);
    Take(&Posts());
    // A join naming a guild without a record changes nothing.
    Join(9, OTHER, 5);
    EXPECT_TRUE(m_log.Saw(L"2:Guild message 283 for guild 9 without a record: dropped"));
    EXPECT_EQ(1u, GuildCliGetPlayerGuildId());
    EXPECT_EQ(4u, GuildCliGetPlayerRank());
    EXPECT_TRUE(Take(&Posts()).empty());
}

//===========================================================================
// Roster
//===========================================================================
TEST_F(GuildTest, MembersTakeTheLastFreedIdAndAreCountedByRank) {
    Member(L"Ayla", 5);
    Member(L"Bran", 3, L"Captain");
    Member(L"Cora", 1);
    EXPECT_EQ(Lines({ "0xd6 1 5 Ayla", "0xd6 2 3 Bran", "0xd6 3 1 Cora" }), Take(&Posts()));
    EXPECT_EQ("Ayla", Narrow(GuildCliFindMember(1)->displayName)) << "an empty display name is the name";
    EXPECT_EQ("Captain", Narrow(GuildCliFindMember(2)->displayName));
    // Ranks 5 and 3 count, rank 1 does not.
    EXPECT_EQ(2u, GuildCliCountMembersRank3Up());
    // A 299 without a name and the one for "Nobody" below match no member, so they leave neither a
    // post nor a freed id.
    Words({ 299 });
    CRecord(299).S(L"Ayla", 20).Feed();
    CRecord(299).S(L"Cora", 20).Feed();
    CRecord(299).S(L"Nobody", 20).Feed();
    EXPECT_EQ(Lines({ "0xd7 1", "0xd7 3" }), Take(&Posts()));
    Member(L"Dara", 0);
    Member(L"Eryn", 0);
    Member(L"Finn", 0);
    // Freed ids are reused last in, first out. Ayla's 1 was freed before Cora's 3, so Dara gets 3
    // and Eryn 1; with none left, Finn gets the new id 4.
    EXPECT_EQ(Lines({ "0xd6 3 0 Dara", "0xd6 1 0 Eryn", "0xd6 4 0 Finn" }), Take(&Posts()));
    // The same name again: the old record goes first, the new one takes a fresh id.
    Member(L"Bran", 4);
    // Removing the old Bran frees id 2 just before the new record asks for one, so he ends up with
    // the same number. The pair of posts tells the interface that it is a different record.
    EXPECT_EQ(Lines({ "0xd7 2", "0xd6 2 4 Bran" }), Take(&Posts()));
    EXPECT_EQ(4u, GuildCliGetMemberCount());
    EXPECT_EQ(3u, GuildCliGetRankCount(0));
    EXPECT_EQ(0u, GuildCliGetRankCount(3));
    EXPECT_EQ(1u, GuildCliGetRankCount(4));
    // The chat's walk sees every present member once.
    unsigned cursor = 0, seen = 0;
    const wchar_t * display;
    uint32_t valueH;
    // The cursor starts at 0 and is moved on by the call, which returns false once no member is
    // left. The id 2 reused above must not be visited twice.
    while (GuildCliNextMember(0, &cursor, &display, &valueH)) {
        ++seen;
        EXPECT_EQ(33u, valueH);
    }
    EXPECT_EQ(4u, seen);
}

TEST_F(GuildTest, APendingUpdateAppliesToTheMemberNamedBy301) {
    // An update is collected piece by piece, with 300 giving the display name, 302 the text, 303
    // two values and 304 the rank. None of these names a member or posts anything; 301 picks the
    // member and applies them together as one 0xd8.
    Member(L"Bran", 1);
    Take(&Posts());
    CRecord(300).S(L"Captain", 20).Feed();
    CRecord(302).W(77).S(L"new text", 64).Feed();
    Words({ 303, 101, 303 });
    Words({ 304, 4 });
    CRecord(301).S(L"Nobody", 20).Feed();
    EXPECT_TRUE(Take(&Posts()).empty()) << "an unknown name keeps the update";
    CRecord(301).S(L"Bran", 20).Feed();
    EXPECT_EQ(Lines({ "0xd8 1" }), Take(&Posts()));
    const GuildMember * bran = GuildCliFindMember(1);
    EXPECT_EQ("Captain", Narrow(bran->displayName));
    EXPECT_EQ("new text", Narrow(bran->text));
    EXPECT_EQ(101u, bran->valueF);
    EXPECT_EQ(303u, bran->valueH);
    EXPECT_EQ(4u, bran->rank);
    // A rank that changes by update must also move between the per-rank counts, or the totals
    // drift from the roster.
    EXPECT_EQ(0u, GuildCliGetRankCount(1));
    EXPECT_EQ(1u, GuildCliGetRankCount(4));
    // The update is used up: another 301 has nothing to apply.
    CRecord(301).S(L"Bran", 20).Feed();
    EXPECT_TRUE(m_log.Saw(L"2:Guild member update without its changes: dropped"));
    EXPECT_TRUE(Take(&Posts()).empty());
}

TEST_F(GuildTest, RanksOfSixOrMoreAreDropped) {
    Member(L"Bran", 1);
    // Ranks run from 0 to 5, so GUILD_RANKS, 6, is the first value outside the range.
    Member(L"Cora", GUILD_RANKS);
    EXPECT_TRUE(m_log.Saw(L"2:Guild member of rank 6: dropped"));
    Words({ 304, 200 });
    EXPECT_TRUE(m_log.Saw(L"2:Guild member update to rank 200: dropped"));
    // The rejected 304 left no pending update behind, so this 301 must not touch Bran's rank or
    // the counts.
    CRecord(301).S(L"Bran", 20).Feed();
    EXPECT_EQ(1u, GuildCliGetMemberCount());
    EXPECT_EQ(1u, GuildCliFindMember(1)->rank);
    EXPECT_EQ(1u, GuildCliGetRankCount(1));
}

//===========================================================================
// Invitations, events, announcement, high mark, answers
//===========================================================================
TEST_F(GuildTest, InvitationsComeAndGoByIdentifierAndKind) {
    // The last number is stored as valueA and tells the two kind-1 invitations of the same
    // identifier apart, both of which are accepted.
    Invite(0x44, 0, 1);
    Invite(0x44, 1, 2);
    Invite(0x44, 1, 3);
    EXPECT_EQ(Lines({ "0xd3 1 0", "0xd3 2 1", "0xd3 3 1" }), Take(&Posts()));
    EXPECT_EQ(0x44, GuildCliGetInviteGuid(2)[0]);
    // Message 295 matches identifier and kind together: kind 1 skips invitation 1 and removes 2,
    // the first that fits, leaving 3 with its valueA of 3.
    CRecord(295).Id(0x44).W(1).Feed();
    CRecord(295).Id(0x45).W(0).Feed();
    EXPECT_EQ(Lines({ "0xd4 2" }), Take(&Posts())) << "the first of that kind; none for another identifier";
    EXPECT_EQ(3u, GuildCliGetInvite(3)->valueA);
    EXPECT_EQ(1u, GuildCliGetInviteCount(1));
    unsigned cursor = 0, seen = 0;
    while (GuildCliNextInvite(&cursor))
        ++seen;
    EXPECT_EQ(2u, seen);
    Invite(0x44, 3);
    EXPECT_TRUE(m_log.Saw(L"2:Guild invitation of kind 3: dropped"));
    Invite(0x47, 2);
    EXPECT_EQ(Lines({ "0xd3 2 2" }), Take(&Posts())) << "the freed id again";
}

TEST_F(GuildTest, EventsAnnouncementHighMarkAndAnswers) {
    CRecord(290).W(5).S(L"first", 64).Feed();
    CRecord(290).W(6).S(L"second", 64).Feed();
    EXPECT_EQ(Lines({ "0xd1 0 5", "0xd1 1 6" }), Take(&Posts()));
    EXPECT_EQ("second", Narrow(GuildCliGetEvent(1)->text));
    EXPECT_EQ(nullptr, GuildCliGetEvent(2));

    CRecord(306).S(L"Meet", 256).S(L"Ayla", 20).Feed();
    CRecord(306).S(L"", 256).S(L"Ayla", 20).Feed();
    EXPECT_EQ(Lines({ "0xda Meet|Ayla", "0xda |" }), Take(&Posts())) << "an empty text has an empty author";
    EXPECT_EQ("", Narrow(GuildCliGetAnnouncementAuthor()));

    // The mark only rises, apart from 0, which clears it: 3 after 5 leaves 5, 8 raises it, and
    // after 0 even 2 counts as a new highest.
    const struct { uint32_t value, expected; } marks[] = { { 5, 5 }, { 3, 5 }, { 8, 8 }, { 0, 0 }, { 2, 2 } };
    for (const auto & mark : marks) {
        Words({ 310, mark.value });
        EXPECT_EQ(mark.expected, GuildCliGetHighMark()) << mark.value;
    }
    EXPECT_TRUE(Take(&Posts()).empty()) << "310 tells no one";

    Words({ 309, 41, 3 });
    Words({ 311 });
    Words({ 288, 4 });
    EXPECT_EQ(Lines({ "0xdd 41 3", "0xde", "0xcd 4" }), Take(&Posts()));
}

TEST_F(GuildTest, MessagesForGuildsWithoutARecordAreDropped) {
    OwnGuild();
    for (uint32_t msg : { 289u, 293u, 296u, 297u, 307u }) {
        SCOPED_TRACE(msg);
        // Guild 7 has no record. The message must be dropped without creating one, which the check
        // after the loop confirms.
        Words({ msg, 7, 1, 2 });
        EXPECT_TRUE(m_log.Saw(L"2:Guild message " + std::to_wstring(msg) + L" for guild 7 without a record: dropped"));
    }
    EXPECT_TRUE(Take(&Posts()).empty());
    EXPECT_EQ(nullptr, GuildCliGetName(7));
}

//===========================================================================
// Requests
//===========================================================================
TEST_F(GuildTest, RequestsCheckTheRankFirst) {
    struct Request {
        const char * sent;          // the record at rank 5
        uint32_t     lowestRank;
        bool      (* send) ();
    };
    // Each row calls with request number 1, the first number in the sent text. For 192 the
    // argument 0x51234 goes out as 4660, which is 0x1234: the low 16 bits are sent.
    const Request requests[] = {
        { "186 1 Name", 5, [] { return GuildCliRequest186(1, L"Name"); } },
        { "187 1 Name", 5, [] { return GuildCliRequest187(1, L"Name"); } },
        { "188 1 Name 0", 5, [] { return GuildCliInviteKind0(1, L"Name"); } },
        { "188 1 Name 1", 4, [] { return GuildCliInviteKind1(1, L"Name"); } },
        { "188 1 Name 2", 4, [] { return GuildCliInviteKind2(1, L"Name"); } },
        { "191 1 Name", 4, [] { return GuildCliRequest191(1, L"Name"); } },
        { "192 1 4660", 5, [] { return GuildCliRequest192(1, 0x51234); } },
        { "193 1 Name", 4, [] { return GuildCliRequest193(1, L"Name"); } },
        { "194 1", 0, [] { return GuildCliRequest194(1); } },
        { "196 1 Name", 4, [] { return GuildCliRequest196(1, L"Name"); } },
        { "197 1 Hello all", 4, [] { return GuildCliSetAnnouncement(1, L"Hello all"); } },
        { "198 1 0 Name", 4, [] { return GuildCliRequest198Kind0(1, L"Name"); } },
        { "198 1 2 Name", 4, [] { return GuildCliRequest198Kind2(1, L"Name"); } },
    };
    for (uint32_t rank = 0; rank < GUILD_RANKS; ++rank) {
        OwnGuild(rank);
        for (const Request & request : requests) {
            SCOPED_TRACE(std::string(request.sent) + " at rank " + std::to_string(rank));
            const bool allowed = rank >= request.lowestRank;
            EXPECT_EQ(allowed, request.send());
            EXPECT_EQ(allowed ? Lines({ request.sent }) : Lines(), Take(&Sends()));
            // A refusal is answered locally in the form of a server answer (309 also posts 0xdd):
            // the request's number and code 25. Nothing is sent, so the caller handles both cases
            // alike.
            EXPECT_EQ(allowed ? Lines() : Lines({ "0xdd 1 25" }), Take(&Posts()));
        }
        GuildCliReset();
    }
    // A rank past the highest from the server: "at least" holds, "exactly 5" does not.
    OwnGuild();
    // Message 288 sets the player's rank and takes 6 although members of rank 6 are dropped. The
    // loop above stops at rank 5, where "at least 5" and "exactly 5" agree; at 6 request 186 still
    // passes while 187 is refused.
    Words({ 288, GUILD_RANKS });
    Take(&Posts());
    EXPECT_TRUE(GuildCliRequest186(2, L"Name"));
    EXPECT_FALSE(GuildCliRequest187(3, L"Name"));
    EXPECT_EQ(Lines({ "186 2 Name" }), Take(&Sends()));
    EXPECT_EQ(Lines({ "0xdd 3 25" }), Take(&Posts()));
}

TEST_F(GuildTest, NamesAreCutToTheirFields) {
    OwnGuild();
    EXPECT_TRUE(GuildCliRequest186(2, L"ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    EXPECT_TRUE(GuildCliInviteKind0(3, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnop"));
    // The first name is cut to 19 letters and the second to 31, which is what fields of 20 and 32
    // units hold with their terminator.
    EXPECT_EQ(Lines({ "186 2 ABCDEFGHIJKLMNOPQRS", "188 3 ABCDEFGHIJKLMNOPQRSTUVWXYZabcde 0" }), Take(&Sends()));
}

TEST_F(GuildTest, InvitationAnswersNameAnExistingInvitation) {
    Invite(0x44, 1);
    Take(&Posts());
    // No guild is joined in this test, so answering an invitation depends on no rank. The
    // arguments are the request number and the invitation id; what goes out carries the identifier
    // instead, shown as 68, its fill byte 0x44.
    EXPECT_TRUE(GuildCliAcceptInvite(5, 1));
    EXPECT_TRUE(GuildCliDeclineInvite(6, 1));
    EXPECT_FALSE(GuildCliAcceptInvite(7, 2));
    EXPECT_FALSE(GuildCliDeclineInvite(8, 0));
    EXPECT_EQ(Lines({ "189 5 68 1", "190 6 68 1" }), Take(&Sends()));
    // Invitation ids 2 and 0 do not exist, so the answer comes locally with code 17 rather than
    // the 25 of a rank refusal.
    EXPECT_EQ(Lines({ "0xdd 7 17", "0xdd 8 17" }), Take(&Posts()));
}

TEST_F(GuildTest, Request195IsSilentWhileTheOwnGuildLeads) {
    OwnGuild();
    EXPECT_FALSE(GuildCliRequest195(4)) << "alone, the own guild leads";
    Guild(2, ALLY);
    Alliance(2, ALLY, GUILD_ROLE_LEADER);
    Take(&Posts());
    // With guild 2 leading, the request goes out. Once the 282 below removes that leader, the own
    // guild leads again and the same call returns false.
    EXPECT_TRUE(GuildCliRequest195(5));
    CRecord(282).Id(ALLY).Feed();
    EXPECT_FALSE(GuildCliRequest195(6));
    EXPECT_EQ(Lines({ "195 5" }), Take(&Sends()));
    EXPECT_EQ(Lines({ "0xc7 2", "0xc6 1 3" }), Take(&Posts())) << "the refusals post nothing";
}

//===========================================================================
// Layout and fuzz
//===========================================================================
TEST_F(GuildTest, EveryRecordIsTheMessageLayersLayout) {
    // The receive procedures read a record through a structure, so its size must equal the one the
    // message layer computes from the field list. Both sides are indexed by i, so the two tables
    // must also keep the same order.
    unsigned count;
    const MsgDef * defs = GuildCliRecvDefs(&count);
    for (unsigned i = 0; i < count; ++i)
        EXPECT_EQ(GuildRecvRecordBytes(i), MsgDefValidate(defs[i].cmds, defs[i].count, MSG_FIELD_LIMIT_LARGE))
            << defs[i].cmds[0];
    defs = GuildCliSendDefs(&count);
    // One record for each of the messages 186 to 198.
    EXPECT_EQ(13u, count);
}

// The roster, invitation and guild tables agree with their counts and indexes.
void ExpectConsistent () {
    // The counter id doubles as the walk's cursor: after each step it holds the id of the member
    // just returned, which is what lets it be looked up and compared.
    unsigned members = 0, ranks[GUILD_RANKS] = {}, id = 0;
    const wchar_t * display;
    uint32_t valueH;
    while (GuildCliNextMember(0, &id, &display, &valueH)) {
        const GuildMember * member = GuildCliFindMember(id);
        ASSERT_TRUE(member);
        ++members;
        // An assertion, not an expectation, because the rank indexes the array on the next line.
        // It leaves this helper alone; the calling loop stops on its own failure check.
        ASSERT_LT(member->rank, GUILD_RANKS);
        ++ranks[member->rank];
        ASSERT_EQ(id, member->memberId);
    }
    EXPECT_EQ(members, GuildCliGetMemberCount());
    for (uint32_t rank = 0; rank < GUILD_RANKS; ++rank)
        EXPECT_EQ(ranks[rank], GuildCliGetRankCount(rank)) << rank;
    unsigned invites[3] = {}, cursor = 0;
    while (const GuildInvite * invite = GuildCliNextInvite(&cursor)) {
        ASSERT_LT(invite->kind, 3u);
        ++invites[invite->kind];
        // The walk and the lookup by id must reach the very same object, not an equal copy.
        ASSERT_EQ(invite, GuildCliGetInvite(invite->inviteId));
    }
    for (uint32_t kind = 0; kind < 3; ++kind)
        EXPECT_EQ(invites[kind], GuildCliGetInviteCount(kind)) << kind;
    // Walking to the null end also shows that replacing and reordering entries has not tied the
    // list into a loop.
    for (const GuildAllianceEntry * entry = GuildCliNextAllianceEntry(nullptr); entry;
         entry = GuildCliNextAllianceEntry(entry))
        ASSERT_LE(entry->role, 0xFFu);
}

// Random records of every guild message over a few ids and names, so that they meet, in
// a context of its own that ends by its destroy procedure.
TEST_F(GuildTest, SeededRandomSequenceKeepsTheTablesConsistent) {
    Trace(false);
    void * const current = PropGet(PROP_SLOT_GUILD);
    GuildCliContext * context = GuildCliContextCreate();
    // From here the guild client works on this fresh context through the property slot, and the
    // fixture's context stays untouched until it is put back.
    PropSet(PROP_SLOT_GUILD, context);
    const unsigned seed = FuzzSeed();
    SCOPED_TRACE("VD_FUZZ_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pick = [&rng] (uint32_t n) { return (uint32_t)(rng() % n); };
    const wchar_t * names[] = { L"Ayla", L"Bran", L"Cora", L"" };
    // Stopping at the first failure keeps the report at the step that broke the tables instead of
    // piling up errors that follow from it.
    for (unsigned step = 0; step < 4000 && !HasFailure(); ++step) {
        // Both ranges include awkward values: guild id 0, and ranks 6 and 7, which must be
        // dropped.
        const uint32_t guild = pick(5), rank = pick(8);
        // Four identifiers, 0x10 to 0x13, are shared by five guild ids, so one identifier often
        // turns up under several ids and one id changes its guild.
        const uint8_t fill = (uint8_t)(0x10 + pick(4));
        const wchar_t * name = names[pick(4)];
        switch (pick(16)) {
            case 0: Guild(guild, fill, pick(60), L"ABCDE", pick(6), pick(1000), pick(4)); break;
            case 1: GuildFull(guild, fill, pick(9), pick(9), pick(9), pick(9), pick(4)); break;
            case 2: Alliance(guild, fill, pick(5), pick(9)); break;
            case 3: CRecord(282).Id(fill).Feed(); break;
            case 4: Join(guild, fill, rank); break;
            case 5: Member(name, rank); break;
            case 6: CRecord(299 + pick(3)).S(name, 20).Feed(); break;
            case 7: Words({ 302 + pick(3), rank, pick(9) }); break;
            case 8: Invite(fill, pick(4)); break;
            case 9: CRecord(295).Id(fill).W(pick(4)).Feed(); break;
            case 10: Location(pick(50), pick(3)); break;
            case 11: Words({ 286, pick(9), pick(9) }); break;
            // Covers 289 to 310 with bare numbers, including messages that normally carry text, so
            // their string fields get arbitrary contents.
            case 12: Words({ 289 + pick(22), guild, pick(9), pick(9) }); break;
            case 13: Words({ pick(3) ? 290u : 284u, pick(9) }); break;
            // Resets are kept rare so that the tables can fill up in between: this one comes about
            // once in 320 steps (16 * 20), the default branch below about once in 480 (16 * 30).
            case 14: if (!pick(20)) Words({ 308 }); break;
            default:
                if (!pick(30))
                    pick(2) ? GuildCliReset() : GuildCliResetGuilds();
                break;
        }
        ExpectConsistent();
        // The results are not compared; the calls have to cope with whatever mix of entries, roles
        // and missing records the step left.
        GuildCliGetAllianceLeader();
        uint32_t faction, points;
        GuildCliGetAllianceFaction(&faction, &points);
    }
    // The old context goes back into the slot before the other is destroyed, so the slot never
    // points at a dead one and TearDown resets the fixture's own.
    PropSet(PROP_SLOT_GUILD, current);
    GuildCliContextDestroy(context);
}

// The receive procedures through the real message layer: random and broken wire bytes
// for every guild message never stop the client, and the tables stay consistent.
TEST_F(GuildTest, SeededFuzzThroughTheMessageLayer) {
    Trace(false);
    missiontest::RegisterGameRows();
    {
        // The inner block ends the feed's life before the rows it delivers to are unregistered.
        charfeed::CFeed feed;
        const unsigned seed = FuzzSeed();
        SCOPED_TRACE("VD_FUZZ_SEED=" + std::to_string(seed));
        std::mt19937 rng(seed);
        unsigned defCount;
        const MsgDef * defs = GuildCliRecvDefs(&defCount);
        unsigned kept = 0, dropped = 0;
        for (unsigned step = 0; step < 4000; ++step) {
            // The ids come from the client's own receive table, so a message added there is fuzzed
            // without a change here.
            const uint32_t messageId = defs[rng() % defCount].cmds[0];
            (feed.Feed(charfeed::RandomMessage(rng, messageId)) ? kept : dropped) += 1;
        }
        // A lower bound on accepted messages: if nearly every one were rejected on the way, the
        // receive procedures would hardly run and the consistency check would prove little.
        EXPECT_GT(kept, 500u);
        ExpectConsistent();
    }
    missiontest::UnregisterGameRows();
}

} // namespace
