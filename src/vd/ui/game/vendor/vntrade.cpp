// The trader pages: buying and selling at prices the trader quotes (see vendor.h).
#include "vd/ui/game/vendor/vnlocal.h"
#include <algorithm>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "vd/char/charcli.h"
#include "vd/const/constitem.h"
#include "vd/item/itemcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/game/gmtipitem.h"
#include "vd/ui/game/inventory/gmgold.h"
#include "vd/ui/uierror.h"

namespace {

const uint32_t BUTTON_STYLES      = 0x20000;
const uint32_t GOLD_INV_STYLES    = GM_GOLD_STYLE_NO_DRAG | GM_GOLD_STYLE_ON_HAND;
const uint32_t DETAIL_STYLES      = VN_ITEM_STYLE_DETAIL | FRAME_STYLE_HIDDEN;
const uint32_t LIST_STYLES        = 0x20000;
const uint32_t LIST_PAGE_STYLES   = 0x18000;
const uint32_t GOLD_LABEL_STYLES  = 0x28000;
const uint32_t ENTRY_TEXT_STYLES  = 0x8000;
const uint32_t QUANTITY_DRAW_FLAGS = 16;
const uint32_t COLOR_UNPRICED     = 0xFFA0A0A0;
const uint32_t COLOR_SHORT        = 0xFFFC423B;
const uint32_t TIP_NAME_FLAGS     = 255;
const uint32_t SOUND_DONE         = 144759;
const uint32_t REASON_GONE        = 10;     // the trader no longer has the item
const uint32_t TRADER_KIND_PROFESSIONS = 257;
const uint32_t TRADER_KIND_SCROLLS = 14;
const unsigned PRICE_CHECKS_MAX   = 16;     // ids one price request carries
const TextId   TEXT_BUY = 964, TEXT_EXIT = 967, TEXT_GOLD = 1043, TEXT_QUANTITY = 1044, TEXT_SELL = 1045,
               TEXT_BUY_QUOTE = 1050, TEXT_BUY_HELP = 1051, TEXT_BUY_HELP_QUOTE = 1052, TEXT_BUY_PRICE = 1053,
               TEXT_BUY_UNPRICED = 1054, TEXT_SELL_QUOTE = 1057, TEXT_SELL_HELP = 1058, TEXT_SELL_HELP_QUOTE = 1059,
               TEXT_SELL_PRICE = 1062, TEXT_SELL_UNPRICED = 1063, TEXT_BUY_HELP_SCROLLS = 99907;

// A page starts in STATE_INITIAL and reaches STATE_IDLE at the end of OnCreate. RequestQuote moves
// it to STATE_REQUESTING_QUOTE, a matching TakeQuote to STATE_HAVE_QUOTE, and a purchase or sale
// that was really sent to STATE_TRANSACTING. ResetState leads back to idle from each of them, so a
// new quote must be asked for before the next trade.
enum EState { STATE_INITIAL, STATE_IDLE, STATE_REQUESTING_QUOTE, STATE_HAVE_QUOTE, STATE_TRANSACTING };

const uint32_t ENTRY_CHILD_GOLD = 4, ENTRY_CHILD_PRICE_LABEL = 5, ENTRY_CHILD_UNPRICED = 6, ENTRY_CHILD_QUANTITY = 7;

// {code, name, profession} of the buy page's profession buttons.
const struct { uint32_t code; const wchar_t * name; uint32_t profession; } PROFESSION_BUTTONS[] = {
    { 3, L"profBtn0", 1 }, { 4, L"profBtn1", 2 }, { 5, L"profBtn2", 3 }, { 6, L"profBtn3", 4 },
    { 7, L"profBtn4", 5 }, { 8, L"profBtn5", 6 }, { 9, L"profBtn6", 7 }, { 10, L"profBtn7", 8 },
    { 11, L"profBtn8", 10 }, { 12, L"profBtn9", 9 }, { 13, L"profBtn10", 0 },
};
// The table has eleven rows whose codes run from 3 to 13 without a gap, filling the space between
// TB_CHILD_EXIT (2) and TB_CHILD_QUOTE (14). A twelfth button would need code 14, so
// TB_CHILD_QUOTE would have to move first.
const unsigned PROFESSION_BUTTON_COUNT = sizeof(PROFESSION_BUTTONS) / sizeof(PROFESSION_BUTTONS[0]);
const uint32_t PROFESSION_STYLES_FIRST = 0xC0100, PROFESSION_STYLES = 0x40100;

// Without a player inventory the gold counts as 0, so a quote above 0 leaves the Buy button
// disabled.
uint32_t Gold () {
    return ItemCliHasPlayerInventory() ? ItemCliGetGold() : 0;
}

uint32_t PlainProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}

FrameId QuoteBackground (FrameId page, uint32_t code) {
    const FrameId frame = FrameCreate(page, 0, code, PlainProc, nullptr, L"QuoteBackground");
    FrameAddClass(frame, UiCtlBorderProc, 2);
    FrameSetLayer(frame, -1);
    return frame;
}

// The message carries the address of the parameter, which is valid only while this call runs.
void SetColor (FrameId text, uint32_t color) {
    FrameSendMsg(text, CTLTEXT_MSG_COLOR, &color, nullptr);
}

// A missing child is skipped without a word. Callers rely on this: a detail entry has no
// ENTRY_CHILD_UNPRICED, yet takes the same price message as a list entry.
void ShowChild (FrameId page, uint32_t code, bool show) {
    if (const FrameId child = FrameGetChild(page, code))
        FrameShow(child, show);
}

void EnableChild (FrameId page, uint32_t code, bool enable) {
    if (const FrameId child = FrameGetChild(page, code))
        FrameEnable(child, enable);
}

