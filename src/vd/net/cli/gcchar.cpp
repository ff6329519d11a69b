// Character, map and friend transactions: creating, deleting, renaming and playing a
// character, the district counts and the game server of a map, friends, the slot
// information and the code submission, with the replies that fill them. Game thread only.
#include <cstring>
#include "vd/net/cli/gcmsg.h"
#include "net/msg/msg.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

namespace {

// Each request is a transaction object: typically the constructor copies the caller's arguments
// into a zeroed result record, Send builds the message from it, and Complete adds the error and
// posts it to the game. Replies find the object by serial and fill the record before it completes.
// The map and district replies also finish the transaction, while the others only store or post
// values. Some steps also change the character list and the shared account record, whose character
// and territory serve as defaults for a later map request.
const uint32_t TERRITORY_CURRENT   = (uint32_t)-3;
// 11 & 0x1F is 11 and not GAME_TYPE_EXTRA, so a default request goes out as AUTH_SEND_MAP.
const uint32_t GAME_TYPE_DEFAULT   = 11;
const uint32_t GAME_TYPE_EXTRA     = 2;      // low five bits: the request carries the extra
// Higher bits do not affect the comparison: 0x22 & 0x1F is 2 and matches GAME_TYPE_EXTRA, 0x23 &
// 0x1F is 3 and does not.
const uint32_t GAME_TYPE_BITS      = 0x1F;
// Written to a character's state once its deletion has succeeded. Playing a character sets the
// state back to 0.
const uint32_t DELETED_STATE       = 3600;

// An exact comparison in which case counts, so a name typed in another case does not match the
// current character.
bool SameName (const wchar_t a[], const wchar_t b[]) {
    return !wcscmp(a, b);
}

// Common part of deleting and creating, whose messages both consist of id, serial and name. The
// derived classes choose the message and the result code and add their own Complete.
class CTransCharacterName : public NetCliTrans {
public:
    CTransCharacterName (uint32_t code, unsigned message, unsigned resultCode, const wchar_t name[])
        : NetCliTrans(code, NET_PROTOCOL_AUTH), m_message(message), m_resultCode(resultCode) {
        memset(&m_result, 0, sizeof(m_result));
        StrCopy(m_result.name, name, ARRSIZE(m_result.name));
    }

    void Send () override {
        // The record's own copy of the name is sent, so the caller's string is not needed after
        // the constructor.
        const MsgArg args[] = { m_message, m_serial, (MsgArg)m_result.name };
        NetCliSendArgs(args, ARRSIZE(args));
    }

protected:
    // Clears the current character in the account record, so that a later default map request does
    // not name it. The added group bit puts this transaction among those addressed by the session
    // group; the kind bits of the code stay as they were.
    void ForgetCurrent () {
        g_netCliAccount.characterName[0] = 0;
        memset(g_netCliAccount.characterId, 0, sizeof(g_netCliAccount.characterId));
        m_code |= NET_TRANS_GROUP_SESSION;
    }

    unsigned            m_message;
    unsigned            m_resultCode;
    NetCliCharacterName m_result;
};

class CTransDeleteCharacter : public CTransCharacterName {
public:
    explicit CTransDeleteCharacter (const wchar_t name[])
        : CTransCharacterName(NET_TRANS_DELETE_CHARACTER, AUTH_SEND_DELETE_CHARACTER, NET_RESULT_CHARACTER_DELETED,
            name) {}

    void Send () override {
        // Done when sending and not on success, so the current character is cleared even if the
        // server then refuses the deletion. Deleting another character leaves it alone.
        if (SameName(m_result.name, g_netCliAccount.characterName))
            ForgetCurrent();
        CTransCharacterName::Send();
    }

    void Complete () override {
        m_result.error = m_error;
        // The lookup adds an entry when the name is not in the list, so its result is used without
        // a null check.
        if (!m_error)
            NetCliFindOrAddCharacter(m_result.name)->state = DELETED_STATE;
        NetCliPostResult(m_resultCode, &m_result, sizeof(m_result));
    }
};

// Posts m_created in place of the inherited m_result, which here only supplies the name. The id
// and the address arrive in separate messages before completion and stay zero if they do not.
class CTransCreateCharacter : public CTransCharacterName {
public:
    explicit CTransCreateCharacter (const wchar_t name[])
        : CTransCharacterName(NET_TRANS_CREATE_CHARACTER, AUTH_SEND_CREATE_CHARACTER, NET_RESULT_CHARACTER_CREATED,
            name) {
        memset(&m_created, 0, sizeof(m_created));
    }

