// Transactions: one at a time in creation order, serials that skip 0, cancelling by
// group or kind, a lost or replaced connection, result 43 after error 14 or the session bit.
#include "netclitest.h"

using namespace netclitest;

namespace {

// The pending transactions, head first, as {serial, state, error}.
struct Pending {
    uint32_t serial;
    uint32_t state;
    uint32_t error;
};

std::vector<Pending> PendingList () {
    std::vector<Pending> list;
    for (NetCliTrans * trans = NetCliTransGetHead(); trans; trans = trans->m_link.Next())
        list.push_back({ trans->m_serial, trans->m_state, trans->m_error });
    return list;
}

} // namespace

TEST_F(NetCliTest, BackToBackRequestsRunOneAtATimeWithSerialsThatSkipZero) {
    StartCurrent();
    ASSERT_EQ("", Realm("auth reply late"));
    const unsigned requests = RealmCount("auth", "requests");
    OnGame([] {
        NetCliTransSetLastSerial(0xFFFFFFFE);
        NetCliRequestEmailValidation();
        NetCliRequestEmailValidation();
        const std::vector<Pending> list = PendingList();
        ASSERT_EQ(2u, list.size());
        EXPECT_EQ(0xFFFFFFFFu, list[0].serial);
        EXPECT_EQ((uint32_t)NET_TRANS_STATE_SENT, list[0].state);
        EXPECT_EQ(1u, list[1].serial);
        EXPECT_EQ((uint32_t)NET_TRANS_STATE_NEW, list[1].state);
    });
    EXPECT_EQ(requests + 1, RealmWait("auth", "requests", requests + 1));
    EXPECT_EQ("4294967295", RealmInfo("auth", "serial"));
    OnGame([] {
        const std::vector<Pending> list = PendingList();
        ASSERT_EQ(2u, list.size());
        EXPECT_EQ((uint32_t)NET_TRANS_STATE_NEW, list[1].state);   // sends nothing while the first waits
    });
    for (unsigned reply = 1; reply <= 2; ++reply) {
        EXPECT_EQ(requests + reply, RealmWait("auth", "requests", requests + reply));
        ASSERT_EQ("1", Realm("auth release"));
        Result result;
        ASSERT_TRUE(WaitResult(NET_RESULT_EMAIL_VALIDATION, &result));
        EXPECT_EQ(0u, result.Word(0));
    }
    EXPECT_EQ("1", RealmInfo("auth", "serial"));
    EXPECT_EQ("-", Realm("auth faults"));
    EXPECT_EQ(0u, CountResults(NET_RESULT_SESSION));
}

TEST_F(NetCliTest, CancelMasksEndTheirTransactionsWithError1) {
    StartCurrent();
    ConnectGame();
    const struct Case {
        uint32_t mask;
        bool     cancels;
        bool     closesGame;
    } cases[] = {
        { 0x00000005, false, false },      // another kind, no group bit: nothing
        { 0x00000003, true, false },       // the kind of the requests
        { 0xDFFFFFFF, true, false },       // every kind, the game connection stays
        { 0xFFFFFFFF, true, true },        // and closes it
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mask);
        ASSERT_EQ("", Realm("auth reset"));
        ASSERT_EQ("", Realm("auth reply none"));
        const unsigned disconnects = RealmCount("game", "disconnects");
        const unsigned requests = RealmCount("auth", "requests");
        OnGame([&c] {
            NetCliRequestEmailValidation();
            NetCliRequestEmailValidation();
            NetCliCancelTransactions(c.mask);
            NetCliRunTransactions();
            EXPECT_EQ(c.cancels ? 0u : 2u, (unsigned)PendingList().size());
            EXPECT_EQ(c.closesGame ? NET_ERROR_CANCELLED : 0u, NetCliGameGetState());
        });
        // The first went out before the cancel and stays unanswered: the next case's reset
        // may only forget it once the realm has read it, or the next request finds it waiting.
        EXPECT_EQ(requests + 1, RealmWait("auth", "requests", requests + 1));
        if (!c.cancels) {
            OnGame([] {
                NetCliCancelTransactions(NET_TRANS_EMAIL_VALIDATION);
                NetCliRunTransactions();
            });
        }
        for (int request = 0; request < 2; ++request) {
            Result result;
            ASSERT_TRUE(WaitResult(NET_RESULT_EMAIL_VALIDATION, &result));
            EXPECT_EQ(NET_ERROR_CANCELLED, result.Word(0));
        }
        if (c.closesGame) {
            EXPECT_EQ(disconnects + 1, RealmWait("game", "disconnects", disconnects + 1));
            Result closed;
            ASSERT_TRUE(WaitResult(NET_RESULT_GAME_CLOSED, &closed));
            EXPECT_EQ(NET_ERROR_CANCELLED, closed.Word(0));
        }
    }
    EXPECT_EQ("-", Realm("auth faults"));
}

