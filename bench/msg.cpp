// Messages encoded and decoded per second by the message layer (RC4 included), fed in
// 1460-byte pieces and one byte per receive, against memcpy of the same bytes.
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <vector>
#include "base/rtl/err.h"
#include "net/msg/msg.h"
#include "net/msg/msglocal.h"
#include "benchtime.h"

// Times one fixed stream of three message kinds through the message layer in both directions.
// MakeMessages builds each message twice, as the struct given to MsgConnSend and as the bytes
// expected on the wire. main repeats those bytes, encrypts them once and feeds the cipher text to
// MsgConnReceive, while Count tallies the messages that come out. Each timed run makes a
// connection of its own, because the RC4 state moves on with every byte and the stream has to
// start at the key's beginning.
#define W(type, index, count) MsgFieldWord(MSG_FIELD_##type, index, count)

namespace {

const unsigned BENCH_CHANNEL = 9;
enum { MSG_MOVE, MSG_CHAT, MSG_PARTY };

// A move command: three words. A chat line: a word and a string. A party list: a
// string and a struct array of {2-byte int, word}.
const uint32_t s_moveCmds[]  = { MSG_MOVE, W(DWORD, 0, 0), W(DWORD, 0, 0), W(DWORD, 0, 0) };
const uint32_t s_chatCmds[]  = { MSG_CHAT, W(DWORD, 0, 0), W(STRING, 1, 64) };
const uint32_t s_partyCmds[] = { MSG_PARTY, W(STRING, 1, 20), W(STRUCT_ARRAY, 0, 8), W(INT, 0, 2), W(DWORD, 0, 0) };

#pragma pack(push, 1)
// Packed, because the layer reads and fills these structs by the field lists above: their order
// and sizes must follow the command tables. Integers take a full 32 bits here even where the wire
// uses two bytes.
struct MoveMsg  { uint32_t id, x, y, plane; };
struct ChatMsg  { uint32_t id, channel; wchar_t text[64]; };
struct PartyMember { uint32_t level, agent; };
// The 20 and 8 repeat the limits in s_partyCmds and must change with them. The count stands before
// the array, as it does on the wire.
struct PartyMsg { uint32_t id; wchar_t name[20]; uint32_t count; PartyMember members[8]; };
#pragma pack(pop)

unsigned s_handled;
int Count (const void *, void *) {
    ++s_handled;
    return 1;
}

// main registers this one table for both directions, so the same definitions serve the encode and
// the decode runs.
const MsgDef s_defs[] = {
    { s_moveCmds,  ARRSIZE(s_moveCmds),  Count },
    { s_chatCmds,  ARRSIZE(s_chatCmds),  Count },
    { s_partyCmds, ARRSIZE(s_partyCmds), Count },
};

// The wire form of the three messages, written out by hand.
void Put (std::vector<uint8_t> * out, uint32_t value, unsigned bytes) {
    // Low byte first: 0x1234 in two bytes goes out as 34 12. Higher bytes beyond the asked size
    // are dropped.
    for (unsigned i = 0; i < bytes; ++i)
        out->push_back((uint8_t)(value >> (8 * i)));
}

void PutString (std::vector<uint8_t> * out, const wchar_t * text) {
    unsigned n = (unsigned)wcslen(text);
    // The length counts characters, not bytes, and no terminator follows: the ten letters of the
    // party name take 2 + 20 bytes.
    Put(out, n, 2);
    for (unsigned i = 0; i < n; ++i)
        Put(out, text[i], 2);
}

struct Messages {
    MoveMsg  move;
    ChatMsg  chat;
    PartyMsg party;
    std::vector<uint8_t> wire;      // the three, plain
};

Messages MakeMessages () {
    Messages m = {};
    m.move = MoveMsg { MSG_MOVE, 0x3F800000, 0x40000000, 1 };
    m.chat.id = MSG_CHAT;
    m.chat.channel = 7;
    wcscpy(m.chat.text, L"Anyone heading to the north gate?");
    m.party.id = MSG_PARTY;
    wcscpy(m.party.name, L"Expedition");
    // Six of the eight members are in use; the wire form below carries just those six, though the
    // whole struct is passed to MsgConnSend.
    m.party.count = 6;
    for (unsigned i = 0; i < 8; ++i)
        m.party.members[i] = PartyMember { 20 - i, 1000 + i };

    Put(&m.wire, MSG_MOVE, 2);
    for (uint32_t v : { m.move.x, m.move.y, m.move.plane })
        Put(&m.wire, v, 4);
    Put(&m.wire, MSG_CHAT, 2);
    Put(&m.wire, m.chat.channel, 4);
    PutString(&m.wire, m.chat.text);
    Put(&m.wire, MSG_PARTY, 2);
    PutString(&m.wire, m.party.name);
    Put(&m.wire, m.party.count, 1);
    for (unsigned i = 0; i < m.party.count; ++i) {
        Put(&m.wire, m.party.members[i].level, 2);
        Put(&m.wire, m.party.members[i].agent, 4);
    }
    return m;
}

const uint8_t s_key[MSG_RC4_KEY_BYTES] = { 9, 8, 7, 6, 5, 4, 3, 2, 1 };

// A connection without a socket and with a known key: what the server would agree.
MsgConn * AgreedConnection () {
    MsgConn * conn = MsgConnCreate(nullptr, BENCH_CHANNEL, nullptr, 0, nullptr, 0, nullptr);
    // A type byte, the length of the whole packet with these two bytes counted, then the key.
    // Inside braces the length must fit a byte, or this does not compile.
    uint8_t packet[2 + MSG_RC4_KEY_BYTES] = { 1, sizeof(packet) };
    memcpy(packet + 2, s_key, sizeof(s_key));
    // The key goes in through the normal receive path, before any message is sent or received on
    // this connection.
    MsgConnReceive(conn, packet, sizeof(packet), nullptr);
    return conn;
}

} // namespace

