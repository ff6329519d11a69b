// Transactions: every request to the login server, and the connection to a game server,
// waits in one pending list and runs strictly in creation order. Only the head of the
// list ever connects or sends, so a reply can only be for the head. Game thread only.
#include "vd/net/cli/gclocal.h"
#include "base/rtl/err.h"

static TList<NetCliTrans> s_pending;
static const bool s_pendingReady = (s_pending.SetLinkOffset(&NetCliTrans::m_link), true);
static uint32_t s_lastSerial;

void NetCliTransSetLastSerial (uint32_t serial) {
    s_lastSerial = serial;
}

NetCliTrans * NetCliTransGetHead () {
    return s_pending.Head();
}

//============================================================================
// The base
//============================================================================

NetCliTrans::NetCliTrans (uint32_t code, uint32_t protocol)
    : m_code(code), m_protocol(protocol), m_state(NET_TRANS_STATE_NEW), m_error(0), m_connId(0) {
    ASSERT(s_pendingReady);
    // 0 is never a serial: replies carry it to find their transaction.
    if (!++s_lastSerial)
        s_lastSerial = 1;
    m_serial = s_lastSerial;
    s_pending.LinkTail(this);
}

NetCliTrans::~NetCliTrans () {
    // The link leaves the pending list by itself.
}

// The login-server kinds start or reuse the login-server connection on the current
// host, trying the address that worked last first.
bool NetCliTrans::Connect () {
    NetCliAuthConnect(NET_HOST_INDEX_KEEP, NetCliLoadLastAddress());
    return true;
}

// The state of the connection the transaction needs: 0 when usable (*connId: which
// one), NET_PENDING while it is being made, else why it cannot be.
static unsigned ConnState (uint32_t protocol, uint32_t * connId) {
    switch (protocol) {
        case NET_PROTOCOL_AUTH:
            return NetCliAuthGetState(connId);
        case NET_PROTOCOL_GAME:
            *connId = 0;
            return NetCliGameGetState();
        default:
            ASSERT_SWITCH(protocol);
    }
}

void NetCliTrans::Step () {
    while (!m_error) {
        const uint32_t oldState = m_state;
        if (m_state == NET_TRANS_STATE_DONE)
            break;
        switch (m_state) {
            case NET_TRANS_STATE_NEW:
                if (!Connect())
                    return;
                m_state = NET_TRANS_STATE_CONNECTING;
                break;
            case NET_TRANS_STATE_CONNECTING: {
                const unsigned state = ConnState(m_protocol, &m_connId);
                if (state == NET_PENDING)
                    return;
                if (state) {
                    m_error = state;
                }
                else {
                    Send();
                    m_state = NET_TRANS_STATE_SENT;
                }
                break;
            }
            case NET_TRANS_STATE_SENT: {
                uint32_t connId = 0;
                const unsigned state = ConnState(m_protocol, &connId);
                if (!state && connId == m_connId)
                    return;
                // The connection that carried the request is gone: lost, replaced or being
                // made anew. A game connection says why; a login server that cannot be
                // reached again is still a lost connection to this request.
                m_error = state && state != NET_PENDING && m_protocol == NET_PROTOCOL_GAME ? state
                    : NET_ERROR_CONN_LOST;
                break;
            }
            default:
                ASSERT_SWITCH(m_state);
        }
        ASSERT(m_error || (m_state != oldState));
    }
    Complete();
    if (m_error == NET_ERROR_SESSION_ENDED || (m_code & NET_TRANS_GROUP_SESSION)) {
        const uint32_t relogin = NetCliIsAuthSessionActive() ? 1 : 0;
        NetCliPostResult(NET_RESULT_SESSION, &relogin, sizeof(relogin));
    }
    delete this;
}

//============================================================================
// The pending list
//============================================================================

void NetCliRunTransactions () {
    while (NetCliTrans * head = s_pending.Head()) {
        head->Step();
        if (s_pending.Head() == head)
            return;
    }
}

void NetCliCancelTransactions (uint32_t mask) {
    for (NetCliTrans * trans = s_pending.Head(); trans; trans = s_pending.Next(trans)) {
        const bool group = (trans->m_code & mask & ~NET_TRANS_KIND_MASK) != 0;
        const bool kind  = (trans->m_code & NET_TRANS_KIND_MASK) == (mask & NET_TRANS_KIND_MASK);
        if ((group || kind) && !trans->m_error)
            trans->m_error = NET_ERROR_CANCELLED;
    }
    if (mask & NET_TRANS_GROUP_GAME)
        NetCliCloseGameServer();
}

bool NetCliTransIsQueued (uint32_t code) {
    for (NetCliTrans * trans = s_pending.Head(); trans; trans = s_pending.Next(trans)) {
        if ((trans->m_code & NET_TRANS_KIND_MASK) == (code & NET_TRANS_KIND_MASK))
            return true;
    }
    return false;
}

void NetCliTransDestroyAll () {
    while (NetCliTrans * trans = s_pending.Head())
        delete trans;
}

//============================================================================
// Replies
//============================================================================

NetCliTrans * NetCliTransFind (uint32_t serial) {
    for (NetCliTrans * trans = s_pending.Head(); trans; trans = s_pending.Next(trans)) {
        if (trans->m_serial == serial)
            return trans;
    }
    return nullptr;
}

NetCliTrans * NetCliTransFindWaiting (uint32_t serial, uint32_t kind) {
    NetCliTrans * trans = NetCliTransFind(serial);
    if (!trans || trans->m_state != NET_TRANS_STATE_SENT)
        return nullptr;
    if (kind && (trans->m_code & NET_TRANS_KIND_MASK) != (kind & NET_TRANS_KIND_MASK))
        return nullptr;
    return trans;
}

// A transaction keeps the first error it gets: a cancel that came before the reply
// still reports the cancel.
void NetCliTransFinish (NetCliTrans * trans, uint32_t error) {
    trans->m_state = NET_TRANS_STATE_DONE;
    if (!trans->m_error)
        trans->m_error = error;
}

bool NetCliTransComplete (uint32_t serial, uint32_t error) {
    NetCliTrans * trans = NetCliTransFindWaiting(serial, 0);
    if (!trans)
        return false;
    NetCliTransFinish(trans, error);
    return !trans->m_error;
}

void NetCliTransSetText (uint32_t serial, const wchar_t text[]) {
    if (NetCliTrans * trans = NetCliTransFindWaiting(serial, 0))
        trans->SetText(text);
}

void NetCliTransSetAddress (uint32_t serial, uint32_t value, const ExeAddr & address, uint32_t error) {
    if (NetCliTrans * trans = NetCliTransFindWaiting(serial, 0)) {
        trans->SetAddress(address, value);
        NetCliTransFinish(trans, error);
    }
}

// Login message 3 and game message 10: {serial, error}. A reply for no waiting
// transaction is ignored and the connection stays.
int NetCliRecvComplete (const void * msg, void *) {
    struct CompleteMsg {
        uint32_t id;
        uint32_t serial;
        uint32_t error;
    };
    const CompleteMsg * complete = (const CompleteMsg *)msg;
    NetCliTransComplete(complete->serial, complete->error);
    return 1;
}

void NetCliSendArgs (const uintptr_t args[], unsigned count) {
    const bool sent = NetCliAuthSend(args, count);
    ASSERT(sent);
}
