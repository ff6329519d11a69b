// The login-server client: the one way the rest of the program reaches the login server
// and a game server.
//
// Requests become transactions that run one at a time, in the order they were made:
// each waits for the login-server connection (made at start and again when needed),
// sends its request and waits for the reply. Every outcome arrives later as a network
// result: event 35 with key 0 and the result code on the client's event context (the
// context that called NetCliInit); the record's first word is its error (0 success).
// A lost or replaced connection ends a waiting request with NET_ERROR_CONN_LOST; a
// request is never left waiting for a connection that is gone.
//
// The game-server connection carries all game traffic on message channel 0: every game
// module sends through NetCliGetGameConn.
//
// Threads: every function here runs on the client's game thread (the client context's
// thread); the socket and lookup threads reach it only through event 35.
#pragma once
#include <cstdint>
#include "base/os/win32/exe/exeaddr.h"

struct MsgConn;

// Protocols: which server a connection or transaction belongs to.
const unsigned NET_PROTOCOL_GAME = 0;    // a game server, message channel 0
const unsigned NET_PROTOCOL_AUTH = 3;    // the login server, message channel 3

// A state still being worked out (a lookup or connect running).
const unsigned NET_PENDING = 0xFFFFFFFF;

// Errors the client sets itself; every other error comes from a server and is passed on.
const unsigned NET_ERROR_CANCELLED     = 1;    // also: the game-server connection closed by the client
const unsigned NET_ERROR_GAME_CONNECT  = 5;    // the game-server connection could not be made
const unsigned NET_ERROR_CONN_LOST     = 7;    // the connection was lost, replaced or made anew
const unsigned NET_ERROR_SESSION_ENDED = 14;   // from the server: result 43 follows
const unsigned NET_ERROR_AUTH_LOOKUP   = 26;   // the login server's name has no address
const unsigned NET_ERROR_AUTH_CONNECT  = 58;   // every known login-server address failed

// Network results (event 35, key 0) and their records.
const unsigned NET_RESULT_HELLO             = 10;    // {u32 selector}: the login server is current
const unsigned NET_RESULT_EMAIL_VALIDATION  = 17;    // {u32 error}
const unsigned NET_RESULT_GAME_CONNECTED    = 30;    // NetCliGameConnected
const unsigned NET_RESULT_GAME_CLOSED       = 31;    // {u32 reason}: a welcomed game connection ended
const unsigned NET_RESULT_SESSION           = 43;    // {u32 1 when a re-login is possible}
const unsigned NET_RESULT_SERVER_TEXT       = 46;    // NetCliServerText
const unsigned NET_RESULT_PING              = 162;   // no data: a ping sample arrived

struct NetCliGameConnected {          // 48 bytes
    uint32_t error;
    uint32_t value1;
    uint32_t value2;
    ExeAddr  address;                  // as the request gave it
    uint32_t value3;
    uint32_t value4;
    uint32_t value5;
};
static_assert(sizeof(NetCliGameConnected) == 48, "the game-connection result is a 48-byte record");

const unsigned NET_SERVER_TEXT_CHARS = 512;
struct NetCliServerText {             // 2056 bytes
    uint32_t value1;
    uint32_t value2;
    wchar_t  text1[NET_SERVER_TEXT_CHARS];
    wchar_t  text2[NET_SERVER_TEXT_CHARS];
};
static_assert(sizeof(NetCliServerText) == 2056, "the server-text result is a 2056-byte record");

//============================================================================
// Start and stop
//============================================================================

// On the client's event context: remembers it, registers the login and game message
// tables and starts resolving and connecting the login server at once. port is the
// client's server port (the profile's ClientPort, 6112 by default).
bool NetCliInit (unsigned port);
// Ends every connection, lookup and pending transaction (none completes) and waits
// until the socket and lookup threads hold nothing of the client.
void NetCliShutdown ();
// Before NetCliInit: "a.b.c.d[:port]" (port 6112 when none) is used in place of the
// login server's host name; any other text is ignored.
void NetCliSetAuthServer (const wchar_t text[]);
// Once per frame: the flush queue's interval, and a flush when it is due.
void NetCliSetFlushInterval (unsigned ms);

//============================================================================
// Session and requests
//============================================================================

// 0 when the login-server connection is usable, else NET_PENDING or its error.
unsigned NetCliGetAuthState ();
// 1 when a character is current and the login-server connection is logged in.
bool     NetCliIsAuthSessionActive ();
// Languages 0 to 10; another value, or the current one, changes nothing. Sent to the
// login server at once when it is current, and on every later connection.
void     NetCliSetLanguage (unsigned language);
// Asks for the account's validation e-mail: result NET_RESULT_EMAIL_VALIDATION.
void     NetCliRequestEmailValidation ();

// Ends every pending transaction whose kind shares a group bit with the mask's high 16
// bits, or whose kind number is the mask's low 16 bits, with NET_ERROR_CANCELLED at its
// next step; 0x20000000 also closes the game-server connection. Does not run them.
void     NetCliCancelTransactions (uint32_t mask);
// Steps the pending transactions in order while the head finishes.
void     NetCliRunTransactions ();

//============================================================================
// The game server
//============================================================================

// Closes the current game-server connection and connects to address (its port replaced
// by the client's) with the five values in the greeting: NET_RESULT_GAME_CONNECTED
// once the key is agreed, or with the error. A new connection waits until the old one
// is gone. Nothing is connected while a recording plays back.
void      NetCliConnectGameServer (uint32_t value1, uint32_t value2, const ExeAddr & address, uint32_t value3,
              uint32_t value4, uint32_t value5);
// The welcomed connection's message connection, or null.
MsgConn * NetCliGetGameConn ();
// Says goodbye (command 9) and closes the connection; a server that has not closed it
// within 4 seconds is disconnected.
void      NetCliCloseGameServer ();
// 0 while usable or connecting; else why not: NET_ERROR_CANCELLED (closed by the client),
// NET_ERROR_GAME_CONNECT, NET_ERROR_CONN_LOST or the server's reason. The first is kept.
unsigned  NetCliGameGetState ();
bool      NetCliGameIsConnecting ();
// The newest ping sample (ms) and the average of the samples up to the first 0.
void      NetCliGetPing (unsigned * current, unsigned * average);
