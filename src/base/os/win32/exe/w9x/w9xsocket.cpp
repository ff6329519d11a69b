// TCP sockets in asynchronous selection mode: every socket's events arrive as window
// messages at the hidden window "IoSelectWindow" of the thread "W9xSock", which calls
// the owners' notify procedures. The window is message-only: it is never shown and
// needs no desktop. Sends never block: what the system does not take at
// once is buffered and sent when the socket becomes writable.
#include <winsock2.h>
#include <windows.h>
#include <atomic>
#include <cstddef>
#include "base/os/win32/exe/w9x/w9x.h"
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/exe/exe_local.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/list.h"

namespace {

// Connects sockets and reports connects, received data, send notices and disconnects to their
// owners from one thread. W9xSocketConnect starts that thread on first use, enters a record in
// s_table and begins the connect; the window procedure then finds the record by message id and
// socket, or by key, and passes the event on. Other threads may add to a record's send buffer and
// command list under its lock, then post a message to have the list worked off. A record leaves
// the table when it disconnects and is destroyed after a failed connect or by W9xSocketRelease.
const UINT     WM_SOCKET_CONNECT = WM_USER;       // lParam: key
const UINT     WM_SOCKET_NOTICES = WM_USER + 1;   // lParam: key
const UINT     WM_SOCKET_FIRST   = 0x8000;        // per-socket message ids
const UINT     WM_SOCKET_LAST    = 0xBFFF;
// Has to be a power of two, as W9xSocketConnect masks its counter with SOCKET_MSG_IDS - 1: 0x8000
// + 0x3FFF gives SOCKET_MSG_LAST's value, 0xBFFF.
const unsigned SOCKET_MSG_IDS    = 0x4000;
const unsigned SOCKET_RECV_BYTES = 2920;
const unsigned SOCKET_SEND_GROWTH = 256;

enum {
    SOCKET_CMD_CONNECT,
    SOCKET_CMD_NOTICE,
};

// The bits add up: a disconnected record keeps SOCKET_CONNECTED, so IsConnected stays true after
// the end and means that the connect once succeeded.
const unsigned SOCKET_CONNECTED    = 1;
const unsigned SOCKET_DISCONNECTED = 2;

// For a notice, data is the caller's own pointer, handed back unread; the bytes themselves went
// through the send.
struct W9xSocketCmd {
    TLink<W9xSocketCmd> link;
    unsigned            code;
    unsigned            param;
    const void *        data;
    unsigned            bytes;
    unsigned            firstByte;
};

// Referenced by its existence (released by Destroy) and, while ExeSocketConnect is
// still at work on it, by that call: a cancel may end the connect and destroy the
// record on the socket thread as soon as it is in the table.
class W9xSocket : public CRefObject {
public:
    W9xSocket (SOCKET sock, unsigned key, unsigned msgId, ExeSocketNotifyProc proc)
        : m_sendBuf(SOCKET_SEND_GROWTH), m_msgId(msgId), m_notifyProc(proc), m_key(key), m_sock(sock) {
        m_commands.SetLinkOffset(&W9xSocketCmd::link);
    }
    ~W9xSocket () override;

    // The state changes on the socket thread; senders on other threads read it.
    bool IsConnected () const    { return (m_state.load(std::memory_order_acquire) & SOCKET_CONNECTED) != 0; }
    bool IsDisconnected () const { return (m_state.load(std::memory_order_acquire) & SOCKET_DISCONNECTED) != 0; }
    void SetState (unsigned bit) { m_state.fetch_or(bit, std::memory_order_release); }

    // Guards m_commands and m_sendBuf. Sending also happens under it, so that bytes from different
    // threads keep one order.
    CCritSect              m_lock;
    TList<W9xSocketCmd>    m_commands;
    TArray<uint8_t>        m_sendBuf;
    unsigned               m_msgId;
    ExeSocketNotifyProc    m_notifyProc;
    unsigned               m_key;
    SOCKET                 m_sock;
    std::atomic<unsigned>  m_state{ 0 };
    std::atomic<bool>      m_cancelled{ false };  // the pending connect ends as failed
    uint8_t                m_recv[SOCKET_RECV_BYTES];
    unsigned               m_recvFill = 0;
    unsigned               m_userSlot = 0;
};

// The table holds no reference of its own, so an entry must go before the record's existence
// reference does; Destroy keeps that order.
struct SocketEntry {
    unsigned            key;
    SOCKET              sock;
    unsigned            msgId;
    W9xSocket *         rec;
    ExeSocketNotifyProc proc;
};

} // namespace

