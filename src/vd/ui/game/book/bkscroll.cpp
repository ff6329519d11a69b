// The scroll: rolled up while a page goes in or comes out, unrolled again on the page
// mask the item client then holds; its end piece and content follow the unrolling, and
// its page view shows one page's text (bklocal.h).
#include "vd/ui/game/book/bklocal.h"
#include <algorithm>
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmodel.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/item/itemcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/gmagentdoll.h"
#include "vd/ui/uitrace.h"

//===========================================================================
// CBkScrollRoll
//===========================================================================
CBkScrollRoll::CBkScrollRoll () {
    m_follower = { BK_SCROLL_ROLL_TIME, 1, 1, 0 };
}

void CBkScrollRoll::RollUp (uint32_t wantPage) {
    m_rolledUp = true;
    m_wantPage = wantPage;
    m_follower.target = 0;
    m_waited = 0;
}

EBkScrollShow CBkScrollRoll::Tick (float dt, uint32_t pageMask) {
    BkSmoothStep(&m_follower, dt);
    if (!Waiting())
        return BK_SCROLL_SHOW_NOTHING;
    m_waited += dt;
    // A page waits for its bit, the contents for an empty mask.
    const bool agrees = m_wantPage ? m_wantPage <= 32 && (pageMask >> (m_wantPage - 1) & 1) : pageMask == 0;
    if (!agrees && m_waited < BK_SCROLL_WAIT_SECONDS)
        return BK_SCROLL_SHOW_NOTHING;
    if (!agrees)
        LogMsg(2, "Book: the scroll's page mask 0x%x never came to show %s %u; unrolled on the mask as it is",
            pageMask, m_wantPage ? "page" : "the contents", m_wantPage);
    m_rolledUp = false;
    m_follower = { BK_SCROLL_ROLL_TIME, BK_SCROLL_ROLLED, 1, 0 };
    return pageMask ? BK_SCROLL_SHOW_PAGE : BK_SCROLL_SHOW_CONTENTS;
}


BkScrollLayout BkScrollPlace (float w, float h, float u) {
    BkScrollLayout layout;
    const float quarter = w / 4;
    const float t = std::max(0.0f, (u - 0.75f) * 4);
    const float open = std::min(1.0f, u * 4 / 3);
    layout.endShown = t >= 0.1f;
    layout.endX = quarter;
    layout.endWidth = quarter * t;
    layout.endShift = quarter * (1 - u);
    layout.contentX = quarter + layout.endWidth - 0.5f;
    layout.contentWidth = 0.75f * w * open;
    layout.contentShift = 0.75f * w * (1 - open);
    layout.height = std::max(0.0f, h - 2 * BK_SCROLL_MARGIN_Y);
    layout.closeX = layout.contentX + layout.contentWidth - BK_SCROLL_CLOSE_LEFT;
    layout.closeY = BK_SCROLL_CLOSE_Y;
    return layout;
}

FrameRectF BkScrollCloseRoom (float contentWidth, float contentHeight) {
    // The button's place in the content's own units, with a little air around it.
    const float AIR = 4;
    const float x0 = contentWidth - BK_SCROLL_CLOSE_LEFT;
    const float y0 = BK_SCROLL_CLOSE_Y - BK_SCROLL_MARGIN_Y;
    return { x0 - AIR, y0 - AIR, x0 + BK_SCROLL_CLOSE_W + AIR, std::max(contentHeight, y0 + BK_SCROLL_CLOSE_H) };
}

BkScrollTextRoom BkScrollTextRoomFor (FrameId page, float width, float height) {
    // The page background's insets already keep the page's margins: only what the texts
    // keep beyond them is left to the client, and the button's room moves with the origin.
    FrameRectF in = {};
    FrameGetInsets(&in, page);
    const FrameRectF & m = BK_SCROLL_TEXT_MARGINS;
    BkScrollTextRoom room;
    // The paper is the page art's width from the page's left edge, however wide the
    // scroll makes the page: the texts keep to it.
    const float beyondPaper = std::max(0.0f, width + in.x0 + in.x1 - BK_PAGE_WIDTH);
    room.margins = { std::max(0.0f, m.x0 - in.x0), std::max(0.0f, m.y0 - in.y0),
        std::max(0.0f, m.x1 - in.x1) + beyondPaper, std::max(0.0f, m.y1 - in.y1) };
    const FrameRectF close = BkScrollCloseRoom(width + in.x0 + in.x1, height + in.y0 + in.y1);
    room.close = { close.x0 - in.x0, close.y0 - in.y0, close.x1 - in.x0, close.y1 - in.y0 };
    return room;
}

