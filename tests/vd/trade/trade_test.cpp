// The trade client on server messages handed to its receive procedures: the requests
// with their conditions and records, the answers, the session's end, and hostile rows.
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>
#include "vd/item/itemtest.h"
#include "net/msg/msg.h"
#include "support/fuzzseed.h"
#include "support/loglines.h"
#include "vd/trade/tradecli.h"

namespace {

using itemtest::RecordPost;
using itemtest::RecordSend;

int Server (std::vector<uint32_t> record) {
    // Padding to four words lets a handler read fields a short record leaves out, as zeros: { 9 }
    // goes in as 9, 0, 0, 0. The row is found by its first command word, and -1 means the table
    // has none.
    record.resize(4, 0);
    unsigned count;
    const MsgDef * defs = TradeCliRecvDefs(&count);
    for (unsigned i = 0; i < count; ++i) {
        if (defs[i].cmds[0] == record[0])
            return defs[i].dispatch(record.data(), nullptr);
    }
    return -1;
}

std::vector<std::string> & s_posts = itemtest::Posts();
std::vector<std::string> & s_sends = itemtest::Sends();

// Swapping leaves the list empty, so each comparison covers what came since the last Take; a Take
// left out shows up as extra lines in the next one.
std::vector<std::string> Take (std::vector<std::string> * lines) {
    std::vector<std::string> taken;
    taken.swap(*lines);
    return taken;
}

// An offer as "gold G" (own only), then "ITEMxQTY" per entry.
std::vector<std::string> Offer (bool own) {
    const TradeCliEntry * entries;
    unsigned count;
    uint32_t gold;
    (own ? TradeCliGetOwnOffer : TradeCliGetPartnerOffer)(&entries, &count, &gold);
    std::vector<std::string> lines;
    if (own)
        lines.push_back("gold " + std::to_string(gold));
    for (unsigned i = 0; i < count; ++i)
        lines.push_back(std::to_string(entries[i].itemId) + "x" + std::to_string(entries[i].quantity));
    return lines;
}

std::vector<std::string> Own () {
    return Offer(true);
}

std::vector<std::string> Partner () {
    return Offer(false);
}

class TradeTest : public ::testing::Test {
protected:
    void SetUp () override {
        // The client keeps its session in process-wide state, so it is reset on both sides of a
        // test. The traces go in after the reset, and the lists and the log are emptied last, so a
        // test starts with nothing recorded.
        TradeCliReset();
        TradeCliSetPartnerName(nullptr);
        TradeCliSetTraces(RecordPost, RecordSend);
        s_posts.clear();
        s_sends.clear();
        m_log.Take();
    }
    void TearDown () override {
        TradeCliSetTraces(nullptr, nullptr);
        TradeCliReset();
        TradeCliSetPartnerName(nullptr);
    }
    // A session the server opened, with the offer's items granted.
    void Open (std::vector<uint32_t> items = {}) {
        // Message 5 opens the session. Each item is answered with 0 before the next is added,
        // because a second request is refused while one is pending. The lines this produces are
        // discarded at the end.
        Server({ 5, 77 });
        for (uint32_t item : items) {
            EXPECT_TRUE(TradeCliAddItem(item, 1));
            Server({ 1, 0 });
        }
        s_posts.clear();
        s_sends.clear();
    }
    bool Logged (const std::wstring & text) {
        bool found = false;
        // The loop takes all lines out of the log even after a match, so a second call for the
        // same text finds only what was logged in between.
        for (const std::wstring & line : m_log.Take())
            found = found || line.find(text) != std::wstring::npos;
        return found;
    }