// The socket lock guards the table, the window and the thread's start; it is never
// held together with a record's lock.
static CCritSect s_socketLock;
static TArray<SocketEntry> s_table;
static HWND s_window;
static HANDLE s_thread;
// Manual-reset: it stays signalled once the window exists, so later connects pass the wait at
// once.
static HANDLE s_readyEvent;
static unsigned s_lastKey;
static unsigned s_msgCounter;
static std::atomic<ExeSocketConnectHook> s_connectHook;

void ExeSocketSetConnectHook (ExeSocketConnectHook hook) {
    s_connectHook.store(hook);
}

// Sends until everything is taken or the system would block; returns the bytes sent
// and sets *failed on a real error. A partial send must be followed by another
// attempt: only a would-block answer re-arms the writable event.
static unsigned SendSome (SOCKET sock, const uint8_t * data, unsigned bytes, bool * failed) {
    unsigned sent = 0;
    *failed = false;
    while (sent < bytes) {
        int result = send(sock, (const char *)data + sent, (int)(bytes - sent), 0);
        // Example: of 1000 bytes the system takes 600 and then would block; the result is 600 with
        // *failed false, and the caller keeps the other 400.
        if (result == SOCKET_ERROR) {
            *failed = WSAGetLastError() != WSAEWOULDBLOCK;
            break;
        }
        sent += (unsigned)result;
    }
    return sent;
}

static W9xSocket * ToRec (ExeSocket * sock) {
    ASSERT(sock);
    return reinterpret_cast<W9xSocket *>(sock);
}

static ExeSocket * ToSocket (W9xSocket * rec) {
    return reinterpret_cast<ExeSocket *>(rec);
}

W9xSocket::~W9xSocket () {
    if (m_sock != INVALID_SOCKET)
        closesocket(m_sock);
    while (W9xSocketCmd * cmd = m_commands.Head()) {
        m_commands.Unlink(cmd);
        delete cmd;
    }
}

//============================================================================
// Table
//============================================================================

static void TableRemove (W9xSocket * rec) {
    s_socketLock.Enter();
    for (unsigned i = 0; i < s_table.Count(); ++i) {
        if (s_table[i].rec == rec) {
            s_table.RemoveAt(i);
            break;
        }
    }
    s_socketLock.Leave();
}

static W9xSocket * TableFindByKey (unsigned key) {
    W9xSocket * rec = nullptr;
    s_socketLock.Enter();
    for (unsigned i = 0; i < s_table.Count(); ++i) {
        const SocketEntry & entry = s_table[i];
        if (entry.key == key) {
            rec = entry.rec;
            break;
        }
    }
    s_socketLock.Leave();
    return rec;
}

// Removal comes first so that no later message can find the record. The memory may outlive this
// call while W9xSocketConnect holds its reference.
static void Destroy (W9xSocket * rec) {
    TableRemove(rec);
    rec->Release();
}

//============================================================================
// Events on the socket thread
//============================================================================

static void PostClose (W9xSocket * rec) {
    // Looks like the system's own close event, with the same message id and socket, so the window
    // procedure handles both alike.
    PostMessageW(s_window, rec->m_msgId, (WPARAM)rec->m_sock, WSAMAKESELECTREPLY(FD_CLOSE, 0));
}

static void CloseHandling (W9xSocket * rec);
static void OnWrite (W9xSocket * rec);

