// What an album's sheet spreads hold: the two contents pages, and a page's picture view
// (left) and text view (right) (bklocal.h).
#include "vd/ui/game/book/bklocal.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictlinstance.h"

BkRangeMsg BkAlbumContentsRange (uint32_t pageCount, uint32_t side) {
    // Pages 1 to 9 on the left, 10 to 18 on the right; a side past the book is empty.
    if (side == 0)
        return { std::min(1u, pageCount), std::min(10u, pageCount), 0 };
    return { std::min(10u, pageCount), std::min(19u, pageCount), 1 };
}

BkPageViewState BkPageViewStateFor (const BkContext & ctx, uint32_t page, bool outpost) {
    BkPageViewState state = {};
    if (page == 0 || page >= ctx.pageCount || ctx.book >= ITEM_BOOKS)
        return state;
    const ConstItemBookPage & def = ConstItemGetBook(ctx.book).first[page - 1];
    state.present = BkPagePresent(ctx, page);
    state.picture = state.present && def.fileId != 0;
    state.takeOut = state.present && (def.value & BOOK_PAGE_TAKEABLE);
    state.extraShown = (ctx.flags & BOOK_FLAG_EXTRA_BUTTON) != 0;
    state.extraEnabled = state.extraShown && outpost;
    state.putIn = !state.present && BkPageFillItem(ctx, page) != 0;
    return state;
}

