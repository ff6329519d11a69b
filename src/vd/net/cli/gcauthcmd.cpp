// The login server's message channel (3): the client's send and receive tables and the
// handlers of what the server sends that fills no transaction. Handlers run on the game
// thread while the message connection decodes, with the login-server record as their
// user argument; those that fill a transaction live beside its kind.
#include <cstring>
#include "vd/net/cli/gcmsg.h"
#include "net/msg/msg.h"
#include "base/os/win32/osutil.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

// Describes the channel's messages as arrays of field words, the message id first, and pairs those
// arrays with handlers in two tables registered as one channel. Going out, an argument list has to
// match its array entry for entry, so the two change together. Coming in, a handler sees the
// decoded message as a struct that starts with the id, and posts a result, passes values on to a
// transaction or the connection, or adds to the notice list. The handlers here keep no state of
// their own and return 1 even when they drop the message.
#define FIELD(type, index, count) MsgFieldWord(MSG_FIELD_##type, index, count)
// For integers the count is the width in bytes, so these three words differ only in 1, 2 and 4.
const uint32_t U8       = FIELD(INT, 0, 1);
const uint32_t U16      = FIELD(INT, 0, 2);
const uint32_t U32      = FIELD(INT, 0, 4);
const uint32_t VAR      = FIELD(VAR_BLOB, 0, 0);
#define BLOB(n)   FIELD(BLOB, 0, n)
#define BLOB_B(n) FIELD(BLOB_B, 0, n)
#define TEXT(n)   FIELD(STRING, 1, n)
// Expands to two field words, the count and then the data, so a send passes two arguments for it.
// AUTH_SEND_PLAY_CHARACTER shows this: id, serial, name, byte count and pointer are five arguments
// for the five words of s_send9.
#define BYTES(n)  FIELD(ARRAY_COUNT, 0, n), VAR       // bytes <= n
// The limit counts elements and not bytes: with n = 10 up to 40 bytes of data can follow.
#define U32S(n)   FIELD(ARRAY_COUNT, 2, n), VAR       // u32s <= n
// Starts a repeated struct of at most n entries. The words behind it describe one entry, as the
// two U8 of AUTH_RECV_DISTRICTS do for an index and a count.
#define GROUP(n)  FIELD(STRUCT_ARRAY, 0, n)
// The same field word as U32. The alias marks the number by which a reply finds the transaction
// that asked for it.
const uint32_t SERIAL   = U32;
// The sizes of NAME, EMAIL and HASH come from shared limits, so a change to such a limit also
// changes the layout of the messages that use it.
const uint32_t NAME     = TEXT(NET_NAME_CHARS);
const uint32_t EMAIL    = TEXT(AUTH_EMAIL_CHARS);
const uint32_t HASH     = BLOB_B(AUTH_HASH_BYTES);
const uint32_t ID16     = BLOB(16);

// Client to server, in the table's order.
const uint32_t s_send0[]  = { AUTH_SEND_KEEP_ALIVE, U32 };
const uint32_t s_send1[]  = { AUTH_SEND_CLIENT_NAMES, TEXT(NET_AUTH_NAME_CHARS), TEXT(NET_AUTH_NAME_CHARS) };
const uint32_t s_send2[]  = { AUTH_SEND_CLIENT_VERSION, U32, BLOB(NET_CLIENT_ID_BYTES) };
const uint32_t s_send15[] = { AUTH_SEND_SYSTEM_INFO, BYTES(AUTH_SYSTEM_INFO_BYTES), BLOB(NET_CLIENT_ID_BYTES) };
const uint32_t s_send3[]  = { AUTH_SEND_CREATE_ACCOUNT, SERIAL, EMAIL, HASH };
const uint32_t s_send4[]  = { AUTH_SEND_PASSWORD_LOGIN, SERIAL, U32, HASH, EMAIL, NAME, NAME };
// AUTH_SEND_PASSWORD_LOGIN with one more text between the email and the two names. The rest keeps
// its order.
const uint32_t s_send18[] = { AUTH_SEND_PASSWORD_LOGIN2, SERIAL, U32, HASH, EMAIL, TEXT(104), NAME, NAME };
// Two 16-byte ids stand where the password logins have a number, a hash and an email.
const uint32_t s_send56[] = { AUTH_SEND_TOKEN_LOGIN, SERIAL, ID16, ID16, NAME, NAME };
const uint32_t s_send5[]  = { AUTH_SEND_CHANGE_EMAIL, SERIAL, U32, HASH, HASH, EMAIL };
const uint32_t s_send23[] = { AUTH_SEND_EMAIL_VALIDATE, SERIAL };
const uint32_t s_send24[] = { AUTH_SEND_PASSWORD_RESET, SERIAL, EMAIL };
// The fields of AUTH_SEND_CHANGE_EMAIL without the email at the end.
const uint32_t s_send25[] = { AUTH_SEND_CHANGE_PASSWORD, SERIAL, U32, HASH, HASH };
const uint32_t s_send33[] = { AUTH_SEND_ACCOUNT_DATA, SERIAL, U32 };
const uint32_t s_send32[] = { AUTH_SEND_ACCOUNT_CHUNK, SERIAL, BYTES(AUTH_CHUNK_BYTES) };
const uint32_t s_send6[]  = { AUTH_SEND_UNUSED_6, U32, U32 };
const uint32_t s_send38[] = { AUTH_SEND_LOGIN_CHOICE, U8 };
const uint32_t s_send40[] = { AUTH_SEND_SET_ADDRESS, SERIAL, TEXT(28), TEXT(28), TEXT(32), TEXT(32), TEXT(12), TEXT(28),
                              TEXT(28) };
