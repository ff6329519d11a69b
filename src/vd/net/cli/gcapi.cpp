// The login-server client's interface: start and stop, the session, the account state
// that the login fills and the queries answered from it. Requests become transactions
// (gclogin, gcchar, gcstore). Game thread only; no lock.
#include <cstdlib>
#include <cstring>
#include "vd/net/cli/gcmsg.h"
#include "vd/param/param.h"
#include "net/msg/msg.h"
#include "base/os/win32/exe/exeio.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"

namespace {

const unsigned FLUSH_INTERVAL_MS     = 16;
const unsigned ACCOUNT_DATA_WAIT_STEP_MS = 5;
// Equals 0xFFFFFFFD; NetCliSetTerritory compares against it and leaves the current territory
// alone.
const uint32_t TERRITORY_IGNORED     = (uint32_t)-3;
const uint64_t ACCESS_WIDE_BIT       = 1ull << (32 + 30);   // bit 30 of the access mask's high word
// Bits 0, 2, 3 and 5. Against the full 0x3F, bits 1 and 4 are left out for the narrow account
// types.
const uint64_t ACCESS_NARROW_BITS    = 0x2D;
const uint64_t ACCESS_FULL_BITS      = 0x3F;
const uint64_t CONTENT_WIDE_BITS     = (1ull << 17) | (1ull << 32);
const uint32_t FRIEND_STATUS_ONLINE  = 1;

// Accounts of these two types gain the smaller set of access bits in NetCliAdjustMasks and no
// content bits.
bool NarrowType (uint32_t type) {
    return type == 10 || type == 12;
}

} // namespace

// Filled by NetCliApplyLogin and the receive procedures, then read by the queries below. The
// adjusted masks in it are derived from access, content and accountType, so a change to one of
// those needs NetCliAdjustMasks afterwards.
NetCliAccount g_netCliAccount;

// Set from NetCliInit to NetCliShutdown; non-null is what "started" means throughout this code.
static EventContext *              s_context;
static MsgFlushQueue *             s_flushQueue;
// Kept sorted by id, because NetCliGetAccountUnlockCount searches it by halves.
static TArray<NetCliUnlock>        s_unlocks;
static TArray<NetCliCharacterInfo> s_characters;
static TArray<uint8_t>             s_notices;         // 624-byte records
static TArray<uint8_t>             s_accountData;
// NET_PENDING while no answer is held or a store is under way, 0 after success, otherwise the
// error code. It says whether s_accountData may be read or replaced.
static unsigned                    s_accountDataError = NET_PENDING;

EventContext * NetCliGetContext () {
    return s_context;
}

MsgFlushQueue * NetCliGetFlushQueue () {
    return s_flushQueue;
}

// A result posted while the client is not started is dropped, so callers need not check first.
void NetCliPostResult (unsigned code, const void * data, unsigned bytes) {
    if (s_context)
        EventPost(s_context, 0, code, data, bytes);
}

//============================================================================
// Start and stop
//============================================================================

bool NetCliInit (unsigned port) {
    ASSERT(!s_context);
    // Results go to the context that is active at this call, so the start must run inside the one
    // that is to hear them.
    s_context = EventContextGetActive();
    ASSERT(s_context);
    s_flushQueue = MsgFlushQueueCreate(FLUSH_INTERVAL_MS);
    bool failed = false;
    // Two outcomes are kept apart: `failed` ends the start, while a library that is merely not
    // loaded lets it go on, and NetCliLogin then answers with NET_ERROR_LIBRARY_NOT_LOADED.
    const bool loaded = NetCliLibraryLoad(ParamGetString(PARAM_STRING_PORTAL), &failed);
    LogMsg(1, "Portal initialized = %u", loaded ? 1u : 0u);
    if (failed) {
        // Undo what was set so far, so that NetCliIsStarted answers false and a later start passes
        // the assertion on s_context.
        MsgFlushQueueDestroy(s_flushQueue);
        s_flushQueue = nullptr;
        s_context    = nullptr;
        return false;
    }
    // Server names are fully qualified unless the nofqdn switch says otherwise.
    ParamSetFlag(PARAM_FLAG_FQDN, 1);
    if (ParamGetFlag(PARAM_FLAG_NOFQDN))
        ParamSetFlag(PARAM_FLAG_FQDN, 0);
    NetCliAuthRegister();
    NetCliGameRegister();
    NetCliConnInit(port);
    EventRegisterHandler(EVENT_NET, NetCliNetEventProc, 1);
    s_accountDataError = NET_PENDING;
    // The login server is resolved and connected while the login screen is still shown.
    NetCliAuthConnect(0, NetCliLoadLastAddress());
    return true;
}