// Word 5 and word 6 of a service description (1-based: the two words after the header's
// four): the trader kind and the page's own value; null (logged) without them.
bool TraderWords (const VnTabDesc * desc, uint32_t * kind, uint32_t * value) {
    // Only a words post has them: a plain header (196) ends after its four words, and a
    // values post (200) holds a count and an address there.
    if (!CharCliDialogIsWords()) {
        // Both outputs are set on this path too, which is why the pages can ignore the return
        // value. The buy page then goes without profession buttons, and the sell page turns the
        // batch size of 0 into 1.
        LogMsg(2, "Vendor: trader service %u opened without its kind; treated as kind 0", desc->kind);
        *kind = *value = 0;
        return false;
    }
    const CharCliDialogWords * words = (const CharCliDialogWords *)desc;
    *kind = words->words[0];
    *value = words->words[1];
    return true;
}

//===========================================================================
// Entries
//===========================================================================
// A list entry shows its price or, before the trader named one, that it is unknown.
class CTradeItem : public VnItem {
public:
    // Creation is handled here in full and not passed on to VnItem::OnMsg, so BuildStandard has to
    // be called from here. Messages other than creation and price go on to the base class.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_CREATE:
                // The detail's gold is visible from the start and has the affordability style. A
                // list entry's gold starts hidden, because no price is known until
                // VN_ITEM_MSG_PRICE arrives.
                FrameCreate(m_frameId, IsDetail() ? GM_GOLD_STYLE_AFFORDABILITY : FRAME_STYLE_HIDDEN, ENTRY_CHILD_GOLD,
                    GmGoldProc, nullptr, L"Gold");
                if (!IsDetail()) {
                    SetColor(VnCreateText(m_frameId, ENTRY_TEXT_STYLES, ENTRY_CHILD_PRICE_LABEL,
                        TextFromId(PriceText()), L"TxtGoldLabel"), COLOR_UNPRICED);
                    VnCreateText(m_frameId, ENTRY_TEXT_STYLES, ENTRY_CHILD_UNPRICED, TextFromId(UnpricedText()),
                        L"TxtGoldUnknown");
                }
                CreateMore();
                BuildStandard(data);
                return 0;
            case VN_ITEM_MSG_PRICE:
                // The price travels in the pointer value itself and must not be dereferenced. A
                // price of 0 means unknown: a list entry hides its gold and shows the unpriced
                // text, while 250 shows the gold with 250 and hides that text. In the detail only
                // the amount changes.
                m_price = (uint32_t)(uintptr_t)data;
                if (const FrameId gold = FrameGetChild(m_frameId, ENTRY_CHILD_GOLD)) {
                    FrameSendMsg(gold, GM_GOLD_MSG_SET_AMOUNT, (void *)(uintptr_t)m_price, nullptr);
                    if (!IsDetail())
                        FrameShow(gold, m_price != 0);
                }
                ShowChild(m_frameId, ENTRY_CHILD_UNPRICED, m_price == 0);
                return 0;
            default:
                break;
        }
        return VnItem::OnMsg(hdr, data, result);
    }

protected:
    // Both texts are asked for while FRAME_MSG_CREATE is handled and not from a constructor, where
    // the call could not reach the derived class's override.
    virtual TextId PriceText () const = 0;
    virtual TextId UnpricedText () const = 0;
    virtual void CreateMore () {}
    uint32_t m_price = 0;
};

// Buy entries differ from the base only in their texts and form names. They have no batch, so they
// add no children of their own.
class CTradeBuyItem : public CTradeItem {
    TextId PriceText () const override { return TEXT_BUY_PRICE; }
    TextId UnpricedText () const override { return TEXT_BUY_UNPRICED; }
    const wchar_t * FormName () const override {
        return IsDetail() ? L"VnTradeBuy-Item-Detail" : L"VnTradeBuy-Item";
    }
};

// A sell entry stands for a stack the player owns, which the trader takes in batches. It therefore
// also shows how many whole batches the stack holds, and its tooltip and description depend on the
// batch size.
class CTradeSellItem : public CTradeItem {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == VN_ITEM_MSG_BATCH) {
            // The batch size is kept at 1 or more, so a message with 0 acts like 1. With no item
            // set yet the value is only stored, and the next RefreshDescription or SetTooltip
            // picks it up.
            m_batch = std::max((uint32_t)(uintptr_t)data, 1u);
            if (m_itemId) {
                SetTooltip();
                RefreshDescription(false);
            }
            return 0;
        }
        return CTradeItem::OnMsg(hdr, data, result);
    }
    void RefreshDescription (bool fresh) override {
        CTradeItem::RefreshDescription(fresh);
        if (!m_itemId)
            return;
        // The form name depends on the item and not on its quantity, so it is chosen only on a
        // fresh description. A list entry whose item data is missing gets the non-stackable form.
        if (fresh) {
            const ItemData * item = ItemCliGetData(m_itemId);
            FrameSetName(m_frameId, IsDetail() ? L"VnTradeSell-Item-Detail"
                : item && (item->flags & VN_ITEM_FLAG_STACKABLE) ? L"VnTradeSell-Item" : L"VnTradeSell-Item-NonStackable");
        }
        // The detail stops here, since CreateMore gives the quantity text to list entries only.
        const FrameId text = FrameGetChild(m_frameId, ENTRY_CHILD_QUANTITY);
        if (!text)
            return;
        // An id that no longer validates counts as quantity 0, so its quantity is not asked for.
        const uint32_t quantity = ItemCliValidate(m_itemId) ? ItemCliGetQuantity(m_itemId) : 0;
        const uint32_t batches = VnTradeBatches(quantity, m_batch);
        // With batch size 10, a stack of 37 shows 3 in the gold colour, and a stack of 7 shows 0
        // in COLOR_SHORT to tell the player it is too small. With batch size 1, a stack of 5 shows
        // 5, while a single item shows nothing because the number would add no information.
        const bool shown = m_batch > 1 || batches > 1;
        if (shown) {
            CtlTextSetCodedText(text, TextEncode(TEXT_QUANTITY, 1, batches, 0));
            SetColor(text, VnTradeBatchColor(quantity, m_batch));
        }
        FrameShow(text, shown);
    }
    void SetTooltip () override {
        if (m_batch < 2) {
            VnItem::SetTooltip();
            return;
        }
        // The tip gets the batch size, not the stack's quantity: for a stack of 37 and a batch of
        // 10 it is given 10, the amount one sale covers.
        const uint32_t tip[3] = { m_itemId, m_batch, TIP_NAME_FLAGS };
        FrameSetTip(m_frameId, 0, GmTipItemStackProc, tip, sizeof(tip));
    }

