/*
 * Checks how a message connection agrees its key, decodes incoming messages and packs outgoing
 * ones. The receive tests create a connection without a socket, feed it bytes made by a ServerSide
 * and then look at the global recorders that the call-back and the handlers fill. The send tests
 * use a loopback socket and let the ServerSide open what the listener read. In both, the key
 * packet has to go in before messages can flow, and sealed bytes have to be used in the order they
 * were made, because the cipher runs on from one message to the next. Death tests cover malformed
 * sends.
 */
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include "msgsocket.h"
#include "msgtest.h"
#include "support/loglines.h"

using namespace msgtest;

namespace {

typedef std::vector<uint8_t> Bytes;

// Joins the parts in the order given. Tests use it to put several encoded messages into one plain
// text, so that a single Seal covers them all.
Bytes Concat (std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes & part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A connection without a socket, fed by the test as the server.
class MsgConnReceiveTest : public ::testing::Test {
protected:
    // The recorders are globals shared by the tests, so they are cleared before the new connection
    // can add to them. A null socket and an empty seed are enough here, as these tests feed bytes
    // and never read a reply.
    void SetUp () override {
        ResetRecorders();
        m_conn = MsgConnCreate(nullptr, TEST_CHANNEL, Callback, NO_RECORD_BYTES, nullptr, 0, nullptr);
        ASSERT_NE(nullptr, m_conn);
    }
    void TearDown () override { MsgConnDestroy(m_conn, false, 0); }

    // Passes the address of m_userArg along with the bytes, so that a test can check that handlers
    // get that same pointer. Returns the receive result: 1 to carry on, 0 once the connection has
    // failed.
    int Feed (const Bytes & bytes) { return MsgConnReceive(m_conn, bytes.data(), (unsigned)bytes.size(), &m_userArg); }
    int Agree () { return Feed(m_server.KeyPacket()); }
    // Gives a loop a fresh pair of ends within one test. The server side is replaced together with
    // the connection, since the key and cipher position of the last round would not fit a new one.
    // SetUp also clears the recorders, so message counts start at zero again.
    void Restart () {
        TearDown();
        m_server = ServerSide();
        SetUp();
    }

    MsgConn *  m_conn = nullptr;
    ServerSide m_server;
    int        m_userArg = 0;
};

// Changes only the first character and two counts; the old groups, array elements and later
// characters stay in the struct. Encoding therefore has to go by the counts and the terminator,
// not by what the memory holds.
EveryMsg NoGroupsEmptyStrings () {
    EveryMsg m = Sample();
    m.str[0] = 0;
    m.repeat = 0;
    m.count1 = 0;
    return m;
}

// Byte 0 of a handshake packet is its type and byte 1 its length, header included. A key packet
// has type 1, and neither 21 nor 23 is an accepted length. A refusal has type 2 and a four-byte
// code, low byte first: 39 30 00 00 gives 0x3039, or 12345. Bytes after the code are ignored,
// while a refusal of 5 bytes is too short to hold one and does not reach the call-back.
TEST_F(MsgConnReceiveTest, BadHandshakesFailAndStayFailed) {
    Bytes key = m_server.KeyPacket();
    struct Case {
        const char *          name;
        std::vector<Bytes>    chunks;        // fed one call each; the last call returns 0
        std::vector<unsigned> codes;         // what the call-back sees
    };
    const Case cases[] = {
        { "key packet cut after 1 byte",  { Bytes(key.begin(), key.begin() + 1) }, {} },
        { "key packet cut after 10 bytes", { Bytes(key.begin(), key.begin() + 10) }, {} },
        { "client packet type 0",         { { 0, 2 } }, {} },
        { "unknown type 3",               { { 3, 2 } }, {} },
        { "length 0",                     { Concat({ { 1, 0 }, Bytes(20, 1) }) }, {} },
        { "length 1",                     { { 2, 1, 0 } }, {} },
        { "key packet of 21",             { Concat({ { 1, 21 }, Bytes(19, 1) }) }, {} },
        { "key packet of 23",             { Concat({ { 1, 23 }, Bytes(21, 1) }) }, {} },
        { "refusal {2, 6, code}",         { { 2, 6, 0x39, 0x30, 0, 0 } }, { 12345 } },
        { "refusal with more body",       { { 2, 8, 7, 0, 0, 0x80, 9, 9 } }, { 0x80000007u } },
        { "refusal of 5 bytes",           { { 2, 5, 1, 2, 3 } }, {} },
    };
    for (const Case & c : cases) {
        Restart();
        for (const Bytes & chunk : c.chunks)
            EXPECT_EQ(0, Feed(chunk)) << c.name;
        EXPECT_EQ(c.codes, g_callbackCodes) << c.name;
        // Nothing revives a failed connection.
        EXPECT_EQ(0, Agree()) << c.name;
        // The good key packet must be turned down without the call-back hearing of it, so the
        // codes are the same as before.
        EXPECT_EQ(c.codes, g_callbackCodes) << c.name;
    }
}

// What follows the key packet in the same call is already sealed with the agreed key, so the
// receive has to switch to decrypting partway through its input.
TEST_F(MsgConnReceiveTest, KeyPacketAndMessagesInOneCall) {
    const EveryMsg sample = Sample();
    Bytes stream = m_server.KeyPacket();
    Bytes sealed = m_server.Seal(Concat({ Encode(sample, false), EncodeEmpty(false) }));
    stream.insert(stream.end(), sealed.begin(), sealed.end());
    EXPECT_EQ(1, Feed(stream));
    EXPECT_EQ(std::vector<unsigned>{ 0 }, g_callbackCodes);
    ASSERT_EQ(2u, g_received.size());
    EXPECT_TRUE(SameMessage(sample, ReceivedEvery(0)));
    EXPECT_EQ(&m_userArg, g_received[0].userArg);
    EXPECT_EQ((unsigned)MSG_EMPTY, g_received[1].id);
    // An empty message takes two bytes on the wire but reaches the handler as a struct with a
    // 32-bit id, hence 4.
    EXPECT_EQ(4u, g_received[1].bytes.size());
    // A call with no bytes counts as success, not as a broken stream.
    EXPECT_EQ(1, Feed({}));
}

// With the recorder set to answer 0, the call-back turns the key down. The message sealed behind
// it in the same call must then be skipped, not only those of later calls.
TEST_F(MsgConnReceiveTest, CallBackRefusingTheKeyDrops) {
    g_callbackResult = 0;
    EXPECT_EQ(0, Feed(Concat({ m_server.KeyPacket(), m_server.Seal(EncodeEmpty(false)) })));
    EXPECT_TRUE(g_received.empty());
}

// Each message split at every byte, and fed a byte at a time, gives one handler call
// with the whole message.
TEST_F(MsgConnReceiveTest, MessagesSplitAnywhere) {
    const EveryMsg messages[] = { Sample(), Full(), NoGroupsEmptyStrings() };
    for (const EveryMsg & msg : messages) {
        const Bytes plain = Encode(msg, false);
        // Both ends are included: split 0 and split size() each feed one empty piece and one whole
        // message.
        for (size_t split = 0; split <= plain.size(); ++split) {
            Restart();
            ASSERT_EQ(1, Agree());
            // Sealed whole and cut afterwards, so a cut may fall inside a count, a character or a
            // group while the cipher carries on across the two calls.
            Bytes sealed = m_server.Seal(plain);
            EXPECT_EQ(1, Feed(Bytes(sealed.begin(), sealed.begin() + split)));
            EXPECT_EQ(1, Feed(Bytes(sealed.begin() + split, sealed.end())));
            ASSERT_EQ(1u, g_received.size()) << "split at " << split;
            EXPECT_TRUE(SameMessage(msg, ReceivedEvery(0))) << "split at " << split;
        }
        Restart();
        ASSERT_EQ(1, Agree());
        for (uint8_t byte : m_server.Seal(plain)) {
            // Checked before each byte, the last one included, so the handler may run only when
            // the final byte is in.
            EXPECT_EQ(0u, g_received.size());
            EXPECT_EQ(1, Feed({ byte }));
        }
        ASSERT_EQ(1u, g_received.size());
        EXPECT_TRUE(SameMessage(msg, ReceivedEvery(0)));
    }
}

// Looks at the cleared fields one by one, where the split test leaves the judgement to
// SameMessage.
TEST_F(MsgConnReceiveTest, EmptyStringAndNoGroupsDecodeAsSuch) {
    ASSERT_EQ(1, Agree());
    const EveryMsg msg = NoGroupsEmptyStrings();
    EXPECT_EQ(1, Feed(m_server.Seal(Encode(msg, false))));
    ASSERT_EQ(1u, g_received.size());
    EveryMsg got = ReceivedEvery(0);
    EXPECT_EQ(0, got.str[0]);
    EXPECT_EQ(0u, got.repeat);
    EXPECT_EQ(0u, got.count1);
}

// Bad server data makes the receive return 0; the connection then stays failed.
TEST_F(MsgConnReceiveTest, BadStreamsFail) {
    // Overwrites bytes of a good encoding in place. Everything in front of the offset stays valid,
    // so decoding gets as far as the damaged field. The offset must leave room for all the new
    // bytes.
    auto withBytes = [](const EveryMsg & msg, size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes plain = Encode(msg, false);
        std::copy(bytes.begin(), bytes.end(), plain.begin() + at);
        return plain;
    };
    const EveryMsg sample = Sample();
    // Offsets in the sample's wire form: id 2, words 4+4+8+12, ints 1+3+4, blobs 5+3.
    const size_t count1At = 2 + 28 + 8 + 8;
    // count1 sits at 46; its own two bytes and the six bytes of var1 in the sample put count2 at
    // 54.
    const size_t count2At = count1At + 2 + 6;
    // The sample has no var2 bytes, so the string's length follows right behind count2, at 56.
    const size_t stringAt = count2At + 2;
    // Two bytes of length and eight 16-bit characters: 56 + 2 + 16 = 74.
    const size_t repeatAt = stringAt + 2 + 2 * 8;
    // The one-byte group count and the two-byte int2 of the first group come before it: 74 + 3 =
    // 77.
    const size_t groupStringAt = repeatAt + 1 + 2;
    // Each is said once, with the channel, the message and the field's description word.
    struct Case { const char * name; Bytes plain; size_t handled; int handlerResult; const wchar_t * logged; };
    // Counts are set one above their maximum, such as 9 for an array of 8. Strings fail already at
    // the array size, since 32 characters in 32 places leave no room for the terminator. The bytes
    // 0, 0x80 read as id 0x8000, or 32768: the connection sets bit 15 on ids it sends but does not
    // strip it from ids it receives. The last case seals two messages, and its count of 1 shows
    // that the second is not handled once the first was refused.
    const Case cases[] = {
        { "id beyond the table",       { 3, 0 },                                 0, 1,
          L"2:Channel 1: message 3 is unknown: the connection is dropped" },
        { "id with bit 15",            { 0, 0x80 },                              0, 1,
          L"2:Channel 1: message 32768 is unknown: the connection is dropped" },
        { "array count 9 of 8",        withBytes(sample, count1At, { 9, 0 }),    0, 1,
          L"2:Channel 1: message 1, field 10: 9 elements, at most 8: the connection is dropped" },
        { "array count 7 of 6",        withBytes(sample, count2At, { 7, 0 }),    0, 1,
          L"2:Channel 1: message 1, field 12: 7 elements, at most 6: the connection is dropped" },
        { "string of 32 for 32",       withBytes(sample, stringAt, { 32, 0 }),   0, 1,
          L"2:Channel 1: message 1, field 14: 32 characters, at most 31: the connection is dropped" },
        { "struct array 5 of 4",       withBytes(sample, repeatAt, { 5 }),       0, 1,
          L"2:Channel 1: message 1, field 15: 5 groups, at most 4: the connection is dropped" },
        { "group string 8 for 8",      withBytes(sample, groupStringAt, { 8, 0 }), 0, 1,
          L"2:Channel 1: message 1, field 17: 8 characters, at most 7: the connection is dropped" },
        { "handler returns 0",         Concat({ EncodeEmpty(false), EncodeEmpty(false) }), 1, 0,
          L"2:Channel 1: message 0 was refused by its handler: the connection is dropped" },
    };
    for (const Case & c : cases) {
        Restart();
        ASSERT_EQ(1, Agree());
        g_handlerResult = c.handlerResult;
        CLogLines log;
        EXPECT_EQ(0, Feed(m_server.Seal(c.plain))) << c.name;
        EXPECT_EQ(std::vector<std::wstring>{ c.logged }, log.Take()) << c.name;
        EXPECT_EQ(c.handled, g_received.size()) << c.name;
        // Back to accepting, so that the 0 expected next comes from the failed connection and not
        // from a refusing handler.
        g_handlerResult = 1;
        EXPECT_EQ(0, Feed(m_server.Seal(EncodeEmpty(false)))) << c.name;
        EXPECT_EQ(c.handled, g_received.size()) << c.name;
    }
}

//============================================================================
// Sending, read back from a loopback socket
//============================================================================

class MsgConnSendTest : public ::testing::Test {
protected:
    // The listener already queues incoming connections, so Connect can finish before Accept is
    // called. Creating the connection sends the client's handshake packet; reading its two bytes
    // here leaves the sealed messages as the next thing on the wire for ReadPlain.
    void SetUp () override {
        ResetRecorders();
        ASSERT_TRUE(m_socket.Connect(m_listener.Addr()));
        ASSERT_TRUE(m_listener.Accept());
        uint8_t seed[20] = {};
        m_conn = MsgConnCreate(m_socket.Sock(), TEST_CHANNEL, Callback, NO_RECORD_BYTES, nullptr, sizeof(seed), seed);
        ASSERT_NE(nullptr, m_conn);
        // Without a record the public value is empty: packet {0, 2}.
        EXPECT_EQ((Bytes{ 0, 2 }), m_listener.Read(2));
    }
    // Google Test calls this even when an assertion in SetUp failed, and m_conn may then still be
    // null. The connection is destroyed here, while the socket it uses is still alive as a member.
    void TearDown () override {
        if (m_conn)
            MsgConnDestroy(m_conn, false, 0);
    }
    int Agree () {
        Bytes key = m_server.KeyPacket();
        return MsgConnReceive(m_conn, key.data(), (unsigned)key.size(), nullptr);
    }
    // Reads must follow wire order and leave nothing out, because Open moves the server's cipher
    // on by the bytes it is given. When fewer bytes arrive in time, only those are opened.
    Bytes ReadPlain (size_t bytes) { return m_server.Open(m_listener.Read(bytes)); }

    // Members are destroyed in reverse order, so the socket disconnects while the listener's end
    // is still open.
    CLoopbackListener m_listener;
    CTestSocket       m_socket;
    MsgConn *         m_conn = nullptr;
    ServerSide        m_server;
};

// Lays a message out as the list MsgConnSendArgs takes, in field order: numbers by value, x2 and
// x3 one element per argument, and blobs, counted arrays and strings by address. Those pointers
// lead into m, not into copies. There are 19 fixed arguments and 5 for each used group, so 2
// groups give 29.
std::vector<MsgArg> ArgsOf (const EveryMsg & m) {
    std::vector<MsgArg> args = {
        m.id, m.dword, m.x1, m.x2[0], m.x2[1], m.x3[0], m.x3[1], m.x3[2], m.int1, m.int3, m.intb4,
        (MsgArg)m.blob5, (MsgArg)m.blobb3, m.count1, (MsgArg)m.var1, m.count2, (MsgArg)m.var2,
        (MsgArg)m.str, m.repeat,
    };
    for (unsigned g = 0; g < m.repeat; ++g) {
        const EveryGroup & group = m.group[g];
        for (MsgArg a : { (MsgArg)group.int2, (MsgArg)group.str, (MsgArg)group.count, (MsgArg)group.var, (MsgArg)group.dword })
            args.push_back(a);
    }
    return args;
}

TEST_F(MsgConnSendTest, StructsAndArgumentsPackAlike) {
    // Sent before the key is agreed: dropped, never sent later.
    const EveryMsg sample = Sample();
    MsgConnSend(m_conn, sizeof(sample), &sample);
    MsgConnFlush(m_conn);
    ASSERT_EQ(1, Agree());

    const EveryMsg noGroups = NoGroupsEmptyStrings();
    const EveryMsg full = Full();
    MsgConnSend(m_conn, sizeof(sample), &sample);
    MsgConnSend(m_conn, sizeof(noGroups) | MSG_SEND_NO_CONTINUE, &noGroups);   // id without bit 15
    const std::vector<MsgArg> args = ArgsOf(full);
    MsgConnSendArgs(m_conn, args.data(), (unsigned)args.size());
    const uint32_t empty = MSG_EMPTY;
    MsgConnSend(m_conn, sizeof(empty), &empty);
    MsgConnFlush(m_conn);

    // The sample was sent twice but appears once. Had the send before the key been kept, these
    // bytes would differ or Pending would find more behind them.
    const Bytes expected = Concat({ Encode(sample, true), Encode(noGroups, false), Encode(full, true), EncodeEmpty(true) });
    EXPECT_EQ(expected, ReadPlain(expected.size()));
    EXPECT_FALSE(m_listener.Pending());
}

TEST_F(MsgConnSendTest, FullBufferLeavesAtOnce) {
    ASSERT_EQ(1, Agree());
    BulkMsg bulk;
    bulk.id = MSG_BULK;
    uint8_t * blobs = (uint8_t *)&bulk + sizeof(bulk.id);
    // The pattern repeats only after 256 bytes, so bytes lost or shifted where the two sends meet
    // show up in the comparison.
    for (size_t i = 0; i < sizeof(bulk) - sizeof(bulk.id); ++i)
        blobs[i] = (uint8_t)(i * 13);
    MsgConnSend(m_conn, sizeof(bulk), &bulk);
    // 1500 bytes encoded: one send of 1460 now, 40 waiting.
    Bytes first = ReadPlain(MSG_SEND_BUFFER_BYTES);
    ASSERT_EQ(MSG_SEND_BUFFER_BYTES, first.size());
    EXPECT_FALSE(m_listener.Pending());
    MsgConnFlush(m_conn);
    Bytes rest = ReadPlain(40);
    ASSERT_EQ(40u, rest.size());
    first.insert(first.end(), rest.begin(), rest.end());
    // The id goes out low byte first, so byte 1 holds its upper half, with 0x80 for bit 15.
    EXPECT_EQ(0x80u | (MSG_BULK >> 8), first[1]);
    EXPECT_EQ(0, memcmp(first.data() + 2, blobs, sizeof(bulk) - sizeof(bulk.id)));
    // The buffer is empty by now, so another flush must put nothing on the wire.
    MsgConnFlush(m_conn);
    EXPECT_FALSE(m_listener.Pending());
}

// Waits are worked out from the test clock: the interval less the time since the queue's start, in
// seconds. The wait is infinite while nothing is queued and negative once a flush is overdue.
TEST_F(MsgConnSendTest, FlushQueueSendsWhatItGathered) {
    ASSERT_EQ(1, Agree());
    CContextTime clock(0x40000000);
    MsgFlushQueue * queue = MsgFlushQueueCreate(16);
    const float infinity = std::numeric_limits<float>::infinity();
    EXPECT_EQ(infinity, MsgFlushQueueGetWait(queue));
    MsgFlushQueueFlush(queue);                     // nothing queued: the start stays
    MsgConnSetFlushQueue(m_conn, queue);
    const uint32_t empty = MSG_EMPTY;
    MsgConnSend(m_conn, sizeof(empty), &empty);
    EXPECT_FLOAT_EQ(-0.001f, MsgFlushQueueGetWait(queue));   // a new queue is overdue
    EXPECT_FALSE(m_listener.Pending());
    MsgFlushQueueFlush(queue);
    EXPECT_EQ(EncodeEmpty(true), ReadPlain(2));
    EXPECT_EQ(infinity, MsgFlushQueueGetWait(queue));
    clock.Advance(10);
    MsgConnSend(m_conn, sizeof(empty), &empty);
    // 10 of the 16 ms since the last flush have passed, which leaves 6 ms.
    EXPECT_FLOAT_EQ(0.006f, MsgFlushQueueGetWait(queue));
    // The new interval counts from the same start: 4 - 10 = -6 ms.
    MsgFlushQueueSetInterval(queue, 4);
    EXPECT_FLOAT_EQ(-0.006f, MsgFlushQueueGetWait(queue));
    // The connection outlives its queue, which detaches it.
    MsgFlushQueueDestroy(queue);
    // Destroying the queue sends nothing. The waiting message stays with the connection and leaves
    // together with the next one on a direct flush, two bytes each.
    EXPECT_FALSE(m_listener.Pending());
    MsgConnSend(m_conn, sizeof(empty), &empty);
    MsgConnFlush(m_conn);
    EXPECT_EQ(Concat({ EncodeEmpty(true), EncodeEmpty(true) }), ReadPlain(4));
}

//============================================================================
// Malformed sends end the process
//============================================================================

MsgConn * AgreedConnection () {
    // Called inside the death statements, so the connection belongs to the child process that ends
    // and is not destroyed here. A temporary server side will do, as only its key packet is
    // needed.
    MsgConn * conn = MsgConnCreate(nullptr, TEST_CHANNEL, Callback, NO_RECORD_BYTES, nullptr, 0, nullptr);
    Bytes key = ServerSide().KeyPacket();
    MsgConnReceive(conn, key.data(), (unsigned)key.size(), nullptr);
    return conn;
}

// Each statement runs in a child process, which must die with the given text on its error output;
// the test itself carries on with the next case.
TEST(MsgConnSendDeathTest, MalformedSends) {
    EveryMsg sample = Sample();
    EXPECT_DEATH(MsgConnSend(AgreedConnection(), sizeof(sample) - 44, &sample), "MsgDefErr: 1");
    const uint32_t unknown = 3;
    EXPECT_DEATH(MsgConnSend(AgreedConnection(), sizeof(unknown), &unknown), "messageId < ");
    // Filling every place leaves no terminator, so the length found reaches the array size and the
    // check that it is smaller fails.
    for (wchar_t & ch : sample.str)
        ch = L'x';
    EXPECT_DEATH(MsgConnSend(AgreedConnection(), sizeof(sample), &sample), "strLen < MSG_FIELD_COUNT_GET");
    std::vector<MsgArg> args = ArgsOf(Sample());
    EXPECT_DEATH(MsgConnSendArgs(AgreedConnection(), args.data(), (unsigned)args.size() - 1), "MsgDefErr: 1");
}

} // namespace