// The scroll's arts are in the set the window loads for it (BkArtLoad).
void BkPaintScrollArt (FrameId frame, const FrameRectF & rect, unsigned art, const FrameRectF & region) {
    const BkArtFile & file = BkArtGet(art);
    const float w = (float)file.width, h = (float)file.height;
    BkPaintArt(frame, rect, art, { region.x0 / w, region.y0 / h },
        { (region.x1 - region.x0) / w, (region.y1 - region.y0) / h });
}

//===========================================================================
// The scroll's page view: the page's shown title, a separator and the page's text,
// with the take-out button (child 0) centred at its foot
//===========================================================================
namespace {

const uint32_t PAGE_CHILD_RULE  = 1;
const uint32_t PAGE_CHILD_TEXT  = 2;
const uint32_t PAGE_CHILD_TITLE = 4;
const uint32_t PAGE_NOTIFY_TAKE = 9;
const uint32_t TEXT_TAKE_OUT    = 69950;
const unsigned TITLE_STYLE      = 13;
const unsigned TEXT_STYLE       = 12;      // the page text view's, for the layout
// The title's ink: its default colour is for dark panels.
const uint32_t SCROLL_INK       = 0xFF3C2C1C;
const uint32_t RULE_COLOR       = 0x803C2C1C;
const FrameSizeF TAKE_SIZE      = { 140, 28 };

// A thin line across its frame.
class CBkRule : public UiCtlInstance {
public:
    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (render.layers & 1)
            FrameContentAddColor({ m_frameId, render.frame, 0, RULE_COLOR, 0, nullptr });
    }
};

uint32_t BkRuleProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBkRule>(hdr, data, result);
}

