// The character message tables in process: their ids, the sends' string cuts, the
// shared and byte-count receive procedures, the limits the layer holds server messages
// to, and a seeded fuzz of server messages through the real message layer.
#include <gtest/gtest.h>
#include <algorithm>
#include <set>
#include <string>
#include <vector>
#include "charfeed.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "support/fuzzseed.h"
#include "vd/char/charlocal.h"
#include "vd/pref/pref.h"

namespace {

using charfeed::CFeed;
using charfeed::Encode;
using charfeed::List;
using charfeed::Num;
using charfeed::RandomMessage;
using charfeed::TraceText;
using charfeed::Value;

// Lines of the receive procedures that ran since the last clear, in call order. RecordTrace
// appends to it and the tests read it straight after Feed, with no lock.
std::vector<std::string> s_traced;

void RecordTrace (unsigned messageId, const uintptr_t args[], unsigned count) {
    s_traced.push_back(TraceText(messageId, args, count));
}

// Fixture for the tests that feed messages through to the procedures. The CharMsgTables tests do
// without it, since they use only the descriptions and the writer.
class CharMsgTest : public ::testing::Test {
protected:
    // A context of its own: the text handlers keep their fragments in the character context.
    void SetUp () override {
        s_traced.clear();
        CharMsgSetTrace(RecordTrace);
        m_context = PropContextCreate(0);
        PropContextSet(m_context);
    }
    // The trace hook goes first, and the context is unset before it is destroyed, so the current
    // context is not left pointing at a destroyed one.
    void TearDown () override {
        CharMsgSetTrace(nullptr);
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }

    PropContext * m_context = nullptr;

