/*
 * Runs the exe layer's asynchronous client sockets against real loopback TCP connections. A
 * typical test starts a LoopbackPeer whose script plays the server, points s_client at a fresh
 * Client and calls ExeSocketConnect with Notify. Notify copies what it is told into the Client and
 * sets events, and the test thread waits on those events before it looks at the copies. A socket
 * may be released only after its disconnect was reported, so tests wait for that first. The last
 * test uses its own listener, notify procedure and helper threads to race connects against
 * cancels.
 */
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "base/os/win32/exe/exe_local.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/oscritsect.h"

//============================================================================
// A loopback TCP peer on its own thread, with plain blocking calls: accepts one
// connection on 127.0.0.1 and runs a script on it; every wait is bounded.
//============================================================================

namespace {

// A peer can spend one such period waiting for its connection and another in a blocked receive, so
// waits for the peer thread allow twice this.
const DWORD PEER_TIMEOUT_MS = 20000;

// The listener is open once the constructor returns, so Addr() is usable before Start() and an
// early connect waits in the backlog. The script runs on the peer's thread and usually writes to
// captured locals. Declare those locals before the peer, because its destructor waits for the
// thread, and read them only after Finished() or after some later effect of the script was seen.
class LoopbackPeer {
public:
    explicit LoopbackPeer (std::function<void (SOCKET)> script, int backlog = 1) : m_script(std::move(script)) {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local = {};
        local.sin_family      = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is still 0 here, so the system picks a free one; getsockname below reads the
        // chosen number back into local.
        bind(m_listener, (sockaddr *)&local, sizeof(local));
        listen(m_listener, backlog);
        int bytes = sizeof(local);
        getsockname(m_listener, (sockaddr *)&local, &bytes);
        // The sockaddr_in fills the start of the ExeAddr, and clearing first leaves zero in
        // whatever lies behind it.
        memset(&m_addr, 0, sizeof(m_addr));
        memcpy(&m_addr, &local, sizeof(local));
    }
    // A peer that was never started has no thread and just closes its listener, as the full one in
    // the cancel test does. Otherwise the thread must end first, since it uses this object and the
    // listener.
    ~LoopbackPeer () {
        if (m_thread) {
            WaitForSingleObject(m_thread, PEER_TIMEOUT_MS * 2);
            CloseHandle(m_thread);
        }
        closesocket(m_listener);
    }

    void Start () { m_thread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr); }
    // True only if the thread has ended, whatever its exit code; a script that received too little
    // shows in what it captured, not here.
    bool Finished () { return WaitForSingleObject(m_thread, PEER_TIMEOUT_MS * 2) == WAIT_OBJECT_0; }
    const ExeAddr & Addr () const { return m_addr; }
    SOCKET Listener () const { return m_listener; }

    // Blocking helpers for scripts.
    static std::string Recv (SOCKET s, size_t bytes) {
        std::string data;
        char buffer[4096];
        while (data.size() < bytes) {
            // The request is cut to what is still missing, so bytes beyond the wanted count stay
            // in the socket for the next call. A close, an error or the receive timeout ends the
            // loop, and the caller gets what came so far.
            int got = recv(s, buffer, (int)std::min(sizeof(buffer), bytes - data.size()), 0);
            if (got <= 0)
                break;
            data.append(buffer, got);
        }
        return data;
    }
    static std::string RecvUntilClosed (SOCKET s) { return Recv(s, SIZE_MAX); }
    static void Send (SOCKET s, const std::string & data) { send(s, data.data(), (int)data.size(), 0); }

private:
    static DWORD WINAPI ThreadProc (void * param) {
        LoopbackPeer * peer = (LoopbackPeer *)param;
        fd_set set;
        FD_ZERO(&set);
        FD_SET(peer->m_listener, &set);
        timeval timeout = { (long)(PEER_TIMEOUT_MS / 1000), 0 };
        // accept has no timeout of its own, so select bounds the wait for a client that never
        // connects.
        if (select(0, &set, nullptr, nullptr, &timeout) != 1)
            return 1;
        SOCKET s = accept(peer->m_listener, nullptr, nullptr);
        if (s == INVALID_SOCKET)
            return 1;
        DWORD ms = PEER_TIMEOUT_MS;
        // With this limit a silent client makes recv fail after the timeout, which ends the loop
        // in Recv instead of hanging the script.
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char *)&ms, sizeof(ms));
        peer->m_script(s);
        // This close, once the script has returned, is what the client gets reported as a
        // disconnect.
        closesocket(s);
        return 0;
    }

    std::function<void (SOCKET)> m_script;
    SOCKET  m_listener;
    ExeAddr m_addr;
    HANDLE  m_thread = nullptr;
};

