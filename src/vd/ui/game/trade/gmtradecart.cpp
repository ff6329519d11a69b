// The trade cart and its slots (see gmtrade.h).
#include "vd/ui/game/trade/gmtrade.h"
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/item/itemcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/controls/gmctlitem.h"
#include "vd/ui/game/inventory/gmitem.h"
#include "vd/ui/game/inventory/inv.h"
#include "vd/ui/game/marketplace/marpconfirmremoval.h"
#include "vd/ui/uimsg.h"

// Shows one side's offer as a row of slot frames and lets the player drag items in and out. Each
// slot's item id and count live in the slot frame itself; the cart only counts how many are
// filled, so slots 0 to m_filled - 1 are the offer. A slot changes nothing by itself: it asks by
// notification, the frame list wraps the question, and Ask answers or acts on it before the slot
// continues. Drops and split answers meet in Add, which reports them to the owner, while the
// owner's own orders enter through OnMsg. Removals empty a slot first and then close the gap.
void GmFrameListRowLayout (TArray<FrameId> * items, const FrameMsgLayout & layout) {
    float x = 0;
    for (unsigned i = 0; i < items->Count(); ++i) {
        const FrameId item = (*items)[i];
        FrameSizeF size = {};
        FrameMeasure(item, &size, { 0, 0 });
        // Top-aligned: y grows upward.
        FrameSetRect(item, { x, layout.height - size.h }, size);
        x += size.w;
    }
}

// Measures each item with the same { 0, 0 } argument as the layout, so the width returned is where
// the layout's x ends. Seven slots of 52 by 64 give 364 by 64; an empty list gives 0 by 0.
void GmFrameListRowMeasure (TArray<FrameId> * items, const FrameMsgMeasure & measure) {
    FrameSizeF total = { 0, 0 };
    for (unsigned i = 0; i < items->Count(); ++i) {
        FrameSizeF size = {};
        FrameMeasure((*items)[i], &size, { 0, 0 });
        total.w += size.w;
        if (size.h > total.h)
            total.h = size.h;
    }
    *measure.answer = total;
}

namespace {

const uint32_t FLAG_LOCKED         = 0x2;
const uint32_t SUMMARY_LAYER       = 21;
const unsigned COVER_LAYER         = 8;
const int      COVER_FRAME_LAYER   = 22;   // above the slots and the summary
const TextId   TEXT_EMPTY          = 1;
const TextId   TEXT_SEPARATOR      = 8;
const TextId   TEXT_SINGLE         = 75295;
const TextId   TEXT_SPLIT_OK       = 1097;
const TextId   TEXT_SPLIT_PROMPT   = 1098;
const uint32_t DRAG_ITEM           = 5;
const uint32_t DRAG_BAG_ITEM       = 6;
const uint32_t DROP_ANSWER         = 3;
// The answer a finished drag must carry for the dragged slot to give up its item; with another
// answer the item stays in the cart.
const uint32_t DROP_ANSWER_TAKEN   = 5;
const uint32_t DATA_FLAG_NO_TRADE  = 0x100;
// Bag slots 0 to 4 can supply an offer; an item whose bag slot is higher is refused.
const uint32_t CARRIED_BAG_LAST    = 4;
// The flags a slot has at rest. The hover and dragged flags are added to these and taken off
// again.
const uint32_t SLOT_FLAGS          = GM_ITEM_COUNT;
const uint32_t SLOT_FLAG_HOVER     = GM_ITEM_OVERLAY_1;
const uint32_t SLOT_FLAG_DRAGGED   = GM_ITEM_FRAME_2;
const float    DRAG_WIDTH          = 39;
const float    DRAG_HEIGHT         = 48;
// The square of 3, compared with a squared distance so that no root is needed.
const float    DRAG_DISTANCE_SQUARED = 9;
const uint32_t CURSOR_ACCEPT       = 9075;
const uint32_t CURSOR_DEFAULT      = 8957;

// The disabled cart's cover: a child above the slots (content of the cart itself would
// lie under them), the mouse passing through it.
uint32_t CoverProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameSetMouseFlags(hdr.frameId, 0, FRAME_MOUSE_ALL);
    else if (hdr.msgId == FRAME_MSG_RENDER) {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        // The shift binds tighter than the &, so this tests bit 8 (0x100) of the layers being
        // rendered.
        if (render.layers & 1u << COVER_LAYER) {
            FrameContentColor cover = { hdr.frameId, render.frame, 0, GM_TRADE_CART_COVER, COVER_LAYER, nullptr };
            FrameContentAddColor(cover);
        }
    }
    // Not FrameDefaultProc: its content answer would put a solid layer under the cover.
    return FrameDefProc(hdr, data, result);
}