bool NetCliIsStarted () {
    return s_context != nullptr;
}

// Returns 0 when a login-server connection is current, NET_PENDING when one had to be started just
// now, and NET_ERROR_CANCELLED when the client is not started. On NET_PENDING the caller has to
// ask again later.
unsigned NetCliEnsureCommand () {
    if (!s_context)
        return NET_ERROR_CANCELLED;
    uint32_t connId;
    if (NetCliAuthGetCurrent(&connId))
        return 0;
    NetCliAuthConnect(NET_HOST_INDEX_KEEP, NetCliLoadLastAddress());
    return NET_PENDING;
}

void NetCliShutdown () {
    if (!s_context)
        return;
    // Transactions go first, while the flush queue, the connections and s_context still exist.
    // Because s_context is cleared only near the end, results posted by the steps in between are
    // still accepted.
    NetCliTransDestroyAll();
    MsgFlushQueueFlush(s_flushQueue);
    NetCliEventConnsClose(false);
    NetCliConnStop();
    NetCliLibraryStartCleanup();
    NetCliEventConnsClose(true);
    NetCliGameStop();
    NetCliConnWaitIdle();
    EventUnregisterHandler(EVENT_NET, NetCliNetEventProc);
    NetCliAuthUnregister();
    NetCliGameUnregister();
    NetCliLibraryUnload();
    MsgFlushQueueDestroy(s_flushQueue);
    s_flushQueue = nullptr;
    s_context    = nullptr;
    s_characters.Clear();
    s_notices.Clear();
    s_unlocks.Clear();
    // Nothing to give until the next login brings it again.
    s_accountData.Clear();
    s_accountDataError = NET_PENDING;
}

void NetCliSetFlushInterval (unsigned ms) {
    if (!s_flushQueue)
        return;
    MsgFlushQueueSetInterval(s_flushQueue, ms);
    // A shorter interval can mean that the current wait is already over; the queue is then flushed
    // now.
    if (MsgFlushQueueGetWait(s_flushQueue) <= 0)
        MsgFlushQueueFlush(s_flushQueue);
}

//============================================================================
// Account state
//============================================================================

void NetCliForgetAccount () {
    // Forgets the character, notices and unlocks but keeps the account's email, ids, masks and
    // character list. With the data marked pending, NetCliSetAccountData refuses to store until an
    // answer comes in.
    g_netCliAccount.characterName[0] = 0;
    memset(g_netCliAccount.characterId, 0, sizeof(g_netCliAccount.characterId));
    s_notices.Clear();
    s_unlocks.Clear();
    s_accountDataError = NET_PENDING;
}

void NetCliResetAccountState () {
    // Clears every field, the language and login option included, not just what a login brings.
    memset(&g_netCliAccount, 0, sizeof(g_netCliAccount));
    NetCliForgetAccount();
    s_characters.Clear();
    s_accountData.Clear();
}

void NetCliAdjustMasks () {
    NetCliAccount & a = g_netCliAccount;
    // Starts from the raw masks each time, so bits added for an earlier account never linger. With
    // access bit 62 set, type 10 gains 0x2D and keeps its content mask; a type such as 1 gains
    // 0x3F, plus content bits 17 and 32. Without bit 62 the adjusted masks equal the raw ones.
    a.accessAdjusted  = a.access;
    a.contentAdjusted = a.content;
    if (!(a.access & ACCESS_WIDE_BIT))
        return;
    if (NarrowType(a.accountType)) {
        a.accessAdjusted |= ACCESS_NARROW_BITS;
    }
    else {
        a.accessAdjusted  |= ACCESS_FULL_BITS;
        a.contentAdjusted |= CONTENT_WIDE_BITS;
    }
}

