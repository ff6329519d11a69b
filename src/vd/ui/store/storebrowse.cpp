// The browsing page (a category's product list and two product panes that slide in
// turn, a picture flying into the cart) and the promotion page.
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/store/storelocal.h"
#include "vd/ui/store/storeshopcart.h"
#include "vd/ui/uismooth.h"

namespace {

//===========================================================================
// Browsing page
//===========================================================================
const uint32_t s_defaultList0[] = {
    17, 66, 14, 65, 7, 8, 9, 10, 11, 12, 64, 31, 32, 33, 34, 35, 36, 0, 1, 2, 3, 4, 5, 67, 63,
};
// SetCategory walks this table from the front for category 1, as it walks s_defaultList0 for
// category 0, and features the first index the cart reports as listed. The order is therefore an
// order of preference: with 90 unlisted and 91 listed, category 1 opens on 91.
const uint32_t s_defaultList1[] = {
    90, 91, 92, 87, 88, 89, 83, 86, 84, 80, 85, 81, 82, 76, 74, 75, 79, 77, 78, 73, 71, 72, 70, 68, 69, 61, 58, 59, 60,
    62, 56, 49, 54, 55, 37, 38, 39, 40, 41, 42, 19,
};
const uint32_t PANE_STYLES         = 0x20300;
const uint32_t LIST_STYLES         = 0x300;
const uint32_t FLIGHT_STYLES       = 0x20;
const int      FLIGHT_LAYER        = 3;
const float    PANE_SMOOTH_S       = 0.25f;
const float    LIST_SMOOTH_S       = 0.125f;
const float    FADE_S              = 0.25f;
// The list's left edge is its follower's value times this, plus LIST_HIDDEN_X. At 0 it lies at
// -340, and with a width of 290 its right edge is at -50, out of view; at 1 it lies at -10 and
// shows up to x 280.
const float    LIST_SLIDE          = 330;
const float    LIST_HIDDEN_X       = -340;
const float    LIST_Y              = 66;
const float    LIST_W              = 290;
// Taken off the page's width to give a pane's width. With PANE_X at 315 a pane in place ends 25
// short of the right edge, so a change to one of the two values needs the other adjusted.
const float    PANE_MARGIN_W       = 340;
const float    PANE_MARGIN_H       = 185;
const float    PANE_X              = 315;
const float    PANE_TOP            = 25;
// Means no featured product, and is also the start value of m_category.
const uint32_t INDEX_NONE          = 0xFFFFFFFF;

// Two panes take turns: m_pane holds the number, 1 or 2, of the one in place, and Feature fills
// the other and exchanges their targets. A follower's value runs from 0 (slid out) to 1 (in
// place). Code that changes the page sets targets; OnRenderElapsed moves the values towards them
// and Place turns the values into rectangles.
class CBrowse : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            // The category is cleared here directly and not through SetCategory, which may pick a
            // product. The list slides out, while m_featured and the panes keep their state. The
            // broadcast goes out even if no category was set.
            case STORE_BROWSE_MSG_RESET:
                if (m_category != STORE_CATEGORY_NONE) {
                    m_category = STORE_CATEGORY_NONE;
                    m_list.target = 0;
                }
                FrameBroadcastMsg(STORE_MSG_BROWSE_RESET, nullptr, nullptr);
                return 0;
            case STORE_BROWSE_MSG_STATUS:
                if (result)
                    *(StoreBrowseStatus *)result = { m_pane, m_category, m_featured, m_list.value, m_list.target,
                        { m_panes[0].value, m_panes[1].value }, { m_panes[0].target, m_panes[1].target } };
                return 0;
            case STORE_MSG_CATEGORY:
                SetCategory(StoreMsgValueOf(data));
                return 0;
            // Feature broadcasts this same message and the page subscribes to it. Feature stores
            // the index before it broadcasts, so the page's own message coming back ends at the
            // equality test instead of swapping the panes again.
            case STORE_MSG_FEATURED:
                Feature(StoreMsgValueOf(data));
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void * data) override {
        // The create data points to the parameter, not at its value, hence the extra dereference.
        // The parameter is handed on to the list and to both detail pages; without data they get
        // null.
        void * param = data ? *(void * const *)data : nullptr;
        const FrameId list = FrameCreate(m_frameId, LIST_STYLES, STORE_BROWSE_CHILD_LIST, StoreCategoryListProc, param,
            nullptr);
        FrameAddClass(list, StoreBorderArtProc, 0);
        // Relies on the two pane codes being consecutive: the code less the first one indexes
        // m_panes, giving 0 and 1.
        for (uint32_t code = STORE_BROWSE_CHILD_PANE_1; code <= STORE_BROWSE_CHILD_PANE_2; ++code) {
            CtlViewChildParams page = { 0, StoreDetailsProc, param };
            const FrameId pane = FrameCreate(m_frameId, PANE_STYLES, code, UiCtlViewProc, &page, nullptr);
            FrameAddClass(pane, StoreBorderArtProc, 0);
            // Both panes start faded out, in line with followers that start at 0. The first
            // Feature call fades one of them in.
            FrameFade(pane, 0, 0, FADE_S, FRAME_FADE_FLAG_FROM_SOURCE);
            m_panes[code - STORE_BROWSE_CHILD_PANE_1].smoothTime = PANE_SMOOTH_S;
        }
        m_list.smoothTime = LIST_SMOOTH_S;
        FrameSubscribeMsg(m_frameId, FRAME_MSG_BEFORE_DRAW);
        FrameSubscribeMsg(m_frameId, STORE_MSG_FEATURED);
        FrameSubscribeMsg(m_frameId, STORE_MSG_CATEGORY);
        // The current category is asked for by a broadcast that fills the variable; if nothing
        // answers it stays STORE_CATEGORY_NONE. This comes last because SetCategory can reach
        // Feature, which sends to the panes created above.
        uint32_t category = STORE_CATEGORY_NONE;
        FrameBroadcastMsg(STORE_MSG_GET_CATEGORY, nullptr, &category);
        SetCategory(category);
    }
    // A pane's notification carries a pointer to the picture's flight in value1. Fly copies the
    // structure before changing it, so the pointer is needed only during this call.
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if ((notify.childCode == STORE_BROWSE_CHILD_PANE_1 || notify.childCode == STORE_BROWSE_CHILD_PANE_2)
            && notify.notifyId == STORE_NOTIFY_DONE && notify.value1)
            Fly(notify.childId, *(const StorePictureFlight *)notify.value1);
    }
    // Advances the three followers by the frame's elapsed time, then lays the children out.
    // Without data no time passes and the children are merely placed again.
    void OnRenderElapsed (void * data) override {
        if (data) {
            const float elapsed = ((const FrameMsgBeforeDraw *)data)->elapsed;
            UiSmoothDamp(&m_panes[0], elapsed);
            UiSmoothDamp(&m_panes[1], elapsed);
            UiSmoothDamp(&m_list, elapsed);
        }
        Place();
    }
    void OnLayout (void *) override { Place(); }

