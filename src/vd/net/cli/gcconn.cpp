// The login-server client's sockets: finding the login server (its built-in host name,
// the address of the authsrv switch, or the address that worked last), connecting to
// it and to game servers with a plain greeting, one retry after a failed login-server
// connect, and every socket event carried from the socket and lookup threads to the
// game thread as event 35.
//
// Threads: the socket thread (SocketProc), the lookup thread (LookupProc) and the game
// thread meet here. The connection lock guards the records' table, the address list,
// the preferred address, the host index, the running lookups, the connect in progress
// and s_context. Records are reference counted: one reference while the connect or its
// socket lives, one for the event that hands the connected socket to the game thread.
// Event records live on the game thread only.
#include <cstring>
#include "vd/net/cli/gclocal.h"
#include "vd/param/param.h"
#include "net/gamelib/gamelib.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/program.h"
#include "base/rtl/random.h"
#include "base/services/dnsname.h"

namespace {

const unsigned AUTH_RETRIES      = 1;
const unsigned GAME_RETRIES      = 2;
const unsigned AUTH_DEFAULT_PORT = 6112;    // of an authsrv address without one
const unsigned HOST_NAME_CHARS   = 128;
const unsigned WAIT_IDLE_MS      = 10;
const unsigned GREETING_GROWTH   = 256;

// The login server's greeting: four little-endian words.
const uint32_t AUTH_GREETING_KIND = 0x000C0400;
const uint32_t AUTH_GREETING_WORDS = 4;

} // namespace

// One socket: made when its connect starts, on the game thread or (after a lookup) on
// the lookup thread; released from any of the three threads.
struct NetCliConn : CRefObject {
    uint32_t              m_id;
    THashLink<NetCliConn> m_hash;
    unsigned              m_protocol;
    unsigned              m_hostIndex;
    unsigned              m_connectKey;      // the platform's connect in progress, 0 once connected
    ExeSocket *           m_sock;            // once connected
    unsigned              m_retries;
    ExeAddr               m_address;
    TArray<uint8_t>       m_greeting;        // sent as soon as the socket connects
    bool                  m_eventRef;        // event 5 holds a reference not yet taken on the game thread
    bool                  m_closed;          // closed or cancelled by the client: no retry

    NetCliConn () : m_id(0), m_protocol(0), m_hostIndex(0), m_connectKey(0), m_sock(nullptr), m_retries(0),
        m_address(), m_greeting(GREETING_GROWTH), m_eventRef(false), m_closed(false) {}
    ~NetCliConn () override;
};

// A connected socket's record on the game thread, made from event 5.
struct NetCliEventConn {
    uint32_t                   m_key;        // the connection id
    THashLink<NetCliEventConn> m_hash;
    ExeSocket *                m_sock;       // null during playback
    NetCliConn *               m_conn;       // the event's reference; null during playback
    NetCliConnProc             m_proc;
    void *                     m_state;      // the handler's own
};

static CCritSect                s_lock;
static EventContext *           s_context;
static unsigned                 s_port;
static unsigned                 s_hostIndex = NET_HOST_INDEX_KEEP;
static uint32_t                 s_lookupBits;        // host indexes whose lookup runs
static NetCliConn *             s_connecting;        // the login-server connect in progress
static TArray<ExeAddr>          s_addresses;         // of the login server
static ExeAddr                  s_preferred;         // zero when none
static bool                     s_fromSwitch;        // the authsrv switch gave the address
static CRandom                  s_random;
static unsigned                 s_live;              // records plus running lookups
static uint32_t                 s_lastId;
static THash<NetCliConn>        s_conns;
static THash<NetCliEventConn>   s_eventConns;        // game thread
static const bool s_tablesReady = (s_conns.Init(&NetCliConn::m_hash, &NetCliConn::m_id),
                                   s_eventConns.Init(&NetCliEventConn::m_hash, &NetCliEventConn::m_key), true);

static int SocketProc (ExeSocket * sock, unsigned code, void * record, unsigned * userSlot);

NetCliConn::~NetCliConn () {
    s_lock.Enter();
    m_hash.Unlink();
    ASSERT(s_live);
    --s_live;
    s_lock.Leave();
    // The socket has been disconnected: its notification released the record's reference.
    if (m_sock)
        ExeSocketRelease(m_sock);
}