static int CompareUnlocks (const void * a, const void * b) {
    // Ids are 16-bit values, so the difference fits an int and cannot overflow.
    return (int)((const NetCliUnlock *)a)->id - (int)((const NetCliUnlock *)b)->id;
}

static void SortUnlocks () {
    if (s_unlocks.Count())
        qsort(s_unlocks.Ptr(), s_unlocks.Count(), sizeof(NetCliUnlock), CompareUnlocks);
}

void NetCliSetUnlocks (const uint8_t entries[], unsigned bytes) {
    s_unlocks.Clear();
    // Entries are read byte by byte as little-endian pairs, whatever the alignment of the message:
    // bytes 05 01 02 00 give id 0x0105 (261) and count 2. A trailing entry that does not fit whole
    // is skipped.
    for (unsigned at = 0; at + sizeof(NetCliUnlock) <= bytes; at += sizeof(NetCliUnlock))
        s_unlocks.Add({ (uint16_t)(entries[at] | entries[at + 1] << 8), (uint16_t)(entries[at + 2] | entries[at + 3] << 8) });
    SortUnlocks();
}

// Names are compared exactly, case included. The pointer leads into s_characters, so it must not
// be kept across a clearing of the list.
NetCliCharacterInfo * NetCliFindOrAddCharacter (const wchar_t name[]) {
    for (unsigned i = 0; i < s_characters.Count(); ++i) {
        if (!wcscmp(s_characters[i].name, name))
            return s_characters.At(i);
    }
    NetCliCharacterInfo * info = s_characters.New();
    // A new entry has all fields zero except its name until the caller fills them.
    memset(info, 0, sizeof(*info));
    StrCopy(info->name, name, ARRSIZE(info->name));
    return info;
}

void NetCliAddNotice (const uint8_t record[NET_NOTICE_BYTES]) {
    s_notices.AddRange(record, NET_NOTICE_BYTES);
}

unsigned NetCliCountNotices () {
    return s_notices.Count() / NET_NOTICE_BYTES;
}

void NetCliSetAccountDataReceived (unsigned bytes, const void * data, unsigned error) {
    // Replaces bytes and outcome together; NetCliSetAccountDataError changes the outcome alone and
    // leaves the bytes as they were.
    s_accountData.Assign((const uint8_t *)data, bytes);
    s_accountDataError = error;
}

void NetCliSetAccountDataError (unsigned error) {
    s_accountDataError = error;
}

void NetCliApplyLogin (const NetCliLoginResult & result, const TArray<uint8_t> & unlocks) {
    NetCliAccount & a = g_netCliAccount;
    a.accountTerritory = result.territory;
    a.territory        = result.territory;
    memcpy(a.accountId, result.accountId, sizeof(a.accountId));
    memcpy(a.characterId, result.characterId, sizeof(a.characterId));
    a.accountType = result.accountType;
    a.access      = result.access;
    a.content     = result.content;
    a.counter     = result.counter;
    NetCliSetUnlocks(unlocks.Ptr(), unlocks.Count());
    // Must follow the assignments of accountType, access and content above, from which it derives
    // the adjusted masks.
    NetCliAdjustMasks();
    StrCopy(a.accountEmail, result.email, ARRSIZE(a.accountEmail));
    StrCopy(a.characterName, result.character, ARRSIZE(a.characterName));
    StrCopy(a.secondField, result.secondField, ARRSIZE(a.secondField));
    // When the login names no character, the first of the list stands in, so the list has to be
    // filled before this call to have an effect.
    if (!a.characterName[0] && s_characters.Count())
        StrCopy(a.characterName, s_characters[0].name, ARRSIZE(a.characterName));
    // noCharacter was set by NetCliLogin when its caller passed a null name. The status is sent
    // only when the session state is 0.
    if (a.noCharacter && !NetCliGetAuthState())
        NetCliSetFriendStatus(FRIEND_STATUS_ONLINE);
}