    CLogLines m_log;
};

// The send rows stand in a fixed order that is not that of their ids, while a receive row's index
// equals its command. MsgDefValidate must answer four bytes for each field: 12 for a row of three.
TEST(TradeTable, SendRowsInTheirOrderAndTenReceiveRows) {
    unsigned count;
    const MsgDef * send = TradeCliSendDefs(&count);
    std::vector<uint32_t> ids;
    for (unsigned i = 0; i < count; ++i)
        ids.push_back(send[i].cmds[0]);
    EXPECT_EQ((std::vector<uint32_t> { 1, 0, 7, 2, 4, 5, 6, 3 }), ids);
    const MsgDef * recv = TradeCliRecvDefs(&count);
    ASSERT_EQ(10u, count);
    for (unsigned i = 0; i < count; ++i) {
        EXPECT_EQ(i, recv[i].cmds[0]);
        EXPECT_EQ(4u * (recv[i].count), MsgDefValidate(recv[i].cmds, recv[i].count, MSG_FIELD_LIMIT_LARGE))
            << i;
    }
}

TEST_F(TradeTest, ASessionFromAddToAcceptAndItsEnd) {
    // The partner asks: the client answers at once.
    Server({ 0, 31 });
    // A partner's message 0 is answered by a request 0 with the same id and posts the notice with
    // a 1; message 5, tested below, posts it with a 0.
    EXPECT_EQ((std::vector<std::string> { "0 31" }), Take(&s_sends));
    EXPECT_EQ((std::vector<std::string> { "0x10000160 1 31" }), Take(&s_posts));
    EXPECT_EQ(TRADE_FLAG_OPEN, TradeCliGetFlags());

    EXPECT_TRUE(TradeCliAddItem(40, 3));
    EXPECT_FALSE(TradeCliAddItem(41, 1));               // one request at a time
    EXPECT_TRUE(TradeCliIsBusy());
    // 0x10000102 comes with the grant, not with the request: a refused add, tested below, posts
    // only 0x10000165.
    Server({ 1, 0 });
    // Only the low byte of the quantity is kept, 0x102 becoming 2, in the sent record and in the
    // client's own offer alike.
    EXPECT_TRUE(TradeCliAddItem(41, 0x102));            // a byte on the wire
    Server({ 1, 0 });
    EXPECT_EQ((std::vector<std::string> { "2 40 3", "2 41 2" }), Take(&s_sends));
    EXPECT_EQ((std::vector<std::string> { "0x10000102 40", "0x10000166", "0x10000102 41", "0x10000166" }),
        Take(&s_posts));
    EXPECT_EQ((std::vector<std::string> { "gold 0", "40x3", "41x2" }), Own());

    EXPECT_FALSE(TradeCliRemoveItem(42));               // not offered
    EXPECT_TRUE(TradeCliRemoveItem(40));
    Server({ 1, 0 });
    EXPECT_EQ((std::vector<std::string> { "5 40 3" }), Take(&s_sends));
    EXPECT_EQ((std::vector<std::string> { "0x10000103 40", "0x10000166" }), Take(&s_posts));

    // The partner offers; submit, accept, and the partner's change voids the acceptance.
    Server({ 4, 90, 5 });
    Server({ 4, 91, 1 });
    EXPECT_EQ((std::vector<std::string> { "90x5", "91x1" }), Partner());
    EXPECT_TRUE(TradeCliSubmitOffer(500));
    EXPECT_EQ(TRADE_FLAG_OPEN | TRADE_FLAG_SUBMITTED, TradeCliGetFlags());
    Server({ 1, 0 });
    EXPECT_FALSE(TradeCliSubmitOffer(600));             // already submitted
    EXPECT_TRUE(TradeCliAccept());
    Server({ 1, 0 });
    EXPECT_EQ((std::vector<std::string> { "3 500", "7" }), Take(&s_sends));
    EXPECT_EQ((std::vector<std::string> { "gold 500", "41x2" }), Own());
    Take(&s_posts);
    // Message 7 takes back the acceptance and empties the partner's entries, but the client's own
    // submission stays.
    Server({ 7 });
    EXPECT_EQ(TRADE_FLAG_OPEN | TRADE_FLAG_SUBMITTED, TradeCliGetFlags());
    EXPECT_TRUE(Partner().empty());
    EXPECT_EQ((std::vector<std::string> { "0x10000162" }), Take(&s_posts));
    EXPECT_FALSE(TradeCliCancelAccept());               // nothing accepted any more

    // The end: the player's items leave the offer, the partner's name stays.
    TradeCliSetPartnerName(L"Ayla");
    // Item 40 was removed earlier, so 41 is the one item given back. Gold returns to 0 with the
    // session.
    Server({ 9 });
    EXPECT_EQ((std::vector<std::string> { "0x10000103 41", "0x1000015f" }), Take(&s_posts));
    EXPECT_EQ(0u, TradeCliGetFlags());
    EXPECT_EQ((std::vector<std::string> { "gold 0" }), Own());
    EXPECT_TRUE(TradeCliIsPartner(L"Ayla"));
    EXPECT_FALSE(TradeCliIsPartner(L"ayla"));
    EXPECT_FALSE(TradeCliIsPartner(L"Ayl"));
    EXPECT_FALSE(TradeCliIsPartner(nullptr));
}

// Cancel answers true with no session and sends nothing. Inside one, Accept goes out although
// nothing was submitted, and while it is pending Cancel is refused; the answer 0 frees the client
// for the next request.
TEST_F(TradeTest, CancelWithoutASessionSendsNothing) {
    EXPECT_TRUE(TradeCliCancel());
    EXPECT_TRUE(Take(&s_sends).empty());
    Open();
    EXPECT_TRUE(TradeCliWithdrawOffer() == false);      // nothing submitted
    EXPECT_TRUE(TradeCliCancelAccept() == false);       // nothing accepted
    EXPECT_TRUE(TradeCliAccept());
    EXPECT_FALSE(TradeCliCancel());                     // a request is pending
    Server({ 1, 0 });
    EXPECT_TRUE(TradeCliCancel());
    EXPECT_EQ((std::vector<std::string> { "7", "1" }), Take(&s_sends));
}

TEST_F(TradeTest, RefusalsUndoWhatTheRequestSet) {
    Open({ 40 });
    static const struct { const char * request; uint32_t flagsAfter; } s_cases[] = {
        { "accept", TRADE_FLAG_OPEN },
        { "submit", TRADE_FLAG_OPEN },
        { "add",    TRADE_FLAG_OPEN },
        { "remove", TRADE_FLAG_OPEN },
    };
    // Every round relies on the refusal before it: the flags must be back at open alone, no
    // request may be pending, and item 40 must still be offered for the removal to be sent at all.
    for (const auto & c : s_cases) {
        const std::string r = c.request;
        const bool sent = r == "accept" ? TradeCliAccept() : r == "submit" ? TradeCliSubmitOffer(9)
            : r == "add" ? TradeCliAddItem(41, 1) : TradeCliRemoveItem(40);
        ASSERT_TRUE(sent) << r;
        Server({ 1, 1 });
        EXPECT_EQ(c.flagsAfter, TradeCliGetFlags()) << r;
        EXPECT_FALSE(TradeCliIsBusy()) << r;
        EXPECT_EQ((std::vector<std::string> { "0x10000165" }), Take(&s_posts)) << r;
    }
    EXPECT_EQ((std::vector<std::string> { "gold 0", "40x1" }), Own());
}

// Submit, accept, cancel the acceptance and withdraw, each answered: the flags each
// answer leaves, and the gold a granted submit keeps.
TEST_F(TradeTest, AnswersToTheFlagRequestsSetTheSessionFlags) {
    Open();
    const uint32_t OPEN = TRADE_FLAG_OPEN, SUBMITTED = TRADE_FLAG_SUBMITTED, ACCEPTED = TRADE_FLAG_ACCEPTED;
    static const struct { const char * request; uint32_t response; uint32_t flagsAfter; } s_steps[] = {
        { "submit",   0, OPEN | SUBMITTED },
        { "accept",   0, OPEN | SUBMITTED | ACCEPTED },
        { "unaccept", 1, OPEN | SUBMITTED | ACCEPTED },     // refused: still accepted
        { "unaccept", 0, OPEN },                            // granted: offer and acceptance void
        { "submit",   0, OPEN | SUBMITTED },
        { "withdraw", 1, OPEN | SUBMITTED },
        { "withdraw", 0, OPEN },
    };
    // The steps run in one session, each from the flags the last one left. A refused request is
    // sent again, so 4 and 6 appear twice among the sends. Withdrawing clears the submitted flag
    // but not the gold, which is still 70 at the end.
    for (const auto & step : s_steps) {
        const std::string r = step.request;
        const bool sent = r == "submit" ? TradeCliSubmitOffer(70) : r == "accept" ? TradeCliAccept()
            : r == "unaccept" ? TradeCliCancelAccept() : TradeCliWithdrawOffer();
        ASSERT_TRUE(sent) << r;
        Server({ 1, step.response });
        EXPECT_EQ(step.flagsAfter, TradeCliGetFlags()) << r << " " << step.response;
        EXPECT_FALSE(TradeCliIsBusy()) << r;
    }
    EXPECT_EQ((std::vector<std::string> { "3 70", "7", "4", "4", "3 70", "6", "6" }), Take(&s_sends));
    EXPECT_EQ((std::vector<std::string> { "gold 70" }), Own());
}

TEST_F(TradeTest, AWaitLeavesTheRequestPendingAndACloseEndsTheSession) {
    Open({ 40, 41 });
    EXPECT_TRUE(TradeCliSubmitOffer(5));
    // Answer 3 posts a notice and keeps the request pending, so Accept is still refused. Answer 7
    // changes nothing, and 2 ends the session, giving back both items before the closing notice.
    Server({ 1, 3 });
    EXPECT_EQ((std::vector<std::string> { "0x10000163" }), Take(&s_posts));
    EXPECT_TRUE(TradeCliIsBusy());
    EXPECT_FALSE(TradeCliAccept());
    Server({ 1, 7 });                                   // no such answer: nothing
    EXPECT_TRUE(TradeCliIsBusy());
    Server({ 1, 2 });
    EXPECT_EQ((std::vector<std::string> { "0x10000103 40", "0x10000103 41", "0x1000015d" }), Take(&s_posts));
    EXPECT_FALSE(TradeCliIsBusy());
    EXPECT_EQ(0u, TradeCliGetFlags());
    // Answers without a session are dropped.
    Server({ 1, 0 });
    EXPECT_TRUE(s_posts.empty());
    EXPECT_TRUE(Logged(L"Trade response 0 without a session"));
}

TEST_F(TradeTest, ServerMessagesPostTheirNotices) {
    static const struct { std::vector<uint32_t> record; std::vector<std::string> posts; uint32_t flags; } s_cases[] = {
        { { 5, 8 },      { "0x10000160 0 8" }, TRADE_FLAG_OPEN },
        { { 2, 0, 12 },  { "0x10000164 12" },  TRADE_FLAG_OPEN },
        { { 3, 6 },      { "0x1000015e" },     6 },
        { { 6 },         { "0x10000161" },     6 },
        { { 8 },         { "0x10000162" },     6 },
        { { 7 },         { "0x10000162" },     2 },
        { { 9 },         { "0x1000015f" },     0 },
    };
    // One session runs through all rows, so the order matters. Message 3 leaves the flags at 6,
    // the value in its record, message 7 takes them to 2, removing the 4, and message 9 brings
    // them to 0.
    for (const auto & c : s_cases) {
        EXPECT_EQ(1, Server(c.record)) << c.record[0];
        EXPECT_EQ(c.posts, Take(&s_posts)) << c.record[0];
        EXPECT_EQ(c.flags, TradeCliGetFlags()) << c.record[0];
    }
}

TEST_F(TradeTest, HostileRowsAreLoggedAndDropped) {
    Open();
    static const struct { std::vector<uint32_t> record; const wchar_t * log; } s_cases[] = {
        { { 2, 1, 12 },     L"Trade message 2 with status 1" },
        { { 2, 255, 12 },   L"Trade message 2 with status 255" },
        { { 1, 200 },       L"Trade response 200 unknown" },
    };
    for (const auto & c : s_cases) {
        // A dropped row still counts as handled and returns 1; the log line and the empty post
        // list are what show that it had no effect.
        EXPECT_EQ(1, Server(c.record));
        EXPECT_TRUE(Logged(c.log)) << c.record[0];
    }
    EXPECT_TRUE(s_posts.empty());
    // A partner that offers without end is cut off.
    for (uint32_t i = 0; i < 1000; ++i)
        Server({ 4, i, 1 });
    EXPECT_EQ(64u, Partner().size());
    EXPECT_TRUE(Logged(L"past 64 offered"));
}

TEST_F(TradeTest, RandomRowsAndRequestsNeverAssert) {
    const unsigned seed = FuzzSeed();
    // The seed is printed because mt19937 gives the same steps for the same seed, so a failing run
    // can be repeated.
    printf("seed %u\n", seed);
    std::mt19937 random(seed);
    for (unsigned step = 0; step < 5000; ++step) {
        switch (random() % 10) {
            case 0: TradeCliAddItem(random() % 8, random() % 4); break;
            case 1: TradeCliRemoveItem(random() % 8); break;
            case 2: TradeCliSubmitOffer(random()); break;
            case 3: TradeCliAccept(); break;
            case 4: TradeCliCancelAccept(); break;
            case 5: TradeCliWithdrawOffer(); break;
            case 6: TradeCliCancel(); break;
            // Seven of ten steps are requests, three are server messages. The command stays below
            // 10, the size of the receive table, so a row is found every time. The second word is
            // 0 to 4 in four of five messages and otherwise any 32-bit value.
            default:
                EXPECT_EQ(1, Server({ (uint32_t)(random() % 10), random() % 5 ? random() % 5 : (uint32_t)random(),
                    (uint32_t)random(), (uint32_t)random() % 256 }));
        }
        const TradeCliEntry * entries;
        unsigned count;
        uint32_t gold;
        TradeCliGetPartnerOffer(&entries, &count, &gold);
        ASSERT_LE(count, 64u);
    }
}

} // namespace