private:
    TextId PriceText () const override { return TEXT_SELL_PRICE; }
    TextId UnpricedText () const override { return TEXT_SELL_UNPRICED; }
    void CreateMore () override {
        if (IsDetail())
            return;
        // The text is created empty. RefreshDescription fills it, colours it and decides whether
        // it is visible.
        const FrameId text = VnCreateText(m_frameId, 0, ENTRY_CHILD_QUANTITY, nullptr, L"TxtQuantity");
        FrameSendMsg(text, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)QUANTITY_DRAW_FLAGS, nullptr);
    }
    uint32_t m_batch = 1;
};

uint32_t VnTradeBuyItemProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CTradeBuyItem>(hdr, data, result);
}

uint32_t VnTradeSellItemProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CTradeSellItem>(hdr, data, result);
}

// The quote a page holds or asks for, and the refusal box.
class CTradePage : public UiCtlInstance {
protected:
    // The service goes out with each request and is compared with the first word of the results,
    // which keeps the buy and sell pages from acting on each other's answers. The box code is the
    // child code the page reserves for its refusal box.
    explicit CTradePage (uint32_t service, uint32_t boxCode) : m_service(service), m_boxCode(boxCode) {}
    // The server is told only when a quote is held or on its way. A trade in flight is left alone,
    // and m_state is not changed here, so a caller that stays alive must change it itself, as
    // ResetState does.
    void CancelQuote () {
        if (m_state == STATE_HAVE_QUOTE || m_state == STATE_REQUESTING_QUOTE)
            CharCliSendMsg81(m_service);
    }
    // CancelQuote has to run first because it decides by the old m_state. With the state already
    // set to idle, the cancel message would not be sent.
    void ResetState () {
        CancelQuote();
        if (m_state != STATE_IDLE) {
            m_state = STATE_IDLE;
            m_quoteItem = 0;
            m_quotePrice = 0;
        }
    }
    // The box uses one fixed child code, so an earlier box still open is destroyed first. A second
    // refusal thus replaces the first one instead of adding another child with the same code.
    void ShowRefusal (uint32_t reason) {
        if (const FrameId old = FrameGetChild(m_frameId, m_boxCode))
            FrameDestroy(old);
        UiMessageBoxCreate(m_frameId, m_boxCode, TextFromId(VnTransactErrorText(m_service, reason)), false, false);
    }
    // The service's result words, or null when the message is another service's.
    const uint32_t * OwnResult (const void * data) const {
        const uint32_t * words = (const uint32_t *)data;
        return words && words[0] == m_service ? words : nullptr;
    }
    // A quote for the item asked for, else logged and dropped.
    bool TakeQuote (const void * data) {
        const uint32_t * words = (const uint32_t *)data;
        if (!words)
            return false;
        // Word 0 is the item and word 1 the price. The check drops answers that come too late: if
        // the player asks about item 12 and then drops the selection, Reset clears m_quoteItem and
        // goes idle, and the quote for 12 that arrives afterwards is ignored.
        if (m_state != STATE_REQUESTING_QUOTE || words[0] != m_quoteItem) {
            LogMsg(2, "Vendor: quote for item %u while asking for %u (state %u); ignored", words[0], m_quoteItem,
                (unsigned)m_state);
            return false;
        }
        m_state = STATE_HAVE_QUOTE;
        m_quotePrice = words[1];
        return true;
    }
    // A purchase or sale that never left (no character, or a dead one) gets no answer:
    // the quote stays held instead of the page waiting for ever.
    bool Sent (bool sent) {
        if (!sent) {
            LogMsg(2, "Vendor: trade at the quoted price for item %u not sent; the quote stays", m_quoteItem);
            return false;
        }
        // m_quoteItem and m_quotePrice are kept during the transaction, because the handlers for
        // the answer still need them to find the entry and update its price.
        m_state = STATE_TRANSACTING;
        return true;
    }
    // The two item lists stand for the two sides of the trade. With give set, the player's item
    // goes into the first list (selling); otherwise the wanted item goes into the second (buying).
    // State and item are recorded together, as TakeQuote accepts an answer only if both fit.
    void RequestQuote (bool give, uint32_t item) {
        if (give)
            CharCliTradeQuote(m_service, false, 0, 1, &item, 0, 0, nullptr);
        else
            CharCliTradeQuote(m_service, false, 0, 0, nullptr, 0, 1, &item);
        m_state = STATE_REQUESTING_QUOTE;
        m_quoteItem = item;
    }

    uint32_t m_service;
    uint32_t m_boxCode;
    EState   m_state = STATE_INITIAL;
    // Zero means no quote. Both click handlers test for it before they send a trade.
    uint32_t m_quoteItem = 0;
    uint32_t m_quotePrice = 0;
};

//===========================================================================
// Trader buy page
//===========================================================================
enum { TB_CHILD_BACKGROUND, TB_CHILD_BUY, TB_CHILD_EXIT, TB_CHILD_QUOTE = 14, TB_CHILD_BOX, TB_CHILD_GOLD, TB_CHILD_DETAIL,
       TB_CHILD_LIST, TB_CHILD_GOLD_LABEL, TB_CHILD_HELP, TB_CHILD_HELP_QUOTE };