//============================================================================
// The client side: what the notify procedure saw
//============================================================================

struct Client {
    // Guards codes alone. The other fields are written before the matching event is set and read
    // after a wait on it.
    CCritSect     lock;
    // The events are manual reset: once set they stay set, so a test may wait for something that
    // has already happened.
    HANDLE        connected = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE        failed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE        disconnected = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE        milestone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ExeSocket *   sock = nullptr;
    ExeSocketConnectRec connect = {};
    std::string   received;
    std::vector<unsigned> codes;
    // What Notify returns for a successful connect; 0 refuses the connection and makes the layer
    // shut it down.
    int           resultOnConnect = 1;
    // Read handling: returns the bytes to consume.
    std::function<unsigned (Client &, const uint8_t *, unsigned)> onRead;

    ~Client () {
        for (HANDLE h : { connected, failed, disconnected, milestone })
            CloseHandle(h);
    }
};

// A plain pointer, so a test sets it before it connects and waits for the last notification before
// its Client goes out of scope.
Client * s_client;   // the one the notify procedure reports to

int Notify (ExeSocket * sock, unsigned code, void * record, unsigned * userSlot) {
    Client & c = *s_client;
    c.lock.Enter();
    c.codes.push_back(code);
    c.lock.Leave();
    EXPECT_NE(nullptr, userSlot);
    switch (code) {
        case SOCKET_NOTIFY_CONNECT_FAILED:
            EXPECT_EQ(nullptr, sock);
            // The record is copied because the test inspects it after this call has returned.
            c.connect = *(ExeSocketConnectRec *)record;
            SetEvent(c.failed);
            return 0;
        case SOCKET_NOTIFY_CONNECTED:
            // Stored before the event is set, so a test woken by connected finds the socket, and
            // so does an onRead that sends from within a read.
            c.sock = sock;
            c.connect = *(ExeSocketConnectRec *)record;
            SetEvent(c.connected);
            return c.resultOnConnect;
        case SOCKET_NOTIFY_READ: {
            ExeSocketReadRec * read = (ExeSocketReadRec *)record;
            // Each read starts with nothing consumed. Whatever the procedure leaves unconsumed is
            // offered again at the front of the next read.
            EXPECT_EQ(0u, read->consumed);
            if (c.onRead) {
                read->consumed = c.onRead(c, read->buffer, read->bytes);
            }
            else {
                c.received.append((const char *)read->buffer, read->bytes);
                read->consumed = read->bytes;
            }
            return 1;
        }
        case SOCKET_NOTIFY_DISCONNECTED:
            EXPECT_EQ(c.sock, sock);
            EXPECT_EQ(nullptr, record);
            SetEvent(c.disconnected);
            return 1;
        default:
            ADD_FAILURE() << "unexpected notification " << code;
            return 1;
    }
}

bool Wait (HANDLE event) {
    return WaitForSingleObject(event, PEER_TIMEOUT_MS) == WAIT_OBJECT_0;
}

} // namespace

// Large enough that the system takes it in several writable events.
static std::string Pattern (size_t bytes, unsigned seed) {
    // 7 and the prime 251 make the bytes repeat only every 251 positions, so neighbouring blocks
    // of a power-of-two size differ and a lost or swapped one shows. Seed 1 starts 1, 8, 15.
    std::string data(bytes, 0);
    for (size_t i = 0; i < bytes; ++i)
        data[i] = (char)((i * 7 + seed) % 251);
    return data;
}