private:
    // Takes the pane's number, 1 or 2, as held in m_pane, not the index into m_panes, which is one
    // less.
    FrameId Pane (uint32_t pane) const { return FrameGetChild(m_frameId, STORE_BROWSE_CHILD_PANE_1 + pane - 1); }

    // Turns the followers' values into rectangles. For a page of 1000 by 700 the list is 290 by
    // 634 and moves from x -340 to -10; a pane is 660 by 515 at y 160 and moves from x 1315, past
    // the right edge, to 315. Sizes are held at 0 on a page smaller than the margins.
    void Place () {
        FrameSizeF size = {};
        FrameGetRects(m_frameId, nullptr, &size, nullptr, nullptr);
        const float listH = size.h - LIST_Y > 0 ? size.h - LIST_Y : 0;
        FrameSetRect(FrameGetChild(m_frameId, STORE_BROWSE_CHILD_LIST),
            { m_list.value * LIST_SLIDE + LIST_HIDDEN_X, LIST_Y }, { LIST_W, listH });
        const float paneW = size.w - PANE_MARGIN_W > 0 ? size.w - PANE_MARGIN_W : 0;
        const float paneH = size.h - PANE_MARGIN_H > 0 ? size.h - PANE_MARGIN_H : 0;
        for (uint32_t pane = 1; pane <= 2; ++pane)
            FrameSetRect(Pane(pane), { (1 - m_panes[pane - 1].value) * size.w + PANE_X, size.h - paneH - PANE_TOP },
                { paneW, paneH });
    }

    // A repeated category is ignored, so a product picked since then stays featured. A new one is
    // stored first, then decides whether the list shows and which product opens.
    void SetCategory (uint32_t category) {
        if (category == m_category)
            return;
        m_category = category;
        // Only categories 0 and 1 have a default table. Others slide the list out and leave the
        // featured product as it is.
        if (category > 1) {
            m_list.target = 0;
            return;
        }
        // Without a cart the loop below does not run, so the list is hidden as if nothing were
        // listed.
        const StoreShopCart * cart = StoreGetCart();
        const uint32_t * list = category ? s_defaultList1 : s_defaultList0;
        const unsigned count = category ? ARRSIZE(s_defaultList1) : ARRSIZE(s_defaultList0);
        for (unsigned i = 0; cart && i < count; ++i)
            if (cart->IsListed(list[i])) {
                // One listed product is enough to bring the list in. The search stops there, so
                // later entries of the table are not looked at.
                m_list.target = 1;
                Feature(list[i]);
                return;
            }
        m_list.target = 0;
    }

    // Shows a product in the pane that is out and sends the other away. From the initial m_pane of
    // 2 the first product goes to pane 1, the next to pane 2, then to pane 1 again. The same index
    // twice does nothing, which also stops the echo of the broadcast below.
    void Feature (uint32_t index) {
        if (index == m_featured)
            return;
        m_featured = index;
        const uint32_t old = m_pane;
        m_pane = old == 2 ? 1 : 2;
        m_panes[m_pane - 1].target = 1;
        m_panes[old - 1].target = 0;
        // With no product the panes still change places, so the old one slides out, but no page
        // gets a product and nothing is broadcast. This test has to precede the range test, which
        // INDEX_NONE would fail with a log line.
        if (index == INDEX_NONE)
            return;
        if (index >= STORE_INDICES) {
            LogMsg(1, "Store: index %u not featured", index);
            return;
        }
        FrameFade(Pane(old), 1, 0, FADE_S, FRAME_FADE_FLAG_FROM_SOURCE);
        const FrameId pane = Pane(m_pane);
        FrameFade(pane, 0, 1, FADE_S, FRAME_FADE_FLAG_FROM_SOURCE);
        // The message goes to the page inside the view, not to the pane itself, because
        // StoreDetailsProc runs on that page.
        FrameSendMsg(CtlViewGetPage(pane), STORE_DETAILS_MSG_SHOW, StoreMsgValue(index), nullptr);
        FrameBroadcastMsg(STORE_MSG_FEATURED, StoreMsgValue(index), nullptr);
    }

    // The added product's picture from the pane to the navigation bar's cart button.
    void Fly (FrameId pane, const StorePictureFlight & from) {
        StorePictureFlight flight = from;
        FramePointF start = {};
        // The start point is relative to the pane's page, while the flying picture is a child of
        // this frame, so the point is mapped from one to the other.
        FrameMapPointBetween(&start, CtlViewGetPage(pane), { from.startX, from.startY }, m_frameId);
        flight.startX = start.x;
        flight.startY = start.y;
        FrameRectF cart = {};
        // The parent answers by writing the cart button's rectangle through the pointer in the
        // last argument. The result is used without mapping, unlike the start point. If nothing is
        // written the zeros stay and the picture flies to the origin, shrinking to nothing.
        FrameNotifyParent(m_frameId, STORE_NOTIFY_DONE, 0, (uintptr_t)&cart);
        // The end point is the middle of the button's y0 edge. A button from x 100 to 140 and y 20
        // to 50 gives the point 120, 20 and a size of 40 by 30.
        flight.endX = (cart.x0 + cart.x1) * 0.5f;
        flight.endY = cart.y0;
        flight.endW = cart.x1 - cart.x0;
        flight.endH = cart.y1 - cart.y0;
        // A second product added during a flight replaces the picture in the air, so the child
        // code stands for one frame at a time.
        if (const FrameId old = FrameGetChild(m_frameId, STORE_BROWSE_CHILD_FLIGHT))
            FrameDestroy(old);
        const FrameId picture = FrameCreate(m_frameId, FLIGHT_STYLES, STORE_BROWSE_CHILD_FLIGHT, StoreFlyingPictureProc,
            &flight, nullptr);
        FrameSetLayer(picture, FLIGHT_LAYER);
    }

    // Must be 1 or 2, since m_pane - 1 indexes m_panes. Starting at 2 makes pane 1 the first to be
    // filled.
    uint32_t       m_pane = 2;
    uint32_t       m_category = INDEX_NONE;
    SmoothFollower m_panes[2] = {};
    uint32_t       m_featured = INDEX_NONE;
    SmoothFollower m_list = {};
};

