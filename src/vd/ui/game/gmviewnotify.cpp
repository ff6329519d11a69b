// Child notifications of the game view, drops on the world, the party window and tags,
// the merchant and promotion windows and the item prompts.
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/controls/dlgmsg.h"
#include "engine/event/event.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/cinematic/cinematiccli.h"
#include "vd/comm/commcli.h"
#include "vd/const/constitem.h"
#include "vd/friend/friendcli.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missioncli.h"
#include "vd/party/partycli.h"
#include "vd/pref/pref.h"
#include "vd/trade/tradecli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/agenttext/agenttext.h"
#include "vd/ui/game/compass/compass.h"
#include "vd/ui/game/controls/gmstartmenu.h"
#include "vd/ui/game/gmcoreaction.h"
#include "vd/ui/game/gmmissionstatus.h"
#include "vd/ui/game/gmselectmission.h"
#include "vd/ui/game/gmskbar.h"
#include "vd/ui/game/gmnotice.h"
#include "vd/ui/game/gmviewlocal.h"
#include "vd/ui/game/gmwindows.h"
#include "vd/ui/game/inventory/gmitem.h"
#include "vd/ui/game/inventory/inv.h"
#include "vd/ui/game/party/party.h"
#include "vd/ui/game/trade/gmtrade.h"
#include "vd/ui/game/vendor/vendor.h"
#include "vd/ui/ui.h"
#include "vd/ui/uiframequeue.h"
#include "vd/ui/uimsg.h"