const uint32_t s_send34[] = { AUTH_SEND_REQUEST_ADDRESS, SERIAL };
const uint32_t s_send21[] = { AUTH_SEND_CONTENT_LIST, SERIAL };
const uint32_t s_send7[]  = { AUTH_SEND_DELETE_CHARACTER, SERIAL, NAME };
const uint32_t s_send8[]  = { AUTH_SEND_UNUSED_8, U32, NAME };
const uint32_t s_send9[]  = { AUTH_SEND_PLAY_CHARACTER, SERIAL, NAME, BYTES(AUTH_SUMMARY_BYTES) };
const uint32_t s_send10[] = { AUTH_SEND_CREATE_CHARACTER, SERIAL, NAME };
const uint32_t s_send42[] = { AUTH_SEND_RENAME_CHARACTER, SERIAL, NAME, NAME };
const uint32_t s_send55[] = { AUTH_SEND_PAID_RENAME, SERIAL, NAME, NAME };
const uint32_t s_send49[] = { AUTH_SEND_UNUSED_49, U32 };
// Three like words that the field check cannot tell apart, so their order rests on the sender:
// CTransDistrictCounts passes its second and third constructor arguments swapped.
const uint32_t s_send11[] = { AUTH_SEND_DISTRICT_COUNTS, SERIAL, U32, U32, U32 };
// Shares its first four words with AUTH_SEND_MAP and then carries 16 bytes where that message has
// a number. CTransMap picks between the two by game type.
const uint32_t s_send37[] = { AUTH_SEND_MAP_EXTRA, SERIAL, U32, U32, U32, U32, ID16 };
const uint32_t s_send41[] = { AUTH_SEND_MAP, SERIAL, U32, U32, U32, U32, U32 };
const uint32_t s_send12[] = { AUTH_SEND_FRIEND_CATEGORY, SERIAL, U32, ID16 };
const uint32_t s_send26[] = { AUTH_SEND_ADD_FRIEND, SERIAL, U32, NAME, NAME };
const uint32_t s_send27[] = { AUTH_SEND_RENAME_FRIEND, SERIAL, ID16, NAME };
// An id without fields is still a valid row, with a field count of 1.
const uint32_t s_send46[] = { AUTH_SEND_UNUSED_46 };
const uint32_t s_send13[] = { AUTH_SEND_LOGOUT, U32 };
const uint32_t s_send14[] = { AUTH_SEND_FRIEND_STATUS, U32 };
const uint32_t s_send17[] = { AUTH_SEND_COMM_TEXT, TEXT(AUTH_LONG_TEXT_CHARS) };
const uint32_t s_send22[] = { AUTH_SEND_LANGUAGE, U32 };
const uint32_t s_send35[] = { AUTH_SEND_MOTD_CHECKSUM, U32 };
const uint32_t s_send16[] = { AUTH_SEND_UNUSED_16, U32 };
const uint32_t s_send20[] = { AUTH_SEND_UNUSED_20, U32, U32, EMAIL, EMAIL, TEXT(AUTH_LONG_TEXT_CHARS) };
const uint32_t s_send29[] = { AUTH_SEND_SHOP_SELECT, SERIAL, U32 };
const uint32_t s_send31[] = { AUTH_SEND_STORE_FORM, SERIAL, U32, U32, U32, U32, U32, TEXT(64), TEXT(16), TEXT(256),
                              TEXT(32), TEXT(28), TEXT(28), TEXT(32), TEXT(32), TEXT(28), TEXT(4), TEXT(32), TEXT(4),
                              TEXT(28), TEXT(12), TEXT(20), TEXT(64) };