// The page lives from the trader's stock message, which fills the list. Selecting an entry enables
// the quote button, the quote fills the detail and enables Buy, and the answer to the purchase
// leads through Reset back to the start. The trader's price in the list is only a hint; the
// purchase is sent at the quoted price.
class CTradeBuyPage : public CTradePage {
public:
    CTradeBuyPage () : CTradePage(CHAR_TRANSACTION_TRADE_BUY, TB_CHILD_BOX) {}
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case VN_PAGE_MSG_TAB_CHANGED:
                Reset();
                return 0;
            case FRAME_MSG_DESTROY:
                // A quote still open is given up before the page goes away. The break then lets
                // the base class handle the message as well.
                CancelQuote();
                break;
            case CHAR_UI_MSG_LIST_PAIRS:
                if (const CharCliIntPairs * pairs = (const CharCliIntPairs *)data)
                    if (pairs->kind == m_service)
                        Stock(*pairs);
                return 0;
            case CHAR_UI_MSG_TRADER_QUOTE:
                if (TakeQuote(data))
                    ShowQuote();
                return 0;
            case UI_MSG_ITEM_GOLD:
                // Gold matters only while a quote is held. In the other states Buy must stay
                // disabled, even if the player suddenly has enough gold.
                if (m_state == STATE_HAVE_QUOTE)
                    EnableChild(m_frameId, TB_CHILD_BUY, Gold() >= m_quotePrice);
                return 0;
            case CHAR_UI_MSG_SERVICE_REFUSED:
                if (const uint32_t * words = OwnResult(data))
                    if (m_state == STATE_TRANSACTING || m_state == STATE_REQUESTING_QUOTE) {
                        // The entry is removed and the refusal shown before the Reset below, which
                        // clears m_quoteItem. Other reasons leave the entry in the list, so the
                        // player can ask again.
                        if (words[1] == REASON_GONE && m_quoteItem && CtlFrameListGetItemFrameId(List(), m_quoteItem))
                            FrameSendMsg(List(), CTL_FLIST_MSG_REMOVE, (void *)(uintptr_t)m_quoteItem, nullptr);
                        ShowRefusal(words[1]);
                        Reset();
                    }
                return 0;
            case CHAR_UI_MSG_SERVICE_DONE:
                if (OwnResult(data) && m_state == STATE_TRANSACTING) {
                    // The price just paid becomes the entry's list price. This must happen before
                    // Reset, which sets both m_quoteItem and m_quotePrice to 0.
                    if (const FrameId entry = CtlFrameListGetItemFrameId(List(), m_quoteItem))
                        FrameSendMsg(entry, VN_ITEM_MSG_PRICE, (void *)(uintptr_t)m_quotePrice, nullptr);
                    Reset();
                    VnPlaySound(SOUND_DONE);
                }
                return 0;
            default:
                break;
        }
        return CTradePage::OnMsg(hdr, data, result);
    }
    void OnCreate (void * data) override {
        const VnTabDesc * desc = VnPageDesc(data, CHAR_TRANSACTION_TRADE_BUY);
        TraderWords(desc, &m_traderKind, &m_modifier);
        QuoteBackground(m_frameId, TB_CHILD_BACKGROUND);
        VnCreateButton(m_frameId, BUTTON_STYLES, TB_CHILD_BUY, TEXT_BUY, L"BtnBuy");
        VnCreateButton(m_frameId, BUTTON_STYLES, TB_CHILD_EXIT, TEXT_EXIT, L"BtnExit");
        if (m_traderKind == TRADER_KIND_PROFESSIONS) {
            m_filtered = true;
            // The loop counts down from 10 to 0, so the table's last row (profBtn10, profession 0)
            // is created first and gets PROFESSION_STYLES_FIRST. The test lowers i before the body
            // runs, which lets an unsigned counter stop after index 0.
            for (unsigned i = PROFESSION_BUTTON_COUNT; i-- > 0;) {
                const FrameId button = FrameCreate(m_frameId, i == PROFESSION_BUTTON_COUNT - 1 ? PROFESSION_STYLES_FIRST
                    : PROFESSION_STYLES, PROFESSION_BUTTONS[i].code, VnProfessionButtonProc, nullptr,
                    PROFESSION_BUTTONS[i].name);
                // The button stores its profession, and OnChildNotify reads it back with
                // VN_PROF_MSG_GET instead of looking the code up in the table.
                FrameSendMsg(button, VN_PROF_MSG_SET, (void *)(uintptr_t)PROFESSION_BUTTONS[i].profession, nullptr);
            }
        }
        VnCreateButton(m_frameId, BUTTON_STYLES, TB_CHILD_QUOTE, TEXT_BUY_QUOTE, L"BtnRequestQuote");
        FrameCreate(m_frameId, GOLD_INV_STYLES, TB_CHILD_GOLD, GmGoldProc, nullptr, L"GoldInv");
        FrameCreate(m_frameId, DETAIL_STYLES, TB_CHILD_DETAIL, VnTradeBuyItemProc, nullptr, L"ItemDetail");
        VnCreateList(m_frameId, LIST_STYLES, TB_CHILD_LIST, LIST_PAGE_STYLES, L"ListItems");
        SetColor(VnCreateText(m_frameId, GOLD_LABEL_STYLES, TB_CHILD_GOLD_LABEL, TextFromId(TEXT_GOLD),
            L"TxtGoldLabel"), GM_GOLD_COLOR);
        VnCreateText(m_frameId, 0, TB_CHILD_HELP,
            TextFromId(m_traderKind == TRADER_KIND_SCROLLS ? TEXT_BUY_HELP_SCROLLS : TEXT_BUY_HELP), L"TxtHelp");
        VnCreateText(m_frameId, 0, TB_CHILD_HELP_QUOTE, TextFromId(TEXT_BUY_HELP_QUOTE), L"TxtHelpQuote");
        FrameSetName(m_frameId, L"VnTradeBuy");
        m_state = STATE_IDLE;
        // Reset needs the children in place, since it sets the state of the buttons, the detail
        // and the help text. Messages are subscribed to after it, so their handlers meet a
        // finished page.
        Reset();
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_SERVICE_REFUSED);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_LIST_PAIRS);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_SERVICE_DONE);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_TRADER_QUOTE);
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_GOLD);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        // Codes 3 to 13 are the profession buttons. They are handled before the switch, because
        // their codes come from the table and have no names of their own.
        if (notify.childCode >= PROFESSION_BUTTONS[0].code && notify.childCode <= TB_CHILD_QUOTE - 1) {
            if (notify.notifyId == CTLBTN_NOTIFY_CHECKED)
                Filter(FrameSendMsg(notify.childId, VN_PROF_MSG_GET, nullptr, nullptr));
            return;
        }
        switch (notify.childCode) {
            case TB_CHILD_LIST:
                // A selection made while a quote is open or a purchase is running must not enable
                // the quote button. Losing the selection gives up the quote, except during a
                // purchase, whose answer still needs m_quoteItem and STATE_TRANSACTING.
                if (notify.notifyId == CTL_FLIST_NOTIFY_SELECTED)
                    EnableChild(m_frameId, TB_CHILD_QUOTE, m_state == STATE_IDLE);
                else if (notify.notifyId == CTL_FLIST_NOTIFY_UNSELECTED && m_state != STATE_TRANSACTING)
                    Reset();
                break;
            case TB_CHILD_QUOTE:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED && m_state == STATE_IDLE) {
                    uint32_t selected = 0;
                    if (CtlFrameListGetSelection(List(), &selected) && selected) {
                        RequestQuote(false, selected);
                        EnableChild(m_frameId, TB_CHILD_QUOTE, false);
                    }
                }
                break;
            case TB_CHILD_BUY:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED && m_state == STATE_HAVE_QUOTE && m_quoteItem) {
                    const uint32_t item = m_quoteItem;
                    // Without a controlled character the && stops before CharCliTransact, and Sent
                    // gets false. The page then keeps the quote and leaves Buy enabled, so the
                    // player can click again. The price stands on the giving side and the item on
                    // the receiving side; the sell page swaps them.
                    if (!Sent(CharCliAgentGetControlled() &&
                            CharCliTransact(m_service, m_quotePrice, 0, nullptr, nullptr, 0, 1, &item, nullptr) == 0))
                        break;
                    EnableChild(m_frameId, TB_CHILD_BUY, false);
                }
                break;
            case TB_CHILD_EXIT:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
                break;
            default:
                break;
        }
    }