//============================================================================
// Records (connection lock held)
//============================================================================

static NetCliConn * ConnFind (uint32_t id) {
    return s_conns.FindU32(id);
}

static NetCliConn * ConnCreate (unsigned protocol, unsigned retries, const ExeAddr & address, const void * greeting,
    unsigned bytes) {
    ASSERT(s_tablesReady);
    // The next id that no live record holds; never 0.
    do {
        if (!++s_lastId)
            s_lastId = 1;
    } while (ConnFind(s_lastId));
    NetCliConn * conn = new NetCliConn;
    conn->AddRef();                              // the connect's, then the socket's
    conn->m_id        = s_lastId;
    conn->m_protocol  = protocol;
    conn->m_hostIndex = protocol == NET_PROTOCOL_AUTH ? s_hostIndex : NET_HOST_INDEX_KEEP;
    conn->m_retries   = retries;
    conn->m_address   = address;
    conn->m_greeting.AddRange((const uint8_t *)greeting, bytes);
    s_conns.Add(conn, HashU32(conn->m_id));
    ++s_live;
    return conn;
}

static void ConnStart (NetCliConn * conn) {
    ExeSocketConnect(&conn->m_connectKey, conn->m_address, SocketProc, 0, conn->m_id, conn->m_greeting.Ptr(),
        conn->m_greeting.Count(), 0, 0, 0, 0);
}

static void ConnClose (NetCliConn * conn) {
    conn->m_closed = true;
    if (conn->m_sock)
        ExeSocketDisconnect(conn->m_sock, true);
    else if (conn->m_connectKey)
        ExeSocketConnectCancel(SocketProc, conn->m_connectKey);
}

static void AuthConnectStart () {
    if (s_connecting || !s_addresses.Count())
        return;
    uint8_t greeting[AUTH_GREETING_WORDS * 4];
    const uint32_t words[AUTH_GREETING_WORDS] = { AUTH_GREETING_KIND, ProgramGetBuild(), 1, 4 };
    for (unsigned i = 0; i < AUTH_GREETING_WORDS; ++i) {
        for (unsigned b = 0; b < 4; ++b)
            greeting[i * 4 + b] = (uint8_t)(words[i] >> (8 * b));
    }
    // The address that worked last, when the list still holds it; else any.
    const ExeAddr * address = nullptr;
    for (unsigned i = 0; i < s_addresses.Count() && !address; ++i) {
        if (!memcmp(&s_addresses[i], &s_preferred, sizeof(ExeAddr)))
            address = &s_addresses[i];
    }
    if (!address)
        address = &s_addresses[s_random.Get() % s_addresses.Count()];
    NetCliConn * conn = ConnCreate(NET_PROTOCOL_AUTH, AUTH_RETRIES, *address, greeting, sizeof(greeting));
    s_connecting = conn;
    ConnStart(conn);
}

//============================================================================
// Platform threads
//============================================================================

static void LookupProc (void * param, const wchar_t [], unsigned count, const ExeAddr addrs[]) {
    const unsigned hostIndex = (unsigned)(uintptr_t)param;
    s_lock.Enter();
    s_lookupBits &= ~(1u << hostIndex);
    if (hostIndex == s_hostIndex && s_context) {
        s_addresses.Clear();
        s_addresses.AddRange(addrs, count);
        AuthConnectStart();
        EventPost(s_context, 0, NET_EVENT_RESOLVED, nullptr, 0);
    }
    ASSERT(s_live);
    --s_live;
    s_lock.Leave();
}

static int SocketConnectFailed (NetCliConn * conn) {
    conn->m_connectKey = 0;
    // A login-server connect stays the connect in progress while its retry runs, so that
    // no request gives up on the server before the retry has failed too. A connect the
    // client cancelled is not tried again.
    if (s_context && conn->m_retries && !conn->m_closed) {
        --conn->m_retries;
        LogMsg(2, "Retrying %s server connection", conn->m_protocol == NET_PROTOCOL_AUTH ? "auth" : "game");
        ConnStart(conn);
        return 0;
    }
    if (s_connecting == conn)
        s_connecting = nullptr;
    if (s_context) {
        const uint32_t protocol = conn->m_protocol;
        EventPost(s_context, 0, NET_EVENT_CONNECT_FAILED, &protocol, sizeof(protocol));
    }
    memset(&s_preferred, 0, sizeof(s_preferred));
    conn->Release();
    return 0;
}

