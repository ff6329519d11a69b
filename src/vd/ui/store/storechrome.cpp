// The frames around the store's pages: the wizard buttons, the logo, the top bar, the
// warning, the category tabs, and the navigation bar with its pop-up cart list, whose
// rows change quantities and remove products. The checkout page shows a compact copy
// of the cart list.
#include <cwchar>
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/const/conststore.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/store/storelocal.h"
#include "vd/ui/store/storeshopcart.h"
#include "vd/ui/uismooth.h"

namespace {

// Builds the store's fixed frames as frame procedures: some pick a base control or paint one piece
// of art, the others hand their messages to a UiCtlInstance class. The cart from StoreGetCart is
// the state they share. A cart row writes quantities and removals into it, and the cart list
// answers the STORE_MSG_ messages about lines and quantities by adding, fading out or updating
// rows. The list notifies the navigation bar, which passes checkout requests to its own parent and
// turns line changes into a target that the pop-up slides towards with each drawn frame.
const uint32_t COLOR_WHITE          = 0xFFFFFFFF;
const uint32_t COLOR_NAME           = 0xFFF0F0F0;
const uint32_t COLOR_NAME_ZERO      = 0xFFFF0000;
const uint32_t EXTRA_DRAW_FLAGS     = 64;

// The layout table's buttons: the game button with a label and styles of their own.
uint32_t ButtonBase (const FrameMsgHdr & hdr, void * data, void * result, TextId label, uint32_t styles,
                     CtlBtnCreateParam * param) {
    // Only the base class query is answered here; other messages go to FrameDefProc. param is
    // handed on by address and read after this call returns, so the callers pass a static. The
    // styles are ORed in to keep those the frame already has: 0x300 with STYLE_BTN_BACK becomes
    // 0x22300.
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        FrameMsgBaseClass * base = (FrameMsgBaseClass *)data;
        param->codedText = TextFromId(label);
        base->baseProc = UiCtlBtnProc;
        base->baseParam = param;
        *base->styles |= styles;
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

const uint32_t STYLE_BTN_BACK       = 0x2000 | 0x20000;
const uint32_t STYLE_BTN_PROCEED    = 0x4000 | 0x20000;

//===========================================================================
// Logo, top bar
//===========================================================================
const uint32_t LOGO_ART             = 134737;
const Coord2u  LOGO_DIMS            = { 512, 128 };
const TextId   TEXT_LOGO            = 33141;
const uint32_t LOGO_TEXT_STYLES     = 0x4300;
const uint32_t LOGO_CHILD_TEXT      = 0;
const unsigned LOGO_TEXT_STYLE      = 7;
const uint32_t TOP_BAR_ART          = 200563;
const Coord2u  TOP_BAR_DIMS         = { 256, 8 };
const unsigned CHROME_ART_LAYER     = 7;
const TextId   TEXT_WARNING         = 40542;

// A picture that acts as a button. OnPaint adds the art, a text child covers the whole frame, and
// a press reaches the parent as STORE_NOTIFY_DONE, the same notification the bar and the category
// tabs expect from their tab buttons.
class CLogo : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        const CtlTextCreateParam text = { TextFromId(TEXT_LOGO) };
        const FrameId child = FrameCreate(m_frameId, LOGO_TEXT_STYLES, LOGO_CHILD_TEXT, CtlTextProc, (void *)&text,
            nullptr);
        FrameSetTextStyle(child, LOGO_TEXT_STYLE);
        // The colour message takes an address, so the constant needs a variable to point at. The
        // draw flags in the message after it travel as the pointer value itself.
        const uint32_t white = COLOR_WHITE;
        FrameSendMsg(child, CTLTEXT_MSG_COLOR, (void *)&white, nullptr);
        FrameSendMsg(child, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)EXTRA_DRAW_FLAGS, nullptr);
    }
    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        // layers is a bit mask of the layers being drawn, and layer 7 is the bit 1 << 7 = 128.
        // Without the test the art would also be added in passes meant for other layers.
        if (render.layers & (1u << CHROME_ART_LAYER))
            StoreAddArt(m_frameId, render.frame, LOGO_ART, LOGO_DIMS, CHROME_ART_LAYER);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameSetRect(FrameGetChild(m_frameId, LOGO_CHILD_TEXT), { 0, 0 }, { layout.width, layout.height });
    }
    void OnButtonDown (void * data) override {
        const FrameMouseMsg * mouse = (const FrameMouseMsg *)data;
        // Acts on the press of button 0 and does not wait for the release. A message without data
        // is ignored.
        if (mouse && mouse->button == 0) {
            FrameNotifyParent(m_frameId, STORE_NOTIFY_DONE, 0, 0);
            StorePlayClickSound();
        }
    }
};

//===========================================================================
// Cart rows
//===========================================================================
const uint32_t ROW_CHILD_REMOVE     = 0;
// The codes double as a loop range: OnMeasure walks from ROW_CHILD_REMOVE to ROW_CHILD_PRICE, so
// these four need unbroken numbers, with the image after them.
const uint32_t ROW_CHILD_QUANTITY   = 1;
const uint32_t ROW_CHILD_NAME       = 2;
const uint32_t ROW_CHILD_PRICE      = 3;
const uint32_t ROW_CHILD_IMAGE      = 4;
const uint32_t ROW_BUTTON_STYLES    = 0x20300;
const TextId   TEXT_REMOVE          = 40824;
const TextId   TEXT_QUANTITY_LABEL  = 34888;
const TextId   TEXT_QUANTITY        = 4;
const uint32_t QUANTITY_EDIT_STYLES = 0x800000;
const unsigned QUANTITY_CHARS       = 2;
const unsigned QUANTITY_READ_CHARS  = 4;
const uint32_t ROW_PRICE_STYLES     = 0x8300;
const uint32_t ROW_IMAGE_ART        = 200559;
// Used for painting the image, for placing it and as the least row height in OnMeasure, so a
// change here moves the three together.
const Coord2u  ROW_IMAGE_DIMS       = { 16, 16 };
const uint32_t ROW_DECODE_QUANTITY  = 1;
const float    ROW_FADE_S           = 0.25f;