private:
    FrameId List () const { return VnListPage(m_frameId, TB_CHILD_LIST); }
    // Everything that depends on a quote is put back, but the list selection stays. That is why
    // the quote button is enabled from the current selection: after a purchase the player can ask
    // for the same item again at once.
    void Reset () {
        ResetState();
        EnableChild(m_frameId, TB_CHILD_BUY, false);
        uint32_t selected = 0;
        const bool any = CtlFrameListGetSelection(List(), &selected) && selected;
        ShowChild(m_frameId, TB_CHILD_QUOTE, true);
        EnableChild(m_frameId, TB_CHILD_QUOTE, any);
        VnClearDetail(m_frameId, TB_CHILD_DETAIL);
        ShowChild(m_frameId, TB_CHILD_HELP_QUOTE, true);
    }
    // Each stock message replaces the whole list. Reset comes first to give up a quote for an
    // entry that is about to vanish, and the old entries are removed before the check, so a
    // message without its lists leaves an empty list rather than an outdated one.
    void Stock (const CharCliIntPairs & pairs) {
        Reset();
        const FrameId list = List();
        FrameSendMsg(list, CTL_FLIST_MSG_REMOVE_ALL, nullptr, nullptr);
        if (pairs.count && (!pairs.list0 || !pairs.list1)) {
            LogMsg(2, "Vendor: trader stock of %u without its lists; none shown", pairs.count);
            return;
        }
        for (uint32_t i = 0; i < pairs.count; ++i) {
            uint32_t item = pairs.list0[i];
            // The item id is the key of the list entry and is used later to find it for prices,
            // quotes and removal, so it has to be unique. The first of two equal ids wins.
            if (!VnItemKnown(item) || CtlFrameListGetItemFrameId(list, item)) {
                LogMsg(2, "Vendor: trader item %u unknown or listed twice; skipped", item);
                continue;
            }
            const FrameId entry = CtlFrameListAddItem(list, 0, item, VnTradeBuyItemProc, &item);
            FrameSendMsg(entry, VN_ITEM_MSG_MODIFIER, (void *)(uintptr_t)m_modifier, nullptr);
            FrameSendMsg(entry, VN_ITEM_MSG_PRICE, (void *)(uintptr_t)pairs.list1[i], nullptr);
        }
        if (!m_filtered)
            return;
        // The list opens on the character's own primary profession.
        const uint32_t agent = CharCliAgentGetControlled();
        const uint32_t profession = agent ? CharCliAgentGetPrimaryProfession(agent) : ITEM_PROFESSION_ANY;
        for (unsigned i = 0; i < PROFESSION_BUTTON_COUNT; ++i)
            if (PROFESSION_BUTTONS[i].profession == profession)
                if (const FrameId button = FrameGetChild(m_frameId, PROFESSION_BUTTONS[i].code)) {
                    // Filter is called directly as well, so the entries just added are filtered
                    // even if the button was already checked and sends no notification.
                    FrameSendMsg(button, CTLBTN_MSG_SET_CHECKED, (void *)1, nullptr);
                    Filter(profession);
                }
    }
    void Filter (uint32_t profession) {
        const FrameId list = List();
        uint32_t item = 0;
        CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_FIRST, 0, nullptr, &item);
        while (item) {
            CtlFrameListShowItem(list, item, VnTradeProfessionShown(ItemCliGetProfession(item), profession));
            // Zero ends the walk, so next is set to 0 in each round: if the lookup finds no
            // further item and leaves next alone, the loop stops.
            uint32_t next = 0;
            CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_AFTER, item, nullptr, &next);
            item = next;
        }
    }
    void ShowQuote () {
        const FrameId entry = CtlFrameListGetItemFrameId(List(), m_quoteItem);
        const FrameId detail = FrameGetChild(m_frameId, TB_CHILD_DETAIL);
        if (entry && detail) {
            // The list entry itself is asked for the item word that the detail needs, so the
            // detail is filled only while the entry exists. The item is set first, then the
            // modifier and the quoted price.
            uint32_t info[1] = {};
            CtlGetMsg73Into(entry, info);
            FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, info, nullptr);
            FrameSendMsg(detail, VN_ITEM_MSG_MODIFIER, (void *)(uintptr_t)m_modifier, nullptr);
            FrameSendMsg(detail, VN_ITEM_MSG_PRICE, (void *)(uintptr_t)m_quotePrice, nullptr);
            FrameShow(detail, true);
        }
        ShowChild(m_frameId, TB_CHILD_QUOTE, false);
        ShowChild(m_frameId, TB_CHILD_HELP_QUOTE, false);
        // Having exactly the price is enough: with 250 gold a quote of 250 enables Buy, with 249
        // it does not. If gold comes in later, the UI_MSG_ITEM_GOLD handler repeats this test.
        EnableChild(m_frameId, TB_CHILD_BUY, Gold() >= m_quotePrice);
    }

    uint32_t m_traderKind = 0;
    // Each list entry gets this value when stock arrives, and the detail gets it when a quote is
    // shown, so both describe the item in the same way.
    uint32_t m_modifier = 0;
    // Set only for a profession trader. Stock then skips the filter step for other traders, whose
    // pages have no buttons to undo it.
    bool     m_filtered = false;
};