class CBkScrollPage : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        const CtlBtnCreateParam take = { TextFromId(TEXT_TAKE_OUT) };
        FrameCreate(m_frameId, UI_CTLBTN_STYLE_FRAMED, SCROLL_PAGE_CHILD_TAKE, UiCtlBtnProc, (void *)&take, nullptr);
        FrameCreate(m_frameId, 0, PAGE_CHILD_RULE, BkRuleProc, nullptr, nullptr);
        // The book's own text view: it scrolls a long text and hides itself without one.
        FrameCreate(m_frameId, FRAME_STYLE_HIDDEN, PAGE_CHILD_TEXT, BkPageTextProc, nullptr, nullptr);
        const CtlTextCreateParam none = { nullptr };
        const FrameId title = FrameCreate(m_frameId, 0, PAGE_CHILD_TITLE, CtlTextProc, (void *)&none, nullptr);
        FrameSetTextStyle(title, TITLE_STYLE);
        FrameSendMsg(title, CTLTEXT_MSG_COLOR, (void *)&SCROLL_INK, nullptr);
        FrameShow(title, false);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case BK_SCROLL_PAGE_MSG_SHOW:
                Show((uint32_t)(uintptr_t)data);
                return 0;
            case BK_SCROLL_PAGE_MSG_ENABLE:
                FrameEnable(FrameGetChild(m_frameId, SCROLL_PAGE_CHILD_TAKE), data != nullptr);
                return 0;
            case BK_SCROLL_PAGE_MSG_PROBE:
                if (result) {
                    BkScrollPageProbe & probe = *(BkScrollPageProbe *)result;
                    probe.page = m_page;
                    probe.titleShown = FrameIsShown(FrameGetChild(m_frameId, PAGE_CHILD_TITLE));
                    probe.textShown = FrameIsShown(FrameGetChild(m_frameId, PAGE_CHILD_TEXT));
                    probe.takeEnabled = FrameIsEnabled(FrameGetChild(m_frameId, SCROLL_PAGE_CHILD_TAKE));
                }
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == SCROLL_PAGE_CHILD_TAKE && notify.notifyId == CTLBTN_NOTIFY_CLICKED
            && FrameIsEnabled(notify.childId))
            FrameNotifyParent(m_frameId, PAGE_NOTIFY_TAKE, m_page, 0);
    }
    // From the top down: the title beside the close button, the separator and the text
    // under it, the button at the foot. The close button keeps its place on the scroll,
    // so the texts keep clear of it rather than it of them.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const BkScrollTextRoom room = BkScrollTextRoomFor(m_frameId, layout.width, layout.height);
        const FrameRectF & m = room.margins;
        const FrameRectF & close = room.close;
        const float titleHeight = FrameGetStyleTextHeight(TITLE_STYLE);
        const float line = FrameGetStyleTextHeight(TEXT_STYLE);
        const float width = std::max(0.0f, layout.width - m.x0 - m.x1);
        const float titleTop = layout.height - m.y1;
        FrameSetRect(FrameGetChild(m_frameId, PAGE_CHILD_TITLE), { m.x0, titleTop - titleHeight },
            { std::clamp(close.x0 - m.x0, 0.0f, width), titleHeight });
        const float ruleY = std::min(titleTop - titleHeight, close.y0) - 4;
        FrameSetRect(FrameGetChild(m_frameId, PAGE_CHILD_RULE), { m.x0, ruleY }, { width, 1 });
        const float buttonY = m.y0;
        FrameSetRect(FrameGetChild(m_frameId, SCROLL_PAGE_CHILD_TAKE), { m.x0 + (width - TAKE_SIZE.w) / 2, buttonY },
            TAKE_SIZE);
        // Half a text line under the separator, down to the button.
        const float textTop = ruleY - line / 2;
        const float textBottom = buttonY + TAKE_SIZE.h + 4;
        FrameSetRect(FrameGetChild(m_frameId, PAGE_CHILD_TEXT), { m.x0, textBottom },
            { width, std::max(0.0f, textTop - textBottom) });
    }

private:
    void Show (uint32_t page) {
        // The page is whole by now: its background (a class below this one) draws the
        // scroll's paper and keeps its margins.
        FrameSendMsg(m_frameId, BK_PAGE_MSG_HALF, (void *)(uintptr_t)BK_HALF_RIGHT, nullptr);
        m_page = page;
        BkPageInfo info;
        const bool known = BkPageInfoGet(page, &info);
        const wchar_t * title = known ? BkPageShownTitle(info) : nullptr;
        const FrameId titleFrame = FrameGetChild(m_frameId, PAGE_CHILD_TITLE);
        if (title)
            CtlTextSetCodedText(titleFrame, title);
        FrameShow(titleFrame, title != nullptr);
        FrameSendMsg(FrameGetChild(m_frameId, PAGE_CHILD_TEXT), BK_PAGE_TEXT_MSG_SHOW, (void *)(uintptr_t)page, nullptr);
    }

    uint32_t m_page = 0;
};

} // namespace

//===========================================================================
// The scroll frame
//===========================================================================
namespace {

const uint32_t CHILD_CLOSE    = 0;
const uint32_t CHILD_MODEL    = 1;
const uint32_t CHILD_CONTENTS = 2;
const uint32_t CHILD_PAGE     = 3;
const uint32_t CHILD_END      = 4;
const uint32_t TOC_FIRST      = 1;
const uint32_t TOC_END        = 9;
const uint32_t CONTENTS_NOTIFY_PUT    = 6;
const uint32_t CONTENTS_NOTIFY_CHOOSE = 7;
const uint32_t CONTENTS_NOTIFY_FORGET = 10;
const uint32_t DROP_ACCEPTED          = 3;
const float    FADE_SECONDS           = 0.5f;
const FrameSizeF SCROLL_SIZE          = { 512, 490 };
const uint32_t MODEL_FILE             = 274470;
const uint32_t MODEL_ROLL_ANIMATION   = 810560450;
const uint32_t MODEL_ROLL_FLAGS       = 4;
const int      MODEL_LAYER            = 3;
const float    MODEL_EYE_DISTANCE     = 230;     // on the side the light falls on
const CtlModel3dLight MODEL_LIGHT     = { { 255, 255, 255 }, 0.1f, { 1, -1, -1 }, { 255, 255, 255 }, 0.75f };
const FrameSizeF END_ART              = { 128, 450 };

// The scroll's boxes around its contents and page view (BkBoxProc), narrowed and shifted
// while it unrolls, also pass the contents' question for the dropped item up to the scroll.
uint32_t BkScrollBoxProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == BK_SCROLL_MSG_DROPPED)
        return FrameSendMsg(FrameGetParent(hdr.frameId), hdr.msgId, data, result);
    return BkBoxProc(hdr, data, result);
}