    void Send () override {
        // Unconditional, unlike in a deletion: whichever character was current is dropped before
        // the server has answered.
        ForgetCurrent();
        CTransCharacterName::Send();
    }

    void Complete () override {
        m_created.error = m_error;
        StrCopy(m_created.name, m_result.name, ARRSIZE(m_created.name));
        // Makes the new character the current one by id. Only NetCliRequestMap sets the name that
        // Send cleared. After an error the account keeps its zeroed id.
        if (!m_error)
            memcpy(g_netCliAccount.characterId, m_created.characterId, sizeof(g_netCliAccount.characterId));
        NetCliPostResult(m_resultCode, &m_created, sizeof(m_created));
    }

    // Only stores the values; nothing reaches the game until Complete posts them together with the
    // id and the error.
    void SetAddress (const ExeAddr & address, uint32_t value) override {
        m_created.address = address;
        m_created.value   = value;
    }

    NetCliCharacterCreated m_created;
};

// Tells the server which character is played and with what summary. The character list is brought
// up to date only once the server has agreed.
class CTransPlayCharacter : public NetCliTrans {
public:
    CTransPlayCharacter (const wchar_t name[], const uint8_t characterId[16], unsigned summaryBytes,
        const void * summary) : NetCliTrans(NET_TRANS_PLAY_CHARACTER, NET_PROTOCOL_AUTH) {
        // Has to hold before the copy below, which writes summaryBytes into the fixed array. A
        // summary of exactly the array's size still fits.
        ASSERT(summaryBytes <= sizeof(m_result.summary));
        memset(&m_result, 0, sizeof(m_result));
        StrCopy(m_result.name, name, ARRSIZE(m_result.name));
        m_result.summaryBytes = summaryBytes;
        // With zero bytes the summary pointer is not touched, so it may then be null.
        if (summaryBytes)
            memcpy(m_result.summary, summary, summaryBytes);
        // Kept outside the record because the id is neither sent nor posted; Complete needs it for
        // the character list.
        memcpy(m_characterId, characterId, sizeof(m_characterId));
    }

    void Send () override {
        const MsgArg args[] = { AUTH_SEND_PLAY_CHARACTER, m_serial, (MsgArg)m_result.name, m_result.summaryBytes,
            (MsgArg)m_result.summary };
        NetCliSendArgs(args, ARRSIZE(args));
    }

    void Complete () override {
        m_result.error = m_error;
        // After an error the list entry keeps its old state, id and summary.
        if (!m_error) {
            NetCliCharacterInfo * info = NetCliFindOrAddCharacter(m_result.name);
            info->state        = 0;
            info->summaryBytes = m_result.summaryBytes;
            memcpy(info->characterId, m_characterId, sizeof(info->characterId));
            // Copies the full array and not just summaryBytes. The bytes behind a short summary
            // are zero from the constructor, so nothing of a longer, earlier summary remains in
            // the entry.
            memcpy(info->summary, m_result.summary, sizeof(info->summary));
        }
        NetCliPostResult(NET_RESULT_CHARACTER_PLAYED, &m_result, sizeof(m_result));
    }

private:
    NetCliCharacterPlayed m_result;
    uint8_t               m_characterId[16];
};

// Serves the plain and the paid rename, which send the same fields and run under the same
// transaction code. Only the message id and the result code depend on m_paid.
class CTransRenameCharacter : public NetCliTrans {
public:
    CTransRenameCharacter (bool paid, const wchar_t oldName[], const wchar_t newName[])
        : NetCliTrans(NET_TRANS_RENAME_CHARACTER, NET_PROTOCOL_AUTH), m_paid(paid) {
        memset(&m_result, 0, sizeof(m_result));
        StrCopy(m_result.oldName, oldName, ARRSIZE(m_result.oldName));
        StrCopy(m_result.newName, newName, ARRSIZE(m_result.newName));
    }

