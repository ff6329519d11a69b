// The game-server connection: the one connection to the game server of the current map
// (message channel 0), its greeting, its life from connect to close, the client's own
// small table on channel 0 and the connect transaction. Game thread only.
#include <cstring>
#include "vd/net/cli/gclocal.h"
#include "engine/agent/agent.h"
#include "engine/gr/grperf.h"
#include "net/msg/msg.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/program.h"
#include "base/rtl/str.h"

namespace {

const unsigned GAME_GREETING_BYTES = 64;
const uint32_t GAME_GREETING_KIND  = 0x000C0500;
const unsigned GAME_CLOSE_TIMER    = 1;          // the close timer's key
const unsigned PING_SAMPLES        = 10;
const unsigned PING_MAX_MS         = 5000;       // longer samples are dropped
const unsigned FRAME_RATE_UNKNOWN  = 40;         // answered while no frame has been counted

enum {
    GAME_SEND_DISCONNECT = 9,     // no fields
    GAME_SEND_FRAME_RATE = 11,    // {u32 frames per second}
};
enum {
    GAME_RECV_COMPLETE   = 10,    // {serial, u32 error}
    GAME_RECV_REASON     = 11,    // {u32 reason}: the server ends the connection
    GAME_RECV_FRAME_RATE = 12,    // no fields: asks for command 11
    GAME_RECV_PING       = 13,    // {u32 ms}
    GAME_RECV_TEXT       = 14,    // {u32, u32, text 256, text 256}
};
const unsigned GAME_TEXT_CHARS = 256;

struct GameValueMsg {
    uint32_t id;
    uint32_t value;
};
struct GameTextMsg {
    uint32_t id;
    uint32_t value1;
    uint32_t value2;
    wchar_t  text1[GAME_TEXT_CHARS];
    wchar_t  text2[GAME_TEXT_CHARS];
};

} // namespace

static MsgConn * s_gameConn;
static uint32_t  s_gameError;           // 0 while usable; the first reason it is not
static uint32_t  s_transId;             // the connect transaction's serial while its connection lives
static uint32_t  s_gameConnId;
static bool      s_welcomed;
static bool      s_maySend;             // the disconnect command is still to be sent
static bool      s_closeTimer;
static uint32_t  s_ping[PING_SAMPLES];  // newest first
static uint8_t   s_connectionId[16];    // the character id of the latest greeting

//============================================================================
// The connect transaction
//============================================================================

namespace {

class CTransGameConnect : public NetCliTrans {
public:
    CTransGameConnect (uint32_t value1, uint32_t value2, const ExeAddr & address, uint32_t value3, uint32_t value4,
        uint32_t value5) : NetCliTrans(NET_TRANS_GAME_CONNECT, NET_PROTOCOL_GAME) {
        m_result = { 0, value1, value2, address, value3, value4, value5 };
    }

    // Waits while an earlier game connection still exists; the greeting is the request.
    bool Connect () override {
        if (s_transId)
            return false;
        memset(s_ping, 0, sizeof(s_ping));
        const uint32_t head[] = { GAME_GREETING_KIND, ProgramGetBuild(), 1, m_result.value1, m_result.value2,
            m_result.value3 };
        const uint32_t tail[] = { m_result.value4, m_result.value5 };
        uint8_t greeting[GAME_GREETING_BYTES];
        uint8_t * at = greeting;
        for (uint32_t word : head)
            at = PutLe32(at, word);
        memcpy(at, g_netCliAccount.accountId, sizeof(g_netCliAccount.accountId));
        at += sizeof(g_netCliAccount.accountId);
        memcpy(at, g_netCliAccount.characterId, sizeof(g_netCliAccount.characterId));
        memcpy(s_connectionId, g_netCliAccount.characterId, sizeof(s_connectionId));
        at += sizeof(g_netCliAccount.characterId);
        for (uint32_t word : tail)
            at = PutLe32(at, word);
        ASSERT(at == greeting + sizeof(greeting));

        s_transId   = m_serial;
        s_gameError = 0;
        NetCliGameConnect(NET_PROTOCOL_GAME, m_result.address, greeting, sizeof(greeting));
        return true;
    }

    void Complete () override {
        m_result.error = m_error;
        NetCliPostResult(NET_RESULT_GAME_CONNECTED, &m_result, sizeof(m_result));
    }

private:
    static uint8_t * PutLe32 (uint8_t * at, uint32_t value) {
        for (unsigned i = 0; i < 4; ++i)
            *at++ = (uint8_t)(value >> (8 * i));
        return at;
    }

    NetCliGameConnected m_result;
};

} // namespace

void NetCliConnectGameServer (uint32_t value1, uint32_t value2, const ExeAddr & address, uint32_t value3,
    uint32_t value4, uint32_t value5) {
    NetCliCancelTransactions(NET_TRANS_GROUP_MAP | NET_TRANS_GROUP_GAME);
    new CTransGameConnect(value1, value2, address, value3, value4, value5);
    NetCliRunTransactions();
}

//============================================================================
// State
//============================================================================

