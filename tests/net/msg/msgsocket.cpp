/*
 * Gives the tests both ends of a TCP connection: a client on the asynchronous ExeSocket calls and
 * a plain blocking Winsock listener. Notify finds its CTestSocket through an index, stores
 * arriving bytes under that object's lock and sets events, which Connect, Take and Disconnected
 * wait on or poll. The listener has to Accept before Read or Pending, as these use the accepted
 * socket.
 */
#include "msgsocket.h"
#include <cstring>

namespace msgtest {

// Sockets by index: the connect parameter and the owner's slot carry the index.
static CCritSect                  s_lock;
// Slots are emptied but never removed or reused, so a late notice finds null instead of another
// socket.
static std::vector<CTestSocket *> s_sockets;

CTestSocket::CTestSocket () {
    m_connected    = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // This event resets itself after one wait, as bytes can arrive many times. The other two stay
    // set, since connecting and disconnecting are lasting facts.
    m_arrived      = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_disconnected = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    s_lock.Enter();
    m_index = (unsigned)s_sockets.size();
    s_sockets.push_back(this);
    s_lock.Leave();
}

// The slot has to stay filled until the disconnect notice is in, because Notify reaches
// m_disconnected through it. It is emptied after that, and the events are closed last.
CTestSocket::~CTestSocket () {
    if (m_sock) {
        ExeSocketDisconnect(m_sock, true);
        WaitForSingleObject(m_disconnected, SOCKET_WAIT_MS);
        ExeSocketRelease(m_sock);
    }
    s_lock.Enter();
    s_sockets[m_index] = nullptr;
    s_lock.Leave();
    for (HANDLE h : { m_connected, m_arrived, m_disconnected })
        CloseHandle(h);
}

bool CTestSocket::Connect (const ExeAddr & addr) {
    unsigned key = 0;
    ExeSocketConnect(&key, addr, Notify, 0, m_index, nullptr, 0, 0, 0, 65535, 65535);
    // A failed connect sets the event too, which ends the wait early; m_sock, still null, tells it
    // from success.
    return WaitForSingleObject(m_connected, SOCKET_WAIT_MS) == WAIT_OBJECT_0 && m_sock;
}

std::vector<uint8_t> CTestSocket::Take (unsigned timeoutMs) {
    m_lock.Enter();
    bool empty = m_received.empty();
    m_lock.Leave();
    // The event may still be set from bytes that an earlier Take removed without waiting. An empty
    // result can therefore come before the timeout, and callers have to loop.
    if (empty)
        WaitForSingleObject(m_arrived, timeoutMs);
    m_lock.Enter();
    std::vector<uint8_t> out;
    out.swap(m_received);
    m_lock.Leave();
    return out;
}

bool CTestSocket::Disconnected () const {
    return WaitForSingleObject(m_disconnected, 0) == WAIT_OBJECT_0;
}

int CTestSocket::Notify (ExeSocket * sock, unsigned code, void * record, unsigned * userSlot) {
    const bool connectRecord = code == SOCKET_NOTIFY_CONNECT_FAILED || code == SOCKET_NOTIFY_CONNECTED;
    // The user slot gets the index only on SOCKET_NOTIFY_CONNECTED, so both connect notices read
    // it from their record.
    unsigned index = connectRecord ? ((ExeSocketConnectRec *)record)->param : *userSlot;
    s_lock.Enter();
    CTestSocket * self = index < s_sockets.size() ? s_sockets[index] : nullptr;
    s_lock.Leave();
    if (!self)
        return 0;
    switch (code) {
        case SOCKET_NOTIFY_CONNECT_FAILED:
            SetEvent(self->m_connected);
            return 0;
        case SOCKET_NOTIFY_CONNECTED:
            *userSlot = index;
            // Stored before the event is set, because Connect reads it as soon as it wakes.
            self->m_sock = sock;
            SetEvent(self->m_connected);
            return 1;
        case SOCKET_NOTIFY_READ: {
            ExeSocketReadRec * read = (ExeSocketReadRec *)record;
            self->m_lock.Enter();
            self->m_received.insert(self->m_received.end(), read->buffer, read->buffer + read->bytes);
            self->m_lock.Leave();
            read->consumed = read->bytes;
            SetEvent(self->m_arrived);
            return 1;
        }
        case SOCKET_NOTIFY_DISCONNECTED:
            SetEvent(self->m_disconnected);
            // Wakes a waiting Take at once instead of letting it run into its timeout.
            SetEvent(self->m_arrived);
            return 1;
        default:
            return 1;
    }
}

// Splits at the last colon and takes a numeric IPv4 address; host names are not looked up. Without
// a colon, addr is left untouched.
bool AddrFromText (const std::string & text, ExeAddr * addr) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    sockaddr_in in = {};
    in.sin_family      = AF_INET;
    in.sin_addr.s_addr = inet_addr(text.substr(0, colon).c_str());
    in.sin_port        = htons((u_short)atoi(text.c_str() + colon + 1));
    memset(addr, 0, sizeof(*addr));
    memcpy(addr, &in, sizeof(in));
    return in.sin_addr.s_addr != INADDR_NONE;
}

CLoopbackListener::CLoopbackListener () {
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local = {};
    local.sin_family      = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0, so the system picks a free one, and getsockname reads it back for
    // m_addr.
    bind(m_listener, (sockaddr *)&local, sizeof(local));
    listen(m_listener, 1);
    int bytes = sizeof(local);
    getsockname(m_listener, (sockaddr *)&local, &bytes);
    memset(&m_addr, 0, sizeof(m_addr));
    memcpy(&m_addr, &local, sizeof(local));
}

CLoopbackListener::~CLoopbackListener () {
    if (m_conn != INVALID_SOCKET)
        closesocket(m_conn);
    closesocket(m_listener);
}

bool CLoopbackListener::Accept () {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(m_listener, &set);
    timeval timeout = { (long)(SOCKET_WAIT_MS / 1000), 0 };
    if (select(0, &set, nullptr, nullptr, &timeout) != 1)
        return false;
    m_conn = accept(m_listener, nullptr, nullptr);
    DWORD ms = SOCKET_WAIT_MS;
    // Keeps Read from blocking for ever when fewer bytes come than a test expects.
    setsockopt(m_conn, SOL_SOCKET, SO_RCVTIMEO, (const char *)&ms, sizeof(ms));
    return m_conn != INVALID_SOCKET;
}

std::vector<uint8_t> CLoopbackListener::Read (size_t bytes) {
    std::vector<uint8_t> data(bytes);
    size_t got = 0;
    while (got < bytes) {
        // TCP may deliver the bytes in pieces, so this repeats until all are in. A close, an error
        // or the timeout ends it with what has come so far.
        int n = recv(m_conn, (char *)data.data() + got, (int)(bytes - got), 0);
        if (n <= 0)
            break;
        got += n;
    }
    data.resize(got);
    return data;
}

// Polls without waiting. A connection closed by the other end also counts as readable, so true
// does not prove that bytes are there.
bool CLoopbackListener::Pending () {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(m_conn, &set);
    timeval now = { 0, 0 };
    return select(0, &set, nullptr, nullptr, &now) == 1;
}

} // namespace msgtest