const uint32_t s_send36[] = { AUTH_SEND_STORE_TEXT, SERIAL, TEXT(64), TEXT(16) };
const uint32_t s_send39[] = { AUTH_SEND_SHOP_LIST, SERIAL };
// Laid out like AUTH_SEND_SHOP_LIST; only the id differs.
const uint32_t s_send48[] = { AUTH_SEND_SHOP_LIST_ALT, SERIAL };
const uint32_t s_send52[] = { AUTH_SEND_STORE_QUERY, SERIAL, U32, U32 };
const uint32_t s_send44[] = { AUTH_SEND_UNUSED_44, SERIAL, U32, U32, U32, U32, U32, TEXT(32), TEXT(64), TEXT(64),
                              TEXT(28), TEXT(4), TEXT(4), TEXT(12), TEXT(8), TEXT(32), TEXT(28), TEXT(64), TEXT(64),
                              TEXT(10), TEXT(6), U32S(AUTH_ITEMS), U32S(AUTH_ITEMS) };
// Each of the two lists has its own count, so the layout itself does not force them to be equally
// long.
const uint32_t s_send43[] = { AUTH_SEND_QUOTE_ITEMS, SERIAL, U32S(AUTH_ITEMS), U32S(AUTH_ITEMS) };
const uint32_t s_send51[] = { AUTH_SEND_PHONE_REQUEST, SERIAL, U32, U32, U32, TEXT(18) };
const uint32_t s_send54[] = { AUTH_SEND_PURCHASE, SERIAL, U32, U32, U32, U32, U32, BLOB(256), TEXT(32), TEXT(64),
                              TEXT(64), TEXT(28), TEXT(4), TEXT(4), TEXT(12), TEXT(8), TEXT(32), TEXT(28), TEXT(64),
                              TEXT(64), TEXT(10), U32S(AUTH_ITEMS), U32S(AUTH_ITEMS) };
const uint32_t s_send45[] = { AUTH_SEND_STORE_REQUEST, SERIAL };
const uint32_t s_send53[] = { AUTH_SEND_SLOT_INFO, SERIAL };
// The 10 is also the size of the buffer in CTransSubmitCode, and the two have to stay equal.
const uint32_t s_send50[] = { AUTH_SEND_SUBMIT_CODE, SERIAL, TEXT(10) };

// Server to client.
const uint32_t s_recv0[]  = { AUTH_RECV_PING, U32 };
const uint32_t s_recv1[]  = { AUTH_RECV_HELLO, U32, U32, U32, U32 };
const uint32_t s_recv3[]  = { AUTH_RECV_COMPLETE, SERIAL, U32 };
const uint32_t s_recv4[]  = { AUTH_RECV_TEXT, SERIAL, TEXT(AUTH_TEXT_CHARS) };
const uint32_t s_recv17[] = { AUTH_RECV_LOGIN_REPLY, SERIAL, U32, U32, BLOB(8), BLOB(8), ID16, ID16, U32,
                              BYTES(AUTH_UNLOCK_BYTES), U8, U32 };
const uint32_t s_recv20[] = { AUTH_RECV_STATUS, SERIAL, U32 };
const uint32_t s_recv22[] = { AUTH_RECV_ACCOUNT_DATA, SERIAL, BYTES(AUTH_ACCOUNT_BYTES) };
const uint32_t s_recv5[]  = { AUTH_RECV_ADDRESS_TEXTS, SERIAL, TEXT(28), TEXT(28), TEXT(32), TEXT(32), TEXT(12),
                              TEXT(28), TEXT(28) };
