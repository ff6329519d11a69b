// Shared by the login-server client's files: transactions (gctrans), connections
// (gcconn), the login-server records (gcsrv), the login and game message tables
// (gcauthcmd, gcgamecmd) and the interface (gcapi). Not for other modules.
#pragma once
#include <cstdint>
#include "vd/net/cli/netcli.h"
#include "engine/event/event.h"
#include "base/rtl/list.h"
#include "vd/net/cli/portal.h"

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

const unsigned NET_CHARACTER_NAME_CHARS = NET_NAME_CHARS;
const unsigned NET_LANGUAGES            = 11;
const unsigned NET_GAME_ACCOUNT_CHARS   = 64;
const unsigned NET_ACCOUNT_DATA_BYTES   = 2048;

// One entry of the unlock table, kept sorted by id.
struct NetCliUnlock {
    uint16_t id;
    uint16_t count;
};

// The account state. Plain values only: a test may clear it whole.
//
// Thread: the game thread alone reads and writes it, as every function of the client
// runs there. Its writers are the interface's calls (gcapi), the transactions' results
// (gclogin, gcchar), the message-of-the-day and login library bindings (gcmotd,
// gcportal: the library notifies on the thread that called it) and the login and game
// servers' messages, which event 35 brings to the game thread (gcgamecmd, gcsrv read
// it). The socket and lookup threads (gcconn) never touch it.
struct NetCliAccount {
    wchar_t  accountEmail[NET_EMAIL_CHARS];             // the login e-mail after a login
    wchar_t  loginEmail[NET_EMAIL_CHARS];
    wchar_t  requestedCharacter[NET_NAME_CHARS];
    wchar_t  characterName[NET_CHARACTER_NAME_CHARS];   // the current character
    wchar_t  secondField[NET_NAME_CHARS];
    bool     noCharacter;                               // the login named no character
    wchar_t  gameAccount[NET_GAME_ACCOUNT_CHARS];       // the login library's chosen one
    uint8_t  accountId[16];
    uint8_t  characterId[16];
    uint32_t accountTerritory;
    uint32_t territory;                                 // the current one
    uint32_t accountType;
    uint32_t accountStatus;
    uint64_t access;                                    // as received
    uint64_t content;
    uint64_t accessAdjusted;
    uint64_t contentAdjusted;
    uint32_t counter;
    unsigned language;                                  // 0 to 10; 0: none set
    uint32_t loginOption;
    float    serverCpu;
    int      motdState;                                 // -1 until a file arrived this run
};
extern NetCliAccount g_netCliAccount;      // game thread only (above)

EventContext *  NetCliGetContext ();          // the client context, null when not started
MsgFlushQueue * NetCliGetFlushQueue ();
// Posts a network result (event 35, key 0) to the client context.
void NetCliPostResult (unsigned code, const void * data, unsigned bytes);

// The account state's parts that are not plain values (gcapi).
void NetCliForgetAccount ();                      // character, notices, unlocks; account data pending
void NetCliAdjustMasks ();
void NetCliSetUnlocks (const uint8_t entries[], unsigned bytes);   // whole 4-byte entries
// The character record of that name, added zeroed with the name when missing.
NetCliCharacterInfo * NetCliFindOrAddCharacter (const wchar_t name[]);
// The account state as the client starts with it: no account, characters, notices,
// unlocks or account data (a test starts from it whatever an earlier one logged in to).
void NetCliResetAccountState ();
void NetCliAddNotice (const uint8_t record[NET_NOTICE_BYTES]);
unsigned NetCliCountNotices ();
void NetCliSetAccountDataReceived (unsigned bytes, const void * data, unsigned error);
void NetCliSetAccountDataError (unsigned error);
// The login result's effects on the account state, after a successful login (gcapi).
void NetCliApplyLogin (const NetCliLoginResult & result, const TArray<uint8_t> & unlocks);
// Result 14 for a login that failed before it reached the login server: the library's
// status record when given, the account e-mail at +4 when withEmail.
void NetCliPostLoginError (unsigned error, const PortalNotifyHdr * status, bool withEmail);
// The login transaction, from the library's game token (gclogin).
void NetCliStartLogin (const uint8_t userId[16], const uint8_t token[16]);
void NetCliStartAccountData (unsigned bytes, const void * data);
// The login reply for a waiting character creation: its new id (gcchar).
void NetCliSetCreatedCharacterId (uint32_t serial, const uint8_t id[16]);

