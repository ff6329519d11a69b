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
#include "base/rtl/array.h"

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
const unsigned NET_ERROR_LIST_FULL     = 10;   // a shop list of more than 128 items
// Login library errors (result 14).
const unsigned NET_ERROR_LIBRARY_LOCKED       = 242;   // the library's code 42
const unsigned NET_ERROR_LIBRARY_NOTIFY       = 243;   // a notification the client does not handle
const unsigned NET_ERROR_LIBRARY_NO_ACCOUNT   = 244;   // no game account, no error
const unsigned NET_ERROR_LIBRARY_ACCOUNTS     = 245;   // more than one game account: choose one
const unsigned NET_ERROR_LIBRARY_NOT_LOADED   = 248;   // no login library
const unsigned NET_ERROR_LIBRARY_LIST_FAILED  = 249;   // no game account, with an error

// Network results (event 35, key 0) and their records. Records of requests start with
// their error; the sizes are exact.
const unsigned NET_RESULT_HELLO             = 10;    // {u32 selector}: the login server is current
const unsigned NET_RESULT_ACCOUNT_CREATED   = 13;    // NetCliAccountCreated
const unsigned NET_RESULT_LOGIN             = 14;    // NetCliLoginResult
const unsigned NET_RESULT_ACCOUNT_STATUS    = 15;    // {u32 status}
const unsigned NET_RESULT_EMAIL_CHANGED     = 16;    // NetCliEmailChanged
const unsigned NET_RESULT_EMAIL_VALIDATION  = 17;    // {u32 error}
const unsigned NET_RESULT_PASSWORD_RESET    = 18;    // NetCliEmailResult
const unsigned NET_RESULT_PASSWORD_CHANGED  = 19;    // NetCliEmailResult
const unsigned NET_RESULT_ACCOUNT_DATA      = 21;    // {u32 error}
const unsigned NET_RESULT_ADDRESS_STORED    = 23;    // {u32 error}
const unsigned NET_RESULT_ACCOUNT_ADDRESS   = 24;    // NetCliAccountAddress
const unsigned NET_RESULT_CONTENT_LIST      = 25;    // NetCliContentList
const unsigned NET_RESULT_UNLOCKS           = 26;    // no data: masks and unlocks replaced
const unsigned NET_RESULT_DISTRICT_COUNTS   = 27;    // NetCliDistrictCounts
const unsigned NET_RESULT_MAP               = 29;    // NetCliMapReply
const unsigned NET_RESULT_GAME_CONNECTED    = 30;    // NetCliGameConnected
const unsigned NET_RESULT_GAME_CLOSED       = 31;    // {u32 reason}: a welcomed game connection ended
const unsigned NET_RESULT_CHARACTER_DELETED = 33;    // NetCliCharacterName
const unsigned NET_RESULT_CHARACTER_CREATED = 35;    // NetCliCharacterCreated
const unsigned NET_RESULT_CHARACTER_PLAYED  = 36;    // NetCliCharacterPlayed
const unsigned NET_RESULT_CHARACTER_RENAMED = 37;    // NetCliCharacterRenamed
const unsigned NET_RESULT_FRIEND            = 38;    // NetCliFriend
const unsigned NET_RESULT_FRIEND_RENAMED    = 39;    // NetCliFriendRenamed
const unsigned NET_RESULT_PRESENCE          = 40;    // NetCliPresence
const unsigned NET_RESULT_PRESENCE2         = 41;    // NetCliPresence
const unsigned NET_RESULT_SESSION           = 43;    // {u32 1 when a re-login is possible}
const unsigned NET_RESULT_FRIEND_INFO       = 44;    // NetCliFriendInfo
const unsigned NET_RESULT_SERVER_NAME       = 45;    // {u32, name 20, text}: 46 bytes plus the text's
const unsigned NET_RESULT_SERVER_TEXT       = 46;    // NetCliServerText
const unsigned NET_RESULT_NOTICE_NEW        = 48;    // {16-byte notice id}
const unsigned NET_RESULT_NOTICES           = 50;    // {u32 count}
const unsigned NET_RESULT_MOTD              = 51;    // no data: a message-of-the-day file arrived
const unsigned NET_RESULT_STORE_VALUE       = 55;    // {u32 error} or {u32 error, u32 value}
const unsigned NET_RESULT_SHOP_LIST         = 56;    // NetCliShopList
const unsigned NET_RESULT_PURCHASE          = 59;    // NetCliStoreWords
const unsigned NET_RESULT_QUOTE             = 60;    // NetCliQuote
const unsigned NET_RESULT_STORE_REQUEST     = 62;    // {u32 error}
const unsigned NET_RESULT_PING              = 162;   // no data: a ping sample arrived
const unsigned NET_RESULT_STORE_QUERY       = 190;   // NetCliStoreQueryResult
const unsigned NET_RESULT_CODE_SUBMITTED    = 191;   // {u32 error}
const unsigned NET_RESULT_SLOT_INFO         = 193;   // {u32 error, u32 value}
const unsigned NET_RESULT_PHONE_REQUEST     = 201;   // NetCliStoreWords
const unsigned NET_RESULT_PAID_RENAME       = 203;   // NetCliCharacterRenamed
const unsigned NET_RESULT_PORTAL_NOTICE     = 205;   // {u32 from the login library}

