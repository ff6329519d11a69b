// The game-server connection: greeting, key, result 30, the client's channel-0 commands,
// the server's reason, the goodbye and the delayed close, one connection at a time,
// failed connects, a stop in the middle of a connect, and playback.
#include <cstring>
#include "netclitest.h"
#include "engine/agent/agent.h"
#include "engine/event/evt_local.h"
#include "support/hex.h"
#include "support/loglines.h"

using namespace netclitest;

// The ids are filled before the connect because the greeting carries them, and the expected
// greeting is built up word by word to compare with what the realm received.
TEST_F(NetCliTest, GameConnectSendsItsGreetingAndReportsResult30AfterTheKey) {
    Start();
    OnGame([] {
        // Different fill bytes for the two ids, so that swapping them in the greeting would show.
        memset(g_netCliAccount.accountId, 0xA1, sizeof(g_netCliAccount.accountId));
        memset(g_netCliAccount.characterId, 0xC2, sizeof(g_netCliAccount.characterId));
    });
    const unsigned greetings = RealmCount("game", "greetings");
    Result result;
    ConnectGame(&result);
    // No wait is needed here: the greeting comes before the key, and result 30 after it, so the
    // realm has already counted it.
    EXPECT_EQ(greetings + 1, RealmCount("game", "greetings"));

    // The result carries the request's values and address as given.
    ExeAddr asked = RealmAddr("game");
    ExeAddrSetPort(&asked, 7777);
    // Checked before the copy, which would otherwise read past the end of a shorter result.
    ASSERT_EQ(sizeof(NetCliGameConnected), result.data.size());
    NetCliGameConnected connected;
    memcpy(&connected, result.data.data(), sizeof(connected));
    EXPECT_EQ(1u, connected.value1);
    EXPECT_EQ(2u, connected.value2);
    // Compares the whole address, port 7777 included, so a port lost on the way to the result
    // fails too.
    EXPECT_EQ(0, memcmp(&asked, &connected.address, sizeof(asked)));
    EXPECT_EQ(3u, connected.value3);
    EXPECT_EQ(4u, connected.value4);
    EXPECT_EQ(5u, connected.value5);

    // Sixteen little-endian words: kind, build, 1, three values, the two ids, two values.
    std::string expected = "00050c00" "67900000" "01000000" "01000000" "02000000" "03000000";
    // Six words stand so far; the second, 67900000, is 0x9067 in little-endian order, build 36967.
    // Two ids of 16 bytes add four words apiece, and the last two values make 6 + 8 + 2 = 16
    // words.
    for (const char * id : { "a1", "c2" }) {
        for (int i = 0; i < 16; ++i)
            expected += id;
    }
    expected += "04000000" "05000000";
    EXPECT_EQ(expected, RealmInfo("game", "greeting"));

    OnGame([] {
        EXPECT_NE(nullptr, NetCliGetGameConn());
        // The agent layer must hold the same connection as the client, since it is cleared
        // together with it when the connection closes.
        EXPECT_EQ(NetCliGetGameConn(), AgentGetConnection());
        EXPECT_EQ(0u, NetCliGameGetState());
        // Still true after a successful connect: it holds as long as the connection's record is
        // there and turns false when that is gone.
        EXPECT_TRUE(NetCliGameIsConnecting());
    });
}