TEST(ExeSocket, DataSentBeforeTheConnectArrivesInOrder) {
    const std::string initial = Pattern(2 * 1024 * 1024, 1);
    const std::string later   = Pattern(100000, 3);
    std::string got;
    LoopbackPeer peer([&](SOCKET s) { got = LoopbackPeer::Recv(s, initial.size() + later.size()); });
    peer.Start();

    Client client;
    s_client = &client;
    unsigned key = 0;
    // 77 is the caller's parameter, which must come back unchanged in the connect record.
    ExeSocketConnect(&key, peer.Addr(), Notify, 0, 77, initial.data(), (unsigned)initial.size(), 0, 0, 65535, 65535);
    EXPECT_NE(0u, key);
    ASSERT_TRUE(Wait(client.connected));
    // Sent as soon as the connect is known, behind the initial data still buffered.
    EXPECT_TRUE(ExeSocketSend(client.sock, later.data(), (unsigned)later.size()));
    EXPECT_EQ(77u, client.connect.param);
    // The record carries the first byte of the initial data, here 1. The cast through uint8_t
    // keeps a byte above 127 from being sign-extended.
    EXPECT_EQ((unsigned)(uint8_t)initial[0], client.connect.firstByte);
    EXPECT_EQ(peer.Addr().addr, client.connect.peer.addr);
    EXPECT_EQ(peer.Addr().port, client.connect.peer.port);

    ASSERT_TRUE(peer.Finished());
    ASSERT_EQ(initial.size() + later.size(), got.size());
    // The comparison sits inside EXPECT_TRUE so that a mismatch does not print more than two
    // megabytes.
    EXPECT_TRUE(got == initial + later);

    // The peer has closed: reported once, and sending then fails.
    ASSERT_TRUE(Wait(client.disconnected));
    EXPECT_FALSE(ExeSocketSend(client.sock, "x", 1));
    ExeSocketRelease(client.sock);
    EXPECT_EQ(SOCKET_NOTIFY_CONNECTED, client.codes.front());
    EXPECT_EQ(SOCKET_NOTIFY_DISCONNECTED, client.codes.back());
}

// The peer sends 30 bytes, the client takes 10 and answers with one byte, and only then does the
// peer send 5 more. The next decisive read must therefore hold the 20 bytes left over followed by
// the 5 new ones.
TEST(ExeSocket, UnconsumedBytesStayAtTheFront) {
    std::string ack;
    LoopbackPeer peer([&](SOCKET s) {
        std::string first;
        for (int i = 0; i < 30; ++i)
            first += (char)('a' + i % 26);
        LoopbackPeer::Send(s, first);
        ack = LoopbackPeer::Recv(s, 1);           // the client has consumed part of it
        LoopbackPeer::Send(s, "ABCDE");
        // Keeps the connection open until the client disconnects, so that the disconnect below is
        // the client's own.
        LoopbackPeer::RecvUntilClosed(s);
    });
    peer.Start();

    Client client;
    s_client = &client;
    std::vector<std::string> seen;             // the buffer at each decisive read
    client.onRead = [&](Client & c, const uint8_t * data, unsigned bytes) -> unsigned {
        std::string buffer((const char *)data, bytes);
        if (seen.empty()) {
            if (bytes < 30)
                return 0;                      // keep everything until all 30 are in
            seen.push_back(buffer);
            ExeSocketSend(c.sock, "g", 1);
            // 20 bytes stay buffered. TCP may deliver the next 5 in pieces, so reads below 25
            // bytes are left alone.
            return 10;
        }
        if (bytes < 25)
            return 0;
        seen.push_back(buffer);
        SetEvent(c.milestone);
        return bytes;
    };
    unsigned key;
    ExeSocketConnect(&key, peer.Addr(), Notify, 0, 0, nullptr, 0, 0, 0, 65535, 65535);
    ASSERT_TRUE(Wait(client.milestone));
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(30u, seen[0].size());
    EXPECT_EQ(seen[0].substr(10) + "ABCDE", seen[1]);
    // Reading ack without waiting for the peer is in order: the peer stored it before it sent the
    // ABCDE that the second read contains.
    EXPECT_EQ("g", ack);

    ExeSocketDisconnect(client.sock, true);
    ASSERT_TRUE(Wait(client.disconnected));
    ExeSocketRelease(client.sock);
    EXPECT_TRUE(peer.Finished());
}

