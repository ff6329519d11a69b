// Message connections against the realm's peer (tests/realm/servers/msgpeer.py), which
// agrees the key with its own Diffie-Hellman, derivation and RC4, and encodes and
// decodes the test channel from its own description.
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include "msgsocket.h"
#include "msgtest.h"
#include "support/realm.h"

using namespace msgtest;

namespace {

class CRealmConn {
public:
    ~CRealmConn () {
        if (m_conn)
            MsgConnDestroy(m_conn, false, 0);
    }

    bool Open (const uint8_t seed[20]) {
        ExeAddr addr;
        if (!AddrFromText(realm::Address("msg"), &addr) || !m_socket.Connect(addr))
            return false;
        unsigned recordBytes;
        const void * record = MsgKeyExchangeRecord(&recordBytes);
        m_conn = MsgConnCreate(m_socket.Sock(), TEST_CHANNEL, Callback, recordBytes, record, 20, seed);
        return m_conn != nullptr;
    }

    // Feeds what arrives until done() holds; false when the bytes stop first. A
    // receive call that returns 0 ends the feeding (see Dropped).
    bool PumpUntil (const std::function<bool ()> & done) {
        const DWORD deadline = GetTickCount() + SOCKET_WAIT_MS;
        while (!done()) {
            const int left = (int)(deadline - GetTickCount());
            if (m_dropped || left <= 0)
                return false;
            std::vector<uint8_t> bytes = m_socket.Take((unsigned)left);
            if (bytes.empty() && m_socket.Disconnected())
                return done();
            if (!bytes.empty() && !MsgConnReceive(m_conn, bytes.data(), (unsigned)bytes.size(), this))
                m_dropped = true;
        }
        return true;
    }

    MsgConn * Conn () const { return m_conn; }
    bool      Dropped () const { return m_dropped; }

private:
    CTestSocket m_socket;
    MsgConn *   m_conn = nullptr;
    bool        m_dropped = false;
};

class MsgRealmTest : public ::testing::Test {
protected:
    void SetUp () override {
        ResetRecorders();
        ASSERT_EQ("ok", realm::Control("msg reset"));
    }
    void TearDown () override { realm::Control("msg reset"); }
};

const uint8_t s_seed[20] = { 1, 2, 3 };

TEST_F(MsgRealmTest, KeyAgreedAndMessagesFlowBothWays) {
    CRealmConn conn;
    ASSERT_TRUE(conn.Open(s_seed));
    // The peer's sample follows its key packet.
    ASSERT_TRUE(conn.PumpUntil([] { return !g_received.empty(); }));
    EXPECT_EQ(std::vector<unsigned>{ 0 }, g_callbackCodes);
    EXPECT_TRUE(SameMessage(Sample(), ReceivedEvery(0)));

    const EveryMsg sample = Sample();
    const EveryMsg full = Full();
    EveryMsg noGroups = Sample();
    noGroups.repeat = 0;
    noGroups.str[0] = 0;
    const uint32_t empty = MSG_EMPTY;
    MsgConnSend(conn.Conn(), sizeof(sample), &sample);
    MsgConnSend(conn.Conn(), sizeof(full), &full);
    MsgConnSend(conn.Conn(), sizeof(noGroups) | MSG_SEND_NO_CONTINUE, &noGroups);
    MsgConnSend(conn.Conn(), sizeof(empty), &empty);
    MsgConnFlush(conn.Conn());

    // The peer echoes each message as it decoded it.
    ASSERT_TRUE(conn.PumpUntil([] { return g_received.size() == 5; }));
    EXPECT_TRUE(SameMessage(sample, ReceivedEvery(1)));
    EXPECT_TRUE(SameMessage(full, ReceivedEvery(2)));
    EXPECT_TRUE(SameMessage(noGroups, ReceivedEvery(3)));
    EXPECT_EQ((unsigned)MSG_EMPTY, g_received[4].id);
    EXPECT_FALSE(conn.Dropped());
    // Bit 15 of each id as the peer saw it: clear only where the sender asked.
    std::string stats = realm::Control("msg wait 0 4");
    EXPECT_EQ("1101", stats.substr(stats.rfind(' ') + 1)) << stats;
}

TEST_F(MsgRealmTest, RefusalCodeReachesTheCallBack) {
    ASSERT_EQ("ok", realm::Control("msg refuse 4660"));
    CRealmConn conn;
    ASSERT_TRUE(conn.Open(s_seed));
    conn.PumpUntil([] { return !g_callbackCodes.empty(); });
    EXPECT_TRUE(conn.Dropped());
    EXPECT_EQ(std::vector<unsigned>{ 4660 }, g_callbackCodes);
    EXPECT_TRUE(g_received.empty());
}

TEST_F(MsgRealmTest, EqualSeedsGiveDifferentPublicValues) {
    std::string publics[2];
    for (std::string & value : publics) {
        ResetRecorders();
        CRealmConn conn;
        ASSERT_TRUE(conn.Open(s_seed));
        ASSERT_TRUE(conn.PumpUntil([] { return !g_received.empty(); }));
        value = realm::Control("msg public");
        EXPECT_EQ(0u, value.find("ok ")) << value;
    }
    EXPECT_NE(publics[0], publics[1]);
}

TEST_F(MsgRealmTest, FullSendBufferLeavesAtOnce) {
    ASSERT_EQ("ok", realm::Control("msg mode sink"));
    CRealmConn conn;
    ASSERT_TRUE(conn.Open(s_seed));
    ASSERT_TRUE(conn.PumpUntil([] { return !g_received.empty(); }));
    BulkMsg bulk = {};
    bulk.id = MSG_BULK;
    MsgConnSend(conn.Conn(), sizeof(bulk), &bulk);
    // 1500 bytes encoded: 1460 leave now (not yet a whole message), 40 on the flush.
    EXPECT_EQ("ok 1460 0 -", realm::Control("msg wait 1460 0"));
    MsgConnFlush(conn.Conn());
    EXPECT_EQ("ok 1500 1 1", realm::Control("msg wait 1500 1"));
}

} // namespace
