// The friend list's operations and the login server's answers (see friendcli.h).
#include <cwchar>
#include "vd/friend/friendlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "vd/comm/commcli.h"

namespace {

// Keeps the friend list in step with the login server and tells the interface about changes.
// Public calls on server-kept records send a request and leave the table alone; the table changes
// when FriendOnNotify receives the answer and passes a checked copy to its handler. Records of
// categories 3 and 4 have no such round trip: they are added and removed at once. Handlers change
// the table first and broadcast afterwards, so receivers see the new state. FriendStart must run
// before answers can arrive, and FriendStop undoes it.
const uint32_t CATEGORY_INVALID = FRIEND_CATEGORIES;

// Server categories: 0, 1 and 2 as they are, anything else the login server's 3.
uint32_t RequestCategory (uint32_t category) {
    return category <= FRIEND_CATEGORY_IGNORED ? category : FRIEND_CATEGORY_LOCAL;
}

// Such a record has no counterpart on the server, so callers change the table directly instead of
// waiting for an answer.
bool IsLocal (const FriendRecord & record) {
    return record.category == FRIEND_CATEGORY_LOCAL || record.category == FRIEND_CATEGORY_TRADE;
}

bool IsZeroId (const uint8_t id[16]) {
    static const uint8_t s_zero[16] = {};
    return !MemCmp(id, s_zero, 16);
}

// Turns an id into its record for calls that require a present one; a stale or zero id trips the
// assert.
FriendRecord * Present (uint32_t friendId) {
    FriendRecord * record = FriendTableGet(friendId);
    ASSERT(record);
    return record;
}

void PostAdded (const FriendRecord * record) {
    FriendMsgRecord msg = { record };
    FrameBroadcastMsg(FRIEND_UI_MSG_ADDED, &msg, nullptr);
}

void PostRemoved (uint32_t friendId) {
    FriendMsgRemoved msg = { friendId };
    FrameBroadcastMsg(FRIEND_UI_MSG_REMOVED, &msg, nullptr);
}

// The category and status arguments are the values before the change, and the new ones are read
// from the record. A move from friend to ignored posts category 1 while record->category is
// already 2.
void PostChanged (const FriendRecord * record, uint32_t category, uint32_t status) {
    FriendMsgChanged msg = { record, category, status };
    FrameBroadcastMsg(FRIEND_UI_MSG_CHANGED, &msg, nullptr);
}

// A name field of a server record, cut inside its field when it has no terminator.
void CopyName (wchar_t dst[NET_NAME_CHARS], const wchar_t src[NET_NAME_CHARS]) {
    MemCopy(dst, src, NET_NAME_CHARS * sizeof(wchar_t));
    dst[NET_NAME_CHARS - 1] = 0;
}

// Names and identifier that a notification brings: a non-empty character name and a
// non-zero identifier replace the stored ones.
void UpdateNames (FriendRecord * record, const wchar_t characterName[], const uint8_t userId[16]) {
    // The comparison spares the table a needless re-index when the name is unchanged; an empty
    // name would wipe a known one, so it is skipped.
    if (characterName[0] && wcscmp(characterName, record->characterName))
        FriendTableSetCharacterName(record, characterName);
    if (!IsZeroId(userId))
        FriendTableSetUserId(record, userId);
}

// Answers with an error touch no record: they put a line on the friend channel and post the error
// message. Otherwise the friend name decides between updating, removing and adding.
void OnFriend (const NetCliFriend & result) {
    wchar_t friendName[NET_NAME_CHARS], characterName[NET_NAME_CHARS];
    CopyName(friendName, result.name);
    CopyName(characterName, result.character);
    if (result.error) {
        CommCliPostText(COMM_CHANNEL_FRIEND, TextEncode(CommCliErrorText(result.error), TEXT_PARAM_STR_FIRST,
            friendName, 0));
        FrameBroadcastMsg(FRIEND_UI_MSG_ERROR, nullptr, nullptr);
        return;
    }
    // Categories above 2 are not taken from the server: 3 becomes CATEGORY_INVALID (5), which
    // updates the names of a known record but leaves its category, and adds nothing for an unknown
    // name.
    const uint32_t category = result.category <= FRIEND_CATEGORY_IGNORED ? result.category : CATEGORY_INVALID;
    if (FriendRecord * record = FriendTableFindName(friendName)) {
        UpdateNames(record, characterName, result.friendId);
        if (category == FRIEND_CATEGORY_NONE) {
            // The id is saved first because FriendTableRemove deletes the record.
            const uint32_t friendId = record->friendId;
            FriendTableRemove(record);
            PostRemoved(friendId);
            return;
        }
        const uint32_t previous = record->category;
        if (category != CATEGORY_INVALID)
            FriendTableSetCategory(record, category);
        PostChanged(record, previous, record->status);
        return;
    }
    if (category == FRIEND_CATEGORY_NONE || category == CATEGORY_INVALID || !friendName[0])
        return;
    // The status starts as unknown (4) until a status notification brings a real one.
    PostAdded(FriendTableAdd(category, FRIEND_STATUSES, result.friendId, friendName, characterName));
}

// The rename message is posted on success and failure alike, so whoever asked learns the outcome
// through its error field. The record is found by user identifier, since the name is the very
// thing that changed.
void OnRenamed (const NetCliFriendRenamed & result) {
    wchar_t name[NET_NAME_CHARS];
    CopyName(name, result.name);
    if (!result.error && name[0]) {
        if (FriendRecord * record = FriendTableFindGuid(result.friendId)) {
            FriendTableSetFriendName(record, name);
            PostChanged(record, record->category, record->status);
        }
    }
    FriendMsgRenamed msg = { name, result.error };
    FrameBroadcastMsg(FRIEND_UI_MSG_RENAMED, &msg, nullptr);
}

// The presence is copied: the record it came in lives only while the event is handled.
void OnPresence (const NetCliPresence & presence) {
    wchar_t name[NET_NAME_CHARS];
    CopyName(name, presence.name);
    // Presence for a name not in the list is dropped; no record is made for it.
    FriendRecord * record = FriendTableFindName(name);
    if (!record)
        return;
    record->presence = presence;
    // The structure assignment above may have brought an unterminated name, so it is written again
    // with its terminator.
    CopyName(record->presence.name, presence.name);
    record->hasPresence = true;
    PostChanged(record, record->category, record->status);
}

void OnStatus (const NetCliFriendInfo & info) {
    wchar_t friendName[NET_NAME_CHARS], characterName[NET_NAME_CHARS];
    CopyName(friendName, info.text1);
    CopyName(characterName, info.text2);
    FriendRecord * record = FriendTableFindName(friendName);
    if (!record)
        return;
    const uint32_t previous = record->status;
    // Values of 4 and above all become FRIEND_STATUSES, so a stored status is either a real one or
    // unknown: 2 stays 2, 9 becomes 4.
    record->status = info.value < FRIEND_STATUSES ? info.value : FRIEND_STATUSES;
    UpdateNames(record, characterName, info.friendId);
    PostChanged(record, record->category, previous);
}

// Hands a copy of the notification's record to its handler; a record of the wrong size
// is logged and dropped.
template <class T>
void Handle (const EventNetHdr & net, const void * data, unsigned bytes, void (* handler) (const T &)) {
    // Both sizes must agree: the event's total with header plus record, and the header's own count
    // with the record. Otherwise the copy below could read past the data.
    if (bytes != sizeof(EventNetHdr) + sizeof(T) || net.bytes != sizeof(T)) {
        LogMsg(2, "Friend notification %u of %u bytes dropped", net.code, net.bytes);
        return;
    }
    T copy;
    MemCopy(&copy, (const uint8_t *)data + sizeof(EventNetHdr), sizeof(copy));
    handler(copy);
}

} // namespace

