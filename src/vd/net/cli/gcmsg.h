// The login server's channel-3 messages: ids of both directions and the structs the
// receive handlers get (u32 id, then one slot per field: integers in 4-byte slots, blobs
// and texts at their full size, an array as its u32 count and its maximum bytes). Shared
// by the table (gcauthcmd) and the files whose transactions the replies fill. Not for
// other modules.
#pragma once
#include <cstdint>
#include "vd/net/cli/gclocal.h"

// Client to server.
enum {
    AUTH_SEND_KEEP_ALIVE       = 0,
    AUTH_SEND_CLIENT_NAMES     = 1,
    AUTH_SEND_CLIENT_VERSION   = 2,
    AUTH_SEND_CREATE_ACCOUNT   = 3,
    AUTH_SEND_PASSWORD_LOGIN   = 4,    // not sent
    AUTH_SEND_CHANGE_EMAIL     = 5,
    AUTH_SEND_UNUSED_6         = 6,    // not sent
    AUTH_SEND_DELETE_CHARACTER = 7,
    AUTH_SEND_UNUSED_8         = 8,    // not sent
    AUTH_SEND_PLAY_CHARACTER   = 9,
    AUTH_SEND_CREATE_CHARACTER = 10,
    AUTH_SEND_DISTRICT_COUNTS  = 11,
    AUTH_SEND_FRIEND_CATEGORY  = 12,
    AUTH_SEND_LOGOUT           = 13,
    AUTH_SEND_FRIEND_STATUS    = 14,
    AUTH_SEND_SYSTEM_INFO      = 15,
    AUTH_SEND_UNUSED_16        = 16,   // not sent
    AUTH_SEND_COMM_TEXT        = 17,
    AUTH_SEND_PASSWORD_LOGIN2  = 18,   // not sent
    AUTH_SEND_UNUSED_20        = 20,   // not sent
    AUTH_SEND_CONTENT_LIST     = 21,
    AUTH_SEND_LANGUAGE         = 22,
    AUTH_SEND_EMAIL_VALIDATE   = 23,
    AUTH_SEND_PASSWORD_RESET   = 24,
    AUTH_SEND_CHANGE_PASSWORD  = 25,
    AUTH_SEND_ADD_FRIEND       = 26,
    AUTH_SEND_RENAME_FRIEND    = 27,
    AUTH_SEND_SHOP_SELECT      = 29,
    AUTH_SEND_STORE_FORM       = 31,
    AUTH_SEND_ACCOUNT_CHUNK    = 32,
    AUTH_SEND_ACCOUNT_DATA     = 33,
    AUTH_SEND_REQUEST_ADDRESS  = 34,
    AUTH_SEND_MOTD_CHECKSUM    = 35,
    AUTH_SEND_STORE_TEXT       = 36,
    AUTH_SEND_MAP_EXTRA        = 37,
    AUTH_SEND_LOGIN_CHOICE     = 38,
    AUTH_SEND_SHOP_LIST        = 39,
    AUTH_SEND_SET_ADDRESS      = 40,
    AUTH_SEND_MAP              = 41,
    AUTH_SEND_RENAME_CHARACTER = 42,
    AUTH_SEND_QUOTE_ITEMS      = 43,
    AUTH_SEND_UNUSED_44        = 44,   // not sent
    AUTH_SEND_STORE_REQUEST    = 45,
    AUTH_SEND_UNUSED_46        = 46,   // not sent
    AUTH_SEND_SHOP_LIST_ALT    = 48,
    AUTH_SEND_UNUSED_49        = 49,   // not sent
    AUTH_SEND_SUBMIT_CODE      = 50,
    AUTH_SEND_PHONE_REQUEST    = 51,
    AUTH_SEND_STORE_QUERY      = 52,
    AUTH_SEND_SLOT_INFO        = 53,
    AUTH_SEND_PURCHASE         = 54,
    AUTH_SEND_PAID_RENAME      = 55,
    AUTH_SEND_TOKEN_LOGIN      = 56,
};