TEST(ExeSocket, RefusingTheConnectNotificationShutsDown) {
    // Tells a script that never ran from one that ran and received nothing.
    std::string got = "unset";
    LoopbackPeer peer([&](SOCKET s) { got = LoopbackPeer::RecvUntilClosed(s); });
    peer.Start();
    Client client;
    s_client = &client;
    // The connect still succeeds on the wire, so both the connected and the disconnected
    // notification are expected, while the peer sees a close without data.
    client.resultOnConnect = 0;
    unsigned key;
    ExeSocketConnect(&key, peer.Addr(), Notify, 0, 0, nullptr, 0, 0, 0, 0, 0);
    ASSERT_TRUE(Wait(client.connected));
    ASSERT_TRUE(Wait(client.disconnected));
    EXPECT_TRUE(peer.Finished());
    EXPECT_EQ("", got);
    ExeSocketRelease(client.sock);
}

TEST(ExeSocket, RefusedConnectIsReportedAsFailed) {
    // A bound port that does not listen refuses connections.
    SOCKET bound = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local = {};
    local.sin_family      = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(bound, (sockaddr *)&local, sizeof(local));
    int bytes = sizeof(local);
    getsockname(bound, (sockaddr *)&local, &bytes);
    ExeAddr addr = {};
    memcpy(&addr, &local, sizeof(local));

    Client client;
    s_client = &client;
    unsigned key;
    // Even a failed connect hands back the parameter and the first byte of the initial data, but
    // the peer address stays zero.
    ExeSocketConnect(&key, addr, Notify, 0, 99, "z", 1, 0, 0, 0, 0);
    ASSERT_TRUE(Wait(client.failed));
    EXPECT_EQ(99u, client.connect.param);
    EXPECT_EQ((unsigned)'z', client.connect.firstByte);
    EXPECT_EQ(0u, client.connect.peer.addr);
    EXPECT_EQ((std::vector<unsigned>{ SOCKET_NOTIFY_CONNECT_FAILED }), client.codes);
    // The port stays bound until the result is in, so no other program can start listening on it
    // meanwhile.
    closesocket(bound);
}

// A listener whose queue is full leaves further connects pending.
TEST(ExeSocket, CancelEndsPendingConnectsOnly) {
    // Never started, so nothing accepts and the connections made below stay in its queue.
    LoopbackPeer full([](SOCKET) {}, 1);
    std::vector<SOCKET> fillers;
    bool pending = false;
    for (int i = 0; i < 16 && !pending; ++i) {
        SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
        u_long nonBlocking = 1;
        ioctlsocket(s, FIONBIO, &nonBlocking);
        connect(s, (const sockaddr *)&full.Addr(), sizeof(sockaddr_in));
        fillers.push_back(s);
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s, &set);
        timeval timeout = { 0, 300000 };
        // A completed connect makes the socket writable. No event within 300 ms counts as pending,
        // which means the queue is full and the next connect to it will hang too.
        pending = select(0, nullptr, &set, nullptr, &timeout) == 0;
    }
    if (!pending) {
        for (SOCKET s : fillers)
            closesocket(s);
        GTEST_SKIP() << "the system completes every loopback connect";
    }

    std::string got;
    LoopbackPeer open([&](SOCKET s) { got = LoopbackPeer::Recv(s, 4); });
    open.Start();
    Client client;
    s_client = &client;
    unsigned connectedKey, pendingKey;
    ExeSocketConnect(&connectedKey, open.Addr(), Notify, 0, 1, nullptr, 0, 0, 0, 0, 0);
    // The first connect must be complete before the cancel, so that the cancel meets one connected
    // and one pending socket.
    ASSERT_TRUE(Wait(client.connected));
    ExeSocketConnect(&pendingKey, full.Addr(), Notify, 0, 2, nullptr, 0, 0, 0, 0, 0);
    // The key passed is 0 rather than pendingKey, and the pending connect must still end; its
    // parameter 2 then shows which one failed.
    ExeSocketConnectCancel(Notify, 0);
    ASSERT_TRUE(Wait(client.failed));
    EXPECT_EQ(2u, client.connect.param);

    // The connected socket is untouched.
    EXPECT_TRUE(ExeSocketSend(client.sock, "live", 4));
    ASSERT_TRUE(open.Finished());
    EXPECT_EQ("live", got);
    ASSERT_TRUE(Wait(client.disconnected));
    ExeSocketRelease(client.sock);
    for (SOCKET s : fillers)
        closesocket(s);
}

