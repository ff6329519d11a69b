// The scroll: rolled up while a page goes in or comes out, unrolled again on the page
// mask the item client then holds (bklocal.h).
#include "vd/ui/game/book/bklocal.h"
#include <algorithm>
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "vd/item/itemcli.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/gmagentdoll.h"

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
const uint32_t PAGE_NOTIFY_TAKE       = 9;
const uint32_t DROP_ACCEPTED          = 3;
const float    FADE_SECONDS           = 0.5f;
const FrameSizeF SCROLL_SIZE          = { 512, 490 };

uint32_t BkScrollPartProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}

class CBkScroll : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        FrameCreate(m_frameId, 0, CHILD_CLOSE, CtlBtnProc, nullptr, nullptr);
        FrameCreate(m_frameId, 0, CHILD_MODEL, BkScrollPartProc, nullptr, nullptr);
        FrameShow(FrameCreate(m_frameId, 0, CHILD_CONTENTS, BkScrollContentsProc, nullptr, nullptr), false);
        FrameShow(FrameCreate(m_frameId, 0, CHILD_PAGE, BkScrollPageProc, nullptr, nullptr), false);
        FrameCreate(m_frameId, 0, CHILD_END, BkScrollPartProc, nullptr, nullptr);
        FrameFade(m_frameId, 0, 1, FADE_SECONDS, 0);
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_BAG_LEFT);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case BK_BOOK_MSG_OPEN: {
                const uint32_t page = BkHighestPresentPage(BkContextGet());
                if (page)
                    ShowPage(page);
                else
                    ShowContents();
                return 0;
            }
            case BK_BOOK_MSG_RELOAD:
            case BK_BOOK_MSG_REFRESH:
                if (!m_roll.RolledUp() && m_shows == BK_SCROLL_SHOW_CONTENTS)
                    ShowContents();
                return 0;
            case UI_MSG_ITEM_BAG_LEFT: {
                const uint32_t * words = (const uint32_t *)data;
                if (words && m_dropped && words[1] == m_dropped) {
                    m_dropped = 0;
                    if (!m_roll.RolledUp())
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
    void Put (uint32_t page) {
        if (m_roll.RolledUp() || page == 0 || page >= BkContextGet().pageCount)
            return;
        RollUp(page);
        FrameNotifyParent(m_frameId, BK_NOTIFY_PUT, page, 0);
        m_page = page;
    }
    void Take () {
        RollUp(0);
        FrameNotifyParent(m_frameId, BK_NOTIFY_TAKE, m_page, 0);
        m_page = 0;
    }
    void RollUp (uint32_t wantPage) {
        m_roll.RollUp(wantPage);
        FrameEnable(FrameGetChild(m_frameId, CHILD_CONTENTS), false);
        FrameSendMsg(FrameGetChild(m_frameId, CHILD_PAGE), BK_SCROLL_PAGE_MSG_ENABLE, (void *)0, nullptr);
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
        if (show != BK_SCROLL_SHOW_NOTHING) {
            FrameEnable(FrameGetChild(m_frameId, CHILD_CONTENTS), true);
            FrameSendMsg(FrameGetChild(m_frameId, CHILD_PAGE), BK_SCROLL_PAGE_MSG_ENABLE, (void *)1, nullptr);
        }
        Place();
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
    // The end piece and the content follow the unroll value.
    void Place () {
        FrameSizeF size = { 0, 0 };
        FrameGetSize(m_frameId, &size);
        const float u = m_roll.Value();
        const float t = std::max(0.0f, (u - 0.75f) * 4);
        const float quarter = size.w / 4;
        const FrameId end = FrameGetChild(m_frameId, CHILD_END);
        FrameShow(end, t >= 0.1f);
        const float endWidth = quarter * t;
        FrameSetRect(end, { quarter, 20 }, { endWidth, std::max(0.0f, size.h - 40) });
        const float open = std::min(1.0f, u * 4 / 3);
        const float x = quarter + endWidth - 0.5f;
        const float width = 0.75f * size.w * open;
        for (uint32_t code : { CHILD_CONTENTS, CHILD_PAGE }) {
            const FrameId frame = FrameGetChild(m_frameId, code);
            FrameSetRect(frame, { x, 20 }, { width, std::max(0.0f, size.h - 40) });
            FrameSetScrollOffset(frame, { 0.75f * size.w * (1 - open), 0 });
        }
        FrameSetRect(FrameGetChild(m_frameId, CHILD_CLOSE), { x + width - 139, 400 }, { 64, 36 });
    }

    CBkScrollRoll m_roll;
    uint32_t      m_shows = BK_SCROLL_SHOW_NOTHING;
    uint32_t      m_page = 0;
    uint32_t      m_dropped = 0;
};

} // namespace

//===========================================================================
// The scroll's contents: the pages the dropped page item fits, one button each
//===========================================================================
namespace {

const uint32_t CONTENTS_CHILD_ENTRY = 10;   // + the entry's index

class CBkScrollContents : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case BK_CONTENTS_MSG_FILL:
                if (data)
                    Fill(*(const BkRangeMsg *)data);
                return 0;
            case BK_CONTENTS_MSG_COUNT:
                if (result)
                    *(uint32_t *)result = m_count;
                return 0;
            case BK_CONTENTS_MSG_PAGES:
                if (result)
                    for (unsigned i = 0; i < m_count; ++i)
                        ((uint32_t *)result)[i] = m_pages[i];
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        const uint32_t index = notify.childCode - CONTENTS_CHILD_ENTRY;
        if (notify.notifyId == CTLBTN_NOTIFY_CLICKED && notify.childCode >= CONTENTS_CHILD_ENTRY && index < m_count)
            FrameNotifyParent(m_frameId, CONTENTS_NOTIFY_PUT, m_pages[index], 0);
    }

private:
    void Fill (const BkRangeMsg & range) {
        if (range.first >= range.end) {
            LogMsg(2, "Book: contents range %u..%u is empty; ignored", range.first, range.end);
            return;
        }
        uint32_t dropped = 0;
        FrameSendMsg(FrameGetParent(m_frameId), BK_SCROLL_MSG_DROPPED, nullptr, &dropped);
        for (unsigned i = 0; i < m_count; ++i)
            FrameDestroy(FrameGetChild(m_frameId, CONTENTS_CHILD_ENTRY + i));
        const BkContext & ctx = BkContextGet();
        m_count = BkScrollContentsPages(ctx, dropped, range.first, range.end, m_pages);
        for (unsigned i = 0; i < m_count; ++i) {
            const FrameId entry = FrameCreate(m_frameId, 0, CONTENTS_CHILD_ENTRY + i, CtlBtnProc, nullptr, nullptr);
            FrameEnable(entry, BkContentsEntryButton(ctx, m_pages[i], true).enabled);
        }
    }

    uint32_t m_pages[BOOK_PAGES_MAX] = {};
    unsigned m_count = 0;
};

} // namespace

//===========================================================================
// The scroll's page view: the page with the take-out button (child 0) at its foot
//===========================================================================
namespace {

class CBkScrollPage : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        FrameCreate(m_frameId, 0, SCROLL_PAGE_CHILD_TAKE, CtlBtnProc, nullptr, nullptr);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case BK_SCROLL_PAGE_MSG_SHOW:
                m_page = (uint32_t)(uintptr_t)data;
                return 0;
            case BK_SCROLL_PAGE_MSG_ENABLE:
                FrameEnable(FrameGetChild(m_frameId, SCROLL_PAGE_CHILD_TAKE), data != nullptr);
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

private:
    uint32_t m_page = 0;
};

} // namespace

uint32_t BkScrollPageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBkScrollPage>(hdr, data, result);
}

uint32_t BkScrollContentsProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBkScrollContents>(hdr, data, result);
}

uint32_t BkScrollProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBkScroll>(hdr, data, result);
}