// The end piece: the part of art 1's top 128 x 450 that the unrolling shows.
class CBkScrollEnd : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == FRAME_MSG_EX && data) {
            m_shown = *(const FrameRectF *)data;
            FrameInvalidateContent(m_frameId);
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (render.layers & 1)
            BkPaintScrollArt(m_frameId, render.frame, BK_ART_SCROLL_END, m_shown);
    }

private:
    FrameRectF m_shown = { 0, 0, END_ART.w, END_ART.h };
};

uint32_t BkScrollEndProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBkScrollEnd>(hdr, data, result);
}

class CBkScroll : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        FrameCreate(m_frameId, BK_BUTTON_STYLE_CLOSE, CHILD_CLOSE, BkButtonProc, nullptr, nullptr);
        const FrameId model = FrameCreate(m_frameId, FRAME_STYLE_CLIP_CHILDREN, CHILD_MODEL, CtlModel3dProc, nullptr,
            nullptr);
        FrameSetLayer(model, MODEL_LAYER);
        FrameSetMouseFlags(model, 0, FRAME_MOUSE_ALL);
        CtlModel3dSetLight(model, MODEL_LIGHT);
        // From far enough that the roll, standing along z, fills the height.
        CtlModel3dSetEye(model, 0, MODEL_EYE_DISTANCE, 0);
        CtlModel3dSetTarget(model, 0, 0, 0);
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(MODEL_FILE, path);
        CtlModel3dSetModel(model, path);
        for (uint32_t code : { CHILD_CONTENTS, CHILD_PAGE }) {
            const FrameId box = FrameCreate(m_frameId, FRAME_STYLE_CLIP_CHILDREN, code, BkScrollBoxProc, nullptr, nullptr);
            FrameCreate(box, 0, BK_BOX_INSIDE, code == CHILD_CONTENTS ? BkScrollContentsProc : BkScrollPageProc, nullptr,
                nullptr);
            FrameShow(box, false);
        }
        FrameCreate(m_frameId, 0, CHILD_END, BkScrollEndProc, nullptr, nullptr);
        FrameSetDragTarget(m_frameId, true);
        FrameFade(m_frameId, 0, 1, FADE_SECONDS, 0);
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_BAG_LEFT);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case BK_BOOK_MSG_OPEN: {
                // The window keeps this frame for the next scroll it opens: nothing of
                // the last one's roll or dropped item carries over.
                m_roll = CBkScrollRoll();
                m_dropped = 0;
                Enable(true);
                const uint32_t page = BkHighestPresentPage(BkContextGet());
                if (page)
                    ShowPage(page);
                else
                    ShowContents();
                return 0;
            }
            case BK_BOOK_MSG_RELOAD:
            case BK_BOOK_MSG_REFRESH:
                // A page's title and text may have come with the update: read them again.
                if (m_roll.RolledUp())
                    return 0;
                if (m_shows == BK_SCROLL_SHOW_CONTENTS)
                    ShowContents();
                else if (m_shows == BK_SCROLL_SHOW_PAGE)
                    ShowPage(m_page);
                return 0;
            case UI_MSG_ITEM_BAG_LEFT: {
                const uint32_t * words = (const uint32_t *)data;
                if (words && m_dropped && words[1] == m_dropped) {
                    m_dropped = 0;
                    if (!m_roll.RolledUp() && m_shows == BK_SCROLL_SHOW_CONTENTS)
                        ShowContents();
                }
                return 0;
            }
            case FRAME_MSG_TICK:
                if (data)
                    Tick(((const float *)data)[1]);
                return 0;
            case BK_SCROLL_MSG_DROPPED:
                if (result)
                    *(uint32_t *)result = m_dropped;
                return 0;
            case FRAME_MSG_DROP_QUERY:
            case FRAME_MSG_DROP:
                if (data)
                    Drop(*(const FrameDragMsg *)data, hdr.msgId == FRAME_MSG_DROP);
                return 0;
