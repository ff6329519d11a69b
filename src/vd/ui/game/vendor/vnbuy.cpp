// The merchant's buy page and the collector page (see vendor.h).
#include "vd/ui/game/vendor/vnlocal.h"
#include <algorithm>
#include <cmath>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mathutil.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "vd/char/charcli.h"
#include "vd/item/itemcli.h"
#include "vd/ui/game/controls/gmctlitem.h"
#include "vd/ui/game/inventory/gmgold.h"
#include "vd/ui/uimsg.h"

// Halves round to even, as every price the merchants show does. The float rounding takes
// prices up to VN_SELL_VALUE_MAX; dearer ones are rounded the same way in double and saturated.
uint32_t VnBuyUnitPrice (uint32_t value, float factor) {
    // The price is twice the item's value times the merchant's factor: value 15 at factor 1.5
    // gives 45. A NaN, negative or too large result fails the range test below and goes on to the
    // double path.
    const float single = 2.0f * (float)value * factor;
    if (single >= 0 && single <= (float)VN_SELL_VALUE_MAX)
        return MathRoundToUnsigned(single);
    // Under the default rounding mode nearbyint sends halves to the even neighbour, so 2.5 becomes
    // 2 and 3.5 becomes 4.
    const double price = std::nearbyint(2.0 * (double)value * (double)factor);
    // Written as a negated comparison so that NaN, which compares false with everything, also ends
    // up at the saturated price instead of reaching the cast.
    if (!(price >= 0) || price >= 4294967295.0)
        return 0xFFFFFFFFu;
    return (uint32_t)price;
}

// Gives at least 1 even when the gold does not cover one piece, so the page can still show the
// price of a single item; whether it can be paid is decided by VnBuyAffordable. Gold 100 at price
// 30 gives 3, and gold 20 gives 1, before the stack cap is applied. A price of 0 skips the
// division and leaves just the cap.
uint32_t VnBuyMaximum (uint32_t gold, uint32_t unitPrice, bool stackable) {
    uint32_t maximum = unitPrice ? std::max(gold / unitPrice, 1u) : 0xFFFFFFFFu;
    return std::min(maximum, stackable ? VN_STACK_MAX : VN_SINGLE_MAX);
}

uint32_t VnBuyTotal (uint32_t amount, uint32_t unitPrice) {
    // The product is formed in 64 bits because it can exceed 32: 250 pieces at 20,000,000 make
    // 5,000,000,000, which is returned as 4294967295 rather than wrapping to a small, payable sum.
    const uint64_t total = (uint64_t)amount * unitPrice;
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)total;
}

// Having the gold is not enough: a total above the carry limit is refused whatever the player
// owns.
bool VnBuyAffordable (uint32_t gold, uint32_t total) {
    return total <= GM_GOLD_CARRY_LIMIT && gold >= total;
}

// Picks which stacks to hand over, using up the smallest first. With 10 needed and quantities 8,
// 3, 0, 5 it gives 3, then 5, then 2 of the 8, returns 3 and sets missing to 0. The ids and
// amounts arrays must have room for count entries, and missing must not be null. A nonzero missing
// means that all the stacks together fall short.
unsigned VnCollectGive (uint32_t needed, unsigned count, const uint32_t stackIds[], const uint32_t quantities[],
        uint32_t ids[], uint32_t amounts[], uint32_t * missing) {
    // Indexes are sorted rather than the quantities, because stackIds and quantities are parallel
    // arrays that must stay in step.
    TArray<unsigned> order;
    for (unsigned i = 0; i < count; ++i)
        order.Add(i);
    // A stable sort keeps stacks of equal size in the caller's order, so the same input gives the
    // same choice.
    std::stable_sort(order.Ptr(), order.Ptr() + order.Count(),
        [&](unsigned a, unsigned b) { return quantities[a] < quantities[b]; });
    unsigned used = 0;
    for (unsigned i = 0; i < order.Count() && needed; ++i) {
        const uint32_t amount = std::min(quantities[order[i]], needed);
        // Empty stacks sort to the front and are passed over, so no entry with amount 0 gets into
        // the request.
        if (!amount)
            continue;
        ids[used] = stackIds[order[i]];
        amounts[used++] = amount;
        needed -= amount;
    }
    *missing = needed;
    return used;
}