const unsigned NET_EMAIL_CHARS     = 64;
const unsigned NET_NAME_CHARS      = 20;
const unsigned NET_SUMMARY_BYTES   = 64;
const unsigned NET_NOTICE_BYTES    = 624;
const unsigned NET_SHOP_ITEMS      = 128;
const unsigned NET_QUOTE_ITEMS     = 16;
const unsigned NET_DISTRICT_SLOTS  = 11;

// The character list's record.
struct NetCliCharacterInfo {          // 132 bytes
    uint32_t state;                    // 0; 3600 once deleted
    uint32_t summaryBytes;             // at most 64
    uint8_t  characterId[16];
    wchar_t  name[NET_NAME_CHARS];
    uint8_t  summary[NET_SUMMARY_BYTES];
    uint32_t value;
};
static_assert(sizeof(NetCliCharacterInfo) == 132, "the character record is 132 bytes");

struct NetCliLoginResult {            // 344 bytes
    uint32_t error;
    wchar_t  email[NET_EMAIL_CHARS];
    wchar_t  character[NET_NAME_CHARS];     // as requested
    wchar_t  secondField[NET_NAME_CHARS];
    ExeAddr  address;                  // message 8
    uint32_t territory;
    uint16_t libraryStatus[4];         // the login library's error record
    uint32_t accountStatus;
    uint32_t w2;
    uint32_t accountType;
    uint8_t  accountId[16];
    uint8_t  characterId[16];
    uint32_t unused;
    uint64_t access;
    uint64_t content;
    uint32_t value;
    uint32_t counter;
    uint32_t values[2];                // message 27
    uint32_t extraFlag;                // 1 once message 34 came
    uint8_t  extra[12];
};
static_assert(sizeof(NetCliLoginResult) == 344, "the login result is 344 bytes");

struct NetCliAccountCreated {         // 184 bytes
    uint32_t error;
    uint32_t unused;
    uint64_t access;
    uint64_t content;
    wchar_t  email[NET_EMAIL_CHARS];
    ExeAddr  address;
    uint32_t value;
    uint32_t unused2;
};
static_assert(sizeof(NetCliAccountCreated) == 184, "the account-created result is 184 bytes");

struct NetCliEmailChanged {           // 260 bytes
    uint32_t error;
    wchar_t  oldEmail[NET_EMAIL_CHARS];
    wchar_t  newEmail[NET_EMAIL_CHARS];
};
static_assert(sizeof(NetCliEmailChanged) == 260, "the e-mail result is 260 bytes");

struct NetCliEmailResult {            // 132 bytes
    uint32_t error;
    wchar_t  email[NET_EMAIL_CHARS];
};
static_assert(sizeof(NetCliEmailResult) == 132, "the e-mail result is 132 bytes");

struct NetCliAccountAddress {         // 380 bytes: the texts of NetCliSetAccountAddress
    uint32_t error;
    wchar_t  text1[28];
    wchar_t  text2[28];
    wchar_t  text3[32];
    wchar_t  text4[32];
    wchar_t  text5[12];
    wchar_t  text6[28];
    wchar_t  text7[28];
};
static_assert(sizeof(NetCliAccountAddress) == 380, "the address result is 380 bytes");

struct NetCliContentList {            // 76 bytes
    uint32_t error;
    uint32_t value;
    uint32_t count;                    // at most 8
    uint32_t pairs[8][2];
};
static_assert(sizeof(NetCliContentList) == 76, "the content list is 76 bytes");

struct NetCliDistrictCounts {         // 64 bytes
    uint32_t error;
    uint32_t values[3];                // as requested
    uint32_t total;
    uint32_t counts[NET_DISTRICT_SLOTS];
};
static_assert(sizeof(NetCliDistrictCounts) == 64, "the district counts are 64 bytes");

