// The merchant's sell page (see vendor.h).
#include "vd/ui/game/vendor/vnlocal.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlstatic.h"
#include "engine/controls/dlgmsg.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "vd/char/charcli.h"
#include "vd/item/itemcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/game/inventory/gmgold.h"

// The value VN_SELL_VALUE_MAX itself still sells. A result of 0 means "cannot be sold" to the sell
// page, so an item worth 0 is refused in the same way as one worth too much.
uint32_t VnSellUnitPrice (uint32_t value) {
    return value <= VN_SELL_VALUE_MAX ? value : 0;
}

// One reason is enough: a custom name, being equipped, belonging to a weapon set, or a flag in
// VN_SELL_FLAGS_CONFIRM. Missing item data gives false, but PressSell has by then refused such an
// item, because its unit price is 0.
bool VnSellNeedsConfirmation (uint32_t itemId) {
    const ItemData * data = ItemCliGetData(itemId);
    if (!data)
        return false;
    // ITEM_EQUIP_SLOTS, the number of slots, is the answer for an item that is in none of them.
    return ItemCliHasCustomName(itemId) || ItemCliGetEquipSlot(itemId) != ITEM_EQUIP_SLOTS ||
           ItemCliGetWeaponSetMask(itemId) || (data->flags & VN_SELL_FLAGS_CONFIRM);
}

namespace {

const uint32_t BUTTON_STYLES_ACTION = 0x20002;
// Starts hidden; CSellPage::Selected shows the detail once there is an item to put in it.
const uint32_t DETAIL_STYLES        = VN_ITEM_STYLE_DETAIL | FRAME_STYLE_HIDDEN;
const uint32_t HELP_STYLES          = 0x40000;
const uint32_t QUANTITY_TEXT_STYLES = 0x20000;
const uint32_t QUANTITY_DRAW_FLAGS  = 16;
const uint32_t CONFIRM_STYLES       = 0x254000;
const uint32_t NAME_FLAGS_CONFIRM   = 255;
const TextId   TEXT_YES = 25, TEXT_NO = 26, TEXT_EXIT = 967, TEXT_QUANTITY = 1044, TEXT_SELL = 1045,
               TEXT_SELL_HELP = 1046, TEXT_CONFIRM = 36303;

enum { SELL_CHILD_EXIT, SELL_CHILD_SELL, SELL_CHILD_DETAIL, SELL_CHILD_INVENTORY, SELL_CHILD_HELP, SELL_CHILD_BOX,
       SELL_CHILD_CONFIRM };
// These codes have to stay clear of the children VnItem uses itself, such as VN_ITEM_CHILD_NAME.
const uint32_t ENTRY_CHILD_GOLD = 4, ENTRY_CHILD_QUANTITY_TEXT = 5, ENTRY_CHILD_QUANTITY = 6;

// The unit price of an item; 0 for a value past what the rounding takes, so that it
// cannot be sold (told of when such an item is selected).
uint32_t UnitPrice (uint32_t itemId) {
    const ItemData * data = ItemCliGetData(itemId);
    if (!data)
        return 0;
    return VnSellUnitPrice(data->unitValue);
}

//===========================================================================
// Sell entry
//===========================================================================
class CSellItem : public VnItem {
public:
    // Serves both the entries in the inventory list and the large detail. The detail gets a
    // quantity control and an entry a plain text, and the other methods tell the two apart by
    // IsDetail or by which child exists.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_CREATE:
                FrameCreate(m_frameId, 0, ENTRY_CHILD_GOLD, GmGoldProc, nullptr, L"Gold");
                if (IsDetail())
                    FrameCreate(m_frameId, 0, ENTRY_CHILD_QUANTITY, VnQuantityProc, nullptr, L"QuantityEdit");
                else {
                    const FrameId text = VnCreateText(m_frameId, QUANTITY_TEXT_STYLES, ENTRY_CHILD_QUANTITY_TEXT,
                        nullptr, L"TxtQuantity");
                    FrameSendMsg(text, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)QUANTITY_DRAW_FLAGS, nullptr);
                }
                // The extra children are made first, so that a refresh from here on finds them by
                // their codes.
                BuildStandard(data);
                return 0;
            case FRAME_MSG_CHILD_NOTIFY: {
                const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
                // Keeps the total in step while the user types or uses the spinner. The new amount
                // comes with the notification, so the control need not be asked.
                if (notify.childCode == ENTRY_CHILD_QUANTITY && notify.notifyId == VN_QTY_NOTIFY_AMOUNT && m_itemId)
                    ShowTotal((uint32_t)notify.value1);
                return 0;
            }
            // CSellPage::Sell gets the amount to request through this message, so what is sold is
            // what the detail holds.
            case VN_ITEM_MSG_AMOUNT:
                return Amount();
            default:
                break;
        }
        return VnItem::OnMsg(hdr, data, result);
    }
    void RefreshDescription (bool fresh) override {
        VnItem::RefreshDescription(fresh);
        if (!m_itemId)
            return;
        // The item may be gone while its id is still held here; it then counts as a quantity of 0,
        // which hides the quantity.
        const uint32_t n = ItemCliValidate(m_itemId) ? ItemCliGetQuantity(m_itemId) : 0;
        if (IsDetail()) {
            const FrameId quantity = FrameGetChild(m_frameId, ENTRY_CHILD_QUANTITY);
            // The request carries an amount in a byte: a larger stack sells in parts.
            const uint32_t maximum = std::min(n, VN_SELL_AMOUNT_MAX);
            // The maximum has to go before the amount, because the control cuts a set amount to
            // the maximum in force. For a stack of 20, a set of 20 sent first to a new control
            // would be cut to 1. On a refresh that is not fresh, this message alone lowers a
            // chosen amount that the stack no longer covers: 8 becomes 5 when 5 are left.
            FrameSendMsg(quantity, VN_QTY_MSG_MAXIMUM, (void *)(uintptr_t)maximum, nullptr);
            // Selling the whole stack is the default.
            if (fresh)
                FrameSendMsg(quantity, VN_QTY_MSG_SET, (void *)(uintptr_t)maximum, nullptr);
            // For a single item the control is hidden but still there, and Amount goes on reading
            // its value.
            FrameShow(quantity, n > 1);
        }
        else if (const FrameId text = FrameGetChild(m_frameId, ENTRY_CHILD_QUANTITY_TEXT)) {
            if (n > 1)
                CtlTextSetCodedText(text, TextEncode(TEXT_QUANTITY, 1, n, 0));
            FrameShow(text, n > 1);
        }
        // Needed although OnMsg follows the quantity control: amounts set by message, as above,
        // send no notification.
        ShowTotal(Amount());
    }