namespace {

const uint32_t ENTRY_BUTTON_FIRST = 10;     // + the entry's index
const uint32_t ENTRY_TITLE_FIRST  = 50;
const uint32_t ENTRY_NUMBER_FIRST = 90;
const uint32_t CONTENTS_HEADING   = 4;
const uint32_t TEXT_CONTENTS      = 71972;
const uint32_t TEXT_NUMBER        = 4;
const uint32_t TITLE_COLOR        = 0xFF054B50;
const uint32_t TITLE_HOVER_COLOR  = 0xFF09828B;
// The heading's and the page numbers' ink: the texts' default colour is for dark panels.
const uint32_t INK_COLOR          = 0xFF3C2C1C;
const unsigned HEADING_STYLE      = 13;
const unsigned ENTRY_STYLE        = 12;
const float    ENTRY_BUTTON_SIDE  = 22;
const float    ENTRY_ROW          = 30;
const float    ENTRY_NUMBER_WIDTH = 28;     // "18" and the 4 units the number keeps clear
const float    HEADING_GAP        = 12;
// A half's margins {left, bottom, right, top}: the left half's binding is on its right.
const FrameRectF LEFT_MARGINS     = { 20, 12, 8, 24 };
const FrameRectF RIGHT_MARGINS    = { 8, 20, 20, 24 };
const uint32_t CONTENTS_PUT       = 6;
const uint32_t CONTENTS_TURN      = 7;
const uint32_t VIEW_PUT           = 6;
const uint32_t VIEW_EXTRA         = 7;
const uint32_t VIEW_TAKE          = 8;
const uint32_t PICTURE_TAKE       = 0;
const uint32_t PICTURE_EXTRA      = 1;
const uint32_t TEXT_PUT           = 0;

//===========================================================================
// Contents page: one entry (a button and a title) per page of its range; an empty
// side shows the book's picture and title instead.
//===========================================================================
// A half of a spread: message 72 fills it, 80 answers its probe.
class CBkHalf : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        static_assert(BK_CONTENTS_MSG_FILL == BK_VIEW_MSG_SHOW, "one fill message for every half");
        if (hdr.msgId == BK_VIEW_MSG_SHOW) {
            OnFill(data);
            return 0;
        }
        if (hdr.msgId == BK_VIEW_MSG_PROBE) {
            if (result)
                *(BkViewProbe *)result = m_probe;
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

    void OnPaint (void * data) override {
        BkPaintPageArt(m_frameId, *(const FrameRenderMsg *)data, Art());
    }

protected:
    virtual void OnFill (void * data) = 0;
    virtual unsigned Art () const = 0;
    BkViewProbe m_probe = {};
};

class CBkContentsPage : public CBkHalf {
public:
    void OnCreate (void *) override {
        const CtlTextCreateParam heading = { TextFromId(TEXT_CONTENTS) };
        const FrameId text = FrameCreate(m_frameId, 0, CONTENTS_HEADING, CtlTextProc, (void *)&heading, nullptr);
        FrameSetTextStyle(text, HEADING_STYLE);
        FrameSendMsg(text, CTLTEXT_MSG_COLOR, (void *)&INK_COLOR, nullptr);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        const uint32_t code = notify.childCode;
        if (notify.notifyId == CTLBTN_NOTIFY_CLICKED && code >= ENTRY_BUTTON_FIRST
            && code < ENTRY_BUTTON_FIRST + m_probe.entries)
            FrameNotifyParent(m_frameId, CONTENTS_PUT, m_first + code - ENTRY_BUTTON_FIRST, 0);
        else if (notify.notifyId == CTL_TEXTBTN_NOTIFY_CLICKED && code >= ENTRY_TITLE_FIRST
            && code < ENTRY_TITLE_FIRST + m_probe.entries)
            FrameNotifyParent(m_frameId, CONTENTS_TURN, m_first + code - ENTRY_TITLE_FIRST, 0);
    }
    // The heading under the top margin, then a row per entry: the button at the left,
    // the title beside it, the page number at the right edge. Heights come from the text
    // styles, not from measuring: a text still being decoded measures nothing.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const FrameRectF & m = m_side ? RIGHT_MARGINS : LEFT_MARGINS;
        const float width = BK_PAGE_WIDTH - m.x0 - m.x1;
        const float headingHeight = FrameGetStyleTextHeight(HEADING_STYLE);
        const float line = FrameGetStyleTextHeight(ENTRY_STYLE);
        float top = layout.height - m.y1 - headingHeight;
        FrameSetRect(FrameGetChild(m_frameId, CONTENTS_HEADING), { m.x0, top }, { width, headingHeight });
        top -= HEADING_GAP;
        const float titleX = m.x0 + ENTRY_BUTTON_SIDE + 2;
        const float titleWidth = width - ENTRY_BUTTON_SIDE - 2 - ENTRY_NUMBER_WIDTH;
        for (uint32_t i = 0; i < m_probe.entries; ++i) {
            const float y = top - (i + 1) * ENTRY_ROW;
            FrameSetRect(FrameGetChild(m_frameId, ENTRY_BUTTON_FIRST + i),
                { m.x0, y + (ENTRY_ROW - ENTRY_BUTTON_SIDE) / 2 }, { ENTRY_BUTTON_SIDE, ENTRY_BUTTON_SIDE });
            FrameSetRect(FrameGetChild(m_frameId, ENTRY_NUMBER_FIRST + i),
                { m.x0 + width - ENTRY_NUMBER_WIDTH + 4, y + (ENTRY_ROW - line) / 2 }, { ENTRY_NUMBER_WIDTH - 4, line });
            FrameSetRect(FrameGetChild(m_frameId, ENTRY_TITLE_FIRST + i), { titleX, y + (ENTRY_ROW - line) / 2 },
                { titleWidth, line });
        }
    }

private:
    unsigned Art () const override { return m_side ? BK_ART_RIGHT : BK_ART_LEFT; }
    void OnFill (void * data) override {
        if (data)
            Fill(*(const BkRangeMsg *)data);
    }
    void Fill (const BkRangeMsg & range) {
        for (uint32_t i = 0; i < m_probe.entries; ++i) {
            FrameDestroy(FrameGetChild(m_frameId, ENTRY_BUTTON_FIRST + i));
            FrameDestroy(FrameGetChild(m_frameId, ENTRY_TITLE_FIRST + i));
            FrameDestroy(FrameGetChild(m_frameId, ENTRY_NUMBER_FIRST + i));
        }
        const BkContext & ctx = BkContextGet();
        m_first = range.first;
        m_side = range.side != 0;
        m_probe = {};
        // "Contents" until a fill names the book: then the book item's own name.
        if (const CodedString * name = ItemCliIsDetailKnown(ctx.bookItem)
                ? ItemCliGetName(ctx.bookItem, ITEM_NAME_CACHED, 0) : nullptr)
            CtlTextSetCodedText(FrameGetChild(m_frameId, CONTENTS_HEADING), name);
        if (range.first >= range.end) {
            m_probe.picture = ctx.fileId != 0;
            m_probe.title = ctx.titleText != BOOK_NO_TEXT;
            FrameInvalidateContent(m_frameId);
            return;
        }
        const uint32_t end = std::min(range.end, ENTRY_TITLE_FIRST - ENTRY_BUTTON_FIRST + range.first);
        for (uint32_t page = range.first; page < end; ++page) {
            const uint32_t index = page - range.first;
            const FrameId button = FrameCreate(m_frameId, 0, ENTRY_BUTTON_FIRST + index, CtlBtnProc, nullptr, nullptr);
            const bool enabled = BkContentsEntryButton(ctx, page, false).enabled;
            FrameEnable(button, enabled);
            if (enabled)
                m_probe.enabledMask |= 1u << index;
            BkPageInfo info;
            const wchar_t * shown = BkPageInfoGet(page, &info) ? BkPageShownTitle(info) : nullptr;
            const CodedString * coded = shown;
            const FrameId title = FrameCreate(m_frameId, 0, ENTRY_TITLE_FIRST + index, CtlTextBtnProc, (void *)&coded,
                nullptr);
            FrameSetTextStyle(title, ENTRY_STYLE);
            FrameSendMsg(title, CTL_TEXTBTN_MSG_LINK_COLOR, (void *)&TITLE_COLOR, nullptr);
            FrameSendMsg(title, CTL_TEXTBTN_MSG_HOVER_COLOR, (void *)&TITLE_HOVER_COLOR, nullptr);
            FrameShow(title, shown != nullptr);
            const CtlTextCreateParam number = { TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, page, 0) };
            const FrameId numberText = FrameCreate(m_frameId, 0, ENTRY_NUMBER_FIRST + index, CtlTextProc,
                (void *)&number, nullptr);
            FrameSetTextStyle(numberText, ENTRY_STYLE);
            FrameSendMsg(numberText, CTLTEXT_MSG_COLOR, (void *)&INK_COLOR, nullptr);
            ++m_probe.entries;
        }
        FrameInvalidateLayout(m_frameId);
    }

    uint32_t m_first = 0;
    bool     m_side = false;
};