// Decides how RefreshPrice shows an offer. True means the half price is fetched and the plain
// price becomes the regular one; false means the plain price stays and the cart works out the
// regular one. The bounds are inclusive: 7 and 12 are true, 13 is false.
bool HalvedOffer (uint32_t index) {
    return (index >= 7 && index <= 12) || index == 14 || index == 17 || (index >= 31 && index <= 36) || index == 63;
}

// The small picture of a row: the art over the frame.
uint32_t RowImageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // Bit 0 stands for layer 0, the layer handed to StoreAddArt. The render message ends here,
    // while ArtFrame below still passes it on to FrameDefProc.
    if (hdr.msgId == FRAME_MSG_RENDER) {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (render.layers & 1)
            StoreAddArt(hdr.frameId, render.frame, ROW_IMAGE_ART, ROW_IMAGE_DIMS, 0);
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// One product line, known by m_index. Quantities run both ways: from the cart list through
// ShowQuantity, text decoding and OnDecodedText into the edit, and from the edit through
// OnChildNotify into the cart. m_settingText keeps the first path from setting off the second. The
// row does not destroy itself; CCartList fades it out when it hears that the line is gone.
class CCartRow : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            // CCartList finds its rows by asking each one for its index here, because m_index can
            // change during the life of a row.
            case STORE_CART_ROW_MSG_INDEX:
                if (result)
                    *(uint32_t *)result = m_index;
                return 0;
            case STORE_CART_ROW_MSG_QUANTITY:
                ShowQuantity(StoreMsgValueOf(data));
                return 0;
            // The price is worked out again when any line comes or goes, not just this row's own,
            // because the offer test and the regular price are asked of the cart, whose lines have
            // just changed.
            case STORE_MSG_LINE_ADDED:
            case STORE_MSG_LINE_REMOVED:
                RefreshPrice();
                return 0;
            case STORE_MSG_REGION_REPLACED: {
                const StoreReplacedMsg * replaced = (const StoreReplacedMsg *)data;
                // Only the row showing the old index takes the new one, and only if that lies
                // within the table. With old 7 and new 9, the row of index 7 becomes 9 and a row
                // of index 8 does nothing. The frame and its quantity stay; just the name and the
                // price are renewed.
                if (replaced && replaced->oldIndex == m_index && replaced->newIndex < STORE_INDICES) {
                    m_index = replaced->newIndex;
                    CtlTextSetCodedText(FrameGetChild(m_frameId, ROW_CHILD_NAME),
                        TextFromId(ConstStoreGetEntry(m_index).nameText));
                    RefreshPrice();
                }
                return 0;
            }
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    // data points at the creation parameter, and AddRow packs the index into that parameter
    // itself, so one dereference yields the number. A missing or out-of-range index becomes
    // STORE_INDEX_NONE, and the row then gets no children and no subscriptions.
    void OnCreate (void * data) override {
        const uintptr_t index = data ? *(const uintptr_t *)data : STORE_INDEX_NONE;
        m_index = index < STORE_INDICES ? (uint32_t)index : STORE_INDEX_NONE;
        if (m_index == STORE_INDEX_NONE) {
            LogMsg(1, "Store: cart row of index %u left empty", (unsigned)index);
            return;
        }
        const ConstStoreEntry & row = ConstStoreGetEntry(m_index);
        const CtlBtnCreateParam remove = { TextFromId(TEXT_REMOVE) };
        FrameCreate(m_frameId, ROW_BUTTON_STYLES, ROW_CHILD_REMOVE, UiCtlBtnProc, (void *)&remove, nullptr);
        const CtlTextCreateParam name = { TextFromId(row.nameText) };
        FrameCreate(m_frameId, 0x300, ROW_CHILD_NAME, CtlTextProc, (void *)&name, nullptr);
        const UiCtlLabelEditParam quantity = { QUANTITY_EDIT_STYLES, TextFromId(TEXT_QUANTITY_LABEL) };
        const FrameId field = FrameCreate(m_frameId, 0x300, ROW_CHILD_QUANTITY, UiCtlLabelEditProc, (void *)&quantity,
            nullptr);
        // The field is a label with an edit inside it, so the limit and the filter have to go to
        // the inner frame. The limit sent is QUANTITY_CHARS + 1 = 3.
        if (const FrameId edit = FrameGetChild(field, UI_CTLLABEL_CHILD_EDIT)) {
            FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)(QUANTITY_CHARS + 1), nullptr);
            FrameAddClass(edit, StoreEditFilterProc, 0);
        }
        FrameCreate(m_frameId, ROW_PRICE_STYLES, ROW_CHILD_PRICE, StorePriceTextProc, nullptr, nullptr);
        FrameCreate(m_frameId, 0, ROW_CHILD_IMAGE, RowImageProc, nullptr, nullptr);
        // Has to follow the creation of the children: ShowQuantity colours the name and
        // RefreshPrice sends to the price frame. Without a cart the row starts at quantity 0.
        const StoreShopCart * cart = StoreGetCart();
        ShowQuantity(cart ? cart->GetQuantity(m_index) : 0);
        RefreshPrice();
        // The index and quantity messages of the row need no subscription, as CCartList sends them
        // straight to the row's frame.
        FrameSubscribeMsg(m_frameId, STORE_MSG_LINE_ADDED);
        FrameSubscribeMsg(m_frameId, STORE_MSG_LINE_REMOVED);
        FrameSubscribeMsg(m_frameId, STORE_MSG_REGION_REPLACED);
    }
    void OnDecodedText (void * data) override {
        const FrameMsgTextDecoded & decoded = *(const FrameMsgTextDecoded *)data;
        // The key ties the answer to the request made in ShowQuantity. Texts decoded under another
        // key, or answers without a text, leave the edit as it is.
        if (decoded.key != ROW_DECODE_QUANTITY || !decoded.text)
            return;
        // Setting the text can raise CTL_EDIT_NOTIFY_CHANGED while the call runs. With the flag
        // up, OnChildNotify drops that notification, so a quantity that came from the cart is not
        // written back as if it had been typed.
        m_settingText = true;
        CtlEditSetText(QuantityEdit(), decoded.text);
        m_settingText = false;
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        StoreShopCart * cart = StoreGetCart();
        if (notify.childCode == ROW_CHILD_QUANTITY && notify.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            if (m_settingText || !cart)
                return;
            // Room for four characters and the terminator, which is more than the limit of 3 that
            // OnCreate gives the edit.
            wchar_t text[QUANTITY_READ_CHARS + 1] = {};
            CtlEditGetText(QuantityEdit(), QUANTITY_READ_CHARS + 1, text);
            // wcstoul gives 0 when it finds no digits, so an emptied field counts as quantity 0.
            // This path does not call Remove; taking the line out is left to the remove button.
            const uint32_t typed = (uint32_t)wcstoul(text, nullptr, 10);
            // Writes only a real change, and only to a line the cart still holds: typing 5 over a
            // 3 calls SetQuantity, while a field that again reads 3 does not. The name is coloured
            // in either case.
            if (cart->Find(m_index) >= 0 && typed != cart->GetQuantity(m_index))
                cart->SetQuantity(m_index, typed);
            ColorName(typed);
        }
        else if (notify.childCode == ROW_CHILD_REMOVE && notify.notifyId == CTLBTN_NOTIFY_CLICKED) {
            // Both controls are switched off before the cart is told, so the row takes no second
            // click and no further typing while the list fades it out over ROW_FADE_S.
            FrameEnable(FrameGetChild(m_frameId, ROW_CHILD_REMOVE), false);
            FrameEnable(FrameGetChild(m_frameId, ROW_CHILD_QUANTITY), false);
            if (cart)
                cart->Remove(m_index);
            StorePlayClickSound();
        }
    }
    // Places the image from the left and the remove button, price and quantity from the right; the
    // name gets what lies between. Take a width of 600, m = 10 and children 80, 60 and 70 wide: x
    // becomes 26, right falls to 520, 450 and 370, and the name is 370 - 10 - 26 = 334 wide.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float m = FrameGetTextHeight(m_frameId) * 0.5f;
        const float h = layout.height;
        float x = 0;
        const FrameSizeF image = { (float)ROW_IMAGE_DIMS.x, (float)ROW_IMAGE_DIMS.y };
        FrameSetRect(FrameGetChild(m_frameId, ROW_CHILD_IMAGE), { x, (h - image.h) * 0.5f }, image);
        x += image.w + m;
        float right = layout.width;
        const FrameId remove = FrameGetChild(m_frameId, ROW_CHILD_REMOVE);
        const FrameSizeF removeSize = StoreMeasure(remove);
        right -= removeSize.w;
        FrameSetRect(remove, { right, (h - removeSize.h) * 0.5f }, removeSize);
        const FrameId price = FrameGetChild(m_frameId, ROW_CHILD_PRICE);
        const FrameSizeF priceSize = StoreMeasure(price);
        right -= priceSize.w + m;
        FrameSetRect(price, { right, (h - priceSize.h) * 0.5f }, priceSize);
        const FrameId quantity = FrameGetChild(m_frameId, ROW_CHILD_QUANTITY);
        const FrameSizeF quantitySize = StoreMeasure(quantity);
        right -= quantitySize.w + m;
        FrameSetRect(quantity, { right, (h - quantitySize.h) * 0.5f }, quantitySize);
        const FrameId name = FrameGetChild(m_frameId, ROW_CHILD_NAME);
        // On a narrow row the other children can use up all the space; the width then stops at 0
        // instead of turning negative. The name is measured at this width so that the height used
        // to centre it belongs to the space it really gets.
        const float nameW = right - m - x > 0 ? right - m - x : 0;
        const FrameSizeF nameSize = StoreMeasure(name, nameW);
        FrameSetRect(name, { x, (h - nameSize.h) * 0.5f }, { nameW, nameSize.h });
    }
    // Takes the whole width on offer, and the height of the tallest child plus half a text height
    // as a gap: a tallest child of 24 with a text height of 20 gives 34. The image counts through
    // the starting value of 16.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        const float m = FrameGetTextHeight(m_frameId) * 0.5f;
        float h = (float)ROW_IMAGE_DIMS.y;
        for (uint32_t code = ROW_CHILD_REMOVE; code <= ROW_CHILD_PRICE; ++code) {
            const FrameSizeF size = StoreMeasure(FrameGetChild(m_frameId, code));
            if (size.h > h)
                h = size.h;
        }
        measure.answer->w = measure.width;
        measure.answer->h = h + m;
    }

