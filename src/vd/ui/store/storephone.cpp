// Payment by phone for the cart's direct-purchase product: the page asks the login
// server to start a payment by the chosen method, slides in that method's form with the
// text the server gave for the player's phone, takes the player's number and sends the
// purchase. The forms open the payment provider's terms, privacy and support pages.
#include <cstring>
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frametext.h"
#include "vd/const/conststore.h"
#include "vd/const/constui.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/store/storelocal.h"
#include "vd/ui/store/storeshopcart.h"
#include "vd/ui/ui.h"
#include "vd/ui/uilocal.h"
#include "vd/ui/uismooth.h"

namespace {

// The payment provider's secure site. A test build asks the realm's host table.
#if defined(VD_TEST_BUILD)
const char PROVIDER_HOST[]          = "paywin.realm.test";
#else
const char PROVIDER_HOST[]          = "secure.paywin.example";
#endif

// One past the last method, so the check of m_method against METHODS also catches "none chosen".
// Methods 0 and 1 are added to the first tile and form codes to reach their children.
const uint32_t METHOD_NONE          = 2;
const unsigned METHODS              = 2;
const uint32_t PAGE_CHILD_WAIT      = STORE_PHONE_CHILD_WAIT;
const uint32_t PAGE_CHILD_FORM_FIRST = STORE_PHONE_CHILD_FORM_0;
const TextId   TEXT_WAIT            = 41250;
const float    SLIDE_S              = 0.25f;
// Heights are measured from the bottom edge: the layouts here start at the full height and
// subtract. A negative y therefore starts a frame below the page, and the slide brings it upwards.
const float    TILE_START_Y         = -100;
const float    FORM_START_Y         = -1500;
const float    TILE_EDGE_X          = 10;
const float    FORM_W               = 575;
const float    FORM_H               = 406;
const float    TILE_W               = 160;
const float    TILE_H               = 200;
const float    HELP_FADE_S          = 0.25f;

//===========================================================================
// Provider pages
//===========================================================================
enum {
    // The values index s_pagePaths, so the two lists must keep the same order.
    PAGE_TERMS,
    PAGE_PRIVACY,
    PAGE_SUPPORT,
};
const char * const s_pagePaths[] = { "terms.aspx", "privacy.aspx", "support.aspx" };

// PaywinID by [country and form kind][product entry]: "GB" kind 0, "GB" kind 1, "DE";
// 0 is no page. The three pages share them.
const unsigned PRODUCT_ENTRIES      = 8;
// OpenPage picks the row. Both form kinds share the "DE" row, while "GB" has one row per kind. The
// "GB" kind 0 row has pages for entries 0 and 1 alone, so its other products open nothing.
const uint32_t s_paywinIds[3][PRODUCT_ENTRIES] = {
    { 922, 921, 0, 0, 0, 0, 0, 0 },
    { 912, 911, 2102, 2122, 2124, 2126, 2128, 2130 },
    { 942, 941, 2105, 2123, 2125, 2127, 2129, 2131 },
};
// Equal to the row length, so it must be tested before it is used as a column of s_paywinIds.
const unsigned ENTRY_NONE           = PRODUCT_ENTRIES;

// The provider's product entry of a direct-purchase store index; ENTRY_NONE for an index
// the provider does not sell.
unsigned ProductEntry (uint32_t index) {
    // Six neighbouring store indices share the first entry. The rest map one to one, and not in
    // ascending order: 55 gives entry 2 while 49 gives entry 3.
    if (index >= 37 && index <= 42)
        return 0;
    switch (index) {
        case 19: return 1;
        case 55: return 2;
        case 49: return 3;
        case 50: return 4;
        case 51: return 5;
        case 52: return 6;
        case 53: return 7;
        default: return ENTRY_NONE;
    }
}

//===========================================================================
// Help pop-up
//===========================================================================
const uint32_t HELP_ART             = 327195;
const Coord2u  HELP_ART_DIMS        = { 512, 64 };
const unsigned HELP_CELL_W          = 83;
const unsigned HELP_CELL_H          = 60;
// Six cells of 83 use 498 of the picture's 512 pixels in width, and 60 of its 64 in height.
const unsigned HELP_CELLS           = 6;
// The cells hold codes 0 to 5, the main text 7, the five lines of s_helpTexts 8 to 12 and the
// Close button 14. OnLayout stacks from 7 to 14 in code order, so a code also decides a child's
// place.
const uint32_t HELP_CHILD_TEXT      = 7;
const uint32_t HELP_CHILD_CLOSE     = 14;
const TextId   TEXT_HELP            = 63377;
const TextId   s_helpTexts[]        = { 63426, 63427, 63433, 63434, 63435 };

// One cell of the help's picture strip (create param: the cell).
class CHelpCell : public UiCtlInstance {
public:
    // The creator passes the cell number itself as the create param, cast to a pointer. The
    // message data points at that param, hence the read through a uintptr_t pointer.
    void OnCreate (void * data) override { m_cell = data ? (unsigned)*(const uintptr_t *)data : 0; }
    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        // Draws for layer bit 1 alone. The source rectangle moves by one cell width per cell: cell
        // 2 takes x from 166 to 249.
        if (render.layers & 1)
            StoreAddArt(m_frameId, render.frame, HELP_ART, HELP_ART_DIMS,
                { m_cell * HELP_CELL_W, 0, (m_cell + 1) * HELP_CELL_W, HELP_CELL_H }, 0);
    }

private:
    unsigned m_cell = 0;
};