namespace {

const uint32_t BUTTON_STYLES_ACTION = 0x20002;
const uint32_t BUTTON_STYLES        = 0x20000;
const uint32_t LIST_STYLES          = 0x20000;
const uint32_t LIST_PAGE_STYLES     = 0x18000;
const uint32_t GOLD_INV_STYLES      = GM_GOLD_STYLE_NO_DRAG | GM_GOLD_STYLE_ON_HAND;
const uint32_t DETAIL_STYLES        = VN_ITEM_STYLE_DETAIL | FRAME_STYLE_HIDDEN;
const uint32_t HELP_STYLES          = 0x40000;
const uint32_t GOLD_LABEL_STYLES    = 0x28000;
const uint32_t ENTRY_GOLD_STYLES    = GM_GOLD_STYLE_AFFORDABILITY;
// Starts hidden; Recompute shows the control once more than one piece can be chosen.
const uint32_t QUANTITY_STYLES      = FRAME_STYLE_HIDDEN;
const TextId   TEXT_BUY = 964, TEXT_BUY_HELP = 965, TEXT_EXIT = 967, TEXT_GOLD = 1043;
const TextId   TEXT_TOO_MANY_STACKS = 976;
const uint32_t CARRIED_BAG_LAST     = 4;     // bag slots 0..4 are carried

// These ids are also what arrives as childCode in OnChildNotify. The box id is handed to m_pending
// instead of being created with the other children.
enum { BUY_CHILD_BUY, BUY_CHILD_EXIT, BUY_CHILD_LIST, BUY_CHILD_GOLD, BUY_CHILD_DETAIL, BUY_CHILD_HELP,
       BUY_CHILD_GOLD_LABEL, BUY_CHILD_BOX };
const uint32_t ENTRY_CHILD_GOLD     = 4;
const uint32_t ENTRY_CHILD_QUANTITY = 5;

// The entry of a list's item notification, and the entry's frame.
const FrameNotifyMsg * EntryNotify (const FrameNotifyMsg & notify) {
    // A list wraps what its entry sent in its own notification, so the entry's notifyId and value1
    // must be read from the inner message. Other list notifications, such as a selection change,
    // give null.
    return notify.notifyId == CTL_FLIST_NOTIFY_ITEM ? (const FrameNotifyMsg *)notify.value1 : nullptr;
}

// Callers set their pending state just when this returns true; setting it after a failed send
// would leave the button disabled, waiting for an answer. The quantity pointer may be null, as it
// is for the collector.
bool Transact (uint32_t type, uint32_t gold, unsigned giveCount, const uint32_t give[], const uint32_t giveAmounts[],
        const uint32_t item, const uint32_t * quantity) {
    // Without a controlled character nothing is sent, and no answer will come.
    if (!CharCliAgentGetControlled())
        return false;
    return CharCliTransact(type, gold, giveCount, give, giveAmounts, 0, 1, &item, quantity) == 0;
}

//===========================================================================
// Buy entry
//===========================================================================
class CBuyItem : public VnItem {
public:
    // The same class serves the rows of the list and the detail view, told apart by IsDetail. A
    // row shows the price of one piece; the detail adds a quantity, shows the total and tells the
    // page whether it can be paid.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_CREATE:
                FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_GOLD);
                FrameCreate(m_frameId, ENTRY_GOLD_STYLES, ENTRY_CHILD_GOLD, GmGoldProc, nullptr, L"Gold");
                // Rows get no quantity child, which is why Amount falls back to 1 for them.
                if (IsDetail())
                    FrameCreate(m_frameId, QUANTITY_STYLES, ENTRY_CHILD_QUANTITY, VnQuantityProc, nullptr,
                        L"QuantityEdit");
                BuildStandard(data);
                return 0;
            case FRAME_MSG_CHILD_NOTIFY: {
                const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
                // The new amount goes straight to ShowPrice. Going through Recompute would send a
                // maximum back to the control that is just reporting its change.
                if (notify.childCode == ENTRY_CHILD_QUANTITY && notify.notifyId == VN_QTY_NOTIFY_AMOUNT && m_itemId)
                    ShowPrice((uint32_t)notify.value1, false);
                return 0;
            }
            case VN_ITEM_MSG_AMOUNT:
                // The sender must make sure an item is set, as Buy does by checking the detail's
                // item id first.
                ASSERT(m_itemId);
                return Amount();
            case UI_MSG_ITEM_GOLD:
                // A row's unit price does not depend on the player's gold, so just the detail
                // reacts. Passing false keeps the quantity the player has chosen.
                if (IsDetail() && m_itemId)
                    Recompute(false);
                return 0;
            default:
                break;
        }
        return VnItem::OnMsg(hdr, data, result);
    }
    // A fresh refresh resets the quantity to 1 and reports affordability again even if it is
    // unchanged; any other refresh keeps the chosen quantity.
    void RefreshDescription (bool fresh) override {
        VnItem::RefreshDescription(fresh);
        if (!m_itemId)
            return;
        if (IsDetail())
            Recompute(fresh);
        else
            ShowPrice(1, fresh);
    }