const uint32_t s_recv14[] = { AUTH_RECV_CONTENT_LIST, SERIAL, U32, BYTES(AUTH_CONTENT_BYTES) };
// Has no serial, unlike AUTH_RECV_LOGIN_REPLY, which carries a block with the same byte limit for
// a transaction.
const uint32_t s_recv24[] = { AUTH_RECV_UNLOCKS, U32, BLOB(8), BLOB(8), BYTES(AUTH_UNLOCK_BYTES) };
const uint32_t s_recv7[]  = { AUTH_RECV_CHARACTER, SERIAL, ID16, U32, NAME, BYTES(AUTH_SUMMARY_BYTES) };
const uint32_t s_recv10[] = { AUTH_RECV_FRIEND, SERIAL, U32, ID16, NAME };
const uint32_t s_recv11[] = { AUTH_RECV_FRIEND_INFO, U32, ID16, NAME, NAME };
const uint32_t s_recv32[] = { AUTH_RECV_PRESENCE, U32, U16, U8, U8, NAME };
const uint32_t s_recv33[] = { AUTH_RECV_PRESENCE2, U32, U16, U8, U8, NAME };
const uint32_t s_recv26[] = { AUTH_RECV_DISTRICTS, SERIAL, GROUP(AUTH_DISTRICT_ENTRIES), U8, U8 };
// The address travels as the raw bytes of ExeAddr. A change to the size of that struct would
// change the message and break the exchange with the server; the same holds for AUTH_RECV_ADDRESS.
const uint32_t s_recv9[]  = { AUTH_RECV_MAP, SERIAL, U32, U32, BLOB(sizeof(ExeAddr)), U32 };
const uint32_t s_recv12[] = { AUTH_RECV_SERVER_NAME, U32, NAME, TEXT(AUTH_LONG_TEXT_CHARS) };
const uint32_t s_recv13[] = { AUTH_RECV_SERVER_TEXT, U32, U32, TEXT(AUTH_LONG_TEXT_CHARS), TEXT(AUTH_LONG_TEXT_CHARS) };
const uint32_t s_recv16[] = { AUTH_RECV_NOTICE, U32, U32, ID16, NAME, NAME, TEXT(AUTH_LONG_TEXT_CHARS) };
const uint32_t s_recv19[] = { AUTH_RECV_NOTICE_END, U32 };
// Has to keep the same fields as AUTH_RECV_NOTICE, since the handlers of both read the message as
// AuthNoticeMsg.
const uint32_t s_recv18[] = { AUTH_RECV_NOTICE_NEW, U32, U32, ID16, NAME, NAME, TEXT(AUTH_LONG_TEXT_CHARS) };
const uint32_t s_recv8[]  = { AUTH_RECV_ADDRESS, SERIAL, U32, BLOB(sizeof(ExeAddr)), U32 };
const uint32_t s_recv27[] = { AUTH_RECV_VALUES, SERIAL, U32, U32, U32 };
const uint32_t s_recv23[] = { AUTH_RECV_MOTD_CHUNK, BYTES(AUTH_MOTD_CHUNK_BYTES) };
const uint32_t s_recv2[]  = { AUTH_RECV_UNUSED_2, SERIAL, U32 };
const uint32_t s_recv28[] = { AUTH_RECV_STORE_VALUE, SERIAL, U32 };
const uint32_t s_recv29[] = { AUTH_RECV_SHOP, SERIAL, U32, U32 };
const uint32_t s_recv35[] = { AUTH_RECV_SHOP_ITEM, SERIAL, U32, ID16, ID16, ID16, TEXT(16) };
const uint32_t s_recv30[] = { AUTH_RECV_STORE_WORDS, SERIAL, U32, U32, U32, U32, U32, U32, U32, U32 };
const uint32_t s_recv36[] = { AUTH_RECV_STORE_QUERY, SERIAL, U32, U32, TEXT(4), TEXT(20), TEXT(16) };
const uint32_t s_recv31[] = { AUTH_RECV_QUOTE, SERIAL, U32S(AUTH_QUOTE_ITEMS), U32S(AUTH_QUOTE_ITEMS) };
const uint32_t s_recv38[] = { AUTH_RECV_SLOT_INFO, SERIAL, U32 };
const uint32_t s_recv34[] = { AUTH_RECV_LOGIN_EXTRA, SERIAL, BLOB(12) };
#undef FIELD
#undef BLOB
#undef BLOB_B
#undef TEXT
#undef BYTES
#undef U32S
#undef GROUP

//============================================================================
// Handlers of what fills no transaction
//============================================================================

int RecvIgnore (const void *, void *) {
    return 1;
}