//===========================================================================
// Trader sell page
//===========================================================================
enum { TS_CHILD_BACKGROUND, TS_CHILD_EXIT, TS_CHILD_QUOTE, TS_CHILD_SELL, TS_CHILD_BOX, TS_CHILD_DETAIL,
       TS_CHILD_INVENTORY, TS_CHILD_HELP, TS_CHILD_HELP_QUOTE };

// The entries come from the player's own inventory pane, not from the trader. The page asks for a
// rough price for each item shown there, then for a binding quote on the selected one. Items can
// leave or shrink at any time, so the quantity is checked against the batch size at each step
// before the sale.
class CTradeSellPage : public CTradePage {
public:
    CTradeSellPage () : CTradePage(CHAR_TRANSACTION_TRADE_SELL, TS_CHILD_BOX) {}
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        const uint32_t * words = (const uint32_t *)data;
        switch (hdr.msgId) {
            case VN_PAGE_MSG_TAB_CHANGED:
                Reset();
                return 0;
            case FRAME_MSG_DESTROY:
                CancelQuote();
                break;
            case CHAR_UI_MSG_LIST_PAIRS:
                if (const CharCliIntPairs * pairs = (const CharCliIntPairs *)data)
                    if (pairs->kind == m_service)
                        Prices(*pairs);
                return 0;
            case CHAR_UI_MSG_TRADER_QUOTE:
                if (TakeQuote(data))
                    ShowQuote();
                return 0;
            case UI_MSG_ITEM_BAG_LEFT:
                if (words)
                    Left(words[1]);
                return 0;
            case UI_MSG_ITEM_UPDATED:
                if (words)
                    Changed(words[0]);
                return 0;
            case CHAR_UI_MSG_SERVICE_REFUSED:
                if (OwnResult(data) && (m_state == STATE_REQUESTING_QUOTE || m_state == STATE_TRANSACTING)) {
                    // OwnResult has already ruled out null data, so words can be read here without
                    // a test of its own.
                    ShowRefusal(words[1]);
                    Reset();
                }
                return 0;
            case CHAR_UI_MSG_SERVICE_DONE:
                if (OwnResult(data) && m_state == STATE_TRANSACTING) {
                    if (const FrameId entry = PaneEntry(m_quoteItem))
                        FrameSendMsg(entry, VN_ITEM_MSG_PRICE, (void *)(uintptr_t)m_quotePrice, nullptr);
                    Reset();
                    VnPlaySound(SOUND_DONE);
                }
                return 0;
            default:
                break;
        }
        return CTradePage::OnMsg(hdr, data, result);
    }
    void OnCreate (void * data) override {
        const VnTabDesc * desc = VnPageDesc(data, CHAR_TRANSACTION_TRADE_SELL);
        TraderWords(desc, &m_traderKind, &m_batch);
        // The batch size divides the quantities.
        if (!m_batch) {
            LogMsg(2, "Vendor: trader batch size 0; taken as 1");
            m_batch = 1;
        }
        QuoteBackground(m_frameId, TS_CHILD_BACKGROUND);
        VnCreateButton(m_frameId, BUTTON_STYLES, TS_CHILD_EXIT, TEXT_EXIT, L"BtnExit");
        VnCreateButton(m_frameId, BUTTON_STYLES, TS_CHILD_QUOTE, TEXT_SELL_QUOTE, L"BtnRequestQuote");
        VnCreateButton(m_frameId, BUTTON_STYLES, TS_CHILD_SELL, TEXT_SELL, L"BtnSell");
        FrameCreate(m_frameId, DETAIL_STYLES, TS_CHILD_DETAIL, VnTradeSellItemProc, nullptr, L"ItemDetail");
        // The trader kind and batch size must be settled before the pane exists. Its ADDED
        // notifications lead to Added, which passes m_batch on to the entries.
        const VnPlayerInventoryCreate pane = { 0, VnTradeSellFilter, m_traderKind, VnTradeSellItemProc };
        FrameCreate(m_frameId, 0, TS_CHILD_INVENTORY, VnPlayerInventoryProc, (void *)&pane, L"PlayerInventory");
        VnCreateText(m_frameId, 0, TS_CHILD_HELP, TextFromId(TEXT_SELL_HELP), L"TxtHelp");
        VnCreateText(m_frameId, 0, TS_CHILD_HELP_QUOTE, TextFromId(TEXT_SELL_HELP_QUOTE), L"TxtHelpQuote");
        FrameSetName(m_frameId, L"VnTradeSell");
        // Items added while the state was still STATE_INITIAL have only been queued, and go out
        // here in full requests. From then on Added sends its item at once.
        SendPriceChecks();
        m_state = STATE_IDLE;
        Reset();
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_SERVICE_REFUSED);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_LIST_PAIRS);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_SERVICE_DONE);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_TRADER_QUOTE);
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_BAG_LEFT);
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_UPDATED);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        switch (notify.childCode) {
            case TS_CHILD_INVENTORY:
                if (notify.notifyId == VN_INV_NOTIFY_ADDED)
                    Added((uint32_t)notify.value1);
                else if (notify.notifyId == VN_INV_NOTIFY_SELECTED) {
                    // Here value1 is a pointer to words, the first being the item id, or null when
                    // nothing is selected. For VN_INV_NOTIFY_ADDED it is the id itself.
                    m_selected = notify.value1 ? ((const uint32_t *)notify.value1)[0] : 0;
                    // A new selection gives up the old quote. During a sale only m_selected
                    // changes, and the Reset that follows the answer brings the buttons in line
                    // with it.
                    if (m_state != STATE_TRANSACTING && m_state != STATE_INITIAL)
                        Reset();
                }
                break;
            case TS_CHILD_QUOTE:
                // The quantity is read again at the click, since the stack may have changed after
                // the button was enabled.
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED && m_state == STATE_IDLE && m_selected &&
                        Quantity(m_selected) >= m_batch) {
                    RequestQuote(true, m_selected);
                    EnableChild(m_frameId, TS_CHILD_QUOTE, false);
                }
                break;
            case TS_CHILD_SELL:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED && m_state == STATE_HAVE_QUOTE && m_quoteItem) {
                    const uint32_t item = m_quoteItem;
                    if (!Sent(CharCliAgentGetControlled() &&
                            CharCliTransact(m_service, 0, 1, &item, nullptr, m_quotePrice, 0, nullptr, nullptr) == 0))
                        break;
                    EnableChild(m_frameId, TS_CHILD_SELL, false);
                }
                break;
            case TS_CHILD_EXIT:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
                break;
            default:
                break;
        }
    }

