// The party-search board on server message records handed to its receive procedures: the
// entries, the marks both ways, the requests and their conditions, hostile records, and a
// seeded fuzz of the records and the record queries on a context of its own.
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "base/rtl/prop.h"
#include "partylines.h"
#include "partytest.h"
#include "support/fuzzseed.h"
#include "support/loglines.h"
#include "vd/party/partycli.h"

namespace {

using partylines::Lines;
using partylines::Narrow;
using partylines::Take;

// Filled by the two trace procedures and emptied by Take, so each expectation covers only what was
// posted or sent since the previous one.
std::vector<std::string> s_boardPosts;
std::vector<std::string> s_boardSends;

// Turns a post into a line of the message's low twelve bits in hex followed by its decimal values:
// an advertisement of entry 5 becomes "131 5 0". A message outside the board's is written with its
// whole id and its data is not read, so an unexpected post still fails a comparison.
void RecordBoardPost (uint32_t msg, const void * data) {
    const uint32_t * words = (const uint32_t *)data;
    char line[96];
    switch (msg) {
        case PARTY_UI_MSG_SEARCH_ADDED:
        case PARTY_UI_MSG_SEARCH_CHANGED: {
            // These two messages carry a pointer to the stored entry plus change bits; the cases
            // below carry plain words. Reading this data through words would print pieces of the
            // pointer.
            const PartyUiSearchEntry & p = *(const PartyUiSearchEntry *)data;
            snprintf(line, sizeof(line), "%x %u %u", msg & 0xFFF, p.entry->entryId, p.changeBits);
            break;
        }
        case PARTY_UI_MSG_SEARCH_MARKED:
        case PARTY_UI_MSG_SEARCH_MARKED_BY:
            snprintf(line, sizeof(line), "%x %u %u", msg & 0xFFF, words[0], words[1]);
            break;
        case PARTY_UI_MSG_SEARCH_OWN:
        case PARTY_UI_MSG_SEARCH_REMOVED:
        case PARTY_UI_MSG_SEARCH_UNMARKED:
            snprintf(line, sizeof(line), "%x %u", msg & 0xFFF, words[0]);
            break;
        default:
            snprintf(line, sizeof(line), "%x", msg);
            break;
    }
    s_boardPosts.push_back(line);
}

// 177 as "177 kind text entry", the others as their words.
void RecordBoardSend (unsigned bytes, const void * record) {
    // The first word of a request is its message number, which decides how the rest is read.
    const uint32_t * words = (const uint32_t *)record;
    std::string line = std::to_string(words[0]);
    if (words[0] == 177) {
        // The text starts at word 2 and fills 32 characters of two bytes, which is 16 words, so
        // the entry id that follows is word 18. The index holds only where wchar_t is two bytes
        // wide.
        const wchar_t * text = (const wchar_t *)(words + 2);
        line += " " + std::to_string(words[1]) + " " + Narrow(text) + " " + std::to_string(words[2 + 32 * 2 / 4]);
    }
    else {
        for (unsigned i = 1; i < bytes / 4; ++i)
            line += " " + std::to_string(words[i]);
    }
    s_boardSends.push_back(line);
}

// The memory layout of message 482, passed to PartySearchRecvEntry as raw bytes, so field order
// and array sizes must match what the receiver reads. With two-byte characters it is 8 + 16 + 10 +
// 4 = 38 words, without padding.
struct EntryRecord {
    uint32_t id;
    uint32_t entryId, a, b, c, d, kind, f;
    wchar_t  text[32];
    wchar_t  name[20];
    uint32_t g, h, i, j;
};

// Hands a record to the receive procedure of its message number and returns that procedure's
// result, which is 1 even for records the board drops. An unlisted number gives -1, so a mistyped
// step fails its assertion. Message 482 has its own layout and goes through Advertise.
int Recv (std::vector<uint32_t> record) {
    // Shorter records are padded with zeros to four words, so { 483, 0 } can be written without
    // its unused words and no receiver reads past the vector.
    record.resize(4, 0);
    switch (record[0]) {
        case 480: return PartySearchRecvMark(record.data(), nullptr);
        case 481: return PartySearchRecvUnmark(record.data(), nullptr);
        case 483: return PartySearchRecvOwnEntry(record.data(), nullptr);
        case 484: return PartySearchRecvRemove(record.data(), nullptr);
        case 485: return PartySearchRecvValues(record.data(), nullptr);
        case 487: return PartySearchRecvKind(record.data(), nullptr);
        default:  return -1;
    }
}

// Sends a 482 record whose filler values nearly all differ, so that a field stored in the wrong
// place shows up. The kind is 1 and F is 7 unless the caller changes the kind; the value-change
// test counts on both.
int Advertise (uint32_t entryId, uint32_t kind = 1, const wchar_t text[] = L"Looking for a healer") {
    EntryRecord record = { 482, entryId, 2, 3, 4, 5, kind, 7, {}, {}, 10, 11, 12, 0x13141516 };
    // At most 31 and 19 characters are copied into zeroed arrays, so the last character stays the
    // terminator even when the text is longer.
    wcsncpy(record.text, text, 31);
    wcsncpy(record.name, L"Ysolde", 19);
    return PartySearchRecvEntry(&record, nullptr);
}

class PartySearchTest : public ::testing::Test {
protected:
    void SetUp () override {
        // The state is cleared before the traces are installed, and in TearDown after they are
        // removed, so the posts of a reset do not land in the recorded lines.
        Reset();
        PartyCliSetTraces(RecordBoardPost, RecordBoardSend);
        s_boardPosts.clear();
        s_boardSends.clear();
        // Discards what the setup may have logged; some tests expect an empty log.
        m_log.Take();
    }
    void TearDown () override {
        PartyCliSetTraces(nullptr, nullptr);
        Reset();
    }
    // Also the own entry and marks, which a reset keeps.
    void Reset () {
        PartyCliReset();
        // Naming own entry 0 means none, and a new own entry also forgets the marks, which
        // PartyCliReset leaves standing.
        Recv({ 483, 0 });
    }
    // A board of entries 1..n, the own entry own.
    void Board (unsigned n, uint32_t own) {
        // Slot 0 stays empty, so a board of n entries spans n + 1 slots. A failed assertion here
        // leaves only this helper, not the test that called it.
        for (uint32_t id = 1; id <= n; ++id)
            ASSERT_EQ(1, Advertise(id));
        Recv({ 483, own });
        // The posts of the setup are dropped, so a test sees only its own.
        s_boardPosts.clear();
    }