static int SocketConnected (ExeSocket * sock, NetCliConn * conn, const ExeSocketConnectRec & connect,
    unsigned * userSlot) {
    conn->m_sock       = sock;
    conn->m_connectKey = 0;
    *userSlot          = conn->m_id;
    NetCliConnected payload;
    memset(&payload, 0, sizeof(payload));
    payload.address  = connect.peer;
    payload.protocol = conn->m_protocol;
    payload.connId   = conn->m_id;
    GameRandomPoolGet(sizeof(payload.random), payload.random);
    if (!s_context || !EventPost(s_context, 0, NET_EVENT_CONNECTED, &payload, sizeof(payload)))
        return 0;
    conn->AddRef();
    conn->m_eventRef = true;
    return 1;
}

static int SocketProc (ExeSocket * sock, unsigned code, void * record, unsigned * userSlot) {
    int result = 0;
    s_lock.Enter();
    switch (code) {
        case SOCKET_NOTIFY_CONNECT_FAILED:
        case SOCKET_NOTIFY_CONNECTED: {
            const ExeSocketConnectRec * connect = (const ExeSocketConnectRec *)record;
            NetCliConn * conn = ConnFind(connect->param);
            ASSERT(conn);                    // the connect's reference keeps it
            result = code == SOCKET_NOTIFY_CONNECTED ? SocketConnected(sock, conn, *connect, userSlot)
                : SocketConnectFailed(conn);
            break;
        }
        case SOCKET_NOTIFY_DISCONNECTED:
            if (NetCliConn * conn = ConnFind(*userSlot)) {
                if (s_connecting == conn)
                    s_connecting = nullptr;
                if (s_context)
                    EventPost(s_context, conn->m_id, NET_EVENT_CLOSING, nullptr, 0);
                conn->Release();
            }
            break;
        case SOCKET_NOTIFY_READ: {
            ExeSocketReadRec * read = (ExeSocketReadRec *)record;
            read->consumed = read->bytes;
            result = s_context && EventPost(s_context, *userSlot, NET_EVENT_BYTES, read->buffer, read->bytes);
            break;
        }
        default:
            break;
    }
    s_lock.Leave();
    return result;
}

//============================================================================
// Game thread
//============================================================================

void NetCliConnInit (unsigned port) {
    uint32_t seed;
    GameRandomPoolGet32(&seed);
    s_lock.Enter();
    s_context   = EventContextGetActive();
    s_port      = port;
    s_hostIndex = NET_HOST_INDEX_KEEP;
    s_random.Seed(seed);
    s_lock.Leave();
}

unsigned NetCliConnGetPort () {
    return s_port;
}

void NetCliSetAuthServer (const wchar_t text[]) {
    ExeAddr address;
    if (!text || !ExeAddrFromString(&address, text, AUTH_DEFAULT_PORT))
        return;
    LogMsgW(1, L"AuthSrv (%s)", text);
    s_lock.Enter();
    s_addresses.Clear();
    s_addresses.Add(address);
    s_fromSwitch = true;
    s_lock.Leave();
}

bool NetCliAuthConnect (unsigned hostIndex, const ExeAddr & preferred) {
    bool changed = false;
    s_lock.Enter();
    if (hostIndex != s_hostIndex && hostIndex != NET_HOST_INDEX_KEEP) {
        s_hostIndex  = hostIndex;
        s_connecting = nullptr;
        NetCliCloseConnections(NET_PROTOCOL_AUTH);
        if (!s_fromSwitch)
            s_addresses.Clear();
        changed = true;
    }
    if (!s_fromSwitch)
        s_preferred = preferred;
    if (s_addresses.Count()) {
        AuthConnectStart();
    }
    else if (s_hostIndex == NET_HOST_INDEX_KEEP) {
        // Not started (or stopped): no login server has been chosen to look up. A request
        // made now fails as unresolved instead of starting a lookup for no host.
        LogMsg(2, "Login server request while the network is stopped dropped");
    }
    else if (!(s_lookupBits & (1u << s_hostIndex))) {
        s_lookupBits |= 1u << s_hostIndex;
        const unsigned dns = s_hostIndex;
        wchar_t name[HOST_NAME_CHARS];
        switch (dns) {
            case 0:
                DnsNameBuild(DNS_BASE_MAKER, L"Auth", 1, 1, ARRSIZE(name), name,
                    ParamGetFlag(PARAM_FLAG_FQDN) ? DNS_NAME_FLAG_FQDN : 0);
                break;
            default:
                ASSERT_SWITCH(dns);
        }
        ++s_live;
        ExeAddrLookup(nullptr, LookupProc, name, s_port, (void *)(uintptr_t)s_hostIndex);
    }
    s_lock.Leave();
    return changed;
}