// Unlike the other handlers here it uses userArg, because the greeting concerns the connection
// itself and not a transaction or the game.
int RecvHello (const void * msg, void * userArg) {
    // Mirrors s_recv1 word for word, five words or 20 bytes. The fields that are not passed on
    // must stay, or the ones behind them would shift.
    struct HelloMsg {
        uint32_t id;
        uint32_t serverValue;
        uint32_t selector;
        uint32_t loginFormat;
        uint32_t unused;
    };
    const HelloMsg * hello = (const HelloMsg *)msg;
    NetCliAuthHello((NetCliAuthConn *)userArg, hello->serverValue, hello->selector, hello->loginFormat);
    return 1;
}

// Only hands the text to the transaction with this serial. What becomes of an empty text is
// decided by the transaction's SetText: CTransFriend keeps its old name, CTransRenameFriend takes
// the empty one.
int RecvText (const void * msg, void *) {
    const AuthTextMsg * text = (const AuthTextMsg *)msg;
    NetCliTransSetText(text->serial, text->text);
    return 1;
}

// The message carries an error beside the address, so both go on together and the transaction code
// decides which one counts.
int RecvAddress (const void * msg, void *) {
    const AuthAddressMsg * address = (const AuthAddressMsg *)msg;
    NetCliTransSetAddress(address->serial, address->value, address->address, address->error);
    return 1;
}

// The message has no serial, so it is posted to the game directly and no request has to be waiting
// for it.
int RecvFriendInfo (const void * msg, void *) {
    const AuthFriendInfoMsg * info = (const AuthFriendInfoMsg *)msg;
    NetCliFriendInfo result;
    // Clears padding and the space behind short texts as well, since the struct is posted with its
    // full size.
    memset(&result, 0, sizeof(result));
    memcpy(result.friendId, info->friendId, sizeof(result.friendId));
    StrCopy(result.text1, info->text1, ARRSIZE(result.text1));
    StrCopy(result.text2, info->text2, ARRSIZE(result.text2));
    result.value = info->value;
    NetCliPostResult(NET_RESULT_FRIEND_INFO, &result, sizeof(result));
    return 1;
}

// Shared by both presence messages, which have the same fields. The result code is the only thing
// that tells the game which of the two arrived.
void PostPresence (unsigned code, const void * msg) {
    const AuthPresenceMsg * presence = (const AuthPresenceMsg *)msg;
    NetCliPresence result;
    memset(&result, 0, sizeof(result));
    StrCopy(result.name, presence->name, ARRSIZE(result.name));
    result.value = presence->value;
    result.a     = presence->a;
    result.b     = presence->b;
    result.word  = presence->word;
    NetCliPostResult(code, &result, sizeof(result));
}

int RecvPresence (const void * msg, void *) {
    PostPresence(NET_RESULT_PRESENCE, msg);
    return 1;
}

int RecvPresence2 (const void * msg, void *) {
    PostPresence(NET_RESULT_PRESENCE2, msg);
    return 1;
}

// Result 45: the value, the name, then the text with its terminator and nothing behind.
int RecvServerName (const void * msg, void *) {
    const AuthServerNameMsg * name = (const AuthServerNameMsg *)msg;
    // The text has to start at byte 44, because the size posted below counts from there: 4 bytes
    // of value and 20 characters of name at 2 bytes each. A longer name or a new field in front of
    // the text needs that number changed too.
    struct {
        uint32_t value;
        wchar_t  name[NET_NAME_CHARS];
        wchar_t  text[AUTH_LONG_TEXT_CHARS + 1];    // the posted count reaches one past the terminator
    } result;
    // The count reaches one character past the terminator, and this is what makes that character a
    // zero.
    memset(&result, 0, sizeof(result));
    result.value = name->value;
    StrCopy(result.name, name->name, ARRSIZE(result.name));
    StrCopy(result.text, name->text, ARRSIZE(result.text));
    const unsigned textBytes = (StrLen(result.text) + 1) * (unsigned)sizeof(wchar_t);
    // For the text "Hi" textBytes is 3 * 2 = 6, so 44 + 6 + 2 = 52 bytes are posted. A text of
    // AUTH_LONG_TEXT_CHARS - 1 characters makes the count end exactly with the last element of the
    // array.
    NetCliPostResult(NET_RESULT_SERVER_NAME, &result, 44 + textBytes + 2);
    return 1;
}

