// The edit control's wrapped lines (CtlEditMultiLine, see ctledit_local.h): the text
// wrapped in the text rectangle, scrolled by whole lines, with a scroll bar beside it.
#include <cmath>
#include "engine/controls/controls.h"
#include "engine/controls/ctledit_local.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"

namespace ICtlEdit {

// Fills the list with the lines of the display text, laid out from the top of m_textRect. The list
// ends up with at least one line, and callers rely on that when they index lines[0] or subtract
// one from the count.
void CtlEditMultiLine::Wrap (const wchar_t display[], TArray<Line> * lines) const {
    lines->Clear();
    TArray<FrameTextLine> data;
    FrameTextParams params = { FRAME_TEXT_PARAM_LINES, nullptr, nullptr, &data, nullptr };
    const FrameRectF & r = m_textRect;
    // The lower edge is pushed far down so that lines below the visible rectangle are measured
    // too; scrolling needs the full count.
    FrameMeasureText(m_frameId, display, FRAME_TEXT_ALL, { r.x0, -TEXT_WIDE, r.x1, r.y1 }, 0,
        FRAME_TEXT_STYLE_DEFAULT, 0, &params);
    for (unsigned i = 0; i < data.Count(); ++i) {
        const FrameTextLine & line = data[i];
        // The measured line points into the display buffer, so the difference of the pointers is
        // its character index.
        lines->Add({ (uint32_t)(line.text - display), line.consumed, line.box });
    }
    // An empty text measures to no lines. A line of zero width at the top gives the caret a place
    // and a height.
    if (!lines->Count()) {
        const float h = FrameGetTextHeight(m_frameId);
        lines->Add({ 0, 0, { r.x0, r.y1 - h, r.x0, r.y1 } });
    }
}

unsigned CtlEditMultiLine::LineOf (const TArray<Line> & lines, uint32_t index) const {
    for (unsigned i = 0; i < lines.Count(); ++i) {
        if (index < lines[i].start + lines[i].count)
            return i;
    }
    return lines.Count() - 1;
}

// The last line on a page needs just its own height, the others a full step. With a height of 100,
// a line height of 16 and a step of 20, (100 - 16) / 20 + 1 is 5.2, so 5 lines fit.
unsigned CtlEditMultiLine::LinesPerPage (const TArray<Line> & lines) const {
    const float height = m_textRect.y1 - m_textRect.y0;
    const float step = lines.Count() > 1 ? lines[0].box.y0 - lines[1].box.y0 : FrameGetTextHeight(m_frameId);
    const float h = lines[0].box.y1 - lines[0].box.y0;
    // The extra 0.0001 keeps an exact fit from losing a line to rounding: at height 96 the
    // quotient is 4, which may come out slightly less.
    const int fit = step > 0 ? (int)std::floor((height - h) / step + 1.0001f) : 1;
    // At least one line counts as displayed even in a rectangle too low for it, which also keeps a
    // page step from being zero.
    return (unsigned)std::max(fit, 1);
}

// The top line at which the last page is full: 12 lines with 5 to a page give 7. Scrolling stops
// there.
unsigned CtlEditMultiLine::LastPageFirst (const TArray<Line> & lines) const {
    const unsigned page = LinesPerPage(lines);
    return lines.Count() > page ? lines.Count() - page : 0;
}

// Moves the top line by delta, held between 0 and the last page's first line. The caller redraws.
void CtlEditMultiLine::ScrollLines (int delta) {
    TArray<wchar_t> display;
    DisplayText(&display);
    TArray<Line> lines;
    Wrap(display.Ptr(), &lines);
    const int last = (int)LastPageFirst(lines);
    const int first = std::max(0, std::min((int)LineOf(lines, m_displayedChars.min) + delta, last));
    m_firstLine = (uint32_t)first;
    m_displayedChars.min = lines[first].start;
    // Drops a line the scroll bar asked for earlier; Draw would otherwise prefer it and undo this
    // scroll.
    m_requestedLine = -1;
}

// The displayed range follows the cursor.
void CtlEditMultiLine::ShowCursor () {
    TArray<wchar_t> display;
    DisplayText(&display);
    TArray<Line> lines;
    Wrap(display.Ptr(), &lines);
    const unsigned page = LinesPerPage(lines);
    const unsigned cursorLine = LineOf(lines, m_cursor);
    unsigned first = LineOf(lines, m_displayedChars.min);
    if (cursorLine < first)
        first = cursorLine;
    else if (cursorLine >= first + page)
        first = cursorLine - page + 1;
    m_displayedChars.min = lines[first].start;
    m_requestedLine = -1;
}

// Works out the text rectangle, wraps the text, brings the scroll bar into line with it and then
// emits the text, selection and caret. It also leaves behind m_textRect, m_firstLine,
// m_displayedChars and, if unset, m_column, which the mouse and key handlers read.
void CtlEditMultiLine::Draw (const FrameRenderMsg & render) {
    const float line = FrameGetTextHeight(m_frameId);
    const float indent = m_indicatorShown ? 1.2f * line : 0;
    // The text runs in the client, which the edit's own viewport clips to.
    const FrameRectF & client = render.client;
    // The indent makes room for the indicator, but no more than the client's width, so the left
    // edge cannot pass the right one.
    FrameRectF r = { client.x0 + std::min(indent, client.x1 - client.x0), client.y0, client.x1, client.y1 };
    const FrameId scroll = FrameGetChild(m_frameId, CTL_EDIT_CHILD_SCROLL);
    ASSERT(scroll && "scrollFrameId");
    if (FrameIsShown(scroll)) {
        FrameSizeF size;
        FrameMeasure(scroll, &size, { 0, render.height });
        r.x1 -= size.w;
    }
    r.x1 = std::max(r.x0, r.x1 - 0.25f * line);
    // Has to be stored before Wrap, which reads the width and top from it.
    m_textRect = r;

    TArray<wchar_t> display;
    DisplayText(&display);
    TArray<Line> lines;
    Wrap(display.Ptr(), &lines);
    const unsigned page = LinesPerPage(lines);
    unsigned first = 0;
    // When the whole text fits, the page equals the number of lines, and 3 lines give a page of 3
    // over the range 0 to 2. Otherwise positions are top lines: 12 lines with 5 to a page give the
    // range 0 to 7 with a page of 1.
    if (lines.Count() <= page) {
        FrameSendMsg(scroll, CTL_SCROLL_MSG_SET_PAGE, (void *)(uintptr_t)lines.Count(), nullptr);
        const CtlScrollRange range = { 0, std::max((int32_t)lines.Count() - 1, 0) };
        FrameSendMsg(scroll, CTL_SCROLL_MSG_SET_RANGE, (void *)&range, nullptr);
    }
    else {
        const unsigned last = LastPageFirst(lines);
        FrameSendMsg(scroll, CTL_SCROLL_MSG_SET_PAGE, (void *)(uintptr_t)1, nullptr);
        const CtlScrollRange range = { 0, (int32_t)last };
        FrameSendMsg(scroll, CTL_SCROLL_MSG_SET_RANGE, (void *)&range, nullptr);
        first = m_requestedLine >= 0 ? (unsigned)m_requestedLine : LineOf(lines, m_displayedChars.min);
        // A stored position can lie beyond the last page once the text has become shorter or the
        // rectangle taller.
        first = std::min(first, last);
        FrameSendMsg(scroll, CTL_SCROLL_MSG_SET_POS, (void *)(uintptr_t)first, nullptr);
    }
    m_firstLine = first;
    const unsigned term = std::min(lines.Count(), first + page);
    ASSERT(first < term && "displayedLinesFirst < displayedLinesTerm");
    m_displayedChars = { lines[first].start, lines[term - 1].start + lines[term - 1].count };
    const uint32_t displayCount = display.Count() - 1;
    m_displayedChars.max = std::min(m_displayedChars.max, displayCount);
    ASSERT(m_displayedChars.min <= m_displayedChars.max);

    // Lines were laid out from the rectangle's top: shift the first displayed one there.
    const float shift = r.y1 - lines[first].box.y1;
    // This text starts at the first displayed character and is laid out from the rectangle's top,
    // so it needs no shift.
    if (render.layers & 1u << LAYER_TEXT)
        FrameSendTextDrawMsg(m_frameId, CTL_EDIT_MSG_DRAW_TEXT, display.Ptr() + m_displayedChars.min,
            (int)(m_displayedChars.max - m_displayedChars.min), r, 0, 0, 0, nullptr, nullptr);

    const VisualFocus v = Visual();
    // Finds an index's line and its x by measuring the line's characters before it. The index is
    // held to the line's end because LineOf returns the last line for larger values.
    auto pointOf = [&] (uint32_t index, unsigned * lineIndex) {
        const unsigned li = LineOf(lines, index);
        *lineIndex = li;
        const Line & l = lines[li];
        return l.box.x0 + CharX(display.Ptr() + l.start, std::min(index, l.start + l.count) - l.start);
    };
    unsigned caretLine;
    const float cx = pointOf(v.primary, &caretLine);
    if (m_column < 0)
        m_column = cx;
    const Line & cl = lines[caretLine];
    const FrameRectF caret = { cx - 1, cl.box.y0 + shift, cx + 1, cl.box.y1 + shift };
    VisualFocus shown = v;
    // A caret scrolled out of the displayed lines is suppressed, although its rectangle is still
    // computed.
    shown.caret = v.caret && caretLine >= first && caretLine < term;

    // The selection as one rectangle per displayed line it covers.
    const uint32_t sa = std::min(v.selA, v.selB), sb = std::max(v.selA, v.selB);
    FrameRectF selRect = { 0, 0, 0, 0 };
    bool hasSel = false;
    const unsigned selLayer = v.blink ? LAYER_BLINK : LAYER_SELECTION;
    for (unsigned i = first; sa != sb && i < term; ++i) {
        const Line & l = lines[i];
        const uint32_t a = std::max(sa, l.start), b = std::min(sb, l.start + l.count);
        // A line outside the selection is skipped. The exception is an empty line strictly inside
        // it, which has a == b and still gets a rectangle, of zero width.
        if (a >= b && !(a == b && sa < l.start && sb > l.start))
            continue;
        const FrameRectF rect = { l.box.x0 + CharX(display.Ptr() + l.start, a - l.start), l.box.y0 + shift,
            l.box.x0 + CharX(display.Ptr() + l.start, b - l.start), l.box.y1 + shift };
        // DrawParts takes a single selection rectangle, so the first one is kept for it and the
        // later ones are requested here on the same layer.
        if (!hasSel)
            selRect = rect;
        else if (render.layers & 1u << selLayer)
            FrameRequestContent(m_frameId, CTL_EDIT_PART_SELECTION, 0, rect, selLayer, nullptr);
        hasSel = true;
    }
    DrawParts(render, shown, selRect, hasSel, caret);
    DrawRuns(render, display.Ptr(), lines.Ptr() + first, term - first, 0, shift);
}

// Expects coordinates as Draw laid the text out, and uses the m_firstLine and m_textRect it left.
// Points below the text go to the last line, and points above the displayed part to the first
// displayed line.
uint32_t CtlEditMultiLine::PointToCursor (float x, float y) {
    if (PlaceholderShown())
        return 0;
    TArray<wchar_t> display;
    DisplayText(&display);
    TArray<Line> lines;
    Wrap(display.Ptr(), &lines);
    const unsigned first = std::min(m_firstLine, lines.Count() - 1);
    const float shift = m_textRect.y1 - lines[first].box.y1;
    unsigned hit = lines.Count() - 1;
    for (unsigned i = first; i < lines.Count(); ++i) {
        // y falls from line to line, so the first line whose lower edge is at or below the point
        // is the hit.
        if (lines[i].box.y0 + shift <= y) {
            hit = i;
            break;
        }
    }
    const Line & l = lines[hit];
    const float xp = x - l.box.x0;
    // Remembered so that Up and Down continue from the clicked column rather than from the rounded
    // caret position.
    m_column = x;
    // The line's break is not a place for the cursor, except at the text's end.
    const uint32_t end = l.start + l.count;
    const uint32_t last = end < display.Count() - 1 && l.count ? end - 1 : end;
    float left = 0;
    for (uint32_t i = l.start; i < last; ++i) {
        const float right = CharX(display.Ptr() + l.start, i + 1 - l.start);
        // The nearer edge wins: for a character from 10 to 18, x = 13 gives the index before it
        // and x = 15 the one after.
        if (xp < right)
            return xp - left < right - xp ? i : i + 1;
        left = right;
    }
    return last;
}

// Handles the keys that depend on wrapped lines itself and leaves the rest to SingleLineKey. The
// lines are computed once, before any change, so they describe the text as it was when the key
// came.
void CtlEditMultiLine::KeyDown (const FrameKeyMsg & key) {
    const bool ctrl = (key.modifiers & FRAME_MODIFIER_CTRL) != 0;
    const bool shift = (key.modifiers & FRAME_MODIFIER_SHIFT) != 0;
    TArray<wchar_t> display;
    DisplayText(&display);
    TArray<Line> lines;
    Wrap(display.Ptr(), &lines);
    const unsigned cursorLine = LineOf(lines, m_cursor);
    const Line & cl = lines[cursorLine];
    auto done = [&] (bool followCursor) {
        // Without Shift the selection collapses to the cursor; with Shift the anchor stays and the
        // selection grows or shrinks.
        if (!shift)
            m_anchor = m_cursor;
        if (followCursor)
            ShowCursor();
        TellImeSelection();
        Redraw();
    };
    // The character index on a line at the remembered column.
    auto atColumn = [&] (unsigned li) {
        const float shiftY = m_textRect.y1 - lines[std::min(m_firstLine, lines.Count() - 1)].box.y1;
        const float column = m_column;
        // The point lies 0.01 above the line's lower edge, so that rounding does not drop it onto
        // the line below.
        const uint32_t index = PointToCursor(column, lines[li].box.y0 + shiftY + 0.01f);
        m_column = column;
        return index;
    };
    switch (key.key) {
        case CTL_KEY_ENTER:
        case CTL_KEY_NUMPAD_ENTER:
            InsertChar(L'\n');
            if (FrameIsValid(m_frameId))
                Notify(CTL_EDIT_NOTIFY_ENTER);
            return;
        case KEY_END:
        case KEY_HOME:
            // With Ctrl these keys are not about the current line, so they go on to SingleLineKey.
            if (ctrl)
                break;
            if (key.key == KEY_HOME) {
                m_cursor = cl.start;
                m_column = 0;
            }
            else {
                const uint32_t end = cl.start + cl.count;
                // The same rule as in PointToCursor: stop before the break, except at the end of
                // the text.
                m_cursor = end < Length() && cl.count ? end - 1 : end;
                // A column beyond the text makes following Up and Down keys land at the ends of
                // their lines.
                m_column = TEXT_WIDE;
            }
            done(false);
            return;
        case KEY_PAGE_DOWN:
        case KEY_PAGE_UP: {
            const int page = (int)LinesPerPage(lines);
            const unsigned first = LineOf(lines, m_displayedChars.min);
            const int next = std::max(0, std::min((int)first + (key.key == KEY_PAGE_DOWN ? page : -page),
                (int)LastPageFirst(lines)));
            m_displayedChars.min = lines[next].start;
            m_firstLine = (uint32_t)next;
            m_requestedLine = -1;
            m_cursor = lines[next].start;
            m_column = -1;
            done(false);
            return;
        }
        case KEY_DOWN:
        case KEY_UP: {
            // On the first or last line the cursor stays, but done still collapses the selection
            // when Shift is up.
            if (key.key == KEY_DOWN ? cursorLine + 1 >= lines.Count() : cursorLine == 0) {
                done(false);
                return;
            }
            m_cursor = atColumn(key.key == KEY_DOWN ? cursorLine + 1 : cursorLine - 1);
            done(true);
            return;
        }
        default:
            break;
    }
    const bool redraw = SingleLineKey(key);
    // The key may have notified the parent, which can destroy the edit, so members must not be
    // touched before this check.
    if (!FrameIsValid(m_frameId))
        return;
    ShowCursor();
    // Forgets the column since the cursor may have moved sideways; the next Draw takes the new one
    // from the caret.
    m_column = -1;
    if (redraw)
        Redraw();
}

void CtlEditMultiLine::ChildNotify (const FrameNotifyMsg & notify) {
    if (notify.childCode != CTL_EDIT_CHILD_SCROLL)
        return;
    TArray<wchar_t> display;
    DisplayText(&display);
    TArray<Line> lines;
    Wrap(display.Ptr(), &lines);
    const int page = (int)LinesPerPage(lines);
    switch (notify.notifyId) {
        case CTL_SCROLL_NOTIFY_STEP_END:   ScrollLines(1); break;
        case CTL_SCROLL_NOTIFY_STEP_START: ScrollLines(-1); break;
        case CTL_SCROLL_NOTIFY_PAGE_END:   ScrollLines(page); break;
        case CTL_SCROLL_NOTIFY_PAGE_START: ScrollLines(-page); break;
        case CTL_SCROLL_NOTIFY_POS: {
            ASSERT(0 <= (int)notify.value1 && "0<=(int)msg.notifyData");
            const unsigned line = std::min((unsigned)notify.value1, LastPageFirst(lines));
            // Kept as a line number so that Draw uses the very line the bar asked for. The
            // character index is set as well, for the methods that go by it.
            m_requestedLine = (int32_t)line;
            m_displayedChars.min = lines[line].start;
            break;
        }
        default:
            // Leaves without the redraw below, as nothing has changed.
            return;
    }
    Redraw();
}

void CtlEditMultiLine::Created () {
    // The message gets a pointer to the defaults, so its handler can put in another scroll bar
    // procedure before the bar is created.
    CtlEditImeProcs procs = { CtlImeCandProc, CtlImeReadingProc, CtlScrollProc };
    FrameSendMsg(m_frameId, CTL_EDIT_MSG_IME_PROCS, &procs, nullptr);
    // The style hides the bar instead of leaving it out, because Draw asserts that the child
    // exists. A hidden bar takes no width from the text.
    const uint32_t hidden = (Styles() & CTL_EDIT_STYLE_NO_SCROLLBAR) ? FRAME_STYLE_HIDDEN : 0;
    FrameCreate(m_frameId, hidden, CTL_EDIT_CHILD_SCROLL, procs.scrollProc, nullptr, nullptr);
    // The frame keeps the bar along its right edge, where drawing leaves it room.
    FrameAddLayoutElement(m_frameId, CTL_EDIT_CHILD_SCROLL, FRAME_LAYOUT_FIRST | FRAME_LAYOUT_RIGHT, 0xFFFFFFFF);
    FrameSetMouseFlags(m_frameId, FRAME_MOUSE_WHEEL, 0);
    FrameSetScrollOffset(m_frameId, { 0, 0 });
}

} // namespace ICtlEdit