MsgConn * NetCliGetGameConn () {
    return s_gameConn;
}

void NetCliGetConnectionId (uint8_t id[16]) {
    ASSERT(id);
    memcpy(id, s_connectionId, sizeof(s_connectionId));
}

unsigned NetCliGameGetState () {
    return s_gameError;
}

bool NetCliGameIsConnecting () {
    return s_transId != 0;
}

void NetCliGetPing (unsigned * current, unsigned * average) {
    ASSERT(current && average);
    unsigned count = 0;
    uint64_t sum = 0;
    while (count < PING_SAMPLES && s_ping[count])
        sum += s_ping[count++];
    *current = s_ping[0];
    *average = count ? (unsigned)(sum / count) : 0;
}

void NetCliGameCloseTimer (const EventHandlerHdr &, const void *) {
    s_closeTimer = false;
    NetCliCloseConnections(NET_PROTOCOL_GAME);
}

void NetCliCloseGameServer () {
    if (!s_gameError)
        s_gameError = NET_ERROR_CANCELLED;
    if (s_maySend) {
        s_maySend = false;
        const MsgArg disconnect[] = { GAME_SEND_DISCONNECT };
        MsgConnSendArgs(s_gameConn, disconnect, ARRSIZE(disconnect));
        MsgConnFlush(s_gameConn);
    }
    if (!s_gameConn) {
        NetCliCloseConnections(NET_PROTOCOL_GAME);
        return;
    }
    // The server normally closes first; one that does not is disconnected.
    if (!s_closeTimer) {
        s_closeTimer = true;
        EventTimerSet(NET_GAME_CLOSE_SECONDS, NetCliGameCloseTimer, GAME_CLOSE_TIMER);
    }
}

// No game connection record is left: the next connect may start.
static void ForgetConnection () {
    s_gameConnId = 0;
    s_transId    = 0;
    s_welcomed   = false;
    s_maySend    = false;
    if (s_closeTimer) {
        EventTimerKill(NetCliGameCloseTimer, GAME_CLOSE_TIMER);
        s_closeTimer = false;
    }
}

void NetCliGameStop () {
    // Every event record has been closed: a connect whose socket events were never handled
    // (given up and stopped in one turn) would otherwise keep s_transId set, and every
    // connect after the next start would wait for it for ever.
    ASSERT(!s_gameConn);
    ForgetConnection();
}

//============================================================================
// The connection's life
//============================================================================

// The message connection's call-back: the key agreement ends the connect transaction.
static int GameReady (void *, unsigned code) {
    if (!NetCliTransComplete(s_transId, code))
        return 0;
    MsgConnSetSendDelay(s_gameConn, false);
    MsgConnSetFlushQueue(s_gameConn, NetCliGetFlushQueue());
    s_welcomed = true;
    s_maySend  = true;
    AgentSetConnection(s_gameConn);
    return 1;
}

// The connection id rides in the handler's state. Only one game connection lives at a
// time; a second one is refused, and nothing of it may reach the first one's state.
int NetCliGameConnProc (unsigned code, ExeSocket * sock, unsigned bytes, const void * data, void ** state) {
    const uint32_t connId = state ? (uint32_t)(uintptr_t)*state : 0;
    const bool     stray  = s_gameConn && connId != s_gameConnId;
    switch (code) {
        case NET_CONN_CONNECT_FAILED:
            if (!s_gameError)
                s_gameError = NET_ERROR_GAME_CONNECT;
            s_transId = 0;
            return 0;
        case NET_CONN_CONNECTED: {
            const NetCliConnected * payload = (const NetCliConnected *)data;
            *state = (void *)(uintptr_t)payload->connId;
            // The client gave up meanwhile, or a connection is still here: close this one.
            if (s_gameError || s_gameConn)
                return 0;
            unsigned recordBytes;
            const void * keyRecord = MsgKeyExchangeRecord(&recordBytes);
            s_gameConnId = payload->connId;
            s_gameConn = MsgConnCreate(sock, NET_CHANNEL_GAME, GameReady, recordBytes, keyRecord,
                sizeof(payload->random), payload->random);
            return s_gameConn != nullptr;
        }
        case NET_CONN_CLOSING:
            if (stray)
                return 0;
            if (!s_gameError)
                s_gameError = NET_ERROR_CONN_LOST;
            if (s_welcomed) {
                const uint32_t reason = s_gameError;
                NetCliPostResult(NET_RESULT_GAME_CLOSED, &reason, sizeof(reason));
            }
            return 0;
        case NET_CONN_CLOSED:
            if (stray)
                return 0;
            if (s_gameConn) {
                MsgConnDestroy(s_gameConn, false, 0);
                s_gameConn = nullptr;
            }
            ForgetConnection();
            AgentSetConnection(nullptr);
            return 0;
        case NET_CONN_BYTES: {
            if (!s_gameConn || stray)
                return 0;
            uintptr_t userArg[2] = { 0, 0 };
            return MsgConnReceive(s_gameConn, data, bytes, userArg);
        }
        default:
            ASSERT_SWITCH(code);
    }
}