// Works only because the parent answers within the notification: the address of a local goes along
// and is dead after the return. The result stays 0 when nobody writes to it, as with
// GM_TRADE_SLOT_ASK_ADD, which gives no answer.
uint32_t AskCart (FrameId slot, uint32_t question, uint32_t value) {
    uint32_t answer = 0;
    FrameNotifyParent(slot, question, value, (uintptr_t)&answer);
    return answer;
}

//===========================================================================
// Cart
//===========================================================================
class CTradeCart : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        // Some messages carry a plain number in the data pointer itself (undo, disable, lock, slot
        // number), others the address of a record. Only the cases that take a number may use this.
        const uintptr_t value = (uintptr_t)data;
        switch (hdr.msgId) {
            case GM_TRADE_CART_MSG_ADD: {
                const uint32_t * words = (const uint32_t *)data;
                // Added as the owner's item: no split prompt, no notification back, and allowed
                // while the cart is disabled.
                if (words)
                    Add(words[0], words[1], false);
                return 0;
            }
            case GM_TRADE_CART_MSG_CONFIRM:
                return 0;
            case GM_TRADE_CART_MSG_CLEAR:
                Clear();
                return 0;
            case GM_TRADE_CART_MSG_UNDO:
                Undo((uint32_t)value);
                return 0;
            case GM_TRADE_CART_MSG_DISABLE:
                SetDisabled(value != 0);
                return 0;
            // The lock stops removals of every kind, Clear and Undo included, whereas disabling
            // only stops the player. Open prompts go too, since their answers could no longer be
            // used.
            case GM_TRADE_CART_MSG_LOCK:
                if (value) {
                    m_flags |= FLAG_LOCKED;
                    DropPrompts();
                }
                else
                    m_flags &= ~FLAG_LOCKED;
                return 0;
            case GM_TRADE_CART_MSG_GET_COUNT:
                if (result)
                    *(uint32_t *)result = m_filled;
                return 0;
            case GM_TRADE_CART_MSG_GET_SLOT:
                if (result) {
                    uint32_t * out = (uint32_t *)result;
                    // A slot number out of range reads as {0, 0}, the same as an empty slot.
                    out[0] = SlotItem((unsigned)value);
                    out[1] = SlotCount((unsigned)value);
                }
                return 0;
            case UI_MSG_ITEM_BAG_LEFT: {
                const uint32_t * words = (const uint32_t *)data;
                // The item id is the second word of the record. An item that is not in the cart is
                // ignored; one that is goes through the notifying removal, so the owner learns
                // that its offer shrank.
                const int slot = words ? Find(words[1]) : -1;
                if (slot >= 0)
                    RemoveAndCompact((unsigned)slot);
                return 0;
            }
            case UI_MSG_ITEM_UPDATED:
            case UI_MSG_ITEM_ICON_CHANGED: {
                // The item client's change comes as a record of the id; a new icon as the id.
                const uint32_t item = hdr.msgId == UI_MSG_ITEM_ICON_CHANGED ? (uint32_t)(uintptr_t)data
                                    : data ? *(const uint32_t *)data : 0;
                const int slot = item ? Find(item) : -1;
                if (slot < 0)
                    return 0;
                // A change to an item of the player's own bags withdraws it from the offer;
                // the partner's items are only redrawn.
                if (ItemCliValidate(item) && ItemCliGetBagSlot(item) != ITEM_BAG_SLOTS)
                    RemoveAndCompact((unsigned)slot);
                else if (const FrameId frame = SlotFrame((unsigned)slot))
                    FrameInvalidateContent(frame);
                return 0;
            }
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

    void OnCreate (void *) override {
        // Read before the cover is created, so that a cart created disabled shows its cover from
        // the start without a message from the owner.
        m_isDisabled = FrameTestStyles(m_frameId, GM_TRADE_CART_STYLE_DISABLED) != 0;
        const CodedString * empty = TextFromId(TEXT_EMPTY);
        const FrameId summary = FrameCreate(m_frameId, 0, GM_TRADE_CART_CHILD_SUMMARY, CtlTextProc, (void *)&empty,
            L"TxtSummary");
        FrameSetLayer(summary, SUMMARY_LAYER);
        const FrameId list = FrameCreate(m_frameId, 0, GM_TRADE_CART_CHILD_SLOTS, CtlFrameListProc, nullptr, L"Slots");
        FrameSendMsg(list, CTL_FLIST_MSG_LAYOUT_FUNC, (void *)GmFrameListRowLayout, nullptr);
        FrameSendMsg(list, CTL_FLIST_MSG_MEASURE_FUNC, (void *)GmFrameListRowMeasure, nullptr);
        // The item code given to the list is the slot number. SlotFrame looks slots up by it, and
        // Ask takes it from childCode to know which slot is asking, so the codes must stay 0 to 6.
        for (uint32_t i = 0; i < GM_TRADE_CART_SLOTS; ++i)
            CtlFrameListAddItem(list, 0, i, GmTradeCartSlotProc, nullptr);
        const FrameId cover = FrameCreate(m_frameId, 0, GM_TRADE_CART_CHILD_COVER, CoverProc, nullptr, L"Cover");
        FrameSetLayer(cover, COVER_FRAME_LAYER);
        FrameShow(cover, m_isDisabled != 0);
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_BAG_LEFT);
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_UPDATED);
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_ICON_CHANGED);
        UpdateSummary();
    }

    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        switch (notify.childCode) {
            case GM_TRADE_CART_CHILD_SLOTS:
                // The list passes a slot's notification on as the address of the inner message.
                // Its childCode is the slot number, while the outer one names the list.
                if (notify.notifyId == CTL_FLIST_NOTIFY_ITEM && notify.value1)
                    Ask(*(const FrameNotifyMsg *)notify.value1);
                return;
            case GM_TRADE_CART_CHILD_SPLIT:
                if (notify.notifyId == GM_SPLIT_NOTIFY_ACCEPT && notify.value1)
                    SplitAnswered(*(const GmItemSplitResult *)notify.value1);
                return;
            case GM_TRADE_CART_CHILD_MARKET:
                // The prompt answers later, so the item is validated again. Accepting sends the
                // message for the item but puts nothing into the cart.
                if (notify.notifyId == MARP_NOTIFY_ACCEPT && ItemCliValidate((uint32_t)notify.value1))
                    ItemCliSendMsg118((uint32_t)notify.value1);
                return;
            default:
                return;
        }
    }

    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float margin = FrameGetTextHeight(m_frameId) / 2;
        // Clamped at 0 so that a cart narrower than its two margins does not hand out negative
        // widths.
        const float inner = layout.width > 2 * margin ? layout.width - 2 * margin : 0;
        FrameSizeF summary = {};
        if (const FrameId text = FrameGetChild(m_frameId, GM_TRADE_CART_CHILD_SUMMARY)) {
            FrameMeasure(text, &summary, { inner, 0 });
            FrameSetRect(text, { margin, layout.height - margin - summary.h }, { inner, summary.h });
        }
        // From the top down come a margin, the summary, a margin, the slots and a margin, with y
        // growing upward. With a margin of 10, a summary 20 high and a height of 114, the summary
        // starts at y 84, slotsTop is 74 and the slots take 10 to 74, their full 64.
        const float slotsTop = layout.height - 2 * margin - summary.h;
        const float slotsHeight = slotsTop > margin ? slotsTop - margin : 0;
        if (const FrameId list = FrameGetChild(m_frameId, GM_TRADE_CART_CHILD_SLOTS))
            FrameSetRect(list, { margin, margin }, { inner, slotsHeight });
        // The cover spans the whole width, side margins included, but ends at the top of the
        // slots, which leaves the summary readable while the cart is disabled.
        if (const FrameId cover = FrameGetChild(m_frameId, GM_TRADE_CART_CHILD_COVER))
            FrameSetRect(cover, { 0, 0 }, { layout.width, slotsTop > 0 ? slotsTop : 0 });
    }

    // Must add up the same margins as OnLayout, or the slots get less than their height. With a
    // text height of 20 and a summary 20 high, the margin is 10 and the answer is 384 by 114.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        const float margin = FrameGetTextHeight(m_frameId) / 2;
        const float slotsWidth = GM_TRADE_CART_SLOTS * GM_TRADE_SLOT_WIDTH;
        FrameSizeF summary = {};
        if (const FrameId text = FrameGetChild(m_frameId, GM_TRADE_CART_CHILD_SUMMARY))
            FrameMeasure(text, &summary, { slotsWidth, 0 });
        measure.answer->w = slotsWidth + 2 * margin;
        measure.answer->h = summary.h + GM_TRADE_SLOT_HEIGHT + 3 * margin;
    }