    void Send () override {
        const MsgArg args[] = { m_paid ? AUTH_SEND_PAID_RENAME : AUTH_SEND_RENAME_CHARACTER, m_serial,
            (MsgArg)m_result.oldName, (MsgArg)m_result.newName };
        NetCliSendArgs(args, ARRSIZE(args));
    }

    void Complete () override {
        m_result.error = m_error;
        if (!m_error) {
            // Looked up by the old name, since the list still has the character under it. An
            // unknown name gets a new entry, which then takes the new name.
            NetCliCharacterInfo * info = NetCliFindOrAddCharacter(m_result.oldName);
            StrCopy(info->name, m_result.newName, ARRSIZE(info->name));
            info->value = 0;
        }
        NetCliPostResult(m_paid ? NET_RESULT_PAID_RENAME : NET_RESULT_CHARACTER_RENAMED, &m_result, sizeof(m_result));
    }

private:
    bool                   m_paid;
    NetCliCharacterRenamed m_result;
};

class CTransDistrictCounts : public NetCliTrans {
public:
    CTransDistrictCounts (uint32_t a, uint32_t b, uint32_t c) : NetCliTrans(NET_TRANS_DISTRICT_COUNTS, NET_PROTOCOL_AUTH) {
        memset(&m_result, 0, sizeof(m_result));
        // The record holds the values in the order they are sent.
        m_result.values[0] = a;
        m_result.values[1] = c;
        m_result.values[2] = b;
    }

    void Send () override {
        const MsgArg args[] = { AUTH_SEND_DISTRICT_COUNTS, m_serial, m_result.values[0], m_result.values[1],
            m_result.values[2] };
        NetCliSendArgs(args, ARRSIZE(args));
    }

    void Complete () override {
        m_result.error = m_error;
        NetCliPostResult(NET_RESULT_DISTRICT_COUNTS, &m_result, sizeof(m_result));
    }

    // Public because NetCliRecvDistricts writes the counts into it. The constructor's zeroing
    // matters here: the total is summed up in place, and districts without an entry read as 0.
    NetCliDistrictCounts m_result;
};

// Asks for the game server of a map. The record holds first the request and then also the answer,
// so the posted result shows both.
class CTransMap : public NetCliTrans {
public:
    CTransMap (uint32_t gameType, uint32_t mapId, uint32_t district, uint32_t territory, const uint8_t characterId[16],
        const uint8_t extra[16], uint32_t value) : NetCliTrans(NET_TRANS_MAP, NET_PROTOCOL_AUTH) {
        memset(&m_result, 0, sizeof(m_result));
        m_result.gameType  = gameType;
        m_result.mapId     = mapId;
        m_result.district  = district;
        // TERRITORY_CURRENT is replaced when the object is made, so a territory change between
        // then and the sending does not affect this request.
        m_result.territory = territory == TERRITORY_CURRENT ? g_netCliAccount.territory : territory;
        m_result.value     = value;
        // Both ids may be null and then stay zero. The character id is in neither message; it only
        // goes back to the game with the result.
        if (characterId)
            memcpy(m_result.characterId, characterId, sizeof(m_result.characterId));
        if (extra)
            memcpy(m_result.extra, extra, sizeof(m_result.extra));
    }

    void Send () override {
        // The sign is tested first: 0x80000002 has the low bits of GAME_TYPE_EXTRA but is negative
        // as a signed number, so it goes out as the plain request. In the extra form the number in
        // value is not sent, in the plain form the 16 extra bytes are not.
        if ((int32_t)m_result.gameType >= 0 && (m_result.gameType & GAME_TYPE_BITS) == GAME_TYPE_EXTRA) {
            const MsgArg args[] = { AUTH_SEND_MAP_EXTRA, m_serial, m_result.gameType, m_result.mapId,
                m_result.district, m_result.territory, (MsgArg)m_result.extra };
            NetCliSendArgs(args, ARRSIZE(args));
        }
        else {
            const MsgArg args[] = { AUTH_SEND_MAP, m_serial, m_result.gameType, m_result.mapId, m_result.district,
                m_result.territory, m_result.value };
            NetCliSendArgs(args, ARRSIZE(args));
        }
    }