//============================================================================
// Channel 0: the client's own messages
//============================================================================

namespace {

// The server's reason ends the connection: the message layer drops it.
int RecvReason (const void * msg, void *) {
    if (!s_gameError)
        s_gameError = ((const GameValueMsg *)msg)->value;
    return 0;
}

int RecvText (const void * msg, void *) {
    const GameTextMsg * text = (const GameTextMsg *)msg;
    NetCliServerText result;
    memset(&result, 0, sizeof(result));
    result.value1 = text->value1;
    result.value2 = text->value2;
    StrCopy(result.text1, text->text1, GAME_TEXT_CHARS);
    StrCopy(result.text2, text->text2, GAME_TEXT_CHARS);
    NetCliPostResult(NET_RESULT_SERVER_TEXT, &result, sizeof(result));
    return 1;
}

int RecvFrameRate (const void *, void *) {
    // The question can be parsed while no game connection stands (a closing connection's
    // last bytes): there is then nobody to answer.
    if (!s_gameConn) {
        LogMsg(2, "Frame rate asked without a game connection: dropped");
        return 1;
    }
    const uint32_t frames = GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_LAST_SECOND);
    const MsgArg reply[] = { GAME_SEND_FRAME_RATE, frames ? 1000 / frames : FRAME_RATE_UNKNOWN };
    MsgConnSendArgs(s_gameConn, reply, ARRSIZE(reply));
    return 1;
}

int RecvPing (const void * msg, void *) {
    const uint32_t ms = ((const GameValueMsg *)msg)->value;
    if (ms <= PING_MAX_MS) {
        memmove(s_ping + 1, s_ping, sizeof(s_ping) - sizeof(s_ping[0]));
        s_ping[0] = ms;
    }
    NetCliPostResult(NET_RESULT_PING, nullptr, 0);
    return 1;
}

#define FIELD(type, index, count) MsgFieldWord(MSG_FIELD_##type, index, count)
const uint32_t U32      = FIELD(INT, 0, 4);
const uint32_t TEXT_256 = FIELD(STRING, 1, GAME_TEXT_CHARS);
#undef FIELD

const uint32_t s_sendDisconnect[] = { GAME_SEND_DISCONNECT };
const uint32_t s_sendFrameRate[]  = { GAME_SEND_FRAME_RATE, U32 };
const uint32_t s_recvComplete[]   = { GAME_RECV_COMPLETE, U32, U32 };
const uint32_t s_recvReason[]     = { GAME_RECV_REASON, U32 };
const uint32_t s_recvFrameRate[]  = { GAME_RECV_FRAME_RATE };
const uint32_t s_recvPing[]       = { GAME_RECV_PING, U32 };
const uint32_t s_recvText[]       = { GAME_RECV_TEXT, U32, U32, TEXT_256, TEXT_256 };

#define ROW(cmds, proc) { cmds, ARRSIZE(cmds), proc }
const MsgDef s_sendDefs[] = {
    ROW(s_sendDisconnect, nullptr),
    ROW(s_sendFrameRate, nullptr),
};
const MsgDef s_recvDefs[] = {
    ROW(s_recvComplete, NetCliRecvComplete),
    ROW(s_recvReason, RecvReason),
    ROW(s_recvFrameRate, RecvFrameRate),
    ROW(s_recvPing, RecvPing),
    ROW(s_recvText, RecvText),
};
#undef ROW

} // namespace

// Game modules that share channel 0. Filled by static initialisers: plain storage that
// needs no constructor of its own.
static NetCliRegisterProc s_registerProcs[NET_GAME_REGISTER_PROCS];
static unsigned           s_registerProcCount;

void NetCliGameAddRegisterProc (NetCliRegisterProc proc) {
    ASSERT(proc);
    ASSERT(s_registerProcCount < NET_GAME_REGISTER_PROCS);
    s_registerProcs[s_registerProcCount++] = proc;
}

void NetCliGameRegisterRows (const MsgDef sendDefs[], unsigned sendCount, const MsgDef recvDefs[],
    unsigned recvCount) {
    ASSERT(recvDefs && recvCount);
    unsigned maxBytes;
    MsgChannel * channel = MsgChannelAcquire(NET_CHANNEL_GAME, nullptr, &maxBytes);
    const bool registered = channel && MsgChannelGetRecvDef(channel, recvDefs[0].cmds[0]);
    if (channel)
        MsgChannelRelease(channel);
    if (!registered)
        MsgChannelRegister(NET_CHANNEL_GAME, nullptr, sendDefs, sendCount, recvDefs, recvCount);
}

void NetCliGameRegister () {
    MsgChannelRegister(NET_CHANNEL_GAME, nullptr, s_sendDefs, ARRSIZE(s_sendDefs), s_recvDefs, ARRSIZE(s_recvDefs));
    AgentMsgRegister();         // the agents share the channel, which a stop unregisters whole
    for (unsigned i = 0; i < s_registerProcCount; ++i)
        s_registerProcs[i]();
}

void NetCliGameUnregister () {
    MsgChannelUnregister(NET_CHANNEL_GAME, nullptr);
}