// Ends a pending connect once, whichever comes first: the system's event, a posted
// WM_SOCKET_CONNECT or a close. The connect command at the head of the list is the token: whoever
// unlinks it reports the result, and a later call finds it gone and returns.
static void ConnectComplete (W9xSocket * rec, unsigned selectError) {
    if (rec->IsConnected())
        return;
    rec->m_lock.Enter();
    W9xSocketCmd * cmd = rec->m_commands.Head();
    if (!cmd || cmd->code != SOCKET_CMD_CONNECT) {
        rec->m_lock.Leave();
        return;
    }
    rec->m_commands.Unlink(cmd);
    rec->m_lock.Leave();

    ExeSocketConnectRec connect = {};
    connect.param     = cmd->param;
    connect.firstByte = cmd->firstByte;
    unsigned error = rec->m_cancelled.load(std::memory_order_relaxed) ? WSAECONNABORTED : selectError;
    if (!error) {
        // A posted WM_SOCKET_CONNECT carries no error code, so the socket is asked. If it has no
        // pending error but is not connected either, getpeername below fails and supplies the
        // error.
        int pending = 0;
        int bytes = sizeof(pending);
        if (getsockopt(rec->m_sock, SOL_SOCKET, SO_ERROR, (char *)&pending, &bytes))
            pending = WSAGetLastError();
        error = (unsigned)pending;
    }
    if (!error) {
        int bytes = sizeof(sockaddr_in);
        if (getpeername(rec->m_sock, (sockaddr *)&connect.peer, &bytes))
            error = (unsigned)WSAGetLastError();
    }
    if (error)
        memset(&connect.peer, 0, sizeof(connect.peer));

    // SOCKET_CONNECTED is not set yet, so data the owner sends from inside this call is buffered,
    // and the OnWrite at the end sends it after anything buffered earlier.
    int result = rec->m_notifyProc(error ? nullptr : ToSocket(rec), error ? SOCKET_NOTIFY_CONNECT_FAILED
        : SOCKET_NOTIFY_CONNECTED, &connect, &rec->m_userSlot);
    delete cmd;

    if (error) {
        Destroy(rec);
        return;
    }
    rec->SetState(SOCKET_CONNECTED);
    // A zero result refuses the connection. The owner may release the record during
    // CloseHandling's notification, so nothing may touch it afterwards.
    if (!result) {
        shutdown(rec->m_sock, SD_BOTH);
        PostClose(rec);
        CloseHandling(rec);
        return;
    }
    // Data sent before the connect completed goes out now, in order.
    OnWrite(rec);
}

// Delivers queued notices in order, with the lock left during the callback so that other threads
// can go on sending. Before the connect completes it does nothing, which leaves the connect
// command for ConnectComplete. A notice tells that the send has taken over the bytes, not that
// they have left m_sendBuf.
static void RunSendNotices (W9xSocket * rec) {
    while (rec->IsConnected() && !rec->IsDisconnected()) {
        rec->m_lock.Enter();
        W9xSocketCmd * cmd = rec->m_commands.Head();
        if (cmd)
            rec->m_commands.Unlink(cmd);
        rec->m_lock.Leave();
        if (!cmd)
            break;
        if (cmd->code != SOCKET_CMD_NOTICE)
            ASSERT_SWITCH(command->code);
        ExeSocketNoticeRec notice = {};
        notice.param = cmd->param;
        notice.data  = cmd->data;
        notice.bytes = cmd->bytes;
        if (!rec->m_notifyProc(ToSocket(rec), SOCKET_NOTIFY_SEND_NOTICE, &notice, &rec->m_userSlot))
            shutdown(rec->m_sock, SD_BOTH);
        delete cmd;
    }
}

// A close before the connect completed becomes a failed connect. Otherwise the waiting notices go
// out first, since RunSendNotices delivers none once SOCKET_DISCONNECTED is set. That bit is set
// before the last notification, so the owner may call W9xSocketRelease from within it.
static void CloseHandling (W9xSocket * rec) {
    if (!rec->IsConnected()) {
        ConnectComplete(rec, WSAECONNABORTED);
        return;
    }
    if (rec->IsDisconnected())
        return;
    RunSendNotices(rec);
    TableRemove(rec);
    rec->SetState(SOCKET_DISCONNECTED);
    rec->m_notifyProc(ToSocket(rec), SOCKET_NOTIFY_DISCONNECTED, nullptr, &rec->m_userSlot);
}

// The close is handled at once; the posted message then finds no table entry and is dropped. The
// record may be gone on return, so callers must not use it.
static void CloseNow (W9xSocket * rec) {
    shutdown(rec->m_sock, SD_BOTH);
    PostClose(rec);
    CloseHandling(rec);
}