void NetCliPostLoginError (unsigned error, const PortalNotifyHdr * status, bool withEmail) {
    NetCliLoginResult result;
    memset(&result, 0, sizeof(result));
    result.error = error;
    if (status) {
        // Slot 0 takes the library's error and the status words follow from slot 1. Without a
        // status all slots stay zero.
        result.libraryStatus[0] = status->error;
        memcpy(result.libraryStatus + 1, status->status, sizeof(status->status));
    }
    if (withEmail)
        StrCopy(result.email, g_netCliAccount.accountEmail, ARRSIZE(result.email));
    NetCliPostResult(NET_RESULT_LOGIN, &result, sizeof(result));
}

// Message 24: the masks and the unlock table replaced.
int NetCliRecvUnlocks (const void * msg, void *) {
    const AuthUnlocksMsg * unlocks = (const AuthUnlocksMsg *)msg;
    if (unlocks->unlockBytes % sizeof(NetCliUnlock))
        LogMsg(2, "Unlock table of %u bytes: the partial entry is dropped", unlocks->unlockBytes);
    uint64_t access = 0, content = 0;
    // Both masks arrive as little-endian bytes. Running from byte 7 down to 0 puts byte 0 lowest:
    // 01 02 followed by zeros gives 0x0201.
    for (unsigned i = 8; i--;) {
        access  = access << 8 | unlocks->access[i];
        content = content << 8 | unlocks->content[i];
    }
    g_netCliAccount.access  = access;
    g_netCliAccount.content = content;
    NetCliSetUnlocks(unlocks->unlocks, unlocks->unlockBytes);
    NetCliAdjustMasks();
    // Posted last, so a listener that queries on this result finds the new masks and table in
    // place.
    NetCliPostResult(NET_RESULT_UNLOCKS, nullptr, 0);
    return 1;
}

//============================================================================
// Session
//============================================================================

unsigned NetCliGetAuthState () {
    uint32_t connId;
    // 0 means the session can be used; callers here treat other values as the reason it cannot.
    // The connection number is not needed.
    return NetCliAuthGetState(&connId);
}

bool NetCliIsAuthSessionActive () {
    return g_netCliAccount.characterName[0] && NetCliAuthIsLoggedIn();
}

void NetCliLogin (const wchar_t email[], const wchar_t password[], const wchar_t characterName[],
    const wchar_t secondField[]) {
    // Earlier work is cancelled and then run, so that it is dealt with before the new login
    // begins; game transactions are spared.
    NetCliCancelTransactions(NET_CANCEL_ALL_BUT_GAME);
    NetCliRunTransactions();
    if (!NetCliLibraryIsLoaded()) {
        NetCliPostLoginError(NET_ERROR_LIBRARY_NOT_LOADED, nullptr, false);
        return;
    }
    NetCliAccount & a = g_netCliAccount;
    // Only a null name counts as none; an empty string is still a name given by the caller.
    a.noCharacter = !characterName;
    wchar_t name[NET_NAME_CHARS];
    // Copied to a local first, since characterName may itself point into the account whose fields
    // are written below.
    StrCopy(name, characterName ? characterName : a.characterName, ARRSIZE(name));
    StrCopy(a.requestedCharacter, name, ARRSIZE(a.requestedCharacter));
    if (email && password) {
        StrCopy(a.loginEmail, email, ARRSIZE(a.loginEmail));
        StrCopy(a.characterName, name, ARRSIZE(a.characterName));
        StrCopy(a.secondField, secondField ? secondField : L"", ARRSIZE(a.secondField));
        NetCliLibraryLogin(email, password, a.language);
    }
    else {
        // A new login within the library's session: a new token for the same account.
        NetCliLibraryRequestToken(a.gameAccount);
    }
}

void NetCliLogout () {
    NetCliCancelTransactions(NET_CANCEL_ALL);
    NetCliRunTransactions();
    NetCliAuthLogout(0);
    NetCliForgetAccount();
    // NetCliForgetAccount leaves the masks alone, so they are zeroed here and the adjusted ones
    // derived again, which makes them zero too.
    g_netCliAccount.access = g_netCliAccount.content = 0;
    NetCliAdjustMasks();
    const uint32_t relogin = NetCliIsAuthSessionActive() ? 1 : 0;
    NetCliPostResult(NET_RESULT_SESSION, &relogin, sizeof(relogin));
    s_characters.Clear();
}