private:
    FrameId QuantityEdit () const {
        return FrameGetChild(FrameGetChild(m_frameId, ROW_CHILD_QUANTITY), UI_CTLLABEL_CHILD_EDIT);
    }
    // The colour is set before the early return because typing recolours the name without touching
    // m_shown, so an unchanged number may still need its colour back. The number goes out as coded
    // text and comes back in OnDecodedText; until then the edit keeps its old text.
    void ShowQuantity (uint32_t quantity) {
        ColorName(quantity);
        if (quantity == m_shown)
            return;
        m_shown = quantity;
        FrameDecodeText(m_frameId, TextEncode(TEXT_QUANTITY, TEXT_PARAM_NUM_FIRST, quantity, 0), ROW_DECODE_QUANTITY);
    }
    // A line of quantity 0 can stay in the list, and the colour of its name is what sets it apart.
    // Callers may come before the name exists or on a row left empty, hence the test of the frame.
    void ColorName (uint32_t quantity) {
        const uint32_t color = quantity ? COLOR_NAME : COLOR_NAME_ZERO;
        if (const FrameId name = FrameGetChild(m_frameId, ROW_CHILD_NAME))
            FrameSendMsg(name, CTLTEXT_MSG_COLOR, (void *)&color, nullptr);
    }
    // Fills amount with the prices of the index and then adjusts the record if the cart counts the
    // line as an offer. Without an offer, regular stays 0 from the initialiser. A row left empty
    // returns at the index test.
    void RefreshPrice () {
        const StoreShopCart * cart = StoreGetCart();
        if (m_index >= STORE_INDICES || !cart)
            return;
        StorePriceRecord price = {};
        StoreGetPrice(m_index, price.amount);
        price.currency = cart->GetCurrency();
        if (cart->IsOffer(m_index, true)) {
            // Has to be read before StoreGetHalfPrice overwrites amount. A currency of
            // NET_SHOP_CURS or above gives 0 instead of reading past the prices.
            const float regular = price.currency < NET_SHOP_CURS ? price.amount[price.currency] : 0;
            // Take a plain price of 10 on an offer. For index 7, regular becomes 10 and amount is
            // replaced by the half price; for index 13, amount stays 10 and regular is what
            // GetRegularPrice(10) returns.
            if (HalvedOffer(m_index)) {
                price.regular = regular;
                StoreGetHalfPrice(m_index, price.amount);
            }
            else
                price.regular = cart->GetRegularPrice(regular);
        }
        FrameSendMsg(FrameGetChild(m_frameId, ROW_CHILD_PRICE), STORE_PRICE_MSG_SET, &price, nullptr);
    }

    uint32_t m_index = STORE_INDEX_NONE;
    // Starts at a number the cart is not expected to hold, so that the first ShowQuantity goes
    // through even for quantity 0. Later it holds the last quantity sent for display, not what the
    // user types.
    uint32_t m_shown = 0xFFFFFFFF;
    bool     m_settingText = false;
};

