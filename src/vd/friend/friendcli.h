// The friend list: the player's friends and other name lists by category with each
// entry's online status, mirrored with the login server, which keeps categories 1 and 2
// (0 removes); categories 3 and 4 live on this client only. Requests go out through the
// login-server client; its answers (event 35, codes 38, 39, 40 and 44) change the list,
// and every change is told with a UI message.
//
// Threads: the game thread.
#pragma once
#include <cstdint>
#include "vd/net/cli/netcli.h"

struct EventHandlerHdr;

const uint32_t FRIEND_STATUS_OFFLINE = 0;
const uint32_t FRIEND_STATUS_ONLINE  = 1;
const uint32_t FRIEND_STATUSES       = 4;     // also: unknown
const uint32_t FRIEND_CATEGORY_NONE  = 0;
const uint32_t FRIEND_CATEGORY_FRIEND = 1;
const uint32_t FRIEND_CATEGORY_IGNORED = 2;
const uint32_t FRIEND_CATEGORY_LOCAL  = 3;
const uint32_t FRIEND_CATEGORY_TRADE  = 4;
const uint32_t FRIEND_CATEGORIES      = 5;

// UI messages and their payloads (valid during the post).
const uint32_t FRIEND_UI_MSG_ADDED   = 0x10000085;   // FriendMsgRecord
const uint32_t FRIEND_UI_MSG_ERROR   = 0x10000086;   // no payload
const uint32_t FRIEND_UI_MSG_REMOVED = 0x10000087;   // FriendMsgRemoved
const uint32_t FRIEND_UI_MSG_RENAMED = 0x10000088;   // FriendMsgRenamed
const uint32_t FRIEND_UI_MSG_CHANGED = 0x10000089;   // FriendMsgChanged

struct FriendRecord {
    uint32_t       category;
    uint32_t       status;                        // FRIEND_STATUSES: unknown
    uint8_t        userId[16];                    // zero while unknown
    wchar_t        friendName[NET_NAME_CHARS];
    wchar_t        characterName[NET_NAME_CHARS]; // the friend name while none is known
    uint32_t       friendId;
    bool           hasPresence;
    NetCliPresence presence;                      // the login server's last, copied
};
struct FriendMsgRecord  { const FriendRecord * record; };
struct FriendMsgRemoved { uint32_t friendId; };
struct FriendMsgRenamed { const wchar_t * name; uint32_t error; };
struct FriendMsgChanged { const FriendRecord * record; uint32_t category; uint32_t status; };

// Categories 3 and 4: a local record (once per friend name); 0 to 2: a login-server
// request; any other: a request for category 3. Both names non-empty (asserted).
void     FriendAdd (const wchar_t characterName[], const wchar_t friendName[], uint32_t category);
void     FriendRemove (uint32_t friendId);
void     FriendRename (uint32_t friendId, const wchar_t name[]);   // categories 1 and 2 only
void     FriendSetCategory (uint32_t friendId, uint32_t category);
// The player's own status (below FRIEND_STATUSES), sent to the login server.
void     FriendSetStatus (uint32_t status);
uint32_t FriendGetStatus ();                      // FRIEND_STATUSES before any was set
const FriendRecord * FriendGet (uint32_t friendId);   // a present record (asserted)
// The next present record after *cursor (0 starts), null after the last.
const FriendRecord * FriendNext (uint32_t * cursor);
const FriendRecord * FriendFindByName (const wchar_t name[]);
const FriendRecord * FriendFindByCharacter (const wchar_t name[]);
const FriendRecord * FriendFindByGuid (const uint8_t userId[16]);
unsigned FriendGetCategoryCount (uint32_t category);
bool     FriendIsIgnored (const wchar_t characterName[]);
// The game interface starts: the list empties and follows the login server.
void     FriendStart ();
// The game interface stops: own status 0 (sent), the list empties.
void     FriendStop ();
// Before a login: the list empties, own status unknown.
void     FriendReset ();
// Event 35: the login server's friend answers.
void     FriendOnNotify (const EventHandlerHdr & hdr, const void * data);