void NetCliCancel (unsigned kind) {
    // The library's own login is cancelled separately from the transactions of that kind.
    if (kind == (NET_TRANS_LOGIN & NET_TRANS_KIND_MASK))
        NetCliLibraryCancelLogin();
    NetCliCancelTransactions(kind & NET_TRANS_KIND_MASK);
    NetCliRunTransactions();
}

void NetCliSendLoginChoice (unsigned value) {
    const MsgArg args[] = { AUTH_SEND_LOGIN_CHOICE, value & 0xFF };
    NetCliAuthSend(args, ARRSIZE(args));
}

void NetCliSetLoginOption (unsigned value) {
    g_netCliAccount.loginOption = value;
}

void NetCliSetLanguage (unsigned language) {
    // An unknown or unchanged language sends nothing. An accepted one is also kept for the next
    // NetCliLogin.
    if (language >= NET_LANGUAGES || language == g_netCliAccount.language)
        return;
    g_netCliAccount.language = language;
    const MsgArg message[] = { AUTH_SEND_LANGUAGE, language };
    NetCliAuthSend(message, ARRSIZE(message));
}

void NetCliSetFriendStatus (uint32_t status) {
    const MsgArg args[] = { AUTH_SEND_FRIEND_STATUS, status };
    NetCliAuthSend(args, ARRSIZE(args));
}

unsigned NetCliSendCommText (const wchar_t text[]) {
    const unsigned state = NetCliGetAuthState();
    if (!state) {
        wchar_t field[AUTH_LONG_TEXT_CHARS];
        // Null text is sent as an empty string, and the fixed buffer bounds the length. With a
        // nonzero state nothing is sent and that state is returned.
        StrCopy(field, text ? text : L"", ARRSIZE(field));
        const MsgArg args[] = { AUTH_SEND_COMM_TEXT, (MsgArg)field };
        NetCliAuthSend(args, ARRSIZE(args));
    }
    return state;
}

int NetCliGetMotdSelector (uint32_t * selector) {
    ASSERT(selector);
    const unsigned state = NetCliGetAuthState();
    // Without a usable session the selector is 0xFFFFFFFF and the state is returned; otherwise
    // both values come from the server's hello.
    if (state) {
        *selector = (uint32_t)-1;
        return (int)state;
    }
    *selector = g_netCliHello.selector;
    return g_netCliHello.status;
}

int NetCliGetMotdState () {
    return g_netCliAccount.motdState;
}

//============================================================================
// Account
//============================================================================

unsigned NetCliGetAccountType () {
    return g_netCliAccount.accountType;
}

unsigned NetCliGetAccountTerritory () {
    return g_netCliAccount.accountTerritory;
}

unsigned NetCliGetTerritory () {
    return g_netCliAccount.territory;
}

void NetCliSetTerritory (unsigned territory) {
    if (territory != TERRITORY_IGNORED)
        g_netCliAccount.territory = territory;
}

uint64_t NetCliGetAccountAccess (int adjusted) {
    return adjusted ? g_netCliAccount.accessAdjusted : g_netCliAccount.access;
}

uint64_t NetCliGetAccountContent (int adjusted) {
    return adjusted ? g_netCliAccount.contentAdjusted : g_netCliAccount.content;
}

unsigned NetCliGetAccountUnlockCount (unsigned id) {
    // Halving search over [low, high). With ids 3, 8 and 20, a search for 20 tries index 1, moves
    // low to 2 and finds it there. An id not in the table counts as 0.
    unsigned low = 0, high = s_unlocks.Count();
    while (low < high) {
        const unsigned mid = (low + high) / 2;
        if (s_unlocks[mid].id == id)
            return s_unlocks[mid].count;
        if (s_unlocks[mid].id < id)
            low = mid + 1;
        else
            high = mid;
    }
    return 0;
}

unsigned NetCliGetAccountCounter () {
    return g_netCliAccount.counter;
}

void NetCliAddAccountCounter () {
    // Raises the local value only; the next applied login overwrites it.
    ++g_netCliAccount.counter;
}