private:
    // Gives 0 for a slot out of range or a missing list. SlotItem and SlotCount turn that into 0,
    // so they can be asked about the slot past the last one.
    FrameId SlotFrame (unsigned slot) const {
        const FrameId list = FrameGetChild(m_frameId, GM_TRADE_CART_CHILD_SLOTS);
        return list && slot < GM_TRADE_CART_SLOTS ? CtlFrameListGetItemFrameId(list, slot) : 0;
    }
    uint32_t SlotItem (unsigned slot) const {
        uint32_t item = 0;
        if (const FrameId frame = SlotFrame(slot))
            FrameSendMsg(frame, GM_ITEM_MSG_GET_ID, nullptr, &item);
        return item;
    }
    uint32_t SlotCount (unsigned slot) const {
        uint32_t count = 0;
        if (const FrameId frame = SlotFrame(slot))
            FrameSendMsg(frame, GM_ITEM_MSG_GET_COUNT, nullptr, &count);
        return count;
    }
    // Writes the item and its count into the slot frame; item 0 with count 0 empties it. m_filled
    // is left alone, so the caller must keep it in step.
    void SetSlot (unsigned slot, uint32_t item, uint32_t count) {
        const FrameId frame = SlotFrame(slot);
        ASSERT(frame);
        const GmCtlItemSet set = { 0, item, GM_CTL_ITEM_INVENTORY };
        FrameSendMsg(frame, GM_ITEM_MSG_SET_ITEM, (void *)&set, nullptr);
        FrameSendMsg(frame, GM_ITEM_MSG_SET_COUNT, (void *)(uintptr_t)count, nullptr);
        FrameInvalidateContent(frame);
    }
    // Searches the filled slots only and returns -1 when there is no match. Id 0 means no item and
    // is never found.
    int Find (uint32_t item) const {
        if (!item)
            return -1;
        for (unsigned i = 0; i < m_filled; ++i)
            if (SlotItem(i) == item)
                return (int)i;
        return -1;
    }

    void Ask (const FrameNotifyMsg & ask) {
        uint32_t * answer = (uint32_t *)ask.value2;
        const uint32_t item = (uint32_t)ask.value1;
        switch (ask.notifyId) {
            case GM_TRADE_SLOT_ASK_DISABLED:
                if (answer)
                    *answer = m_isDisabled;
                return;
            case GM_TRADE_SLOT_ASK_ABSENT:
                if (answer)
                    *answer = Find(item) < 0;
                return;
            case GM_TRADE_SLOT_ASK_ADD:
                // Checked here as well as in the slot, because a drag can end after the cart was
                // disabled; such a request then changes nothing.
                if (m_isDisabled)
                    return;
                // An item id asks for an add, 0 for the removal of the asking slot's own item. The
                // test against m_filled makes a request from an empty slot harmless.
                if (item)
                    AddFromDrop(item);
                else if (ask.childCode < m_filled)
                    RemoveAndCompact(ask.childCode);
                return;
            default:
                return;
        }
    }

    // An item listed on the marketplace is not added: the player first gets the removal prompt.
    // Otherwise the quantity 0 leaves it to Add whether to ask for a split.
    void AddFromDrop (uint32_t item) {
        if (MarpIsItemListed(item)) {
            // Both prompts have a fixed child code, so an older one is destroyed before the next
            // is created under the same code.
            if (const FrameId old = FrameGetChild(m_frameId, GM_TRADE_CART_CHILD_MARKET))
                FrameDestroy(old);
            MarpConfirmRemoval removal = { item, 0, MARP_REASON_SELL };
            const FrameId prompt = FrameCreate(m_frameId, 0, GM_TRADE_CART_CHILD_MARKET, MarpConfirmRemovalProc,
                &removal, nullptr);
            FrameAddClass(prompt, UiCtlDlgProc, 0);
            return;
        }
        Add(item, 0, true);
    }

    // The split prompt answers later: by then the cart may be disabled or locked (a
    // request is pending or the trade is final), the item may be in the cart already or
    // gone from the carried bags. Such an answer is dropped.
    void SplitAnswered (const GmItemSplitResult & chosen) {
        if (m_isDisabled || (m_flags & FLAG_LOCKED)) {
            LogMsg(2, "Trade cart: split answer for item %u while the cart is closed: dropped", chosen.item);
            return;
        }
        if (Find(chosen.item) >= 0 || !ItemCliValidate(chosen.item) ||
            ItemCliGetBagSlot(chosen.item) > CARRIED_BAG_LAST || !chosen.quantity) {
            LogMsg(2, "Trade cart: split answer for item %u, no longer offerable: dropped", chosen.item);
            return;
        }
        // The quantity is above 0 here, as checked just before; a 0 would make Add open the split
        // prompt again.
        Add(chosen.item, chosen.quantity, true);
    }

    // Puts an item into the first free slot. A dropped stack of 20 arrives with quantity 0, opens
    // the split prompt and returns; the answer 5 comes back through SplitAnswered as a second
    // call, which fills the slot and notifies {item, 5}. Add does not look for duplicates: CanDrop
    // and SplitAnswered do that for the player's items.
    void Add (uint32_t item, uint32_t quantity, bool playerAdded) {
        ASSERT(!playerAdded || !m_isDisabled);
        // A full cart drops the add silently, with no notification to the owner.
        if (m_filled >= GM_TRADE_CART_SLOTS)
            return;
        if (!ItemCliValidate(item)) {
            LogMsg(2, "Trade cart: item %u is unknown: not shown", item);
            return;
        }
        // Quantity 0 means the item's own quantity. Only a player's stack of more than one asks
        // how many; the owner's add takes the whole stack.
        if (!quantity) {
            quantity = ItemCliGetQuantity(item);
            if (quantity > 1 && playerAdded) {
                if (const FrameId old = FrameGetChild(m_frameId, GM_TRADE_CART_CHILD_SPLIT))
                    FrameDestroy(old);
                GmItemSplit split = { item, TextFromId(TEXT_SPLIT_OK), TextFromId(TEXT_SPLIT_PROMPT) };
                const FrameId prompt = FrameCreate(m_frameId, 0, GM_TRADE_CART_CHILD_SPLIT, GmItemSplitProc, &split,
                    nullptr);
                FrameAddClass(prompt, UiCtlDlgProc, 0);
                return;
            }
            // A filled slot must never hold count 0, which Compact asserts, so an item that
            // reports none counts as one.
            if (!quantity)
                quantity = 1;
        }
        // The partner's quantities come from the server: more than a stack holds is no offer
        // the slot can show.
        if (quantity > ITEM_STACK_SIZE_MAX) {
            LogMsg(2, "Trade cart: item %u in a quantity of %u: not shown", item, quantity);
            return;
        }
        SetSlot(m_filled, item, quantity);
        // Counted before the notification, because the owner may message the cart from inside it,
        // for instance to undo the add, and must find the item there.
        ++m_filled;
        if (playerAdded)
            FrameNotifyParent(m_frameId, GM_TRADE_CART_NOTIFY_ADDED, item, quantity);
        UpdateSummary();
    }

    // Empties one slot and lowers m_filled but leaves the gap. Unless the slot was the last filled
    // one, the caller must run Compact next, as until then items can sit at or beyond m_filled.
    void RemoveSlot (unsigned slot, bool notify) {
        if ((m_flags & FLAG_LOCKED) || slot >= m_filled)
            return;
        // Both are read before the slot is emptied, since the notification still has to name them.
        const uint32_t item = SlotItem(slot);
        const uint32_t count = SlotCount(slot);
        if (!item)
            return;
        SetSlot(slot, 0, 0);
        --m_filled;
        if (notify)
            FrameNotifyParent(m_frameId, GM_TRADE_CART_NOTIFY_REMOVED, item, count);
        UpdateSummary();
    }

    // Closes the gap at an emptied slot by moving each following item down one, up to the first
    // empty slot. With A, B and C, removing A leaves (0, B, C), which becomes (B, 0, C) and then
    // (B, C, 0). For the last slot the loop does nothing.
    void Compact (unsigned from) {
        for (unsigned i = from; i + 1 < GM_TRADE_CART_SLOTS; ++i) {
            const uint32_t item = SlotItem(i + 1);
            if (!item)
                break;
            const uint32_t count = SlotCount(i + 1);
            ASSERT(count && "stackCount");
            SetSlot(i, item, count);
            SetSlot(i + 1, 0, 0);
        }
        UpdateSummary();
    }

    void RemoveAndCompact (unsigned slot) {
        // This test is needed although RemoveSlot has its own. Compact does not check that its
        // starting slot is empty: with A and B in a locked cart, RemoveSlot would refuse and
        // Compact would then write B over A.
        if (m_flags & FLAG_LOCKED)
            return;
        RemoveSlot(slot, true);
        Compact(slot);
    }

    void Clear () {
        // Counts down from slot 6 to 0, so no gap opens and no Compact is needed. Upward it would
        // stop short: with three items, m_filled would be 1 when slot 2 came up, and RemoveSlot
        // would refuse it. Slots that are not filled are passed over.
        for (unsigned i = GM_TRADE_CART_SLOTS; i-- > 0;)
            RemoveSlot(i, true);
    }

    // Works while the cart is disabled, the state in which the owner keeps it during a request,
    // but not once it is locked.
    void Undo (uint32_t item) {
        if ((m_flags & FLAG_LOCKED) || !m_filled)
            return;
        // m_filled is at least 1 here, so the last filled slot is a valid index. An item that is
        // not found gives -1 and nothing changes.
        const int slot = item ? Find(item) : (int)m_filled - 1;
        if (slot < 0)
            return;
        RemoveSlot((unsigned)slot, false);
        Compact((unsigned)slot);
    }

    void SetDisabled (bool disabled) {
        // Comes before the test for a change, so a repeated disable also closes the prompts.
        if (disabled)
            DropPrompts();
        // Compares a bool with an integer, which is right only while m_isDisabled holds 0 or 1 and
        // nothing else.
        if (disabled == m_isDisabled)
            return;
        m_isDisabled = disabled;
        if (const FrameId cover = FrameGetChild(m_frameId, GM_TRADE_CART_CHILD_COVER))
            FrameShow(cover, disabled);
    }

    void DropPrompts () {
        for (uint32_t code : { GM_TRADE_CART_CHILD_SPLIT, GM_TRADE_CART_CHILD_MARKET })
            if (const FrameId prompt = FrameGetChild(m_frameId, code))
                FrameDestroy(prompt);
    }

    // Rebuilds the whole line from the slots, so it can be called after any change and needs no
    // knowledge of what changed.
    void UpdateSummary () {
        const FrameId text = FrameGetChild(m_frameId, GM_TRADE_CART_CHILD_SUMMARY);
        if (!text)
            return;
        TArray<wchar_t> summary;
        TextEncodeToBuffer(&summary, TEXT_EMPTY);
        bool first = true;
        for (unsigned i = 0; i < m_filled; ++i) {
            const uint32_t item = SlotItem(i);
            // An item without known details, or below with an empty name, is left out before the
            // separator is added, so no stray separator appears.
            if (!ItemCliIsDetailKnown(item))
                continue;
            const uint32_t count = SlotCount(i);
            TArray<wchar_t> name;
            ItemCliBuildName(item, ITEM_NAME_CACHED, count, 0, &name, nullptr);
            if (!name.Count() || !name[0])
                continue;
            // Tests a flag and not i == 0, because slots may be skipped: if slot 0 is left out,
            // slot 1 opens the line without a separator.
            if (!first)
                TextAppendEncode(&summary, TEXT_SEPARATOR, TEXT_PARAM_STR_FIRST, L". ", 0);
            first = false;
            // A single item's name is wrapped in its own text; for more, the name was already
            // built with the count and is appended as it is.
            if (count == 1)
                TextAppendEncode(&summary, TEXT_SINGLE, TEXT_PARAM_CODED_FIRST, name.Ptr(), 0);
            else
                TextAppendCoded(&summary, name.Ptr());
        }
        CtlTextSetCodedText(text, summary.Ptr());
    }

    uint32_t   m_flags = 0;
    uint32_t   m_slotCount = GM_TRADE_CART_SLOTS;
    // 0 or 1. Guards the player's ways in: drops, removals by the slot and split answers. The
    // owner's messages and item changes still take effect.
    uint32_t   m_isDisabled = 0;
    // From 0 to 7. Outside a removal in progress, slots 0 to m_filled - 1 hold items and the rest
    // are empty.
    uint32_t   m_filled = 0;
};