struct NetCliMapReply {               // 84 bytes
    uint32_t error;
    uint32_t gameType;
    uint32_t mapId;
    uint32_t district;
    uint32_t territory;
    uint32_t value;
    uint8_t  characterId[16];
    uint8_t  extra[16];
    ExeAddr  address;                  // the game server
    uint32_t serverValue;
};
static_assert(sizeof(NetCliMapReply) == 84, "the map reply is 84 bytes");

struct NetCliCharacterName {          // 44 bytes
    uint32_t error;
    wchar_t  name[NET_NAME_CHARS];
};
static_assert(sizeof(NetCliCharacterName) == 44, "the character result is 44 bytes");

struct NetCliCharacterCreated {       // 88 bytes
    uint32_t error;
    wchar_t  name[NET_NAME_CHARS];
    uint8_t  characterId[16];
    ExeAddr  address;
    uint32_t value;
};
static_assert(sizeof(NetCliCharacterCreated) == 88, "the created-character result is 88 bytes");

struct NetCliCharacterPlayed {        // 112 bytes
    uint32_t error;
    uint32_t summaryBytes;
    wchar_t  name[NET_NAME_CHARS];
    uint8_t  summary[NET_SUMMARY_BYTES];
};
static_assert(sizeof(NetCliCharacterPlayed) == 112, "the played-character result is 112 bytes");

struct NetCliCharacterRenamed {       // 84 bytes
    uint32_t error;
    wchar_t  newName[NET_NAME_CHARS];
    wchar_t  oldName[NET_NAME_CHARS];
};
static_assert(sizeof(NetCliCharacterRenamed) == 84, "the renamed-character result is 84 bytes");

struct NetCliFriend {                 // 104 bytes
    uint32_t error;
    uint32_t category;
    uint8_t  friendId[16];
    wchar_t  character[NET_NAME_CHARS];
    wchar_t  name[NET_NAME_CHARS];
};
static_assert(sizeof(NetCliFriend) == 104, "the friend result is 104 bytes");

struct NetCliFriendRenamed {          // 60 bytes
    uint32_t error;
    uint8_t  friendId[16];
    wchar_t  name[NET_NAME_CHARS];
};
static_assert(sizeof(NetCliFriendRenamed) == 60, "the renamed-friend result is 60 bytes");

struct NetCliFriendInfo {             // 100 bytes
    uint8_t  friendId[16];
    wchar_t  text1[NET_NAME_CHARS];
    wchar_t  text2[NET_NAME_CHARS];
    uint32_t value;
};
static_assert(sizeof(NetCliFriendInfo) == 100, "the friend information is 100 bytes");

struct NetCliPresence {               // 56 bytes
    wchar_t  name[NET_NAME_CHARS];
    uint32_t value;
    uint32_t a;
    uint32_t b;
    uint32_t word;
};
static_assert(sizeof(NetCliPresence) == 56, "the presence record is 56 bytes");

struct NetCliShopList {               // 10768 bytes
    uint32_t error;
    uint32_t currency;
    uint32_t discount;
    uint32_t count;
    uint32_t values[NET_SHOP_ITEMS];
    float    groups[3][4][NET_SHOP_ITEMS];
    uint8_t  unused[128];
    wchar_t  text[16];                 // the last item's
    uint8_t  unused2[3936];
};
static_assert(sizeof(NetCliShopList) == 10768, "the shop list is 10768 bytes");

struct NetCliStoreWords {             // 36 bytes (results 59 and 201)
    uint32_t error;
    uint32_t w1;
    uint32_t w3;
    uint32_t w2;
    float    w4;
    float    w5;
    float    w6;                       // negated
    float    w7;
    float    w8;
};
static_assert(sizeof(NetCliStoreWords) == 36, "the store words are 36 bytes");

struct NetCliQuote {                  // 168 bytes
    NetCliStoreWords words;            // w2 left unset
    uint32_t count;
    uint32_t second[NET_QUOTE_ITEMS];
    uint32_t first[NET_QUOTE_ITEMS];
};
static_assert(sizeof(NetCliQuote) == 168, "the quote is 168 bytes");

struct NetCliStoreQueryResult {       // 92 bytes
    uint32_t error;
    uint32_t value;
    float    amount;
    wchar_t  text4[4];
    wchar_t  text20[20];
    wchar_t  text16[16];
};
static_assert(sizeof(NetCliStoreQueryResult) == 92, "the store query is 92 bytes");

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

