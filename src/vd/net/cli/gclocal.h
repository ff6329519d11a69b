// Shared by the login-server client's files: transactions (gctrans), connections
// (gcconn), the login-server records (gcsrv), the login and game message tables
// (gcauthcmd, gcgamecmd) and the interface (gcapi). Not for other modules.
#pragma once
#include <cstdint>
#include "vd/net/cli/netcli.h"
#include "engine/event/event.h"
#include "base/rtl/list.h"

struct ExeSocket;
struct MsgFlushQueue;

// Message channels.
const unsigned NET_CHANNEL_GAME    = 0;
const unsigned NET_CHANNEL_AUTH    = 3;

const unsigned NET_CLIENT_ID_BYTES = 16;
const unsigned NET_RANDOM_BYTES    = 20;       // random bytes handed to each message connection

//============================================================================
// Account state (gcapi): what the connections and transactions read of it
//============================================================================

const unsigned NET_CHARACTER_NAME_CHARS = 20;
const unsigned NET_LANGUAGES            = 11;

struct NetCliAccount {
    uint8_t  accountId[16];
    uint8_t  characterId[16];
    wchar_t  characterName[NET_CHARACTER_NAME_CHARS];   // the current character
    unsigned language;                                  // 0 to 10; 0: none set
};
extern NetCliAccount g_netCliAccount;

EventContext *  NetCliGetContext ();          // the client context, null when not started
MsgFlushQueue * NetCliGetFlushQueue ();
// Posts a network result (event 35, key 0) to the client context.
void NetCliPostResult (unsigned code, const void * data, unsigned bytes);

//============================================================================
// Transactions (gctrans)
//============================================================================

// Group bits of a transaction's code; the kind number is the low 16 bits.
const uint32_t NET_TRANS_GROUP_ALL     = 0x80000000;   // every kind
const uint32_t NET_TRANS_GROUP_MAP     = 0x40000000;   // district counts, map requests, game connection
const uint32_t NET_TRANS_GROUP_GAME    = 0x20000000;   // the game connection: cancelling it closes that
const uint32_t NET_TRANS_GROUP_SESSION = 0x10000000;   // set while running: result 43 follows the result
const uint32_t NET_TRANS_KIND_MASK     = 0x0000FFFF;

const uint32_t NET_TRANS_EMAIL_VALIDATION = 0x80000003;
const uint32_t NET_TRANS_GAME_CONNECT     = 0xC0000010;

enum {
    NET_TRANS_STATE_NEW,          // waits to connect
    NET_TRANS_STATE_DONE,         // complete: reports at its next step
    NET_TRANS_STATE_CONNECTING,   // waits for the connection
    NET_TRANS_STATE_SENT,         // waits for the reply
};

// A request and its result. Kinds derive from it; the base links itself at the tail of
// the pending list when made and unlinks when destroyed. Only the list's head ever gets
// past NET_TRANS_STATE_NEW.
class NetCliTrans {
public:
    NetCliTrans (uint32_t code, uint32_t protocol);
    virtual ~NetCliTrans ();
    NetCliTrans (const NetCliTrans &) = delete;
    NetCliTrans & operator= (const NetCliTrans &) = delete;

    // Makes sure the needed connection exists or is being made; false to be asked again
    // at the next step.
    virtual bool Connect ();
    // Sends the request on the login-server connection.
    virtual void Send () {}
    // Copies m_error into the result record, applies the kind's effect and posts it.
    virtual void Complete () = 0;
    // What the server sent for the waiting transaction (login messages 4 and 8).
    virtual void SetText (const wchar_t []) {}
    virtual void SetAddress (const ExeAddr &, uint32_t) {}

    // Runs the state machine until the transaction must wait; a finished transaction
    // completes, posts and destroys itself.
    void Step ();

