// The details page of one product: its description with its pictures, its price (the
// regular price beside an offer), the add and direct-purchase buttons, why it cannot be
// added, and for skill-unlock packs the pack's picture and its list of skills.
#include "base/rtl/log.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/const/conststore.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/store/storefile.h"
#include "vd/ui/store/storelocal.h"
#include "vd/ui/store/storeshopcart.h"
#include "vd/ui/ui.h"

namespace {

// BUTTON_STYLES goes to both purchase buttons. The check that opens the skill list is created
// through the same button procedure but with CHECK_STYLES.
const uint32_t BUTTON_STYLES        = 0x20302;
const TextId   TEXT_ADD             = 32948;
const TextId   TEXT_BUY_NOW         = 71948;
const uint32_t REASON_STYLES        = 0x301;
const unsigned REASON_TEXT_STYLE    = 7;
const uint32_t REASON_COLOR         = 0xFFFC423B;
const TextId   TEXT_REASON_ANY      = 54242;
const TextId   TEXT_REASON_NEEDS_BASE = 78980;
const TextId   TEXT_REASON_NEEDS_FIRST = 57695;
const TextId   TEXT_REASON_NEEDS_PREREQUISITE = 78935;
const uint32_t CHECK_STYLES         = 0x8301;
const TextId   TEXT_SKILLS          = 54218;
// Side of the square pack picture, and also the least width of the left column of a kind 3 page: a
// check narrower than 128 does not make the column narrower.
const float    PACK_PICTURE         = 128;
const float    RIGHT_INSET          = 30;
const float    PACK_GAP             = 25;
// Share of the page's width and height that the open skill list covers. Layout halves the rest
// into equal margins, so 0.8 leaves 10% on each side.
const float    SKILL_LIST_SHARE     = 0.8f;
const int      SKILL_LIST_LAYER     = 1;
// Must stay at or above STORE_INDICES, because the guards in this class test m_index against that
// limit and not against INDEX_NONE itself.
const uint32_t INDEX_NONE           = 0xFFFFFFFF;
// The one index whose offer price comes from StoreGetHalfPrice. Show treats it apart from the
// other offers.
const uint32_t HALF_PRICE_INDEX     = 63;

const uint32_t CHILD_ADD            = STORE_DETAILS_CHILD_ADD;
const uint32_t CHILD_BUY_NOW        = STORE_DETAILS_CHILD_BUY_NOW;
const uint32_t CHILD_PICTURE        = STORE_DETAILS_CHILD_PICTURE;
const uint32_t CHILD_REASON         = STORE_DETAILS_CHILD_REASON;
const uint32_t CHILD_PRICE          = STORE_DETAILS_CHILD_PRICE;
// These two codes are plain numbers beside the shared STORE_DETAILS_CHILD_ constants. They must
// not collide with those and must lie between CHILD_ADD and CHILD_SKILLS, or the loop in OnCreate
// will not hide them.
const uint32_t CHILD_SMALL_0        = 5;
const uint32_t CHILD_SMALL_1        = 6;
const uint32_t CHILD_DESCRIPTION    = STORE_DETAILS_CHILD_DESCRIPTION;
const uint32_t CHILD_CHECK          = STORE_DETAILS_CHILD_CHECK;
const uint32_t CHILD_SKILLS         = STORE_DETAILS_CHILD_SKILLS;

// The prerequisite a reason 4 names, by index.
TextId PrerequisiteText (uint32_t index) {
    switch (index) {
        case 51: return 32950;
        case 52: return 51655;
        case 53: return 71951;
        default: return 82763;
    }
}

// The web page a link of the description opens: v = 1 the store's help, 2 and 3 a
// product's own pages; 0 none.
unsigned LinkPage (uint32_t index, uintptr_t v, uint32_t territory) {
    // The first link is decided before the index is looked at, so it works for every product. Only
    // the territory changes its page.
    if (v == 1)
        return territory == 2 ? 49 : 48;
    static const struct {
        uint32_t index;
        unsigned page2, page3;
    } s_pages[] = { { 58, 41, 46 }, { 59, 42, 46 }, { 60, 43, 45 }, { 62, 44, 47 }, { 61, 40, 0 } };
    // A row found here settles the answer, including a 0 for a page the product lacks: index 60
    // with v = 3 gives 45, while index 61 with v = 3 gives 0 and opens nothing.
    for (const auto & row : s_pages)
        if (row.index == index)
            return v == 2 ? row.page2 : v == 3 ? row.page3 : 0;
    // Indices in these ranges have a second page only. Index 75 with v = 2 gives 50, index 88
    // gives 51 through the next test, and v = 3 falls through to 0 for both.
    if (v == 2 && ((index >= 68 && index <= 86) || (index >= 90 && index <= 99)))
        return 50;
    if (v == 2 && index >= 87 && index <= 89)
        return 51;
    return 0;
}

// Keeps one product index and derives the page from it. Show stores the index and fills the
// children from the store table and the cart, then invalidates the layout; Layout places whichever
// children are shown. Cart and region messages lead back to Show, so the page holds no copy of
// prices or cart state. Until the first Show, m_index is out of range and the handlers that need a
// product do nothing. The row's kind selects the arrangement: 3 is a skill pack, 2 has no
// description and measures as zero height.
class CDetails : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case STORE_DETAILS_MSG_SHOW:
                Show(StoreMsgValueOf(data));
                return 0;
            case STORE_DETAILS_MSG_INDEX:
                if (result)
                    *(uint32_t *)result = m_index;
                return 0;
            // The message data is not read: a change to any cart line rebuilds the page, not just
            // one for the shown product. Show also hides the skill list, so such a change closes
            // an open one.
            case STORE_MSG_LINE_ADDED:
            case STORE_MSG_LINE_REMOVED:
            case STORE_MSG_QUANTITY:
                if (m_index < STORE_INDICES)
                    Show(m_index);
                return 0;
            case STORE_MSG_REGION_REPLACED: {
                const StoreReplacedMsg * replaced = (const StoreReplacedMsg *)data;
                // Follows the replacement only when the replaced index is the one on display. The
                // new index is checked first, so a bad one leaves the present page standing.
                if (replaced && replaced->oldIndex == m_index && replaced->newIndex < STORE_INDICES)
                    Show(replaced->newIndex);
                return 0;
            }
            case STORE_MSG_REGION_DONE:
                ShowRegional();
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void *) override {
        const CtlBtnCreateParam add = { TextFromId(TEXT_ADD) };
        FrameCreate(m_frameId, BUTTON_STYLES, CHILD_ADD, UiCtlBtnProc, (void *)&add, nullptr);
        const CtlBtnCreateParam buyNow = { TextFromId(TEXT_BUY_NOW) };
        FrameCreate(m_frameId, BUTTON_STYLES, CHILD_BUY_NOW, UiCtlBtnProc, (void *)&buyNow, nullptr);
        const CtlImgCreateParam none = { nullptr };
        FrameCreate(m_frameId, 0, CHILD_PICTURE, CtlImgProc, (void *)&none, nullptr);
        const CtlTextCreateParam reason = { TextFromId(TEXT_REASON_ANY) };
        const FrameId reasonText = FrameCreate(m_frameId, REASON_STYLES, CHILD_REASON, CtlTextProc, (void *)&reason,
            nullptr);
        FrameSetTextStyle(reasonText, REASON_TEXT_STYLE);
        const uint32_t color = REASON_COLOR;
        FrameSendMsg(reasonText, CTLTEXT_MSG_COLOR, (void *)&color, nullptr);
        const FrameId price = FrameCreate(m_frameId, 0x300, CHILD_PRICE, StorePriceTextProc, nullptr, nullptr);
        // Before a product is chosen the price holds zero amounts, in the cart's currency if there
        // is a cart and in currency 0 otherwise.
        StorePriceRecord zero = {};
        if (const StoreShopCart * cart = StoreGetCart())
            zero.currency = cart->GetCurrency();
        FrameSendMsg(price, STORE_PRICE_MSG_SET, &zero, nullptr);
        // The last argument but one is the number 0 or 1 carried in the pointer, not an address.
        // It tells the two instances apart and must not be dereferenced.
        FrameCreate(m_frameId, 0x300, CHILD_SMALL_0, StoreSmallArtProc, (void *)(uintptr_t)0, nullptr);
        FrameCreate(m_frameId, 0x300, CHILD_SMALL_1, StoreSmallArtProc, (void *)(uintptr_t)1, nullptr);
        FrameCreate(m_frameId, 0x300, CHILD_DESCRIPTION, CtlTextMlProc, nullptr, nullptr);
        const CtlBtnCreateParam check = { TextFromId(TEXT_SKILLS) };
        FrameCreate(m_frameId, CHECK_STYLES, CHILD_CHECK, UiCtlBtnProc, (void *)&check, nullptr);
        const FrameId skills = FrameCreate(m_frameId, 0x300, CHILD_SKILLS, StoreSkillListProc, nullptr, nullptr);
        // The dialog class gives the list a close request, which StoreDetailsProc answers. The
        // list overlaps the other children when open, hence its own layer.
        FrameAddClass(skills, UiCtlDlgProc, UI_CTLDLG_CLOSE);
        FrameSetLayer(skills, SKILL_LIST_LAYER);
        // Everything starts hidden, and Show and RefreshButtons reveal what the product needs. The
        // loop walks the codes from CHILD_ADD to CHILD_SKILLS, so a new child with a code outside
        // that range would stay visible from the start.
        for (uint32_t code = CHILD_ADD; code <= CHILD_SKILLS; ++code)
            if (const FrameId child = FrameGetChild(m_frameId, code))
                FrameShow(child, false);
        static const uint32_t s_subscriptions[] = {
            STORE_MSG_LINE_ADDED, STORE_MSG_LINE_REMOVED, STORE_MSG_QUANTITY, STORE_MSG_REGION_REPLACED,
            STORE_MSG_REGION_DONE,
        };
        for (uint32_t msgId : s_subscriptions)
            FrameSubscribeMsg(m_frameId, msgId);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        StoreShopCart * cart = StoreGetCart();
        switch (notify.childCode) {
            case CHILD_ADD:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED && cart && m_index < STORE_INDICES)
                    AddToCart(cart);
                break;
            case CHILD_BUY_NOW:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED && cart && m_index < STORE_INDICES) {
                    cart->BuyNow(m_index);
                    StorePlayClickSound();
                }
                break;
            case CHILD_CHECK:
                if (notify.notifyId == CTLBTN_NOTIFY_CHECKED || notify.notifyId == CTLBTN_NOTIFY_UNCHECKED
                    || notify.notifyId == CTLBTN_NOTIFY_CLICKED) {
                    const FrameId skills = FrameGetChild(m_frameId, CHILD_SKILLS);
                    FrameShow(skills, !FrameIsShown(skills));
                    FrameInvalidateLayout(m_frameId);
                    StorePlayClickSound();
                }
                break;
            case CHILD_DESCRIPTION:
                // The link's number arrives in value1. LinkPage answers 0 for a link without a
                // page, and then no page is opened.
                if (notify.notifyId == STORE_NOTIFY_OTHER && m_index < STORE_INDICES)
                    if (const unsigned page = LinkPage(m_index, notify.value1, NetCliGetTerritory()))
                        UiOpenUrl(page);
                break;
            default:
                break;
        }
    }
    void OnLayout (void *) override { Layout(nullptr); }
    // Takes the full width offered and lets Layout work out the height. Without a valid product,
    // or for kind 2, Layout returns early and the height stays 0.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        FrameSizeF size = { measure.width, 0 };
        Layout(&size);
        measure.answer->w = measure.width;
        measure.answer->h = size.h;
    }

    // The skill list asks to close.
    void CloseSkills () {
        FrameShow(FrameGetChild(m_frameId, CHILD_SKILLS), false);
        // The check is reset together with the hiding, with the same null data Show uses, so that
        // it does not go on showing an open list.
        FrameSendMsg(FrameGetChild(m_frameId, CHILD_CHECK), CTLBTN_MSG_SET_CHECKED, nullptr, nullptr);
        FrameInvalidateLayout(m_frameId);
    }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void Show (uint32_t index) {
        if (index >= STORE_INDICES) {
            LogMsg(1, "Store: details of index %u not shown", index);
            return;
        }
        // Must be set before RefreshButtons, which reads the product from m_index and not from a
        // parameter.
        m_index = index;
        RefreshButtons();
        const StoreShopCart * cart = StoreGetCart();
        const ConstStoreEntry & row = ConstStoreGetEntry(index);

        StorePriceRecord price = {};
        price.currency = cart ? cart->GetCurrency() : 0;
        StoreGetPrice(index, price.amount);
        if (cart && cart->IsOffer(index, false)) {
            // The amount StoreGetPrice filled in is the starting point for the regular price. The
            // range test keeps an unknown currency from indexing past the amounts; it yields 0
            // instead.
            const float regular = price.currency < NET_SHOP_CURS ? price.amount[price.currency] : 0;
            if (index == HALF_PRICE_INDEX) {
                // This index needs the second form of the offer test as well. If that fails, the
                // record keeps its plain amounts and a regular price of 0.
                if (cart->IsOffer(index, true)) {
                    // The regular price was read from the amounts before StoreGetHalfPrice
                    // overwrites them. Swapping these steps would show the half price as the
                    // regular one.
                    price.regular = regular;
                    StoreGetHalfPrice(index, price.amount);
                }
            }
            else
                price.regular = cart->GetRegularPrice(regular);
        }
        FrameShow(Child(CHILD_SMALL_0), false);
        FrameShow(Child(CHILD_SMALL_1), false);
        FrameSendMsg(Child(CHILD_PRICE), STORE_PRICE_MSG_SET, &price, nullptr);

        // A zero marks an empty picture slot. The result is ignored, so the call counts only for
        // what it does with the file.
        for (uint32_t image : row.images)
            if (image)
                StoreFileIsReady(image);

        const FrameId description = Child(CHILD_DESCRIPTION);
        FrameShow(description, row.kind != 2);
        if (row.kind == 3) {
            StoreSkillCounts counts = {};
            // The list must be filled before the description is built, because filling it returns
            // the skill counts that the text quotes.
            FrameSendMsg(Child(CHILD_SKILLS), STORE_SKILLS_MSG_FILL, StoreMsgValue(index), &counts);
            // Numbers and values alternate up to the closing 0. With 200 core and 50 chapter
            // skills, parameter 3 is 250, 4 is 200 and 5 is 50. The third picture moves to
            // parameter 6 here, while other kinds pass it as 3, so the texts of the two forms are
            // not interchangeable.
            CtlTextMlSetText(description, TextEncode(row.text2, 1, row.images[0], 2, row.images[1], 3,
                counts.core + counts.chapter, 4, counts.core, 5, counts.chapter, 6, row.images[2],
                TEXT_PARAM_CODED_FIRST, TextFromId(row.text), 0));
            FrameShow(Child(CHILD_CHECK), true);
            FrameSendMsg(Child(CHILD_CHECK), CTLBTN_MSG_SET_CHECKED, nullptr, nullptr);
            const FrameId picture = Child(CHILD_PICTURE);
            // The picture is shown only if StoreSetPicture reports success, so a pack without a
            // usable picture shows no frame for it.
            FrameShow(picture, StoreSetPicture(picture, row.images[3], { PACK_PICTURE, PACK_PICTURE }));
        }
        else {
            if (row.kind != 2)
                CtlTextMlSetText(description, TextEncode(row.text2, 1, row.images[0], 2, row.images[1], 3,
                    row.images[2], TEXT_PARAM_CODED_FIRST, TextFromId(row.text), 0));
            FrameShow(Child(CHILD_CHECK), false);
            FrameShow(Child(CHILD_PICTURE), false);
        }
        FrameShow(Child(CHILD_SKILLS), false);
        FrameInvalidateContent(m_frameId);
        FrameInvalidateLayout(m_frameId);
    }

    void RefreshButtons () {
        const StoreShopCart * cart = StoreGetCart();
        if (!cart || m_index >= STORE_INDICES)
            return;
        // One answer from the cart drives the whole row of controls. Add stays visible but
        // disabled when refused, the price disappears, and direct purchase is visible only for
        // listed products.
        const uint32_t reason = cart->CanAdd(m_index);
        FrameShow(Child(CHILD_ADD), true);
        FrameEnable(Child(CHILD_ADD), reason == STORE_CART_OK);
        FrameEnable(Child(CHILD_BUY_NOW), reason == STORE_CART_OK);
        FrameShow(Child(CHILD_BUY_NOW), cart->IsListed(m_index));
        FrameShow(Child(CHILD_PRICE), reason == STORE_CART_OK);
        const FrameId reasonText = Child(CHILD_REASON);
        // A refusal is explained only while the cart holds none of this product. Once a unit is in
        // it, Add is merely disabled and no reason appears.
        const bool why = reason != STORE_CART_OK && !cart->GetQuantity(m_index);
        FrameShow(reasonText, why);
        if (!why)
            return;
        switch (reason) {
            case STORE_CART_NEEDS_BASE:
                CtlTextSetCodedText(reasonText, TextFromId(TEXT_REASON_NEEDS_BASE));
                break;
            case STORE_CART_NEEDS_FIRST:
                CtlTextSetCodedText(reasonText, TextFromId(TEXT_REASON_NEEDS_FIRST));
                break;
            case STORE_CART_NEEDS_PREREQUISITE:
                // This text has a slot for another one: the name of the prerequisite is encoded
                // into it as its first coded parameter.
                CtlTextSetCodedText(reasonText, TextEncode(TEXT_REASON_NEEDS_PREREQUISITE, TEXT_PARAM_CODED_FIRST,
                    TextFromId(PrerequisiteText(m_index)), 0));
                break;
            default:
                CtlTextSetCodedText(reasonText, TextFromId(TEXT_REASON_ANY));
                break;
        }
    }

    // One more unit, and the picture flies from the description to the cart.
    void AddToCart (StoreShopCart * cart) {
        StorePictureFlight flight = {};
        flight.fileId = ConstStoreGetEntry(m_index).images[0];
        FramePointF position = {};
        FrameSizeF size = {};
        // The flight starts at the description's rectangle as it is now. It is read before the
        // cart changes, since cart messages run Show again and invalidate the layout.
        FrameGetRects(Child(CHILD_DESCRIPTION), &position, &size, nullptr, nullptr);
        flight.startX = position.x;
        flight.startY = position.y;
        flight.startW = size.w;
        flight.startH = size.h;
        // The parent receives a pointer to a local record, so it may use it only during this call
        // and must copy what the flight needs later.
        FrameNotifyParent(m_frameId, STORE_NOTIFY_DONE, (uintptr_t)&flight, 0);
        cart->Add(m_index);
        // The new unit can change both what CanAdd answers and the quantity, so the buttons and
        // the reason are worked out again after Add.
        RefreshButtons();
        StorePlayClickSound();
    }

    // After the interface language changed: the shown product's variant of the new
    // region. A product without one stays as it is.
    void ShowRegional () {
        if (m_index >= STORE_INDICES)
            return;
        const ConstStoreEntry & shown = ConstStoreGetEntry(m_index);
        const uint32_t region = StoreGetRegion();
        if (shown.region == region)
            return;
        const uint32_t product = StoreGetProductId(m_index);
        uint32_t first = 0, last = 0;
        ConstStoreGetCategory(shown.category, &first, &last);
        // Two passes over the category: first for the new region, then for the region already
        // shown. With region 3 wanted and region 1 shown, a region 3 row wins even if the region 1
        // row has a lower slot.
        const uint32_t wanted[] = { region, shown.region };
        for (uint32_t match : wanted)
            for (uint32_t slot = first; slot <= last; ++slot) {
                const ConstStoreEntry & row = ConstStoreGetIndexed(slot);
                // A row with region 0 fits in either pass, so it wins over a regional row in a
                // later slot. Show gets the row's entryId, because a slot is only a position in
                // the category order.
                if (StoreGetProductId(row.entryId) == product && (row.region == match || !row.region)) {
                    Show(row.entryId);
                    return;
                }
            }
        LogMsg(1, "Store: no regional row of index %u for region %u; it stays", m_index, region);
    }

    // Places the children, or with size only measures the height they need.
    void Layout (FrameSizeF * size) {
        FrameSizeF own = {};
        FrameGetRects(m_frameId, nullptr, &own, nullptr, nullptr);
        const float width = size ? size->w : own.w;
        const float height = size ? 0 : own.h;
        // Half a text line is the unit for margins and gaps, so the spacing grows with the font.
        const float L = FrameGetTextHeight(m_frameId) * 0.5f;
        if (m_index >= STORE_INDICES)
            return;
        const uint32_t kind = ConstStoreGetEntry(m_index).kind;
        if (kind == 2)
            return;
        const bool place = size == nullptr;
        const FrameId description = Child(CHILD_DESCRIPTION);
        const float left = kind == 1 ? 0 : L;
        // With a width of 400 and L of 8, the description gets 400 - 8 - 30 = 362, or 370 for kind
        // 1, which has no left margin. On a very narrow page it is held at 0 instead of going
        // negative.
        const float descW = width - left - RIGHT_INSET > 0 ? width - left - RIGHT_INSET : 0;
        const float descH = StoreMeasure(description, descW).h;
        // Vertical positions count from the bottom, so this puts the description L below the top
        // edge. The columns start from the bottom edge.
        if (place)
            FrameSetRect(description, { left, height - L - descH }, { descW, descH });
        // From here on, used adds up the same parts that are being placed. A change to a position
        // below needs the matching change here, or the measured height no longer fits the page.
        float used = L + descH;

        const uint32_t column[] = { CHILD_ADD, CHILD_BUY_NOW, CHILD_REASON, CHILD_PRICE, CHILD_SMALL_0, CHILD_SMALL_1 };
        // Packs leave the reason out of the right column, because it is centred beside the picture
        // instead.
        const uint32_t packColumn[] = { CHILD_ADD, CHILD_BUY_NOW, CHILD_PRICE, CHILD_SMALL_0, CHILD_SMALL_1 };
        if (kind == 3) {
            const FrameSizeF check = StoreMeasure(Child(CHILD_CHECK));
            const float leftW = (check.w > PACK_PICTURE ? check.w : PACK_PICTURE) + L;
            const float leftH = check.h + L + PACK_PICTURE;
            const float rightH = Stack(packColumn, ARRSIZE(packColumn), width - L, L, L, place, true);
            const FrameSizeF reason = StoreMeasure(Child(CHILD_REASON));
            if (place) {
                FrameSetRect(Child(CHILD_CHECK), { L, L }, check);
                FrameSetRect(Child(CHILD_PICTURE), { L, L + check.h + L }, { PACK_PICTURE, PACK_PICTURE });
                // Centres the reason in the room right of the left column. With width 600, L 8 and
                // leftW 136, that room runs from 144 to 600; a reason 200 wide starts at 144 + 256
                // / 2 = 272.
                FrameSetRect(Child(CHILD_REASON), { L + leftW + (width - L - leftW - reason.w) * 0.5f, L }, reason);
            }
            // The two columns stand side by side, so only the taller one counts. With L 8, a check
            // 20 high gives 20 + 8 + 128 = 156 on the left, against 64 for two buttons of 24 on
            // the right.
            used += PACK_GAP + (leftH > rightH ? leftH : rightH) + L;
        }
        else if (kind == 1) {
            const FrameId picture = Child(CHILD_PICTURE);
            const float pictureH = FrameIsShown(picture) ? StoreMeasure(picture, width).h : 0;
            if (place && pictureH > 0)
                FrameSetRect(picture, { 0, 0 }, { width, pictureH });
            used += Stack(column, ARRSIZE(column), L, pictureH + L, L, place, false) + pictureH + L;
        }
        else
            used += Stack(column, ARRSIZE(column), width - L, L, L, place, true) + L;

        if (place) {
            const FrameId skills = Child(CHILD_SKILLS);
            FrameSetRect(skills, { width * (1 - SKILL_LIST_SHARE) * 0.5f, height * (1 - SKILL_LIST_SHARE) * 0.5f },
                { width * SKILL_LIST_SHARE, height * SKILL_LIST_SHARE });
        }
        else
            size->h = used;
    }

    // A column of the shown children upward from a corner, gap apart; its height.
    float Stack (const uint32_t codes[], unsigned count, float x, float y, float gap, bool place, bool fromRight) {
        // The returned height leaves out the starting y, which is why the callers add their bottom
        // margin themselves.
        float top = y, height = 0;
        for (unsigned i = 0; i < count; ++i) {
            const FrameId child = Child(codes[i]);
            // Hidden children take no room and the next one moves into their place, so visibility
            // must be settled before the layout runs.
            if (!child || !FrameIsShown(child))
                continue;
            const FrameSizeF size = StoreMeasure(child);
            // With fromRight, x is the right edge and each child is aligned to it by its own
            // width; otherwise x is the common left edge.
            if (place)
                FrameSetRect(child, { fromRight ? x - size.w : x, top }, size);
            top += size.h + gap;
            // The gap after the last child is counted too, which separates the column from what
            // lies above it: two children of 24 with a gap of 8 give 64.
            height += size.h + gap;
        }
        return height;
    }

    uint32_t m_index = INDEX_NONE;
};

} // namespace

uint32_t StoreDetailsProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The request is caught before the general dispatch, and only when hdr.param is set and holds
    // a value, since the instance is needed to close the list. Other messages go on to CDetails.
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY && data && hdr.param && *hdr.param) {
        // A close request of the skill list's dialog is answered here.
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == STORE_DETAILS_CHILD_SKILLS && notify.notifyId == FRAME_NOTIFY_CLOSE) {
            ((CDetails *)UiCtlInstanceGet(hdr))->CloseSkills();
            // value2 carries an optional address for the answer. Writing 1 there and returning 0
            // ends the request here, so it does not reach OnChildNotify.
            if (notify.value2)
                *(uint32_t *)notify.value2 = 1;
            return 0;
        }
    }
    return UiCtlInstanceProc<CDetails>(hdr, data, result);
}