//===========================================================================
// Page views: the picture half with its take-out and extra buttons, the text half
// with the put-in button of an absent page the player holds.
//===========================================================================
class CBkPageView : public CBkHalf {
public:
    explicit CBkPageView (bool picture) : m_pictureHalf(picture) {}
    void OnCreate (void *) override {
        for (uint32_t code : { PICTURE_TAKE, PICTURE_EXTRA })
            if (m_pictureHalf || code == TEXT_PUT)
                FrameShow(FrameCreate(m_frameId, 0, code, CtlBtnProc, nullptr, nullptr), false);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId != CTLBTN_NOTIFY_CLICKED)
            return;
        if (!m_pictureHalf)
            FrameNotifyParent(m_frameId, VIEW_PUT, m_page, 0);
        else if (notify.childCode == PICTURE_TAKE)
            FrameNotifyParent(m_frameId, VIEW_TAKE, m_page, 0);
        else if (notify.childCode == PICTURE_EXTRA)
            FrameNotifyParent(m_frameId, VIEW_EXTRA, m_page, 0);
    }

private:
    unsigned Art () const override {
        if (!m_pictureHalf)
            return BK_ART_RIGHT;
        return m_probe.state.picture ? BK_ART_LEFT : BK_ART_LEFT_BARE;
    }
    void OnFill (void * data) override {
        Show((uint32_t)(uintptr_t)data);
        FrameInvalidateContent(m_frameId);
    }
    void Show (uint32_t page) {
        m_page = page;
        const BkPageViewState state = BkPageViewStateFor(BkContextGet(), page,
            MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST);
        m_probe = {};
        m_probe.state = state;
        if (m_pictureHalf) {
            FrameShow(FrameGetChild(m_frameId, PICTURE_TAKE), state.takeOut);
            const FrameId extra = FrameGetChild(m_frameId, PICTURE_EXTRA);
            FrameShow(extra, state.extraShown);
            FrameEnable(extra, state.extraEnabled);
        }
        else {
            FrameShow(FrameGetChild(m_frameId, TEXT_PUT), state.putIn);
        }
    }

    bool     m_pictureHalf;
    uint32_t m_page = 0;
};

class CBkPictureView : public CBkPageView {
public:
    CBkPictureView () : CBkPageView(true) {}
};

class CBkTextView : public CBkPageView {
public:
    CBkTextView () : CBkPageView(false) {}
};

} // namespace

uint32_t BkContentsPageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBkContentsPage>(hdr, data, result);
}

uint32_t BkPictureViewProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBkPictureView>(hdr, data, result);
}

uint32_t BkTextViewProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBkTextView>(hdr, data, result);
}
