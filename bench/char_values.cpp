// Agent value messages (160, 161, 163, 164) through the message layer into the character
// client's handlers, against the same stream into handlers that do nothing: what the
// handlers add to each message, and the share of one core they take at the rates a busy
// game server sends.
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>
#include "base/rtl/err.h"
#include "net/msg/msg.h"
#include "net/msg/msglocal.h"
#include "vd/char/charlocal.h"
#include "benchtime.h"

namespace {

const unsigned CHAR_CHANNEL  = 0;
const unsigned EMPTY_CHANNEL = 7;
const uint32_t VALUE_IDS[]   = { 160, 161, 163, 164 };
const unsigned AGENTS        = 64;
// A crowded map: 64 agents, each with a few value changes a second.
const unsigned SERVER_RATES[] = { 250, 1000, 4000 };

unsigned s_handled;
int Count (const void *, void *) {
    ++s_handled;
    return 1;
}

void Put (std::vector<uint8_t> * out, uint32_t value, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i)
        out->push_back((uint8_t)(value >> (8 * i)));
}

uint32_t Bits (float f) {
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    return u;
}

// The wire form of count value messages: every field of the four is a 4-byte word.
std::vector<uint8_t> Stream (unsigned count) {
    static const uint32_t s_intKinds[] = { 0, 1, 4, 11, 20, 22, 23, 32, 41, 42, 50, 54, 60, 66 };
    static const uint32_t s_realKinds[] = { 16, 33, 34, 43, 44, 52, 55, 61, 62, 63 };
    std::mt19937 rng(7);
    std::vector<uint8_t> wire;
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t id = VALUE_IDS[i % 4];
        const bool real = id >= 163;
        Put(&wire, id, 2);
        Put(&wire, real ? s_realKinds[rng() % ARRSIZE(s_realKinds)] : s_intKinds[rng() % ARRSIZE(s_intKinds)], 4);
        Put(&wire, 1 + rng() % AGENTS, 4);
        if (id == 161 || id == 164)
            Put(&wire, 1 + rng() % AGENTS, 4);
        Put(&wire, real ? Bits((float)(rng() % 100) / 100.0f) : 1 + rng() % 500, 4);
    }
    return wire;
}

const uint8_t s_key[MSG_RC4_KEY_BYTES] = { 3, 1, 4, 1, 5, 9, 2, 6 };

MsgConn * AgreedConnection (unsigned channel) {
    MsgConn * conn = MsgConnCreate(nullptr, channel, nullptr, 0, nullptr, 0, nullptr);
    uint8_t packet[2 + MSG_RC4_KEY_BYTES] = { 1, sizeof(packet) };
    memcpy(packet + 2, s_key, sizeof(s_key));
    MsgConnReceive(conn, packet, sizeof(packet), nullptr);
    return conn;
}

double Decode (unsigned channel, const std::vector<uint8_t> & cipher) {
    return BenchTime([&] {
        s_handled = 0;
        MsgConn * conn = AgreedConnection(channel);
        for (size_t at = 0; at < cipher.size(); at += MSG_SEND_BUFFER_BYTES) {
            const size_t left = cipher.size() - at;
            MsgConnReceive(conn, cipher.data() + at, (unsigned)(left < MSG_SEND_BUFFER_BYTES ? left : MSG_SEND_BUFFER_BYTES),
                nullptr);
        }
        MsgConnDestroy(conn, false, 0);
    });
}

} // namespace

int main () {
    CharMsgRegister();
    // The same four descriptions on a channel of their own, handled by a counter.
    unsigned rows;
    const MsgDef * defs = CharMsgRecvDefs(&rows);
    std::vector<MsgDef> empty;
    for (unsigned i = 0; i < rows; ++i)
        for (uint32_t id : VALUE_IDS)
            if (defs[i].cmds[0] == id)
                empty.push_back(MsgDef { defs[i].cmds, defs[i].count, Count });
    MsgChannelRegister(EMPTY_CHANNEL, nullptr, nullptr, 0, empty.data(), (unsigned)empty.size());

    const unsigned MESSAGES = 40000;
    const std::vector<uint8_t> plain = Stream(MESSAGES);
    std::vector<uint8_t> cipher(plain.size());
    Rc4State server;
    MsgRc4Init(&server, sizeof(s_key), s_key);
    Rc4Process(&server, cipher.data(), (unsigned)plain.size(), plain.data());

    const double emptyTime = Decode(EMPTY_CHANNEL, cipher);
    if (s_handled != MESSAGES)
        printf("empty handlers saw %u of %u messages\n", s_handled, MESSAGES);
    const double realTime = Decode(CHAR_CHANNEL, cipher);
    const double emptyEach = emptyTime / MESSAGES, realEach = realTime / MESSAGES;
    printf("stream: %u value messages over %u agents, %.2f MB\n", MESSAGES, AGENTS, plain.size() / 1e6);
    printf("empty handlers     %10.0f msg/s %8.2f us each\n", 1 / emptyEach, emptyEach * 1e6);
    printf("character client   %10.0f msg/s %8.2f us each   %5.2fx the empty handlers' time\n", 1 / realEach,
        realEach * 1e6, realTime / emptyTime);
    for (unsigned rate : SERVER_RATES)
        printf("at %5u msg/s      %6.3f%% of a core (empty handlers %6.3f%%)\n", rate,
            100.0 * rate * realEach, 100.0 * rate * emptyEach);
    return 0;
}