TEST_F(NetCliTest, ConnectionLostOrReplacedWhileARequestWaitsEndsItWith7) {
    StartCurrent();
    for (bool replaced : { false, true }) {
        SCOPED_TRACE(replaced ? "replaced" : "lost");
        ASSERT_EQ("", Realm("auth reset"));
        ASSERT_EQ("", Realm("auth reply none"));
        const unsigned requests = RealmCount("auth", "requests");
        OnGame([] { NetCliRequestEmailValidation(); });
        EXPECT_EQ(requests + 1, RealmWait("auth", "requests", requests + 1));
        if (replaced) {
            // As if the request had gone out on another connection than the current one.
            OnGame([] {
                NetCliTransGetHead()->m_connId ^= 0x5A5A;
                NetCliRunTransactions();
            });
        }
        else {
            ASSERT_EQ("1", Realm("auth close"));
        }
        Result result;
        ASSERT_TRUE(WaitResult(NET_RESULT_EMAIL_VALIDATION, &result));
        EXPECT_EQ(NET_ERROR_CONN_LOST, result.Word(0));
    }
    // The next request connects anew and is answered.
    ASSERT_EQ("", Realm("auth reset"));
    OnGame([] { NetCliRequestEmailValidation(); });
    Result result;
    ASSERT_TRUE(WaitResult(NET_RESULT_EMAIL_VALIDATION, &result));
    EXPECT_EQ(0u, result.Word(0));
    EXPECT_EQ("-", Realm("auth faults"));
}

TEST_F(NetCliTest, ErrorFourteenOrTheSessionBitIsFollowedByResult43) {
    StartCurrent();
    ASSERT_EQ("", Realm("auth reply error 14"));
    OnGame([] { NetCliRequestEmailValidation(); });
    Result result, session;
    ASSERT_TRUE(WaitResult(NET_RESULT_EMAIL_VALIDATION, &result));
    EXPECT_EQ(NET_ERROR_SESSION_ENDED, result.Word(0));
    ASSERT_TRUE(WaitResult(NET_RESULT_SESSION, &session));
    EXPECT_EQ(0u, session.Word(0));
    // Another error is not.
    ASSERT_EQ("", Realm("auth reply error 13"));
    OnGame([] { NetCliRequestEmailValidation(); });
    ASSERT_TRUE(WaitResult(NET_RESULT_EMAIL_VALIDATION, &result));
    EXPECT_EQ(13u, result.Word(0));
    ASSERT_EQ("", Realm("auth reply ok"));
    OnGame([] { NetCliRequestEmailValidation(); });
    ASSERT_TRUE(WaitResult(NET_RESULT_EMAIL_VALIDATION, &result));
    EXPECT_EQ(0u, CountResults(NET_RESULT_SESSION));
    // A kind that marked itself as ending the session while it ran: 43 follows its success.
    const unsigned requests = RealmCount("auth", "requests");
    ASSERT_EQ("", Realm("auth reply late"));
    OnGame([] { NetCliRequestEmailValidation(); });
    EXPECT_EQ(requests + 1, RealmWait("auth", "requests", requests + 1));
    OnGame([] { NetCliTransGetHead()->m_code |= NET_TRANS_GROUP_SESSION; });
    ASSERT_EQ("1", Realm("auth release"));
    ASSERT_TRUE(WaitResult(NET_RESULT_EMAIL_VALIDATION, &result));
    EXPECT_EQ(0u, result.Word(0));
    ASSERT_TRUE(WaitResult(NET_RESULT_SESSION, &session));
}