//===========================================================================
// Slot
//===========================================================================
class CTradeCartSlot : public UiCtlInstance {
public:
    // Turns mouse and drag messages into questions to the cart. The slot keeps only press and
    // display state; its item changes when the cart sends it a new one.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_CREATE:
                FrameSetDragTarget(m_frameId, true);
                FrameSetMouseFlags(m_frameId, FRAME_MOUSE_HOVER, 0);
                break;
            case FRAME_MSG_CREATED:
                Display();
                break;
            case FRAME_MSG_DESTROY:
                // A drag that started here must not outlive the frame it would report back to.
                if (m_state & STATE_DRAGGING)
                    FrameDragCancel();
                break;
            case FRAME_MSG_BUTTON_DOWN:
                Press(*(const FrameMouseMsg *)data);
                return 0;
            case FRAME_MSG_MOUSE_MOVE:
                BeginDrag(*(const FrameMouseMsg *)data);
                break;
            case FRAME_MSG_BUTTON_UP:
                // Without clearing the press, a later move with no button held would start a drag.
                m_state &= ~(STATE_PRESSED | STATE_DRAGGING);
                break;
            // The slot is restored before the cart is asked, because the removal may at once move
            // the next item into this same slot. The item stays in the slot during the drag and
            // leaves only on the taken answer.
            case FRAME_MSG_DRAG_END: {
                const FrameDragMsg & drag = *(const FrameDragMsg *)data;
                FrameDragDestroyFrame();
                FrameClearCursor(m_frameId);
                m_display &= ~SLOT_FLAG_DRAGGED;
                Display();
                if (drag.answer == DROP_ANSWER_TAKEN)
                    AskCart(m_frameId, GM_TRADE_SLOT_ASK_ADD, 0);
                m_state &= ~STATE_DRAGGING;
                return 0;
            }
            case FRAME_MSG_DRAG_MOVE: {
                const FrameDragMsg & drag = *(const FrameDragMsg *)data;
                wchar_t path[FILE_ID_MAX_PATH];
                // Here answer is the target's reply itself, whereas in the drop query below it
                // holds the address to write the reply to.
                FileIdToPath(drag.answer ? CURSOR_ACCEPT : CURSOR_DEFAULT, path);
                FrameSetCursorFile(m_frameId, path, { 7, 14 });
                FrameCursorActivate(m_frameId);
                return 0;
            }
            case FRAME_MSG_DROP_HOVER: {
                // No data or a disabled cart takes the hover mark off.
                const bool hover = data && !AskCart(m_frameId, GM_TRADE_SLOT_ASK_DISABLED, 0);
                m_display = hover ? m_display | SLOT_FLAG_HOVER : m_display & ~SLOT_FLAG_HOVER;
                Display();
                return 0;
            }
            case FRAME_MSG_DROP_QUERY: {
                const FrameDragMsg & drag = *(const FrameDragMsg *)data;
                if (drag.answer)
                    *(uint32_t *)drag.answer = CanDrop(drag) ? DROP_ANSWER : 0;
                return 0;
            }
            case FRAME_MSG_DROP: {
                const FrameDragMsg & drag = *(const FrameDragMsg *)data;
                const uint32_t item = drag.data ? *(const uint32_t *)drag.data : 0xFFFFFFFF;
                // Asked again at the drop, since the cart may have changed since the last query.
                // The item goes to the first free slot, not necessarily the one it was dropped on.
                if (CanDrop(drag) && item != 0xFFFFFFFF && item != Item()) {
                    AskCart(m_frameId, GM_TRADE_SLOT_ASK_ADD, item);
                    m_display &= ~SLOT_FLAG_HOVER;
                    Display();
                }
                return 0;
            }
            case FRAME_MSG_MEASURE: {
                const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
                measure.answer->w = GM_TRADE_SLOT_WIDTH;
                measure.answer->h = GM_TRADE_SLOT_HEIGHT;
                return 0;
            }
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

private:
    static const uint32_t STATE_PRESSED  = 0x1;
    static const uint32_t STATE_DRAGGING = 0x2;