void NetCliAuthReconnect (unsigned hostIndex) {
    if (NetCliAuthConnect(hostIndex, NetCliLoadLastAddress()))
        NetCliAuthDropCurrent();
}

void NetCliGameConnect (unsigned protocol, const ExeAddr & address, const void * greeting, unsigned bytes) {
    if (EventContextIsPlayback())
        return;
    ExeAddr target = address;
    ExeAddrSetPort(&target, s_port);
    s_lock.Enter();
    ConnStart(ConnCreate(protocol, GAME_RETRIES, target, greeting, bytes));
    s_lock.Leave();
}

void NetCliCloseConnections (unsigned protocol) {
    s_lock.Enter();
    for (NetCliConn * conn = s_conns.Head(); conn; conn = s_conns.Next(conn)) {
        if (conn->m_protocol == protocol)
            ConnClose(conn);
    }
    s_lock.Leave();
}

unsigned NetCliAuthGetState (uint32_t * connId) {
    ASSERT(connId);
    if (NetCliAuthGetCurrent(connId))
        return 0;
    unsigned error;
    s_lock.Enter();
    if (NetCliAuthCountAwaitingHello() || s_lookupBits || s_connecting)
        error = NET_PENDING;
    else
        error = s_addresses.Count() ? NET_ERROR_AUTH_CONNECT : NET_ERROR_AUTH_LOOKUP;
    s_lock.Leave();
    ASSERT(error);
    return error;
}

void NetCliConnStop () {
    s_lock.Enter();
    ExeAddrLookupCancel(LookupProc, 0);
    ExeSocketConnectCancel(SocketProc, 0);
    s_context = nullptr;
    for (NetCliConn * conn = s_conns.Head(); conn;) {
        NetCliConn * next = s_conns.Next(conn);
        ConnClose(conn);
        // A connected event that will never be handled gives its reference back.
        if (conn->m_eventRef) {
            conn->m_eventRef = false;
            conn->Release();
        }
        conn = next;
    }
    // A stopped module starts afresh: the next start resolves the login server again.
    s_connecting = nullptr;
    s_addresses.Clear();
    memset(&s_preferred, 0, sizeof(s_preferred));
    s_fromSwitch = false;
    s_hostIndex  = NET_HOST_INDEX_KEEP;
    s_lock.Leave();
}

void NetCliConnWaitIdle () {
    ASSERT(!s_context);
    for (;;) {
        s_lock.Enter();
        const unsigned live = s_live;
        s_lock.Leave();
        if (!live)
            return;
        ExeSleep(WAIT_IDLE_MS);
    }
}

unsigned NetCliConnGetLiveCount () {
    s_lock.Enter();
    const unsigned live = s_live;
    s_lock.Leave();
    return live;
}

//============================================================================
// Event 35 on the game thread
//============================================================================

// Null for a protocol of no handler: a replayed recording may hold anything.
static NetCliConnProc ProtocolProc (uint32_t protocol) {
    switch (protocol) {
        case NET_PROTOCOL_AUTH: return NetCliAuthConnProc;
        case NET_PROTOCOL_GAME: return NetCliGameConnProc;
        default:                return nullptr;
    }
}

static void EventConnFree (NetCliEventConn * event) {
    if (event->m_conn)
        event->m_conn->Release();
    s_eventConns.Remove(event);
    delete event;
}

static void CloseSocket (ExeSocket * sock) {
    if (sock)
        ExeSocketDisconnect(sock, true);
}

// The client closes a connection whose data failed: it is over for the client at once,
// so a request made before its socket has closed connects anew instead of waiting for it.
static void CloseFailed (NetCliEventConn * event) {
    LogMsg(2, "Closing connection %u after a failed receive", event->m_key);
    s_lock.Enter();
    if (event->m_conn && s_connecting == event->m_conn)
        s_connecting = nullptr;
    s_lock.Leave();
    CloseSocket(event->m_sock);
}