//===========================================================================
// Cart list
//===========================================================================
const uint32_t LIST_CHILD_VIEW      = 0;
const uint32_t LIST_CHILD_CHECKOUT  = 1;
const uint32_t LIST_CHILD_SECOND    = 2;
const uint32_t LIST_STYLE_COMPACT   = 0x1000;
const uint32_t LIST_VIEW_STYLES     = 0xA0300;
const uint32_t LIST_VIEW_STYLES_COMPACT = 0x20300;
const uint32_t LIST_BUTTON_STYLES   = 0x20300;
const uint32_t BUTTON_STYLE_DISABLED = 0x2;
const TextId   TEXT_CHECKOUT        = 38536;
const TextId   TEXT_LIST_SECOND     = 40;
const uint32_t ROW_STYLES_COMPACT   = 0x1000;
// The broadcast messages that CCartList::OnMsg handles. A new case there for a broadcast needs its
// message here as well.
const uint32_t s_listSubscriptions[] = { STORE_MSG_LINE_ADDED, STORE_MSG_LINE_REMOVED, STORE_MSG_QUANTITY };

// A missing, empty or blocked cart is not ready. The bar's checkout tab follows the lines alone,
// so with a blocked cart that has lines the tab can be on while the button in the list is off.
bool CartReady (const StoreShopCart * cart) {
    return cart && cart->GetCount() && !cart->IsBlocked();
}