    TLink<NetCliTrans> m_link;
    uint32_t m_code;
    uint32_t m_protocol;
    uint32_t m_state;
    uint32_t m_error;
    uint32_t m_connId;      // the login-server connection the request went out on
    uint32_t m_serial;      // never 0; the first field of the request and of every reply
};

// The waiting transaction of that serial, in state NET_TRANS_STATE_SENT and of kind
// (the low 16 bits of a code; 0 for any kind), or null.
NetCliTrans * NetCliTransFindWaiting (uint32_t serial, uint32_t kind);
// Ends the waiting transaction of that serial with error; true when error is 0 and it
// was found waiting.
bool NetCliTransComplete (uint32_t serial, uint32_t error);
void NetCliTransSetText (uint32_t serial, const wchar_t text[]);
void NetCliTransSetAddress (uint32_t serial, uint32_t value, const ExeAddr & address, uint32_t error);
// The receive handler of {serial, error} replies on either channel.
int  NetCliRecvComplete (const void * msg, void * userArg);
// Destroys every pending transaction without completing it (shutdown).
void NetCliTransDestroyAll ();
// Tests only: the serial the next transaction takes minus 1; the head of the pending list
// (the next ones through m_link).
void NetCliTransSetLastSerial (uint32_t serial);
NetCliTrans * NetCliTransGetHead ();

//============================================================================
// Connections (gcconn)
//============================================================================

// The client's own codes on event 35 (every other code with key 0 is a result).
enum {
    NET_EVENT_CONNECT_FAILED = 4,      // key 0, {u32 protocol}
    NET_EVENT_CONNECTED      = 5,      // key 0, NetCliConnected
    NET_EVENT_CLOSING        = 6,      // key = connection id
    NET_EVENT_CLOSED         = 7,      // key = connection id
    NET_EVENT_BYTES          = 8,      // key = connection id, the bytes
    NET_EVENT_RESOLVED       = 9,      // key 0
};

struct NetCliConn;

// What event 5 carries: 60 bytes of fixed-size fields on every build, since events are
// recorded to a file with their data. The event owns a reference on the connection
// record; the game thread finds the record, and through it the socket, by the
// connection id, so no pointer ever rides in the event.
struct NetCliConnected {
    uint32_t sockSlot;                 // 0
    uint32_t connSlot;                 // 0
    ExeAddr  address;                  // the peer
    uint32_t protocol;
    uint32_t connId;
    uint8_t  random[NET_RANDOM_BYTES];
};
static_assert(sizeof(NetCliConnected) == 60, "event 5 carries 60 bytes");

// Protocol handler codes.
enum {
    NET_CONN_CONNECT_FAILED,           // no socket
    NET_CONN_CONNECTED,                // data: NetCliConnected; 0 closes the socket
    NET_CONN_CLOSING,
    NET_CONN_CLOSED,                   // the last call: the handler frees what it made
    NET_CONN_BYTES,                    // data: the bytes; 0 closes the socket
};
// handler(code, socket, bytes, data, state): *state is the handler's own pointer, kept
// with the connection from code 1 on.
typedef int (* NetCliConnProc) (unsigned code, ExeSocket * sock, unsigned bytes, const void * data, void ** state);

const unsigned NET_HOST_INDEX_KEEP = 1;   // NetCliAuthConnect: the current host index

void     NetCliConnInit (unsigned port);
unsigned NetCliConnGetPort ();
// Starts or reuses the login-server connection; true when the host index changed.
bool     NetCliAuthConnect (unsigned hostIndex, const ExeAddr & preferred);
// The same with the last good address; a change of host index also ends the current
// login-server connection's session.
void     NetCliAuthReconnect (unsigned hostIndex);
// A game-server connect: nothing during playback; the address's port becomes the client's.
void     NetCliGameConnect (unsigned protocol, const ExeAddr & address, const void * greeting, unsigned bytes);
// Closes (or cancels the connect of) every connection of the protocol.
void     NetCliCloseConnections (unsigned protocol);
// 0 and the current login-server connection's id; else NET_PENDING, or the error.
unsigned NetCliAuthGetState (uint32_t * connId);
void     NetCliConnStop ();
void     NetCliConnWaitIdle ();
// The handler of event 35 on the client context.
void     NetCliNetEventProc (const EventHandlerHdr & hdr, const void * data);
// Shutdown: closes the socket of every event record; then, with closeRecords, ends every
// event record (handler code 3) and frees it.
void     NetCliEventConnsClose (bool closeRecords);
// Tests only: connection records plus running lookups.
unsigned NetCliConnGetLiveCount ();