static void OnRead (W9xSocket * rec) {
    for (;;) {
        int got = recv(rec->m_sock, (char *)rec->m_recv + rec->m_recvFill, SOCKET_RECV_BYTES - rec->m_recvFill, 0);
        if (got == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK)
            return;
        // 0 means that the peer closed its side, a negative result a real error; both end the
        // connection.
        if (got <= 0) {
            CloseNow(rec);
            return;
        }
        rec->m_recvFill += (unsigned)got;

        ExeSocketReadRec read = {};
        read.buffer = rec->m_recv;
        read.bytes  = rec->m_recvFill;
        int result = rec->m_notifyProc(ToSocket(rec), SOCKET_NOTIFY_READ, &read, &rec->m_userSlot);
        // The owner sees the whole buffer, older bytes included. With 100 bytes held and 60
        // consumed, 40 move to the front and the next recv writes behind them. Some must be
        // consumed before the buffer is full, or recv has no room left.
        if (read.consumed >= rec->m_recvFill) {
            rec->m_recvFill = 0;
        }
        else if (read.consumed) {
            rec->m_recvFill -= read.consumed;
            memmove(rec->m_recv, rec->m_recv + read.consumed, rec->m_recvFill);
        }
        if (!result) {
            shutdown(rec->m_sock, SD_BOTH);
            return;
        }
    }
}

static void OnWrite (W9xSocket * rec) {
    if (!rec->IsConnected() || rec->IsDisconnected())
        return;
    bool failed = false;
    rec->m_lock.Enter();
    if (unsigned count = rec->m_sendBuf.Count()) {
        unsigned sent = SendSome(rec->m_sock, rec->m_sendBuf.Ptr(), count, &failed);
        if (sent == count) {
            rec->m_sendBuf.Clear();
        }
        else if (sent) {
            memmove(rec->m_sendBuf.Ptr(), rec->m_sendBuf.Ptr() + sent, count - sent);
            rec->m_sendBuf.SetCount(count - sent);
        }
    }
    rec->m_lock.Leave();
    // Done after leaving m_lock, because closing takes the socket lock and the two must not be
    // held together.
    if (failed)
        CloseNow(rec);
}

static LRESULT CALLBACK SocketWindowProc (HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SOCKET_CONNECT) {
        if (W9xSocket * rec = TableFindByKey((unsigned)lParam))
            ConnectComplete(rec, 0);
        return 0;
    }
    if (msg == WM_SOCKET_NOTICES) {
        if (W9xSocket * rec = TableFindByKey((unsigned)lParam))
            RunSendNotices(rec);
        return 0;
    }
    if (msg >= WM_SOCKET_FIRST && msg <= WM_SOCKET_LAST) {
        W9xSocket * object = nullptr;
        s_socketLock.Enter();
        for (unsigned i = 0; i < s_table.Count(); ++i) {
            const SocketEntry & entry = s_table[i];
            // Message ids repeat after 0x4000 connects, so the id alone does not identify a
            // socket.
            if (entry.msgId == msg && entry.sock == (SOCKET)wParam) {
                object = entry.rec;
                break;
            }
        }
        s_socketLock.Leave();
        if (!object)
            return 0;   // a late event of a socket that is gone
        ASSERT(!object || !object->IsDisconnected());
        switch (WSAGETSELECTEVENT(lParam)) {
            case FD_CONNECT: ConnectComplete(object, WSAGETSELECTERROR(lParam)); break;
            case FD_READ:    OnRead(object); break;
            case FD_WRITE:   OnWrite(object); break;
            case FD_CLOSE:   CloseHandling(object); break;
            default:         break;
        }
        return 0;
    }
    // Not passed on to DefWindowProcW, which would destroy the window; SocketThreadProc does that
    // once its loop has ended.
    if (msg == WM_CLOSE) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, msg, wParam, lParam);
}

// The window has to be created on this thread, since its messages go to the thread that made it.
// s_window is set before the event, so whoever has waited finds it filled in.
static unsigned SocketThreadProc (ExeThread *) {
    HWND window = (HWND)ExeCreateThreadWindow(L"IoSelectWindow", (void *)SocketWindowProc);
    s_socketLock.Enter();
    s_window = window;
    s_socketLock.Leave();
    SetEvent(s_readyEvent);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    DestroyWindow(window);
    return 0;
}

//============================================================================
// Slots
//============================================================================