    void Complete () override {
        m_result.error = m_error;
        // A territory the server accepted becomes the one that TERRITORY_CURRENT stands for from
        // then on. A failed request leaves it unchanged and does not join the session group.
        if (!m_error) {
            g_netCliAccount.territory = m_result.territory;
            m_code |= NET_TRANS_GROUP_SESSION;
        }
        NetCliPostResult(NET_RESULT_MAP, &m_result, sizeof(m_result));
    }

    NetCliMapReply m_result;
};

// Covers two requests with one result. With a friend id it changes the category of that friend,
// without one it adds a friend by name.
class CTransFriend : public NetCliTrans {
public:
    CTransFriend (const uint8_t friendId[16], const wchar_t characterName[], const wchar_t friendName[],
        uint32_t category) : NetCliTrans(NET_TRANS_FRIEND, NET_PROTOCOL_AUTH), m_byId(friendId != nullptr) {
        memset(&m_result, 0, sizeof(m_result));
        m_result.category = category;
        if (friendId)
            memcpy(m_result.friendId, friendId, sizeof(m_result.friendId));
        // Null names become empty strings. When the id is used, neither name is sent, but both are
        // still posted with the result.
        StrCopy(m_result.character, characterName ? characterName : L"", ARRSIZE(m_result.character));
        StrCopy(m_result.name, friendName ? friendName : L"", ARRSIZE(m_result.name));
    }

    void Send () override {
        if (m_byId) {
            const MsgArg args[] = { AUTH_SEND_FRIEND_CATEGORY, m_serial, m_result.category, (MsgArg)m_result.friendId };
            NetCliSendArgs(args, ARRSIZE(args));
        }
        else {
            const MsgArg args[] = { AUTH_SEND_ADD_FRIEND, m_serial, m_result.category, (MsgArg)m_result.character,
                (MsgArg)m_result.name };
            NetCliSendArgs(args, ARRSIZE(args));
        }
    }

    void Complete () override {
        m_result.error = m_error;
        NetCliPostResult(NET_RESULT_FRIEND, &m_result, sizeof(m_result));
    }

    void SetText (const wchar_t text[]) override {
        // An empty text does not replace the name, so the result falls back to the name the caller
        // gave.
        if (text[0])
            StrCopy(m_result.name, text, ARRSIZE(m_result.name));
    }

private:
    bool         m_byId;
    NetCliFriend m_result;
};

class CTransRenameFriend : public NetCliTrans {
public:
    CTransRenameFriend (const uint8_t friendId[16], const wchar_t name[])
        : NetCliTrans(NET_TRANS_RENAME_FRIEND, NET_PROTOCOL_AUTH) {
        memset(&m_result, 0, sizeof(m_result));
        memcpy(m_result.friendId, friendId, sizeof(m_result.friendId));
        StrCopy(m_result.name, name, ARRSIZE(m_result.name));
    }

    void Send () override {
        const MsgArg args[] = { AUTH_SEND_RENAME_FRIEND, m_serial, (MsgArg)m_result.friendId, (MsgArg)m_result.name };
        NetCliSendArgs(args, ARRSIZE(args));
    }

    void Complete () override {
        m_result.error = m_error;
        NetCliPostResult(NET_RESULT_FRIEND_RENAMED, &m_result, sizeof(m_result));
    }

    // Takes the server's text even if it is empty, unlike CTransFriend.
    void SetText (const wchar_t text[]) override {
        StrCopy(m_result.name, text, ARRSIZE(m_result.name));
    }

private:
    NetCliFriendRenamed m_result;
};

class CTransSlotInfo : public NetCliTrans {
public:
    CTransSlotInfo () : NetCliTrans(NET_TRANS_SLOT_INFO, NET_PROTOCOL_AUTH), m_value(0) {}

    void Send () override {
        const MsgArg args[] = { AUTH_SEND_SLOT_INFO, m_serial };
        NetCliSendArgs(args, ARRSIZE(args));
    }

    void Complete () override {
        // Posted as two words, the error first. The value is 0 if no reply has filled it in.
        const uint32_t result[] = { m_error, m_value };
        NetCliPostResult(NET_RESULT_SLOT_INFO, result, sizeof(result));
    }

    uint32_t m_value;
};

class CTransSubmitCode : public NetCliTrans {
public:
    explicit CTransSubmitCode (const wchar_t code[]) : NetCliTrans(NET_TRANS_SUBMIT_CODE, NET_PROTOCOL_AUTH) {
        StrCopy(m_code10, code ? code : L"", ARRSIZE(m_code10));
    }