#ifdef VD_TEST_BUILD
            case BK_BOOK_MSG_PROBE:
                if (result) {
                    BookProbe & probe = *(BookProbe *)result;
                    probe.scrollShows = m_shows;
                    probe.scrollPage = m_page;
                    probe.scrollValue = m_roll.Value();
                    probe.scrollRolledUp = m_roll.RolledUp();
                }
                return 0;
#endif
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnMeasure (void * data) override {
        BkMeasureAnswer(data, SCROLL_SIZE);
    }
    void OnLayout (void *) override {
        Place();
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        switch (notify.childCode) {
            case CHILD_CLOSE:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, BK_NOTIFY_CLOSE, 0, 0);
                return;
            case CHILD_CONTENTS:
                if (notify.notifyId == CONTENTS_NOTIFY_PUT || notify.notifyId == CONTENTS_NOTIFY_CHOOSE)
                    Put((uint32_t)notify.value1);
                else if (notify.notifyId == CONTENTS_NOTIFY_FORGET)
                    m_dropped = 0;
                return;
            case CHILD_PAGE:
                if (notify.notifyId == PAGE_NOTIFY_TAKE && m_shows == BK_SCROLL_SHOW_PAGE && !m_roll.RolledUp())
                    Take();
                return;
            default:
                return;
        }
    }