unsigned W9xSocketConnect (unsigned * key, const ExeAddr & addr, ExeSocketNotifyProc proc, unsigned connectParam,
    const void * data, unsigned bytes, unsigned sendBufBytes, unsigned recvBufBytes) {
    ASSERT(key);
    ASSERT(proc);
    ASSERT(!bytes || data);

    s_socketLock.Enter();
    if (!s_thread) {
        ASSERT(!s_readyEvent);
        s_readyEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!s_readyEvent)
            ExeFatal("CreateEvent %#lx", GetLastError());
        s_thread = ExeThreadCreate(SocketThreadProc, nullptr, L"W9xSock");
    }
    // The lock must be left before the wait: the new thread needs it to store s_window, and
    // holding it would block both.
    HANDLE ready = s_readyEvent;
    s_socketLock.Leave();
    WaitForSingleObject(ready, INFINITE);

    SOCKET sock = socket(AF_INET, SOCK_STREAM, 0);
    if (sock != INVALID_SOCKET) {
        if (sendBufBytes)
            setsockopt(sock, SOL_SOCKET, SO_SNDBUF, (const char *)&sendBufBytes, sizeof(sendBufBytes));
        if (recvBufBytes)
            setsockopt(sock, SOL_SOCKET, SO_RCVBUF, (const char *)&recvBufBytes, sizeof(recvBufBytes));
    }

    // The connect command is in place before the record can be found, and this call
    // holds a reference until it is done with the record: a cancel from another thread
    // may complete the connect and destroy the record as soon as it is in the table.
    W9xSocketCmd * cmd = new W9xSocketCmd;
    cmd->code      = SOCKET_CMD_CONNECT;
    cmd->param     = connectParam;
    cmd->data      = nullptr;
    cmd->bytes     = 0;
    cmd->firstByte = bytes ? *(const uint8_t *)data : 0;

    s_socketLock.Enter();
    // After 0xFFFFFFFF the key wraps to 0 and becomes 1, because 0 tells W9xSocketConnectCancel to
    // match any key.
    if (!++s_lastKey)
        s_lastKey = 1;
    const unsigned recKey = s_lastKey;
    *key = recKey;
    // Example: a counter of 0x4001 is masked to 1 and gives the id 0x8001.
    unsigned msgId = WM_SOCKET_FIRST | (s_msgCounter++ & (SOCKET_MSG_IDS - 1));
    W9xSocket * rec = new W9xSocket(sock, recKey, msgId, proc);
    rec->AddRef();   // its existence, released by Destroy
    rec->AddRef();   // this call's
    ASSERT(!rec->IsConnected() && !rec->IsDisconnected());
    rec->m_commands.LinkTail(cmd);
    s_table.Add(SocketEntry{ recKey, sock, msgId, rec, proc });
    HWND window = s_window;
    s_socketLock.Leave();
    // Called when a cancel can already find the record but the connect has not begun.
    if (ExeSocketConnectHook hook = s_connectHook.load())
        hook(recKey);
    if (bytes)
        W9xSocketSend(ToSocket(rec), data, bytes);   // buffered until connected

    unsigned error = 0;
    // WSAAsyncSelect must precede connect: it makes the socket non-blocking, so connect normally
    // answers WSAEWOULDBLOCK and the outcome arrives as FD_CONNECT. An invalid socket takes the
    // same path, so its failure is reported through the notify procedure as well.
    if (sock == INVALID_SOCKET
        || WSAAsyncSelect(sock, window, msgId, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE)
        || connect(sock, (const sockaddr *)&addr, sizeof(sockaddr_in))) {
        error = (unsigned)WSAGetLastError();
    }
    // A connect that failed at once sends no event: let the socket thread report it.
    if (error && error != WSAEWOULDBLOCK)
        PostMessageW(window, WM_SOCKET_CONNECT, 0, (LPARAM)recKey);
    rec->Release();   // a record destroyed meanwhile goes now, and its socket with it
    return error;
}