void NetCliGetAccountEmail (wchar_t buffer[], unsigned chars) {
    ASSERT(buffer);
    StrCopy(buffer, g_netCliAccount.accountEmail, chars);
}

void NetCliGetAccountData (TArray<uint8_t> * data) {
    ASSERT(data);
    // Callers check NetCliIsAccountDataPending first. After a failed store this still hands out
    // the bytes held here.
    ASSERT(s_accountDataError != NET_PENDING);
    data->Assign(s_accountData.Ptr(), s_accountData.Count());
}

bool NetCliIsAccountDataPending () {
    return s_accountDataError == NET_PENDING;
}

// True means no store is left to wait for, whether it succeeded or not; false means the time ran
// out.
bool NetCliWaitAccountData (unsigned timeoutMs) {
    const unsigned start = TimeGetRealMs();
    for (;;) {
        // Only a store in the transaction list is ever answered; the wait before the
        // first login's account data has nothing to wait for.
        if (!s_context || !NetCliTransIsQueued(NET_TRANS_ACCOUNT_DATA))
            return true;
        // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
        if (TimeGetRealMs() - start >= timeoutMs)
            return false;
        // This loop holds the game thread, so the store's message could otherwise sit in the queue
        // while its answer is awaited.
        MsgFlushQueueFlush(s_flushQueue);
        // The connections' records go to this client alone: the interface still lives,
        // and a result it heard now (a connection's end) would act while the program ends.
        if (!EventContextRaiseQueuedTo(EVENT_NET, NetCliNetEventProc))
            ExeSleep(ACCOUNT_DATA_WAIT_STEP_MS);
    }
}

bool NetCliSetAccountData (unsigned bytes, const void * data) {
    ASSERT(bytes <= NET_ACCOUNT_DATA_BYTES);     // bytes <= sizeof(trans->m_authData)
    ASSERT(data || !bytes);
    // One store at a time: false tells the caller to try again once the current one is answered.
    if (s_accountDataError == NET_PENDING)
        return false;
    // Equal bytes are skipped only if the last outcome was success; after an error the same bytes
    // are sent again.
    if (!s_accountDataError && bytes == s_accountData.Count() && !memcmp(data, s_accountData.Ptr(), bytes))
        return true;
    s_accountData.Assign((const uint8_t *)data, bytes);
    // Marked before the start, so an outcome recorded during NetCliStartAccountData is not
    // overwritten.
    s_accountDataError = NET_PENDING;
    NetCliStartAccountData(bytes, data);
    return true;
}

//============================================================================
// Characters and notices
//============================================================================

bool NetCliGetCharacter (unsigned index, NetCliCharacterInfo * out) {
    ASSERT(out);
    if (index >= s_characters.Count()) {
        memset(out, 0, sizeof(*out));
        return false;
    }
    *out = s_characters[index];
    return true;
}

void NetCliFindCharacter (const wchar_t name[], NetCliCharacterInfo * out) {
    ASSERT(out);
    // A null name asks for the account's current character. If no entry matches, the caller gets a
    // zeroed one.
    const wchar_t * wanted = name ? name : g_netCliAccount.characterName;
    for (unsigned i = 0; i < s_characters.Count(); ++i) {
        if (!wcscmp(s_characters[i].name, wanted)) {
            *out = s_characters[i];
            return;
        }
    }
    memset(out, 0, sizeof(*out));
}

bool NetCliFindNotice (const uint8_t id[16], uint8_t info[NET_NOTICE_BYTES]) {
    ASSERT(info);
    for (unsigned at = 0; at < s_notices.Count(); at += NET_NOTICE_BYTES) {
        // A notice's id is the first 16 bytes of its record. Records are appended whole, so
        // stepping by the record size stays aligned; of duplicates, the earliest is found.
        if (!memcmp(s_notices.Ptr() + at, id, 16)) {
            memcpy(info, s_notices.Ptr() + at, NET_NOTICE_BYTES);
            return true;
        }
    }
    return false;
}

void NetCliGetServerCpu (float * out) {
    ASSERT(out);
    *out = g_netCliAccount.serverCpu;
}

void NetCliSetServerCpu (float value) {
    g_netCliAccount.serverCpu = value;
}