    // The id is kept by the item image control that SlotPre sets as this frame's base, so the slot
    // asks its own frame.
    uint32_t Item () const {
        uint32_t item = 0;
        FrameSendMsg(m_frameId, GM_ITEM_MSG_GET_ID, nullptr, &item);
        return item;
    }
    // Sends the full set of flags each time; a change to m_display shows only after this call.
    void Display () {
        FrameSendMsg(m_frameId, GM_ITEM_MSG_SET_FLAGS, (void *)(uintptr_t)m_display, nullptr);
        FrameInvalidateContent(m_frameId);
    }
    void Press (const FrameMouseMsg & mouse) {
        if (AskCart(m_frameId, GM_TRADE_SLOT_ASK_DISABLED, 0) || mouse.button != 0)
            return;
        // A press with the flag set removes the item at once and records no starting point for a
        // drag. On an empty slot the cart ignores the request.
        if (mouse.flag) {
            AskCart(m_frameId, GM_TRADE_SLOT_ASK_ADD, 0);
            return;
        }
        m_press = { mouse.x, mouse.y };
        m_state |= STATE_PRESSED;
    }
    // Starts one drag per press, once the mouse is at least 3 units away: a move by (2, 2) gives 8
    // and is too short, (3, 0) gives 9 and starts it. An empty slot starts none.
    void BeginDrag (const FrameMouseMsg & mouse) {
        if (!(m_state & STATE_PRESSED) || (m_state & STATE_DRAGGING))
            return;
        const uint32_t item = Item();
        const float dx = mouse.x - m_press.x, dy = mouse.y - m_press.y;
        if (!item || dx * dx + dy * dy < DRAG_DISTANCE_SQUARED)
            return;
        uint32_t count = 0;
        FrameSendMsg(m_frameId, GM_ITEM_MSG_GET_COUNT, nullptr, &count);
        const GmCtlItemCreate image = { item, 0, GM_ITEM_COUNT, GM_CTL_ITEM_INVENTORY };
        const FrameId frame = FrameDragCreateFrame(0, GmCtlItemImageProc, (void *)&image, { DRAG_WIDTH, DRAG_HEIGHT },
            { DRAG_WIDTH / 2, DRAG_HEIGHT / 2 });
        if (frame)
            FrameSendMsg(frame, GM_ITEM_MSG_SET_COUNT, (void *)(uintptr_t)count, nullptr);
        // The payload is the item id alone. CanDrop does not accept this drag kind, so an item
        // dragged out of a cart cannot be dropped on a cart slot.
        FrameDragBegin(m_frameId, 0, 0, GM_TRADE_DRAG_CART_ITEM, &item, sizeof(item));
        m_display |= SLOT_FLAG_DRAGGED;
        m_state |= STATE_DRAGGING;
        Display();
    }
    // Used for the query and again for the drop. It has no side effects, as it only asks the cart
    // and the item client.
    bool CanDrop (const FrameDragMsg & drag) const {
        if (drag.value != DRAG_ITEM && drag.value != DRAG_BAG_ITEM)
            return false;
        if (AskCart(m_frameId, GM_TRADE_SLOT_ASK_DISABLED, 0))
            return false;
        // Both accepted drag kinds start their payload with the item id; a missing payload becomes
        // id 0.
        const uint32_t item = drag.data ? *(const uint32_t *)drag.data : 0;
        if (!ItemCliValidate(item) || ItemCliGetBagSlot(item) > CARRIED_BAG_LAST)
            return false;
        // An item whose data is not available is refused as well, because its no-trade flag cannot
        // be checked.
        const ItemData * itemData = ItemCliGetData(item);
        if (!itemData || (itemData->flags & DATA_FLAG_NO_TRADE))
            return false;
        // A bag can be offered only while it fills no bag slot itself. ITEM_BAG_SLOTS stands for
        // none, so any other value refuses the drop.
        if (drag.value == DRAG_BAG_ITEM) {
            uint32_t bagSlot = ITEM_BAG_SLOTS, count = 0;
            ItemCliGetBagInfo(item, &bagSlot, &count);
            if (bagSlot != ITEM_BAG_SLOTS)
                return false;
        }
        // Keeps each id in the cart once, which Find relies on when it returns the first match.
        return AskCart(m_frameId, GM_TRADE_SLOT_ASK_ABSENT, item) != 0;
    }

    FramePointF m_press = { 0, 0 };
    uint32_t    m_state = 0;
    uint32_t    m_display = SLOT_FLAGS;
};

// Handles only the base class question, making the item image control the slot's base; false lets
// other messages go on to the slot instance.
bool SlotPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    // Static because only its address is handed over, and that must stay valid after this call
    // returns. Item 0 makes each slot start empty.
    static const GmCtlItemCreate s_empty = { 0, 0, SLOT_FLAGS, GM_CTL_ITEM_INVENTORY };
    if (hdr.msgId != FRAME_MSG_BASE_CLASS)
        return false;
    FrameMsgBaseClass & base = *(FrameMsgBaseClass *)data;
    base.baseProc = GmCtlItemImageProc;
    base.baseParam = (void *)&s_empty;
    *answer = 0;
    return true;
}

} // namespace

// The entry point for the frame service; the cart's state lives in a CTradeCart instance, not in
// this function.
uint32_t GmTradeCartProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CTradeCart>(hdr, data, result);
}

uint32_t GmTradeCartSlotProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CTradeCartSlot, SlotPre>(hdr, data, result);
}