static void OnConnected (const NetCliConnected & payload) {
    const NetCliConnProc proc = ProtocolProc(payload.protocol);
    if (!proc || !payload.connId || s_eventConns.FindU32(payload.connId)) {
        LogMsg(2, "Dropping connect event of protocol %u, connection %u", payload.protocol, payload.connId);
        return;
    }
    ExeSocket *  sock = nullptr;
    NetCliConn * conn = nullptr;
    if (!EventContextIsPlayback()) {
        // The event's reference, unless a stop took it back (the record may be gone).
        s_lock.Enter();
        conn = ConnFind(payload.connId);
        const bool owned = conn && conn->m_eventRef && conn->m_sock;
        if (owned) {
            conn->m_eventRef = false;
            sock = conn->m_sock;
        }
        s_lock.Leave();
        if (!owned)
            return;
    }
    NetCliEventConn * event = new NetCliEventConn;
    event->m_key   = payload.connId;
    event->m_sock  = sock;
    event->m_conn  = conn;
    event->m_proc  = proc;
    event->m_state = nullptr;
    s_eventConns.Add(event, HashU32(event->m_key));
    if (!event->m_proc(NET_CONN_CONNECTED, sock, sizeof(payload), &payload, &event->m_state))
        CloseSocket(sock);
}

void NetCliNetEventProc (const EventHandlerHdr & hdr, const void * data) {
    if (hdr.bytes < sizeof(EventNetHdr))
        return;
    const EventNetHdr * net = (const EventNetHdr *)data;
    const void * payload = net + 1;
    if (net->code < NET_EVENT_CONNECT_FAILED || net->code > NET_EVENT_RESOLVED)
        return;                                          // a result for the frames
    if (hdr.stop)
        *hdr.stop = 1;
    NetCliEventConn * event = nullptr;
    if (net->key)
        event = s_eventConns.FindU32(net->key);
    switch (net->code) {
        case NET_EVENT_CONNECT_FAILED: {
            uint32_t protocol;
            NetCliConnProc proc = nullptr;
            if (net->bytes == sizeof(protocol)) {
                memcpy(&protocol, payload, sizeof(protocol));
                proc = ProtocolProc(protocol);
            }
            if (proc)
                proc(NET_CONN_CONNECT_FAILED, nullptr, 0, nullptr, nullptr);
            else
                LogMsg(2, "Dropping connect-failed event of %u bytes", net->bytes);
            break;
        }
        case NET_EVENT_CONNECTED:
            if (net->bytes == sizeof(NetCliConnected)) {
                NetCliConnected connected;
                memcpy(&connected, payload, sizeof(connected));
                OnConnected(connected);
            }
            else {
                LogMsg(2, "Dropping connect event of %u bytes", net->bytes);
            }
            break;
        case NET_EVENT_CLOSING:
            if (event) {
                event->m_proc(NET_CONN_CLOSING, event->m_sock, 0, nullptr, &event->m_state);
                EventPost(EventContextGetActive(), net->key, NET_EVENT_CLOSED, nullptr, 0);
            }
            break;
        case NET_EVENT_CLOSED:
            if (event) {
                event->m_proc(NET_CONN_CLOSED, event->m_sock, 0, nullptr, &event->m_state);
                EventConnFree(event);
            }
            break;
        case NET_EVENT_BYTES:
            if (event && !event->m_proc(NET_CONN_BYTES, event->m_sock, net->bytes, payload, &event->m_state))
                CloseFailed(event);
            break;
        case NET_EVENT_RESOLVED:
            break;
        default:
            ASSERT_SWITCH(net->code);
    }
    NetCliRunTransactions();
}

void NetCliEventConnsClose (bool closeRecords) {
    for (NetCliEventConn * event = s_eventConns.Head(); event;) {
        NetCliEventConn * next = s_eventConns.Next(event);
        if (!closeRecords) {
            CloseSocket(event->m_sock);
        }
        else {
            event->m_proc(NET_CONN_CLOSED, event->m_sock, 0, nullptr, &event->m_state);
            EventConnFree(event);
        }
        event = next;
    }
}
