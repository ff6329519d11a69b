// The input method's candidate and reading windows, drawn by the game while the input
// method composes. What they show comes from the input method (or a replayed event
// log): counts and sizes are clamped to what the windows hold and to the record's bytes.
#include <algorithm>
#include "base/os/win32/osinput.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grdev.h"

namespace {

//===========================================================================
// Candidate window
//===========================================================================
const uint32_t CHILD_NEXT_PAGE       = 0;
const uint32_t CHILD_PREV_PAGE       = 1;
const uint32_t CHILD_CANDIDATE_FIRST = 2;
// Candidate items use codes 2 to 11. This is one past the last, so loops run while the code is
// below it, and an item's place on the page is its code less CHILD_CANDIDATE_FIRST.
const uint32_t CHILD_CANDIDATE_TERM  = 12;
const uint32_t CHILD_SCROLL          = 13;
const uint32_t CHILD_PAGE_TEXT       = 14;
// Twelve less two gives ten items, as many as CreateChildren makes. Checked clamps page sizes to
// this, so a page offset added to CHILD_CANDIDATE_FIRST stays within the items' codes.
const uint32_t PAGE_MAX = CHILD_CANDIDATE_TERM - CHILD_CANDIDATE_FIRST;

const uint32_t IME_CMD_CLOSE_CANDIDATES = 2;
const uint32_t IME_CMD_SELECT           = 3;
const uint32_t IME_CMD_SELECT_PAGE      = 4;

const uint32_t BACKGROUND = 0x80000000;

// What the window remembers between lists. Update rewrites it for each list, Notify uses it to
// turn a click or a scroll into a position in the whole list, and Layout and Measure read only the
// direction.
struct CtlImeCand {
    uint32_t pageStart = 0;
    // -1 means that no item is highlighted. Update compares it with the new value so that select
    // and deselect messages go out only on a change.
    int32_t  highlight = -1;    // child offset of the highlighted item
    bool     vertical = false;
    uint32_t pageSize = 0;      // of the last list, for scroll-bar paging
};

// Returns the state stored in the window's slot. It is valid only between FRAME_MSG_CREATED, which
// fills the slot, and FRAME_MSG_DESTROY, which empties it.
CtlImeCand * Cand (const FrameMsgHdr & hdr) {
    ASSERT(hdr.param && *hdr.param);
    return (CtlImeCand *)*hdr.param;
}

// Fills in defaults, then sends the record to the window itself so that a handler can change it in
// place. CtlImeCandProc ignores the message, so the defaults stand unless another proc answers.
// Sizes are asked for again on each update, layout and measure, but the child procs matter only in
// CreateChildren.
CtlImeCandMetrics CandMetrics (FrameId frameId) {
    CtlImeCandMetrics m = { CtlImeNextPageBtnProc, CtlImePrevPageBtnProc, CtlImeCandItemProc, CtlScrollProc,
        CtlTextProc, 2.0f, 0.0f, 6.0f, 16.0f, 60.0f, 24.0f };
    FrameSendMsg(frameId, CTL_IME_CAND_MSG_METRICS, &m, nullptr);
    return m;
}

// Creates all the children once. Later lists only show, hide, enable and refill them, so
// FrameGetChild can look them up by code at any time after this.
void CreateChildren (FrameId frameId) {
    const CtlImeCandMetrics m = CandMetrics(frameId);
    FrameCreate(frameId, 0x20000, CHILD_NEXT_PAGE, m.nextPageProc, nullptr, nullptr);
    FrameCreate(frameId, 0x20000, CHILD_PREV_PAGE, m.prevPageProc, nullptr, nullptr);
    for (uint32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM; ++code)
        FrameCreate(frameId, 0x4300, code, m.itemProc, nullptr, nullptr);
    FrameCreate(frameId, 0, CHILD_SCROLL, m.scrollProc, nullptr, nullptr);
    FrameCreate(frameId, 0x90000, CHILD_PAGE_TEXT, m.pageTextProc, nullptr, nullptr);
}

// Clamps what the window cannot hold; the input method or a replayed log is the source.
CtlImeCandList Checked (const CtlImeCandList & in) {
    CtlImeCandList list = in;
    // Both sizes are clamped apart: pageSize decides how many items are shown, currentPageSize how
    // many of them have text and can be chosen. A last page may have 10 of the first and 3 of the
    // second.
    if (list.pageSize > PAGE_MAX || list.currentPageSize > PAGE_MAX) {
        LogMsg(1, "Ime: candidate page of %u (%u shown) cut to %u", list.pageSize, list.currentPageSize, PAGE_MAX);
        list.pageSize = std::min(list.pageSize, PAGE_MAX);
        list.currentPageSize = std::min(list.currentPageSize, PAGE_MAX);
    }
    // A selection of -1 is valid and means none. The sign is tested before the cast, because -1 as
    // unsigned would compare as past any count.
    if (list.pageStart > list.count || list.selection < -1
            || (list.selection >= 0 && (uint32_t)list.selection >= list.count)) {
        LogMsg(1, "Ime: candidate positions %u and %d past the count %u", list.pageStart, list.selection, list.count);
        // A start equal to the count is allowed; it describes an empty page at the end of the
        // list.
        list.pageStart = std::min(list.pageStart, list.count);
        if (list.selection < -1 || (uint32_t)list.selection >= list.count)
            list.selection = -1;
    }
    // With no string pointer the byte count must be 0 as well, since Update uses the byte count
    // alone to decide whether it may read.
    if (!list.strings)
        list.bytes = 0;
    return list;
}

// Applies one list to the children and then to the remembered state. The old highlight and
// direction in cand are compared with the new ones first, so cand must not be overwritten before
// the end.
void Update (FrameId frameId, CtlImeCand * cand, const CtlImeCandList & in) {
    const CtlImeCandList list = Checked(in);
    const CtlImeCandMetrics m = CandMetrics(frameId);
    const float numberWidth = list.vertical ? m.numberWidthV : m.numberWidthH;
    // Without a selection the window only lists candidates: items are not selectable, the page
    // buttons and scroll bar are hidden, and the page text counts pages instead of candidates.
    const bool selecting = list.selection != -1;

    // The strings are read only within the record's bytes.
    const wchar_t * next = list.strings;
    // Characters still unread. The division drops an odd trailing byte, so a character cut in half
    // is not read.
    unsigned left = list.bytes / sizeof(wchar_t);
    // Visits all ten items, not just those in use, so that items left over from a longer page are
    // hidden and lose their text.
    for (uint32_t k = 0; k < PAGE_MAX; ++k) {
        const FrameId item = FrameGetChild(frameId, CHILD_CANDIDATE_FIRST + k);
        FrameShow(item, k < list.pageSize);
        FrameEnable(item, k < list.currentPageSize);
        FrameSendMsg(item, CTL_TEXTSEL_MSG_SET_SELECTABLE, (void *)(uintptr_t)selecting, nullptr);
        // Labels count up from labelBase. With a base of 1 the tenth item would be 10, which is
        // shown as 0, so the labels run 1 to 9 and then 0.
        const uint32_t number = list.labelBase + k;
        CtlTextSelectableSetNumber(item, number == 10 ? 0 : (int32_t)number, numberWidth);
        TArray<wchar_t> text;
        if (k < list.currentPageSize) {
            unsigned n = 0;
            // The strings lie one after another, each ended by a zero. The left test comes first,
            // so a last string without its zero ends at the record's end.
            while (n < left && next[n])
                ++n;
            text.Assign(next, n);
            text.Add(0);
            // Steps over the text and its zero, but not past the end. With "AB", zero, "C" and 4
            // characters left, the first item takes 2 and skips 3; the second takes 1 and skips
            // min(2, 1) = 1; later items get empty strings.
            next += std::min(n + 1, left);
            left -= std::min(n + 1, left);
        }
        // An item past the current page sends null, while an item on the page sends at least the
        // terminating zero.
        FrameSendMsg(item, CTL_TEXTSEL_MSG_SET_PLAIN_TEXT, text.Count() ? text.Ptr() : nullptr, nullptr);
    }

    const FrameId nextPage = FrameGetChild(frameId, CHILD_NEXT_PAGE);
    const FrameId prevPage = FrameGetChild(frameId, CHILD_PREV_PAGE);
    const FrameId scroll = FrameGetChild(frameId, CHILD_SCROLL);
    const FrameId pageText = FrameGetChild(frameId, CHILD_PAGE_TEXT);
    // The direction picks the way to page: buttons for a horizontal list, the scroll bar for a
    // vertical one. Layout and Measure take the visibility set here as their guide to what needs
    // room.
    FrameShow(nextPage, selecting && !list.vertical);
    FrameShow(prevPage, selecting && !list.vertical);
    FrameShow(scroll, selecting && list.vertical);
    FrameShow(pageText, !list.vertical);
    // More candidates follow if the page ends before the list does: start 10 with 5 shown of 23
    // gives 15 < 23, so the button is enabled.
    FrameEnable(nextPage, list.pageStart + list.currentPageSize < list.count);
    FrameEnable(prevPage, list.pageStart != 0);

    if (selecting && list.vertical) {
        // Positions run from 0 to count - 1. The max keeps an empty list from giving a range that
        // ends at -1.
        const CtlScrollRange range = { 0, std::max((int32_t)list.count - 1, 0) };
        FrameSendMsg(scroll, CTL_SCROLL_MSG_SET_RANGE, (void *)&range, nullptr);
        FrameSendMsg(scroll, CTL_SCROLL_MSG_SET_PAGE, (void *)(uintptr_t)list.pageSize, nullptr);
        // The position goes last, after the range and page it belongs to.
        FrameSendMsg(scroll, CTL_SCROLL_MSG_SET_POS, (void *)(uintptr_t)list.pageStart, nullptr);
    }
    if (!list.vertical) {
        wchar_t text[32];
        const uint32_t page = std::max(list.pageSize, 1u);     // an empty page counts as one
        // With a selection the text gives the candidate's place, so selection 12 of 23 reads
        // "13/23". Without one it gives pages, rounded up: start 10, page size 10 and count 23
        // read "2/3".
        if (selecting)
            StrPrintf(text, 32, L"%u/%u", (unsigned)list.selection + 1, list.count);
        else
            StrPrintf(text, 32, L"%u/%u", list.pageStart / page + 1, (list.count + page - 1) / page);
        CtlTextSetText(pageText, text);
    }

    // The selection counts from the start of the list and the highlight from the start of the
    // page: selection 12 on a page starting at 10 highlights item 2. A selection outside the shown
    // page leaves -1.
    int32_t highlight = -1;
    if (selecting && (uint32_t)list.selection >= list.pageStart
            && (uint32_t)list.selection < list.pageStart + list.currentPageSize)
        highlight = list.selection - (int32_t)list.pageStart;
    if (highlight != cand->highlight) {
        // The old item is deselected before the new one is selected, and -1 is skipped on both
        // sides because it would give a code below the first candidate.
        if (cand->highlight != -1)
            FrameSendMsg(FrameGetChild(frameId, CHILD_CANDIDATE_FIRST + cand->highlight), CTL_TEXTSEL_MSG_DESELECT,
                nullptr, nullptr);
        cand->highlight = highlight;
        if (highlight != -1)
            FrameSendMsg(FrameGetChild(frameId, CHILD_CANDIDATE_FIRST + highlight), CTL_TEXTSEL_MSG_SELECT,
                nullptr, nullptr);
    }
    // Compared before cand->vertical is replaced below. Layout and Measure stack or line up the
    // items by that flag, so a change of direction makes the present arrangement invalid.
    if (cand->vertical != (list.vertical != 0))
        FrameInvalidateLayout(frameId);
    cand->pageStart = list.pageStart;
    cand->vertical = list.vertical != 0;
    cand->pageSize = list.pageSize;
}

// Turns child notifications into input method commands or key presses. It does not change cand;
// the window's contents change when a list next reaches Update.
void Notify (FrameId frameId, CtlImeCand * cand, const FrameNotifyMsg & notify) {
    const uint32_t code = notify.childCode;
    if (code == CHILD_NEXT_PAGE || code == CHILD_PREV_PAGE) {
        if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
            code == CHILD_NEXT_PAGE ? OsInputPressPageDown() : OsInputPressPageUp();
    }
    else if (code >= CHILD_CANDIDATE_FIRST && code < CHILD_CANDIDATE_TERM) {
        if (notify.notifyId == CTL_TEXTSEL_NOTIFY_ACTIVATED) {
            // The command wants a position in the whole list, so the page's start is added: code 4
            // on a page starting at 10 selects 12. The selection is sent before the candidates are
            // closed.
            GrDeviceImeCommand(nullptr, IME_CMD_SELECT, 0, cand->pageStart + (code - CHILD_CANDIDATE_FIRST));
            GrDeviceImeCommand(nullptr, IME_CMD_CLOSE_CANDIDATES, 0, 0);
        }
    }
    else if (code == CHILD_SCROLL) {
        const int32_t start = (int32_t)cand->pageStart;
        const int32_t page = (int32_t)cand->pageSize;
        int32_t pos;
        switch (notify.notifyId) {
            case CTL_SCROLL_NOTIFY_STEP_END:   pos = start + 1; break;
            case CTL_SCROLL_NOTIFY_STEP_START: pos = start - 1; break;
            // Paging keeps one candidate in common. From start 20 with a page of 10 it goes to 29
            // forward and 11 back, so the last or first item shown appears again.
            case CTL_SCROLL_NOTIFY_PAGE_END:   pos = start + page - 1; break;
            case CTL_SCROLL_NOTIFY_PAGE_START: pos = start - page + 1; break;
            case CTL_SCROLL_NOTIFY_POS:        pos = (int32_t)notify.value1; break;
            default: return;
        }
        const FrameId scroll = notify.childId;
        // The computed position may lie outside the list, such as -1 from a step back at 0. It is
        // given to the scroll control and read back, and the command carries what the control
        // reports.
        FrameSendMsg(scroll, CTL_SCROLL_MSG_SET_POS, (void *)(intptr_t)pos, nullptr);
        int32_t now = 0;
        FrameSendMsg(scroll, CTL_SCROLL_MSG_POS, nullptr, &now);
        GrDeviceImeCommand(nullptr, IME_CMD_SELECT_PAGE, 0, (uint32_t)now);
    }
    (void)frameId;
}

// Side controls from the right edge leftward, with the gap after each.
struct Side {
    uint32_t code;
    float    gap;
};
// Fills the table in the order Layout consumes it, starting at the right edge. On screen the
// horizontal window therefore shows previous, next and page text from left to right.
void SideControls (const CtlImeCandMetrics & m, Side out[4]) {
    out[0] = { CHILD_PAGE_TEXT, m.gapAfterPageText };
    out[1] = { CHILD_NEXT_PAGE, 0.0f };
    out[2] = { CHILD_PREV_PAGE, m.gapAfterPrev };
    out[3] = { CHILD_SCROLL, m.gapAfterScroll };
}

void Layout (FrameId frameId, const CtlImeCand * cand, const FrameMsgLayout & layout) {
    const CtlImeCandMetrics m = CandMetrics(frameId);
    Side sides[4];
    SideControls(m, sides);
    // The right edge still free. Each shown side control takes its width and gap from it, and the
    // vertical items then get what remains.
    float right = layout.width;
    for (const Side & side : sides) {
        const FrameId child = FrameGetChild(frameId, side.code);
        if (!FrameIsShown(child))
            continue;
        FrameSizeF size;
        FrameMeasure(child, &size, { right, layout.height });
        FrameSetRect(child, { right - size.w, 0 }, { size.w, layout.height });
        // With 200 free, a control 30 wide and a gap of 6, the control starts at 170 and the next
        // one ends at 164. The clamp keeps later measures from getting a negative width.
        right = std::max(0.0f, right - size.w - side.gap);
    }
    // y grows upward, so vertical items start at the full height and move down. In a window 48
    // high with three items of 16, their lower edges are at 32, 16 and 0.
    float x = 0, top = layout.height;
    for (uint32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM; ++code) {
        const FrameId item = FrameGetChild(frameId, code);
        if (!FrameIsShown(item))
            continue;
        FrameSizeF size;
        if (cand->vertical) {
            FrameMeasure(item, &size, { right, 0 });
            top -= size.h;
            FrameSetRect(item, { 0, top }, { right, size.h });
        }
        else {
            FrameMeasure(item, &size, { 0, layout.height });
            FrameSetRect(item, { x, 0 }, { size.w, layout.height });
            x += size.w;
        }
    }
}

// Adds up the same shown children that Layout places. Vertical items give the widest width and the
// summed height, horizontal ones the reverse; side controls then add only to the width.
void Measure (FrameId frameId, const CtlImeCand * cand, const FrameMsgMeasure & measure) {
    const CtlImeCandMetrics m = CandMetrics(frameId);
    // The minimum width applies to the vertical items alone; the scroll bar and its gap are added
    // on top of it.
    FrameSizeF total = { cand->vertical ? m.minWidthV : 0.0f, 0 };
    for (uint32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM; ++code) {
        const FrameId item = FrameGetChild(frameId, code);
        if (!FrameIsShown(item))
            continue;
        FrameSizeF size;
        FrameMeasure(item, &size, { 0, 0 });
        if (cand->vertical) {
            total.w = std::max(total.w, size.w);
            total.h += size.h;
        }
        else {
            total.w += size.w;
            total.h = std::max(total.h, size.h);
        }
    }
    Side sides[4];
    SideControls(m, sides);
    for (const Side & side : sides) {
        const FrameId child = FrameGetChild(frameId, side.code);
        if (!FrameIsShown(child))
            continue;
        FrameSizeF size;
        FrameMeasure(child, &size, { 0, 0 });
        total.w += side.gap + size.w;
    }
    *measure.answer = total;
}

// Shared by both page buttons, which differ only in their label. The button class is the base, and
// messages not answered here go down to it.
uint32_t PageBtnProc (const FrameMsgHdr & hdr, void * data, void * result, const wchar_t label[]) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlBtnProc;
            return 0;
        case FRAME_MSG_CREATED:
            // Sets the label and then breaks instead of returning, so that the rest of the chain
            // also gets the created message.
            CtlBtnSetPlainText(hdr.frameId, label);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// Reading window
//===========================================================================
const unsigned READING_MAX = 20;
const unsigned READING_TEXT_LAYER = 6;
const uint32_t READING_HIGHLIGHT = 0xC8C83232;
const float    READING_GAP_H = 3.0f;
const float    READING_GAP_V = 2.0f;

// A private copy of the last reading, so drawing and measuring do not depend on the sender's
// record after ReadingSet returns.
struct CtlImeReadingState {
    bool            horizontal = false;
    uint32_t        count = 0;
    // Kept as it arrives. It is only compared with line numbers while drawing, so a value outside
    // the lines highlights nothing.
    int32_t         highlight = -1;
    TArray<wchar_t> strings[READING_MAX];
};

CtlImeReadingState * Reading (const FrameMsgHdr & hdr) {
    ASSERT(hdr.param && *hdr.param);
    return (CtlImeReadingState *)*hdr.param;
}

// Copies the record into the state. The count is cut to the array's size, and the strings are
// split as in Update, never past the record's bytes.
void ReadingSet (CtlImeReadingState * r, const CtlImeReading & in) {
    r->horizontal = in.horizontal != 0;
    r->count = std::min(in.count, READING_MAX);
    r->highlight = in.highlight;
    const wchar_t * next = (const wchar_t *)in.strings;
    // A null pointer counts as no characters, so every line then becomes an empty string.
    unsigned left = in.strings ? in.bytes / sizeof(wchar_t) : 0;
    for (unsigned i = 0; i < READING_MAX; ++i) {
        r->strings[i].Clear();
        if (i < r->count) {
            unsigned n = 0;
            while (n < left && next[n])
                ++n;
            r->strings[i].Assign(next, n);
            next += std::min(n + 1, left);
            left -= std::min(n + 1, left);
        }
        // Each of the twenty strings gets a terminator, used or not, so Ptr() on any of them gives
        // a valid, possibly empty, string.
        r->strings[i].Add(0);
    }
}

// Measures one string in a rectangle large enough not to limit it. The flags must match those
// ReadingDraw uses, or the text would not fit the room given to it.
FrameSizeF ReadingSize (FrameId frameId, const CtlImeReadingState * r, unsigned i) {
    return FrameMeasureText(frameId, r->strings[i].Ptr(), FRAME_TEXT_ALL, { 0, 0, 1e6f, 1e6f },
        r->horizontal ? FRAME_TEXT_CENTER_V | FRAME_TEXT_SINGLE_LINE : FRAME_TEXT_SINGLE_LINE,
        FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
}

// Draws the strings left to right, or downward from the top edge when vertical. The text goes out
// as a message to the window itself, so a proc ahead of CtlImeReadingProc can alter or replace it.
void ReadingDraw (FrameId frameId, const CtlImeReadingState * r, const FrameRenderMsg & render) {
    const FrameRectF & c = render.client;
    float x = c.x0, top = c.y1;
    for (unsigned i = 0; i < r->count; ++i) {
        const FrameSizeF size = ReadingSize(frameId, r, i);
        if (r->horizontal) {
            FrameSendTextDrawMsg(frameId, CTL_IME_READING_MSG_DRAW, r->strings[i].Ptr(), -1,
                { x, c.y0, x + size.w, c.y1 }, FRAME_TEXT_CENTER_V | FRAME_TEXT_SINGLE_LINE, 0, 0, nullptr, nullptr);
            x += size.w + READING_GAP_H;
        }
        else {
            const FrameRectF line = { c.x0, top - size.h, c.x1, top };
            // Only vertical lines can be highlighted. The fill covers the full client width and is
            // requested before the line's text.
            if ((int32_t)i == r->highlight)
                FrameRequestContent(frameId, 1, 0, line, 4, nullptr);
            FrameSendTextDrawMsg(frameId, CTL_IME_READING_MSG_DRAW, r->strings[i].Ptr(), -1, line,
                FRAME_TEXT_SINGLE_LINE, 0, 0, nullptr, nullptr);
            top -= size.h + READING_GAP_V;
        }
    }
}

// Must agree with the steps ReadingDraw takes: the summed sizes plus one gap between neighbours,
// with at least one line height across.
FrameSizeF ReadingMeasure (FrameId frameId, const CtlImeReadingState * r) {
    const float line = FrameGetTextHeight(frameId);
    FrameSizeF total = { 0, 0 };
    for (unsigned i = 0; i < r->count; ++i) {
        const FrameSizeF size = ReadingSize(frameId, r, i);
        if (r->horizontal) {
            total.w += size.w;
            total.h = std::max(total.h, size.h);
        }
        else {
            total.w = std::max(total.w, size.w);
            total.h += size.h;
        }
    }
    if (r->horizontal) {
        // Three strings have two gaps. The test keeps an empty reading from computing an unsigned
        // 0 - 1.
        if (r->count)
            total.w += READING_GAP_H * (float)(r->count - 1);
        total.h = std::max(total.h, line);
    }
    else {
        total.w = std::max(total.w, line);
        // The vertical window keeps room for four lines. With 3 strings it adds one line height
        // and 6, the three gaps of 2 between four lines; with 4 it adds 2 * 4 - 2 = 6, and with 5
        // it adds 8.
        total.h += r->count < 4 ? line * (float)(4 - r->count) + 6 : 2.0f * (float)r->count - 2;
    }
    return total;
}

} // namespace

// Proc of the candidate window. It answers the messages it knows and returns 0 for the others
// without passing them on; all the real work is in the helpers that take the state from the slot.
uint32_t CtlImeCandProc (const FrameMsgHdr & hdr, void * data, void *) {
    const FrameId frameId = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_RENDER: {
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            if (render.layers & 1)
                FrameContentAddColor({ frameId, render.frame, 0, BACKGROUND, 0, nullptr });
            return 0;
        }
        case FRAME_MSG_CREATED:
            ASSERT(hdr.param && !*hdr.param);
            *hdr.param = new CtlImeCand;
            // The state is already in the slot at this point, so a message reaching the window
            // while its children are created would find it there.
            CreateChildren(frameId);
            return 0;
        case FRAME_MSG_DESTROY:
            // Reads the slot directly instead of through Cand, since deleting a null pointer is
            // harmless and needs no assert.
            delete (CtlImeCand *)*hdr.param;
            *hdr.param = nullptr;
            return 0;
        case FRAME_MSG_CHILD_NOTIFY:
            Notify(frameId, Cand(hdr), *(const FrameNotifyMsg *)data);
            return 0;
        case FRAME_MSG_LAYOUT:
            Layout(frameId, Cand(hdr), *(const FrameMsgLayout *)data);
            return 0;
        case FRAME_MSG_MEASURE:
            Measure(frameId, Cand(hdr), *(const FrameMsgMeasure *)data);
            return 0;
        case CTL_IME_CAND_MSG_LIST:
            Update(frameId, Cand(hdr), *(const CtlImeCandList *)data);
            return 0;
        default:
            return 0;
    }
}