TEST_F(NetCliTest, GameCommandsFrameRatePingAndText) {
    Start();
    ConnectGame();
    // No frame has been drawn: the frame rate reads 40.
    const unsigned fps = RealmCount("game", "fps");
    ASSERT_EQ("", Realm("game send 12"));
    // The realm's fps value can be read once the count has risen; before that it could be the one
    // from an earlier report.
    EXPECT_EQ(fps + 1, RealmWait("game", "fps", fps + 1));
    EXPECT_EQ("40", RealmInfo("game", "fps"));

    // Samples above 5000 ms are dropped; result 162 comes for each.
    const struct Case {
        const char * ms;
        unsigned     current;
        unsigned     average;
    } cases[] = { { "5001", 0, 0 }, { "60", 60, 60 }, { "40", 40, 50 }, { "5001", 40, 50 }, { "5000", 5000, 1700 } };
    // The average covers the accepted samples: 60 gives 60, then (60 + 40) / 2 = 50, and (60 + 40
    // + 5000) / 3 = 1700. The second 5001 changes neither number, while 5000 is the highest value
    // taken.
    for (const Case & c : cases) {
        ASSERT_EQ("", Realm(std::string("game send 13 ") + c.ms));
        ASSERT_TRUE(WaitResult(NET_RESULT_PING));
        // Starting at 99 shows that the call writes zeros when no sample has been accepted yet.
        unsigned current = 99, average = 99;
        OnGame([&] { NetCliGetPing(&current, &average); });
        EXPECT_EQ(c.current, current) << c.ms;
        EXPECT_EQ(c.average, average) << c.ms;
    }

    ASSERT_EQ("", Realm("game send 14 7 8 first second"));
    Result text;
    ASSERT_TRUE(WaitResult(NET_RESULT_SERVER_TEXT, &text));
    ASSERT_EQ(sizeof(NetCliServerText), text.data.size());
    NetCliServerText record;
    memcpy(&record, text.data.data(), sizeof(record));
    EXPECT_EQ(7u, record.value1);
    EXPECT_EQ(8u, record.value2);
    EXPECT_EQ(0, wcscmp(L"first", record.text1));
    EXPECT_EQ(0, wcscmp(L"second", record.text2));
}

TEST_F(NetCliTest, ServersReasonClosesTheConnectionWithResult31OfTheReason) {
    Start();
    ConnectGame();
    ASSERT_EQ("", Realm("game send 11 3"));
    Result closed;
    ASSERT_TRUE(WaitResult(NET_RESULT_GAME_CLOSED, &closed));
    EXPECT_EQ(3u, closed.Word(0));
    OnGame([] {
        // The reason outlives the connection: the state still answers 3 when both connection
        // pointers are already null.
        EXPECT_EQ(3u, NetCliGameGetState());
        EXPECT_EQ(nullptr, NetCliGetGameConn());
        EXPECT_EQ(nullptr, AgentGetConnection());
    });
}

// Both runs must end alike, with result 31 and no timer left. They differ in who ends the
// connection: the server after the goodbye, or the client when its timer fires.
TEST_F(NetCliTest, CloseSaysGoodbyeAndDisconnectsAServerThatStaysAfterFourSeconds) {
    Start();
    for (bool stays : { false, true }) {
        SCOPED_TRACE(stays ? "server stays" : "server closes");
        ASSERT_EQ("", Realm(stays ? "game mode stay" : "game mode close"));
        ConnectGame();
        const unsigned disconnects = RealmCount("game", "disconnects");
        const unsigned clientClosed = RealmCount("game", "clientclosed");
        // Closing twice and looking at the timers happen in one turn, before the server's answer
        // can be handled and take the timer away.
        OnGame([] {
            NetCliCloseGameServer();
            NetCliCloseGameServer();                          // once is enough
            const std::vector<Timer> timers = TimersOf(NetCliGameCloseTimer);
            ASSERT_EQ(1u, timers.size());
            EXPECT_EQ(4000u, timers[0].delayMs);
        });
        EXPECT_EQ(disconnects + 1, RealmWait("game", "disconnects", disconnects + 1));
        if (stays) {
            // Fired by hand, so the test does not wait out the four seconds.
            OnGame([] { FireTimer(NetCliGameCloseTimer, 1); });
            EXPECT_EQ(clientClosed + 1, RealmWait("game", "clientclosed", clientClosed + 1));
        }
        Result closed;
        ASSERT_TRUE(WaitResult(NET_RESULT_GAME_CLOSED, &closed));
        EXPECT_EQ(NET_ERROR_CANCELLED, closed.Word(0));
        OnGame([] {
            // In the first run the timer never fired, so the end of the connection itself must
            // have removed it.
            EXPECT_TRUE(TimersOf(NetCliGameCloseTimer).empty());
            EXPECT_FALSE(NetCliGameIsConnecting());
        });
    }
}