private:
    // An item that is gone counts as 0. As m_batch is at least 1, the comparisons with it then
    // fail without a separate test.
    static uint32_t Quantity (uint32_t item) {
        return ItemCliValidate(item) ? ItemCliGetQuantity(item) : 0;
    }
    FrameId Pane () const { return FrameGetChild(m_frameId, TS_CHILD_INVENTORY); }
    // Item 0 yields no entry without asking the pane, so callers can pass m_quoteItem or a listed
    // id as it is.
    FrameId PaneEntry (uint32_t item) const {
        const FrameId pane = Pane();
        return pane && item ? (FrameId)FrameSendMsg(pane, VN_INV_MSG_ENTRY, (void *)(uintptr_t)item, nullptr) : 0;
    }
    void Reset () {
        ResetState();
        ShowChild(m_frameId, TS_CHILD_QUOTE, true);
        // With a batch size of 10, a selected stack of 10 enables the button and one of 9 does
        // not.
        EnableChild(m_frameId, TS_CHILD_QUOTE, m_selected && Quantity(m_selected) >= m_batch);
        EnableChild(m_frameId, TS_CHILD_SELL, false);
        VnClearDetail(m_frameId, TS_CHILD_DETAIL);
        ShowChild(m_frameId, TS_CHILD_HELP_QUOTE, true);
    }
    void Added (uint32_t item) {
        const FrameId entry = PaneEntry(item);
        if (!entry)
            return;
        // Modifier and batch go to the entry even if the pane does not show it, so it is ready
        // should it appear. Only items shown are worth a price request.
        FrameSendMsg(entry, VN_ITEM_MSG_MODIFIER, (void *)(uintptr_t)m_batch, nullptr);
        FrameSendMsg(entry, VN_ITEM_MSG_BATCH, (void *)(uintptr_t)m_batch, nullptr);
        if (!FrameSendMsg(Pane(), VN_INV_MSG_IS_SHOWN, (void *)(uintptr_t)item, nullptr))
            return;
        m_priceChecks.Add(item);
        if (m_state != STATE_INITIAL)
            SendPriceChecks();
    }
    // The requests are cut from the end of the queue, so the rest need not be moved. With 40
    // queued ids the first request takes indexes 24 to 39, the second 8 to 23 and the last 0 to 7.
    // The count is lowered after sending because the request points into the array.
    void SendPriceChecks () {
        while (m_priceChecks.Count()) {
            const unsigned n = std::min(m_priceChecks.Count(), PRICE_CHECKS_MAX);
            const unsigned first = m_priceChecks.Count() - n;
            CharCliTradeQuote(m_service, true, 0, n, m_priceChecks.Ptr() + first, 0, 0, nullptr);
            m_priceChecks.SetCount(first);
        }
    }
    void Prices (const CharCliIntPairs & pairs) {
        if (pairs.count && (!pairs.list0 || !pairs.list1))
            return;
        for (uint32_t i = 0; i < pairs.count; ++i) {
            // An item can leave the inventory between the price request and its answer, so a
            // missing entry is logged and the remaining prices are still taken.
            if (const FrameId entry = PaneEntry(pairs.list0[i]))
                FrameSendMsg(entry, VN_ITEM_MSG_PRICE, (void *)(uintptr_t)pairs.list1[i], nullptr);
            else
                LogMsg(2, "Vendor: trader price for item %u, which the page does not show; ignored", pairs.list0[i]);
        }
    }
    void ShowQuote () {
        const FrameId entry = PaneEntry(m_quoteItem);
        const FrameId detail = FrameGetChild(m_frameId, TS_CHILD_DETAIL);
        if (entry && detail) {
            uint32_t info[1] = {};
            CtlGetMsg73Into(entry, info);
            FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, info, nullptr);
            FrameSendMsg(detail, VN_ITEM_MSG_MODIFIER, (void *)(uintptr_t)m_batch, nullptr);
            FrameSendMsg(detail, VN_ITEM_MSG_BATCH, (void *)(uintptr_t)m_batch, nullptr);
            FrameSendMsg(detail, VN_ITEM_MSG_PRICE, (void *)(uintptr_t)m_quotePrice, nullptr);
            FrameShow(detail, true);
        }
        ShowChild(m_frameId, TS_CHILD_QUOTE, false);
        ShowChild(m_frameId, TS_CHILD_HELP_QUOTE, false);
        // No gold test is needed here, since the player gives the item and receives the price.
        EnableChild(m_frameId, TS_CHILD_SELL, true);
    }
    // A sale in flight waits for its answer (done or refused): the item leaving or
    // shrinking meanwhile is the sale itself, or another change the answer will explain.
    void Left (uint32_t item) {
        // An item still waiting for its price request is taken out, so that no request names an
        // item that has left. Walking backwards keeps the indexes still to be visited valid after
        // a removal.
        for (unsigned i = m_priceChecks.Count(); i-- > 0;)
            if (m_priceChecks[i] == item)
                m_priceChecks.RemoveAt(i);
        if (item == m_quoteItem && (m_state == STATE_HAVE_QUOTE || m_state == STATE_REQUESTING_QUOTE))
            Reset();
    }
    void Changed (uint32_t item) {
        // While idle, only the quote button of the selected item depends on the quantity. With a
        // quote open, the change matters only below one batch: at batch size 10 a stack falling
        // from 25 to 12 keeps the quote, and falling to 8 drops it.
        if (m_state == STATE_IDLE && item == m_selected)
            EnableChild(m_frameId, TS_CHILD_QUOTE, Quantity(item) >= m_batch);
        else if (item == m_quoteItem && (m_state == STATE_HAVE_QUOTE || m_state == STATE_REQUESTING_QUOTE) &&
                Quantity(item) < m_batch)
            Reset();
    }

    uint32_t         m_traderKind = 0;
    uint32_t         m_batch = 1;
    // Kept across Reset, which uses it to decide whether a quote can be asked for again. Zero
    // means nothing is selected.
    uint32_t         m_selected = 0;
    TArray<uint32_t> m_priceChecks { 64 };
};

} // namespace