uint32_t HelpCellProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CHelpCell>(hdr, data, result);
}

// The pop-up a phone form lays over itself from its help link: a strip of pictures, the
// instructions with the phone text put in, and a Close button. It ends itself by fading out with
// the destroy flag, so the form has nothing to clean up.
class CPhoneHelp : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        // The create param is the text pointer itself, and data points at it. The text is used
        // during creation and the pointer is not kept.
        const wchar_t * phone = data ? *(const wchar_t * const *)data : nullptr;
        for (uintptr_t cell = 0; cell < HELP_CELLS; ++cell)
            FrameCreate(m_frameId, 0x300, (uint32_t)cell, HelpCellProc, (void *)cell, nullptr);
        const wchar_t * text = TextEncode(TEXT_HELP, TEXT_PARAM_STR_FIRST, phone ? phone : L"", 0);
        FrameCreate(m_frameId, 0x300, HELP_CHILD_TEXT, CtlTextMlProc, (void *)&text, nullptr);
        for (uint32_t i = 0; i < ARRSIZE(s_helpTexts); ++i) {
            const wchar_t * line = TextFromId(s_helpTexts[i]);
            FrameCreate(m_frameId, 0x300, 8 + i, CtlTextMlProc, (void *)&line, nullptr);
        }
        const CtlBtnCreateParam close = { TextFromId(40) };
        const FrameId button = FrameCreate(m_frameId, 0x26300, HELP_CHILD_CLOSE, UiCtlBtnProc, (void *)&close, nullptr);
        FrameSetClassFlags(button, UiCtlBtnProc, UI_CTLBTN_WIDTH_100, 0);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        // Any other child's notification, and any other kind from the button, is ignored.
        if (notify.childCode == HELP_CHILD_CLOSE && notify.notifyId == CTLBTN_NOTIFY_CLICKED) {
            StorePlayClickSound();
            FrameFade(m_frameId, 1, 0, HELP_FADE_S, FRAME_FADE_FLAG_DESTROY);
        }
    }
    // The strip goes along the top edge, and the texts and button are stacked downwards below it.
    // At a height of 406 the cells sit at y 346, and a main text measuring 40 then goes to y 306.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        float y = layout.height;
        for (uint32_t cell = 0; cell < HELP_CELLS; ++cell)
            FrameSetRect(FrameGetChild(m_frameId, cell), { cell * (float)HELP_CELL_W, y - HELP_CELL_H },
                { (float)HELP_CELL_W, (float)HELP_CELL_H });
        y -= HELP_CELL_H;
        for (uint32_t code = HELP_CHILD_TEXT; code <= HELP_CHILD_CLOSE; ++code) {
            const FrameId child = FrameGetChild(m_frameId, code);
            // Code 13 lies in the range but has no child.
            if (!child)
                continue;
            const FrameSizeF size = StoreMeasure(child, layout.width);
            y -= size.h;
            // Texts take the full width they were measured for, while the Close button keeps its
            // own width.
            FrameSetRect(child, { 0, y }, { code == HELP_CHILD_CLOSE ? size.w : layout.width, size.h });
        }
    }
};

//===========================================================================
// Phone form
//===========================================================================
const uint32_t FORM_BUTTON_STYLES   = 0x20300;
const TextId   TEXT_PAY             = 31;
const uint32_t EDIT_STYLES          = 0x800300;
// Without the terminator. The edit box limit and the buffer in Pay both use one more than this.
const unsigned NUMBER_CHARS         = 18;
const uint32_t FORM_CHILD_IMAGE_GB  = 4;
const uint32_t FORM_CHILD_PRICE     = 7;
const uint32_t FORM_CHILD_NAME      = 8;
const uint32_t FORM_CHILD_HELP_LINK = STORE_PHONE_FORM_CHILD_HELP_LINK;
const uint32_t FORM_CHILD_PRIVACY   = STORE_PHONE_FORM_CHILD_PRIVACY;
const uint32_t FORM_CHILD_SUPPORT   = STORE_PHONE_FORM_CHILD_SUPPORT;
const uint32_t FORM_CHILD_TERMS     = STORE_PHONE_FORM_CHILD_TERMS;
const TextId   TEXT_INSTRUCTION_0   = 63045;
const TextId   TEXT_INSTRUCTION_1   = 77599;
const uint32_t COUNTRY_GB           = 0;
const uint32_t COUNTRY_DE           = 1;
// The form's pictures by child code. Code 4 is FORM_CHILD_IMAGE_GB, which OnStart shows or hides
// by country and kind.
const struct {
    uint32_t code;
    uint32_t art;
} s_formImages[] = { { 1, 200559 }, { 2, 200559 }, { 3, 329739 }, { 4, 329737 }, { 5, 329735 } };
const struct {
    uint32_t code;
    TextId   text;
} s_formTexts[] = { { 10, 63256 }, { 11, 78153 }, { 12, 63046 }, { 13, 63437 }, { 14, 68152 }, { 15, 63436 } };
// The order in which OnLayout hands the child codes to StoreLayoutRows. Codes 0 to 15 appear once
// each, so a child added to the rows needs an entry here. The help pop-up is placed separately
// because it covers the form.
const uint32_t s_formRows[] = { 1, 8, 7, 9, 3, 4, 5, 6, 0, 10, 11, 12, 13, 14, 15, 2 };

