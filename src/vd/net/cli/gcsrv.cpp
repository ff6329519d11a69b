// Login-server connections on the game thread: one record per connected socket with its
// message connection on channel 3, the current connection and its keep-alive, and the
// two small records the client keeps in the local archive: the client id and the
// address that worked last.
#include <winsock2.h>
#include <windows.h>
#include <lmcons.h>
#include <objbase.h>
#include <cstring>
#include "vd/net/cli/gcmsg.h"
#include "net/msg/msg.h"
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/ossysinfo.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/program.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"

namespace {

// Set when a connection is made, cleared by the first hello or by EndSession. Each clearing also
// takes one off s_awaitingHello, so flag and count must change together.
const unsigned AUTH_FLAG_AWAIT_HELLO = 0x1;
const unsigned AUTH_FLAG_REPLIED     = 0x2;     // message 15 went out on this connection
// Decides whether a lost connection is reported: EndSession posts a result only while this is set,
// and a logout clears it first.
const unsigned AUTH_FLAG_LOGGED_IN   = 0x4;

// Archive file 2: the client's own records.
const uint32_t NET_ARCHIVE_FILE          = 2;
const unsigned NET_STREAM_CLIENT_ID      = 1;  // {id 16, u32 ids made, u32 computer-name hash}
const unsigned NET_STREAM_LAST_ADDRESS   = 2;  // {address 24, u32 seconds when saved}
// 16 bytes of id plus two 32-bit words. ReadRecord accepts exactly this length, so a change of
// layout that changes the size makes older records count as absent.
const unsigned CLIENT_ID_RECORD_BYTES    = 24;
const unsigned LAST_ADDRESS_RECORD_BYTES = 28;
// One second short of twelve hours. An address saved exactly this long ago is still used; one
// second more and it is ignored.
const uint64_t LAST_ADDRESS_MAX_AGE_S    = 43199;
// An archive carried from computer to computer gets a new id at counts 0, 1 and 2, which stores 1,
// 2 and 3. At 3 the stored id is kept wherever the archive goes.
const uint32_t CLIENT_ID_KEEP_COUNT      = 2;  // ids made above this: kept on another computer
const unsigned COMPUTER_NAME_CHARS       = 256;

} // namespace

// Made when a socket connects, linked into s_authConns, and deleted when the socket closes;
// between those the socket's state slot points to it. The destructor frees only the
// message-of-the-day buffer, so the message connection has to be destroyed separately before the
// delete.
struct NetCliAuthConn {
    TLink<NetCliAuthConn> m_link;
    // Also the key of the keep-alive timer, so a timer event is matched by value and never through
    // a pointer to a record that may be gone.
    uint32_t              m_id;
    ExeSocket *           m_sock;
    MsgConn *             m_msgConn;
    uint32_t              m_serverValue;       // from the hello
    unsigned              m_flags;
    // Owned by the record, though filled from outside through NetCliAuthMotdBuffer.
    NetCliMotdBuffer *    m_motd;              // the message-of-the-day chunks so far

    NetCliAuthConn () : m_id(0), m_sock(nullptr), m_msgConn(nullptr), m_serverValue(0), m_flags(0),
        m_motd(nullptr) {}
    ~NetCliAuthConn () { NetCliMotdFree(m_motd); }
};

NetCliHelloState g_netCliHello = { -1, 0, 0 };

static TList<NetCliAuthConn> s_authConns;
// The comma expression sets the link offset during static initialization. It has to stay below
// s_authConns, because statics in one source file are initialized in the order they are written.
static const bool s_listReady = (s_authConns.SetLinkOffset(&NetCliAuthConn::m_link), true);
// Does not own the record. It is set by a hello when no other connection is current, and must be
// cleared before that record is deleted.
static NetCliAuthConn * s_authConn;            // the current one
// Equals the number of records that carry AUTH_FLAG_AWAIT_HELLO.
static unsigned         s_awaitingHello;
static bool             s_clientIdMade;
static uint8_t          s_clientId[NET_CLIENT_ID_BYTES];
// While this is false, s_lastAddress has no meaning and the archive is asked instead.
static bool             s_lastAddressSet;
static ExeAddr          s_lastAddress;

//============================================================================
// Little-endian records
//============================================================================