private:
    const wchar_t * FormName () const override {
        return IsDetail() ? L"VnSell-Item-Detail" : L"VnSell-Item";
    }
    // Only the detail has the quantity control, so finding it decides the source: the chosen
    // amount there, the whole stack in a list entry, and 0 without a valid item.
    uint32_t Amount () const {
        if (const FrameId quantity = FrameGetChild(m_frameId, ENTRY_CHILD_QUANTITY))
            return CtlGetMsg70(quantity);
        return m_itemId && ItemCliValidate(m_itemId) ? ItemCliGetQuantity(m_itemId) : 0;
    }
    // Sell works out the requested gold with the same VnBuyTotal and unit price, so the gold shown
    // and the gold asked for agree. Change both places together.
    void ShowTotal (uint32_t amount) {
        const uint32_t total = VnBuyTotal(amount, UnitPrice(m_itemId));
        if (const FrameId gold = FrameGetChild(m_frameId, ENTRY_CHILD_GOLD))
            FrameSendMsg(gold, GM_GOLD_MSG_SET_AMOUNT, (void *)(uintptr_t)total, nullptr);
    }
};

uint32_t VnSellItemProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CSellItem>(hdr, data, result);
}

//===========================================================================
// Sell page
//===========================================================================
class CSellPage : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        // Messages pass m_pending first. One that it handles may have ended the wait for a sale,
        // so the Sell button is judged afresh before returning.
        if (m_pending.Handle(m_frameId, hdr.msgId, data)) {
            EnableSell();
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void * data) override {
        VnPageDesc(data, CHAR_TRANSACTION_SELL);
        // Handle in OnMsg depends on this subscription to learn how a sale ended.
        VnPending::Subscribe(m_frameId);
        VnCreateButton(m_frameId, 0, SELL_CHILD_EXIT, TEXT_EXIT, L"BtnExit");
        VnCreateButton(m_frameId, BUTTON_STYLES_ACTION, SELL_CHILD_SELL, TEXT_SELL, L"BtnSell");
        FrameCreate(m_frameId, DETAIL_STYLES, SELL_CHILD_DETAIL, VnSellItemProc, nullptr, L"ItemDetail");
        // The list builds its entries with the same VnSellItemProc as the detail above. No filter
        // is given, unlike on the customizing page.
        const VnPlayerInventoryCreate pane = { 0, nullptr, 0, VnSellItemProc };
        FrameCreate(m_frameId, 0, SELL_CHILD_INVENTORY, VnPlayerInventoryProc, (void *)&pane, L"PlayerInventory");
        VnCreateText(m_frameId, HELP_STYLES, SELL_CHILD_HELP, TextFromId(TEXT_SELL_HELP), L"TxtHelp");
        FrameSetName(m_frameId, L"VnSell");
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        switch (notify.childCode) {
            case SELL_CHILD_INVENTORY:
                // Activating the selected entry clicks the Sell button by message instead of
                // calling PressSell, so both ways of selling meet in the SELL_CHILD_SELL case.
                if (notify.notifyId == VN_INV_NOTIFY_SELECTED)
                    Selected((const uint32_t *)notify.value1);
                else if (notify.notifyId == VN_INV_NOTIFY_ACTIVATED && notify.value1 && notify.value1 == m_selected)
                    if (const FrameId button = FrameGetChild(m_frameId, SELL_CHILD_SELL))
                        FrameSendMsg(button, CTLBTN_MSG_CLICK, nullptr, nullptr);
                break;
            case SELL_CHILD_SELL:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    PressSell();
                break;
            case SELL_CHILD_CONFIRM:
                // Button 6 is the one PressSell labels TEXT_YES. The other answer needs nothing
                // done here, as no request has been made yet.
                if (notify.notifyId == DLG_MSG_NOTIFY_BUTTON6)
                    Sell();
                break;
            case SELL_CHILD_EXIT:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
                break;
            default:
                break;
        }
    }