int main () {
    MsgChannelRegister(BENCH_CHANNEL, nullptr, s_defs, ARRSIZE(s_defs), s_defs, ARRSIZE(s_defs));
    const Messages m = MakeMessages();
    const unsigned ROUNDS = 20000;                  // three messages each
    const unsigned MESSAGES = 3 * ROUNDS;

    std::vector<uint8_t> plain;
    for (unsigned r = 0; r < ROUNDS; ++r)
        plain.insert(plain.end(), m.wire.begin(), m.wire.end());
    std::vector<uint8_t> cipher(plain.size());
    Rc4State server;
    MsgRc4Init(&server, sizeof(s_key), s_key);
    // Encrypted as one unbroken run of 2,980,000 bytes from a fresh state, so the pieces cut from
    // it later must be received in order and without gaps.
    Rc4Process(&server, cipher.data(), (unsigned)plain.size(), plain.data());
    const double megabytes = plain.size() / 1e6;

    std::vector<uint8_t> copy(plain.size());
    double memcpyTime = BenchTime([&] { memcpy(copy.data(), plain.data(), plain.size()); });
    printf("stream: %u messages, %.2f MB\n", MESSAGES, megabytes);
    printf("memcpy             %10.0f MB/s\n", megabytes / memcpyTime);

    Rc4State state;
    double rc4Time = BenchTime([&] {
        // Set up again in each run, so the key schedule is part of the time.
        MsgRc4Init(&state, sizeof(s_key), s_key);
        Rc4Process(&state, copy.data(), (unsigned)plain.size(), plain.data());
    });
    printf("RC4 alone          %10.0f MB/s   %5.1fx memcpy time\n", megabytes / rc4Time, rc4Time / memcpyTime);

    // Creating, keying and destroying the connection are timed too, spread over 60,000 messages.
    double encodeTime = BenchTime([&] {
        MsgConn * conn = AgreedConnection();
        for (unsigned r = 0; r < ROUNDS; ++r) {
            MsgConnSend(conn, sizeof(m.move), &m.move);
            MsgConnSend(conn, sizeof(m.chat), &m.chat);
            MsgConnSend(conn, sizeof(m.party), &m.party);
        }
        MsgConnFlush(conn);
        MsgConnDestroy(conn, false, 0);
    });
    printf("encode + RC4       %10.0f msg/s %8.0f MB/s   %5.1fx memcpy time\n",
        MESSAGES / encodeTime, megabytes / encodeTime, encodeTime / memcpyTime);

    const unsigned PIECE = MSG_SEND_BUFFER_BYTES;
    double decodeTime = BenchTime([&] {
        s_handled = 0;
        MsgConn * conn = AgreedConnection();
        // The pieces ignore message bounds, so messages get split across receives. With 1460-byte
        // pieces that makes 2042 receives, the last of 140 bytes.
        for (size_t at = 0; at < cipher.size(); at += PIECE) {
            unsigned bytes = (unsigned)(cipher.size() - at < PIECE ? cipher.size() - at : PIECE);
            MsgConnReceive(conn, cipher.data() + at, bytes, nullptr);
        }
        MsgConnDestroy(conn, false, 0);
    });
    // Reset at the start of each run, so this is the last run's tally. A mismatch is printed but
    // the rates still follow, and they assume that all messages were decoded.
    if (s_handled != MESSAGES)
        printf("decoded %u of %u messages\n", s_handled, MESSAGES);
    printf("RC4 + decode       %10.0f msg/s %8.0f MB/s   %5.1fx memcpy time\n",
        MESSAGES / decodeTime, megabytes / decodeTime, decodeTime / memcpyTime);

    double byteTime = BenchTime([&] {
        s_handled = 0;
        MsgConn * conn = AgreedConnection();
        // Every field wider than a byte arrives in parts here, which makes 2,980,000 receives a
        // run.
        for (size_t at = 0; at < cipher.size(); ++at)
            MsgConnReceive(conn, cipher.data() + at, 1, nullptr);
        MsgConnDestroy(conn, false, 0);
    });
    if (s_handled != MESSAGES)
        printf("decoded %u of %u messages a byte at a time\n", s_handled, MESSAGES);
    printf("one byte a receive %10.0f msg/s %8.0f MB/s   %5.1fx memcpy time\n",
        MESSAGES / byteTime, megabytes / byteTime, byteTime / memcpyTime);
    return 0;
}