// Server to client.
enum {
    AUTH_RECV_PING          = 0,
    AUTH_RECV_HELLO         = 1,
    AUTH_RECV_UNUSED_2      = 2,
    AUTH_RECV_COMPLETE      = 3,
    AUTH_RECV_TEXT          = 4,
    AUTH_RECV_ADDRESS_TEXTS = 5,
    AUTH_RECV_CHARACTER     = 7,
    AUTH_RECV_ADDRESS       = 8,
    AUTH_RECV_MAP           = 9,
    AUTH_RECV_FRIEND        = 10,
    AUTH_RECV_FRIEND_INFO   = 11,
    AUTH_RECV_SERVER_NAME   = 12,
    AUTH_RECV_SERVER_TEXT   = 13,
    AUTH_RECV_CONTENT_LIST  = 14,
    AUTH_RECV_NOTICE        = 16,
    AUTH_RECV_LOGIN_REPLY   = 17,
    AUTH_RECV_NOTICE_NEW    = 18,
    AUTH_RECV_NOTICE_END    = 19,
    AUTH_RECV_STATUS        = 20,
    AUTH_RECV_ACCOUNT_DATA  = 22,
    AUTH_RECV_MOTD_CHUNK    = 23,
    AUTH_RECV_UNLOCKS       = 24,
    AUTH_RECV_DISTRICTS     = 26,
    AUTH_RECV_VALUES        = 27,
    AUTH_RECV_STORE_VALUE   = 28,
    AUTH_RECV_SHOP          = 29,
    AUTH_RECV_STORE_WORDS   = 30,
    AUTH_RECV_QUOTE         = 31,
    AUTH_RECV_PRESENCE      = 32,
    AUTH_RECV_PRESENCE2     = 33,
    AUTH_RECV_LOGIN_EXTRA   = 34,
    AUTH_RECV_SHOP_ITEM     = 35,
    AUTH_RECV_STORE_QUERY   = 36,
    AUTH_RECV_SLOT_INFO     = 38,
};

const unsigned AUTH_EMAIL_CHARS       = 64;
const unsigned AUTH_HASH_BYTES        = 20;
const unsigned AUTH_UNLOCK_BYTES      = 200;
const unsigned AUTH_ACCOUNT_BYTES     = 2048;
const unsigned AUTH_CHUNK_BYTES       = 512;
const unsigned AUTH_SUMMARY_BYTES     = 64;
const unsigned AUTH_TEXT_CHARS        = 2048;
const unsigned AUTH_LONG_TEXT_CHARS   = 256;
const unsigned AUTH_MOTD_CHUNK_BYTES  = 4096;
const unsigned AUTH_CONTENT_BYTES     = 32;
const unsigned AUTH_DISTRICT_ENTRIES  = 11;
const unsigned AUTH_SYSTEM_INFO_BYTES = 92;
const unsigned AUTH_QUOTE_ITEMS       = 16;
const unsigned AUTH_ITEMS             = 128;

