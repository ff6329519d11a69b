// The login server's message channel (3): the client's send and receive tables and the
// handlers of what the server sends. Handlers run on the game thread while the message
// connection decodes, with the login-server record as their user argument.
#include "vd/net/cli/gclocal.h"
#include "net/msg/msg.h"
#include "base/rtl/err.h"

namespace {

#define FIELD(type, index, count) MsgFieldWord(MSG_FIELD_##type, index, count)
const uint32_t U32       = FIELD(INT, 0, 4);
const uint32_t TEXT_32   = FIELD(STRING, 1, NET_AUTH_NAME_CHARS);
const uint32_t BLOB_16   = FIELD(BLOB, 0, NET_CLIENT_ID_BYTES);

// Server messages.
enum {
    AUTH_RECV_HELLO    = 1,   // {u32 server value, u32 selector, u32 login format, u32}
    AUTH_RECV_COMPLETE = 3,   // {serial, u32 error}
};

struct AuthHelloMsg {
    uint32_t id;
    uint32_t serverValue;
    uint32_t selector;
    uint32_t loginFormat;
    uint32_t unused;
};

int RecvHello (const void * msg, void * userArg) {
    const AuthHelloMsg * hello = (const AuthHelloMsg *)msg;
    NetCliAuthHello((NetCliAuthConn *)userArg, hello->serverValue, hello->selector, hello->loginFormat);
    return 1;
}

const uint32_t s_sendKeepAlive[]    = { NET_AUTH_MSG_KEEP_ALIVE, U32 };
const uint32_t s_sendClientNames[]  = { NET_AUTH_MSG_CLIENT_NAMES, TEXT_32, TEXT_32 };
const uint32_t s_sendVersion[]      = { NET_AUTH_MSG_CLIENT_VERSION, U32, BLOB_16 };
const uint32_t s_sendLogout[]       = { NET_AUTH_MSG_LOGOUT, U32 };
const uint32_t s_sendLanguage[]     = { NET_AUTH_MSG_LANGUAGE, U32 };
const uint32_t s_sendValidate[]     = { NET_AUTH_MSG_EMAIL_VALIDATE, U32 };
const uint32_t s_sendMotdChecksum[] = { NET_AUTH_MSG_MOTD_CHECKSUM, U32 };

const uint32_t s_recvHello[]        = { AUTH_RECV_HELLO, U32, U32, U32, U32 };
const uint32_t s_recvComplete[]     = { AUTH_RECV_COMPLETE, U32, U32 };
#undef FIELD

#define ROW(cmds, proc) { cmds, ARRSIZE(cmds), proc }
const MsgDef s_sendDefs[] = {
    ROW(s_sendKeepAlive, nullptr),
    ROW(s_sendClientNames, nullptr),
    ROW(s_sendVersion, nullptr),
    ROW(s_sendLogout, nullptr),
    ROW(s_sendLanguage, nullptr),
    ROW(s_sendValidate, nullptr),
    ROW(s_sendMotdChecksum, nullptr),
};
const MsgDef s_recvDefs[] = {
    ROW(s_recvHello, RecvHello),
    ROW(s_recvComplete, NetCliRecvComplete),
};
#undef ROW

} // namespace

void NetCliAuthRegister () {
    MsgChannelRegister(NET_CHANNEL_AUTH, nullptr, s_sendDefs, ARRSIZE(s_sendDefs), s_recvDefs, ARRSIZE(s_recvDefs));
}

void NetCliAuthUnregister () {
    MsgChannelUnregister(NET_CHANNEL_AUTH, nullptr);
}