private:
    // Takes the inventory's selection, whose first word is the item id; null means that nothing is
    // selected. An open confirmation goes first: it asks about the former item, but Sell acts on
    // m_selected, so a late Yes would sell the newly selected one.
    void Selected (const uint32_t * info) {
        if (const FrameId dialog = FrameGetChild(m_frameId, SELL_CHILD_CONFIRM))
            FrameDestroy(dialog);
        const FrameId detail = FrameGetChild(m_frameId, SELL_CHILD_DETAIL);
        m_selected = info ? info[0] : 0;
        if (m_selected) {
            FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, (void *)info, nullptr);
            FrameShow(detail, true);
            // Logs only an item that has a value but no price, which is one above
            // VN_SELL_VALUE_MAX. An item worth 0 passes without a message.
            const ItemData * data = ItemCliGetData(m_selected);
            if (data && data->unitValue && !UnitPrice(m_selected))
                LogMsg(2, "Vendor: item %u has value %u, past what can be sold", m_selected, data->unitValue);
        }
        else
            VnClearDetail(m_frameId, SELL_CHILD_DETAIL);
        EnableSell();
    }
    // Kept disabled while a sale is pending: a second press would sell twice.
    void EnableSell () {
        if (const FrameId button = FrameGetChild(m_frameId, SELL_CHILD_SELL))
            FrameEnable(button, m_selected && UnitPrice(m_selected) && !m_pending.IsPending());
    }
    void PressSell () {
        // Checked again here because the click may also have come from activating an entry in the
        // inventory.
        if (!m_selected || m_pending.IsPending() || !UnitPrice(m_selected))
            return;
        if (!VnSellNeedsConfirmation(m_selected)) {
            Sell();
            return;
        }
        // The dialog has a fixed child code, so an earlier one has to go before another is created
        // under it.
        if (const FrameId old = FrameGetChild(m_frameId, SELL_CHILD_CONFIRM))
            FrameDestroy(old);
        const CodedString * name = ItemCliGetName(m_selected, NAME_FLAGS_CONFIRM, 0);
        // Without a name the text is used as it stands, with nothing filled in.
        const wchar_t * param[1] = { name ? TextEncode(TEXT_CONFIRM, 10, name, 0) : TextFromId(TEXT_CONFIRM) };
        const FrameId dialog = FrameCreate(m_frameId, CONFIRM_STYLES, SELL_CHILD_CONFIRM, UiCtlMsgDlgProc, param,
            nullptr);
        FrameAddClass(dialog, UiCtlDlgProc, 0);
        // Label 6 belongs to DLG_MSG_NOTIFY_BUTTON6, on which OnChildNotify sells; moving Yes to
        // another button means changing both.
        FrameSendMsg(dialog, DLG_MSG_MSG_LABEL6, (void *)TextFromId(TEXT_YES), nullptr);
        FrameSendMsg(dialog, DLG_MSG_MSG_LABEL4, (void *)TextFromId(TEXT_NO), nullptr);
    }
    void Sell () {
        const FrameId detail = FrameGetChild(m_frameId, SELL_CHILD_DETAIL);
        const uint32_t unit = UnitPrice(m_selected);
        // Repeats the checks of PressSell, since time may have passed while the confirmation was
        // open. The amount is read from the detail, so the detail must hold the selected item, or
        // one item would be sold in the amount chosen for another.
        if (!m_selected || !unit || m_pending.IsPending() || CtlGetMsg74(detail) != m_selected)
            return;
        const uint32_t amount = FrameSendMsg(detail, VN_ITEM_MSG_AMOUNT, nullptr, nullptr);
        if (!amount || !CharCliAgentGetControlled())
            return;
        const uint32_t item = m_selected;
        // Sends a list of one item with its amount, and the gold expected in return; Customize
        // instead passes its price as the second argument. Only a result of 0 starts the wait.
        // After any other result nothing is pending, and EnableSell below leaves the button usable
        // for another try.
        if (CharCliTransact(CHAR_TRANSACTION_SELL, 0, 1, &item, &amount, VnBuyTotal(amount, unit), 0, nullptr,
                nullptr) == 0)
            m_pending.Set();
        EnableSell();
    }

    VnPending m_pending { CHAR_TRANSACTION_SELL, SELL_CHILD_BOX };
    uint32_t  m_selected = 0;
};

} // namespace