// The form of one payment method; the create param says which kind it is. The page sends it the
// price, then a reset and the start reply. Typing a number enables the pay button, and paying
// locks both controls and notifies the page with the number. A purchase result or the next reset
// unlocks the number box.
class CPhoneForm : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case STORE_PHONE_FORM_MSG_RESET:
            // Comes through the subscription made in OnCreate, so both forms reset on a result,
            // including the one that is not in view.
            case STORE_MSG_PURCHASE_RESULT:
                Reset();
                return 0;
            case STORE_PHONE_FORM_MSG_START:
                ASSERT(data);
                OnStart(*(const NetCliStoreQueryResult *)data);
                return 0;
            case STORE_PHONE_FORM_MSG_PRICE:
                ASSERT(data);
                // The record goes on to the price text unchanged. The product name is not part of
                // the message: it is read from the cart, and just when the direct index is within
                // the store's table.
                FrameSendMsg(Child(FORM_CHILD_PRICE), STORE_PRICE_MSG_SET, data, nullptr);
                if (const StoreShopCart * cart = StoreGetCart())
                    if (cart->GetDirectIndex() < STORE_INDICES)
                        CtlTextMlSetText(Child(FORM_CHILD_NAME),
                            TextFromId(ConstStoreGetEntry(cart->GetDirectIndex()).nameText));
                return 0;
            // The caller supplies the structure to fill. The phone text is copied, cut to the size
            // of the caller's array.
            case STORE_PHONE_FORM_MSG_STATUS: {
                ASSERT(result);
                StorePhoneFormStatus * status = (StorePhoneFormStatus *)result;
                status->country = m_country;
                status->kind = m_kind;
                StrCopy(status->phone, m_phone, ARRSIZE(status->phone));
                return 0;
            }
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void * data) override {
        m_kind = data ? (uint32_t)*(const uintptr_t *)data : 0;
        const CtlBtnCreateParam pay = { TextFromId(TEXT_PAY) };
        const FrameId button = FrameCreate(m_frameId, FORM_BUTTON_STYLES, STORE_PHONE_FORM_CHILD_PAY, UiCtlBtnProc,
            (void *)&pay, nullptr);
        // Stays off until the number box holds at least one character; see OnChildNotify.
        FrameEnable(button, false);
        // The picture controls are created without an image, and StoreSetPicture then gives each
        // its art.
        const CtlImgCreateParam none = { nullptr };
        for (const auto & image : s_formImages) {
            const FrameId frame = FrameCreate(m_frameId, 0x300, image.code, CtlImgProc, (void *)&none, nullptr);
            StoreSetPicture(frame, image.art, { 64, 64 });
        }
        FrameCreate(m_frameId, EDIT_STYLES, STORE_PHONE_FORM_CHILD_NUMBER, UiCtlEditBoxProc, nullptr, nullptr);
        FrameSendMsg(Child(STORE_PHONE_FORM_CHILD_NUMBER), CTL_EDIT_MSG_SET_MAX_CHARS,
            (void *)(uintptr_t)(NUMBER_CHARS + 1), nullptr);
        FrameSetTextStyle(FrameCreate(m_frameId, 0x300, FORM_CHILD_PRICE, StorePriceTextProc, nullptr, nullptr), 7);
        FrameSetTextStyle(FrameCreate(m_frameId, 0x300, FORM_CHILD_NAME, CtlTextMlProc, nullptr, nullptr), 7);
        FrameSetTextStyle(FrameCreate(m_frameId, 0x300, STORE_PHONE_FORM_CHILD_INSTRUCTION, CtlTextMlProc, nullptr,
            nullptr), 7);
        for (const auto & text : s_formTexts) {
            const wchar_t * coded = TextFromId(text.text);
            FrameCreate(m_frameId, 0x300, text.code, CtlTextMlProc, (void *)&coded, nullptr);
        }
        FrameAddClass(m_frameId, StoreBorderArtProc, 0);
        FrameSubscribeMsg(m_frameId, STORE_MSG_PURCHASE_RESULT);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        switch (notify.childCode) {
            case STORE_PHONE_FORM_CHILD_NUMBER:
                if (notify.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
                    // Room for one character and the terminator is enough to tell an empty box
                    // from a filled one. Whatever the first character is, it enables the pay
                    // button, and clearing the box disables it again.
                    wchar_t first[2];
                    CtlEditGetText(Child(STORE_PHONE_FORM_CHILD_NUMBER), ARRSIZE(first), first);
                    FrameEnable(Child(STORE_PHONE_FORM_CHILD_PAY), first[0] != 0);
                }
                break;
            case STORE_PHONE_FORM_CHILD_PAY:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Pay();
                break;
            case FORM_CHILD_HELP_LINK:
                // Child does not count a pop-up that is being destroyed, so a click opens a new
                // one unless a live one is already there.
                if (notify.notifyId == CTL_TEXTML_NOTIFY_CLICKED && !Child(STORE_PHONE_FORM_CHILD_HELP)) {
                    // Points into this form's own m_phone, which the pop-up reads while it is
                    // being created.
                    const wchar_t * phone = m_phone;
                    const FrameId help = FrameCreate(m_frameId, 0x30, STORE_PHONE_FORM_CHILD_HELP, StorePhoneHelpProc,
                        (void *)phone, nullptr);
                    FrameAddClass(help, UiCtlDlgProc, 0);
                    FrameFade(help, 0, 1, HELP_FADE_S, FRAME_FADE_FLAG_FROM_SOURCE);
                    StorePlayClickSound();
                }
                break;
            case FORM_CHILD_PRIVACY:
            case FORM_CHILD_SUPPORT:
            case FORM_CHILD_TERMS:
                if (notify.notifyId == CTL_TEXTML_NOTIFY_CLICKED) {
                    OpenPage(notify.childCode == FORM_CHILD_TERMS ? PAGE_TERMS
                        : notify.childCode == FORM_CHILD_PRIVACY ? PAGE_PRIVACY : PAGE_SUPPORT);
                    StorePlayClickSound();
                }
                break;
            default:
                break;
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        StoreLayoutRows(m_frameId, layout.width, layout.height, s_formRows, ARRSIZE(s_formRows), true);
        // The pop-up covers the whole form and has to follow its size whenever it changes.
        if (const FrameId help = Child(STORE_PHONE_FORM_CHILD_HELP))
            FrameSetRect(help, { 0, 0 }, { layout.width, layout.height });
    }

private:
    // A child on its way out counts as missing, so callers neither change it nor take it for a
    // live one.
    FrameId Child (uint32_t code) const {
        const FrameId child = FrameGetChild(m_frameId, code);
        return child && !FrameIsDestroying(child) ? child : 0;
    }

    // Undoes the locking done by Pay: the number box can be used again and is empty. The pay
    // button stays off until something is typed.
    void Reset () {
        FrameEnable(Child(STORE_PHONE_FORM_CHILD_PAY), false);
        const FrameId number = Child(STORE_PHONE_FORM_CHILD_NUMBER);
        FrameEnable(number, true);
        CtlEditSetText(number, L"");
    }
    // A country other than the two keeps the one before.
    void OnStart (const NetCliStoreQueryResult & reply) {
        // The field is copied whole and its last place overwritten with a terminator, so the
        // comparison ends even if the reply filled all four characters. At most three characters
        // count.
        wchar_t code[4];
        memcpy(code, reply.text4, sizeof(code));
        code[3] = 0;
        if (!StrCmp(code, L"GB"))
            m_country = COUNTRY_GB;
        else if (!StrCmp(code, L"DE"))
            m_country = COUNTRY_DE;
        // Kind 1 takes the phone text from the longer-named field text20, kind 0 from text16. The
        // whole array is copied, so STORE_PHONE_TEXT_CHARS must be no less than either array's
        // length. The last copied character is then made the terminator.
        const size_t phoneChars = m_kind ? ARRSIZE(reply.text20) : ARRSIZE(reply.text16);
        memcpy(m_phone, m_kind ? reply.text20 : reply.text16, phoneChars * sizeof(wchar_t));
        m_phone[phoneChars - 1] = 0;
        CtlTextMlSetText(Child(STORE_PHONE_FORM_CHILD_INSTRUCTION),
            TextEncode(m_kind ? TEXT_INSTRUCTION_1 : TEXT_INSTRUCTION_0, TEXT_PARAM_STR_FIRST, m_phone, 0));
        // The help pop-up is offered for kind 0 alone, and the "GB" picture needs that kind and
        // that country together.
        FrameShow(Child(FORM_CHILD_HELP_LINK), m_kind == 0);
        FrameShow(Child(FORM_CHILD_IMAGE_GB), m_kind == 0 && m_country == COUNTRY_GB);
        // The new instruction text and the changed visibility can alter the row heights, so the
        // rows must be laid out again.
        FrameInvalidateLayout(m_frameId);
    }
    // Both controls are disabled before the number goes out, so a second click cannot send the
    // purchase twice. They stay locked until Reset runs.
    void Pay () {
        FrameBroadcastMsg(STORE_MSG_PURCHASE_SENT, nullptr, nullptr);
        FrameEnable(Child(STORE_PHONE_FORM_CHILD_PAY), false);
        const FrameId number = Child(STORE_PHONE_FORM_CHILD_NUMBER);
        FrameEnable(number, false);
        wchar_t typed[NUMBER_CHARS + 1];
        CtlEditGetText(number, ARRSIZE(typed), typed);
        // Keeps at most 18 characters, whatever the box returned.
        typed[NUMBER_CHARS] = 0;
        // The number lives on this stack frame, so whoever handles the notification must finish
        // with the pointer before returning. The page passes it to phonePurchase within the call.
        FrameNotifyParent(m_frameId, STORE_NOTIFY_DONE, (uintptr_t)typed, 0);
        StorePlayClickSound();
    }
    // Only an index the provider sells has pages, and an empty address is never opened.
    void OpenPage (unsigned page) {
        const StoreShopCart * cart = StoreGetCart();
        // With no cart the index is STORE_INDEX_NONE, which goes through the same lookup as a real
        // one.
        const unsigned entry = ProductEntry(cart ? cart->GetDirectIndex() : STORE_INDEX_NONE);
        if (entry == ENTRY_NONE) {
            LogMsg(1, "Store: no provider page for store index %u", cart ? cart->GetDirectIndex() : STORE_INDEX_NONE);
            return;
        }
        // The country is tested first: "DE" uses row 2 for either kind. For "GB" the kind selects
        // row 0 or 1.
        const unsigned table = m_country == COUNTRY_DE ? 2 : m_kind ? 1 : 0;
        const uint32_t paywinId = s_paywinIds[table][entry];
        // The product is known but has no page in this row. Index 55, for instance, is entry 2,
        // which is 0 for "GB" kind 0 and 2102 for "GB" kind 1.
        if (!paywinId)
            return;
        char url[128];
        // For "GB" kind 1, index 49 and the support page, entry 3 of row 1 gives support.aspx with
        // PaywinID 2122. "DE" would give 2123 and add langID 2.
        StrPrintfA(url, ARRSIZE(url), "https://%s/%s?PaywinID=%u%s", PROVIDER_HOST, s_pagePaths[page], paywinId,
            m_country == COUNTRY_DE ? "&langID=2" : "");
        UiOpenUrlA(url);
    }

    // Set once at creation from the create param. It selects the reply field, the instruction text
    // and the row of provider pages.
    uint32_t m_kind = 0;
    uint32_t m_country = COUNTRY_GB;
    // The phone text from the last start reply, empty before the first. The instruction, the help
    // pop-up and the status message all use it.
    wchar_t  m_phone[STORE_PHONE_TEXT_CHARS] = {};
};