namespace {
// Body of the death test, run in a child process. The peer's byte proves that the connection is
// up, and the release that follows must end the process. If the wait fails, the function simply
// returns and the death test reports that.
void ReleaseWhileConnected () {
    LoopbackPeer peer([](SOCKET s) {
        LoopbackPeer::Send(s, "x");
        LoopbackPeer::RecvUntilClosed(s);
    });
    peer.Start();
    static Client client;
    s_client = &client;
    client.onRead = [](Client & c, const uint8_t *, unsigned bytes) -> unsigned {
        SetEvent(c.milestone);
        return bytes;
    };
    unsigned key;
    ExeSocketConnect(&key, peer.Addr(), Notify, 0, 0, nullptr, 0, 0, 0, 0, 0);
    // Data arrives only once the socket counts as connected.
    if (Wait(client.milestone))
        ExeSocketRelease(client.sock);
}
} // namespace

TEST(ExeSocketDeathTest, ReleaseOfAConnectedSocket) {
    EXPECT_EXIT(ReleaseWhileConnected(), ::testing::ExitedWithCode(1), "IsDisconnected");
}

//============================================================================
// Connects racing cancels from another thread
//============================================================================

namespace {

const unsigned RACE_CONNECTS = 100;

// Per connect (the connect parameter is its index): the notifications it got.
struct RaceState {
    // Atomic because the notifications may come on other threads than the one that checks the
    // counts at the end.
    std::atomic<unsigned>    failed{ 0 };
    std::atomic<unsigned>    connected{ 0 };
    std::atomic<unsigned>    disconnected{ 0 };
    std::atomic<ExeSocket *> sock{ nullptr };
    HANDLE                   ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    unsigned                 result = 0;     // of ExeSocketConnect
    ~RaceState () { CloseHandle(ended); }
};
RaceState *           s_race;
std::atomic<bool>     s_raceBadNotify;
std::atomic<unsigned> s_raceIndex;        // the connect under way
std::atomic<unsigned> s_raceKey;
HANDLE                s_raceFindable;     // auto reset: a connect's record can be found

int RaceNotify (ExeSocket * sock, unsigned code, void * record, unsigned * userSlot) {
    if (code == SOCKET_NOTIFY_DISCONNECTED) {
        // A disconnect carries no connect record, so the index comes from the slot that the
        // connected notification filled.
        RaceState & state = s_race[*userSlot];          // the slot holds the index
        state.disconnected.fetch_add(1);
        SetEvent(state.ended);
        return 1;
    }
    const ExeSocketConnectRec * connect = (const ExeSocketConnectRec *)record;
    if (!connect || connect->param >= RACE_CONNECTS
        || (code != SOCKET_NOTIFY_CONNECT_FAILED && code != SOCKET_NOTIFY_CONNECTED)) {
        s_raceBadNotify = true;
        return 0;
    }
    RaceState & state = s_race[connect->param];
    *userSlot = connect->param;
    if (code == SOCKET_NOTIFY_CONNECTED) {
        state.sock = sock;
        state.connected.fetch_add(1);
        return 0;   // refused: shut down, then reported as disconnected
    }
    state.failed.fetch_add(1);
    SetEvent(state.ended);
    return 0;
}

// On the connecting thread, as soon as a cancel can find the record. Every other
// connect waits here until a cancel from the canceller thread has ended it, which
// is the worst moment for the connect; the rest race the canceller freely.
void RaceHook (unsigned key) {
    // The key is stored before the event is set, so the canceller woken by it reads the key of
    // this connect and not of the previous one.
    s_raceKey = key;
    SetEvent(s_raceFindable);
    const unsigned index = s_raceIndex;
    if (index % 2 == 0)
        WaitForSingleObject(s_race[index].ended, PEER_TIMEOUT_MS);
}

} // namespace