// Also serves RecvNoticeEnd, which has a value but no texts and passes empty strings, so that the
// game gets one kind of result for both.
void PostServerText (uint32_t value1, uint32_t value2, const wchar_t text1[], const wchar_t text2[]) {
    NetCliServerText result;
    memset(&result, 0, sizeof(result));
    result.value1 = value1;
    result.value2 = value2;
    StrCopy(result.text1, text1, ARRSIZE(result.text1));
    StrCopy(result.text2, text2, ARRSIZE(result.text2));
    NetCliPostResult(NET_RESULT_SERVER_TEXT, &result, sizeof(result));
}

int RecvServerText (const void * msg, void *) {
    const AuthServerTextMsg * text = (const AuthServerTextMsg *)msg;
    PostServerText(text->value1, text->value2, text->text1, text->text2);
    return 1;
}

// Builds the flat notice record at fixed offsets: id at 0, w1 at 16, the two names at 20 and 60,
// the time at 104 and the text at 112. Readers of the record depend on these numbers. The names
// end at 100, and the four bytes up to 104 stay zero.
void AddNotice (const AuthNoticeMsg & notice) {
    uint8_t record[NET_NOTICE_BYTES];
    memset(record, 0, sizeof(record));
    memcpy(record, notice.noticeId, 16);
    memcpy(record + 16, &notice.w1, 4);
    wchar_t text[AUTH_LONG_TEXT_CHARS];
    // The long text buffer doubles as scratch space for both names, so each copy is limited to
    // NET_NAME_CHARS and moved into the record before the next one overwrites it.
    StrCopy(text, notice.text1, NET_NAME_CHARS);
    memcpy(record + 20, text, NET_NAME_CHARS * sizeof(wchar_t));
    StrCopy(text, notice.text2, NET_NAME_CHARS);
    memcpy(record + 60, text, NET_NAME_CHARS * sizeof(wchar_t));
    // The message holds the time in 32 bits, while the record stores it converted to 64, which is
    // why it takes eight bytes from 104 to 111.
    const uint64_t time = OsTimeFromDayMinute(notice.w2);
    memcpy(record + 104, &time, sizeof(time));
    StrCopy(text, notice.text, ARRSIZE(text));
    // Copies the whole array and not just the used part, so NET_NOTICE_BYTES has to be at least
    // 112 plus the size of this array.
    memcpy(record + 112, text, sizeof(text));
    NetCliAddNotice(record);
}

int RecvNotice (const void * msg, void *) {
    AddNotice(*(const AuthNoticeMsg *)msg);
    return 1;
}

// Adds the notice as RecvNotice does, but also reports it at once, where RecvNotice leaves the
// report to the end message.
int RecvNoticeNew (const void * msg, void *) {
    const AuthNoticeMsg * notice = (const AuthNoticeMsg *)msg;
    // Stored before the result is posted, because the result carries only the 16-byte id and its
    // receiver needs the list to look up the rest.
    AddNotice(*notice);
    NetCliPostResult(NET_RESULT_NOTICE_NEW, notice->noticeId, sizeof(notice->noticeId));
    return 1;
}

// Ends a run of AUTH_RECV_NOTICE messages with a single result for the whole list, so the game is
// not told about each notice separately.
int RecvNoticeEnd (const void * msg, void *) {
    const uint32_t value = ((const AuthValueMsg *)msg)->value;
    // A value other than zero is reported as a server text, and the notice count is then not
    // posted, even if notices have been added.
    if (value) {
        PostServerText(value, 0, L"", L"");
    }
    else if (const uint32_t count = NetCliCountNotices()) {
        // Reached only with at least one notice; an empty list ends without a result. The count
        // covers the whole list, including notices added earlier.
        NetCliPostResult(NET_RESULT_NOTICES, &count, sizeof(count));
    }
    return 1;
}