TEST_F(NetCliTest, NewGameConnectWaitsForTheOldConnectionToGo) {
    Start();
    ConnectGame();
    // A server that stays keeps the old connection open until the timer is fired, which gives the
    // test time to see the new connect waiting.
    ASSERT_EQ("", Realm("game mode stay"));
    const unsigned greetings = RealmCount("game", "greetings");
    const unsigned disconnects = RealmCount("game", "disconnects");
    ExeAddr address = RealmAddr("game");
    OnGame([&address] {
        // Values from 6 up, unlike the 1 to 5 of the first connect, tell the two apart in the
        // results.
        NetCliConnectGameServer(6, 7, address, 8, 9, 10);
        NetCliTrans * head = NetCliTransGetHead();
        ASSERT_TRUE(head);
        EXPECT_EQ(NET_TRANS_GAME_CONNECT, head->m_code);
        EXPECT_EQ((uint32_t)NET_TRANS_STATE_NEW, head->m_state);
        EXPECT_TRUE(NetCliGameIsConnecting());                // the old record is still there
    });
    EXPECT_EQ(disconnects + 1, RealmWait("game", "disconnects", disconnects + 1));
    // The goodbye has arrived but no second greeting has: the new connect has not started while
    // the old connection exists.
    EXPECT_EQ(greetings, RealmCount("game", "greetings"));
    OnGame([] { FireTimer(NetCliGameCloseTimer, 1); });
    Result closed, connected;
    ASSERT_TRUE(WaitResult(NET_RESULT_GAME_CLOSED, &closed));
    ASSERT_TRUE(WaitResult(NET_RESULT_GAME_CONNECTED, &connected));
    EXPECT_EQ(0u, connected.Word(0));
    EXPECT_EQ(6u, connected.Word(1));
    EXPECT_EQ(greetings + 1, RealmCount("game", "greetings"));
}

TEST_F(NetCliTest, ConnectWhileAnotherIsUnderWayCancelsTheEarlierOne) {
    Start();
    ExeAddr dead = RealmAddr("dead"), game = RealmAddr("game");
    // Both calls share one turn, so the first connect cannot finish or fail in between. Had it run
    // its course against the dead address, it would end with the connect error instead of the
    // cancel code.
    OnGame([&] {
        NetCliConnectGameServer(1, 2, dead, 3, 4, 5);
        NetCliConnectGameServer(6, 7, game, 8, 9, 10);
    });
    Result first, second;
    ASSERT_TRUE(WaitResult(NET_RESULT_GAME_CONNECTED, &first));
    EXPECT_EQ(NET_ERROR_CANCELLED, first.Word(0));
    EXPECT_EQ(1u, first.Word(1));
    ASSERT_TRUE(WaitResult(NET_RESULT_GAME_CONNECTED, &second));
    EXPECT_EQ(0u, second.Word(0));
    EXPECT_EQ(6u, second.Word(1));
}