//===========================================================================
// Promotion page
//===========================================================================
const unsigned PROMO_TEXTS         = 12;
// The texts take child codes 5 to 16, after the picture at 0 and the icons at 1 to 4. Creation,
// layout and the mouse loop in CPromo rely on this numbering.
const uint32_t PROMO_FIRST_TEXT    = 5;
const uint32_t PROMO_LINK          = 5;
// One text of the page: its id for each currency, then the frame styles and text style it is
// created with.
struct PromoText {
    TextId   byCurrency[NET_SHOP_CURS];
    uint32_t styles;
    unsigned textStyle;
};
// The row's position gives the child code, so row 0 is PROMO_LINK and rows 9 and 11 are codes 14
// and 16, which get art behind them. Rows 2 and 8 differ by currency; the others repeat one id.
// Moving a row moves these roles to another text.
const PromoText s_promoTexts[PROMO_TEXTS] = {
    { { 63737, 63737, 63737, 63737 }, 0x24300, 8 },
    { { 75236, 75236, 75236, 75236 }, 0x4300, 9 },
    { { 75240, 75240, 75241, 75242 }, 0x4300, 7 },
    { { 63494, 63494, 63494, 63494 }, 0x300, 0 },
    { { 63611, 63611, 63611, 63611 }, 0x300, 0 },
    { { 63728, 63728, 63728, 63728 }, 0x300, 0 },
    { { 63729, 63729, 63729, 63729 }, 0x300, 0 },
    { { 63438, 63438, 63438, 63438 }, 0x300, 7 },
    { { 63731, 63731, 63732, 63733 }, 0x300, 0 },
    { { 63730, 63730, 63730, 63730 }, 0x300, 7 },
    { { 63736, 63736, 63736, 63736 }, 0x300, 0 },
    { { 63735, 63735, 63735, 63735 }, 0x300, 7 },
};
const uint32_t PROMO_COLOR         = 0xFFFFFFFF;
const uint32_t PROMO_DRAW_FLAGS    = 16;
const uint32_t PROMO_PICTURE       = 327193;
const Coord2u  PROMO_PICTURE_DIMS  = { 256, 256 };
const uint32_t PROMO_ICONS         = 327191;
const Coord2u  PROMO_ICONS_DIMS    = { 64, 64 };      // four 32 x 32 cells
const unsigned PROMO_ICON          = 32;
// The promotion's picture, then its four icons.
const uint32_t PROMO_CHILD_PICTURE = 0;
const uint32_t PROMO_CHILD_ICON_FIRST = 1;
const uint32_t PROMO_BANNER        = 341300;
const Coord2u  PROMO_BANNER_DIMS   = { 1024, 256 };
const uint32_t PROMO_STRIP         = 296979;
const Coord2u  PROMO_STRIP_DIMS    = { 32, 32 };      // cells of 32 x 24
const uint32_t PROMO_BACK          = 327189;
const Coord2u  PROMO_BACK_DIMS     = { 256, 256 };
const uint32_t PROMO_TEXT_BACK     = 200548;
const Coord2u  PROMO_TEXT_BACK_DIMS = { 256, 64 };
const float    PROMO_INSET         = 5;

