// The game view's messages of items: bags, icons, pick-ups, equipping, moving and dyeing
// from the inventory panes, the account storage, books, salvage offers and upgrades.
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missioncli.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/book/book.h"
#include "vd/ui/game/gmviewmsglocal.h"
#include "vd/ui/game/inventory/gmitem.h"
#include "vd/ui/game/inventory/inv.h"
#include "vd/ui/game/vendor/vnlist.h"
#include "vd/ui/uiicon.h"

namespace {

const uint32_t CHILD_BOOK             = 10;
const uint32_t CHILD_ACCOUNT_STORAGE  = 36;
const uint32_t CHILD_INV_UPGRADE      = 40;
const uint32_t CHILD_SALVAGE_PROMPT   = 58;
const uint32_t CHILD_SALVAGE          = 63;
const uint32_t REGION_PICKUP_PROMPT   = 1;
const uint32_t PREF_PICKUP_PROMPT     = 48;
// The first value that is not a bag preference: OnBagAttached sets a flag for numbers below it, so
// 92 is set and 93 is not.
const uint32_t PREF_BAG_NONE          = 93;
// Item types that give no pick-up prompt.
const uint32_t ITEM_TYPE_NO_PROMPT_A  = 6;
const uint32_t ITEM_TYPE_NO_PROMPT_B  = 20;

void OnBagAttached (FrameId, uint32_t, void * data, void *) {
    if (!data)
        return;
    const uint32_t pref = VnBagGetSelectPref(GmViewMsgWord(data, 1));
    if (pref < PREF_BAG_NONE)
        PrefSetFlag(pref, 1);
}

// The item id is the second word in this record, but the first in those of OnItemRemoved and
// OnItemIcon.
void OnIconReleased (FrameId, uint32_t, void * data, void *) {
    if (data)
        UiIconRelease(GmViewMsgWord(data, 1));
}

// The item client's record holds the removed item's id (its first word).
void OnItemRemoved (FrameId, uint32_t, void * data, void *) {
    if (const uint32_t item = GmViewMsgWord(data, 0))
        UiIconRelease(item);
}

// The item client's record holds the item id (its first word): the icon drawn for it is
// made again, and every picture of it hears so.
void OnItemIcon (FrameId, uint32_t, void * data, void *) {
    if (const uint32_t item = GmViewMsgWord(data, 0))
        UiIconInvalidateItem(item);
}

// A one-time prompt that opens the inventory on a pick-up while its preference is set. Opening it
// clears the preference, and so does a pick-up outside the region it is meant for. An unknown item
// or one of the two excluded types leaves it set, so a later pick-up can still prompt.
void OnPickedUp (FrameId view, uint32_t, void * data, void *) {
    const uint32_t item = GmViewMsgValue(data);
    if (!item || !PrefGetFlag(PREF_PICKUP_PROMPT))
        return;
    if (!GmViewMsgMapKnown() || MissionCliGetMapRegion() != REGION_PICKUP_PROMPT) {
        PrefSetFlag(PREF_PICKUP_PROMPT, 0);
        return;
    }
    // Must come before ItemCliGetData, whose result is read without a null test.
    if (!ItemCliValidate(item)) {
        LogMsg(2, "Game view: picked-up item %u dropped: unknown", item);
        return;
    }
    const uint32_t type = ItemCliGetData(item)->type;
    if (type == ITEM_TYPE_NO_PROMPT_A || type == ITEM_TYPE_NO_PROMPT_B)
        return;
    if (const FrameId inventory = GmViewShowDialog(view, DLG_INVENTORY, true, nullptr))
        FrameSendMsg(inventory, INV_MSG_OPEN_BAG, nullptr, nullptr);
    // Cleared even when the inventory could not be shown, so the prompt is tried once and not at
    // each pick-up.
    PrefSetFlag(PREF_PICKUP_PROMPT, 0);
}

void OnEquip (FrameId, uint32_t, void * data, void *) {
    // Both words are read ahead of the null test so that the log line can name them; this relies
    // on GmViewMsgWord accepting null data.
    const uint32_t item = GmViewMsgWord(data, 0), agent = GmViewMsgWord(data, 1);
    if (!data || !item || !agent || !ItemCliValidate(item)) {
        LogMsg(2, "Game view: equipping item %u on agent %u dropped", item, agent);
        return;
    }
    GmItemEquip(item, agent);
}

void OnItemMove (FrameId view, uint32_t, void * data, void *) {
    if (data)
        GmViewMoveItem(view, *(const GmViewMoveItemRequest *)data);
}

void OnDye (FrameId view, uint32_t, void * data, void *) {
    GmViewShowDialog(view, DLG_DYE, true, data);
}

void OnAccountStorage (FrameId view, uint32_t, void * data, void *) {
    GmViewMsgDestroyChild(view, CHILD_ACCOUNT_STORAGE);
    GmViewShowDialog(view, DLG_INV_ACCOUNT, true, data);
}

// An open book window is kept and given the new content, unlike the account storage above, which
// is destroyed and made again. A new window is created without data; in both cases BOOK_MSG_OPEN
// delivers it.
void OnBook (FrameId view, uint32_t, void * data, void *) {
    GmViewCloseNpcDialogs(view);
    FrameId book = FrameGetChild(view, CHILD_BOOK);
    if (!book) {
        book = FrameCreate(view, 0x20, CHILD_BOOK, BkMainProc, nullptr, L"Book");
        FrameSetName(view, L"GmView");
    }
    FrameSendMsg(book, BOOK_MSG_OPEN, data, nullptr);
}

void OnItemPrompt (FrameId view, uint32_t, void * data, void *) {
    if (data)
        GmViewItemPrompt(view, (const uint32_t *)data);
}

void OnSalvagePromptGone (FrameId view, uint32_t, void *, void *) {
    const FrameId prompt = FrameGetChild(view, CHILD_SALVAGE_PROMPT);
    // A prompt that exists but is hidden is left alone.
    if (prompt && FrameIsShown(prompt))
        FrameDestroy(prompt);
}

void OnSendMsg127 (FrameId, uint32_t, void *, void *) {
    ItemCliSendMsg127();
}

// Keeps two words of the request in the view's state. A message without data leaves the earlier
// pair in place.
void OnSalvageContext (FrameId, uint32_t, void * data, void *) {
    GmViewState & state = GmViewGetState();
    if (data) {
        state.salvage[0] = GmViewMsgWord(data, 0);
        state.salvage[1] = GmViewMsgWord(data, 1);
    }
}

void OnSalvage (FrameId view, uint32_t, void * data, void *) {
    if (!data)
        return;
    // Done before the item is checked, so an offer for an unknown item still closes the previous
    // window and opens none.
    GmViewMsgDestroyChild(view, CHILD_SALVAGE);
    const uint32_t item = GmViewMsgWord(data, 0);
    if (!ItemCliValidate(item))
        return;
    // The dialog gets the address of this local array and must read it before the handler returns.
    uint32_t context[3] = { item, GmViewMsgWord(data, 1), GmViewMsgWord(data, 2) };
    if (const FrameId dialog = GmViewShowDialog(view, DLG_SKILL_TOME, true, context))
        FrameSetTitle(dialog, ItemCliGetName(item, 0xFF, 0));
}

// First step of an upgrade, which is gathered in the four slots of state.upgrade. This handler
// fills 0 (the item to be upgraded), 1 and 3 (the upgrade item); OnUpgradeValue fills 2 and needs
// 1 and 3; OnUpgradeOpen passes all four to the dialog. The messages must therefore come in that
// order, or the later steps work with values of an earlier upgrade.
void OnUpgradeTarget (FrameId, uint32_t, void * data, void *) {
    GmViewState & state = GmViewGetState();
    if (!data)
        return;
    const uint32_t item = GmViewMsgWord(data, 2);
    // Slot numbers and word numbers differ: slot 0 comes from word 2. The slots are written before
    // the checks, so they hold the new request even when it is dropped.
    state.upgrade[0] = item;
    state.upgrade[1] = GmViewMsgWord(data, 1);
    state.upgrade[3] = GmViewMsgWord(data, 3);
    if (!ItemCliValidate(item)) {
        LogMsg(2, "Game view: upgrade of item %u dropped: unknown", item);
        return;
    }
    const uint32_t inventory = ItemCliGetInventoryId(item);
    if (!inventory) {
        LogMsg(2, "Game view: upgrade of item %u dropped: in no inventory", item);
        return;
    }
    ItemCliSendMsg134(inventory, item);
}

void OnUpgradeValue (FrameId, uint32_t, void * data, void *) {
    GmViewState & state = GmViewGetState();
    if (!data)
        return;
    state.upgrade[2] = GmViewMsgWord(data, 1);
    // Slot 3 comes from an earlier message, so the item may be gone by now and is validated again.
    // Zero means that no upgrade item was chosen.
    if (!state.upgrade[3] || !ItemCliValidate(state.upgrade[3])) {
        LogMsg(2, "Game view: upgrade value dropped: no upgrade item %u", state.upgrade[3]);
        return;
    }
    ItemCliSendMsg133(state.upgrade[1], state.upgrade[3]);
}

void OnUpgradeOpen (FrameId view, uint32_t, void *, void *) {
    const GmViewState & state = GmViewGetState();
    // A copy in slot order, which is the layout the dialog receives; it lasts until this handler
    // returns.
    uint32_t context[4] = { state.upgrade[0], state.upgrade[1], state.upgrade[2], state.upgrade[3] };
    GmViewShowDialog(view, DLG_INV_UPGRADE, true, context);
}

void OnUpgradeGone (FrameId view, uint32_t, void *, void *) {
    const FrameId upgrade = FrameGetChild(view, CHILD_INV_UPGRADE);
    if (upgrade && FrameIsShown(upgrade))
        FrameDestroy(upgrade);
}

// Some ids share a handler: an updated item and files that have become ready both redraw the icon,
// and notices FE and FF both send message 127.
const GmViewMsgRow s_rows[] = {
    { UI_MSG_ITEM_BAG_ATTACHED, OnBagAttached },
    { UI_MSG_ITEM_BAG_LEFT, OnIconReleased },
    { UI_MSG_ITEM_REMOVED, OnItemRemoved },
    { UI_MSG_ITEM_UPDATED, OnItemIcon },
    { UI_MSG_ITEM_FILES_READY, OnItemIcon },
    { AV_UI_MSG_ITEM_PICKED_UP, OnPickedUp },
    { GM_VIEW_UI_MSG_EQUIP, OnEquip },
    { INV_UI_MSG_MOVE, OnItemMove },
    { INV_UI_MSG_DYE, OnDye },
    { CHAR_UI_MSG_OPEN_ACCOUNT_STORAGE, OnAccountStorage },
    { UI_MSG_ITEM_BOOK_OPEN, OnBook },
    { UI_MSG_ITEM_NOTICE_FB, OnItemPrompt },
    { UI_MSG_ITEM_NOTICE_FC, OnSalvagePromptGone },
    { UI_MSG_ITEM_NOTICE_FE, OnSendMsg127 },
    { UI_MSG_ITEM_NOTICE_FF, OnSendMsg127 },
    { INV_UI_MSG_SALVAGE, OnSalvageContext },
    { UI_MSG_ITEM_NOTICE_101, OnSalvage },
    { INV_UI_MSG_UPGRADE, OnUpgradeTarget },
    { UI_MSG_ITEM_NOTICE_106, OnUpgradeValue },
    { UI_MSG_ITEM_NOTICE_107, OnUpgradeOpen },
    { UI_MSG_ITEM_NOTICE_108, OnUpgradeGone },
};

} // namespace

const GmViewMsgFamily GM_VIEW_FAMILY_INV = { s_rows, ARRSIZE(s_rows) };
