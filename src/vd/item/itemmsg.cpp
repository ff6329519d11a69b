// The item client's message table on game channel 0 (34 send rows, 56 receive rows,
// registered whole) and the receive procedures of the items' own messages: describe,
// detail, quantity, custom name, price, profession and removal.
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "net/msg/msg.h"
#include "vd/item/itemlocal.h"
#include "vd/net/cli/netcli.h"

using ItemClient::CItem;

namespace {

// Ties each message's wire layout to the code that handles it. A row of field words describes a
// message, the message layer unpacks the bytes into a record, and the procedure paired with the
// row casts the raw pointer to that record, so row, record and procedure must change together. The
// item procedures check ids, file words and code words before they touch an item, then call the
// item functions and notify the interface where needed. Registration runs from a static object,
// while ItemMsgSend needs a live game connection to send anything.
const unsigned ITEM_NAME_DATA_CHARS   = 64;
// Sizes both the row of message 317 and its record, so the two stay equal; the constant above does
// the same for the detail's name data.
const unsigned ITEM_CUSTOM_NAME_CHARS = 32;

#define FIELD(type, index, count) MsgFieldWord(MSG_FIELD_##type, index, count)
// On the wire these take one, two or four bytes, but each fills a whole 32-bit slot in the record,
// which is why the records hold uint32_t for all three.
const uint32_t U8  = FIELD(INT, 0, 1);
const uint32_t U16 = FIELD(INT, 0, 2);
const uint32_t U32 = FIELD(INT, 0, 4);
#define STR(n)     FIELD(STRING, 1, n)
// The count is a field of its own ahead of the data, so a record needs a count slot before the
// values.
#define ARR16(n)   FIELD(ARRAY_COUNT, 1, n), FIELD(VAR_BLOB, 1, n)
#define ARR32(n)   FIELD(ARRAY_COUNT, 2, n), FIELD(VAR_BLOB, 2, n)
#define GROUP(n)   FIELD(STRUCT_ARRAY, 0, n)
// Nine fields in the order of MsgDescribe after its id. Register checks the total size but not the
// order, so keep the two lists in step by hand.
#define DESCRIBE   U32, U32, U8, U8, U16, U16, U8, U32, U32
// The code words are a group of one u32, up to 64 times (a one-byte count on the wire).
#define DETAIL     U32, U32, STR(ITEM_NAME_DATA_CHARS), GROUP(ITEM_CODE_MAX), U32

//===========================================================================
// Records (u32 id, then one slot per field)
//===========================================================================
struct MsgWords3 {
    uint32_t id, a, b;
};

struct MsgDescribe {
    uint32_t id, item, fileWord, type, material, dyeColors, formulaPlusOne, formulaExtra, flags, unitValue;
};

struct MsgDetailPart {
    uint32_t definition, quantity;
    wchar_t  nameData[ITEM_NAME_DATA_CHARS];
    uint32_t codeCount;
    uint32_t codes[ITEM_CODE_MAX + 1];     // the layer sizes a group for one more than can come
};

struct MsgDetail {
    uint32_t      id, item;
    MsgDetailPart detail;
};

// Matches DESCRIBE followed by DETAIL: the detail part carries no item id of its own, and the one
// in the summary serves both. Message 356 has no summary, so its record puts an id in front
// instead.
struct MsgDescribeDetail {
    MsgDescribe   summary;
    MsgDetailPart detail;
};

struct MsgCustomName {
    uint32_t id, item;
    wchar_t  name[ITEM_CUSTOM_NAME_CHARS];
};

//===========================================================================
// Checks of server data: every bad value is logged and the message dropped.
//===========================================================================
bool ItemIdInRange (uint32_t itemId, const char what[]) {
    if (itemId && itemId < ITEM_ID_LIMIT)
        return true;
    LogMsg(2, "%s: item id %u out of range: dropped", what, itemId);
    return false;
}

// The fetch bit alone names no file either.
bool FileIdPresent (const MsgDescribe & msg, const MsgDetailPart * detail) {
    if (msg.fileWord & ~ITEM_FILE_WORD_FETCH)
        return true;
    // Only messages 357 and 358 bring a detail; for them the first four bytes of the name data are
    // logged as a number. The copy avoids reading wchar_t storage through a uint32_t pointer.
    if (detail) {
        uint32_t nameWord;
        memcpy(&nameWord, detail->nameData, sizeof(nameWord));
        LogMsgW(2, L"FileId=0, item name=%d. type=%d", (int)nameWord, (int)msg.type);
    }
    else {
        LogMsgW(2, L"FileId=0, type=%d", (int)msg.type);
    }
    LogMsg(2, "Item %u described without a file: dropped", msg.item);
    return false;
}

// Returns false after logging, and callers must then leave the item untouched. The count is tested
// first because the second test indexes with it.
bool DetailValid (uint32_t itemId, const MsgDetailPart & detail) {
    if (detail.codeCount > ITEM_CODE_MAX) {
        LogMsg(2, "Item %u detail: %u code words: dropped", itemId, detail.codeCount);
        return false;
    }
    // The test for zero keeps the index from wrapping when no code words came.
    if (detail.codeCount && detail.codes[detail.codeCount - 1] == ITEM_CODE_TERMINATOR) {
        LogMsg(2, "Item %u detail: code words end in the terminator: dropped", itemId);
        return false;
    }
    return true;
}

// Filled by position, so the order here must follow the members of ItemDescribeArgs.
ItemDescribeArgs Args (const MsgDescribe & msg) {
    return ItemDescribeArgs { msg.item, msg.fileWord, msg.type, msg.material, msg.dyeColors, msg.formulaPlusOne,
        msg.formulaExtra, msg.flags, msg.unitValue };
}

// Messages 355 and 358 make a fresh item: a live one is destroyed first.
void DestroyForFresh (uint32_t itemId) {
    // With no live item nothing is done, the market lists included. The lists are searched by id,
    // which stays usable after the item is gone.
    if (CItem * item = ItemFind(itemId)) {
        ItemDestroy(item);
        ItemMarketRemove(itemId);
    }
}

void SetDetail (CItem * item, const MsgDetailPart & detail) {
    ItemSetDetail(item, detail.definition, detail.quantity, detail.nameData, detail.codeCount, detail.codes);
}

// The detail's live item; a message for an item the server never described is dropped.
CItem * LiveItem (uint32_t itemId, const char what[]) {
    if (!ItemIdInRange(itemId, what))
        return nullptr;
    return ItemFindLogged(itemId, what);
}

//===========================================================================
// Receive procedures
//===========================================================================
int RecvQuantity (const void * msg, void *) {
    const MsgWords3 & m = *(const MsgWords3 *)msg;
    CItem * item = LiveItem(m.a, "Item quantity");
    if (!item)
        return 1;
    // The quantity is part of the detail, so an item that was only described has none to change
    // yet.
    if (!item->IsDetailHigh()) {
        LogMsg(2, "Item quantity: item %u has no detail: dropped", m.a);
        return 1;
    }
    // Only the low 16 bits count: 0x10005 sets a quantity of 5.
    ItemSetQuantity(item, m.b & 0xFFFF);
    ItemNotifyChanged(item);
    return 1;
}

int RecvCustomName (const void * msg, void *) {
    const MsgCustomName & m = *(const MsgCustomName *)msg;
    if (CItem * item = LiveItem(m.item, "Item custom name")) {
        ItemSetCustomName(item, m.name);
        ItemNotifyChanged(item);
    }
    return 1;
}

int RecvPrice (const void * msg, void *) {
    const MsgWords3 & m = *(const MsgWords3 *)msg;
    if (CItem * item = LiveItem(m.a, "Item price")) {
        ItemSetPrice(item, m.b);
        ItemNotifyChanged(item);
    }
    return 1;
}

// Zero stands for no price: the name builder adds its price line only for a non-zero one. The
// message carries just the item id, so b must not be read here.
int RecvPriceClear (const void * msg, void *) {
    const MsgWords3 & m = *(const MsgWords3 *)msg;
    if (CItem * item = LiveItem(m.a, "Item price")) {
        ItemSetPrice(item, 0);
        ItemNotifyChanged(item);
    }
    return 1;
}

// Stores the low byte without a change notice, unlike the price and custom name procedures, so the
// interface hears nothing from here.
int RecvProfession (const void * msg, void *) {
    const MsgWords3 & m = *(const MsgWords3 *)msg;
    if (CItem * item = LiveItem(m.a, "Item profession"))
        item->m_profession = (uint8_t)m.b;
    return 1;
}

// Handles a pair of ids in which zero means none. With kept 7 and removed 9, item 9 is destroyed
// and reported removed, then 7 is reported added; 7 and 7 gives one replaced message and destroys
// nothing; two zeros do nothing. An unknown removed id skips its own message but not the added
// one.
int RecvKeptRemoved (const void * msg, void *) {
    const MsgWords3 & m = *(const MsgWords3 *)msg;
    const uint32_t kept = m.a, removed = m.b;
    if (kept && kept == removed) {
        ItemPost(UI_MSG_ITEM_REPLACED, 1, &kept);
        return 1;
    }
    if (removed) {
        if (CItem * item = LiveItem(removed, "Item removed")) {
            // The bag must let go of the item while the pointer is still valid, so this precedes
            // the destruction.
            ItemBagTakeOutRemoved(item);
            ItemDestroy(item);
            ItemPost(UI_MSG_ITEM_REMOVED, 1, &removed);
        }
    }
    if (kept)
        ItemPost(UI_MSG_ITEM_ADDED, 1, &kept);
    return 1;
}

// ItemDescribe's result tells whether the item was there before. Only then is a change reported; a
// first description gets no notice from here.
int RecvDescribe (const void * msg, void *) {
    const MsgDescribe & m = *(const MsgDescribe *)msg;
    if (!ItemIdInRange(m.item, "Item describe") || !FileIdPresent(m, nullptr))
        return 1;
    if (ItemDescribe(Args(m)))
        ItemNotifyChanged(ItemFind(m.item));
    return 1;
}

// The checks run before the old item is destroyed, so a bad message leaves it as it was. No change
// is notified, since the item starts anew.
int RecvDescribeFresh (const void * msg, void *) {
    const MsgDescribe & m = *(const MsgDescribe *)msg;
    if (!ItemIdInRange(m.item, "Item describe") || !FileIdPresent(m, nullptr))
        return 1;
    DestroyForFresh(m.item);
    ItemDescribe(Args(m));
    return 1;
}

// Needs an item described earlier; a detail that fails its checks leaves that item as it was.
int RecvDetail (const void * msg, void *) {
    const MsgDetail & m = *(const MsgDetail *)msg;
    CItem * item = LiveItem(m.item, "Item detail");
    if (item && DetailValid(m.item, m.detail))
        SetDetail(item, m.detail);
    return 1;
}

// Summary and detail are both checked before either is applied, so a bad detail cannot leave an
// item with a new summary and an old detail.
int RecvDescribeDetail (const void * msg, void *) {
    const MsgDescribeDetail & m = *(const MsgDescribeDetail *)msg;
    if (!ItemIdInRange(m.summary.item, "Item describe") || !FileIdPresent(m.summary, &m.detail)
        || !DetailValid(m.summary.item, m.detail))
        return 1;
    const bool existed = ItemDescribe(Args(m.summary));
    // Describing comes first because it is what makes a new item findable for SetDetail.
    CItem * item = ItemFind(m.summary.item);
    SetDetail(item, m.detail);
    if (existed)
        ItemNotifyChanged(item);
    return 1;
}

// Joins the checks of message 357 to the fresh start of 355: destroy, describe, then set the
// detail, with no change notice.
int RecvDescribeDetailFresh (const void * msg, void *) {
    const MsgDescribeDetail & m = *(const MsgDescribeDetail *)msg;
    if (!ItemIdInRange(m.summary.item, "Item describe") || !FileIdPresent(m.summary, &m.detail)
        || !DetailValid(m.summary.item, m.detail))
        return 1;
    DestroyForFresh(m.summary.item);
    ItemDescribe(Args(m.summary));
    SetDetail(ItemFind(m.summary.item), m.detail);
    return 1;
}

//===========================================================================
// The table
//===========================================================================
const uint32_t s_send107[] = { 107, U32 };
// A row starts with the message id and goes on with one field word per field, two for an array;
// its length therefore includes the id.
const uint32_t s_send108[] = { 108, U32, U32, U8 };
const uint32_t s_send109[] = { 109, U32, U8, U16, U8 };
const uint32_t s_send110[] = { 110, U16 };
const uint32_t s_send111[] = { 111, U32 };
const uint32_t s_send112[] = { 112, U32, ARR32(ITEM_DYE_MIX_MAX) };
const uint32_t s_send113[] = { 113, U32, U8 };
const uint32_t s_send114[] = { 114, U32, U32 };
const uint32_t s_send115[] = { 115, U32, U32 };
const uint32_t s_send116[] = { 116, U32, U32 };
const uint32_t s_send117[] = { 117, U32, U32 };
const uint32_t s_send118[] = { 118, U32 };
const uint32_t s_send119[] = { 119, U8, GROUP(6), U8, U32 };
const uint32_t s_send120[] = { 120, U32, U16, U8 };
const uint32_t s_send121[] = { 121, U16 };
const uint32_t s_send122[] = { 122, U8, U8 };
const uint32_t s_send123[] = { 123, U32, U32, U16, U8 };
const uint32_t s_send125[] = { 125, U16, U32, U32 };
const uint32_t s_send126[] = { 126 };
const uint32_t s_send127[] = { 127 };
const uint32_t s_send128[] = { 128 };
const uint32_t s_send129[] = { 129, U8 };
const uint32_t s_send130[] = { 130, U32, U32 };
const uint32_t s_send131[] = { 131, U32, U16, U8 };
const uint32_t s_send132[] = { 132, U32 };
const uint32_t s_send133[] = { 133, U8, U32 };
const uint32_t s_send134[] = { 134, U16, U32 };
const uint32_t s_send135[] = { 135 };
const uint32_t s_send136[] = { 136 };
const uint32_t s_send137[] = { 137, U8 };
const uint32_t s_send138[] = { 138, U8, U8 };
const uint32_t s_send139[] = { 139, U16 };
const uint32_t s_send140[] = { 140, U16, U16, ARR16(ITEM_UPGRADE_SLOTS + 1), U8, U8, U8 };
const uint32_t s_send141[] = { 141, U8, U8, U8 };

#define ROW(def) { def, ARRSIZE(def), nullptr }
const MsgDef s_sendDefs[] = {
    ROW(s_send107), ROW(s_send108), ROW(s_send109), ROW(s_send110), ROW(s_send111), ROW(s_send112),
    ROW(s_send113), ROW(s_send114), ROW(s_send115), ROW(s_send116), ROW(s_send117), ROW(s_send118),
    ROW(s_send119), ROW(s_send120), ROW(s_send121), ROW(s_send122), ROW(s_send123), ROW(s_send125),
    ROW(s_send126), ROW(s_send127), ROW(s_send128), ROW(s_send129), ROW(s_send130), ROW(s_send131),
    ROW(s_send132), ROW(s_send133), ROW(s_send134), ROW(s_send135), ROW(s_send136), ROW(s_send137),
    ROW(s_send138), ROW(s_send139), ROW(s_send140), ROW(s_send141),
};
#undef ROW
// Adding or dropping a table row fails the build until the number is changed too; a definition
// that was never listed is not caught.
static_assert(ARRSIZE(s_sendDefs) == 34, "the item client sends 34 messages");

const uint32_t s_recv312[] = { 312, U32, U16, U32 };
const uint32_t s_recv313[] = { 313, U32 };
const uint32_t s_recv314[] = { 314, U32, U32 };
const uint32_t s_recv315[] = { 315, U32, U8, STR(8), STR(8), STR(8), STR(8) };
const uint32_t s_recv316[] = { 316, U32, U32 };
const uint32_t s_recv317[] = { 317, U32, STR(ITEM_CUSTOM_NAME_CHARS) };
const uint32_t s_recv318[] = { 318, U32, U32 };
const uint32_t s_recv319[] = { 319, U8, U32 };
const uint32_t s_recv320[] = { 320, U32, U16, U8 };
const uint32_t s_recv321[] = { 321, U16, U32, U16, U8 };
const uint32_t s_recv322[] = { 322, U16, U8, U8, U16, U8, U32 };
const uint32_t s_recv323[] = { 323, U16, U32 };
const uint32_t s_recv324[] = { 324, U16, U32 };
const uint32_t s_recv325[] = { 325, U16 };
const uint32_t s_recv326[] = { 326, U16, U16 };
const uint32_t s_recv327[] = { 327, U16, U8 };
const uint32_t s_recv328[] = { 328, U16 };
const uint32_t s_recv329[] = { 329, U16, U8, U16, U8, U32 };
const uint32_t s_recv330[] = { 330, U16, U8, U32, U32 };
const uint32_t s_recv331[] = { 331, U16, U8 };
const uint32_t s_recv332[] = { 332, U16, U16, U8 };
const uint32_t s_recv334[] = { 334, U16, U32, U16, U8 };
const uint32_t s_recv335[] = { 335, U16, U8, U8 };
const uint32_t s_recv336[] = { 336, U16, U32 };
const uint32_t s_recv337[] = { 337, U16, U16 };
const uint32_t s_recv338[] = { 338, U16, U32 };
const uint32_t s_recv339[] = { 339, U16, U32 };
const uint32_t s_recv340[] = { 340, U16, U32 };
const uint32_t s_recv341[] = { 341, U16, U32, U32 };
const uint32_t s_recv343[] = { 343, U16, U32, U16, U8 };
const uint32_t s_recv344[] = { 344, U32, U8, U8 };
const uint32_t s_recv345[] = { 345, U32, U32 };
const uint32_t s_recv346[] = { 346, U32 };
const uint32_t s_recv347[] = { 347, U32, U32, U32, U32 };
// The list index is a byte, so values up to 255 can arrive; the commit procedure tests it against
// the number of lists.
const uint32_t s_recv348[] = { 348, U8, U8 };
const uint32_t s_recv349[] = { 349, U32, U16 };
const uint32_t s_recv350[] = { 350, U32, U8 };
const uint32_t s_recv351[] = { 351, U32, U32 };
const uint32_t s_recv352[] = { 352, U16, GROUP(ITEM_EQUIP_SPEC_ROWS), U8, U16, U8, U16, U16, U16, U16 };
const uint32_t s_recv353[] = { 353, U32, U32 };
const uint32_t s_recv354[] = { 354, DESCRIBE };
// Same fields as 354; only the procedure differs, so the size check of 354 covers both. 358 stands
// to 357 in the same way.
const uint32_t s_recv355[] = { 355, DESCRIBE };
const uint32_t s_recv356[] = { 356, U32, DETAIL };
const uint32_t s_recv357[] = { 357, DESCRIBE, DETAIL };
const uint32_t s_recv358[] = { 358, DESCRIBE, DETAIL };
// The 3 here must equal ITEM_NOTICE_ELEMENTS, which sizes the record that receives these values.
const uint32_t s_recv359[] = { 359, U16, U32, ARR32(3) };
const uint32_t s_recv360[] = { 360 };
const uint32_t s_recv361[] = { 361 };
const uint32_t s_recv362[] = { 362 };
const uint32_t s_recv363[] = { 363, U8 };
const uint32_t s_recv364[] = { 364, U16, U16 };
const uint32_t s_recv365[] = { 365, U8, U32 };
const uint32_t s_recv366[] = { 366, U16, U32, ARR32(3) };
const uint32_t s_recv367[] = { 367 };
const uint32_t s_recv368[] = { 368 };
const uint32_t s_recv369[] = { 369, U8 };

// The procedure gets the record as a raw pointer, so pairing a row with a procedure written for
// another record still compiles and misreads the data.
#define ROW(def, proc) { def, ARRSIZE(def), proc }
const MsgDef s_recvDefs[] = {
    // Items: its first row tells a registered table.
    ROW(s_recv354, RecvDescribe),
    ROW(s_recv355, RecvDescribeFresh),
    ROW(s_recv356, RecvDetail),
    ROW(s_recv357, RecvDescribeDetail),
    ROW(s_recv358, RecvDescribeDetailFresh),
    ROW(s_recv316, RecvQuantity),
    ROW(s_recv317, RecvCustomName),
    ROW(s_recv345, RecvPrice),
    ROW(s_recv346, RecvPriceClear),
    ROW(s_recv350, RecvProfession),
    ROW(s_recv353, RecvKeptRemoved),
    // Bags, inventories and equipment.
    ROW(s_recv321, ItemRecvPlaceItem),
    ROW(s_recv322, ItemRecvCreateBag),
    ROW(s_recv323, ItemRecvGoldAdd),
    ROW(s_recv324, ItemRecvStorageGoldAdd),
    ROW(s_recv325, ItemRecvInventoryDestroy),
    ROW(s_recv326, ItemRecvCompactBag),
    ROW(s_recv327, ItemRecvInventoryCreate),
    ROW(s_recv328, ItemRecvInventoryDestroy),
    ROW(s_recv329, ItemRecvEquipBag),
    ROW(s_recv330, ItemRecvWeaponSetPair),
    ROW(s_recv331, ItemRecvWeaponSetSelect),
    ROW(s_recv332, ItemRecvResizeBag),
    ROW(s_recv334, ItemRecvMoveItem),
    ROW(s_recv335, ItemRecvSwapBags),
    ROW(s_recv336, ItemRecvTakeOut),
    ROW(s_recv337, ItemRecvDetachBag),
    ROW(s_recv338, ItemRecvGoldRemove),
    ROW(s_recv339, ItemRecvStorageGoldRemove),
    ROW(s_recv340, ItemRecvHeldItem),
    ROW(s_recv341, ItemRecvSwapItems),
    ROW(s_recv343, ItemRecvMoveBagItem),
    ROW(s_recv352, ItemRecvEquipSpec),
    // Timers, world items, files, books, market lists and relayed notices.
    ROW(s_recv312, ItemRecvAssign),
    ROW(s_recv313, ItemRecvNotice),
    ROW(s_recv314, ItemRecvNotice),
    ROW(s_recv315, ItemRecvBookPage),
    ROW(s_recv318, ItemRecvFile),
    ROW(s_recv319, ItemRecvNotice),
    ROW(s_recv320, ItemRecvNotice),
    ROW(s_recv344, ItemRecvNotice),
    ROW(s_recv347, ItemRecvMarketEntry),
    ROW(s_recv348, ItemRecvMarketCommit),
    ROW(s_recv349, ItemRecvTaken),
    ROW(s_recv351, ItemRecvNotice),
    ROW(s_recv359, ItemRecvNotice),
    ROW(s_recv360, ItemRecvNotice),
    ROW(s_recv361, ItemRecvNotice),
    ROW(s_recv362, ItemRecvNotice),
    ROW(s_recv363, ItemRecvNotice),
    ROW(s_recv364, ItemRecvItemEvent),
    ROW(s_recv365, ItemRecvNotice),
    ROW(s_recv366, ItemRecvNotice),
    ROW(s_recv367, ItemRecvNotice),
    ROW(s_recv368, ItemRecvNotice),
    ROW(s_recv369, ItemRecvNotice),
};
#undef ROW
static_assert(ARRSIZE(s_recvDefs) == 56, "the item client receives 56 messages");

// The records above must be the layouts the message layer makes of their rows.
void CheckRecord (const uint32_t cmds[], unsigned count, unsigned bytes) {
    // MsgDefValidate gives the record size that follows from the row; a mismatch means the casts
    // would read fields from the wrong places.
    ASSERT(MsgDefValidate(cmds, count, MSG_FIELD_LIMIT_LARGE) == bytes);
}

// Checks the records that hold text or long runs of fields, then hands over both tables in one
// call. The tables are static, so pointers to them stay good.
void Register () {
    CheckRecord(s_recv354, ARRSIZE(s_recv354), sizeof(MsgDescribe));
    CheckRecord(s_recv356, ARRSIZE(s_recv356), sizeof(MsgDetail));
    CheckRecord(s_recv357, ARRSIZE(s_recv357), sizeof(MsgDescribeDetail));
    CheckRecord(s_recv317, ARRSIZE(s_recv317), sizeof(MsgCustomName));
    NetCliGameRegisterRows(s_sendDefs, ARRSIZE(s_sendDefs), s_recvDefs, ARRSIZE(s_recvDefs));
}

// Static initialisation: registering is the one call of the message layer that is safe
// this early.
const NetCliGameRegistration s_registration(Register);

ItemMsgSendTrace s_sendTrace;

} // namespace

const MsgDef * ItemMsgSendDefs (unsigned * count) {
    *count = ARRSIZE(s_sendDefs);
    return s_sendDefs;
}

const MsgDef * ItemMsgRecvDefs (unsigned * count) {
    *count = ARRSIZE(s_recvDefs);
    return s_recvDefs;
}

// The trace sees every message passed in, even when there is no game connection; without one the
// message is dropped with no log and no error to the caller.
void ItemMsgSend (unsigned bytes, const void * msg) {
    if (s_sendTrace)
        s_sendTrace(bytes, msg);
    if (MsgConn * conn = NetCliGetGameConn())
        MsgConnSend(conn, bytes, msg);
}

// One trace at most: a new one replaces the old, and null turns tracing off.
void ItemMsgSetSendTrace (ItemMsgSendTrace trace) {
    s_sendTrace = trace;
}