//===========================================================================
// Method tile
//===========================================================================
const uint32_t TILE_CHILD_IMAGE     = 0;
const uint32_t TILE_CHILD_TEXT      = 1;
const uint32_t TILE_CHILD_PRICE     = 2;
const float    TILE_ART_SIZE        = 128;

// One payment method as a clickable tile with a picture, a caption and a price. It keeps no
// selected state: a click is reported to the page, which knows the method from the tile's child
// code and holds the choice.
class CPhoneTile : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == STORE_PHONE_TILE_MSG_PRICE) {
            ASSERT(data);
            FrameSendMsg(FrameGetChild(m_frameId, TILE_CHILD_PRICE), STORE_PRICE_MSG_SET, data, nullptr);
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void * data) override {
        m_method = data ? (uint32_t)*(const uintptr_t *)data : 0;
        const CtlImgCreateParam none = { nullptr };
        const FrameId image = FrameCreate(m_frameId, 0x300, TILE_CHILD_IMAGE, CtlImgProc, (void *)&none, nullptr);
        // Method 0 has its own picture and caption, and any other value gets the second set.
        StoreSetPicture(image, m_method ? 329733 : 329731, { TILE_ART_SIZE, TILE_ART_SIZE });
        const CtlTextCreateParam text = { TextFromId(m_method ? 71950 : 71949) };
        FrameCreate(m_frameId, 0x300, TILE_CHILD_TEXT, CtlTextProc, (void *)&text, nullptr);
        FrameCreate(m_frameId, 0x300, TILE_CHILD_PRICE, StorePriceTextProc, nullptr, nullptr);
        FrameAddClass(m_frameId, StoreBorderArtProc, 0);
        FrameAddClass(m_frameId, StoreHighlightArtProc, 0);
        // The tile takes left clicks and hovering itself; OnButtonDown depends on the former.
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER, 0);
    }
    void OnButtonDown (void * data) override {
        const FrameMouseMsg * mouse = (const FrameMouseMsg *)data;
        // Button 0 alone selects the tile.
        if (!mouse || mouse->button != 0)
            return;
        FrameNotifyParent(m_frameId, STORE_NOTIFY_OTHER, 0, 0);
        FrameInvalidateContent(m_frameId);
        StorePlayClickSound();
    }
    void OnLayout (void * data) override {
        // The picture is centred at the top, with the caption and then the price below it. In a
        // tile of 160 by 200 the picture goes to x 16, y 72, and the two texts are stacked down
        // from y 72.
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        float y = layout.height - TILE_ART_SIZE;
        FrameSetRect(FrameGetChild(m_frameId, TILE_CHILD_IMAGE), { (layout.width - TILE_ART_SIZE) / 2, y },
            { TILE_ART_SIZE, TILE_ART_SIZE });
        for (uint32_t code : { TILE_CHILD_TEXT, TILE_CHILD_PRICE }) {
            const FrameId child = FrameGetChild(m_frameId, code);
            const float h = StoreMeasure(child, layout.width).h;
            y -= h;
            FrameSetRect(child, { 0, y }, { layout.width, h });
        }
    }