private:
    const wchar_t * FormName () const override {
        return IsDetail() ? L"VnBuy-Item-Detail" : L"VnBuy-Item";
    }
    // The factor belongs to the page, so it is fetched by sending the address of a local that the
    // page writes to before the notification returns. The detail asks the page directly, while a
    // row's request arrives wrapped by the list. If nobody answers, 1.0 stands. An item without
    // data gets the highest price.
    uint32_t UnitPrice () const {
        float factor = 1.0f;
        FrameNotifyParent(m_frameId, VN_ITEM_NOTIFY_PRICE_FACTOR, (uintptr_t)&factor, 0);
        const ItemData * item = ItemCliGetData(m_itemId);
        return item ? VnBuyUnitPrice(item->unitValue, factor) : 0xFFFFFFFFu;
    }
    uint32_t Amount () const {
        const FrameId quantity = FrameGetChild(m_frameId, ENTRY_CHILD_QUANTITY);
        // A quantity of 0 counts as 1, so neither the price nor the purchase is worked out for
        // zero pieces.
        return quantity ? std::max(CtlGetMsg70(quantity), 1u) : 1;
    }
    // Must run whenever gold or item changes, since the maximum depends on both. With 100 gold and
    // a price of 30, a stackable item may be bought up to 3 at a time, if the stack cap allows it;
    // with 50 gold the maximum is 1 and the control is hidden. Until there is a player inventory,
    // gold counts as 0.
    void Recompute (bool fresh) {
        const ItemData * item = ItemCliGetData(m_itemId);
        const bool stackable = item && (item->flags & VN_ITEM_FLAG_STACKABLE);
        const uint32_t maximum = VnBuyMaximum(ItemCliHasPlayerInventory() ? ItemCliGetGold() : 0, UnitPrice(),
            stackable);
        const FrameId quantity = FrameGetChild(m_frameId, ENTRY_CHILD_QUANTITY);
        FrameSendMsg(quantity, VN_QTY_MSG_MAXIMUM, (void *)(uintptr_t)maximum, nullptr);
        FrameShow(quantity, maximum > 1);
        if (fresh)
            FrameSendMsg(quantity, VN_QTY_MSG_SET, (void *)(uintptr_t)1, nullptr);
        // Amount is read after the new maximum has been sent, so the price follows what the
        // control holds by then.
        ShowPrice(fresh ? 1 : Amount(), fresh);
    }
    void ShowPrice (uint32_t amount, bool fresh) {
        const uint32_t total = VnBuyTotal(amount, UnitPrice());
        if (const FrameId gold = FrameGetChild(m_frameId, ENTRY_CHILD_GOLD))
            FrameSendMsg(gold, GM_GOLD_MSG_SET_AMOUNT, (void *)(uintptr_t)total, nullptr);
        if (!IsDetail())
            return;
        const bool affordable = VnBuyAffordable(ItemCliHasPlayerInventory() ? ItemCliGetGold() : 0, total);
        // The fresh case is needed because the page clears its own flag on deselection while this
        // one keeps its value. If one affordable item follows another, this flag stays true, and
        // without the extra notification the buy button would stay disabled.
        if (affordable != m_affordable || fresh) {
            m_affordable = affordable;
            FrameNotifyParent(m_frameId, VN_ITEM_NOTIFY_AFFORDABLE, affordable, 0);
        }
    }

    // The value last reported to the page, used to notify on changes.
    bool m_affordable = false;
};