    void Send () override {
        const MsgArg args[] = { AUTH_SEND_SUBMIT_CODE, m_serial, (MsgArg)m_code10 };
        NetCliSendArgs(args, ARRSIZE(args));
    }

    void Complete () override {
        const uint32_t error = m_error;
        NetCliPostResult(NET_RESULT_CODE_SUBMITTED, &error, sizeof(error));
    }

private:
    // Room for nine characters and the terminator; a longer code does not fit. The name keeps it
    // apart from m_code, the transaction code of the base class.
    wchar_t m_code10[10];
};

// The argument is fully constructed before the body runs, so Send cannot meet a half-built record.
// The pointer is not passed on to NetCliRunTransactions, which has to know the object from its
// construction.
template <class T> T * Start (T * trans) {
    NetCliRunTransactions();
    return trans;
}

// Messages 9 and 26 fill their transaction whatever its state.
template <class T> T * FindAnyState (uint32_t serial, uint32_t code) {
    NetCliTrans * trans = NetCliTransFind(serial);
    // The serial comes from the server and could belong to another kind of transaction, so the
    // kind is checked before the cast. Both codes are masked because a transaction can gain group
    // bits while it runs, as ForgetCurrent shows.
    return trans && (trans->m_code & NET_TRANS_KIND_MASK) == (code & NET_TRANS_KIND_MASK) ? (T *)trans : nullptr;
}

} // namespace

//============================================================================
// Operations
//============================================================================

void NetCliCreateCharacter (const wchar_t name[]) {
    ASSERT(name);
    Start(new CTransCreateCharacter(name));
}

void NetCliDeleteCharacter (const wchar_t name[]) {
    ASSERT(name);
    Start(new CTransDeleteCharacter(name));
}

void NetCliRenameCharacter (const wchar_t oldName[], const wchar_t newName[]) {
    ASSERT(oldName && newName);
    Start(new CTransRenameCharacter(false, oldName, newName));
}

void NetCliPaidRenameCharacter (const wchar_t oldName[], const wchar_t newName[]) {
    ASSERT(oldName && newName);
    Start(new CTransRenameCharacter(true, oldName, newName));
}

// The summary may be null only when summaryBytes is 0.
void NetCliPlayCharacter (const wchar_t name[], const uint8_t characterId[16], unsigned summaryBytes,
    const void * summary) {
    ASSERT(name && characterId);
    ASSERT(summaryBytes <= NET_SUMMARY_BYTES);    // charSummaryBytes <= sizeof(trans->m_event.inCharacterData)
    Start(new CTransPlayCharacter(name, characterId, summaryBytes, summary));
}

void NetCliRequestMap (uint32_t gameType, uint32_t mapId, uint32_t district, uint32_t territory,
    const wchar_t characterName[], const uint8_t characterId[16], const uint8_t extra[16], uint32_t value) {
    // Comes before the new transaction is made, so that only older map requests are cancelled.
    NetCliCancelTransactions(NET_TRANS_GROUP_MAP);
    // The account takes the new character at once, not after the server's answer, and a failed
    // request does not restore the old one. Null arguments clear the name and the id.
    StrCopy(g_netCliAccount.characterName, characterName ? characterName : L"",
        ARRSIZE(g_netCliAccount.characterName));
    if (characterId)
        memcpy(g_netCliAccount.characterId, characterId, sizeof(g_netCliAccount.characterId));
    else
        memset(g_netCliAccount.characterId, 0, sizeof(g_netCliAccount.characterId));
    Start(new CTransMap(gameType, mapId, district, territory, characterId, extra, value));
}

void NetCliRequestMapDefault () {
    NetCliCancelTransactions(NET_TRANS_GROUP_MAP);
    // Keeps the current character and territory: map, district and value are 0, and there are no
    // extra bytes.
    Start(new CTransMap(GAME_TYPE_DEFAULT, 0, 0, TERRITORY_CURRENT, g_netCliAccount.characterId, nullptr, 0));
}

void NetCliRequestDistrictCounts (uint32_t a, uint32_t b, uint32_t c) {
    Start(new CTransDistrictCounts(a, b, c));
}