// Every connect must start cleanly (no call on a socket that the cancel closed) and
// end exactly once, as failed or as connected and then disconnected.
TEST(ExeSocket, ConnectsRacingCancelsEndOnce) {
    SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local = {};
    local.sin_family      = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(listener, (sockaddr *)&local, sizeof(local)));
    ASSERT_EQ(0, listen(listener, SOMAXCONN));
    int addrBytes = sizeof(local);
    getsockname(listener, (sockaddr *)&local, &addrBytes);
    ExeAddr target = {};
    memcpy(&target, &local, sizeof(local));
    const std::string initial = Pattern(64 * 1024, 5);   // buffered on the record
    s_race = new RaceState[RACE_CONNECTS];
    // Auto reset, so one findable record leads to one cancel.
    s_raceFindable = CreateEventW(nullptr, FALSE, FALSE, nullptr);

    // Static, so the thread lambdas need no capture and still convert to plain thread procedures.
    static std::atomic<bool> s_stop;
    s_stop = false;
    auto canceller = [](void *) -> DWORD {
        while (!s_stop) {
            // The short wait lets the thread notice s_stop when no further connect comes.
            if (WaitForSingleObject(s_raceFindable, 50) == WAIT_OBJECT_0)
                ExeSocketConnectCancel(RaceNotify, s_raceKey);
        }
        return 0;
    };
    // Accepted connections are closed at once.
    auto acceptor = [](void * param) -> DWORD {
        SOCKET l = (SOCKET)(uintptr_t)param;
        while (!s_stop) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(l, &set);
            timeval timeout = { 0, 20000 };
            if (select(0, &set, nullptr, nullptr, &timeout) == 1) {
                SOCKET s = accept(l, nullptr, nullptr);
                if (s != INVALID_SOCKET)
                    closesocket(s);
            }
        }
        return 0;
    };
    HANDLE helpers[] = {
        CreateThread(nullptr, 0, acceptor, (void *)(uintptr_t)listener, 0, nullptr),
        CreateThread(nullptr, 0, canceller, nullptr, 0, nullptr),
    };

    ExeSocketSetConnectHook(RaceHook);
    for (unsigned i = 0; i < RACE_CONNECTS; ++i) {
        s_raceIndex = i;
        unsigned key;
        s_race[i].result = ExeSocketConnect(&key, target, RaceNotify, 0, i, initial.data(),
            (unsigned)initial.size(), 0, 0, 0, 0);
        // One connect ends before the next begins, so s_raceIndex and s_raceKey belong to a single
        // connect at a time.
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(s_race[i].ended, PEER_TIMEOUT_MS)) << "connect " << i;
    }
    ExeSocketSetConnectHook(nullptr);
    s_stop = true;
    // Both helpers must be gone before the event and the listener they use are closed.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(ARRAYSIZE(helpers), helpers, TRUE, PEER_TIMEOUT_MS));
    for (HANDLE h : helpers)
        CloseHandle(h);
    CloseHandle(s_raceFindable);
    closesocket(listener);

    EXPECT_FALSE(s_raceBadNotify);
    unsigned cancelled = 0;
    for (unsigned i = 0; i < RACE_CONNECTS; ++i) {
        RaceState & state = s_race[i];
        // Success or a connect still in progress are the two clean starts; another error would
        // mean that the connect worked on a socket the cancel had already closed.
        EXPECT_TRUE(state.result == 0 || state.result == WSAEWOULDBLOCK) << "connect " << i << ": " << state.result;
        EXPECT_EQ(1u, state.failed + state.connected) << "connect " << i;
        EXPECT_EQ(state.connected.load(), state.disconnected.load()) << "connect " << i;
        cancelled += state.failed;
        // A cancelled connect never handed out a socket, so only those that were connected and
        // then disconnected are released.
        if (state.connected && state.disconnected)
            ExeSocketRelease(state.sock);
    }
    printf("%u of %u connects cancelled\n", cancelled, RACE_CONNECTS);
    delete[] s_race;
}