struct AuthSerialMsg {              // 2, 3-like replies: {serial, u32}
    uint32_t id;
    uint32_t serial;
    uint32_t value;
};
struct AuthTextMsg {                // 4
    uint32_t id;
    uint32_t serial;
    wchar_t  text[AUTH_TEXT_CHARS];
};
struct AuthLoginReplyMsg {          // 17
    uint32_t id;
    uint32_t serial;
    uint32_t territory;
    uint32_t w2;
    uint8_t  access[8];
    uint8_t  content[8];
    uint8_t  accountId[16];
    uint8_t  characterId[16];
    uint32_t accountType;
    uint32_t unlockBytes;
    uint8_t  unlocks[AUTH_UNLOCK_BYTES];
    uint32_t value;                 // one byte on the wire
    uint32_t counter;
};
struct AuthAccountDataMsg {         // 22
    uint32_t id;
    uint32_t serial;
    uint32_t bytes;
    uint8_t  data[AUTH_ACCOUNT_BYTES];
};
struct AuthAddressTextsMsg {        // 5
    uint32_t id;
    uint32_t serial;
    wchar_t  text1[28];
    wchar_t  text2[28];
    wchar_t  text3[32];
    wchar_t  text4[32];
    wchar_t  text5[12];
    wchar_t  text6[28];
    wchar_t  text7[28];
};
struct AuthContentListMsg {         // 14
    uint32_t id;
    uint32_t serial;
    uint32_t value;
    uint32_t bytes;
    uint8_t  pairs[AUTH_CONTENT_BYTES];
};
struct AuthUnlocksMsg {             // 24
    uint32_t id;
    uint32_t unused;
    uint8_t  access[8];
    uint8_t  content[8];
    uint32_t unlockBytes;
    uint8_t  unlocks[AUTH_UNLOCK_BYTES];
};
struct AuthCharacterMsg {           // 7
    uint32_t id;
    uint32_t serial;
    uint8_t  characterId[16];
    uint32_t value;
    wchar_t  name[NET_CHARACTER_NAME_CHARS];
    uint32_t summaryBytes;
    uint8_t  summary[AUTH_SUMMARY_BYTES];
};
struct AuthFriendMsg {              // 10
    uint32_t id;
    uint32_t serial;
    uint32_t value;
    uint8_t  friendId[16];
    wchar_t  name[NET_CHARACTER_NAME_CHARS];
};
struct AuthFriendInfoMsg {          // 11
    uint32_t id;
    uint32_t value;
    uint8_t  friendId[16];
    wchar_t  text1[NET_CHARACTER_NAME_CHARS];
    wchar_t  text2[NET_CHARACTER_NAME_CHARS];
};
struct AuthPresenceMsg {            // 32, 33
    uint32_t id;
    uint32_t value;
    uint32_t word;                  // u16 on the wire
    uint32_t a;                     // one byte
    uint32_t b;                     // one byte
    wchar_t  name[NET_CHARACTER_NAME_CHARS];
};
struct AuthDistrictsMsg {           // 26
    uint32_t id;
    uint32_t serial;
    uint32_t entries;
    struct { uint32_t index; uint32_t count; } entry[AUTH_DISTRICT_ENTRIES];
};
struct AuthMapMsg {                 // 9
    uint32_t id;
    uint32_t serial;
    uint32_t gameType;
    uint32_t mapId;
    ExeAddr  address;
    uint32_t value;
};
struct AuthServerNameMsg {          // 12
    uint32_t id;
    uint32_t value;
    wchar_t  name[NET_CHARACTER_NAME_CHARS];
    wchar_t  text[AUTH_LONG_TEXT_CHARS];
};
struct AuthServerTextMsg {          // 13
    uint32_t id;
    uint32_t value1;
    uint32_t value2;
    wchar_t  text1[AUTH_LONG_TEXT_CHARS];
    wchar_t  text2[AUTH_LONG_TEXT_CHARS];
};
struct AuthNoticeMsg {              // 16, 18
    uint32_t id;
    uint32_t w1;
    uint32_t w2;
    uint8_t  noticeId[16];
    wchar_t  text1[NET_CHARACTER_NAME_CHARS];
    wchar_t  text2[NET_CHARACTER_NAME_CHARS];
    wchar_t  text[AUTH_LONG_TEXT_CHARS];
};
struct AuthValueMsg {               // 0, 19
    uint32_t id;
    uint32_t value;
};
struct AuthAddressMsg {             // 8
    uint32_t id;
    uint32_t serial;
    uint32_t value;
    ExeAddr  address;
    uint32_t error;
};
struct AuthValuesMsg {              // 27
    uint32_t id;
    uint32_t serial;
    uint32_t value1;
    uint32_t value2;
    uint32_t error;
};
struct AuthMotdChunkMsg {           // 23
    uint32_t id;
    uint32_t bytes;
    uint8_t  data[AUTH_MOTD_CHUNK_BYTES];
};
struct AuthShopMsg {                // 29
    uint32_t id;
    uint32_t serial;
    uint32_t currency;
    uint32_t discount;
};
struct AuthShopItemMsg {            // 35
    uint32_t id;
    uint32_t serial;
    uint32_t value;
    float    groups[3][4];          // three 16-byte blobs
    wchar_t  text[16];
};
struct AuthStoreWordsMsg {          // 30
    uint32_t id;
    uint32_t serial;
    uint32_t w[8];                  // w4 to w8 are floats
};
struct AuthStoreQueryMsg {          // 36
    uint32_t id;
    uint32_t serial;
    uint32_t value;
    float    amount;
    wchar_t  text4[4];
    wchar_t  text20[20];
    wchar_t  text16[16];
};
struct AuthQuoteMsg {               // 31
    uint32_t id;
    uint32_t serial;
    uint32_t count1;
    uint32_t array1[AUTH_QUOTE_ITEMS];
    uint32_t count2;
    uint32_t array2[AUTH_QUOTE_ITEMS];
};
struct AuthLoginExtraMsg {          // 34
    uint32_t id;
    uint32_t serial;
    uint8_t  bytes[12];
};

// Receive handlers, each in the file of the transactions it fills.
int NetCliRecvLoginReply (const void * msg, void * userArg);      // 17 (gclogin)
int NetCliRecvAccountStatus (const void * msg, void * userArg);   // 20
int NetCliRecvAccountData (const void * msg, void * userArg);     // 22
int NetCliRecvCharacter (const void * msg, void * userArg);       // 7
int NetCliRecvLoginValues (const void * msg, void * userArg);     // 27
int NetCliRecvLoginExtra (const void * msg, void * userArg);      // 34
int NetCliRecvAddressTexts (const void * msg, void * userArg);    // 5
int NetCliRecvContentList (const void * msg, void * userArg);     // 14
int NetCliRecvUnlocks (const void * msg, void * userArg);         // 24 (gcapi)
int NetCliRecvDistricts (const void * msg, void * userArg);       // 26 (gcchar)
int NetCliRecvMap (const void * msg, void * userArg);             // 9
int NetCliRecvFriend (const void * msg, void * userArg);          // 10
int NetCliRecvShop (const void * msg, void * userArg);            // 29 (gcstore)
int NetCliRecvShopItem (const void * msg, void * userArg);        // 35
int NetCliRecvStoreValue (const void * msg, void * userArg);      // 28
int NetCliRecvStoreWords (const void * msg, void * userArg);      // 30
int NetCliRecvStoreQuery (const void * msg, void * userArg);      // 36
int NetCliRecvQuote (const void * msg, void * userArg);           // 31
int NetCliRecvSlotInfo (const void * msg, void * userArg);        // 38
int NetCliRecvMotdChunk (const void * msg, void * userArg);       // 23 (gcmotd)