//===========================================================================
// Rules
//===========================================================================
uint32_t VnTradeBatches (uint32_t quantity, uint32_t batch) {
    // The division rounds down, so a started batch does not count: 25 items in batches of 10 make
    // 2. A batch of 0 is taken as 1 and gives back the quantity itself.
    return quantity / std::max(batch, 1u);
}

uint32_t VnTradeBatchColor (uint32_t quantity, uint32_t batch) {
    return quantity >= std::max(batch, 1u) ? GM_GOLD_COLOR : COLOR_SHORT;
}

bool VnTradeProfessionShown (uint32_t itemProfession, uint32_t profession) {
    // Items without a profession and items for any profession share the button with profession 0.
    // The buttons for 1 to 10 need an exact match, so an item for any profession does not appear
    // under each of them.
    if (profession == 0)
        return itemProfession == 0 || itemProfession == ITEM_PROFESSION_ANY;
    return itemProfession == profession;
}

// The result says whether to hide the item: true filters it out, false keeps it in the pane. An
// item whose detail is not known yet is hidden as well.
bool VnTradeSellFilter (uint32_t itemId, uint32_t traderKind) {
    // The modifier reads need the item's detail.
    const ItemData * item = ItemCliIsDetailKnown(itemId) ? ItemCliGetData(itemId) : nullptr;
    if (!item)
        return true;
    bool shown;
    switch (traderKind) {
        case 10: {
            uint32_t components = 0;
            const int32_t arg = (int32_t)ItemCliGetComponents(itemId, &components);
            // The values 0, 1 and 14 are refused, while negative values and the other values above
            // 1 pass. So 2 is shown and 14 is not.
            shown = item->type == 10 && !(item->flags & 0x100) && (arg < 0 || (arg > 1 && arg != 14));
            break;
        }
        // Trader kinds 11 and 258 both take item type 11 and divide it by flag 0x20: kind 11 needs
        // the flag, kind 258 refuses it. No item is shown for both.
        case 11:  shown = item->type == 11 && !(item->flags & 0x100) && (item->flags & 0x20); break;
        case 14:  shown = item->type == 14; break;
        case 31:  shown = item->type == 31; break;
        case 257: shown = item->type == 8 && !(item->flags & 0x800000) && ItemCliGetUpgradeTarget(itemId) == 0; break;
        case 258: shown = item->type == 11 && !(item->flags & (0x100 | 0x20 | 0x20000)); break;
        // An unlisted kind hides every item. This includes kind 0, which TraderWords reports when
        // the service came without its words.
        default:  shown = false; break;
    }
    return !shown;
}

uint32_t VnTradeBuyPageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CTradeBuyPage>(hdr, data, result);
}

uint32_t VnTradeSellPageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CTradeSellPage>(hdr, data, result);
}