uint32_t VnSellPageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CSellPage>(hdr, data, result);
}

//===========================================================================
// Customizing: an item made the character's own for a price in gold
//===========================================================================
bool VnCustomizeFilter (uint32_t itemId, uint32_t) {
    // True leaves the item out of the list. An item whose details are not known yet is left out as
    // well, because its flags cannot be read.
    const ItemData * data = ItemCliIsDetailKnown(itemId) ? ItemCliGetData(itemId) : nullptr;
    if (!data || !(data->flags & VN_ITEM_FLAG_CUSTOMIZABLE))
        return true;
    // A customizable item is listed if it still qualifies as a plain single item, or if it already
    // has a custom name; CCustomizeItem shows the latter greyed and tagged.
    return !ItemCliHasCustomName(itemId) && !ItemCliIsPlainSingle(itemId);
}

// Gold equal to the price is enough. The id is checked for 0 and validated before the item itself
// is examined, so a cleared selection or a vanished item gives false.
bool VnCustomizeAffordable (uint32_t itemId, uint32_t gold, uint32_t price) {
    return itemId && ItemCliValidate(itemId) && gold >= price && ItemCliIsPlainSingle(itemId);
}

namespace {

const uint32_t CZ_HELP_STYLES = 0x40000, CZ_TAG_STYLES = 0x28000, CZ_DETAIL_STYLES = VN_ITEM_STYLE_DETAIL | FRAME_STYLE_HIDDEN;
const unsigned CZ_TAG_TEXT_STYLE = 2;
const TextId   TEXT_CUSTOMIZE = 977, TEXT_CUSTOMIZE_HELP = 978, TEXT_CUSTOMIZED = 979;
enum { CZ_CHILD_EXIT, CZ_CHILD_CUSTOMIZE, CZ_CHILD_DETAIL, CZ_CHILD_INVENTORY, CZ_CHILD_HELP, CZ_CHILD_BOX };
const uint32_t CZ_ENTRY_CHILD_GOLD = 4, CZ_ENTRY_CHILD_TAG = 5;
const uint32_t CZ_COLOR_NAME = 0xFFF0F0F0, CZ_COLOR_CUSTOMIZED = 0xFFA0A0A0;

// Adds a price and a remembered affordability to the item entry. The detail shows the price and
// reports changes of affordability to the page, while a list entry shows only the tag for
// customized items.
class CCustomizeItem : public VnItem {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_CREATE:
                if (IsDetail())
                    FrameCreate(m_frameId, GM_GOLD_STYLE_AFFORDABILITY, CZ_ENTRY_CHILD_GOLD, GmGoldProc, nullptr, L"Gold");
                else {
                    const FrameId tag = VnCreateText(m_frameId, CZ_TAG_STYLES | FRAME_STYLE_HIDDEN, CZ_ENTRY_CHILD_TAG,
                        TextFromId(TEXT_CUSTOMIZED), L"TxtCustomized");
                    FrameSetTextStyle(tag, CZ_TAG_TEXT_STYLE);
                }
                // Gold can change while the item stays the same, and no description refresh need
                // follow, so affordability is tracked separately.
                FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_GOLD);
                BuildStandard(data);
                return 0;
            // The page sends the price to its detail alone; list entries have no gold child and
            // keep a price of 0.
            case VN_ITEM_MSG_PRICE:
                m_price = (uint32_t)(uintptr_t)data;
                if (const FrameId gold = FrameGetChild(m_frameId, CZ_ENTRY_CHILD_GOLD))
                    FrameSendMsg(gold, GM_GOLD_MSG_SET_AMOUNT, (void *)(uintptr_t)m_price, nullptr);
                UpdateAffordable();
                return 0;
            case UI_MSG_ITEM_GOLD:
                UpdateAffordable();
                return 0;
            default:
                break;
        }
        return VnItem::OnMsg(hdr, data, result);
    }
    void RefreshDescription (bool fresh) override {
        VnItem::RefreshDescription(fresh);
        const bool customized = m_itemId && ItemCliValidate(m_itemId) && ItemCliHasCustomName(m_itemId);
        // A customized item's name is greyed, as owned entries are.
        const uint32_t color = customized ? CZ_COLOR_CUSTOMIZED : CZ_COLOR_NAME;
        if (const FrameId name = FrameGetChild(m_frameId, VN_ITEM_CHILD_NAME))
            FrameSendMsg(name, CTL_TEXTML_MSG_TEXT_COLOR, (void *)&color, nullptr);
        if (const FrameId tag = FrameGetChild(m_frameId, CZ_ENTRY_CHILD_TAG))
            FrameShow(tag, customized);
        // The item may have changed, or have just been customized, so affordability is worked out
        // again even if the gold is the same.
        UpdateAffordable();
    }