// On the client's event context: remembers it, loads the login library (the portal
// switch's text), registers the login and game message tables and starts resolving and
// connecting the login server at once. port is the client's server port (the profile's
// ClientPort, 6112 by default). False only when the login library could not be written
// for lack of rights; a library that is missing or refused leaves logins failing with
// NET_ERROR_LIBRARY_NOT_LOADED.
bool NetCliInit (unsigned port);
// Ends every connection, lookup and pending transaction (none completes), unloads the
// login library and waits until the socket and lookup threads hold nothing of the client.
void NetCliShutdown ();
// Between NetCliInit and NetCliShutdown: requests made now are answered.
bool NetCliIsStarted ();
// The login-server command connection: 0 while it is usable; else it is started (or the
// one being made is kept) as a waiting request's would be, and the answer is NET_PENDING.
// Nothing is done before NetCliInit (NET_ERROR_CANCELLED).
unsigned NetCliEnsureCommand ();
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

// Logs in through the login library: NET_RESULT_LOGIN (error 248 at once without a
// library), then NET_RESULT_SESSION on success. A null character name means the current
// one (and friend status 1 is sent after the login); without e-mail or password the
// library's session asks for a new game token of the chosen game account.
void     NetCliLogin (const wchar_t email[], const wchar_t password[], const wchar_t characterName[],
             const wchar_t secondField[]);
// Cancels everything, logs out and forgets the account: NET_RESULT_SESSION.
void     NetCliLogout ();
// Cancels the pending transactions of a kind number (1 also cancels the library login).
void     NetCliCancel (unsigned kind);
void     NetCliSendLoginChoice (unsigned value);
void     NetCliSubmitCode (const wchar_t code[]);
void     NetCliSetLoginOption (unsigned value);
// Login library pass-throughs: the token for the named game account, the library's list
// of game accounts, and its second authentication step.
void     NetCliChooseGameAccount (const wchar_t name[]);
void     NetCliGetGameAccountList (uintptr_t * count, const wchar_t * const ** names);
int      NetCliLoginSecondaryAuth (uintptr_t a, uintptr_t b);

//============================================================================
// The account (answered at once from what the login delivered)
//============================================================================

unsigned NetCliGetAccountType ();
unsigned NetCliGetAccountTerritory ();
unsigned NetCliGetTerritory ();
void     NetCliSetTerritory (unsigned territory);          // -3 is ignored
// As adjusted for the account type when adjusted is non-zero, else as received.
uint64_t NetCliGetAccountAccess (int adjusted);
uint64_t NetCliGetAccountContent (int adjusted);
unsigned NetCliGetAccountUnlockCount (unsigned id);         // 0 when absent
unsigned NetCliGetAccountCounter ();
void     NetCliAddAccountCounter ();
void     NetCliGetAccountEmail (wchar_t buffer[], unsigned chars);
// The account data the login delivered (asserts that it did).
void     NetCliGetAccountData (TArray<uint8_t> * data);
// True until a login's account data has arrived, and while a store of it is in flight:
// then NetCliGetAccountData has nothing to give and NetCliSetAccountData refuses.
bool     NetCliIsAccountDataPending ();
// True when the server already holds these bytes or a store was started; false while the
// account data is still pending. At most 2048 bytes.
bool     NetCliSetAccountData (unsigned bytes, const void * data);
// Shutdown, from within a handler of the game thread: handles the replies that arrive,
// for at most timeoutMs of real time, until no store of the account data waits to be
// sent or answered. False when one still does. The network's records of that time go to
// this client alone (the rest of the game hears nothing while it ends).
bool     NetCliWaitAccountData (unsigned timeoutMs);
void     NetCliCreateAccount (const wchar_t email[], const wchar_t password[]);
void     NetCliChangeEmail (const wchar_t newEmail[], const wchar_t password[]);
void     NetCliChangePassword (const wchar_t oldPassword[], const wchar_t newPassword[]);
void     NetCliRequestPasswordReset (const wchar_t email[]);
// Seven texts of 28, 28, 32, 32, 12, 28 and 28 characters.
void     NetCliSetAccountAddress (const wchar_t * const texts[7]);
void     NetCliRequestAccountAddress ();
void     NetCliRequestContentList ();
// The hello's status (-1 before the first) and selector; the connection's state while
// it is not usable (selector -1).
int      NetCliGetMotdSelector (uint32_t * selector);
int      NetCliGetMotdState ();                            // 0 once a file arrived this run
// Non-zero until the run's first message-of-the-day file has ended (arrived or not
// stored): until then archive file 10 may still change.
int      NetCliGetNotReady ();

//============================================================================
// Characters, maps and friends
//============================================================================