// Takes the field count from the array itself, so cmds has to be the name of an array and not a
// pointer.
#define ROW(cmds, proc) { cmds, ARRSIZE(cmds), proc }
// Rows follow the order of the arrays above. The handler is null because these messages only go
// out. A new message needs both its array and a row here, or the channel never learns of it.
const MsgDef s_sendDefs[] = {
    ROW(s_send0, nullptr),  ROW(s_send1, nullptr),  ROW(s_send2, nullptr),  ROW(s_send15, nullptr),
    ROW(s_send3, nullptr),  ROW(s_send4, nullptr),  ROW(s_send18, nullptr), ROW(s_send56, nullptr),
    ROW(s_send5, nullptr),  ROW(s_send23, nullptr), ROW(s_send24, nullptr), ROW(s_send25, nullptr),
    ROW(s_send33, nullptr), ROW(s_send32, nullptr), ROW(s_send6, nullptr),  ROW(s_send38, nullptr),
    ROW(s_send40, nullptr), ROW(s_send34, nullptr), ROW(s_send21, nullptr), ROW(s_send7, nullptr),
    ROW(s_send8, nullptr),  ROW(s_send9, nullptr),  ROW(s_send10, nullptr), ROW(s_send42, nullptr),
    ROW(s_send55, nullptr), ROW(s_send49, nullptr), ROW(s_send11, nullptr), ROW(s_send37, nullptr),
    ROW(s_send41, nullptr), ROW(s_send12, nullptr), ROW(s_send26, nullptr), ROW(s_send27, nullptr),
    ROW(s_send46, nullptr), ROW(s_send13, nullptr), ROW(s_send14, nullptr), ROW(s_send17, nullptr),
    ROW(s_send22, nullptr), ROW(s_send35, nullptr), ROW(s_send16, nullptr), ROW(s_send20, nullptr),
    ROW(s_send29, nullptr), ROW(s_send31, nullptr), ROW(s_send36, nullptr), ROW(s_send39, nullptr),
    ROW(s_send48, nullptr), ROW(s_send52, nullptr), ROW(s_send44, nullptr), ROW(s_send43, nullptr),
    ROW(s_send51, nullptr), ROW(s_send54, nullptr), ROW(s_send45, nullptr), ROW(s_send53, nullptr),
    ROW(s_send50, nullptr),
};
// Pairs each layout with the function that reads it. The compiler cannot check that the handler's
// struct fits the array, so a change to one needs the same change to the other. The rows with
// RecvIgnore keep their messages known to the channel although nothing is done with them.
const MsgDef s_recvDefs[] = {
    ROW(s_recv0, RecvIgnore),
    ROW(s_recv1, RecvHello),
    ROW(s_recv3, NetCliRecvComplete),
    ROW(s_recv4, RecvText),
    ROW(s_recv17, NetCliRecvLoginReply),
    ROW(s_recv20, NetCliRecvAccountStatus),
    ROW(s_recv22, NetCliRecvAccountData),
    ROW(s_recv5, NetCliRecvAddressTexts),
    ROW(s_recv14, NetCliRecvContentList),
    ROW(s_recv24, NetCliRecvUnlocks),
    ROW(s_recv7, NetCliRecvCharacter),
    ROW(s_recv10, NetCliRecvFriend),
    ROW(s_recv11, RecvFriendInfo),
    ROW(s_recv32, RecvPresence),
    ROW(s_recv33, RecvPresence2),
    ROW(s_recv26, NetCliRecvDistricts),
    ROW(s_recv9, NetCliRecvMap),
    ROW(s_recv12, RecvServerName),
    ROW(s_recv13, RecvServerText),
    ROW(s_recv16, RecvNotice),
    ROW(s_recv19, RecvNoticeEnd),
    ROW(s_recv18, RecvNoticeNew),
    ROW(s_recv8, RecvAddress),
    ROW(s_recv27, NetCliRecvLoginValues),
    ROW(s_recv23, NetCliRecvMotdChunk),
    ROW(s_recv2, RecvIgnore),
    ROW(s_recv28, NetCliRecvStoreValue),
    ROW(s_recv29, NetCliRecvShop),
    ROW(s_recv35, NetCliRecvShopItem),
    ROW(s_recv30, NetCliRecvStoreWords),
    ROW(s_recv36, NetCliRecvStoreQuery),
    ROW(s_recv31, NetCliRecvQuote),
    ROW(s_recv38, NetCliRecvSlotInfo),
    ROW(s_recv34, NetCliRecvLoginExtra),
};
#undef ROW

} // namespace

// The channel keeps its definitions in static arrays, which stay valid for the whole run of the
// program.
void NetCliAuthRegister () {
    MsgChannelRegister(NET_CHANNEL_AUTH, nullptr, s_sendDefs, ARRSIZE(s_sendDefs), s_recvDefs, ARRSIZE(s_recvDefs));
    NetCliMotdOpen();
}

// Names the same channel and null second argument as the registration.
void NetCliAuthUnregister () {
    // The channel goes first, so that its table no longer leads to NetCliRecvMotdChunk when the
    // message-of-the-day state is closed.
    MsgChannelUnregister(NET_CHANNEL_AUTH, nullptr);
    NetCliMotdClose();
}