// The stream's content when it holds exactly `bytes` bytes.
static bool ReadRecord (unsigned stream, void * record, unsigned bytes) {
    // Without a default archive the record is simply absent, which callers handle like a first
    // run.
    if (!FileHasDefaultArchive())
        return false;
    HFile file = FileOpenStream(nullptr, NET_ARCHIVE_FILE, stream, FILE_OPEN_READ, nullptr);
    if (!file)
        return false;
    unsigned size = 0;
    const void * data = FileLock(file, &size);
    // The length is compared before the copy, so a short or long stream never reaches the caller's
    // buffer. Unlock and close run in both cases.
    const bool found = size == bytes;
    if (found)
        memcpy(record, data, bytes);
    FileUnlock(file, data);
    FileClose(file);
    return found;
}

// Fails silently: without an archive or a writable stream nothing is stored, and the run goes on
// with the values held in memory.
static void WriteRecord (unsigned stream, const void * record, unsigned bytes) {
    if (!FileHasDefaultArchive())
        return;
    HFile file = FileOpenStream(nullptr, NET_ARCHIVE_FILE, stream, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return;
    FileWrite(file, record, bytes);
    FileClose(file);
}

//============================================================================
// Client id and the last good address
//============================================================================

static void ComputerName (wchar_t name[COMPUTER_NAME_CHARS + 1]) {
    // The size passed to GetComputerNameW is that of the whole buffer, terminator included.
    DWORD chars = COMPUTER_NAME_CHARS + 1;
    if (!GetComputerNameW(name, &chars))
        name[0] = 0;
    // Ends the string in the last slot whatever the call left there, so the callers can hash and
    // copy it as a terminated string.
    name[COMPUTER_NAME_CHARS] = 0;
}

// One id per run: the stored one when it was made on this computer, or when enough ids
// have been made that this is a copied install; else a new one, stored with the count.
static void MakeClientId () {
    wchar_t computer[COMPUTER_NAME_CHARS + 1];
    ComputerName(computer);
    const uint32_t hash = StrHashI(computer);

    uint8_t record[CLIENT_ID_RECORD_BYTES];
    uint32_t count = 0;
    if (ReadRecord(NET_STREAM_CLIENT_ID, record, sizeof(record))) {
        // Read even when the id is then rejected, because the new record continues the count.
        count = MemGetLe32(record + 16);
        // A matching hash keeps the id at any count; a different hash keeps it only from count 3
        // up.
        if (MemGetLe32(record + 20) == hash || count > CLIENT_ID_KEEP_COUNT) {
            memcpy(s_clientId, record, NET_CLIENT_ID_BYTES);
            return;
        }
    }
    GUID guid;
    // With no GUID the id is all zeros for this run. Nothing is written, so the stored record
    // stays as it was and a later run can try again.
    if (FAILED(CoCreateGuid(&guid))) {
        memset(s_clientId, 0, sizeof(s_clientId));
        return;
    }
    static_assert(sizeof(guid) == NET_CLIENT_ID_BYTES, "a client id is one GUID");
    memcpy(s_clientId, &guid, sizeof(s_clientId));
    memcpy(record, s_clientId, NET_CLIENT_ID_BYTES);
    MemPutLe32(record + 16, count + 1);
    MemPutLe32(record + 20, hash);
    WriteRecord(NET_STREAM_CLIENT_ID, record, sizeof(record));
}

// The id is settled on the first call and stays the same until NetCliForgetRunState, even if the
// archive changes in between.
void NetCliGetClientId (uint8_t id[NET_CLIENT_ID_BYTES]) {
    if (!s_clientIdMade) {
        MakeClientId();
        s_clientIdMade = true;
    }
    memcpy(id, s_clientId, NET_CLIENT_ID_BYTES);
}

// Prefers the address saved in this run, then a recent enough record, and otherwise returns an
// all-zero address. An address read from the archive is not kept in s_lastAddress, so the next
// call reads it again.
ExeAddr NetCliLoadLastAddress () {
    if (s_lastAddressSet)
        return s_lastAddress;
    ExeAddr address;
    memset(&address, 0, sizeof(address));
    uint8_t record[LAST_ADDRESS_RECORD_BYTES];
    static_assert(sizeof(ExeAddr) + 4 == LAST_ADDRESS_RECORD_BYTES, "the record is an address and a time");
    if (ReadRecord(NET_STREAM_LAST_ADDRESS, record, sizeof(record))) {
        const uint64_t saved = MemGetLe32(record + sizeof(ExeAddr));
        const uint64_t now   = TimeGetSeconds();
        // A time ahead of the clock is refused, which also keeps the unsigned subtraction from
        // wrapping. Saved at 1000, the address is good at 44199 (age 43199) and no longer at
        // 44200.
        if (saved <= now && now - saved <= LAST_ADDRESS_MAX_AGE_S)
            memcpy(&address, record, sizeof(address));
    }
    return address;
}

void NetCliSaveLastAddress (const ExeAddr & address) {
    // Saving the same address again in one run writes nothing, so the stored time stays that of
    // the first save.
    if (s_lastAddressSet && !memcmp(&s_lastAddress, &address, sizeof(address)))
        return;
    uint8_t record[LAST_ADDRESS_RECORD_BYTES];
    memcpy(record, &address, sizeof(address));
    MemPutLe32(record + sizeof(address), (uint32_t)TimeGetSeconds());
    WriteRecord(NET_STREAM_LAST_ADDRESS, record, sizeof(record));
    s_lastAddress    = address;
    s_lastAddressSet = true;
}

// Clears only the flags; the next use goes back to the archive for both the id and the address.
void NetCliForgetRunState () {
    s_clientIdMade   = false;
    s_lastAddressSet = false;
}

//============================================================================
// The current connection
//============================================================================

static void KeepAliveSend (NetCliAuthConn * conn) {
    // Setting the lowest bit keeps the time from ever being zero: 1000 goes out as 1001, and 0 as
    // 1.
    const MsgArg args[] = { AUTH_SEND_KEEP_ALIVE, ExeTimeGetMs() | 1 };
    MsgConnSendArgs(conn->m_msgConn, args, ARRSIZE(args));
    // Every send sets the timer again, so the keep-alive goes on for as long as the handler finds
    // this connection current.
    EventTimerSet(NET_KEEP_ALIVE_SECONDS, NetCliAuthKeepAliveTimer, conn->m_id);
}

void NetCliAuthKeepAliveTimer (const EventHandlerHdr & hdr, const void * data) {
    if (hdr.bytes < sizeof(EventTimerData))
        return;
    const uint32_t key = ((const EventTimerData *)data)->key;
    // A timer left over from an earlier connection matches no current id, sends nothing and sets
    // no new timer.
    if (s_authConn && s_authConn->m_id == key)
        KeepAliveSend(s_authConn);
}

MsgConn * NetCliAuthGetMsgConn () {
    return s_authConn ? s_authConn->m_msgConn : nullptr;
}

// On false the caller's connId is left untouched.
bool NetCliAuthGetCurrent (uint32_t * connId) {
    if (!s_authConn)
        return false;
    *connId = s_authConn->m_id;
    return true;
}

bool NetCliAuthIsLoggedIn () {
    return s_authConn && (s_authConn->m_flags & AUTH_FLAG_LOGGED_IN);
}

void NetCliAuthMarkLoggedIn () {
    ASSERT(s_authConn);
    s_authConn->m_flags |= AUTH_FLAG_LOGGED_IN;
}

unsigned NetCliAuthCountAwaitingHello () {
    return s_awaitingHello;
}

// The connection only stops being current: its socket stays open and its record stays in the list
// until the socket closes.
void NetCliAuthDropCurrent () {
    if (!s_authConn)
        return;
    // The timer is found by the connection's id, so it must be killed before s_authConn is
    // cleared.
    EventTimerKill(NetCliAuthKeepAliveTimer, s_authConn->m_id);
    s_authConn = nullptr;
}

// The connection stays current and keeps its keep-alive. With the flag cleared, a later close is
// not reported as a lost session.
void NetCliAuthLogout (unsigned value) {
    if (!s_authConn)
        return;
    const MsgArg args[] = { AUTH_SEND_LOGOUT, value };
    MsgConnSendArgs(s_authConn->m_msgConn, args, ARRSIZE(args));
    s_authConn->m_flags &= ~AUTH_FLAG_LOGGED_IN;
}

// True means the message was handed to the message connection, not that the server has it.
bool NetCliAuthSend (const uintptr_t args[], unsigned count) {
    if (!s_authConn)
        return false;
    MsgConnSendArgs(s_authConn->m_msgConn, args, count);
    return true;
}

uint32_t NetCliAuthGetServerValue () {
    return s_authConn ? s_authConn->m_serverValue : 0;
}

// Gives out the address of the pointer, so that the caller can allocate or replace the buffer
// while the record still frees it.
NetCliMotdBuffer ** NetCliAuthMotdBuffer (NetCliAuthConn * conn) {
    ASSERT(conn);
    return &conn->m_motd;
}

void NetCliAuthLoginReplied (NetCliAuthConn * conn) {
    ASSERT(conn);
    // The system description goes out with the first login reply on a connection. Later replies on
    // it only set the logged-in flag again.
    if (!(conn->m_flags & AUTH_FLAG_REPLIED)) {
        conn->m_flags |= AUTH_FLAG_REPLIED;
        // The machine description is made once per run.
        static OsSystemInfo s_info;
        // Initialized the first time control gets here, so the system is queried at the first
        // login and not at program start.
        static bool s_infoMade = (OsGetSystemInfo(&s_info), true);
        ASSERT(s_infoMade);
        static_assert(sizeof(s_info) == AUTH_SYSTEM_INFO_BYTES, "the system description is 92 bytes");
        uint8_t clientId[NET_CLIENT_ID_BYTES];
        NetCliGetClientId(clientId);
        const MsgArg args[] = { AUTH_SEND_SYSTEM_INFO, sizeof(s_info), (MsgArg)&s_info, (MsgArg)clientId };
        MsgConnSendArgs(conn->m_msgConn, args, ARRSIZE(args));
    }
    conn->m_flags |= AUTH_FLAG_LOGGED_IN;
}

void NetCliAuthHello (NetCliAuthConn * conn, uint32_t serverValue, uint32_t selector, uint32_t loginFormat) {
    ASSERT(conn);
    g_netCliHello.loginFormat = loginFormat;
    conn->m_serverValue = serverValue;
    // The first connection to say hello becomes the current one. A repeated hello on it neither
    // starts a second keep-alive nor sends the checksum again.
    if (!s_authConn) {
        s_authConn = conn;
        KeepAliveSend(conn);
        const MsgArg args[] = { AUTH_SEND_MOTD_CHECKSUM, NetCliMotdChecksum() };
        MsgConnSendArgs(conn->m_msgConn, args, ARRSIZE(args));
    }
    // Guarded by the flag so that a second hello does not count the connection down twice.
    if (conn->m_flags & AUTH_FLAG_AWAIT_HELLO) {
        conn->m_flags &= ~AUTH_FLAG_AWAIT_HELLO;
        --s_awaitingHello;
    }
    g_netCliHello.selector = selector;
    // The hello state is global, so the latest hello wins. It is complete before the result is
    // posted.
    g_netCliHello.status   = 0;
    NetCliPostResult(NET_RESULT_HELLO, &selector, sizeof(selector));
}

//============================================================================
// The connection's life
//============================================================================

// The message connection's call-back: the key is agreed (code 0) or refused.
static int AuthReady (void * userArg, unsigned code) {
    NetCliAuthConn * conn = (NetCliAuthConn *)userArg;
    if (code) {
        // A refusal sends nothing; the zero return passes it back to the message connection.
        LogMsg(2, "Login server connection %u refused with code %u", conn->m_id, code);
        return 0;
    }
    wchar_t user[UNLEN + 1];
    DWORD chars = ARRSIZE(user);
    if (!GetUserNameW(user, &chars))
        user[0] = 0;
    wchar_t computer[COMPUTER_NAME_CHARS + 1];
    ComputerName(computer);
    // Both names are cut to the fixed field length of the message, so the copies are needed even
    // when the calls above succeed.
    wchar_t userField[NET_AUTH_NAME_CHARS], computerField[NET_AUTH_NAME_CHARS];
    StrCopy(userField, user, ARRSIZE(userField));
    StrCopy(computerField, computer, ARRSIZE(computerField));
    const MsgArg names[] = { AUTH_SEND_CLIENT_NAMES, (MsgArg)userField, (MsgArg)computerField };
    MsgConnSendArgs(conn->m_msgConn, names, ARRSIZE(names));

    uint8_t clientId[NET_CLIENT_ID_BYTES];
    NetCliGetClientId(clientId);
    const MsgArg version[] = { AUTH_SEND_CLIENT_VERSION, ProgramGetBuild(), (MsgArg)clientId };
    MsgConnSendArgs(conn->m_msgConn, version, ARRSIZE(version));

    // Language 0 means none was chosen, and no message is sent for it.
    if (g_netCliAccount.language) {
        const MsgArg language[] = { AUTH_SEND_LANGUAGE, g_netCliAccount.language };
        MsgConnSendArgs(conn->m_msgConn, language, ARRSIZE(language));
    }
    // The opening messages are flushed at once, before the send delay is changed and the
    // connection is given to the shared flush queue.
    MsgConnFlush(conn->m_msgConn);
    MsgConnSetSendDelay(conn->m_msgConn, false);
    MsgConnSetFlushQueue(conn->m_msgConn, NetCliGetFlushQueue());
    return 1;
}

// The session on this connection ends; with report, a logged-in session's loss is told.
static void EndSession (NetCliAuthConn * conn, bool report) {
    // Covers a connection that ends before its hello; without this the waiting count would stay
    // too high.
    if (conn->m_flags & AUTH_FLAG_AWAIT_HELLO) {
        conn->m_flags &= ~AUTH_FLAG_AWAIT_HELLO;
        --s_awaitingHello;
    }
    if (s_authConn == conn)
        NetCliAuthDropCurrent();
    if (conn->m_flags & AUTH_FLAG_LOGGED_IN) {
        // Clearing the flag before reporting makes a second call harmless: a failed receive
        // followed by the closing event posts one result, not two.
        conn->m_flags &= ~AUTH_FLAG_LOGGED_IN;
        if (report) {
            LogMsg(0, "Login server connection lost");
            // 1 when the account's session is still active as the connection goes, otherwise 0.
            const uint32_t relogin = NetCliIsAuthSessionActive() ? 1 : 0;
            NetCliPostResult(NET_RESULT_SESSION, &relogin, sizeof(relogin));
        }
    }
}

// The state slot ties the events of one socket together: it is filled on connect, read on bytes
// and closing, and emptied on close. It is null for a socket that was refused here, so the later
// events check it. Returning 0 for a new connection or for received bytes rejects the socket.
int NetCliAuthConnProc (unsigned code, ExeSocket * sock, unsigned bytes, const void * data, void ** state) {
    NetCliAuthConn * conn = state ? (NetCliAuthConn *)*state : nullptr;
    switch (code) {
        // The zero address replaces the remembered one, in memory and in the archive, so that
        // NetCliLoadLastAddress stops offering an address that did not work.
        case NET_CONN_CONNECT_FAILED: {
            ExeAddr none;
            memset(&none, 0, sizeof(none));
            NetCliSaveLastAddress(none);
            return 0;
        }
        // Only a connection that has had its hello is current, so several can wait for their hello
        // side by side; the list and the waiting count allow for that.
        case NET_CONN_CONNECTED: {
            // One login-server connection at a time: a second one is closed at once.
            if (s_authConn)
                return 0;
            const NetCliConnected * payload = (const NetCliConnected *)data;
            unsigned recordBytes;
            // Fetched in its own statement because recordBytes is an argument of the next call,
            // and the order in which arguments are evaluated is not fixed.
            const void * keyRecord = MsgKeyExchangeRecord(&recordBytes);
            MsgConn * msgConn = MsgConnCreate(sock, NET_CHANNEL_AUTH, AuthReady, recordBytes, keyRecord,
                sizeof(payload->random), payload->random);
            // The record is allocated only after this test, so a failure leaves nothing to undo.
            if (!msgConn)
                return 0;
            ASSERT(s_listReady);
            conn = new NetCliAuthConn;
            conn->m_id      = payload->connId;
            conn->m_sock    = sock;
            conn->m_msgConn = msgConn;
            conn->m_flags   = AUTH_FLAG_AWAIT_HELLO;
            s_authConns.LinkTail(conn);
            ++s_awaitingHello;
            *state = conn;
            NetCliSaveLastAddress(payload->address);
            return 1;
        }
        case NET_CONN_CLOSING:
            // Reports the loss but keeps the record, which the closed event still needs.
            if (conn)
                EndSession(conn, true);
            return 0;
        case NET_CONN_CLOSED:
            if (conn) {
                // Repeated here so that the current pointer and the waiting count are right even
                // if no closing event came first.
                EndSession(conn, false);
                // Has to come before the delete, since the record holds the only pointer used to
                // reach the message connection.
                MsgConnDestroy(conn->m_msgConn, false, 0);
                delete conn;                     // the link leaves the list
                *state = nullptr;
            }
            return 0;
        case NET_CONN_BYTES:
            if (!conn)
                return 0;
            // The record travels with the bytes because MsgConnCreate was not given it; AuthReady
            // casts its user argument back to this type.
            if (!MsgConnReceive(conn->m_msgConn, data, bytes, conn)) {
                EndSession(conn, true);
                return 0;
            }
            return 1;
        default:
            ASSERT_SWITCH(code);
    }
}