//============================================================================
// Login library (gcportal)
//============================================================================

// The library's own error code that becomes NET_ERROR_LIBRARY_LOCKED.
const unsigned NET_LIBRARY_ERROR_LOCKED_RAW = 42;

bool NetCliLibraryLoad (const wchar_t portalText[], bool * failed);
void NetCliLibraryUnload ();
bool NetCliLibraryIsLoaded ();
void NetCliLibraryStartCleanup ();
void NetCliLibraryLogin (const wchar_t email[], const wchar_t password[], unsigned language);
void NetCliLibraryRequestToken (const wchar_t account[]);
void NetCliLibraryCancelLogin ();
// Tests only: the folder the library is written to in place of the executable's (empty
// or null: the executable's again).
void NetCliLibrarySetFolder (const wchar_t folder[]);

//============================================================================
// Transactions (gctrans)
//============================================================================

// Group bits of a transaction's code; the kind number is the low 16 bits.
const uint32_t NET_TRANS_GROUP_ALL     = 0x80000000;   // every kind
const uint32_t NET_TRANS_GROUP_MAP     = 0x40000000;   // district counts, map requests, game connection
const uint32_t NET_TRANS_GROUP_GAME    = 0x20000000;   // the game connection: cancelling it closes that
const uint32_t NET_TRANS_GROUP_SESSION = 0x10000000;   // set while running: result 43 follows the result
const uint32_t NET_TRANS_KIND_MASK     = 0x0000FFFF;

const uint32_t NET_TRANS_CREATE_ACCOUNT   = 0x80000000;
const uint32_t NET_TRANS_LOGIN            = 0x80000001;
const uint32_t NET_TRANS_CHANGE_EMAIL     = 0x80000002;
const uint32_t NET_TRANS_EMAIL_VALIDATION = 0x80000003;
const uint32_t NET_TRANS_PASSWORD_RESET   = 0x80000004;
const uint32_t NET_TRANS_CHANGE_PASSWORD  = 0x80000005;
const uint32_t NET_TRANS_ACCOUNT_DATA     = 0x80000007;
const uint32_t NET_TRANS_SET_ADDRESS      = 0x80000009;
const uint32_t NET_TRANS_GET_ADDRESS      = 0x8000000A;
const uint32_t NET_TRANS_CONTENT_LIST     = 0x8000000B;
const uint32_t NET_TRANS_DELETE_CHARACTER = 0x8000000C;
const uint32_t NET_TRANS_DISTRICT_COUNTS  = 0xC000000E;
const uint32_t NET_TRANS_MAP              = 0xC000000F;
const uint32_t NET_TRANS_GAME_CONNECT     = 0xC0000010;
const uint32_t NET_TRANS_CREATE_CHARACTER = 0x80000011;
const uint32_t NET_TRANS_PLAY_CHARACTER   = 0x80000012;
const uint32_t NET_TRANS_RENAME_CHARACTER = 0x80000013;
const uint32_t NET_TRANS_FRIEND           = 0x80000016;
const uint32_t NET_TRANS_RENAME_FRIEND    = 0x80000018;
const uint32_t NET_TRANS_SHOP_SELECT      = 0x8000001C;
const uint32_t NET_TRANS_SHOP_LIST        = 0x8000001D;
const uint32_t NET_TRANS_STORE_FORM       = 0x8000001E;
const uint32_t NET_TRANS_STORE_TEXT       = 0x8000001F;
const uint32_t NET_TRANS_PURCHASE         = 0x80000020;
const uint32_t NET_TRANS_PHONE_REQUEST    = 0x80000021;
const uint32_t NET_TRANS_STORE_QUERY      = 0x80000022;
const uint32_t NET_TRANS_QUOTE            = 0x80000023;
const uint32_t NET_TRANS_STORE_REQUEST    = 0x80000024;
const uint32_t NET_TRANS_SLOT_INFO        = 0x80000025;
const uint32_t NET_TRANS_SUBMIT_CODE      = 0x80000026;
const uint32_t NET_CANCEL_ALL_BUT_GAME    = 0xDFFFFFFF;
const uint32_t NET_CANCEL_ALL             = 0xFFFFFFFF;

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