// A picture of the promotion: its art cell over the frame (create param: the cell, or
// 0xFF for the large picture).
uint32_t PromoImageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            *hdr.param = data ? *(void * const *)data : nullptr;
            // The slot holds the cell number itself, cast to a pointer. It owns no memory, which
            // is why destruction just clears it.
            return 0;
        case FRAME_MSG_DESTROY:
            *hdr.param = nullptr;
            return 0;
        case FRAME_MSG_RENDER: {
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            if (render.layers & 1) {
                const unsigned cell = (unsigned)(uintptr_t)*hdr.param;
                // 0xFF cannot clash with the icons' cells 0 to 3. For an icon, the remainder by 2
                // gives the column and the quotient the row: cell 3 is column 1, row 1, the square
                // from 32, 32 to 64, 64.
                if (cell == 0xFF)
                    StoreAddArt(hdr.frameId, render.frame, PROMO_PICTURE, PROMO_PICTURE_DIMS, 0);
                else
                    StoreAddArt(hdr.frameId, render.frame, PROMO_ICONS, PROMO_ICONS_DIMS,
                        { (cell % 2) * PROMO_ICON, (cell / 2) * PROMO_ICON, (cell % 2 + 1) * PROMO_ICON,
                          (cell / 2 + 1) * PROMO_ICON }, 0);
            }
            return 0;
        }
        default:
            return FrameDefProc(hdr, data, result);
    }
}