// Key 0 cancels the pending connects of this procedure; connected sockets are left alone. The flag
// is set before the message is posted, and ConnectComplete then reports WSAECONNABORTED on the
// socket thread. Holding the socket lock keeps the records alive here, as Destroy needs it to
// remove an entry.
void W9xSocketConnectCancel (ExeSocketNotifyProc proc, unsigned key) {
    s_socketLock.Enter();
    for (unsigned i = 0; i < s_table.Count(); ++i) {
        const SocketEntry & entry = s_table[i];
        if (entry.proc != proc || (key && entry.key != key))
            continue;
        if (entry.rec->IsConnected())
            continue;
        entry.rec->m_cancelled.store(true, std::memory_order_relaxed);
        PostMessageW(s_window, WM_SOCKET_CONNECT, 0, (LPARAM)entry.key);
    }
    s_socketLock.Leave();
}

// True means taken over, not transmitted. Before the connect completes, or while older bytes wait,
// everything is appended to keep the order. Otherwise, if the system takes 200 of 500 bytes, the
// other 300 wait for OnWrite.
bool W9xSocketSend (ExeSocket * sock, const void * data, unsigned bytes) {
    W9xSocket * rec = ToRec(sock);
    if (rec->IsDisconnected())
        return false;
    ASSERT(!bytes || data);
    rec->m_lock.Enter();
    unsigned sent = 0;
    if (rec->IsConnected() && !rec->m_sendBuf.Count()) {
        bool failed;   // a real failure shows up as a close event
        sent = SendSome(rec->m_sock, (const uint8_t *)data, bytes, &failed);
    }
    if (sent < bytes)
        rec->m_sendBuf.AddRange((const uint8_t *)data + sent, bytes - sent);
    rec->m_lock.Leave();
    return true;
}

bool W9xSocketSendNotice (ExeSocket * sock, const void * data, unsigned bytes, unsigned param) {
    W9xSocket * rec = ToRec(sock);
    bool result = W9xSocketSend(sock, data, bytes);
    ASSERT(!rec->IsDisconnected());
    W9xSocketCmd * cmd = new W9xSocketCmd;
    cmd->code      = SOCKET_CMD_NOTICE;
    cmd->param     = param;
    cmd->data      = data;
    cmd->bytes     = bytes;
    cmd->firstByte = 0;
    // The command is linked before the message is posted, so the socket thread finds it. The
    // message carries the key, not the pointer, and is dropped if the record has left the table.
    rec->m_lock.Enter();
    rec->m_commands.LinkTail(cmd);
    rec->m_lock.Leave();
    PostMessageW(s_window, WM_SOCKET_NOTICES, 0, (LPARAM)rec->m_key);
    return result;
}

// Changes no state itself. With report set, the posted close makes the socket thread deliver the
// waiting notices and then SOCKET_NOTIFY_DISCONNECTED.
void W9xSocketDisconnect (ExeSocket * sock, bool report) {
    W9xSocket * rec = ToRec(sock);
    shutdown(rec->m_sock, SD_BOTH);
    if (report)
        PostClose(rec);
}

// Gives up the existence reference, so the owner must not use the socket afterwards.
void W9xSocketRelease (ExeSocket * sock) {
    W9xSocket * rec = ToRec(sock);
    ASSERT(rec->IsDisconnected() || !rec->IsConnected());
    Destroy(rec);
}

void W9xSocketSetNotifyProc () {
    ASSERTMSG("SocketSetNotifyProc");
}

void W9xSocketSetDelay (ExeSocket * sock, bool delay) {
    W9xSocket * rec = ToRec(sock);
    // The option is the reverse of the argument: delay = true clears TCP_NODELAY, letting the
    // system gather small sends.
    BOOL noDelay = delay ? FALSE : TRUE;
    setsockopt(rec->m_sock, IPPROTO_TCP, TCP_NODELAY, (const char *)&noDelay, sizeof(noDelay));
}

// Must not run on the socket thread, which would wait for itself. The wait happens outside the
// lock because messages handled before WM_CLOSE may need it. The event is closed after the thread
// has ended, and clearing both handles lets a later connect start a new thread.
void W9xSocketStop () {
    s_socketLock.Enter();
    if (s_window)
        PostMessageW(s_window, WM_CLOSE, 0, 0);
    s_window = nullptr;
    HANDLE thread = s_thread;
    s_thread = nullptr;
    s_socketLock.Leave();
    if (thread) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    if (s_readyEvent) {
        CloseHandle(s_readyEvent);
        s_readyEvent = nullptr;
    }
}