private:
    const wchar_t * FormName () const override {
        return IsDetail() ? L"VnCustomize-Item-Detail" : L"VnCustomize-Item";
    }
    void UpdateAffordable () {
        // Without a player inventory the gold counts as 0, so only a price of 0 could be met.
        const bool affordable = VnCustomizeAffordable(m_itemId, ItemCliHasPlayerInventory() ? ItemCliGetGold() : 0,
            m_price);
        // Only changes are reported. Going from one affordable item to another sends nothing,
        // which is why CCustomizePage::Selected sets the button itself.
        if (affordable == m_affordable)
            return;
        m_affordable = affordable;
        if (IsDetail())
            FrameNotifyParent(m_frameId, VN_ITEM_NOTIFY_AFFORDABLE, affordable, 0);
    }

    uint32_t m_price = 0;
    bool     m_affordable = false;
};

uint32_t VnCustomizeItemProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CCustomizeItem>(hdr, data, result);
}

// Sells one service at one price. A selection fills the detail, the detail reports whether the
// price can be met, and that report or a new selection enables the button that leads to Customize.
class CCustomizePage : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        // Disabled after a success until the detail reports affordability again.
        if (m_pending.Handle(m_frameId, hdr.msgId, data))
            return 0;
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void * data) override {
        const VnTabDesc * desc = VnPageDesc(data, CHAR_TRANSACTION_CUSTOMIZE);
        // The price comes with the tab and holds for every item on the page; Selected passes it on
        // to the detail.
        m_price = desc->value;
        VnPending::Subscribe(m_frameId);
        VnCreateText(m_frameId, CZ_HELP_STYLES, CZ_CHILD_HELP, TextFromId(TEXT_CUSTOMIZE_HELP), L"TxtHelp");
        FrameCreate(m_frameId, CZ_DETAIL_STYLES, CZ_CHILD_DETAIL, VnCustomizeItemProc, nullptr, L"ItemDetail");
        VnCreateButton(m_frameId, BUTTON_STYLES_ACTION, CZ_CHILD_CUSTOMIZE, TEXT_CUSTOMIZE, L"BtnCustomize");
        VnCreateButton(m_frameId, 0x20000, CZ_CHILD_EXIT, TEXT_EXIT, L"BtnExit");
        // Passes a style for equipped items and a filter, so the list offers only what
        // VnCustomizeFilter lets through.
        const VnPlayerInventoryCreate pane = { VN_BAG_SELECT_STYLE_EQUIPPED, VnCustomizeFilter, 0, VnCustomizeItemProc };
        FrameCreate(m_frameId, 0, CZ_CHILD_INVENTORY, VnPlayerInventoryProc, (void *)&pane, L"PlayerInventory");
        FrameSetName(m_frameId, L"VnCustomize");
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        switch (notify.childCode) {
            case CZ_CHILD_INVENTORY:
                if (notify.notifyId == VN_INV_NOTIFY_SELECTED)
                    Selected((const uint32_t *)notify.value1);
                else if (notify.notifyId == VN_INV_NOTIFY_ACTIVATED && notify.value1 && notify.value1 == m_selected)
                    FrameSendMsg(FrameGetChild(m_frameId, CZ_CHILD_CUSTOMIZE), CTLBTN_MSG_CLICK, nullptr, nullptr);
                break;
            case CZ_CHILD_DETAIL:
                // The detail can report affordability while a request is still under way, for
                // instance when the gold changes, so the pending state is tested as well.
                if (notify.notifyId == VN_ITEM_NOTIFY_AFFORDABLE)
                    FrameEnable(FrameGetChild(m_frameId, CZ_CHILD_CUSTOMIZE), notify.value1 && !m_pending.IsPending());
                break;
            case CZ_CHILD_CUSTOMIZE:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Customize();
                break;
            case CZ_CHILD_EXIT:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
                break;
            default:
                break;
        }
    }