uint32_t VnBuyItemProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBuyItem>(hdr, data, result);
}

//===========================================================================
// Buy page
//===========================================================================
class CBuyPage : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        // The pending helper sees each message first. When it takes one, the pending state may
        // have changed, so the button is worked out again.
        if (m_pending.Handle(m_frameId, hdr.msgId, data)) {
            EnableBuy();
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void * data) override {
        const VnTabDesc * desc = VnPageDesc(data, CHAR_TRANSACTION_BUY);
        const CharCliDialogBody * body = VnPageBody(desc);
        VnPending::Subscribe(m_frameId);
        // This has to be set before the list is filled: entries ask the page for the factor when
        // they price themselves and would otherwise get the default of 1.
        m_factor = body ? body->scale : 1.0f;
        // The page is still built with such a factor. NaN and infinity come out of VnBuyUnitPrice
        // as 0xFFFFFFFF.
        if (!(m_factor >= 0) || !std::isfinite(m_factor))
            LogMsg(2, "Vendor: price factor %g; nothing can be bought", (double)m_factor);
        VnCreateButton(m_frameId, BUTTON_STYLES_ACTION, BUY_CHILD_BUY, TEXT_BUY, L"BtnBuy");
        VnCreateButton(m_frameId, BUTTON_STYLES, BUY_CHILD_EXIT, TEXT_EXIT, L"BtnExit");
        const FrameId list = VnCreateList(m_frameId, LIST_STYLES, BUY_CHILD_LIST, LIST_PAGE_STYLES, L"ListItems");
        FrameCreate(m_frameId, GOLD_INV_STYLES, BUY_CHILD_GOLD, GmGoldProc, nullptr, L"GoldInv");
        FrameCreate(m_frameId, DETAIL_STYLES, BUY_CHILD_DETAIL, VnBuyItemProc, nullptr, L"Detail");
        VnCreateText(m_frameId, HELP_STYLES, BUY_CHILD_HELP, TextFromId(TEXT_BUY_HELP), L"TxtHelp");
        const FrameId label = VnCreateText(m_frameId, GOLD_LABEL_STYLES, BUY_CHILD_GOLD_LABEL, TextFromId(TEXT_GOLD),
            L"TxtGold");
        uint32_t color = GM_GOLD_COLOR;
        FrameSendMsg(label, CTLTEXT_MSG_COLOR, &color, nullptr);
        VnAddEntries(list, body, VnBuyItemProc, 0);
        FrameSetName(m_frameId, L"VnBuy");
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        switch (notify.childCode) {
            case BUY_CHILD_BUY:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Buy();
                break;
            case BUY_CHILD_EXIT:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
                break;
            case BUY_CHILD_LIST:
                if (const FrameNotifyMsg * entry = EntryNotify(notify)) {
                    // The double click names no item here: it presses the button, and Buy takes
                    // whatever the detail view holds.
                    if (entry->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK)
                        PressBuy();
                    else if (entry->notifyId == VN_ITEM_NOTIFY_PRICE_FACTOR && entry->value1)
                        *(float *)entry->value1 = m_factor;
                }
                else if (notify.notifyId == CTL_FLIST_NOTIFY_UNSELECTED) {
                    // With nothing selected there is nothing to pay for, so the flag is dropped
                    // here. It is set again when the detail reports on the next item.
                    VnClearDetail(m_frameId, BUY_CHILD_DETAIL);
                    m_affordable = false;
                    EnableBuy();
                }
                else if (notify.notifyId == CTL_FLIST_NOTIFY_SELECTED)
                    VnFillDetail(m_frameId, BUY_CHILD_LIST, BUY_CHILD_DETAIL, (uint32_t)notify.value1);
                break;
            case BUY_CHILD_DETAIL:
                if (notify.notifyId == VN_ITEM_NOTIFY_AFFORDABLE) {
                    m_affordable = notify.value1 != 0;
                    EnableBuy();
                }
                else if (notify.notifyId == VN_ITEM_NOTIFY_PRICE_FACTOR && notify.value1)
                    *(float *)notify.value1 = m_factor;
                break;
            default:
                break;
        }
    }