// A connect given up and the client stopped in the same turn: no event of that connect
// is ever handled, and a later start must still connect.
TEST_F(NetCliTest, ConnectCancelledAndStoppedMidwayLeavesTheNextStartFreeToConnect) {
    Start();
    ExeAddr address = RealmAddr("game");
    OnGame([&address] {
        NetCliConnectGameServer(1, 2, address, 3, 4, 5);
        // The cancel takes the kind part of the transaction code, hence the mask.
        NetCliCancel(NET_TRANS_GAME_CONNECT & NET_TRANS_KIND_MASK);
        EXPECT_TRUE(NetCliGameIsConnecting()) << "the cancel ends the transaction, not the socket";
        NetCliShutdown();
        EXPECT_FALSE(NetCliGameIsConnecting());
    });
    Stop();
    Result cancelled;
    // The cancelled transaction still reports its result, although the client was stopped in the
    // same turn.
    ASSERT_TRUE(WaitResult(NET_RESULT_GAME_CONNECTED, &cancelled));
    EXPECT_EQ(NET_ERROR_CANCELLED, cancelled.Word(0));

    // A record left over from the cancelled connect would hold this one up, because a new connect
    // waits for the old connection to go.
    Start();
    ConnectGame();
}

TEST_F(NetCliTest, GameConnectFailsWith5WhenNothingListens) {
    Start();
    CLogLines log;
    ExeAddr dead = RealmAddr("dead");
    OnGame([&dead] { NetCliConnectGameServer(1, 2, dead, 3, 4, 5); });
    Result result;
    ASSERT_TRUE(WaitResult(NET_RESULT_GAME_CONNECTED, &result));
    EXPECT_EQ(NET_ERROR_GAME_CONNECT, result.Word(0));
    // The two retries are logged but raise no event of their own: three attempts end in a single
    // connect-failed event.
    EXPECT_EQ(1u, CountNetEvents(NET_EVENT_CONNECT_FAILED));
    unsigned retries = 0;
    for (const std::wstring & line : log.Take())
        retries += line == L"2:Retrying game server connection";
    EXPECT_EQ(2u, retries);
    OnGame([] {
        EXPECT_EQ(NET_ERROR_GAME_CONNECT, NetCliGameGetState());
        EXPECT_FALSE(NetCliGameIsConnecting());
    });
}

TEST_F(NetCliTest, RefusedKeyEndsTheConnectWithTheServersCode) {
    Start();
    ASSERT_EQ("", Realm("game refuse 9"));
    ExeAddr address = RealmAddr("game");
    OnGame([&address] { NetCliConnectGameServer(1, 2, address, 3, 4, 5); });
    Result result;
    ASSERT_TRUE(WaitResult(NET_RESULT_GAME_CONNECTED, &result));
    EXPECT_EQ(9u, result.Word(0));
    // A connection that was never reported as connected is not reported as closed either; the
    // failure shows in result 30 alone.
    EXPECT_EQ(0u, CountResults(NET_RESULT_GAME_CLOSED));
}

// A context that replays a recording gets the connection's events from the recording:
// the client itself connects nothing.
TEST_F(NetCliTest, PlaybackConnectsNoGameServer) {
    Start();
    ExeAddr address = RealmAddr("game");
    OnGame([&address] {
        EventContext * context = EventContextGetActive();
        const unsigned live = NetCliConnGetLiveCount();
        // Set and cleared within one turn, so that nothing else on the game thread runs as
        // playback.
        context->flags |= EVENT_CONTEXT_FLAG_PLAYBACK;
        NetCliConnectGameServer(1, 2, address, 3, 4, 5);
        EXPECT_TRUE(EventContextIsPlayback());
        context->flags &= ~EVENT_CONTEXT_FLAG_PLAYBACK;
        EXPECT_EQ(live, NetCliConnGetLiveCount());
        EXPECT_TRUE(NetCliGameIsConnecting());                // the transaction waits for its events
        // As a recorded failure would end it.
        NetCliGameConnProc(NET_CONN_CONNECT_FAILED, nullptr, 0, nullptr, nullptr);
        // Runs the waiting transaction now that the failure has been delivered, so that it ends
        // with the same code as a real failed connect.
        NetCliRunTransactions();
    });
    Result result;
    ASSERT_TRUE(WaitResult(NET_RESULT_GAME_CONNECTED, &result));
    EXPECT_EQ(NET_ERROR_GAME_CONNECT, result.Word(0));
}