// The pending transaction of that serial, whatever its state, or null.
NetCliTrans * NetCliTransFind (uint32_t serial);
// The waiting transaction of that serial, in state NET_TRANS_STATE_SENT and of kind
// (the low 16 bits of a code; 0 for any kind), or null.
NetCliTrans * NetCliTransFindWaiting (uint32_t serial, uint32_t kind);
// Ends the waiting transaction of that serial with error; true when error is 0 and it
// was found waiting.
bool NetCliTransComplete (uint32_t serial, uint32_t error);
// Done with that error, unless it already has one.
void NetCliTransFinish (NetCliTrans * trans, uint32_t error);
// The waiting transaction of that serial when it is of the kind of code, as that kind.
template <class T> T * NetCliFindWaiting (uint32_t serial, uint32_t code) {
    NetCliTrans * trans = NetCliTransFindWaiting(serial, 0);
    return trans && (trans->m_code & NET_TRANS_KIND_MASK) == (code & NET_TRANS_KIND_MASK) ? (T *)trans : nullptr;
}
// Sends a request on the current login-server connection (asserted: the state machine
// sends only while it is current).
void NetCliSendArgs (const uintptr_t args[], unsigned count);
void NetCliTransSetText (uint32_t serial, const wchar_t text[]);
void NetCliTransSetAddress (uint32_t serial, uint32_t value, const ExeAddr & address, uint32_t error);
// The receive handler of {serial, error} replies on either channel.
int  NetCliRecvComplete (const void * msg, void * userArg);
// Destroys every pending transaction without completing it (shutdown).
void NetCliTransDestroyAll ();
// True while a transaction of the kind of code is pending, sent or not.
bool NetCliTransIsQueued (uint32_t code);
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
// At shutdown, once every event record is closed: forgets the game connection, so that
// the next start connects afresh.
void NetCliGameStop ();
// The delayed close's timer (key 1); a test may call it.
void NetCliGameCloseTimer (const EventHandlerHdr & hdr, const void * data);
const float NET_GAME_CLOSE_SECONDS = 4.0f;

const unsigned NET_AUTH_NAME_CHARS = 32;
// Sends a message of count arguments on the current login-server connection, when there
// is one (the arguments of MsgConnSendArgs).
bool NetCliAuthSend (const uintptr_t args[], unsigned count);
// The current connection's server value from its hello (the password proofs' salt).
uint32_t NetCliAuthGetServerValue ();
// The message-of-the-day file (gcmotd): opened for reading at start, its checksum taken
// at the first hello, chunks collected per connection.
void     NetCliMotdOpen ();
void     NetCliMotdClose ();
uint32_t NetCliMotdChecksum ();
struct NetCliMotdBuffer;
void     NetCliMotdFree (NetCliMotdBuffer * buffer);
void     NetCliMotdChunk (NetCliMotdBuffer ** buffer, const uint8_t data[], unsigned bytes);
// The connection record's message-of-the-day buffer (gcsrv).
NetCliMotdBuffer ** NetCliAuthMotdBuffer (NetCliAuthConn * conn);
// The login reply's connection effects: message 15 once per connection, logged in.
void     NetCliAuthLoginReplied (NetCliAuthConn * conn);

// The hello's values, kept for the message-of-the-day screen.
struct NetCliHelloState {
    int      status;          // -1 before the first hello of the run, then 0
    uint32_t selector;
    uint32_t loginFormat;
};
extern NetCliHelloState g_netCliHello;