private:
    void Selected (const uint32_t * info) {
        const FrameId detail = FrameGetChild(m_frameId, CZ_CHILD_DETAIL);
        m_selected = info ? info[0] : 0;
        if (m_selected) {
            FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, (void *)info, nullptr);
            // Sent after the item, because the price message makes the detail work out
            // affordability for the item it holds at that moment; the other way round it would
            // judge the former one.
            FrameSendMsg(detail, VN_ITEM_MSG_PRICE, (void *)(uintptr_t)m_price, nullptr);
            FrameShow(detail, true);
            // Set here directly, as the detail stays silent when the new item is as affordable as
            // the last one.
            FrameEnable(FrameGetChild(m_frameId, CZ_CHILD_CUSTOMIZE), !m_pending.IsPending() &&
                VnCustomizeAffordable(m_selected, ItemCliHasPlayerInventory() ? ItemCliGetGold() : 0, m_price));
        }
        else {
            VnClearDetail(m_frameId, CZ_CHILD_DETAIL);
            FrameEnable(FrameGetChild(m_frameId, CZ_CHILD_CUSTOMIZE), false);
        }
    }
    void Customize () {
        if (!m_selected || m_pending.IsPending() || !CharCliAgentGetControlled())
            return;
        const uint32_t item = m_selected;
        if (CharCliTransact(CHAR_TRANSACTION_CUSTOMIZE, m_price, 1, &item, nullptr, 0, 0, nullptr, nullptr) == 0)
            m_pending.Set();
        // Done whether or not the request went out. The button comes back when the detail reports
        // affordability or when another selection is made.
        FrameEnable(FrameGetChild(m_frameId, CZ_CHILD_CUSTOMIZE), false);
    }

    VnPending m_pending { CHAR_TRANSACTION_CUSTOMIZE, CZ_CHILD_BOX };
    uint32_t  m_price = 0;
    uint32_t  m_selected = 0;
};

} // namespace

uint32_t VnCustomizePageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CCustomizePage>(hdr, data, result);
}