private:
    // Works through the button instead of calling Buy, so a double click is held to the same
    // enabled state as a normal click.
    void PressBuy () {
        const FrameId button = FrameGetChild(m_frameId, BUY_CHILD_BUY);
        if (button && FrameIsEnabled(button))
            FrameSendMsg(button, CTLBTN_MSG_CLICK, nullptr, nullptr);
    }
    // Disabled while a purchase is pending: a second click would buy twice.
    void EnableBuy () {
        if (const FrameId button = FrameGetChild(m_frameId, BUY_CHILD_BUY))
            FrameEnable(button, m_affordable && !m_pending.IsPending());
    }
    void Buy () {
        const FrameId detail = FrameGetChild(m_frameId, BUY_CHILD_DETAIL);
        const uint32_t item = CtlGetMsg74(detail);
        // The conditions behind the button are tested again, so a click that arrives after they
        // changed sends nothing.
        if (!item || m_pending.IsPending() || !m_affordable)
            return;
        const uint32_t amount = FrameSendMsg(detail, VN_ITEM_MSG_AMOUNT, nullptr, nullptr);
        const ItemData * data = ItemCliGetData(item);
        if (!data)
            return;
        // The total comes from the same functions and factor as the one in the detail view, so the
        // gold offered agrees with the price shown for that amount.
        const uint32_t total = VnBuyTotal(amount, VnBuyUnitPrice(data->unitValue, m_factor));
        if (Transact(CHAR_TRANSACTION_BUY, total, 0, nullptr, nullptr, item, &amount))
            m_pending.Set();
        // Runs whether or not the request went out: after Set it disables the button at once, and
        // after a failed send it leaves it usable.
        EnableBuy();
    }

    VnPending m_pending { CHAR_TRANSACTION_BUY, BUY_CHILD_BOX };
    float     m_factor = 1.0f;
    // Follows the reports of the detail view and stays false until the first one arrives.
    bool      m_affordable = false;
};

//===========================================================================
// Collector page
//===========================================================================
const uint32_t COLLECT_NEEDED_STYLES  = 0x28100;
const uint32_t COLLECT_MISSING_STYLES = 0x18100;
const uint32_t COLLECT_TEXT_STYLES    = 0x100;
const uint32_t COLLECT_IMAGE_STYLES   = 0x100;
const uint32_t COLLECT_LIST_STYLES    = 0x20100;
const uint32_t COLLECT_PAGE_STYLES    = 0x18100;
const uint32_t COLLECT_DETAIL_STYLES  = 0x3100 | FRAME_STYLE_HIDDEN;
const uint32_t COLLECT_ENTRY_STYLES   = VN_ITEM_STYLE_FORM;
const uint32_t COLLECT_BUTTON_STYLES  = 0x20100;
const unsigned NEEDED_TEXT_STYLE = 9, MISSING_TEXT_STYLE = 2;
// OnLayout combines these: the detail is shown from a page height of 194, because 194 - 104 = 90;
// at 193 it is hidden.
const float    DETAIL_HEIGHT = 104, DETAIL_ROOM_MIN = 90;
const TextId   TEXT_NUMBER = 4, TEXT_MISSING = 969, TEXT_COLLECT = 970, TEXT_COLLECT_NOTHING = 971;
enum { COL_CHILD_NEEDED, COL_CHILD_MISSING, COL_CHILD_TEXT, COL_CHILD_TROPHY, COL_CHILD_LIST, COL_CHILD_DETAIL,
       COL_CHILD_COLLECT, COL_CHILD_EXIT, COL_CHILD_BOX };