void NetCliAddFriend (const wchar_t characterName[], const wchar_t friendName[], uint32_t category) {
    Start(new CTransFriend(nullptr, characterName, friendName, category));
}

void NetCliSetFriendCategory (const uint8_t friendId[16], const wchar_t friendName[], uint32_t category) {
    ASSERT(friendId);
    // The non-null id selects the category message. The name is passed only so that the result can
    // show it.
    Start(new CTransFriend(friendId, nullptr, friendName, category));
}

void NetCliRenameFriend (const uint8_t friendId[16], const wchar_t name[]) {
    ASSERT(friendId && name);
    Start(new CTransRenameFriend(friendId, name));
}

void NetCliRequestSlotInfo () {
    Start(new CTransSlotInfo);
}

void NetCliSubmitCode (const wchar_t code[]) {
    Start(new CTransSubmitCode(code));
}

//============================================================================
// Replies
//============================================================================

void NetCliSetCreatedCharacterId (uint32_t serial, const uint8_t id[16]) {
    // Takes effect only while a creation with this serial is waiting; otherwise the id is dropped.
    if (CTransCreateCharacter * trans = NetCliFindWaiting<CTransCreateCharacter>(serial, NET_TRANS_CREATE_CHARACTER))
        memcpy(trans->m_created.characterId, id, sizeof(trans->m_created.characterId));
}

int NetCliRecvDistricts (const void * msg, void *) {
    const AuthDistrictsMsg * districts = (const AuthDistrictsMsg *)msg;
    CTransDistrictCounts * trans = FindAnyState<CTransDistrictCounts>(districts->serial, NET_TRANS_DISTRICT_COUNTS);
    if (!trans)
        return 1;
    // The loop stops at the array's capacity even if the message states more entries.
    for (unsigned i = 0; i < districts->entries && i < AUTH_DISTRICT_ENTRIES; ++i) {
        const uint32_t index = districts->entry[i].index;
        // Counts toward the total even when the index has no slot. With the entries (0, 5), (1, 7)
        // and (NET_DISTRICT_SLOTS, 3) the total is 15, while the slots hold only 5 and 7. An index
        // that comes twice is added twice, but its slot keeps the last count.
        trans->m_result.total += districts->entry[i].count;
        if (index < NET_DISTRICT_SLOTS)
            trans->m_result.counts[index] = districts->entry[i].count;
    }
    // Has to come after the loop, because finishing with error 0 is what posts the record.
    NetCliTransFinish(trans, 0);
    return 1;
}

int NetCliRecvMap (const void * msg, void *) {
    const AuthMapMsg * map = (const AuthMapMsg *)msg;
    CTransMap * trans = FindAnyState<CTransMap>(map->serial, NET_TRANS_MAP);
    if (!trans)
        return 1;
    // The server's game type and map replace the requested ones, so the result shows what was
    // granted. District and territory stay as requested.
    trans->m_result.gameType    = map->gameType;
    trans->m_result.mapId       = map->mapId;
    trans->m_result.address     = map->address;
    trans->m_result.serverValue = map->value;
    NetCliTransFinish(trans, 0);
    return 1;
}

int NetCliRecvFriend (const void * msg, void *) {
    const AuthFriendMsg * add = (const AuthFriendMsg *)msg;
    // Needs a waiting transaction with this serial but passes 0 where other replies name a kind,
    // and uses the transaction only as a condition.
    if (!NetCliTransFindWaiting(add->serial, 0))
        return 1;
    NetCliFriend result;
    memset(&result, 0, sizeof(result));
    result.category = add->value;
    memcpy(result.friendId, add->friendId, sizeof(result.friendId));
    StrCopy(result.name, add->name, ARRSIZE(result.name));
    // Posts without finishing the transaction, so several such messages can answer one request,
    // each with its own result. The error and the character name in it are zero.
    NetCliPostResult(NET_RESULT_FRIEND, &result, sizeof(result));
    return 1;
}

int NetCliRecvSlotInfo (const void * msg, void *) {
    const AuthSerialMsg * info = (const AuthSerialMsg *)msg;
    // Only stores the value; the result is posted when the transaction completes.
    if (CTransSlotInfo * trans = NetCliFindWaiting<CTransSlotInfo>(info->serial, NET_TRANS_SLOT_INFO))
        trans->m_value = info->value;
    return 1;
}