private:
    // A page chosen from the contents goes in; the scroll shows it once the mask has it.
    // The window may close (and free this frame) while it hears of a put or a take, so
    // the notification comes last.
    void Put (uint32_t page) {
        if (m_roll.RolledUp() || page == 0 || page >= BkContextGet().pageCount)
            return;
        RollUp(page);
        m_page = page;
        FrameNotifyParent(m_frameId, BK_NOTIFY_PUT, page, 0);
    }
    void Take () {
        const uint32_t page = m_page;
        RollUp(0);
        m_page = 0;
        FrameNotifyParent(m_frameId, BK_NOTIFY_TAKE, page, 0);
    }
    void RollUp (uint32_t wantPage) {
        m_roll.RollUp(wantPage);
        CtlModel3dPlaySequence(FrameGetChild(m_frameId, CHILD_MODEL), MODEL_ROLL_ANIMATION, MODEL_ROLL_FLAGS);
        Enable(false);
    }
    // The contents and the take-out button answer only while the scroll lies unrolled.
    void Enable (bool enable) {
        FrameEnable(FrameGetChild(m_frameId, CHILD_CONTENTS), enable);
        FrameSendMsg(FrameGetChild(m_frameId, CHILD_PAGE), BK_SCROLL_PAGE_MSG_ENABLE, (void *)(uintptr_t)enable,
            nullptr);
    }
    void Tick (float dt) {
        const EBkScrollShow show = m_roll.Tick(dt, BkContextGet().pageMask);
        if (show == BK_SCROLL_SHOW_PAGE) {
            const BkContext & ctx = BkContextGet();
            ShowPage(m_page && BkPagePresent(ctx, m_page) ? m_page : BkHighestPresentPage(ctx));
        }
        else if (show == BK_SCROLL_SHOW_CONTENTS) {
            ShowContents();
        }
        if (show != BK_SCROLL_SHOW_NOTHING)
            Enable(true);
        Place();
#if defined(VD_TEST_BUILD)
        // A run driven from outside takes the scroll's picture once it lies unrolled.
        const bool open = !m_roll.RolledUp() && m_roll.Value() >= SETTLED_VALUE;
        if (open && !m_settled)
            UiTraceEvent("scroll-settled");
        m_settled = open;
#endif
    }
    void ShowContents () {
        m_shows = BK_SCROLL_SHOW_CONTENTS;
        m_page = 0;
        FrameShow(FrameGetChild(m_frameId, CHILD_PAGE), false);
        const FrameId contents = FrameGetChild(m_frameId, CHILD_CONTENTS);
        const BkRangeMsg range = { TOC_FIRST, TOC_END, 0 };
        FrameSendMsg(contents, BK_CONTENTS_MSG_FILL, (void *)&range, nullptr);
        FrameShow(contents, true);
    }
    void ShowPage (uint32_t page) {
        m_shows = BK_SCROLL_SHOW_PAGE;
        m_page = page;
        FrameShow(FrameGetChild(m_frameId, CHILD_CONTENTS), false);
        const FrameId view = FrameGetChild(m_frameId, CHILD_PAGE);
        FrameSendMsg(view, BK_SCROLL_PAGE_MSG_SHOW, (void *)(uintptr_t)page, nullptr);
        FrameShow(view, true);
    }
    // While the book has no page yet, a page item of this book for an absent page is
    // taken (hovering with the item already dropped is not).
    void Drop (const FrameDragMsg & drag, bool drop) {
        const BkContext & ctx = BkContextGet();
        const uint32_t item = drag.value == GM_DRAG_KIND_ITEM && drag.data ? *(const uint32_t *)drag.data : 0;
        const uint32_t page = item ? BkPageOfItem(ctx, item) : 0;
        const bool fits = page && ctx.pageMask == 0 && !BkPagePresent(ctx, page) && !m_roll.RolledUp();
        if (drag.answer)
            *(uint32_t *)drag.answer = fits && (drop || item != m_dropped) ? DROP_ACCEPTED : 0;
        if (drop && fits) {
            m_dropped = item;
            ShowContents();
        }
    }
    void Place () {
        FrameSizeF size = { 0, 0 };
        FrameGetSize(m_frameId, &size);
        const BkScrollLayout layout = BkScrollPlace(size.w, size.h, m_roll.Value());
        const FrameId end = FrameGetChild(m_frameId, CHILD_END);
        FrameShow(end, layout.endShown);
        FrameSetRect(end, { layout.endX, BK_SCROLL_MARGIN_Y }, { layout.endWidth, layout.height });
        // The picture's units are the end piece's full quarter; its texels are the art's.
        const float texels = layout.endX > 0 ? END_ART.w / layout.endX : 0;
        const FrameRectF shown = { layout.endShift * texels, 0,
            std::min(END_ART.w, (layout.endShift + layout.endWidth) * texels), END_ART.h };
        FrameSendMsg(end, FRAME_MSG_EX, (void *)&shown, nullptr);
        const float fullWidth = 0.75f * size.w;
        for (uint32_t code : { CHILD_CONTENTS, CHILD_PAGE }) {
            const FrameId box = FrameGetChild(m_frameId, code);
            FrameSetRect(box, { layout.contentX, BK_SCROLL_MARGIN_Y }, { layout.contentWidth, layout.height });
            FrameSetRect(FrameGetChild(box, BK_BOX_INSIDE), { 0, 0 }, { fullWidth, layout.height });
            FrameSetScrollOffset(box, { -layout.contentShift, 0 });
        }
        FrameSetRect(FrameGetChild(m_frameId, CHILD_CLOSE), { layout.closeX, layout.closeY },
            { BK_SCROLL_CLOSE_W, BK_SCROLL_CLOSE_H });
        // The rolled scroll turns about the end piece's edge.
        FrameSetRect(FrameGetChild(m_frameId, CHILD_MODEL), { 0, 0 }, { size.w / 2, size.h });
    }

    CBkScrollRoll m_roll;
#if defined(VD_TEST_BUILD)
    static constexpr float SETTLED_VALUE = 0.995f;
    bool          m_settled = false;
#endif
    uint32_t      m_shows = BK_SCROLL_SHOW_NOTHING;
    uint32_t      m_page = 0;
    uint32_t      m_dropped = 0;
};

} // namespace

uint32_t BkScrollPageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBkScrollPage, UiCtlBasePre<BkPageBackgroundProc>>(hdr, data, result);
}

uint32_t BkScrollProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBkScroll>(hdr, data, result);
}
