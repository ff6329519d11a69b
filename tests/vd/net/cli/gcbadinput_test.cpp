// Malformed and out-of-order messages from the servers: each is ignored or ends its
// connection, is logged when it does, and nothing asserts; the client carries on.
#include <cstring>
#include <string>
#include "netclitest.h"
#include "support/loglines.h"

using namespace netclitest;

TEST_F(NetCliTest, MalformedAndOutOfOrderServerMessagesAreIgnoredOrEndTheirConnection) {
    const unsigned motdBefore = RealmCount("auth", "motd");
    StartCurrent();
    // The hello's 35 leaves after its result: the cases below count from after it.
    ASSERT_EQ(motdBefore + 1, RealmWait("auth", "motd", motdBefore + 1));
    ConnectGame();
    const struct Case {
        const char * server;
        const char * what;
        std::string  bytes;       // plain message bytes, hex
        bool         drops;
        unsigned     reason;      // a dropped game connection's result 31
    } cases[] = {
        { "auth", "completion for a serial nobody waits for", "0300" "78563412" "00000000", false, 0 },
        { "auth", "completion for serial 0", "0300" "00000000" "05000000", false, 0 },
        { "auth", "a second hello", "0100" "01000000" "09000000" "00000000" "00000000", false, 0 },
        { "auth", "a message id the client does not know", "7777" "00000000", true, 0 },
        { "game", "completion for a serial nobody waits for", "0a00" "78563412" "00000000", false, 0 },
        { "game", "a ping of 4294967295 ms", "0d00" "ffffffff", false, 0 },
        { "game", "a text longer than its field", "0e00" "01000000" "02000000" "0001", true, NET_ERROR_CONN_LOST },
        { "game", "a second reason after the first", "0b00" "05000000" "0b00" "06000000", true, 5 },
        { "game", "a message id the client does not know", "7777", true, NET_ERROR_CONN_LOST },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(std::string(c.server) + ": " + c.what);
        const bool auth = std::string(c.server) == "auth";
        const unsigned ended = RealmCount(c.server, "ended");
        const unsigned motd = RealmCount("auth", "motd");
        CLogLines log;
        ASSERT_EQ("", Realm(std::string(c.server) + " inject " + c.bytes));
        if (c.drops) {
            EXPECT_EQ(ended + 1, RealmWait(c.server, "ended", ended + 1));
            if (!auth) {
                Result closed;
                ASSERT_TRUE(WaitResult(NET_RESULT_GAME_CLOSED, &closed));
                EXPECT_EQ(c.reason, closed.Word(0));
            }
            bool logged = false;
            for (const std::wstring & line : log.Take())
                logged |= line.find(L"after a failed receive") != std::wstring::npos;
            EXPECT_TRUE(logged);
        }
        if (auth) {
            // The login server still answers, on a new connection when the old one went.
            if (std::string(c.what) == "a second hello") {
                Result hello;
                ASSERT_TRUE(WaitResult(NET_RESULT_HELLO, &hello));
                EXPECT_EQ(9u, hello.Word(0));
            }
            OnGame([] { NetCliRequestEmailValidation(); });
            Result result;
            ASSERT_TRUE(WaitResult(NET_RESULT_EMAIL_VALIDATION, &result));
            EXPECT_EQ(0u, result.Word(0));
            if (!c.drops) {
                EXPECT_EQ(motd, RealmCount("auth", "motd"));   // a hello sends 35 only once
            }
            continue;
        }
        if (c.drops)
            ConnectGame();
        if (c.bytes.compare(0, 4, "0d00") == 0) {
            ASSERT_TRUE(WaitResult(NET_RESULT_PING));           // dropped, yet reported
        }
        ASSERT_EQ("", Realm("game send 13 40"));
        ASSERT_TRUE(WaitResult(NET_RESULT_PING));
        unsigned current = 0, average = 0;
        OnGame([&] { NetCliGetPing(&current, &average); });
        EXPECT_EQ(40u, current);
    }
    EXPECT_EQ(0u, CountResults(NET_RESULT_SESSION));
}

// Event 35's own codes come from a recording during playback: a connect or connect-failed
// event of the wrong size, of an unknown protocol or for no connection of the client is
// logged and dropped, and the client's connections are untouched.
TEST_F(NetCliTest, MalformedConnectEventsAreDropped) {
    StartCurrent();
    const auto connected = [](uint32_t protocol, uint32_t connId) {
        NetCliConnected payload = {};
        payload.protocol = protocol;
        payload.connId   = connId;
        std::string bytes((const char *)&payload, sizeof(payload));
        return bytes;
    };
    const struct Case {
        const char * what;
        uint32_t     code;
        std::string  data;
    } cases[] = {
        { "connect failed, short", NET_EVENT_CONNECT_FAILED, std::string("\3\0", 2) },
        { "connect failed, unknown protocol", NET_EVENT_CONNECT_FAILED, std::string("\7\0\0\0", 4) },
        { "connected, short", NET_EVENT_CONNECTED, connected(NET_PROTOCOL_AUTH, 1).substr(1) },
        { "connected, unknown protocol", NET_EVENT_CONNECTED, connected(9, 0x1234) },
        { "connected, connection id 0", NET_EVENT_CONNECTED, connected(NET_PROTOCOL_GAME, 0) },
        { "connected, no such connection", NET_EVENT_CONNECTED, connected(NET_PROTOCOL_AUTH, 0x7FFFFFF0) },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.what);
        unsigned liveBefore = 0, liveAfter = 0;
        OnGame([&] {
            liveBefore = NetCliConnGetLiveCount();
            std::string event(sizeof(EventNetHdr), '\0');
            const EventNetHdr net = { c.code, 0, (uint32_t)c.data.size() };
            memcpy(&event[0], &net, sizeof(net));
            event += c.data;
            int stop = 0;
            const EventHandlerHdr hdr = { 0, EVENT_NET, (unsigned)event.size(), &stop, nullptr };
            NetCliNetEventProc(hdr, event.data());
            liveAfter = NetCliConnGetLiveCount();
        });
        EXPECT_EQ(liveBefore, liveAfter);
        EXPECT_EQ(0u, AuthState());
    }
    // The login connection still carries requests, and no game connection was made up.
    OnGame([] { NetCliRequestEmailValidation(); });
    Result result;
    ASSERT_TRUE(WaitResult(NET_RESULT_EMAIL_VALIDATION, &result));
    EXPECT_EQ(0u, result.Word(0));
    EXPECT_EQ(0u, CountResults(NET_RESULT_GAME_CLOSED));
    OnGame([] { EXPECT_EQ(nullptr, NetCliGetGameConn()); });
}