// Mirrors the cart as a list of row frames, filled from the cart at creation and kept up by
// messages afterwards. The full form has two buttons and tells its parent about line changes; the
// compact form has neither, and its view takes the whole frame.
class CCartList : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case STORE_MSG_LINE_ADDED:
                AddRow(StoreMsgValueOf(data));
                Changed(true);
                return 0;
            case STORE_MSG_LINE_REMOVED: {
                const uint32_t index = StoreMsgValueOf(data);
                // The matching row is not taken out at once: it fades from 1 to 0, and the flag
                // has the frame destroyed with the fade. The lambda copies index, so it does not
                // depend on the message data.
                ForRows([index] (FrameId row, uint32_t shown) {
                    if (shown == index)
                        FrameFade(row, 1, 0, ROW_FADE_S, FRAME_FADE_FLAG_DESTROY);
                });
                Changed(true);
                return 0;
            }
            case STORE_MSG_QUANTITY: {
                const StoreQuantityMsg * quantity = (const StoreQuantityMsg *)data;
                if (quantity)
                    ForRows([quantity] (FrameId row, uint32_t shown) {
                        if (shown == quantity->index)
                            FrameSendMsg(row, STORE_CART_ROW_MSG_QUANTITY, StoreMsgValue(quantity->quantity), nullptr);
                    });
                // The set of lines is the same after a quantity change, so the parent is not
                // notified and only the checkout button is looked at again.
                Changed(false);
                return 0;
            }
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void *) override {
        // Read before anything else is made, since the styles of the view, the rows from AddRow
        // and the buttons depend on it.
        m_compact = FrameTestStyles(m_frameId, LIST_STYLE_COMPACT) != 0;
        // The view has to exist before the first AddRow, because List() finds the frame list as
        // the page of this view.
        CtlViewChildParams page = { 0, CtlFrameListProc, nullptr };
        FrameCreate(m_frameId, m_compact ? LIST_VIEW_STYLES_COMPACT : LIST_VIEW_STYLES, LIST_CHILD_VIEW, UiCtlViewProc,
            &page, nullptr);
        const StoreShopCart * cart = StoreGetCart();
        // Lines already in the cart get their rows without a call to Changed, so the parent hears
        // only of lines added or removed later.
        if (cart)
            for (unsigned line = 0; line < cart->GetCount(); ++line)
                AddRow(cart->GetEntry(line).row->entryId);
        if (!m_compact) {
            const CtlBtnCreateParam checkout = { TextFromId(TEXT_CHECKOUT) };
            // Covers just the empty cart for the starting style. EnableCheckout, called once both
            // buttons exist, also takes a blocked cart into account.
            const bool empty = !cart || !cart->GetCount();
            FrameCreate(m_frameId, LIST_BUTTON_STYLES | (empty ? BUTTON_STYLE_DISABLED : 0), LIST_CHILD_CHECKOUT,
                UiCtlBtnProc, (void *)&checkout, nullptr);
            const CtlBtnCreateParam second = { TextFromId(TEXT_LIST_SECOND) };
            FrameCreate(m_frameId, LIST_BUTTON_STYLES, LIST_CHILD_SECOND, UiCtlBtnProc, (void *)&second, nullptr);
            EnableCheckout();
        }
        for (uint32_t msgId : s_listSubscriptions)
            FrameSubscribeMsg(m_frameId, msgId);
        FrameAddClass(m_frameId, StoreBorderArtProc, m_compact ? 0 : 1);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId != CTLBTN_NOTIFY_CLICKED)
            return;
        if (notify.childCode == LIST_CHILD_CHECKOUT) {
            StorePlayClickSound();
            FrameNotifyParent(m_frameId, STORE_CART_LIST_NOTIFY_CHECKOUT, 0, 0);
        }
        else if (notify.childCode == LIST_CHILD_SECOND) {
            StorePlayClickSound();
            FrameNotifyParent(m_frameId, STORE_CART_LIST_NOTIFY_SECOND, 0, 0);
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float m = FrameGetTextHeight(m_frameId) * 0.5f;
        float bottom = 0;
        const FrameId checkout = FrameGetChild(m_frameId, LIST_CHILD_CHECKOUT);
        const FrameId second = FrameGetChild(m_frameId, LIST_CHILD_SECOND);
        // Without buttons, as in the compact form, bottom stays 0 and the view fills the frame.
        // With buttons 24 and 30 high and a text height of 20, bottom is 30 + 10 = 40, and a frame
        // 300 high leaves 260 for the view.
        if (checkout && second) {
            const FrameSizeF a = StoreMeasure(checkout), b = StoreMeasure(second);
            FrameSetRect(checkout, { layout.width - a.w, 0 }, a);
            FrameSetRect(second, { 0, 0 }, b);
            bottom = (a.h > b.h ? a.h : b.h) + m;
        }
        const float h = layout.height - bottom > 0 ? layout.height - bottom : 0;
        FrameSetRect(FrameGetChild(m_frameId, LIST_CHILD_VIEW), { 0, bottom }, { layout.width, h });
    }

private:
    FrameId List () const { return CtlViewGetPage(FrameGetChild(m_frameId, LIST_CHILD_VIEW)); }
    // Visits the live rows with the index each one shows. It walks the ids handed out so far and
    // skips those without a frame or with a frame being destroyed. The index is asked of the row,
    // not kept in a table here, so a row that changed its index on STORE_MSG_REGION_REPLACED is
    // still found.
    template <class F>
    void ForRows (F visit) const {
        const FrameId list = List();
        for (uint32_t id = 0; id < m_rowIds; ++id) {
            const FrameId row = CtlFrameListGetItemFrameId(list, id);
            if (!row || FrameIsDestroying(row))
                continue;
            // Stays at this value if the row does not answer, so the visitor has a defined index
            // to compare.
            uint32_t index = STORE_INDEX_NONE;
            FrameSendMsg(row, STORE_CART_ROW_MSG_INDEX, nullptr, &index);
            visit(row, index);
        }
    }
    // Indices outside the table are logged and get no row. A valid one travels inside the pointer
    // parameter, where CCartRow::OnCreate reads it back.
    void AddRow (uint32_t index) {
        if (index >= STORE_INDICES) {
            LogMsg(1, "Store: cart list row of index %u not added", index);
            return;
        }
        // Ids only grow and are not reused. After three rows are added, the second is removed and
        // one more is added, the ids in use are 0, 2 and 3 and m_rowIds is 4. A product put back
        // while its old row is still fading therefore gets a row of its own.
        const FrameId row = CtlFrameListAddItem(List(), m_compact ? ROW_STYLES_COMPACT : 0, m_rowIds++,
            StoreCartRowProc, (void *)(uintptr_t)index);
        if (row)
            FrameFade(row, 0, 1, ROW_FADE_S, FRAME_FADE_FLAG_FROM_SOURCE);
    }
    // lines is true when a line came or went, false when only a quantity changed. The parent gets
    // 1 while the cart has lines and 0 once it is empty. The count is read from the cart and not
    // from the message, so the cart must already be up to date when the message arrives.
    void Changed (bool lines) {
        const StoreShopCart * cart = StoreGetCart();
        if (lines && !m_compact)
            FrameNotifyParent(m_frameId, STORE_CART_LIST_NOTIFY_LINES, cart && cart->GetCount() ? 1 : 0, 0);
        EnableCheckout();
    }
    // The compact form has no such button, so the lookup finds nothing and the call has no effect.
    void EnableCheckout () {
        if (const FrameId checkout = FrameGetChild(m_frameId, LIST_CHILD_CHECKOUT))
            FrameEnable(checkout, CartReady(StoreGetCart()));
    }

    bool     m_compact = false;
    uint32_t m_rowIds = 0;
};