private:
    uint32_t m_method = 0;
};

//===========================================================================
// Phone page
//===========================================================================
// The children the four followers move, in follower order.
const uint32_t s_followed[4] = { STORE_PHONE_CHILD_TILE_0, STORE_PHONE_CHILD_FORM_0, STORE_PHONE_CHILD_TILE_1,
    STORE_PHONE_CHILD_FORM_1 };

// Runs the payment from product to purchase. NewProduct reads the cart and chooses method 1,
// Choose asks the server for a start and puts up the wait pop-up, and OnStartReply slides in the
// matching form, whose notification becomes the purchase call. The wait pop-up doubles as the
// state: while it exists, a start is pending and the page stays disabled.
class CPhonePage : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case STORE_MSG_BUY_NOW:
                // Starts over for the cart's present direct product, even if a method was already
                // chosen.
                NewProduct();
                return 0;
            case STORE_PHONE_MSG_STATUS:
                ASSERT(result);
                *(StorePhonePageStatus *)result = { m_method, m_currentItem };
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void *) override {
        for (uintptr_t m = 0; m < METHODS; ++m) {
            FrameCreate(m_frameId, 0x300, STORE_PHONE_CHILD_TILE_0 + (uint32_t)m, StorePhoneTileProc, (void *)m, nullptr);
            const FrameId form = FrameCreate(m_frameId, 0x300, PAGE_CHILD_FORM_FIRST + (uint32_t)m, StorePhoneFormProc,
                (void *)m, nullptr);
            // A form stays hidden until a good start reply for its method arrives.
            FrameShow(form, false);
        }
        FrameSubscribeMsg(m_frameId, FRAME_MSG_BEFORE_DRAW);
        FrameSubscribeMsg(m_frameId, FRAME_MSG_POSTED_EVENT);
        // A Buy Now that comes while the page exists reaches OnMsg through this subscription.
        FrameSubscribeMsg(m_frameId, STORE_MSG_BUY_NOW);
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        // Has to come after the loop, since it sends prices to the tiles and forms and starts the
        // first request at once.
        NewProduct();
    }
    // The store frame enables its page as it shows it; a start on its way keeps it
    // disabled until the reply.
    void OnEnable (void * data) override {
        if (data && Child(PAGE_CHILD_WAIT))
            FrameEnable(m_frameId, false);
    }
    void OnNetEvent (void * data) override {
        const FrameMsgPostedEvent * posted = (const FrameMsgPostedEvent *)data;
        // Events with a non-zero key or another code are not for this page. A missing payload is
        // passed on as 0 bytes, which OnStartReply refuses as too short.
        if (posted && !posted->key && posted->code == NET_RESULT_STORE_QUERY)
            OnStartReply(posted->payload, posted->payload ? posted->bytes : 0);
    }
    void OnRenderElapsed (void * data) override {
        // Missing data counts as no time passed.
        const float seconds = data ? *(const float *)data : 0;
        for (unsigned i = 0; i < ARRSIZE(m_followers); ++i) {
            // Moves the follower towards its target by the elapsed time. The child frame takes the
            // new position in PlaceFollowed.
            UiSmoothDamp2(&m_followers[i], seconds);
            PlaceFollowed(i);
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        m_size = { layout.width, layout.height };
        // Places the children where their followers stand now. The targets are not worked out here
        // but in ResetLayout and OnStartReply.
        for (unsigned i = 0; i < ARRSIZE(m_followers); ++i)
            PlaceFollowed(i);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        const uint32_t code = notify.childCode;
        if (code == STORE_PHONE_CHILD_TILE_0 || code == STORE_PHONE_CHILD_TILE_1) {
            // Relies on the second tile's code being one above the first's.
            const uint32_t method = code - STORE_PHONE_CHILD_TILE_0;
            if (notify.notifyId == STORE_NOTIFY_OTHER)
                Choose(method);
            else if (notify.notifyId == STORE_NOTIFY_DONE && notify.value2)
                *(uint32_t *)notify.value2 = method == m_method ? 1 : 0;
        }
        else if ((code == STORE_PHONE_CHILD_FORM_0 || code == STORE_PHONE_CHILD_FORM_1)
            && notify.notifyId == STORE_NOTIFY_DONE && notify.value1) {
            // STORE_CATALOGUE_ITEMS is one past the last item and stands for "no product", so no
            // purchase is sent for it.
            if (m_currentItem >= STORE_CATALOGUE_ITEMS) {
                LogMsg(1, "Store: no direct product %u to pay by phone", m_currentItem);
                return;
            }
            // The second argument is the reverse of the method number, 1 for method 0 and 0 for
            // method 1, just as in the phoneStart call in Choose.
            StoreGetNetCalls().phonePurchase(m_currentItem, code == STORE_PHONE_CHILD_FORM_0 ? 1 : 0, 1,
                (const wchar_t *)notify.value1);
        }
    }

private:
    FrameId Child (uint32_t code) const {
        const FrameId child = FrameGetChild(m_frameId, code);
        return child && !FrameIsDestroying(child) ? child : 0;
    }
    static FrameSizeF SizeOf (uint32_t code) {
        return code == STORE_PHONE_CHILD_TILE_0 || code == STORE_PHONE_CHILD_TILE_1 ? FrameSizeF { TILE_W, TILE_H }
            : FrameSizeF { FORM_W, FORM_H };
    }
    void PlaceFollowed (unsigned i) {
        const uint32_t code = s_followed[i];
        if (const FrameId child = Child(code))
            FrameSetRect(child, { m_followers[i].value.x, m_followers[i].value.y }, SizeOf(code));
    }
    // Both forms below the page, the tiles dropping in at a third and two thirds across.
    void ResetLayout () {
        for (unsigned i = 0; i < ARRSIZE(m_followers); ++i) {
            SmoothFollower2 & follower = m_followers[i];
            // Clears any motion left from an earlier slide. It also clears the smoothing time,
            // which must therefore be set afterwards.
            follower = {};
            follower.smoothTime = SLIDE_S;
            const FrameSizeF size = SizeOf(s_followed[i]);
            if (s_followed[i] == STORE_PHONE_CHILD_TILE_0 || s_followed[i] == STORE_PHONE_CHILD_TILE_1) {
                const float at = s_followed[i] == STORE_PHONE_CHILD_TILE_0 ? 0.33f : 0.66f;
                // On a page of 900 by 600, tile 0 gets x 217 and tile 1 gets x 514; both rise from
                // y -100 to y 200.
                follower.value = { at * m_size.w - size.w / 2, TILE_START_Y };
                follower.target = { follower.value.x, (m_size.h - size.h) / 2 };
            }
            else {
                // A form's top edge lies exactly on the page's bottom edge, and with the target
                // equal to the value it does not move.
                follower.value = { (m_size.w - size.w) / 2, -size.h };
                follower.target = follower.value;
            }
        }
    }
    void NewProduct () {
        // Must precede the Choose call below. Otherwise a page that already had method 1 chosen
        // would take it for a repeat and send no start for the new product.
        m_method = METHOD_NONE;
        ResetLayout();
        // The tiles stay hidden until a start reply is accepted.
        for (uint32_t m = 0; m < METHODS; ++m)
            FrameShow(Child(STORE_PHONE_CHILD_TILE_0 + m), false);
        const StoreShopCart * cart = StoreGetCart();
        // The cart's product is taken just when its direct index is valid; otherwise the "no
        // product" mark is stored.
        m_currentItem = cart && cart->GetDirectIndex() < STORE_INDICES ? cart->GetDirectProductId()
            : STORE_CATALOGUE_ITEMS;
        if (cart && cart->GetDirectIndex() < STORE_INDICES) {
            // The two methods have separate prices in the same currency. Price C goes to tile and
            // form 0, price B to tile and form 1.
            StorePriceRecord c = {}, b = {};
            c.currency = b.currency = cart->GetCurrency();
            cart->GetDirectPriceC(c.amount);
            cart->GetDirectPriceB(b.amount);
            FrameSendMsg(Child(STORE_PHONE_CHILD_TILE_0), STORE_PHONE_TILE_MSG_PRICE, &c, nullptr);
            FrameSendMsg(Child(STORE_PHONE_CHILD_FORM_0), STORE_PHONE_FORM_MSG_PRICE, &c, nullptr);
            FrameSendMsg(Child(STORE_PHONE_CHILD_TILE_1), STORE_PHONE_TILE_MSG_PRICE, &b, nullptr);
            FrameSendMsg(Child(STORE_PHONE_CHILD_FORM_1), STORE_PHONE_FORM_MSG_PRICE, &b, nullptr);
        }
        Choose(1);
    }
    void Choose (uint32_t method) {
        // Clicking the chosen tile again sends no second request.
        if (method == m_method)
            return;
        m_method = method;
        if (method == METHOD_NONE) {
            ResetLayout();
            return;
        }
        StoreGetNetCalls().phoneStart(m_currentItem, method == 0 ? 1 : 0);
        // Removes a wait pop-up left from an earlier request, so that one at most is live under
        // this code.
        UiDestroyChild(m_frameId, PAGE_CHILD_WAIT);
        const CtlTextCreateParam text = { TextFromId(TEXT_WAIT) };
        const FrameId wait = FrameCreate(m_frameId, 0x30, PAGE_CHILD_WAIT, CtlTextProc, (void *)&text, nullptr);
        FrameAddClass(wait, UiCtlDlgProc, 0);
        // Keeps the tiles and forms from being used until the reply. OnStartReply enables the page
        // again on each path that follows a pending start and a valid method.
        FrameEnable(m_frameId, false);
    }
    // A reply the page cannot hold goes back as a failed start.
    void OnStartReply (const void * payload, unsigned bytes) {
        // No live wait pop-up means no start is pending, so the reply is dropped without touching
        // the page.
        if (!Child(PAGE_CHILD_WAIT)) {
            LogMsg(2, "Store: a phone start reply that was not asked for");
            return;
        }
        // Has to go before the page is enabled below: OnEnable would see the live pop-up and
        // disable the page again.
        UiDestroyChild(m_frameId, PAGE_CHILD_WAIT);
        NetCliStoreQueryResult reply = {};
        // The size is tested first, and the copy runs just when the payload holds a full
        // structure. A short one leaves reply zeroed, so the log shows currency 0. The currency is
        // checked against NET_SHOP_CURS when the server reported no error; a reply with an error
        // goes on to the branch below.
        if (bytes < sizeof(reply) || (memcpy(&reply, payload, sizeof(reply)), !reply.error && reply.value >= NET_SHOP_CURS)) {
            LogMsg(2, "Store: phone start reply of %u bytes, currency %u refused", bytes, reply.value);
            m_invalid = {};
            m_invalid.error = NET_ERROR_LIST_FULL;
            FrameEnable(m_frameId, true);
            // The pointer is to a member, so the result remains valid after this function returns.
            // The page is enabled before the parent hears of the failure.
            FrameNotifyParent(m_frameId, STORE_NOTIFY_DONE, (uintptr_t)&m_invalid, 0);
            return;
        }
        // The server's own error is passed to the parent as it came.
        if (reply.error) {
            m_invalid = reply;
            FrameEnable(m_frameId, true);
            FrameNotifyParent(m_frameId, STORE_NOTIFY_DONE, (uintptr_t)&m_invalid, 0);
            return;
        }
        if (m_method >= METHODS)
            return;
        for (unsigned i = 0; i < ARRSIZE(m_followers); ++i) {
            SmoothFollower2 & follower = m_followers[i];
            const uint32_t code = s_followed[i];
            const FrameSizeF size = SizeOf(code);
            if (code == STORE_PHONE_CHILD_TILE_0 || code == STORE_PHONE_CHILD_TILE_1) {
                const float at = code == STORE_PHONE_CHILD_TILE_0 ? 0.33f : 0.66f;
                // The tiles move to the left edge, one above the other. On a page 600 high their
                // targets are y 98 for tile 0 and y 296 for tile 1, both at x 10.
                follower.target = { TILE_EDGE_X, at * m_size.h - size.h / 2 };
            }
            else if (code == PAGE_CHILD_FORM_FIRST + m_method) {
                // The chosen form jumps far below the page and slides up to the centre. The other
                // form gets just a new target below, so it slides out from wherever it is.
                follower.value = { (m_size.w - size.w) / 2, FORM_START_Y };
                follower.target = { (m_size.w - size.w) / 2, (m_size.h - size.h) / 2 };
            }
            else
                follower.target = { (m_size.w - size.w) / 2, -size.h };
        }
        for (uint32_t m = 0; m < METHODS; ++m)
            FrameShow(Child(STORE_PHONE_CHILD_TILE_0 + m), true);
        FrameEnable(m_frameId, true);
        const FrameId form = Child(PAGE_CHILD_FORM_FIRST + m_method);
        FrameShow(form, true);
        // The reset comes before the start so that a number typed for an earlier request is gone
        // when the form slides in. OnStart copies what it needs, so the local reply may be passed
        // by pointer.
        FrameSendMsg(form, STORE_PHONE_FORM_MSG_RESET, nullptr, nullptr);
        FrameSendMsg(form, STORE_PHONE_FORM_MSG_START, &reply, nullptr);
    }

    // In the order of s_followed; the index ties each follower to its child.
    SmoothFollower2        m_followers[4] = {};
    // The size from the last layout, zero before the first one. Slide positions are computed from
    // it.
    FrameSizeF             m_size = {};
    // The direct product's id, or STORE_CATALOGUE_ITEMS when there is none.
    uint32_t               m_currentItem = STORE_CATALOGUE_ITEMS;
    uint32_t               m_method = METHOD_NONE;
    // Holds the failed result sent to the parent by pointer, so it must outlast the call that
    // reports it.
    NetCliStoreQueryResult m_invalid = {};
};

} // namespace

uint32_t StorePhonePageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPhonePage>(hdr, data, result);
}

// Both forms run through this one procedure. The create param, 0 or 1, sets the kind.
uint32_t StorePhoneFormProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPhoneForm>(hdr, data, result);
}

// Shared by both tiles, with the method number as the create param.
uint32_t StorePhoneTileProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPhoneTile>(hdr, data, result);
}

// Created by a form's help link, with the phone text pointer as the create param.
uint32_t StorePhoneHelpProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPhoneHelp>(hdr, data, result);
}