class CCollectPage : public UiCtlInstance {
public:
    // The page compares the player's items with a sample item whose quantity says how many are
    // wanted. Bag messages keep the list of matching stacks current, and Refresh derives the
    // missing count and the button state from it.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (m_pending.Handle(m_frameId, hdr.msgId, data)) {
            EnableCollect();
            return 0;
        }
        const uint32_t * words = (const uint32_t *)data;
        switch (hdr.msgId) {
            case UI_MSG_ITEM_BAG_ENTERED:
                // The order of the tests matters: Insert runs even when enough items are already
                // held, so that the stack is tracked, and just the refresh is skipped, since more
                // items cannot change the result.
                if (words && words[2] <= CARRIED_BAG_LAST && Matches(words[1]) && Insert(words[1]) && !m_enough)
                    Refresh();
                return 0;
            case UI_MSG_ITEM_BAG_LEFT:
                // Losing a tracked stack can take the count below what is needed, so this
                // refreshes whether or not there was enough before.
                if (words && words[2] <= CARRIED_BAG_LAST && Erase(words[1]))
                    Refresh();
                return 0;
            case UI_MSG_ITEM_UPDATED:
                if (words && Find(words[0]) >= 0)
                    Refresh();
                return 0;
            case UI_MSG_ITEM_ICON_CHANGED:
                // For this message the data pointer itself carries the item id; it must not be
                // read through words.
                if (m_sample && (uint32_t)(uintptr_t)data == m_sample)
                    if (const FrameId image = FrameGetChild(m_frameId, COL_CHILD_TROPHY))
                        FrameInvalidateContent(image);
                return 0;
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void * data) override {
        const VnTabDesc * desc = VnPageDesc(data, CHAR_TRANSACTION_COLLECT);
        const CharCliDialogBody * body = VnPageBody(desc);
        VnPending::Subscribe(m_frameId);
        // The first item of the dialog is the sample. With 0 there is nothing to hand over, and
        // choosing a reward is enough to enable the button.
        m_sample = body ? body->first : 0;
        if (m_sample) {
            // Comes first because the needed text below uses m_needed, and Gather later depends on
            // the definition read here.
            ReadSample();
            const CodedString * needed = TextEncode(TEXT_NUMBER, 1, m_needed, 0);
            const FrameId text = VnCreateText(m_frameId, COLLECT_NEEDED_STYLES, COL_CHILD_NEEDED, needed, nullptr);
            FrameSetTextStyle(text, NEEDED_TEXT_STYLE);
            const FrameId missing = VnCreateText(m_frameId, COLLECT_MISSING_STYLES | FRAME_STYLE_HIDDEN,
                COL_CHILD_MISSING, nullptr, nullptr);
            FrameSetTextStyle(missing, MISSING_TEXT_STYLE);
            const GmCtlItemCreate image = { m_sample, 0, VN_IMAGE_STATE_PLAIN, GM_CTL_ITEM_INVENTORY };
            FrameCreate(m_frameId, COLLECT_IMAGE_STYLES, COL_CHILD_TROPHY, GmCtlItemImageProc, (void *)&image, nullptr);
            FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_BAG_ENTERED);
            FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_BAG_LEFT);
            FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_UPDATED);
            FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_ICON_CHANGED);
        }
        const CodedString * offer = body && body->text ? body->text : nullptr;
        // The create data is the address of the text pointer, not the text itself, or null when
        // the dialog has no text.
        FrameCreate(m_frameId, COLLECT_TEXT_STYLES, COL_CHILD_TEXT, CtlTextMlProc, offer ? (void *)&offer : nullptr, nullptr);
        const FrameId list = VnCreateList(m_frameId, COLLECT_LIST_STYLES, COL_CHILD_LIST, COLLECT_PAGE_STYLES, nullptr);
        FrameCreate(m_frameId, COLLECT_DETAIL_STYLES, COL_CHILD_DETAIL, VnItemProc, nullptr, nullptr);
        VnCreateButton(m_frameId, COLLECT_BUTTON_STYLES | FRAME_STYLE_DISABLED, COL_CHILD_COLLECT,
            m_sample ? TEXT_COLLECT : TEXT_COLLECT_NOTHING, nullptr);
        VnCreateButton(m_frameId, COLLECT_BUTTON_STYLES, COL_CHILD_EXIT, TEXT_EXIT, nullptr);
        VnAddEntries(list, body, VnItemProc, COLLECT_ENTRY_STYLES);
        // Gathering after subscribing leaves no gap in which a new stack could be missed, and
        // Insert ignores an id that is already listed.
        if (m_sample)
            Gather();
        // Also needed without a sample, because this is what turns m_enough on in that case.
        Refresh();
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == COL_CHILD_LIST) {
            if (const FrameNotifyMsg * entry = EntryNotify(notify)) {
                if (entry->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK) {
                    const FrameId button = FrameGetChild(m_frameId, COL_CHILD_COLLECT);
                    if (button && FrameIsEnabled(button))
                        FrameSendMsg(button, CTLBTN_MSG_CLICK, nullptr, nullptr);
                }
            }
            else if (notify.notifyId == CTL_FLIST_NOTIFY_UNSELECTED)
                VnClearDetail(m_frameId, COL_CHILD_DETAIL);
            else if (notify.notifyId == CTL_FLIST_NOTIFY_SELECTED)
                VnFillDetail(m_frameId, COL_CHILD_LIST, COL_CHILD_DETAIL, (uint32_t)notify.value1);
            // Filling or clearing the detail changes the reward, so the button is worked out again
            // after any list notification.
            EnableCollect();
        }
        else if (notify.childCode == COL_CHILD_COLLECT && notify.notifyId == CTLBTN_NOTIFY_CLICKED)
            Collect();
        else if (notify.childCode == COL_CHILD_EXIT && notify.notifyId == CTLBTN_NOTIFY_CLICKED)
            FrameNotifyParent(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout * layout = (const FrameMsgLayout *)data;
        FrameId detail = FrameGetChild(m_frameId, COL_CHILD_DETAIL);
        // An empty detail is left alone here, so a layout pass does not bring it up without an
        // item.
        if (detail && FrameSendMsg(detail, VN_ITEM_MSG_GET_ID, nullptr, nullptr))
            FrameShow(detail, layout->height - DETAIL_HEIGHT >= DETAIL_ROOM_MIN);
    }