uint32_t CtlImeCandItemProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlTextSelectableProc;
            return 0;
        case CTL_TEXTSEL_MSG_DRAW_NUMBER: {
            // Works on a copy, so the sender's record stays as it was, and passes on the changed
            // copy to have the number centred in its column.
            FrameTextDrawMsg rec = *(const FrameTextDrawMsg *)data;
            rec.formatFlags |= FRAME_TEXT_CENTER_H;
            return FrameDefProc(hdr, &rec, result);
        }
        default:
            return FrameDefProc(hdr, data, result);
    }
}

uint32_t CtlImeNextPageBtnProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return PageBtnProc(hdr, data, result, L">");
}

uint32_t CtlImePrevPageBtnProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return PageBtnProc(hdr, data, result, L"<");
}

// Proc of the reading window. Messages that return here are finished; those that break also go
// down to the base control.
uint32_t CtlImeReadingProc (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frameId = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlDefProc;
            return 0;
        case FRAME_MSG_CONTENT: {
            const FrameMsgContent & request = *(const FrameMsgContent *)data;
            // Selector 0 paints the background and selector 1 the highlight colour. Other
            // selectors add nothing but still count as handled.
            if (request.selector <= 1)
                FrameContentAddColor({ frameId, request.rect, request.value,
                    request.selector ? READING_HIGHLIGHT : BACKGROUND, request.layer, request.out });
            return 0;
        }
        case FRAME_MSG_RENDER:
            // The shift binds tighter than the &, so this tests bit 6, the text layer; other
            // layers draw no text here.
            if (((const FrameRenderMsg *)data)->layers & 1u << READING_TEXT_LAYER)
                ReadingDraw(frameId, Reading(hdr), *(const FrameRenderMsg *)data);
            break;
        case FRAME_MSG_CREATE:
            ASSERT(hdr.param && !*hdr.param);
            *hdr.param = new CtlImeReadingState;
            break;
        case FRAME_MSG_DESTROY:
            // The slot is cleared before the message goes on down the chain, so nothing below
            // finds a freed pointer in it.
            delete Reading(hdr);
            *hdr.param = nullptr;
            break;
        case FRAME_MSG_INSETS: {
            ASSERT(result && "clientBorder");
            *(FrameRectF *)result = { 3, 2, 3, 2 };
            return 0;
        }
        case FRAME_MSG_MEASURE:
            *((const FrameMsgMeasure *)data)->answer = ReadingMeasure(frameId, Reading(hdr));
            return 0;
        case FRAME_MSG_TEXT_STYLE:
            // Line sizes depend on the text style, so both the drawn content and the measured size
            // are out of date.
            FrameInvalidateContent(frameId);
            FrameUpdateLayout(frameId);
            break;
        case CTL_IME_READING_MSG_SET:
            ReadingSet(Reading(hdr), *(const CtlImeReading *)data);
            // New strings change what is drawn and how large the window must be, so both are
            // refreshed after the state is replaced.
            FrameInvalidateContent(frameId);
            FrameUpdateLayout(frameId);
            return 0;
        case CTL_IME_READING_MSG_DRAW:
            // End of the path that ReadingDraw starts: a text record that gets this far is added
            // to the window's content.
            FrameContentAddTextRec(frameId, *(const FrameTextDrawMsg *)data);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}