void FriendOnNotify (const EventHandlerHdr & hdr, const void * data) {
    if (!data || hdr.bytes < sizeof(EventNetHdr))
        return;
    EventNetHdr net;
    MemCopy(&net, data, sizeof(net));
    // Only events with key 0 are handled here; others are left alone without a log line.
    if (net.key)
        return;
    switch (net.code) {
        case NET_RESULT_FRIEND:         Handle<NetCliFriend>(net, data, hdr.bytes, OnFriend); break;
        case NET_RESULT_FRIEND_RENAMED: Handle<NetCliFriendRenamed>(net, data, hdr.bytes, OnRenamed); break;
        case NET_RESULT_PRESENCE:       Handle<NetCliPresence>(net, data, hdr.bytes, OnPresence); break;
        case NET_RESULT_FRIEND_INFO:    Handle<NetCliFriendInfo>(net, data, hdr.bytes, OnStatus); break;
        default:                        break;
    }
}

void FriendAdd (const wchar_t characterName[], const wchar_t friendName[], uint32_t category) {
    ASSERT(characterName && characterName[0] && friendName && friendName[0]);
    if (category == FRIEND_CATEGORY_LOCAL || category == FRIEND_CATEGORY_TRADE) {
        // A second local entry for the same friend name is silently ignored, whichever category
        // the first one has.
        if (FriendTableFindName(friendName))
            return;
        static const uint8_t s_zero[16] = {};
        PostAdded(FriendTableAdd(category, FRIEND_STATUS_ONLINE, s_zero, friendName, characterName));
        return;
    }
    NetCliAddFriend(characterName, friendName, RequestCategory(category));
}