    // As a member it is built before SetUp and destroyed after TearDown, so its constructor and
    // destructor both run outside m_context.
    CFeed m_feed;
};

// Message ids of a description table, taken from each row's first word. Sorting makes the table's
// own order irrelevant, while a repeated id stays in the list and fails the comparison.
std::vector<uint32_t> Ids (const MsgDef * defs, unsigned count) {
    std::vector<uint32_t> ids;
    for (unsigned i = 0; i < count; ++i)
        ids.push_back(defs[i].cmds[0]);
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST(CharMsgTables, IdsAsTheProtocolHasThem) {
    unsigned count;
    const MsgDef * defs = CharMsgSendDefs(&count);
    std::vector<uint32_t> sends = Ids(defs, count);
    std::vector<uint32_t> expected;
    // 14 to 104 are 91 ids; less the seven gaps and with 199 added, the send table must hold
    // exactly 85 rows. A missing, extra or doubled row fails.
    for (uint32_t id = 14; id <= 104; ++id)
        if (id != 17 && id != 21 && id != 26 && id != 29 && id != 34 && id != 41 && id != 51)
            expected.push_back(id);
    expected.push_back(199);
    EXPECT_EQ(expected, sends);

    defs = CharMsgRecvDefs(&count);
    std::vector<uint32_t> receives = Ids(defs, count);
    expected.clear();
    // 49 to 254 are 206 ids, so 202 receive rows remain after the four gaps.
    for (uint32_t id = 49; id <= 254; ++id)
        if (id != 79 && id != 85 && id != 127 && id != 142)
            expected.push_back(id);
    EXPECT_EQ(expected, receives);
}

// The limit counts the terminating zero: message 84's limit of 122 lets 121 of the 200 characters
// through, and the second string of message 60, with limit 6, keeps 5.
TEST(CharMsgTables, SendsCutStringsBelowTheirLimit) {
    const std::wstring longName(200, L'n');
    static const struct Case {
        unsigned        messageId;
        unsigned        field;      // record field of the string
        unsigned        limit;
    } s_cases[] = { { 84, 2, 122 }, { 60, 2, 32 }, { 60, 3, 6 }, { 199, 1, 32 } };
    for (const Case & c : s_cases) {
        // The writer takes values in the description's field order, so each message needs its own
        // chain; in 199 the string comes before the word.
        CCharMsgWriter writer(c.messageId);
        if (c.messageId == 84)
            writer.Word(1).String(longName.c_str());
        else if (c.messageId == 60)
            writer.Word(1).String(longName.c_str()).String(longName.c_str());
        else
            writer.String(longName.c_str()).Word(5);
        unsigned bytes;
        const void * record = writer.Record(&bytes);
        unsigned defCount;
        const MsgDef * defs = CharMsgSendDefs(&defCount);
        const MsgDef * def = std::find_if(defs, defs + defCount,
            [&c] (const MsgDef & d) { return d.cmds[0] == c.messageId; });
        // Reading the record back through its own description finds the string by field number,
        // with no offsets worked out by hand.
        const CCharMsg msg(record, def->cmds, def->count);
        const uint16_t * units = (const uint16_t *)msg.Slot(c.field);
        unsigned length = 0;
        while (units[length])
            ++length;
        EXPECT_EQ(c.limit - 1, length) << "message " << c.messageId << " field " << c.field;
    }
    // A string within its limit goes as it is; none goes empty.
    unsigned bytes;
    CCharMsgWriter writer(84);
    // The 8 skips the message id and the word 2, four bytes each. Four units are compared so that
    // the terminator is checked too.
    const uint16_t * units = (const uint16_t *)((const uint8_t *)writer.Word(2).String(L"Abc").Record(&bytes) + 8);
    EXPECT_EQ(std::vector<uint16_t>({ 'A', 'b', 'c', 0 }), std::vector<uint16_t>(units, units + 4));
    CCharMsgWriter empty(84);
    EXPECT_EQ(0, ((const uint16_t *)((const uint8_t *)empty.Word(2).String(nullptr).Record(&bytes) + 8))[0]);
}

TEST_F(CharMsgTest, SharedProceduresAndByteCounts) {
    // Messages that share a procedure differ in a constant argument: 132 and 216 pass 0, 217 and
    // 250 pass 1, and 160 passes 0 where 161 passes its own word. The byte-count messages report
    // four bytes per dword, low byte first, so 0x04030201 traces as "4 | 01020304". 0x3FC00000 is
    // the bit pattern of 1.5 and must arrive unconverted, as 1069547520.
    static const struct Case {
        uint32_t           messageId;
        std::vector<Value> values;
        const char *       traced;
    } s_cases[] = {
        { 132, { List({ 1, 2 }) }, "132 0 2 | 1,2" },
        { 216, { List({ 3 }) }, "216 0 1 | 3" },
        { 217, { List({ 4, 5 }) }, "217 1 2 | 4,5" },
        { 250, { List({}) }, "250 1 0 | -" },
        { 160, { Num(10), Num(11), Num(12) }, "160 10 11 0 12" },
        { 161, { Num(10), Num(11), Num(13), Num(12) }, "161 10 11 13 12" },
        { 163, { Num(20), Num(21), Num(0x3FC00000) }, "163 20 21 0 1069547520" },
        { 164, { Num(20), Num(21), Num(22), Num(0x3FC00000) }, "164 20 21 22 1069547520" },
        { 227, { Num(30), Num(31), Num(32) }, "227 30 31 32" },
        { 228, { Num(30), Num(31), Num(32) }, "228 30 31 32" },
        { 75, { List({ 0x04030201 }) }, "75 4 | 01020304" },
        { 138, { List({ 0xA0, 0xB0 }) }, "138 8 | a0000000b0000000" },
        { 251, { List({}) }, "251 0 | -" },
        { 149, { List({ 1 }), List({}), List({ 2, 3 }), List({}), List({ 4 }) },
          "149 | 01000000 | - | 0200000003000000 | - | 04000000" },
        { 87, { Num(0x20000005), List({ 1, 2, 3, 4, 5, 6, 7, 8 }) }, "87 536870917 8 | 1,2,3,4,5,6,7,8" },
        { 115, { Num(1), Num(2), Num(3), Num(4), Num(5), Num(6), Num(7), Num(0) }, "115" },
    };
    for (const Case & c : s_cases) {
        // Cleared for each case, so comparing the whole vector also proves that the message ran
        // exactly one procedure.
        s_traced.clear();
        EXPECT_EQ(1, m_feed.Feed(Encode(c.messageId, c.values))) << c.messageId;
        EXPECT_EQ(std::vector<std::string>({ c.traced }), s_traced) << c.messageId;
    }
}

TEST_F(CharMsgTest, CountsAboveTheirLimitsNeverReachAProcedure) {
    std::vector<uint32_t> nine(9, 1), seventeen(17, 2);
    Value name;
    name.text.assign(32, 'x');                  // a string of < 32
    // Paired by index with values below, so the two lists must stay in the same order. The first
    // two rows are one over: nine composite dwords where eight fit, seventeen knots where sixteen
    // fit.
    static const struct { uint32_t id; } s_ids[] = { { 87 }, { 146 }, { 59 }, { 156 }, { 120 } };
    const std::vector<std::vector<Value>> values = {
        { Num(0x20000001), List(nine) },
        { Num(1), Num(2), List(seventeen) },
        { Num(3), List(std::vector<uint32_t>(49, 4)) },
        { Num(4), name },
        { Num(1), Value() },
    };
    for (size_t i = 0; i < values.size(); ++i) {
        std::vector<Value> v = values[i];
        // Message 120 carries an array of records, not plain words, so its 33 groups of five words
        // are filled in here over the empty Value.
        if (s_ids[i].id == 120)
            v[1].groups.assign(33, std::vector<uint32_t>(5, 1));
        s_traced.clear();
        EXPECT_EQ(0, m_feed.Feed(Encode(s_ids[i].id, v))) << s_ids[i].id;
        EXPECT_TRUE(s_traced.empty()) << s_ids[i].id;
    }
    // The connection made again takes messages at their limits.
    EXPECT_EQ(1, m_feed.Feed(Encode(146, { Num(1), Num(2), List(std::vector<uint32_t>(16, 0xFFFF0001)) })));
    // The last pass of the loop left the list empty, so this one line belongs to message 146. Its
    // knot 0xFFFF0001 splits into x 1 from the low half and y -1 from the high half.
    ASSERT_EQ(1u, s_traced.size());
    EXPECT_EQ(0u, s_traced[0].find("146 1 2 16 | 1,-1 1,-1"));
}

// The layer holds server counts to the descriptions' limits; a procedure handed a record
// past one stops with the protocol's own words for it.
TEST(CharMsgTablesDeathTest, ProceduresAssertTheLimitsTheLayerHolds) {
    // Calls the procedure straight from its description row, going round the layer's own count
    // check. An id with no row would call nothing, and the EXPECT_DEATH around it would then fail.
    const auto dispatch = [] (std::vector<uint32_t> record) {
        unsigned count;
        const MsgDef * defs = CharMsgRecvDefs(&count);
        for (unsigned i = 0; i < count; ++i)
            if (defs[i].cmds[0] == record[0])
                defs[i].dispatch(record.data(), nullptr);
    };
    std::vector<uint32_t> composite = { 87, 0x20000001, 9 };   // class, count; room for 8
    // The record gets its full size of 3 + 8 dwords, so the count of 9 is the only thing wrong
    // with it. The procedure must stop before it reads a ninth dword, which would lie past the
    // vector.
    composite.resize(3 + MONSTER_COMPOSITE_MAX_DWORDS);
    EXPECT_DEATH(dispatch(composite), "message\\.compositeCount <= MONSTER_COMPOSITE_MAX_DWORDS");
    std::vector<uint32_t> drawing = { 146, 1, 2, 17 };         // drawer, value, count; room for 16
    drawing.resize(4 + CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT);
    EXPECT_DEATH(dispatch(drawing), "message\\.knotCount <= CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT");
}

TEST_F(CharMsgTest, SeededFuzzOfServerMessages) {
    const unsigned seed = FuzzSeed();
    // Adds the seed to every failure reported in the rest of the test, so that the run can be
    // repeated.
    SCOPED_TRACE("VD_FUZZ_SEED=" + std::to_string(seed));
    // The client has its clock and loads its preferences before any game connection (182, 224).
    TimeSetContext(TIME_EPOCH_2001, 1000);
    PrefLoad();
    // One generator picks both the message ids and their contents, so a seed replays the whole
    // sequence; an extra draw anywhere changes all later messages.
    std::mt19937 rng(seed);
    unsigned defCount;
    const MsgDef * defs = CharMsgRecvDefs(&defCount);
    unsigned kept = 0, dropped = 0;
    for (unsigned step = 0; step < 6000; ++step) {
        const uint32_t messageId = defs[rng() % defCount].cmds[0];
        // Nonzero means the message was taken, 0 that it was refused. Later steps depend on the
        // feed going on after a refusal.
        const int result = m_feed.Feed(RandomMessage(rng, messageId));
        (result ? kept : dropped) += 1;
    }
    // Both outcomes happen: the generator is neither all valid nor all broken.
    EXPECT_GT(kept, 1000u);
    EXPECT_GT(dropped, 100u);
    // The list is not cleared between steps: it shows that some messages got as far as a
    // procedure, not which ones.
    EXPECT_FALSE(s_traced.empty());
}

} // namespace