namespace {

// Children the notifications come from or lead to.
const uint32_t CHILD_PARTY_STATUS      = 6;
const uint32_t CHILD_ITEM_DROP         = 80;
const uint32_t CHILD_ITEM_EQUIP        = 81;
const uint32_t CHILD_ITEM_MOVE         = 82;
const uint32_t CHILD_ITEM_SPLIT        = 83;
const uint32_t CHILD_DROP_CONFIRM      = 91;
const uint32_t CHILD_QUIT_CONFIRM      = 96;
const uint32_t CHILD_ITEM_PROMPT       = 98;
const uint32_t CHILD_ITEM_PROMPT_OTHER = 99;
const uint32_t CHILD_GOLD_SPLIT        = 105;
const uint32_t CHILD_DROP_SPLIT        = 106;
const uint32_t CHILD_MOVE_SPLIT        = 107;
// A dialog's child code is the base plus its row in the dialog table, so GmViewOnChildNotify can
// subtract the base and get the row back.
const uint32_t CHILD_INVENTORY         = GM_VIEW_DIALOG_CHILD_BASE + DLG_INVENTORY;
const uint32_t CHILD_INV_AGGREGATE     = GM_VIEW_DIALOG_CHILD_BASE + DLG_INV_AGGREGATE;
const uint32_t CHILD_SELECT_MISSION    = GM_VIEW_DIALOG_CHILD_BASE + DLG_SELECT_MISSION;
const uint32_t CHILD_TRADE             = GM_VIEW_DIALOG_CHILD_BASE + DLG_TRADE;
const uint32_t CHILD_VENDOR            = GM_VIEW_DIALOG_CHILD_BASE + DLG_VENDOR;
const uint32_t CHILD_VENDOR_NPC        = GM_VIEW_DIALOG_CHILD_BASE + DLG_NPC_INTERACT_MERCHANT;
// Several windows can carry this code at once, so a lookup by code cannot tell them apart.
// ShowExtraPartyWindows therefore walks all children, and a closed window is destroyed by its
// frame id.
const uint32_t CHILD_EXTRA_PARTY       = GM_VIEW_HIDE_CODES;       // 134: an observer's further party windows

// Notifications: the frames' own, and the "accept" every control raises first.
const uint32_t NOTIFY_ACCEPT           = FRAME_NOTIFY_EX;
// The prompts are message dialogs with buttons 6 and 4 (engine/controls/dlgmsg.h): the
// first answers DLG_MSG_NOTIFY_BUTTON6, the second DLG_MSG_NOTIFY_BUTTON4.

// Drag kinds and drop answers.
const uint32_t DRAG_MARKER             = 0;     // the compass's flag
const uint32_t DRAG_AGENT              = 15;
// GmViewOnDragOver writes these answers and GmViewOnDrop reads them back as the effect. A drop
// that comes without an answer counts as 0, the same as a refusal.
const uint32_t DROP_REFUSE             = 0;
const uint32_t DROP_MARKER             = 1;
const uint32_t DROP_ACCEPT             = 5;
const uint32_t ITEM_FLAG_NO_DROP       = 0x100;
const uint32_t GADGET_FLAG_DROP        = 0x4;

// Prompts.
const uint32_t DROP_CONFIRM_STYLES     = 0x94000;
const uint32_t DROP_SPLIT_STYLES       = 0x30;
const uint32_t ITEM_PROMPT_STYLES      = 0x254030;
const uint32_t TRADE_CONFIRM_MS        = 60000;
const TextId   TEXT_DROP_IN_TRADE      = 1111;
const TextId   TEXT_DROP_AFTER_TRADE   = 1112;
const TextId   TEXT_SPLIT_DROP_TITLE   = 806;
const TextId   TEXT_SPLIT_DROP_PROMPT  = 807;
const TextId   TEXT_SPLIT_MOVE_TITLE   = 32942;
const TextId   TEXT_SPLIT_MOVE_PROMPT  = 32945;
const TextId   TEXT_GOLD_SPLIT_TITLE   = 809;
const TextId   TEXT_GOLD_SPLIT_PROMPT  = 808;
const TextId   TEXT_BUTTON_FIRST       = 25;
const TextId   TEXT_BUTTON_SECOND      = 26;
const TextId   TEXT_NOT_SALVAGEABLE    = 2516;
const TextId   TEXT_SALVAGE_KEEP       = 31618;
const TextId   TEXT_SALVAGE_OTHER      = 44178;
const TextId   TEXT_NO_NAME            = 3;
const uint32_t CHANNEL_NOTICE          = 7;
const uint32_t SLOT_ANY                = 255;

// Salvage: the item's flags.
const uint32_t ITEM_FLAG_NO_SALVAGE    = 0x1100;
// These masks hold several bits and are tested against zero, so one set bit is enough. The
// no-salvage mask 0x1100 includes 0x100, the no-drop flag, so an item that may not be dropped is
// not salvageable either.
const uint32_t ITEM_FLAG_SPECIAL       = 0x4110000;
const uint32_t ITEM_FLAG_KEEP          = 0x420000;
const uint32_t ITEM_FLAG_UNUSUAL      = 0x800000;
const uint32_t SALVAGE_KIT_EXPERT      = 3;
const uint32_t ITEM_NAME_ALL           = 0xFF;

// Merchants.
const uint32_t MERCHANT_KIND_NPC       = 6;
const uint32_t MERCHANT_KIND_BIG_FIRST = 8;
const uint32_t MERCHANT_KIND_BIG_LAST  = 9;
const uint32_t PREF_WINDOW_VENDOR      = 92;
const uint32_t DIALOG_CLASS_FLAG_4     = 4;

// The party window.
const uint32_t PARTY_STYLES            = 0x20;
const uint32_t PREF_WINDOW_PARTY       = 72;
const uint32_t PREF_FLAG_PARTY_SHOWN   = 36;
const uint32_t PREF_WINDOW_INVENTORY   = 64;

// Party tags over the players in outposts: not in the region, the map types or with the
// map flags below.
const uint32_t PARTY_TAG_BASE          = 0x4000000;
const uint32_t PARTY_TAG_STYLES        = 0x100;
const int      PARTY_TAG_LAYER         = -7;
const uint32_t PARTY_TAG_NO_REGION     = 1;
const uint32_t PARTY_TAG_NO_TYPE_A     = 19;
const uint32_t PARTY_TAG_NO_TYPE_B     = 13;
const uint32_t PARTY_TAG_NO_MAP_FLAGS  = 0x80000 | 0x10;
const uint32_t PARTY_TAG_KIND_WHITE    = 1;
const uint32_t PARTY_TAG_WHITE         = 0xFFFFFFFF;
const uint32_t PARTY_TAG_CYAN          = 0xFF00FFFF;

// The promotion dialog: kind 0 centred as a 350 x 128 box, the others low on the left.
const uint32_t CHILD_PROMOTION         = 270;
const uint32_t PROMOTION_KINDS         = 3;
const uint32_t PROMOTION_STYLES_CENTRE = 0x330;
const uint32_t PROMOTION_STYLES        = 0x320;
const uint32_t PROMOTION_MOUSE         = FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER;
const uint32_t PROMOTION_HINT_CENTRE   = 4;
const uint32_t PROMOTION_HINT          = 5;
const float    PROMOTION_FADE_SECONDS  = 0.5f;
const float    PROMOTION_BOX_W         = 350;
const float    PROMOTION_BOX_H         = 128;
const float    PROMOTION_LEFT          = 25;
const float    PROMOTION_FROM_TOP      = 198;

// Trades.
const uint32_t TRADE_MODE_OWN          = 0;
const uint32_t SOUND_TRADE_PROMPT      = 134899;

GmViewState & State () {
    return GmViewGetState();
}

bool InGameMap () {
    return MissionCliGetMap() == MISSION_CLI_MAP_GAME;
}

// The flag is negated on the way because GmViewSetHide takes the opposite sense: callers here pass
// true to hide.
void Hide (FrameId view, uint32_t code, bool hide) {
    GmViewSetHide(view, code, !hide, GM_VIEW_HIDE_OWN);
}

// A prompt of the shell's message dialogs with the view's two buttons.
FrameId MessagePrompt (FrameId view, uint32_t childCode, uint32_t styles, const CodedString * text) {
    // The create data is the address of this function's own parameter, not the string itself, and
    // that address is gone once the function returns.
    const FrameId prompt = FrameCreate(view, styles, childCode, UiCtlMsgDlgProc, (void *)&text, nullptr);
    FrameAddClass(prompt, UiCtlDlgProc, 0);
    // Label 6 belongs to the first button and label 4 to the second. The handlers in
    // GmViewOnChildNotify carry the action out on button 6, so swapping the labels would swap the
    // meaning of the answers.
    FrameSendMsg(prompt, DLG_MSG_MSG_LABEL6, (void *)TextFromId(TEXT_BUTTON_FIRST), nullptr);
    FrameSendMsg(prompt, DLG_MSG_MSG_LABEL4, (void *)TextFromId(TEXT_BUTTON_SECOND), nullptr);
    return prompt;
}

// Text id with the item's name as its nested parameter; null for an item without one.
const CodedString * ItemText (TextId id, uint32_t item, uint32_t nameFlags) {
    // A missing name is replaced before the call, so TextEncode does not get null as its nested
    // parameter.
    const CodedString * name = ItemCliGetName(item, nameFlags, 0);
    return TextEncode(id, TEXT_PARAM_CODED_FIRST, name ? name : L"", 0);
}

// The map is tested at the moment of the drop, since the confirm prompt may be answered well after
// it was opened.
void DropItemNow (uint32_t item) {
    if (InGameMap())
        CharCliItemDropOne(item);
}

// With more than one coin the amount is asked for and sent later by OnSplitNotify; otherwise an
// amount of 1 goes out at once. While the amount prompt is open, a further drop of gold is ignored
// and the prompt keeps what was typed.
void DropGold (FrameId view) {
    if (ItemCliGetGold() > 1) {
        if (FrameGetChild(view, CHILD_GOLD_SPLIT))
            return;
        GmGoldSplit split = { TextFromId(TEXT_GOLD_SPLIT_TITLE), TextFromId(TEXT_GOLD_SPLIT_PROMPT) };
        const FrameId prompt = FrameCreate(view, 0, CHILD_GOLD_SPLIT, GmGoldSplitProc, &split, nullptr);
        FrameAddClass(prompt, UiCtlDlgProc, 0);
    }
    else
        CharCliSendMsg53(1);
}

//===========================================================================
// The party window
//===========================================================================
void ShowExtraPartyWindows (FrameId view, bool show) {
    // The walk goes over every child because the extra windows share one code.
    for (FrameId child = FrameGetRelative(view, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(view, FRAME_REL_CHILD_NEXT, child))
        if (FrameGetChildCode(child) == CHILD_EXTRA_PARTY)
            FrameShow(child, show);
}

// An observer closed a party window: the party window only hides, an extra one goes.
void OnPartyWindowClosed (FrameId view, const FrameNotifyMsg & notify) {
    // Outside observation a close request from a party window changes nothing here.
    if (!GmViewIsObserving())
        return;
    GmViewState & state = State();
    // Example: with the party window already hidden and two extra windows open, closing one leaves
    // the count at 1 and the preference alone; closing the other brings it to 0 and clears the
    // preference. Hiding the party window itself runs the same test, so the hide must come before
    // it.
    if (notify.childCode == GM_VIEW_CHILD_PARTY)
        Hide(view, GM_VIEW_CHILD_PARTY, true);
    else {
        // The test keeps the counter from going below zero if a window closes that was not
        // counted.
        if (state.observerParties)
            --state.observerParties;
        FrameDestroy(notify.childId);
    }
    // The player closed every party window he sees: the window stays closed in later
    // observations. Closing the last extra window while the party window is hidden counts
    // as that too (he sees none afterwards), which the preference then remembers.
    if ((state.hide[GM_VIEW_CHILD_PARTY] & 1) && !state.observerParties)
        PrefSetFlag(PREF_FLAG_PARTY_SHOWN, 0);
}

// The notifier asks for one more party window (value: its rectangle) beside it.
void OnPartyWindowWanted (FrameId view, const FrameNotifyMsg & notify) {
    GmViewState & state = State();
    // The party window counts as shown only when it exists and no reason at all hides it, which is
    // stricter than the test of bit 0 used for the player's own choice.
    const bool partyShown = FrameGetChild(view, GM_VIEW_CHILD_PARTY) && state.hide[GM_VIEW_CHILD_PARTY] == 0;
    // The total of visible windows may not pass the number of parties in the game. Example: with
    // two parties and just the party window shown, 1 is below 2 and an extra window is made; the
    // next request finds 2 and is turned down.
    const unsigned shown = state.observerParties + (partyShown ? 1 : 0);
    if (shown >= MissionCliGameGetPartyCount() || !notify.value1)
        return;
    ++state.observerParties;
    const FrameId extra = FrameCreate(view, PARTY_STYLES, CHILD_EXTRA_PARTY, PtFrameProc, nullptr, nullptr);
    FrameSendMsg(extra, PT_FRAME_MSG_OBSERVE, (void *)notify.value1, nullptr);
    const FrameRectF & rect = *(const FrameRectF *)notify.value1;
    FrameSizeF size;
    // The new window takes the size of the one that asked for it, and that size is also set as its
    // resize limit.
    FrameGetSize(notify.childId, &size);
    FramePointF position;
    // The rectangle is in the coordinates of the notifier's parent, so its point has to be mapped
    // into the view before it can place a child of the view. Example: a rectangle with x from 100
    // to 300 and y0 of 400 gives the point (200, 400). If the mapping leaves it unchanged, a
    // window 120 high gets its origin at (200, 280).
    FrameMapPointBetween(&position, FrameGetParent(notify.childId), { (rect.x0 + rect.x1) / 2, rect.y0 }, view);
    FrameSetRect(extra, { position.x, position.y - size.h }, size);
    FrameSetResizeLimit(extra, { (int32_t)size.w, (int32_t)size.h });
}

//===========================================================================
// Notifications of the view's own children
//===========================================================================
bool ValidItem (uintptr_t value) {
    return ItemCliValidate((uint32_t)value);
}

void OnItemNotify (FrameId view, const FrameNotifyMsg & notify) {
    // The notification carries just the item id. Where the item should go is known to the child
    // that sent it, so the cases below ask that child with a message while it still exists.
    const uint32_t item = (uint32_t)notify.value1;
    if (notify.notifyId != NOTIFY_ACCEPT || !ValidItem(item))
        return;
    switch (notify.childCode) {
        case CHILD_ITEM_DROP:
            GmViewDropItemPrompt(view, item);
            break;
        case CHILD_ITEM_EQUIP: {
            // The agent stays 0 if the child does not fill it in, and 0 is then what GmItemEquip
            // receives.
            uint32_t agent = 0;
            FrameSendMsg(notify.childId, GM_VIEW_ITEM_MSG_GET_AGENT, nullptr, &agent);
            GmItemEquip(item, agent);
            break;
        }
        case CHILD_ITEM_MOVE: {
            // The target starts as bag -1 and slot 0, which is what is passed on if the child
            // gives no answer.
            GmItemSplitTarget target = { -1, 0 };
            FrameSendMsg(notify.childId, GM_VIEW_ITEM_MSG_GET_TARGET, nullptr, &target);
            // The quantity is read at this moment, so the whole stack moves as it stands now.
            GmItemMoveToBag(item, ItemCliGetQuantity(item), target.bag, target.slot);
            break;
        }
        case CHILD_ITEM_SPLIT: {
            GmItemSplitTarget target = { -1, 0 };
            FrameSendMsg(notify.childId, GM_VIEW_ITEM_MSG_GET_TARGET, nullptr, &target);
            // A bag of -1 becomes 0xFFFFFFFF in this cast, and GmViewSplitItemPrompt casts it back
            // to int32_t, so the value survives the trip.
            GmViewSplitItemPrompt(view, item, (uint32_t)target.bag, target.slot);
            break;
        }
        default:
            break;
    }
}

// Takes the answers of the three amount prompts. The meaning of value1 depends on the prompt: for
// gold it is the amount itself, for the other two a pointer to a split result. The gold case must
// therefore be settled before the pointer is read.
void OnSplitNotify (FrameId view, const FrameNotifyMsg & notify) {
    if (notify.notifyId != NOTIFY_ACCEPT)
        return;
    if (notify.childCode == CHILD_GOLD_SPLIT) {
        ASSERT(notify.value1 && "amount");
        CharCliSendMsg53((uint32_t)notify.value1);
        return;
    }
    const GmItemSplitResult * split = (const GmItemSplitResult *)notify.value1;
    ASSERT(split && split->item && "item");
    // The item may have gone while the prompt stood open, so it is checked again before anything
    // is sent.
    if (!ItemCliValidate(split->item))
        return;
    if (notify.childCode == CHILD_DROP_SPLIT) {
        if (InGameMap())
            CharCliItemDrop(split->item, split->quantity);
        return;
    }
    // The destination is not part of the split result. GmViewSplitItemPrompt stored it in the
    // prompt with the set-target message, and it is read back from there.
    GmItemSplitTarget target = { -1, 0 };
    FrameSendMsg(notify.childId, GM_ITEM_SPLIT_MSG_GET_TARGET, nullptr, &target);
    GmItemMoveToBag(split->item, split->quantity, target.bag, target.slot);
    (void)view;
}

void OnStartIconNotify (FrameId view, const FrameNotifyMsg & notify) {
    // GmViewOnChildNotify has already tested the code against the icon range, so this difference
    // is a valid start menu item below START_MENU_ITEMS.
    const uint32_t item = notify.childCode - GM_VIEW_CHILD_START_ICON_FIRST;
    switch (notify.notifyId) {
        case GM_START_MENU_ICON_NOTIFY_CLICKED:
            GmViewActivateStartMenuItem(view, item);
            break;
        case GM_START_MENU_ICON_NOTIFY_REMOVE:
            FrameDestroy(notify.childId);
            GmStartMenuRemoveIcon(item, view, notify.childCode);
            break;
        case GM_START_MENU_ICON_NOTIFY_MOVED:
            if (notify.value1) {
                // The point is copied before the icon is destroyed because value1 may refer to
                // memory that goes with the icon. The old frame must be gone before the new icon
                // is placed, since both use the same child code.
                const FramePointF point = *(const FramePointF *)notify.value1;
                FrameDestroy(notify.childId);
                GmStartMenuPlaceIcon(item, view, notify.childCode, point);
            }
            break;
        default:
            break;
    }
}

void OnPartyStatus (FrameId view) {
    if (!PartyCliTestClientBit6())
        return;
    // The leader alone gets the battle dialog, but the wait message below goes to the mission
    // status for leader and member alike.
    if (PartyCliIsLeader())
        GmViewShowDialog(view, DLG_PARTY_BATTLE, true, nullptr);
    if (const FrameId status = FrameGetChild(view, GM_VIEW_CHILD_MISSION_STATUS)) {
        // The mission status is a child that holds another frame. The message is meant for the
        // inner one, which is asked for first and stays 0 if there is none.
        FrameId inner = 0;
        FrameSendMsg(status, UI_PLACE_MSG_GET_ITEM, nullptr, &inner);
        if (inner)
            FrameSendMsg(inner, MISSION_STATUS_MSG_PARTY_WAIT, (void *)(uintptr_t)1, nullptr);
    }
}

//===========================================================================
// Notifications of the floating dialogs
//===========================================================================
void OnInventoryNotify (FrameId view, const FrameNotifyMsg & notify) {
    switch (notify.notifyId) {
        case INV_NOTIFY_ASK_AGGREGATE:
            // This notification is a question: the answer, 1 for an open aggregate window and 0
            // for none, is written through the pointer in value2.
            if (notify.value2)
                *(uint32_t *)notify.value2 = FrameGetChild(view, CHILD_INV_AGGREGATE) != 0;
            break;
        case INV_NOTIFY_CLOSE_AGGREGATE:
            // The preference is cleared even if no aggregate window is open. Destroying the window
            // raises its own notification, from which GmViewOnDialogNotify tells the inventory
            // that it closed.
            PrefSetWindowVisible(PREF_WINDOW_INVENTORY, false);
            if (const FrameId aggregate = FrameGetChild(view, CHILD_INV_AGGREGATE))
                FrameDestroy(aggregate);
            break;
        case INV_NOTIFY_EQUIP_SETS:
            GmViewToggleDialog(view, DLG_INV_EQUIP_SET, nullptr);
            break;
        case INV_NOTIFY_PVP_ITEM:
            if (MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST && CharCliIsPvpCharacter())
                GmViewToggleDialog(view, DLG_PVP_ITEM_CREATE, nullptr);
            break;
        default:
            break;
    }
}

void OnTradeNotify (FrameId view, const FrameNotifyMsg & notify) {
    switch (notify.notifyId) {
        case FRAME_NOTIFY_DESTROYING: {
            // The button for asking for a trade comes back only if the current target is someone
            // to trade with; otherwise it stays or becomes hidden.
            const bool partner = GmViewIsTradePartner(AvGetTarget());
            Hide(view, GM_VIEW_CHILD_TRADE_BUTTON, !partner);
            break;
        }
        case GM_TRADE_NOTIFY_DONE:
            // GmViewDropItemPrompt measures from this time: for a minute after it, a single item
            // is dropped only after a question.
            State().lastTradeTime = TimeGetMs();
            break;
        // The trade was opened as a prompt and the player now looks at it. This makes up for what
        // GmViewTradeBegin left out in that mode: the inventory, the view's trade form and the
        // hidden trade button.
        case GM_TRADE_NOTIFY_VIEWED:
            // The view's own placements for a trade: the inventory beside the trade.
            GmViewShowDialog(view, DLG_INVENTORY, true, nullptr);
            FrameSetName(view, L"GmView-Trade");
            Hide(view, GM_VIEW_CHILD_TRADE_BUTTON, true);
            break;
        default:
            break;
    }
}

//===========================================================================
// The merchant
//===========================================================================
void TitleMerchant (FrameId frame, uint32_t agent) {
    // An agent that is gone and one without a name both end up with the stand-by text, so the
    // title is set in either case.
    const wchar_t * name = AvValidate(agent) ? CharCliAgentGetName(agent) : nullptr;
    FrameSetTitle(frame, name ? name : TextFromId(TEXT_NO_NAME));
}

} // namespace

//===========================================================================
// Interface
//===========================================================================
void GmViewOnChildNotify (FrameId view, const FrameNotifyMsg & notify) {
    // Sorts a notification by the child it came from. The two ranges, dialogs and start menu
    // icons, are tested first because their codes are computed; the single children follow in the
    // switch. Most cases then look at the notification's id, and an id that a case does not name
    // is dropped without effect.
    const uint32_t code = notify.childCode;
    if (code >= GM_VIEW_DIALOG_CHILD_BASE && code < GM_VIEW_DIALOG_CHILD_BASE + GM_VIEW_DIALOGS) {
        GmViewOnDialogNotify(view, code - GM_VIEW_DIALOG_CHILD_BASE, notify);
        return;
    }
    if (code >= GM_VIEW_CHILD_START_ICON_FIRST && code < GM_VIEW_CHILD_START_ICON_FIRST + START_MENU_ITEMS) {
        OnStartIconNotify(view, notify);
        return;
    }
    const uint32_t id = notify.notifyId;
    switch (code) {
        case CHILD_PARTY_STATUS:
            if (id == NOTIFY_ACCEPT)
                OnPartyStatus(view);
            break;
        case GM_VIEW_CHILD_LEVEL_PROGRESS:
            if (id == NOTIFY_ACCEPT)
                GmViewShowDialog(view, DLG_DECK_BUILDER, true, nullptr);
            break;
        case CHILD_ITEM_DROP:
        case CHILD_ITEM_EQUIP:
        case CHILD_ITEM_MOVE:
        case CHILD_ITEM_SPLIT:
            OnItemNotify(view, notify);
            break;
        case GM_VIEW_CHILD_OPTIONS_PROMPT:
            if (id == DLG_MSG_NOTIFY_BUTTON6)
                FrameBroadcastMsg(UI_MSG_TRAVEL_OWN_MAP, nullptr, nullptr);
            break;
        case GM_VIEW_CHILD_PARTY:
        case CHILD_EXTRA_PARTY:
            if (id == PT_FRAME_NOTIFY_CLOSE)
                OnPartyWindowClosed(view, notify);
            else if (id == PT_FRAME_NOTIFY_SPAWN)
                OnPartyWindowWanted(view, notify);
            else if (id == PT_FRAME_NOTIFY_FORMATION) {
                // The mission selection reports its choice back to the party window, which
                // GmViewOnDialogNotify finds by its own code, so a request from an extra window is
                // logged and goes no further.
                if (code == CHILD_EXTRA_PARTY)
                    LogMsg(2, "Game view: a further party window asked for the mission selection; ignored");
                else
                    GmViewShowDialog(view, DLG_SELECT_MISSION, true, (void *)notify.value1);
            }
            break;
        case CHILD_DROP_CONFIRM:
            // The item was stored as the prompt's user data by GmViewDropItemPrompt, so it has to
            // be read while the prompt still exists. The second button needs no case, since
            // nothing has been dropped yet.
            if (id == DLG_MSG_NOTIFY_BUTTON6)
                DropItemNow(FrameGetUserData(notify.childId));
            break;
        case CHILD_QUIT_CONFIRM:
            if (id == DLG_MSG_NOTIFY_BUTTON6)
                EventQuit();
            break;
        case CHILD_ITEM_PROMPT:
            // Both item prompts decline with message 126. They differ in the accepting one: 128
            // here, 127 for the other prompt, and GmViewItemPrompt chooses between them by the
            // child code it gives the prompt.
            if (id == DLG_MSG_NOTIFY_BUTTON6)
                ItemCliSendMsg128();
            else if (id == DLG_MSG_NOTIFY_BUTTON4)
                ItemCliSendMsg126();
            break;
        case CHILD_ITEM_PROMPT_OTHER:
            if (id == DLG_MSG_NOTIFY_BUTTON6)
                ItemCliSendMsg127();
            else if (id == DLG_MSG_NOTIFY_BUTTON4)
                ItemCliSendMsg126();
            break;
        case CHILD_GOLD_SPLIT:
        case CHILD_DROP_SPLIT:
        case CHILD_MOVE_SPLIT:
            OnSplitNotify(view, notify);
            break;
        case GM_VIEW_CHILD_START_MENU:
            if (id == GM_START_MENU_NOTIFY_DROPPED && notify.value1) {
                // For a dropped entry value1 is a pointer to the record, while for a chosen entry
                // it is the item's number itself.
                const GmStartMenuDrop & drop = *(const GmStartMenuDrop *)notify.value1;
                // The item becomes an offset into the icon codes, so a number of START_MENU_ITEMS
                // or more would give a code outside the range that GmViewOnChildNotify recognises
                // as an icon.
                if (drop.item < START_MENU_ITEMS)
                    GmStartMenuPlaceIcon(drop.item, view, GM_VIEW_CHILD_START_ICON_FIRST + drop.item,
                        { drop.x, drop.y });
            }
            else if (id == GM_START_MENU_NOTIFY_CHOSEN && notify.value1 < START_MENU_ITEMS)
                GmViewActivateStartMenuItem(view, (uint32_t)notify.value1);
            break;
        case GM_VIEW_CHILD_TRADE_BUTTON:
            // The target's agent id travels by value inside the pointer. OnTradeRequest receives
            // this message and checks the id there.
            if (id == NOTIFY_ACCEPT)
                FrameBroadcastMsg(GM_UI_MSG_TRADE_REQUEST, (void *)(uintptr_t)AvGetTarget(), nullptr);
            break;
        case GM_VIEW_CHILD_WORLD_MAP:
            if (id == NOTIFY_ACCEPT)
                GmViewShowWorldMap(view, false);
            break;
        default:
            break;
    }
}

// A close request is treated alike for every dialog row and goes no further; the switch sees just
// the other notifications. Rows without a case need nothing more from the view.
void GmViewOnDialogNotify (FrameId view, uint32_t row, const FrameNotifyMsg & notify) {
    if (notify.notifyId == FRAME_NOTIFY_CLOSE) {
        GmViewShowDialog(view, row, false, nullptr);
        return;
    }
    switch (row) {
        case DLG_INVENTORY:
            OnInventoryNotify(view, notify);
            break;
        case DLG_INV_AGGREGATE:
            // The inventory is told about both ends of the aggregate window's life, and the lookup
            // guards against an inventory that is itself closed.
            if (notify.notifyId == FRAME_NOTIFY_CREATED || notify.notifyId == FRAME_NOTIFY_DESTROYING)
                if (const FrameId inventory = FrameGetChild(view, CHILD_INVENTORY))
                    FrameSendMsg(inventory, notify.notifyId == FRAME_NOTIFY_CREATED ? INV_MSG_AGGREGATE_OPENED
                        : INV_MSG_AGGREGATE_CLOSED, nullptr, nullptr);
            break;
        case DLG_MAP_WINDOW:
            if (notify.notifyId == NOTIFY_ACCEPT)
                if (const FrameId compass = FrameGetChild(view, GM_VIEW_CHILD_COMPASS))
                    FrameSendMsg(compass, COMPASS_MSG_DROP_MAP, (void *)notify.value1, nullptr);
            break;
        case DLG_SELECT_MISSION: {
            const FrameId party = FrameGetChild(view, GM_VIEW_CHILD_PARTY);
            if (!party)
                break;
            // However the choice ends, the dialog's destruction takes the busy mark off the party
            // window. This is the counterpart of the 1 that GmViewShowPartyWindow sends to a
            // window made while the dialog is open.
            if (notify.notifyId == FRAME_NOTIFY_DESTROYING)
                FrameSendMsg(party, PT_FRAME_MSG_BUSY, nullptr, nullptr);
            else if (notify.notifyId == GM_SELECT_NOTIFY_CHOSEN) {
                // The two values are passed as a local array, which is valid only while the
                // message is being handled.
                uintptr_t words[2] = { notify.value1, notify.value2 };
                FrameSendMsg(party, PT_FRAME_MSG_ENTER_MISSION, words, nullptr);
            }
            break;
        }
        case DLG_TRADE:
            OnTradeNotify(view, notify);
            break;
        default:
            break;
    }
}

void GmViewOnDragOver (FrameId, const FrameDragMsg & msg) {
    // The answer is written through a pointer held in the message; without one there is nobody to
    // tell, and the whole call is skipped.
    uint32_t * answer = (uint32_t *)msg.answer;
    if (!answer)
        return;
    // Things can be dropped on the ground in a game map while no cinematic runs. The gold, item
    // and bag cases all depend on this.
    const bool dropsHere = InGameMap() && !CinematicIsRunning();
    const uint32_t * words = (const uint32_t *)msg.data;
    switch (msg.value) {
        case DRAG_MARKER:
            *answer = DROP_MARKER;
            break;
        case INV_DRAG_GOLD:
            *answer = dropsHere ? DROP_ACCEPT : DROP_REFUSE;
            break;
        case INV_DRAG_ITEM: {
            const ItemData * item = words ? ItemCliGetData(words[0]) : nullptr;
            *answer = dropsHere && item && !(item->flags & ITEM_FLAG_NO_DROP) ? DROP_ACCEPT : DROP_REFUSE;
            break;
        }
        case INV_DRAG_BAG_ITEM: {
            // The starting values refuse on their own, so missing data or an item that has gone
            // needs no branch. A bag is accepted only when its info gives a nonzero bag and a
            // count of 0: with a count of 3, for example, the answer is a refusal.
            uint32_t bag = 0, count = 1;
            if (words && ItemCliValidate(words[0]))
                ItemCliGetBagInfo(words[0], &bag, &count);
            *answer = dropsHere && bag != 0 && count == 0 ? DROP_ACCEPT : DROP_REFUSE;
            break;
        }
        case GM_TRADE_DRAG_CART_ITEM:
            // Out of the own cart: taken back.
            *answer = DROP_ACCEPT;
            break;
        // If the condition fails, the answer keeps whatever value it had before the call instead
        // of being set to a refusal.
        case GM_SKBAR_DRAG_SKILL:
            // A bar's skill (not a list's) dropped in an outpost leaves its slot.
            if (words && words[2] != GM_SKBAR_HOTKEY_LIST && MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST)
                *answer = GM_SKBAR_DROP_REMOVE;
            break;
        case GM_DRAG_KIND_START_MENU_ITEM:
        case GM_DRAG_KIND_START_MENU_ICON:
            *answer = msg.value;
            break;
        case DRAG_AGENT: {
            // The drag also keeps the view's mouse state up to date. The comparison must come
            // before the new position is stored, or the moved flag would not be set.
            GmViewState & state = State();
            if (state.mouse.x != msg.x || state.mouse.y != msg.y)
                state.flags |= GM_VIEW_FLAG_MOUSE_MOVED;
            state.mouse = { msg.x, msg.y };
            state.flags |= GM_VIEW_FLAG_CURSOR_INSIDE | GM_VIEW_FLAG_DRAGGING;
            const uint32_t hover = AvGetHoverAgent();
            // With no agent under the cursor the answer is left as it was. Otherwise the gadget's
            // drop bit decides, and the accepting answer is the drag kind itself, which
            // GmViewOnDrop looks for.
            if (!AvValidate(hover))
                break;
            *answer = (AvGetGadgetKind(hover) & GADGET_FLAG_DROP) ? DRAG_AGENT : DROP_REFUSE;
            break;
        }
        default:
            break;
    }
}

void GmViewOnDrop (FrameId view, const FrameDragMsg & msg) {
    // The effect is what the drag-over call answered. Most cases act only on the matching answer,
    // so a refused drop falls through without a word.
    const uint32_t effect = msg.answer ? *(const uint32_t *)msg.answer : 0;
    const uint32_t * words = (const uint32_t *)msg.data;
    switch (msg.value) {
        case DRAG_MARKER:
            if (const FrameId compass = FrameGetChild(view, GM_VIEW_CHILD_COMPASS)) {
                uint32_t answer = 0;
                // The compass gets a copy of the message with an answer variable of its own, so
                // its reply does not overwrite the one in the original message.
                FrameDragMsg forward = msg;
                forward.answer = (uintptr_t)&answer;
                FrameSendMsg(compass, COMPASS_MSG_DROP_VIEW, &forward, nullptr);
            }
            break;
        case INV_DRAG_GOLD:
            if (effect == DROP_ACCEPT)
                DropGold(view);
            break;
        case INV_DRAG_ITEM:
        case INV_DRAG_BAG_ITEM:
            // Loose items and bags share one path, and the prompt function checks the item again
            // and decides whether to ask first.
            if (effect == DROP_ACCEPT && words)
                GmViewDropItemPrompt(view, words[0]);
            break;
        case DRAG_AGENT: {
            // The hovered agent is looked up anew, since it may have changed or gone after the
            // last drag-over answer.
            const uint32_t hover = AvGetHoverAgent();
            if (effect == DRAG_AGENT && AvValidate(hover))
                CharCliWorldActionAgent(hover, words ? words[0] : 0);
            break;
        }
        default:
            break;
    }
}

void GmViewShowPartyTag (FrameId view, uint32_t player) {
    // These early returns come before the old tag is looked for, so on a map without tags an
    // existing one is left as it is.
    if (MissionCliGetMap() != MISSION_CLI_MAP_OUTPOST || MissionCliGetMapId() >= MISSIONS)
        return;
    const uint32_t type = MissionCliGetMapType();
    if (MissionCliGetMapRegion() == PARTY_TAG_NO_REGION || type == PARTY_TAG_NO_TYPE_A || type == PARTY_TAG_NO_TYPE_B
        || (MissionCliGetMapFlags() & PARTY_TAG_NO_MAP_FLAGS))
        return;
    // The player id comes from a server: its character's agent must fit the tags' range.
    const uint32_t agent = CharCliPlayerGetAgent(player);
    // The tag's child code is the base plus the agent. Example: agent 0x3FFFFFF gives 0x7FFFFFF,
    // the last code of the range, while agent 0x4000000 would give 0x8000000 and is dropped.
    if (agent >= PARTY_TAG_BASE) {
        LogMsg(2, "Game view: party tag of agent 0x%X dropped: out of range", agent);
        return;
    }
    // Old tags go before the remaining checks, so a player who no longer qualifies loses his tag
    // even though no new one is made. The loop also clears duplicates under the same code.
    while (const FrameId old = FrameGetChild(view, PARTY_TAG_BASE + agent))
        FrameDestroy(old);
    uint32_t named = 0, kind = 0;
    // The relation must name the very player asked about; a player who is listed under another's
    // name gets no tag, and neither does the player at this client.
    if (!agent || !AvValidate(agent) || !CharCliPlayerQueryRelation(player, &named, &kind) || named != player
        || player == MissionCliGetPlayerId())
        return;
    const AtPartyCreate tag = { player, kind, kind == PARTY_TAG_KIND_WHITE ? PARTY_TAG_WHITE : PARTY_TAG_CYAN };
    const FrameId frame = FrameCreate(view, PARTY_TAG_STYLES, PARTY_TAG_BASE + agent, AtPartyProc, (void *)&tag,
        nullptr);
    FrameSetLayer(frame, PARTY_TAG_LAYER);
}

// Showing is harmless to repeat: an existing window is just brought forward. Hiding destroys the
// window, unlike the hide table, which leaves it in place, so a later show builds it anew from the
// stored preference.
void GmViewShowPartyWindow (FrameId view, bool show) {
    const FrameId existing = FrameGetChild(view, GM_VIEW_CHILD_PARTY);
    if (!show) {
        if (existing)
            FrameDestroy(existing);
        return;
    }
    // An observer has no party of his own to ask about, so a client bit stands in for the nonzero
    // party id.
    const bool party = GmViewIsObserving() ? PartyCliTestClientBit8() : PartyCliGetPartyId() != 0;
    if (!party)
        return;
    if (existing) {
        FrameActivate(existing);
        return;
    }
    // Any reason in the hide table makes the window start hidden, so it does not appear against a
    // choice made before it existed.
    const uint32_t styles = PARTY_STYLES | (State().hide[GM_VIEW_CHILD_PARTY] ? FRAME_STYLE_HIDDEN : 0);
    const FrameId window = FrameCreate(view, styles, GM_VIEW_CHILD_PARTY, PtFrameProc, nullptr, L"Party");
    // A window made while the map choice is open waits for that choice, as the first did.
    if (FrameGetChild(view, CHILD_SELECT_MISSION))
        FrameSendMsg(window, PT_FRAME_MSG_BUSY, (void *)(uintptr_t)1, nullptr);
    // The view's form places the window (as the dialogs' form does theirs).
    FrameSetName(view, L"GmView-Party");
    PrefWindow stored;
    // The stored placement is applied after the view's form has been named, so it is the last one
    // set on the new window.
    PrefGetWindow(PREF_WINDOW_PARTY, &stored);
    FramePlacement placement;
    PrefWindowToPlacement(stored, &placement);
    placement.d = 0;
    FrameSetPlacement(window, placement);
}

// In an outpost the action brings the window forward but does not close it; on other maps it
// switches between open and closed. An observer's window is hidden rather than destroyed, together
// with the extra ones, and the choice is kept in the preference.
void GmViewPartyWindowAction (FrameId view) {
    if (!GmViewIsObserving()) {
        const FrameId existing = FrameGetChild(view, GM_VIEW_CHILD_PARTY);
        if (MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST) {
            if (existing)
                FrameActivate(existing);
        }
        else
            GmViewShowPartyWindow(view, !existing);
        return;
    }
    GmViewState & state = State();
    // The new state is the reverse of the present one: a set bit 0 means hidden now, so the action
    // shows.
    const bool show = (state.hide[GM_VIEW_CHILD_PARTY] & 1) != 0;
    Hide(view, GM_VIEW_CHILD_PARTY, !show);
    PrefSetFlag(PREF_FLAG_PARTY_SHOWN, show ? 1 : 0);
    ShowExtraPartyWindows(view, show);
    // If nothing is there to be shown, a party window is made. The hide bit has to be cleared
    // before this, because GmViewShowPartyWindow would otherwise create the window hidden.
    if (show && !state.observerParties && !FrameGetChild(view, GM_VIEW_CHILD_PARTY))
        GmViewShowPartyWindow(view, true);
}

void GmViewOpenVendor (FrameId view, const CharCliDialogHeader * msg) {
    if (!msg)
        return;
    const uint32_t kind = msg->kind;
    // A kind without a page opens nothing and leaves the open window as it is.
    if (!VnPageGetDef(kind)) {
        LogMsg(2, "Game view: merchant service of kind %u has no page; ignored", kind);
        return;
    }
    // One kind has a window of its own; all others share the vendor window, so the lookup has to
    // use the matching child code.
    const bool npc = kind == MERCHANT_KIND_NPC;
    FrameId frame = FrameGetChild(view, npc ? CHILD_VENDOR_NPC : CHILD_VENDOR);
    // A new conversation starts from a fresh window. Without the mark, the message adds its
    // service to the window already open, and so one merchant's several services gather in it.
    if (msg->isNew) {
        if (frame) {
            FrameDestroy(frame);
            frame = 0;
        }
        State().npcDialogAgent = msg->agent;
        GmViewCloseNpcDialogs(view);
    }
    bool created = false;
    if (npc) {
        created = !frame;
        frame = GmViewShowDialog(view, DLG_NPC_INTERACT_MERCHANT, true, nullptr);
    }
    else {
        // Kinds 8 and 9 need the big window; both ends of the range belong to it.
        const bool big = kind >= MERCHANT_KIND_BIG_FIRST && kind <= MERCHANT_KIND_BIG_LAST;
        if (!frame) {
            frame = GmViewShowDialog(view, DLG_VENDOR, true, nullptr);
            created = true;
        }
        // A small merchant's window grows for a big one but never shrinks back. The
        // forms are the view's: they place the window among the other dialogs.
        if (frame && (created || (big && !FrameGetUserData(frame)))) {
            // The user data remembers whether the window is big. Example: a small kind opens it
            // with 0, a later kind 8 finds 0 and makes it big with 1, and another small kind after
            // that finds neither condition met and leaves the form alone.
            FrameSetUserData(frame, big ? 1 : 0);
            if (big) {
                FrameSetName(view, L"GmView-Vendor-Big");
                FrameSetClassFlags(frame, UiCtlDlgProc, 0, DIALOG_CLASS_FLAG_4);
            }
            else {
                FrameSetName(view, L"GmView-Vendor");
                // The small window alone takes its place from the player's stored preference.
                PrefWindow stored;
                PrefGetWindow(PREF_WINDOW_VENDOR, &stored);
                FramePlacement placement;
                PrefWindowToPlacement(stored, &placement);
                FrameSetPlacement(frame, placement);
            }
        }
    }
    if (!frame)
        return;
    // The faction service may follow another partner's in the same window: its title
    // is always set.
    if (created || npc)
        TitleMerchant(frame, msg->agent);
    // The service is added last, when the window exists and has its form and title; created and
    // reused windows meet again here.
    FrameSendMsg(frame, VN_MSG_ADD_SERVICE, (void *)msg, nullptr);
}

void GmViewShowPromotion (FrameId view, uint32_t kind, void * data) {
    ASSERT(kind < PROMOTION_KINDS);
    const FrameId old = FrameGetChild(view, CHILD_PROMOTION);
    // The old dialog must go first, because the new one takes the same child code. Its handle is
    // kept only to tell below whether this was a replacement.
    if (old)
        FrameDestroy(old);
    const bool centred = kind == 0;
    const GmPromotion promotion = { kind, data };
    const FrameId dialog = FrameCreate(view, centred ? PROMOTION_STYLES_CENTRE : PROMOTION_STYLES, CHILD_PROMOTION,
        GmPromotionProc, (void *)&promotion, nullptr);
    FrameSetMouseFlags(dialog, PROMOTION_MOUSE, FRAME_MOUSE_ALL);
    FrameAddClass(dialog, UiCtlHintProc, centred ? PROMOTION_HINT_CENTRE : PROMOTION_HINT);
    // A dialog that replaces another is at once in full view.
    if (!old)
        FrameFade(dialog, 0, 1, PROMOTION_FADE_SECONDS, FRAME_FADE_FLAG_FROM_SOURCE);
    // Example: on a root of 1024 x 768, kind 0 goes to ((1024 - 350) / 2, (768 - 128) / 2) = (337,
    // 320) and the other kinds go to (25, 570). The box constants are used, not the dialog's
    // measured size.
    FrameSizeF screen;
    FrameGetRootSize(&screen);
    if (centred)
        FrameMove(dialog, { (screen.w - PROMOTION_BOX_W) / 2, (screen.h - PROMOTION_BOX_H) / 2 });
    else
        FrameMove(dialog, { PROMOTION_LEFT, screen.h - PROMOTION_FROM_TOP });
}

// Decides how an offer to salvage is answered: declined with message 126, accepted at once with
// 128, or put to the player by a prompt or the salvage dialog. The order of the tests matters,
// since an earlier one takes the item away from the later ones. An item that is gone gets a log
// line and no answer.
void GmViewItemPrompt (FrameId view, const uint32_t words[5]) {
    const uint32_t item = words[1];
    if (!ItemCliValidate(item)) {
        LogMsg(2, "Game view: salvage offer for item %u, which is gone", item);
        return;
    }
    // The dialog's record: the offer, then the target and tool remembered from the drop.
    const uint32_t target = State().salvage[0], tool = State().salvage[1];
    const InvSalvageCreate context = { item, { words[2], words[3], words[4] }, target, tool };
    const ItemData * data = ItemCliGetData(item);
    // An item without data counts as having no flags, so it is then judged by its formula alone.
    const uint32_t flags = data ? data->flags : 0;
    const bool salvageable = ItemCliGetFormula(item) != ITEM_FORMULAS && !(flags & ITEM_FLAG_NO_SALVAGE);
    const bool special = (flags & ITEM_FLAG_SPECIAL) != 0;
    // The kit is the remembered tool (the offer's words are the parts on offer).
    const uint32_t kit = tool && ItemCliValidate(tool) && ItemCliIsDetailKnown(tool) ? ItemCliGetModifierArg606(tool)
                                                                                     : 0;
    const bool keep = (flags & ITEM_FLAG_KEEP) != 0;
    const bool plain = !(flags & ITEM_FLAG_UNUSUAL);

    // A special item passes even if it is not salvageable. Example: flag 0x1000 alone is declined
    // here with a notice, while 0x1000 together with 0x10000 goes on to the tests below.
    if (!salvageable && !special) {
        CommCliPostText(CHANNEL_NOTICE, TextFromId(TEXT_NOT_SALVAGEABLE));
        ItemCliSendMsg126();
        return;
    }
    // The expert kit is tested before the unusual flag, so with this kit an unusual item does not
    // reach the last prompt. Only an item with a keep flag is asked about; the rest are accepted.
    if (kit == SALVAGE_KIT_EXPERT) {
        if (keep)
            MessagePrompt(view, CHILD_ITEM_PROMPT, ITEM_PROMPT_STYLES, ItemText(TEXT_SALVAGE_KEEP, item, ITEM_NAME_ALL));
        else
            ItemCliSendMsg128();
        return;
    }
    if (plain) {
        // Example: an item with a formula and flags of 0 is accepted without a question, while one
        // with 0x20000 set counts as one to keep and opens the dialog.
        if (!salvageable || special || keep) {
            // Without a tool the dialog could not name the chance or follow the tool.
            if (!context.tool) {
                LogMsg(2, "Game view: salvage offer without a remembered tool; declined");
                ItemCliSendMsg126();
                return;
            }
            // The record is a local variable, so its address holds only until this function
            // returns.
            GmViewShowDialog(view, DLG_SALVAGE, true, (void *)&context);
        }
        else
            ItemCliSendMsg128();
        return;
    }
    MessagePrompt(view, CHILD_ITEM_PROMPT_OTHER, ITEM_PROMPT_STYLES, TextFromId(TEXT_SALVAGE_OTHER));
}

void GmViewMoveItem (FrameId view, const GmViewMoveItemRequest & request) {
    if (!ItemCliValidate(request.item))
        return;
    // A named slot must exist in the bag; the value 255 skips the test. Example: if the bag's
    // contents have 20 entries, slot 19 passes and slot 20 is logged and refused.
    if (request.slot != SLOT_ANY) {
        TArray<uint32_t> contents;
        ItemCliInvGetBagContents((int)request.bag, &contents);
        if (request.slot >= contents.Count()) {
            LogMsg(2, "Game view: bag %u has no slot %u; the item stays", request.bag, request.slot);
            return;
        }
    }
    if (request.split)
        GmViewSplitItemPrompt(view, request.item, request.bag, request.slot);
    else
        GmItemMoveToBag(request.item, ItemCliGetQuantity(request.item), (int32_t)request.bag, request.slot);
}

void GmViewDropItemPrompt (FrameId view, uint32_t item) {
    if (!ItemCliValidate(item))
        return;
    // A stack gets the amount prompt, whose answer OnSplitNotify carries out; the trade question
    // below concerns single items. A second drop while the prompt is open is ignored.
    if (ItemCliGetQuantity(item) > 1) {
        if (FrameGetChild(view, CHILD_DROP_SPLIT))
            return;
        GmItemSplit split = { item, TextFromId(TEXT_SPLIT_DROP_TITLE), TextFromId(TEXT_SPLIT_DROP_PROMPT) };
        const FrameId prompt = FrameCreate(view, DROP_SPLIT_STYLES, CHILD_DROP_SPLIT, GmItemSplitProc, &split,
            nullptr);
        FrameAddClass(prompt, UiCtlDlgProc, 0);
        return;
    }
    TextId text;
    const FrameId trade = FrameGetChild(view, CHILD_TRADE);
    // This stays 0 without a trade window, and a window that exists but reports no open trade
    // counts the same.
    uint32_t trading = 0;
    if (trade)
        FrameSendMsg(trade, GM_TRADE_MSG_IS_OPEN, nullptr, &trading);
    if (trading)
        text = TEXT_DROP_IN_TRADE;
    else if (TimeGetMs() - State().lastTradeTime >= TRADE_CONFIRM_MS) {
        // Example: with the last trade done at 100000, a drop at 159999 is 59999 ms later and
        // still gets the question, while one at 160000 goes through here at once.
        DropItemNow(item);
        return;
    }
    else
        text = TEXT_DROP_AFTER_TRADE;
    // An open question is replaced, not kept, so the prompt in view speaks of the item dropped
    // last.
    if (const FrameId old = FrameGetChild(view, CHILD_DROP_CONFIRM))
        FrameDestroy(old);
    const FrameId prompt = MessagePrompt(view, CHILD_DROP_CONFIRM, DROP_CONFIRM_STYLES,
        ItemText(text, item, ITEM_NAME_ALL));
    // The item travels with the prompt as user data and is read when the first button is pressed.
    FrameSetUserData(prompt, item);
}

void GmViewSplitItemPrompt (FrameId view, uint32_t item, uint32_t bag, uint32_t slot) {
    if (!ItemCliValidate(item))
        return;
    // Unlike the drop prompt, an open one is replaced, since the new request may have another item
    // or another destination.
    if (const FrameId old = FrameGetChild(view, CHILD_MOVE_SPLIT))
        FrameDestroy(old);
    GmItemSplit split = { item, TextFromId(TEXT_SPLIT_MOVE_TITLE), TextFromId(TEXT_SPLIT_MOVE_PROMPT) };
    const FrameId prompt = FrameCreate(view, 0, CHILD_MOVE_SPLIT, GmItemSplitProc, &split, nullptr);
    FrameAddClass(prompt, UiCtlDlgProc, 0);
    GmItemSplitTarget target = { (int32_t)bag, slot };
    // The destination is handed over once the prompt exists. OnSplitNotify asks for it again when
    // the player confirms the amount.
    FrameSendMsg(prompt, GM_ITEM_SPLIT_MSG_SET_TARGET, &target, nullptr);
}

void GmViewTradeBegin (FrameId view, const uint32_t msg[2]) {
    // The server may start a trade while one is open: the new one replaces it.
    if (const FrameId open = DialogGetFrame(view, DLG_TRADE)) {
        LogMsg(2, "Game view: a trade began while another was open; the open one is replaced");
        // Destroying the old window may bring the trade button back through OnTradeNotify, so this
        // comes before the button is hidden below.
        FrameDestroy(open);
    }
    const uint32_t mode = msg[0];
    const uint32_t player = msg[1];
    // The partner is remembered among the trade partners.
    const wchar_t * own = MissionCliGetCharacterName();
    const wchar_t * partner = CharCliPlayerGetName(player);
    // The partner is added only if he has an agent and both names are present and not empty.
    if (CharCliPlayerGetAgent(player) && own && own[0] && partner && partner[0])
        FriendAdd(own, partner, FRIEND_CATEGORY_TRADE);
    const wchar_t * form;
    if (mode == TRADE_MODE_OWN) {
        GmViewShowDialog(view, DLG_INVENTORY, true, nullptr);
        Hide(view, GM_VIEW_CHILD_TRADE_BUTTON, true);
        form = L"GmView-Trade";
    }
    else {
        // Any other mode is a request from the partner: a sound calls attention, and the inventory
        // and the trade button are left as they are until the viewed notification reaches
        // OnTradeNotify.
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(SOUND_TRADE_PROMPT, path);
        UiPlaySound(path, false);
        form = L"GmView-Trade-Prompt";
    }
    // The form names the view's placements (the trade's and the inventory's), not the
    // dialog's own.
    if (GmViewShowDialog(view, DLG_TRADE, true, (void *)msg))
        FrameSetName(view, form);
}