//===========================================================================
// Navigation bar
//===========================================================================
const uint32_t BAR_CHILD_CART       = 0;
const uint32_t BAR_CHILD_CHECKOUT   = 1;
const uint32_t BAR_CHILD_CLOSE      = 2;
const uint32_t BAR_CHILD_LIST       = 3;
const uint32_t BAR_CART_STYLES      = 0x4300;
const uint32_t BAR_CHECKOUT_STYLES  = 0x8300;
const uint32_t BAR_CLOSE_STYLES     = 0x2300;
const uint32_t BAR_LIST_STYLES      = 0x300;
const TextId   TEXT_CART            = 32947;
const TextId   TEXT_CLOSE           = 38551;
const float    BAR_SMOOTH_S         = 0.25f;
const float    BAR_FADE_S           = 0.125f;
// The point of the slide, with 0 closed and 1 open, at which Place starts fading the list in or
// out.
const float    BAR_FADE_AT          = 0.15f;
const int      BAR_LIST_LAYER       = 2;
const float    BAR_BUTTON_W         = 150;

// Three tab buttons and the pop-up cart list. Clicks, resets and line changes only set
// m_list.target; OnRenderElapsed then moves m_list.value towards it, and Place turns the value
// into the list's rectangle and its fades. Code that opens or closes the list should therefore
// change the target and leave the frame to Place.
class CNavBar : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case STORE_NAVBAR_MSG_CART_RECT:
                if (result) {
                    FramePointF low = {}, high = {};
                    FrameSizeF size = {};
                    const FrameId cart = FrameGetChild(m_frameId, BAR_CHILD_CART);
                    FrameGetRects(cart, nullptr, &size, nullptr, nullptr);
                    // Both corners are mapped to frame 0, instead of adding the size to one of
                    // them, so the extent of the answer is in that frame's units too.
                    FrameMapPointBetween(&low, cart, { 0, 0 }, 0);
                    FrameMapPointBetween(&high, cart, { size.w, size.h }, 0);
                    *(FrameRectF *)result = { low.x, low.y, high.x, high.y };
                }
                return 0;
            // Relayed as a click on the close tab. The parent is notified from OnChildNotify once
            // the tab reports STORE_NOTIFY_DONE, the same way as for a click by the user.
            case STORE_NAVBAR_MSG_CLOSE:
                if (const FrameId close = FrameGetChild(m_frameId, BAR_CHILD_CLOSE))
                    FrameSendMsg(close, STORE_TAB_MSG_CLICK, nullptr, nullptr);
                return 0;
            // Does not start a checkout: the data is passed on to the cart tab as a pulse, and the
            // list stays as it is.
            case STORE_NAVBAR_MSG_CHECKOUT:
                if (const FrameId cart = FrameGetChild(m_frameId, BAR_CHILD_CART))
                    FrameSendMsg(cart, STORE_TAB_MSG_PULSE, data, nullptr);
                return 0;
            // Gives the current position and the target, so a caller can tell a list in motion,
            // where the two differ, from one at rest.
            case STORE_NAVBAR_MSG_STATUS:
                if (result)
                    *(StoreNavBarStatus *)result = { m_list.value, m_list.target };
                return 0;
            case STORE_MSG_BROWSE_RESET:
                // Closes by way of the slide: the list shrinks over the next frames and Place
                // fades it out near the end.
                m_list.target = 0;
                if (const FrameId cart = FrameGetChild(m_frameId, BAR_CHILD_CART))
                    FrameSendMsg(cart, STORE_TAB_MSG_PULSE, nullptr, nullptr);
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void * data) override {
        m_list.smoothTime = BAR_SMOOTH_S;
        const wchar_t * cartText = TextFromId(TEXT_CART);
        FrameCreate(m_frameId, BAR_CART_STYLES, BAR_CHILD_CART, StoreTabButtonProc, (void *)cartText, nullptr);
        const wchar_t * checkoutText = TextFromId(TEXT_CHECKOUT);
        const FrameId checkout = FrameCreate(m_frameId, BAR_CHECKOUT_STYLES, BAR_CHILD_CHECKOUT, StoreTabButtonProc,
            (void *)checkoutText, nullptr);
        // The tab starts switched off; in this class only STORE_CART_LIST_NOTIFY_LINES from the
        // list changes that.
        FrameEnable(checkout, false);
        const wchar_t * closeText = TextFromId(TEXT_CLOSE);
        FrameCreate(m_frameId, BAR_CLOSE_STYLES, BAR_CHILD_CLOSE, StoreTabButtonProc, (void *)closeText, nullptr);
        const FrameId list = FrameCreate(m_frameId, BAR_LIST_STYLES, BAR_CHILD_LIST, StoreCartListProc,
            data ? *(void * const *)data : nullptr, nullptr);
        // A fade from 0 to 0 keeps the list invisible from the start, in step with m_shown being
        // false. Place fades it in later.
        FrameFade(list, 0, 0, BAR_FADE_S, FRAME_FADE_FLAG_FROM_SOURCE);
        FrameSetLayer(list, BAR_LIST_LAYER);
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        // Brings the elapsed time that OnRenderElapsed feeds to the follower; the slide depends on
        // it.
        FrameSubscribeMsg(m_frameId, FRAME_MSG_BEFORE_DRAW);
        FrameSubscribeMsg(m_frameId, STORE_MSG_BROWSE_RESET);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        const FrameId cart = FrameGetChild(m_frameId, BAR_CHILD_CART);
        switch (notify.childCode) {
            case BAR_CHILD_CART:
                // Toggles on the target and not on the current position, so a click in the middle
                // of a slide turns the list round at once.
                if (notify.notifyId == STORE_NOTIFY_DONE && FrameGetChild(m_frameId, BAR_CHILD_LIST))
                    m_list.target = m_list.target > 0 ? 0.0f : 1.0f;
                break;
            case BAR_CHILD_CHECKOUT:
                if (notify.notifyId == STORE_NOTIFY_DONE)
                    FrameNotifyParent(m_frameId, STORE_NAVBAR_NOTIFY_CHECKOUT, 0, 0);
                break;
            case BAR_CHILD_CLOSE:
                if (notify.notifyId == STORE_NOTIFY_DONE)
                    FrameNotifyParent(m_frameId, STORE_NAVBAR_NOTIFY_CLOSE, 0, 0);
                break;
            case BAR_CHILD_LIST:
                // Ends in the same notification as the bar's own checkout tab, so the parent has
                // one event to handle for both.
                if (notify.notifyId == STORE_CART_LIST_NOTIFY_CHECKOUT)
                    FrameNotifyParent(m_frameId, STORE_NAVBAR_NOTIFY_CHECKOUT, 0, 0);
                else if (notify.notifyId == STORE_CART_LIST_NOTIFY_SECOND) {
                    m_list.target = 0;
                    FrameInvalidateContent(cart);
                }
                else if (notify.notifyId == STORE_CART_LIST_NOTIFY_LINES) {
                    // A line change opens the list while the cart has lines, even when the change
                    // was a removal: taking out one of two lines sets the target to 1. Taking out
                    // the last one sets it to 0 and switches the checkout tab off.
                    const bool lines = notify.value1 != 0;
                    FrameSendMsg(cart, STORE_TAB_MSG_PULSE, StoreMsgValue(lines ? 1 : 0), nullptr);
                    const FrameId checkout = FrameGetChild(m_frameId, BAR_CHILD_CHECKOUT);
                    FrameEnable(checkout, lines);
                    FrameInvalidateContent(checkout);
                    m_list.target = lines ? 1.0f : 0.0f;
                }
                break;
            default:
                break;
        }
    }
    void OnRenderElapsed (void * data) override {
        // Without data there is no elapsed time, so the follower holds still, but the list is
        // placed all the same.
        if (data)
            UiSmoothDamp(&m_list, ((const FrameMsgBeforeDraw *)data)->elapsed);
        Place();
    }
    // The tabs line up from the right edge: a width of 1000 puts close at 850, checkout at 700 and
    // cart at 550. The list hangs on the width of the bar too, so it is placed again here.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float w = BAR_BUTTON_W;
        FrameSetRect(FrameGetChild(m_frameId, BAR_CHILD_CLOSE), { layout.width - w, 0 }, { w, layout.height });
        FrameSetRect(FrameGetChild(m_frameId, BAR_CHILD_CHECKOUT), { layout.width - 2 * w, 0 }, { w, layout.height });
        FrameSetRect(FrameGetChild(m_frameId, BAR_CHILD_CART), { layout.width - 3 * w, 0 }, { w, layout.height });
        Place();
    }