bool     NetCliGetCharacter (unsigned index, NetCliCharacterInfo * out);   // false: zeroed
void     NetCliFindCharacter (const wchar_t name[], NetCliCharacterInfo * out);  // null: the current
void     NetCliCreateCharacter (const wchar_t name[]);
void     NetCliDeleteCharacter (const wchar_t name[]);
void     NetCliRenameCharacter (const wchar_t oldName[], const wchar_t newName[]);
void     NetCliPaidRenameCharacter (const wchar_t oldName[], const wchar_t newName[]);
void     NetCliRequestSlotInfo ();
void     NetCliPlayCharacter (const wchar_t name[], const uint8_t characterId[16], unsigned summaryBytes,
             const void * summary);
// Asks for a game server (NET_RESULT_MAP, then NET_RESULT_SESSION); territory -3 is
// the current one.
void     NetCliRequestMap (uint32_t gameType, uint32_t mapId, uint32_t district, uint32_t territory,
             const wchar_t characterName[], const uint8_t characterId[16], const uint8_t extra[16], uint32_t value);
void     NetCliRequestMapDefault ();
void     NetCliRequestDistrictCounts (uint32_t a, uint32_t b, uint32_t c);
void     NetCliAddFriend (const wchar_t characterName[], const wchar_t friendName[], uint32_t category);
void     NetCliSetFriendCategory (const uint8_t friendId[16], const wchar_t friendName[], uint32_t category);
void     NetCliRenameFriend (const uint8_t friendId[16], const wchar_t name[]);
void     NetCliSetFriendStatus (uint32_t status);
bool     NetCliFindNotice (const uint8_t id[16], uint8_t info[NET_NOTICE_BYTES]);
unsigned NetCliSendCommText (const wchar_t text[]);
void     NetCliGetServerCpu (float * out);
void     NetCliSetServerCpu (float value);

//============================================================================
// Store
//============================================================================

void NetCliShopSelect (uint32_t value);
void NetCliRequestShopList ();
void NetCliRequestShopListAlt ();
// Five values and sixteen texts of 64, 16, 256, 32, 28, 28, 32, 32, 28, 4, 32, 4, 28, 12,
// 20 and 64 characters.
void NetCliStoreSubmitForm (const uint32_t values[5], const wchar_t * const texts[16]);
void NetCliStoreSubmitText (const wchar_t text64[], const wchar_t text16[]);
// n items (two arrays of n), five values and fourteen texts of 64, 64, 28, 4, 4, 32, 12,
// 8, 32, 28, 64, 64, 10 and 6 characters; texts 6 and 14 travel encrypted together.
void NetCliStorePurchase (unsigned count, const uint32_t ids[], const uint32_t values[], const uint32_t words[5],
         const wchar_t * const texts[14]);
void NetCliStorePhoneRequest (uint32_t a, uint32_t b, uint32_t c, const wchar_t text[]);
void NetCliStoreQuery (uint32_t a, uint32_t b);
void NetCliStoreQuoteItems (unsigned count, const uint32_t ids[], const uint32_t values[]);   // count <= 128
void NetCliStoreRequest ();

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
// The id of the game-server connection: the character id its greeting carried (zero
// before the first connection).
void      NetCliGetConnectionId (uint8_t id[16]);
// A game module's tables on channel 0 are registered by its static initialiser; a stop
// of the client unregisters the channel whole, and every start calls these procedures
// (each registers its rows unless they are there). From static initialisers only.
typedef void (* NetCliRegisterProc) ();
const unsigned NET_GAME_REGISTER_PROCS = 16;     // one per module file with rows; raise when it asserts
void      NetCliGameAddRegisterProc (NetCliRegisterProc proc);
// A static object of a module's file: registers at once (the one call of the message
// layer safe this early) and at every start.
struct NetCliGameRegistration {
    explicit NetCliGameRegistration (NetCliRegisterProc proc) {
        proc();
        NetCliGameAddRegisterProc(proc);
    }
};
// Adds a game module's rows to channel 0 unless its first receive row is there already
// (a register procedure's body; recvCount at least 1).
struct MsgDef;
void      NetCliGameRegisterRows (const MsgDef sendDefs[], unsigned sendCount, const MsgDef recvDefs[],
              unsigned recvCount);
// Says goodbye (command 9) and closes the connection; a server that has not closed it
// within 4 seconds is disconnected.
void      NetCliCloseGameServer ();
// 0 while usable or connecting; else why not: NET_ERROR_CANCELLED (closed by the client),
// NET_ERROR_GAME_CONNECT, NET_ERROR_CONN_LOST or the server's reason. The first is kept.
unsigned  NetCliGameGetState ();
bool      NetCliGameIsConnecting ();
// The newest ping sample (ms) and the average of the samples up to the first 0.
void      NetCliGetPing (unsigned * current, unsigned * average);