// Added on texts 14 and 16: the art behind them.
uint32_t PromoTextBackProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The art is added before the message is passed on, and the message is passed on in either
    // case, so the text still gets drawn.
    if (hdr.msgId == FRAME_MSG_RENDER) {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (render.layers & 1)
            StoreAddArt(hdr.frameId, render.frame, PROMO_TEXT_BACK, PROMO_TEXT_BACK_DIMS, 0);
    }
    return FrameDefProc(hdr, data, result);
}

// The texts are chosen by the cart's currency when the page is created; a currency change
// afterwards does not alter an existing page. The children let button presses through, so
// OnButtonDown on the page does the hit test for the link.
class CPromo : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        FrameCreate(m_frameId, 0, PROMO_CHILD_PICTURE, PromoImageProc, (void *)(uintptr_t)0xFF, nullptr);
        for (uint32_t cell = 0; cell < 4; ++cell)
            FrameCreate(m_frameId, 0, PROMO_CHILD_ICON_FIRST + cell, PromoImageProc, (void *)(uintptr_t)cell, nullptr);
        const StoreShopCart * cart = StoreGetCart();
        // The currency indexes byCurrency, so a missing cart or a value outside the table falls
        // back to column 0.
        uint32_t currency = cart ? cart->GetCurrency() : 0;
        if (currency >= NET_SHOP_CURS)
            currency = 0;
        for (unsigned i = 0; i < PROMO_TEXTS; ++i) {
            const PromoText & promo = s_promoTexts[i];
            const uint32_t code = PROMO_FIRST_TEXT + i;
            const CtlTextCreateParam param = { TextFromId(promo.byCurrency[currency]) };
            const FrameId text = FrameCreate(m_frameId, promo.styles, code, CtlTextProc, (void *)&param, nullptr);
            FrameSetTextStyle(text, promo.textStyle);
            const uint32_t color = PROMO_COLOR;
            FrameSendMsg(text, CTLTEXT_MSG_COLOR, (void *)&color, nullptr);
            FrameSendMsg(text, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)PROMO_DRAW_FLAGS, nullptr);
            if (code == PROMO_LINK) {
                FrameAddClass(text, StoreHighlightArtProc, 0);
                // The link takes the mouse for hovering alone, to light up; its other mouse flags
                // are cleared, so a press is handled by the page.
                FrameSetMouseFlags(text, FRAME_MOUSE_HOVER, FRAME_MOUSE_ALL & ~FRAME_MOUSE_HOVER);
            }
            else
                FrameSetMouseFlags(text, 0, FRAME_MOUSE_ALL);
            if (code == 14 || code == 16)
                FrameAddClass(text, PromoTextBackProc, 0);
        }
        // Codes 0 to 4, the picture and the icons, ignore the mouse too, as do the texts other
        // than the link.
        for (uint32_t code = 0; code < PROMO_FIRST_TEXT; ++code)
            FrameSetMouseFlags(FrameGetChild(m_frameId, code), 0, FRAME_MOUSE_ALL);
        FrameAddClass(m_frameId, StoreBorderArtProc, 0);
    }
    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (!(render.layers & 1))
            return;
        // The banner and the strip keep their art's proportions across the inset width. At a
        // render width of 1034 the inset width is 1024, so the banner is 256 high, the strip 24,
        // and the background starts at y 290.
        const float x0 = PROMO_INSET, x1 = render.width - PROMO_INSET;
        const float y0 = 2 * PROMO_INSET, y1 = render.height - PROMO_INSET;
        const float width = x1 - x0;
        const float bannerH = width * 0.25f;
        const float stripH = width * 24 / 1024;
        StoreAddArt(m_frameId, { x0, y0, x1, y0 + bannerH }, PROMO_BANNER, PROMO_BANNER_DIMS, 0);
        StoreAddArt(m_frameId, { x0, y0 + bannerH, x1, y0 + bannerH + stripH }, PROMO_STRIP, PROMO_STRIP_DIMS,
            { 0, 0, PROMO_STRIP_DIMS.x, 24 }, 0);
        // On a page too low for banner and strip the background is left out, as its rectangle
        // would be turned inside out.
        if (y0 + bannerH + stripH < y1)
            StoreAddArt(m_frameId, { x0, y0 + bannerH + stripH, x1, y1 }, PROMO_BACK, PROMO_BACK_DIMS, 0);
    }
    void OnButtonDown (void * data) override {
        const FrameMouseMsg * mouse = (const FrameMouseMsg *)data;
        if (!mouse)
            return;
        // The sound plays for a press of any button anywhere on the page; button 0 over the link
        // is what also notifies the parent.
        StorePlayClickSound();
        if (mouse->button != 0)
            return;
        FramePointF at = {};
        FrameSizeF size = {};
        FrameGetRects(FrameGetChild(m_frameId, PROMO_LINK), &at, &size, nullptr, nullptr);
        // The lower edges belong to the link and the upper ones do not: at x 20 with width 100, a
        // press at 20 counts and one at 120 does not.
        if (mouse->x >= at.x && mouse->x < at.x + size.w && mouse->y >= at.y && mouse->y < at.y + size.h)
            FrameNotifyParent(m_frameId, STORE_NOTIFY_DONE, 0, 0);
    }
    // The picture at the top left, the icons below it, the texts in a column at its right.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // The margin grows with the font: a text height of 16 gives 13. Here y grows upwards, so
        // the layout starts at the top and subtracts. At height 600 the top is 587, the picture
        // lies at y 331, the icons at y 286 and x 13, 58, 103 and 148, and the texts start at x
        // 282.
        const float m = FrameGetTextHeight(m_frameId) * 0.5f + PROMO_INSET;
        const float picture = (float)PROMO_PICTURE_DIMS.x;
        float top = layout.height - m;
        FrameSetRect(FrameGetChild(m_frameId, PROMO_CHILD_PICTURE), { m, top - picture }, { picture, picture });
        for (uint32_t cell = 0; cell < 4; ++cell)
            FrameSetRect(FrameGetChild(m_frameId, PROMO_CHILD_ICON_FIRST + cell),
                { m + cell * (PROMO_ICON + m), top - picture - m - PROMO_ICON }, { (float)PROMO_ICON,
                    (float)PROMO_ICON });
        const float x = m + picture + m;
        const float w = layout.width - x - m > 0 ? layout.width - x - m : 0;
        // A text's height depends on the width it wraps to, so it is measured at the column's
        // width first. The next text starts half a margin below it.
        for (unsigned i = 0; i < PROMO_TEXTS; ++i) {
            const FrameId text = FrameGetChild(m_frameId, PROMO_FIRST_TEXT + i);
            const float h = StoreMeasure(text, w).h;
            FrameSetRect(text, { x, top - h }, { w, h });
            top -= h + m * 0.5f;
        }
    }
};

} // namespace

// Binds the page's frame procedure to CBrowse, whose handlers then receive the frame's messages.
uint32_t StoreBrowseProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBrowse>(hdr, data, result);
}

uint32_t StorePromoProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPromo>(hdr, data, result);
}