//============================================================================
// Login-server records (gcsrv)
//============================================================================

struct NetCliAuthConn;

int      NetCliAuthConnProc (unsigned code, ExeSocket * sock, unsigned bytes, const void * data, void ** state);
// The current login-server connection's message connection, or null.
MsgConn * NetCliAuthGetMsgConn ();
// True with its id when a login-server connection is current.
bool     NetCliAuthGetCurrent (uint32_t * connId);
bool     NetCliAuthIsLoggedIn ();
// Login-server records that await their hello.
unsigned NetCliAuthCountAwaitingHello ();
// The current connection stops being current (its keep-alive ends).
void     NetCliAuthDropCurrent ();
// Sends message 13 {value} on the current connection and forgets that it is logged in.
void     NetCliAuthLogout (unsigned value);
// The hello (message 1) on a connection: current when none is, keep-alive, message 35.
void     NetCliAuthHello (NetCliAuthConn * conn, uint32_t serverValue, uint32_t selector, uint32_t loginFormat);
// The keep-alive timer's handler (key: the connection id); a test may call it.
void     NetCliAuthKeepAliveTimer (const EventHandlerHdr & hdr, const void * data);
const float NET_KEEP_ALIVE_SECONDS = 120.00001f;

ExeAddr  NetCliLoadLastAddress ();
void     NetCliSaveLastAddress (const ExeAddr & address);
void     NetCliGetClientId (uint8_t id[NET_CLIENT_ID_BYTES]);
// Tests only: the client id and the last good address are read from the archive again;
// the current connection is marked logged in, as the login reply marks it.
void     NetCliForgetRunState ();
void     NetCliAuthMarkLoggedIn ();

//============================================================================
// Message tables (gcauthcmd, gcgamecmd)
//============================================================================

void NetCliAuthRegister ();
void NetCliAuthUnregister ();
void NetCliGameRegister ();
void NetCliGameUnregister ();
int  NetCliGameConnProc (unsigned code, ExeSocket * sock, unsigned bytes, const void * data, void ** state);
// The delayed close's timer (key 1); a test may call it.
void NetCliGameCloseTimer (const EventHandlerHdr & hdr, const void * data);
const float NET_GAME_CLOSE_SECONDS = 4.0f;

// Login messages the client sends.
enum {
    NET_AUTH_MSG_KEEP_ALIVE     = 0,   // {u32 time | 1}
    NET_AUTH_MSG_CLIENT_NAMES   = 1,   // {text 32 user, text 32 computer}
    NET_AUTH_MSG_CLIENT_VERSION = 2,   // {u32 build, blob 16 client id}
    NET_AUTH_MSG_LOGOUT         = 13,  // {u32}
    NET_AUTH_MSG_LANGUAGE       = 22,  // {u32}
    NET_AUTH_MSG_EMAIL_VALIDATE = 23,  // {serial}
    NET_AUTH_MSG_MOTD_CHECKSUM  = 35,  // {u32}
};
const unsigned NET_AUTH_NAME_CHARS = 32;

// The hello's values, kept for the message-of-the-day screen.
struct NetCliHelloState {
    int      status;          // -1 before the first hello of the run, then 0
    uint32_t selector;
    uint32_t loginFormat;
    uint32_t motdChecksum;    // sent as message 35
};
extern NetCliHelloState g_netCliHello;