private:
    // The definition an item is matched by; false when it has none.
    bool Definition (uint32_t itemId, uint32_t * definition) const {
        if (!VnItemKnown(itemId))
            return false;
        // The sample decides which kind of definition is used for both sides of the comparison, so
        // m_byLoot must be set before the first call.
        return m_byLoot ? ItemCliGetLootDef(itemId, definition) : ItemCliGetItemDef(itemId, definition);
    }
    void ReadSample () {
        // An unknown sample leaves m_needed at 0 and m_valid false. Refresh has to treat that as
        // not enough, or the zero would look like a met demand.
        const ItemData * data = VnItemKnown(m_sample) ? ItemCliGetData(m_sample) : nullptr;
        m_byLoot = data && (data->flags & ITEM_FLAG_LOOT_DEF);
        m_needed = data ? ItemCliGetQuantity(m_sample) : 0;
        m_valid = data && Definition(m_sample, &m_definition);
        if (!m_valid)
            LogMsg(2, "Vendor: trophy item %u unknown or without its definition; nothing can be collected", m_sample);
    }
    bool Matches (uint32_t itemId) const {
        uint32_t definition;
        // The sample itself is excluded, so it does not count towards its own demand. The local
        // definition is read just after Definition has succeeded and filled it.
        return m_valid && itemId != m_sample && Definition(itemId, &definition) && definition == m_definition;
    }
    int Find (uint32_t itemId) const {
        // The binary search relies on m_matches being sorted by id.
        const uint32_t * at = std::lower_bound(m_matches.Ptr(), m_matches.Ptr() + m_matches.Count(), itemId);
        return at != m_matches.Ptr() + m_matches.Count() && *at == itemId ? (int)(at - m_matches.Ptr()) : -1;
    }
    bool Insert (uint32_t itemId) {
        if (Find(itemId) >= 0)
            return false;
        // Inserting at the lower bound keeps the order: 20 goes into 10, 30 at index 1.
        const unsigned at = (unsigned)(std::lower_bound(m_matches.Ptr(), m_matches.Ptr() + m_matches.Count(), itemId)
            - m_matches.Ptr());
        m_matches.Insert(itemId, at);
        return true;
    }
    bool Erase (uint32_t itemId) {
        const int at = Find(itemId);
        if (at < 0)
            return false;
        m_matches.RemoveAt((unsigned)at);
        return true;
    }
    void Gather () {
        TArray<uint32_t> items;
        VnPlayerItems(&items);
        for (unsigned i = 0; i < items.Count(); ++i)
            if (Matches(items[i]))
                Insert(items[i]);
    }
    // Each subtraction is capped at what is left, so the unsigned count cannot wrap: with 10
    // needed and stacks of 4 and 8, it goes from 10 to 6 to 0. Ids that no longer validate count
    // as empty.
    uint32_t Remaining () const {
        uint32_t remaining = m_needed;
        for (unsigned i = 0; i < m_matches.Count() && remaining; ++i)
            remaining -= std::min(ItemCliValidate(m_matches[i]) ? ItemCliGetQuantity(m_matches[i]) : 0, remaining);
        return remaining;
    }
    void Refresh () {
        // Three cases: no sample needs nothing, a sample without a usable definition reports 1 so
        // that collecting stays blocked, and otherwise the real shortfall is counted.
        const uint32_t remaining = m_sample ? (m_valid ? Remaining() : 1) : 0;
        m_enough = remaining == 0;
        if (const FrameId missing = FrameGetChild(m_frameId, COL_CHILD_MISSING)) {
            // Visibility is read before FrameShow changes it, so the layout is redone just when
            // the text appears or disappears, not on each change of the number.
            const bool shown = FrameIsShown(missing);
            if (remaining) {
                const CodedString * name = VnItemKnown(m_sample) ? ItemCliGetName(m_sample, 0, 1) : nullptr;
                CtlTextSetCodedText(missing, name ? TextEncode(TEXT_MISSING, 1, remaining, 10, name, 0)
                                                  : TextEncode(TEXT_MISSING, 1, remaining, 0));
            }
            FrameShow(missing, remaining != 0);
            if (shown != (remaining != 0))
                FrameUpdateLayout(m_frameId);
        }
        EnableCollect();
    }
    // The chosen reward is the item held by the detail view; 0 means none is selected.
    uint32_t Reward () const {
        const FrameId detail = FrameGetChild(m_frameId, COL_CHILD_DETAIL);
        return detail ? CtlGetMsg74(detail) : 0;
    }
    void EnableCollect () {
        if (const FrameId button = FrameGetChild(m_frameId, COL_CHILD_COLLECT))
            FrameEnable(button, Reward() && m_enough && !m_pending.IsPending());
    }
    void Collect () {
        const uint32_t reward = Reward();
        if (!reward || !m_enough || m_pending.IsPending())
            return;
        TArray<uint32_t> quantities;
        // Built in the order of m_matches, since VnCollectGive pairs the two arrays by index. A
        // stack that has gone stale gets 0 and is passed over.
        for (unsigned i = 0; i < m_matches.Count(); ++i)
            quantities.Add(ItemCliValidate(m_matches[i]) ? ItemCliGetQuantity(m_matches[i]) : 0);
        TArray<uint32_t> ids, amounts;
        // Sized for the case in which all tracked stacks are used.
        ids.SetCount(m_matches.Count());
        amounts.SetCount(m_matches.Count());
        uint32_t missing = 0;
        const unsigned used = VnCollectGive(m_needed, m_matches.Count(), m_matches.Ptr(), quantities.Ptr(), ids.Ptr(),
            amounts.Ptr(), &missing);
        // The quantities have just been read again and may be lower than at the last Refresh, so
        // m_enough alone does not settle it.
        if (missing)
            return;
        // One request hands over at most 16 stacks.
        if (used > VN_GIVE_MAX) {
            // Nothing has been sent at this point, so the pending state is not set and the player
            // can try again after merging stacks.
            m_pending.ShowBox(m_frameId, TEXT_TOO_MANY_STACKS);
            return;
        }
        // No gold is offered. When nothing is given, as on a page without a sample, null is passed
        // instead of the arrays.
        if (Transact(CHAR_TRANSACTION_COLLECT, 0, used, used ? ids.Ptr() : nullptr, used ? amounts.Ptr() : nullptr,
                reward, nullptr))
            m_pending.Set();
        EnableCollect();
    }

    VnPending        m_pending { CHAR_TRANSACTION_COLLECT, COL_CHILD_BOX };
    bool             m_enough = false;
    bool             m_byLoot = false;
    bool             m_valid = false;
    uint32_t         m_needed = 0;
    // Meaningful just while m_valid is true; it holds a loot or an item definition depending on
    // m_byLoot.
    uint32_t         m_definition = 0;
    uint32_t         m_sample = 0;
    // Ids of the matching stacks, sorted ascending and without duplicates. Change it through
    // Insert and Erase, because Find depends on that order.
    TArray<uint32_t> m_matches { 64 };
};

} // namespace

uint32_t VnBuyPageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBuyPage>(hdr, data, result);
}

uint32_t VnCollectPageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CCollectPage>(hdr, data, result);
}