private:
    // The list hangs from the bar at its right, as tall as its follower says.
    void Place () {
        const FrameId list = FrameGetChild(m_frameId, BAR_CHILD_LIST);
        if (!list)
            return;
        FrameSizeF bar = {};
        FrameGetRects(m_frameId, nullptr, &bar, nullptr, nullptr);
        const float position = m_list.value;
        // The y position and the height add up to -STORE_CART_LIST_DROP at each position, so the
        // edge next to the bar stays put while the far edge travels. At position 0.5 the list has
        // half its height and starts at -STORE_CART_LIST_DROP minus that half.
        FrameSetRect(list, { bar.w - STORE_CART_LIST_WIDTH - STORE_CART_LIST_MARGIN,
            -STORE_CART_LIST_DROP - STORE_CART_LIST_HEIGHT * position },
            { STORE_CART_LIST_WIDTH, STORE_CART_LIST_HEIGHT * position });
        // This runs with each drawn frame, and m_shown lets a fade start once instead of each
        // time. On opening, position 0.1 leaves the list hidden and 0.2 fades it in; on closing,
        // it fades out once the position is under 0.15. A list turned round at 0.5 while shown
        // starts no fade.
        if (m_list.target <= 0 && position < BAR_FADE_AT && m_shown) {
            m_shown = false;
            FrameFade(list, 1, 0, BAR_FADE_S, FRAME_FADE_FLAG_FROM_SOURCE);
        }
        else if (m_list.target > 0 && position > BAR_FADE_AT && !m_shown) {
            m_shown = true;
            FrameFade(list, 0, 1, BAR_FADE_S, FRAME_FADE_FLAG_FROM_SOURCE);
        }
    }

    // A value of 0 is closed and 1 is fully open. The target is only ever set to one of these two.
    SmoothFollower m_list = {};
    bool           m_shown = false;
};

//===========================================================================
// Category tabs
//===========================================================================
const uint32_t TABS_ART             = 200548;
const Coord2u  TABS_ART_DIMS        = { 256, 64 };
const uint32_t TABS_CHILD_1         = 0;     // category 1
const uint32_t TABS_CHILD_0         = 1;     // category 0
const uint32_t TAB_1_STYLES         = 0x10300;
const uint32_t TAB_0_STYLES         = 0x1300;
const TextId   TEXT_CATEGORY_1      = 32944;
const TextId   TEXT_CATEGORY_0      = 32943;
// Both insets count towards the distance from the right edge, so the gap between the two tabs is
// 100 - 50 = 50, not 100.
const float    TAB_1_INSET          = 50;
const float    TAB_0_INSET          = 100;
const float    TAB_W                = 150;

