// The login-server client's interface: start and stop, the account state its requests
// read, and the requests themselves. Game thread only; no lock.
#include <cstring>
#include "vd/net/cli/gclocal.h"
#include "vd/param/param.h"
#include "net/msg/msg.h"
#include "base/rtl/err.h"

namespace {

const unsigned FLUSH_INTERVAL_MS = 16;

// The validation e-mail: the request is its serial, the result its error.
class CTransEmailValidation : public NetCliTrans {
public:
    CTransEmailValidation () : NetCliTrans(NET_TRANS_EMAIL_VALIDATION, NET_PROTOCOL_AUTH) {}

    void Send () override {
        MsgConn * conn = NetCliAuthGetMsgConn();
        ASSERT(conn);                                  // the state says it is current
        const MsgArg request[] = { NET_AUTH_MSG_EMAIL_VALIDATE, m_serial };
        MsgConnSendArgs(conn, request, ARRSIZE(request));
    }

    void Complete () override {
        const uint32_t error = m_error;
        NetCliPostResult(NET_RESULT_EMAIL_VALIDATION, &error, sizeof(error));
    }
};

} // namespace

NetCliAccount g_netCliAccount;

static EventContext *  s_context;
static MsgFlushQueue * s_flushQueue;

EventContext * NetCliGetContext () {
    return s_context;
}

MsgFlushQueue * NetCliGetFlushQueue () {
    return s_flushQueue;
}

void NetCliPostResult (unsigned code, const void * data, unsigned bytes) {
    if (s_context)
        EventPost(s_context, 0, code, data, bytes);
}

//============================================================================
// Start and stop
//============================================================================

bool NetCliInit (unsigned port) {
    ASSERT(!s_context);
    s_context = EventContextGetActive();
    ASSERT(s_context);
    s_flushQueue = MsgFlushQueueCreate(FLUSH_INTERVAL_MS);
    // Server names are fully qualified unless the nofqdn switch says otherwise.
    ParamSetFlag(PARAM_FLAG_FQDN, 1);
    if (ParamGetFlag(PARAM_FLAG_NOFQDN))
        ParamSetFlag(PARAM_FLAG_FQDN, 0);
    NetCliAuthRegister();
    NetCliGameRegister();
    NetCliConnInit(port);
    EventRegisterHandler(EVENT_NET, NetCliNetEventProc, 1);
    // The login server is resolved and connected while the login screen is still shown.
    NetCliAuthConnect(0, NetCliLoadLastAddress());
    return true;
}

void NetCliShutdown () {
    if (!s_context)
        return;
    NetCliTransDestroyAll();
    MsgFlushQueueFlush(s_flushQueue);
    NetCliEventConnsClose(false);
    NetCliConnStop();
    NetCliEventConnsClose(true);
    NetCliConnWaitIdle();
    EventUnregisterHandler(EVENT_NET, NetCliNetEventProc);
    NetCliAuthUnregister();
    NetCliGameUnregister();
    MsgFlushQueueDestroy(s_flushQueue);
    s_flushQueue = nullptr;
    s_context    = nullptr;
}

void NetCliSetFlushInterval (unsigned ms) {
    if (!s_flushQueue)
        return;
    MsgFlushQueueSetInterval(s_flushQueue, ms);
    if (MsgFlushQueueGetWait(s_flushQueue) <= 0)
        MsgFlushQueueFlush(s_flushQueue);
}

//============================================================================
// Session and requests
//============================================================================

unsigned NetCliGetAuthState () {
    uint32_t connId;
    return NetCliAuthGetState(&connId);
}

bool NetCliIsAuthSessionActive () {
    return g_netCliAccount.characterName[0] && NetCliAuthIsLoggedIn();
}

void NetCliSetLanguage (unsigned language) {
    if (language >= NET_LANGUAGES || language == g_netCliAccount.language)
        return;
    g_netCliAccount.language = language;
    if (MsgConn * conn = NetCliAuthGetMsgConn()) {
        const MsgArg message[] = { NET_AUTH_MSG_LANGUAGE, language };
        MsgConnSendArgs(conn, message, ARRSIZE(message));
    }
}

void NetCliRequestEmailValidation () {
    new CTransEmailValidation;
    NetCliRunTransactions();
}