// A server-kept record stays in the list after this call; OnFriend takes it out when an answer
// with category 0 arrives.
void FriendRemove (uint32_t friendId) {
    FriendRecord * record = Present(friendId);
    if (IsLocal(*record)) {
        FriendTableRemove(record);
        PostRemoved(friendId);
        return;
    }
    NetCliSetFriendCategory(record->userId, record->friendName, FRIEND_CATEGORY_NONE);
}

void FriendRename (uint32_t friendId, const wchar_t name[]) {
    ASSERT(name);
    FriendRecord * record = Present(friendId);
    if (record->category != FRIEND_CATEGORY_FRIEND && record->category != FRIEND_CATEGORY_IGNORED)
        return;
    wchar_t field[NET_NAME_CHARS];
    // The name is copied into a full-size field first, so the request gets a buffer of
    // NET_NAME_CHARS whatever the length of the caller's string.
    StrCopy(field, name, ARRSIZE(field));
    NetCliRenameFriend(record->userId, field);
}

void FriendSetCategory (uint32_t friendId, uint32_t category) {
    FriendRecord * record = Present(friendId);
    // Ignoring someone drops their presence at once, without waiting for the server's answer.
    if (category == FRIEND_CATEGORY_IGNORED)
        record->hasPresence = false;
    if (IsLocal(*record)) {
        // The request must go out before the removal, because it reads both names from the record
        // that is then deleted. The entry comes back as a new record when the server answers.
        NetCliAddFriend(record->characterName, record->friendName, RequestCategory(category));
        FriendTableRemove(record);
        PostRemoved(friendId);
        return;
    }
    NetCliSetFriendCategory(record->userId, record->friendName, RequestCategory(category));
}

void FriendSetStatus (uint32_t status) {
    ASSERT(status < FRIEND_STATUSES);
    FriendTableOwnStatus() = status;
    NetCliSetFriendStatus(status);
}

uint32_t FriendGetStatus () {
    return FriendTableOwnStatus();
}

const FriendRecord * FriendGet (uint32_t friendId) {
    return Present(friendId);
}

// The cursor is an id, not a pointer, so the current record may be removed during a walk. After
// the last record the cursor is 0 again, and another call would start over.
const FriendRecord * FriendNext (uint32_t * cursor) {
    ASSERT(cursor);
    *cursor = FriendTableNextId(*cursor);
    return *cursor ? FriendTableGet(*cursor) : nullptr;
}

const FriendRecord * FriendFindByName (const wchar_t name[]) {
    return name ? FriendTableFindName(name) : nullptr;
}

const FriendRecord * FriendFindByCharacter (const wchar_t name[]) {
    return name ? FriendTableFindCharacter(name) : nullptr;
}

const FriendRecord * FriendFindByGuid (const uint8_t userId[16]) {
    return userId ? FriendTableFindGuid(userId) : nullptr;
}

unsigned FriendGetCategoryCount (uint32_t category) {
    return FriendTableCount(category);
}

// Looks up the character name, not the friend name; a null or unknown name counts as not ignored.
bool FriendIsIgnored (const wchar_t characterName[]) {
    const FriendRecord * record = FriendFindByCharacter(characterName);
    return record && record->category == FRIEND_CATEGORY_IGNORED;
}

void FriendStart () {
    FriendReset();
    EventRegisterHandler(EVENT_NET, FriendOnNotify, 0);
}

// The offline status is sent while stopping, and the handler is gone before the table is emptied,
// so late answers cannot refill it. No removal messages are posted for the dropped records.
void FriendStop () {
    FriendTableOwnStatus() = FRIEND_STATUS_OFFLINE;
    NetCliSetFriendStatus(FRIEND_STATUS_OFFLINE);
    EventUnregisterHandler(EVENT_NET, FriendOnNotify);
    FriendTableEmpty();
}

void FriendReset () {
    FriendTableEmpty();
    FriendTableOwnStatus() = FRIEND_STATUSES;
}