    CLogLines m_log;
};

TEST_F(PartySearchTest, AnAdvertisementIsStoredWholeAndReplacedInPlace) {
    ASSERT_EQ(1, Advertise(5, 9, L"An advertisement text longer than thirty-two characters"));
    const PartySearchEntry * entry = PartyCliSearchGet(5);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(Lines { "131 5 0" }, Take(&s_boardPosts));
    EXPECT_EQ(5u, entry->entryId);
    EXPECT_EQ(9u, entry->kind);
    EXPECT_EQ(7u, entry->valueF);
    EXPECT_EQ((std::vector<uint32_t> { 2, 3, 4, 5, 10, 11, 12, 0x13141516 }),
        (std::vector<uint32_t> { entry->valueA, entry->valueB, entry->valueC, entry->valueD, entry->valueG,
            entry->valueH, entry->valueI, entry->valueJ }));
    EXPECT_EQ("An advertisement text longer th", Narrow(entry->text)) << "31 characters and the terminator";
    EXPECT_EQ("Ysolde", Narrow(entry->name));

    ASSERT_EQ(1, Advertise(5, 2, L"Again"));
    // The pointer is compared, not the content: a second 482 with the same id overwrites the
    // stored entry, and pointers held by callers stay valid.
    EXPECT_EQ(entry, PartyCliSearchGet(5)) << "the record is reused";
    EXPECT_EQ("Again", Narrow(entry->text));
    EXPECT_EQ(Lines { "134 5 0" }, Take(&s_boardPosts));

    // Id 4 is an empty slot below the highest entry and id 6 lies past it; both answer null.
    EXPECT_EQ(nullptr, PartyCliSearchGet(4));
    EXPECT_EQ(nullptr, PartyCliSearchGet(6));
    ASSERT_EQ(1, Advertise(2));
    // The cursor is the next id to look at. From 0 the walk finds entry 2 and leaves 3, skips the
    // empty slots 3 and 4, finds 5 and leaves 6, then ends with null.
    uint32_t cursor = 0;
    std::vector<uint32_t> ids;
    while (const PartySearchEntry * e = PartyCliSearchNext(&cursor)) {
        EXPECT_EQ(e->entryId + 1, cursor);
        ids.push_back(e->entryId);
    }
    EXPECT_EQ((std::vector<uint32_t> { 2, 5 }), ids);
}

// Only marks that involve the own entry count; 483 forgets them all.
TEST_F(PartySearchTest, MarksCountOnlyWithTheOwnEntryAndANewOwnEntryForgetsThem) {
    Board(6, 2);
    // The steps build on each other, so their order matters. A mark by the own entry posts 137
    // with the other id twice, a mark of the own entry posts 135 with both ids, and an unmark in
    // either direction posts 136 with the other entry's id.
    const struct {
        uint32_t msg, a, b;
        Lines    posts;
    } steps[] = {
        { 480, 2, 4, { "137 4 4" } },           // the own entry marks 4
        { 480, 5, 2, { "135 5 2" } },           // 5 marks the own entry
        { 480, 4, 2, { "135 4 2" } },           // 4 marks it back: both ways
        { 480, 3, 5, {} },                      // neither is the own entry
        { 481, 3, 5, {} },
        { 480, 2, 9, {} },                      // no entry 9
        { 480, 9, 2, {} },
        { 481, 2, 9, {} },
        { 481, 5, 2, { "136 5" } },
        { 480, 2, 5, { "137 5 5" } },
        { 481, 2, 5, { "136 5" } },             // the own entry takes its mark back
    };
    for (const auto & s : steps) {
        ASSERT_EQ(1, Recv({ s.msg, s.a, s.b }));
        EXPECT_EQ(s.posts, Take(&s_boardPosts)) << s.msg << " " << s.a << " " << s.b;
    }
    // Entry 4 keeps both marks because no step took them back. Entry 5 was marked in each
    // direction and unmarked in each, so nothing is left.
    EXPECT_TRUE(PartyCliSearchIsMarked(4));
    EXPECT_TRUE(PartyCliSearchIsMarkedBy(4));
    EXPECT_FALSE(PartyCliSearchIsMarkedBy(5));
    EXPECT_FALSE(PartyCliSearchIsMarked(5));
    EXPECT_FALSE(PartyCliSearchIsMarked(100000)) << "beyond the bits";

    // The reset keeps the own entry and the marks; the entries go.
    PartyCliReset();
    EXPECT_EQ(2u, PartyCliSearchGetOwnEntryId());
    EXPECT_TRUE(PartyCliSearchIsMarked(4));
    EXPECT_TRUE(PartyCliSearchIsMarkedBy(4));
    EXPECT_EQ(nullptr, PartyCliSearchGet(4));

    // Naming another own entry posts 132 with its id alone; the forgotten marks get no unmark
    // posts of their own.
    ASSERT_EQ(1, Recv({ 483, 3 }));
    EXPECT_EQ(Lines { "132 3" }, Take(&s_boardPosts));
    EXPECT_EQ(3u, PartyCliSearchGetOwnEntryId());
    EXPECT_FALSE(PartyCliSearchIsMarked(4));
    EXPECT_FALSE(PartyCliSearchIsMarkedBy(4));
}

// Own entry id 0 is none: an entry 0 on the board is not the player's, so marks between it
// and others are none of the board's until the server names an own entry.
TEST_F(PartySearchTest, WithoutAnOwnEntryNoMarkCounts) {
    ASSERT_EQ(1, Advertise(0));
    Board(3, 0);
    // Each record names id 0, which equals the stored own entry id while there is none. A bare
    // comparison of ids would count all four as marks of the own entry.
    for (const std::vector<uint32_t> & m : std::vector<std::vector<uint32_t>> {
             { 480, 0, 2 }, { 480, 2, 0 }, { 481, 0, 2 }, { 481, 2, 0 } }) {
        ASSERT_EQ(1, Recv(m));
        EXPECT_EQ(Lines {}, Take(&s_boardPosts)) << m[0] << " " << m[1] << " " << m[2];
    }
    EXPECT_FALSE(PartyCliSearchIsMarked(2));
    EXPECT_FALSE(PartyCliSearchIsMarkedBy(2));

    // Entry 0 is an entry like any other once the own entry is named.
    Recv({ 483, 1 });
    // Drops the 132 that naming entry 1 posted.
    s_boardPosts.clear();
    ASSERT_EQ(1, Recv({ 480, 1, 0 }));
    ASSERT_EQ(1, Recv({ 480, 0, 1 }));
    EXPECT_EQ((Lines { "137 0 0", "135 0 1" }), Take(&s_boardPosts));
    EXPECT_TRUE(PartyCliSearchIsMarked(0));
    EXPECT_TRUE(PartyCliSearchIsMarkedBy(0));
}

// The own entry is 1, and entry 3 is marked in both directions. Its removal clears both marks
// under a single 136, posted ahead of the 133.
TEST_F(PartySearchTest, RemovingAnEntryMarkedBothWaysPostsOneUnmarkThenTheRemoval) {
    Board(4, 1);
    Recv({ 480, 1, 3 });
    Recv({ 480, 3, 1 });
    s_boardPosts.clear();
    ASSERT_EQ(1, Recv({ 484, 3 }));
    EXPECT_EQ((Lines { "136 3", "133 3" }), Take(&s_boardPosts));
    EXPECT_FALSE(PartyCliSearchIsMarked(3));
    EXPECT_FALSE(PartyCliSearchIsMarkedBy(3));
    EXPECT_EQ(nullptr, PartyCliSearchGet(3));
    ASSERT_EQ(1, Recv({ 484, 2 }));
    EXPECT_EQ(Lines { "133 2" }, Take(&s_boardPosts)) << "an unmarked entry";
}

TEST_F(PartySearchTest, ValueChangesPostTheirChangeBits) {
    Board(3, 1);
    // The change bits are 4 for the kind, 2 for F and 1 for the pair C and D. Starting from kind 1
    // and F 7, the record (2, 7) changes the kind alone and gives 4, (2, 8) gives 2, and (3, 9)
    // changes both and gives 6. Message 487 compares with the stored values; 485 posts regardless.
    const struct {
        uint32_t msg, first, second;
        Lines    posts;
    } steps[] = {
        { 487, 1, 7, {} },                      // kind 1 and F 7 as advertised: nothing
        { 487, 2, 7, { "134 2 4" } },
        { 487, 2, 8, { "134 2 2" } },
        { 487, 3, 9, { "134 2 6" } },
        { 485, 40, 50, { "134 2 1" } },
        { 485, 40, 50, { "134 2 1" } },         // unchanged values still post
    };
    for (const auto & s : steps) {
        ASSERT_EQ(1, Recv({ s.msg, 2, s.first, s.second }));
        EXPECT_EQ(s.posts, Take(&s_boardPosts)) << s.msg << " " << s.first << " " << s.second;
    }
    const PartySearchEntry * entry = PartyCliSearchGet(2);
    EXPECT_EQ((std::vector<uint32_t> { 3, 9, 40, 50 }),
        (std::vector<uint32_t> { entry->kind, entry->valueF, entry->valueC, entry->valueD }));
}

// Changes past the board and removals of empty slots are the server's faults: logged and
// dropped, the board unchanged.
TEST_F(PartySearchTest, ChangesPastTheBoardAndRemovalsOfEmptySlotsAreDropped) {
    Board(3, 1);
    // Leaves a hole at slot 2 while entry 3 still holds the board at four slots, which separates
    // an empty slot inside the board from an id beyond it.
    Recv({ 484, 2 });
    s_boardPosts.clear();
    const struct {
        std::vector<uint32_t> record;
        std::wstring          log;          // "" silent
    } cases[] = {
        { { 485, 4, 1, 1 }, L"2:Party search 485: entry 4 beyond the board" },
        { { 487, 0xFFFF, 1, 1 }, L"2:Party search 487: entry 65535 beyond the board" },
        { { 485, 2, 1, 1 }, L"" },          // an empty slot inside the board
        { { 487, 2, 1, 1 }, L"" },
        { { 484, 2 }, L"2:Party search 484: no entry 2" },
        { { 484, 70000 }, L"2:Party search 484: no entry 70000" },
    };
    for (const auto & c : cases) {
        ASSERT_EQ(1, Recv(c.record)) << c.record[0];
        EXPECT_EQ(Lines {}, Take(&s_boardPosts)) << c.record[0] << " " << c.record[1];
        const std::vector<std::wstring> logged = m_log.Take();
        if (c.log.empty())
            EXPECT_TRUE(logged.empty()) << c.record[0] << " " << c.record[1];
        else
            EXPECT_EQ(std::vector<std::wstring> { c.log }, logged);
    }
    // The count is of slots 0 to 3, including the empty ones: neither the removal nor the dropped
    // records changed the board's size.
    EXPECT_EQ(4u, PartyCliGetContext().m_search.entries.Count());
    // 65536 is the first id out of range. The receiver still returns 1, and the board must not
    // grow to reach it.
    ASSERT_EQ(1, Advertise(0x10000));
    EXPECT_TRUE(m_log.Saw(L"2:Party search 482: entry 65536 out of range"));
    EXPECT_EQ(4u, PartyCliGetContext().m_search.entries.Count());
}

// Post and Cancel by the leader only, Mark and Unmark of existing entries, SetKind with an
// own entry: anything else is not sent, silently.
TEST_F(PartySearchTest, RequestsAreSentOnlyWhenTheirConditionHolds) {
    // There is no own entry and the player is not the leader, so all five requests fail their
    // condition: entry 7 is past the board and slot 0 is empty.
    Board(3, 0);
    PartyCliSearchPost(1, L"Any", 2);
    PartyCliSearchCancel();
    PartyCliSearchSetKind(4);
    PartyCliSearchMark(7);
    PartyCliSearchUnmark(0);
    EXPECT_EQ(Lines {}, Take(&s_boardSends));

    // Sets only the leader flag. Post and Cancel need no own entry, and neither do Mark and
    // Unmark.
    partytest::SetServerState(false, false, true);
    PartyCliSearchPost(1, L"Healer wanted", 2);
    PartyCliSearchPost(6, L"A text of more than thirty-two characters", 9);
    PartyCliSearchCancel();
    PartyCliSearchMark(3);
    PartyCliSearchUnmark(1);
    // SetKind is sent only once an own entry is named, so this record has to come before it.
    Recv({ 483, 2 });
    PartyCliSearchSetKind(5);
    // The second text is cut to 31 characters and ends in a blank, hence the two spaces before the
    // 0. Entry 9 is not on the board and goes out as 0, while entry 2 of the first post exists and
    // is kept.
    EXPECT_EQ((Lines { "177 1 Healer wanted 2", "177 6 A text of more than thirty-two  0", "178", "179 3", "180 1",
        "181 5" }), Take(&s_boardSends));
    EXPECT_TRUE(m_log.Take().empty());
}

// Random records of every search message, small ids mostly so that they meet each other,
// with the queries between them, on a context of its own that is destroyed at the end.
TEST(PartySearchFuzz, RandomRecordsNeverBreakTheBoard) {
    const unsigned seed = FuzzSeed();
    printf("VD_FUZZ_SEED=%u\n", seed);
    // Flushed at once, so the seed is on record even if a later round crashes the process.
    fflush(stdout);
    std::mt19937 rng(seed);
    PropContext * context = PropContextCreate(PROP_CONTEXT_BARE);
    PropContext * previous = PropContextGet();
    // The new context must be current before PropSet, which fills the slot the party client's
    // calls in the loop then work on.
    PropContextSet(context);
    PropSet(PROP_SLOT_PARTY, PartyCliContextCreate());
    CLogLines log;
    // A quarter of the ids are any 32-bit value, a quarter lie below 65536 and half below 12, so
    // records reach past the range and also often hit the same entries.
    auto id = [&rng] () -> uint32_t {
        switch (rng() % 4) {
            case 0:  return rng();
            case 1:  return rng() % 0x10000;
            default: return rng() % 12;
        }
    };
    for (unsigned round = 0; round < 20000; ++round) {
        const uint32_t kind = rng() % 12;
        switch (kind) {
            case 0: {
                EntryRecord record;
                // Fills text and name with random characters too, so they may lack a terminator.
                // The two fields the receiver depends on are set afterwards.
                for (uint32_t & word : *(uint32_t (*)[sizeof(record) / 4])&record)
                    word = rng();
                record.id = 482;
                record.entryId = id();
                ASSERT_EQ(1, PartySearchRecvEntry(&record, nullptr));
                break;
            }
            // The temporary vector lives until the end of the full expression, so its data is
            // valid for the whole call.
            case 1: PartySearchRecvMark(std::vector<uint32_t> { 480, id(), id() }.data(), nullptr); break;
            case 2: PartySearchRecvUnmark(std::vector<uint32_t> { 481, id(), id() }.data(), nullptr); break;
            case 3: PartySearchRecvOwnEntry(std::vector<uint32_t> { 483, id() }.data(), nullptr); break;
            case 4: PartySearchRecvRemove(std::vector<uint32_t> { 484, id() }.data(), nullptr); break;
            case 5: PartySearchRecvValues(std::vector<uint32_t> { 485, id(), rng(), rng() }.data(), nullptr); break;
            // Values of 0 to 2 repeat often, so records that change nothing, one value or both all
            // come up.
            case 6: PartySearchRecvKind(std::vector<uint32_t> { 487, id(), rng() % 3, rng() % 3 }.data(), nullptr); break;
            case 7: PartyCliTeamAgentAdd(id(), id()); break;
            case 8: PartyCliTeamAgentRemove(id(), id()); break;
            case 9:
                // About one round in 600 resets, some thirty times per run, which leaves the board
                // time to fill in between.
                if (rng() % 50 == 0)
                    PartyCliReset();
                break;
            default: {
                const uint32_t entryId = id();
                // An entry found under an id must carry that id, whatever replacements and
                // removals came before.
                if (const PartySearchEntry * entry = PartyCliSearchGet(entryId)) {
                    ASSERT_EQ(entryId, entry->entryId);
                }
                PartyCliSearchIsMarked(entryId);
                PartyCliSearchIsMarkedBy(entryId);
                uint32_t cursor = id();
                PartyCliSearchNext(&cursor);
                PartyCliPartyFindMemberByAgent(id(), id());
                break;
            }
        }
        // Checked after every round, so a failure names the record that caused it. Random 32-bit
        // ids must not grow the arrays past the id limit, and the mark bits, 32 to a word, must
        // not outgrow it either.
        const PartySearch & board = PartyCliGetContext().m_search;
        ASSERT_LE(board.entries.Count(), PARTY_ID_LIMIT) << "round " << round;
        ASSERT_LE(PartyCliGetContext().m_parties.Count(), PARTY_ID_LIMIT) << "round " << round;
        ASSERT_LE(board.marked.WordCount(), PARTY_ID_LIMIT / 32) << "round " << round;
        log.Take();
    }
    // The previous context is made current again before this one is destroyed, so the current
    // context never refers to a destroyed one.
    PropContextSet(previous);
    PropContextDestroy(context);
}

} // namespace