// Two tabs over a strip of art. A click checks one tab, unchecks the other and broadcasts the
// category; the class keeps no record of the choice, as the tab frames hold the check themselves.
class CCategoryTabs : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        const wchar_t * one = TextFromId(TEXT_CATEGORY_1);
        FrameCreate(m_frameId, TAB_1_STYLES, TABS_CHILD_1, StoreTabButtonProc, (void *)one, nullptr);
        const wchar_t * zero = TextFromId(TEXT_CATEGORY_0);
        FrameCreate(m_frameId, TAB_0_STYLES, TABS_CHILD_0, StoreTabButtonProc, (void *)zero, nullptr);
    }
    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (render.layers & 1)
            StoreAddArt(m_frameId, render.frame, TABS_ART, TABS_ART_DIMS, 0);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        // Relies on the two codes being 0 and 1, so that anything above TABS_CHILD_0 is not a tab.
        if (notify.notifyId != STORE_NOTIFY_DONE || notify.childCode > TABS_CHILD_0)
            return;
        StorePlayClickSound();
        // Both tabs get the message, the clicked one with 1 and the other with 0, so an earlier
        // check does not linger. Clicking the checked tab again sends the same values and
        // broadcasts its category once more.
        for (uint32_t code = TABS_CHILD_1; code <= TABS_CHILD_0; ++code)
            FrameSendMsg(FrameGetChild(m_frameId, code), STORE_TAB_MSG_CHECK,
                StoreMsgValue(code == notify.childCode ? 1 : 0), nullptr);
        // The codes run against the categories: code 0 is category 1 and code 1 is category 0.
        // Broadcasting the code itself would open the wrong one.
        const uint32_t category = notify.childCode == TABS_CHILD_1 ? 1 : 0;
        FrameBroadcastMsg(STORE_MSG_OPEN_CATEGORY, StoreMsgValue(category), nullptr);
    }
    // With a width of 1000 the tab of category 1 starts at 1000 - 50 - 150 = 800 and that of
    // category 0 at 1000 - 100 - 300 = 600.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameSetRect(FrameGetChild(m_frameId, TABS_CHILD_1), { layout.width - TAB_1_INSET - TAB_W, 0 },
            { TAB_W, layout.height });
        FrameSetRect(FrameGetChild(m_frameId, TABS_CHILD_0), { layout.width - TAB_0_INSET - 2 * TAB_W, 0 },
            { TAB_W, layout.height });
    }
};

// The layout table's art frames.
uint32_t ArtFrame (const FrameMsgHdr & hdr, void * data, void * result, uint32_t fileId, Coord2u dims, unsigned layer) {
    // Adds the art only when the pass includes the given layer; layer 7 is tested as 128. The
    // message goes on to FrameDefProc whether or not art was added.
    if (hdr.msgId == FRAME_MSG_RENDER) {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (render.layers & (1u << layer))
            StoreAddArt(hdr.frameId, render.frame, fileId, dims, layer);
    }
    return FrameDefProc(hdr, data, result);
}

} // namespace

//===========================================================================
// Procedures
//===========================================================================
uint32_t StoreBtnCancelProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // Static because ButtonBase hands out its address, and separate in each of these procedures so
    // that one button's label does not replace another's.
    static CtlBtnCreateParam s_param;
    return ButtonBase(hdr, data, result, 24, STYLE_BTN_BACK, &s_param);
}

uint32_t StoreBtnNextProc (const FrameMsgHdr & hdr, void * data, void * result) {
    static CtlBtnCreateParam s_param;
    return ButtonBase(hdr, data, result, 28, STYLE_BTN_PROCEED, &s_param);
}

// Shares STYLE_BTN_BACK with the cancel button; the label is what differs.
uint32_t StoreBtnPrevProc (const FrameMsgHdr & hdr, void * data, void * result) {
    static CtlBtnCreateParam s_param;
    return ButtonBase(hdr, data, result, 27, STYLE_BTN_BACK, &s_param);
}

// Shares STYLE_BTN_PROCEED with the next button, again with a label of its own.
uint32_t StoreBtnCheckoutProc (const FrameMsgHdr & hdr, void * data, void * result) {
    static CtlBtnCreateParam s_param;
    return ButtonBase(hdr, data, result, 37736, STYLE_BTN_PROCEED, &s_param);
}

uint32_t StoreWarningProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        // Static for the same reason as the button parameters: the base class reads it after this
        // call has returned. The text is looked up afresh at each query, and no styles are added.
        static CtlTextCreateParam s_param;
        s_param.codedText = TextFromId(TEXT_WARNING);
        FrameMsgBaseClass * base = (FrameMsgBaseClass *)data;
        base->baseProc = CtlTextProc;
        base->baseParam = &s_param;
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

uint32_t StoreTopBarProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return ArtFrame(hdr, data, result, TOP_BAR_ART, TOP_BAR_DIMS, CHROME_ART_LAYER);
}

uint32_t StoreLogoProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CLogo>(hdr, data, result);
}

uint32_t StoreNavBarProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CNavBar>(hdr, data, result);
}

// CNavBar creates its pop-up through this procedure, without LIST_STYLE_COMPACT, so that list
// takes the full form with buttons and notifications.
uint32_t StoreCartListProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CCartList>(hdr, data, result);
}

// CCartList::AddRow names this as the procedure of each list item, with the product index as the
// creation parameter. A frame created without that parameter ends up as an empty row.
uint32_t StoreCartRowProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CCartRow>(hdr, data, result);
}

uint32_t StoreCategoryTabsProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CCategoryTabs>(hdr, data, result);
}
