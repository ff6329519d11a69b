// The edit control: a single line (CtlEdit) or wrapped lines (CtlEditMultiLine, in
// ctleditml.cpp); the private declarations are in ctledit_local.h.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "base/os/win32/osinput.h"
#include "base/os/win32/osutil.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/unicode.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctledit_local.h"
#include "engine/controls/ctlscroll.h"
#include "engine/event/event.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"

namespace ICtlEdit {

// Implements a text box: it filters and stores typed, pasted and assigned text, draws it scrolled
// to the cursor, and keeps the system input method in step. CtlEditProc splits messages into
// frame, input method and edit-specific groups, whose handlers find the CtlEdit object in the
// frame's param slot. Edits change m_text, m_cursor and m_anchor, then call Validate to restore
// filter and length rules, then Redraw and, for user input, Notify. m_text carries its terminator,
// so positions run from 0 to Length(). Draw stores the scroll offset that PointToCursor later
// needs. g_imeEdit holds the edit that last gained focus, until that edit loses it or is
// destroyed.
FrameId g_imeEdit;

//===========================================================================
// Filtering, validation, typing
//===========================================================================
void CtlEdit::Validate (bool refilter, bool imeSwitch) {
    // Brings text, cursor, anchor and attributes back within the rules after a change. With
    // refilter false the text came from outside and is filtered whatever the styles. With refilter
    // true its characters were filtered before, so the pass runs just for the styles whose result
    // depends on neighbouring characters. Deleting "b" from "a b c" under MULTIWORD leaves two
    // blanks, of which this pass drops the first.
    const uint32_t styles = Styles();
    bool changed = false;
    // Text under composition belongs to the input method and is left unfiltered; the length limit
    // below still applies to it.
    if (!m_composing && (!refilter || (styles & (CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_LOWERCASE
            | CTL_EDIT_STYLE_UPPERCASE)))) {
        wchar_t * p = m_text.Ptr();
        const uint32_t length = Length();
        uint32_t out = 0, cursor = m_cursor, anchor = m_anchor;
        wchar_t prev = 0;
        // Compacts in place. The write position does not pass i, so p[i + 1] is still the
        // unfiltered next character, and for the last character it is the terminator. prev is the
        // last character kept, not the last one read, so a run of blanks collapses against the
        // word before it.
        for (uint32_t i = 0; i < length; ++i) {
            const wchar_t c = CtlEditFilterChar(styles, p[i], prev, p[i + 1]);
            if (!c) {
                // Compared with the original m_cursor, not the shrinking copy, because i counts
                // positions in the old text. With the cursor at 4, dropping characters 1 and 2
                // moves it to 2, while dropping character 5 leaves it alone.
                cursor -= i < m_cursor;
                anchor -= i < m_anchor;
                changed = true;
                continue;
            }
            changed |= c != p[i];
            p[out++] = prev = c;
        }
        p[out] = 0;
        m_text.SetCount(out + 1);
        m_cursor = cursor;
        m_anchor = anchor;
    }
    // The limit counts the terminator: with m_maxCharCount 5 the text holds 4 characters. During
    // composition the selected span is not counted, so 6 characters with 2 of them selected give 7
    // - 2 = 5 and are kept.
    const uint32_t effective = m_text.Count() - (m_composing ? SelMax() - SelMin() : 0);
    if (effective > m_maxCharCount) {
        m_text.SetCount(m_maxCharCount);
        m_text[m_maxCharCount - 1] = 0;
        m_cursor = std::min(m_cursor, Length());
        m_anchor = std::min(m_anchor, Length());
        changed = true;
    }
    // Attributes are indexed by character, so entries past the new end would describe nothing.
    if (m_attributes.Count() > Length())
        m_attributes.SetCount(Length());
    // The input method keeps its own copy of the text. It is told when filtering changed something
    // or when the caller made a change it has not seen; Composition passes imeSwitch false so that
    // its own text is not echoed back unaltered.
    if ((changed || imeSwitch) && ImeFocused()) {
        OsInputSetImeText(m_text.Ptr(), m_text.Count());
        OsInputSetImeSelection(m_cursor, SelMin(), SelMax());
    }
}

// Takes one typed character. It is filtered before anything is altered, so a rejected character
// leaves the selection and a composition as they were.
void CtlEdit::InsertChar (wchar_t ch) {
    if (m_readOnly)
        return;
    const uint32_t styles = Styles();
    // Typing into a password field dismisses the caps lock hint, even when the character is then
    // refused.
    if (styles & CTL_EDIT_STYLE_PASSWORD)
        CapsLockHint(false);
    if (!Room())
        return;
    // The neighbours are those at the cursor: 0 stands for the start of the text, and at its end
    // m_text[m_cursor] is the terminator, also 0.
    const wchar_t c = CtlEditFilterChar(styles, ch, m_cursor ? m_text[m_cursor - 1] : 0, m_text[m_cursor]);
    if (!c)
        return;
    CompleteComposition();
    DeleteSelection();
    InsertAt(m_cursor, &c, 1);
    m_anchor = ++m_cursor;
    // The insertion can change what is allowed after it. With LOWERCASE and UPPERCASE both set,
    // typing "x" before "Bob" gives "XBob", and the refilter turns it into "Xbob".
    Validate(true, true);
    Redraw();
    Notify(CTL_EDIT_NOTIFY_CHANGED);
}

// Skips the rest of the word and then the blanks after it, ending at the start of the next word or
// at the end of the text. In "ab cd", 0 gives 3 and 3 gives 5. An index past the end comes back as
// the length.
uint32_t CtlEdit::WordRight (uint32_t index) const {
    const uint32_t length = Length();
    while (index < length && !IsBlank(m_text[index]))
        ++index;
    while (index < length && IsBlank(m_text[index]))
        ++index;
    return std::min(index, length);
}

// Finds the start of the word at index, stepping back over blanks first. In "ab cd", 5 gives 3, 2
// gives 0, and 3 stays 3 because it is a word start already; the Ctrl+Left handler therefore
// passes the cursor minus one.
uint32_t CtlEdit::WordLeft (uint32_t index) const {
    index = std::min(index, Length());
    while (index > 0 && IsBlank(m_text[index]))
        --index;
    if (!index)
        return 0;
    while (index > 0 && !IsBlank(m_text[index - 1]))
        --index;
    return index;
}

//===========================================================================
// Clipboard
//===========================================================================
bool CtlEdit::Copy () {
    // The result matters to Ctrl+X, which deletes only after a successful copy: a password is
    // neither put on the clipboard nor cut.
    if (Styles() & CTL_EDIT_STYLE_PASSWORD)
        return false;
    // m_placeholder holds the coded text with its terminator and, from m_placeholderIndex on, the
    // decoded text; the part the user sees is what gets copied.
    if (PlaceholderShown()) {
        OsClipboardSetText(m_placeholder.Ptr() + m_placeholderIndex);
        return true;
    }
    if (m_cursor == m_anchor)
        return false;
    TArray<wchar_t> copy;
    copy.Assign(m_text.Ptr() + SelMin(), SelMax() - SelMin());
    // Only the selected characters were assigned, and the clipboard call takes a terminated
    // string.
    copy.Add(0);
    OsClipboardSetText(copy.Ptr());
    return true;
}

// Inserts clipboard text over the selection and reports whether it did. It sends no notification;
// the Ctrl+V handler does that on true.
bool CtlEdit::Paste () {
    if (m_readOnly || (Styles() & CTL_EDIT_STYLE_NO_PASTE))
        return false;
    // Completed first, because the room and the cursor used below must belong to the settled text.
    CompleteComposition();
    const uint32_t room = Room();
    if (!room)
        return false;
    // At most room characters: the clipboard is shared with every program.
    TArray<wchar_t> text;
    OsClipboardGetText(room + 1, &text);
    const uint32_t count = std::min((uint32_t)StrLen(text.Ptr()), room);
    DeleteSelection();
    InsertAt(m_cursor, text.Ptr(), count);
    m_cursor = m_anchor = m_cursor + count;
    // Pasted characters have not been through the filter, hence refilter false. The cursor already
    // stands after them, so Validate moves it back for each one dropped. In a single-line edit a
    // pasted line break becomes a blank here.
    Validate(false, true);
    Redraw();
    return true;
}

//===========================================================================
// Focus and the input method
//===========================================================================
void CtlEdit::CapsLockHint (bool show) {
    // The hint is a child frame that exists only while wanted. Its text and optional class come
    // from a message the edit sends to itself, so a class above it can supply them; with no text
    // answered there is no hint.
    FrameId hint = FrameGetChild(m_frameId, CTL_EDIT_CHILD_CAPS_HINT);
    if (show) {
        if (!hint) {
            CtlEditCapsHint answer = {};
            FrameSendMsg(m_frameId, CTL_EDIT_MSG_CAPS_HINT, &answer, nullptr);
            if (!answer.codedText)
                return;
            CtlTextCreateParam param = { answer.codedText };
            hint = FrameCreate(m_frameId, 0x120, CTL_EDIT_CHILD_CAPS_HINT, CtlTextProc, &param, nullptr);
            if (answer.classProc)
                FrameAddClass(hint, answer.classProc, 0);
            // Made transparent before the fade starts, so the new frame does not show at full
            // strength first.
            FrameSetOpacity(hint, 0);
        }
        FrameFade(hint, 0, 1, HINT_FADE_SECONDS, 0);
    }
    else if (hint)
        FrameFade(hint, 1, 0, HINT_FADE_SECONDS, FRAME_FADE_FLAG_DESTROY);
}

// Handles both directions of a focus change. Gaining selects the whole text unless the edit is
// read-only or keeps its selection; losing ends the input method session and collapses the
// selection under the same style test.
void CtlEdit::Focus (bool gained) {
    const uint32_t styles = Styles();
    if (gained) {
        g_imeEdit = m_frameId;
        if (styles & CTL_EDIT_STYLE_PASSWORD) {
            // A password being typed never reaches an event recording.
            EventSetSecretInput(true);
            CapsLockHint(FrameIsKeyToggled(KEY_CAPS_LOCK));
        }
        if (!m_readOnly && !(styles & CTL_EDIT_STYLE_KEEP_SELECTION)) {
            m_anchor = 0;
            m_cursor = Length();
        }
        Redraw();
        if (!Notify(CTL_EDIT_NOTIFY_FOCUS))
            return;
        // The input method is attached once and m_imeActive stays set until DeactivateIme. Text
        // and selection are handed over on each gain of focus, since they may have changed in
        // between.
        if (styles & CTL_EDIT_STYLE_ENABLE_IME) {
            if (!m_imeActive) {
                ImeCommand(IME_CMD_ATTACH);
                m_imeActive = 1;
                EventImeSetState({ 0, m_imeMode, 5 });
            }
            OsInputSetImeText(m_text.Ptr(), m_text.Count());
            OsInputSetImeSelection(m_cursor, SelMin(), SelMax());
        }
        return;
    }
    // Cleared only if it still names this edit: another edit may have taken the focus and written
    // its own id already.
    if (g_imeEdit == m_frameId)
        g_imeEdit = 0;
    if (styles & CTL_EDIT_STYLE_PASSWORD) {
        EventSetSecretInput(false);
        CapsLockHint(false);
    }
    DeactivateIme(true);
    if (!FrameIsValid(m_frameId))
        return;
    if (!(styles & CTL_EDIT_STYLE_KEEP_SELECTION))
        m_anchor = m_cursor;
    Redraw();
    Notify(CTL_EDIT_NOTIFY_FOCUS_LOST);
}

// Ends the input method session: cancels a composition, removes the candidate and reading windows,
// then detaches. It does nothing when no session is active. The notification comes last, after the
// state is consistent, because the parent may act on the edit while handling it.
void CtlEdit::DeactivateIme (bool notify) {
    if (!m_imeActive)
        return;
    if (m_composing) {
        m_composing = 0;
        m_clauses.Clear();
        ImeCommand(IME_CMD_CANCEL);
    }
    if (const FrameId cand = FrameGetChild(m_frameId, CTL_EDIT_CHILD_CAND)) {
        FrameDestroy(cand);
        ImeCommand(IME_CMD_CLOSE_CANDIDATES);
    }
    if (const FrameId reading = FrameGetChild(m_frameId, CTL_EDIT_CHILD_READING))
        FrameDestroy(reading);
    ImeCommand(IME_CMD_DETACH);
    m_imeActive = 0;
    EventImeSetState({ 0, m_imeMode, 0 });
    // Besides removing the indicator and the indent Draw gives it, this makes Composition ignore
    // messages until the indicator is reported shown again.
    m_indicatorShown = 0;
    Redraw();
    if (notify)
        Notify(CTL_EDIT_NOTIFY_CHANGED);
}

// Takes over the state sent by the input method. The message carries the edit's whole text, not
// just the part being composed, so it replaces m_text outright.
void CtlEdit::Composition (const void * data) {
    if (m_readOnly || !m_indicatorShown)
        return;
    const FrameImeCompositionMsg & msg = *(const FrameImeCompositionMsg *)data;
    const wchar_t * text = (const wchar_t *)msg.text;
    uint32_t length = 0;
    // Ends at a terminator or at the stated count, whichever comes first; a null text gives length
    // 0.
    while (text && length < msg.characters && text[length])
        ++length;
    m_text.Assign(text, length);
    m_text.Add(0);
    // The old attributes belonged to characters that have just been replaced.
    m_attributes.Clear();
    if (msg.words[0] > length || msg.words[1] > length)
        LogMsg(1, "Edit: composition cursor %u, anchor %u past its %u characters", msg.words[0], msg.words[1], length);
    // Positions from the message are clamped to the text received, since drawing and editing index
    // m_text with them.
    m_cursor = std::min(msg.words[0], length);
    m_anchor = std::min(msg.words[1], length);
    m_composing = msg.words[3];
    m_targetMode = msg.words[4];
    m_clauses.Clear();
    const uint8_t * clauses = (const uint8_t *)msg.clauses;
    for (uint32_t i = 0; clauses && i < msg.clauseCount; ++i) {
        Clause c;
        // Copied bytewise, because the clause data is an untyped byte block with no promised
        // alignment.
        memcpy(&c, clauses + i * sizeof(Clause), sizeof(Clause));
        // The end is clamped first, then the start to the end, so a clause cannot run backwards or
        // past the text. With 5 characters, 3 to 9 becomes 3 to 5, and 7 to 9 becomes the empty 5
        // to 5.
        c.end = std::min(c.end, length);
        c.first = std::min(c.first, c.end);
        m_clauses.Add(c);
    }
    Validate(true, false);
    Redraw();
    Notify(CTL_EDIT_NOTIFY_CHANGED);
}

// Candidate (child 1) and reading (child 2) windows: created when missing, then given
// the input method's data.
void CtlEdit::ImeWindow (uint32_t code, uint32_t msgId, const void * data) {
    FrameId window = FrameGetChild(m_frameId, code);
    if (!window) {
        // The defaults go out in a message to the edit itself, so a class above it can replace the
        // window classes before the child is made.
        CtlEditImeProcs procs = { CtlImeCandProc, CtlImeReadingProc, CtlScrollProc };
        FrameSendMsg(m_frameId, CTL_EDIT_MSG_IME_PROCS, &procs, nullptr);
        window = FrameCreate(m_frameId, 0x120, code, code == CTL_EDIT_CHILD_CAND ? procs.candProc : procs.readingProc,
            nullptr, nullptr);
    }
    FrameSendMsg(window, msgId, (void *)data, nullptr);
    // New data can change the window's size; the next layout measures and places it again through
    // PlaceImeWindows.
    FrameInvalidateLayout(m_frameId);
}

//===========================================================================
// Drawing
//===========================================================================
void CtlEdit::DisplayText (TArray<wchar_t> * out) const {
    out->Clear();
    if (PlaceholderShown()) {
        const wchar_t * decoded = m_placeholder.Ptr() + m_placeholderIndex;
        out->Assign(decoded, StrLen(decoded) + 1);
    }
    else if (Styles() & CTL_EDIT_STYLE_PASSWORD) {
        for (uint32_t i = 0; i < Length(); ++i)
            out->Add(L'*');
        out->Add(0);
    }
    else
        out->Assign(m_text.Ptr(), m_text.Count());
}

// Decides what selection and caret to draw, which can differ from m_cursor and m_anchor. A focused
// placeholder appears fully selected with the caret at its start, although the real text is empty.
VisualFocus CtlEdit::Visual () const {
    VisualFocus v = { m_cursor, m_cursor, m_cursor, m_anchor, !m_readOnly && m_cursor == m_anchor, false };
    if (PlaceholderShown() && FrameIsFocused(m_frameId)) {
        v.primary = v.secondary = v.selA = 0;
        v.selB = StrLen(m_placeholder.Ptr() + m_placeholderIndex);
        v.caret = !m_readOnly;
    }
    else if (m_composing) {
        // In target mode the span between anchor and cursor blinks in place of a caret.
        if (m_targetMode) {
            v.selA = m_anchor;
            v.selB = m_cursor;
            v.blink = true;
            v.caret = false;
        }
        else {
            // Otherwise the highlight runs from the start of the first clause with attribute 1 or
            // 3 to the end of the last such clause. Clauses 0-2, 2-4 and 4-6 with attributes 2, 1
            // and 3 give 2 to 6. Without one it stays empty at the cursor.
            v.selA = v.selB = m_cursor;
            bool first = true;
            for (unsigned i = 0; i < m_clauses.Count(); ++i) {
                const Clause & c = m_clauses[i];
                if (c.attribute != 1 && c.attribute != 3)
                    continue;
                if (first)
                    v.selA = c.first;
                first = false;
                v.selB = c.end;
            }
        }
    }
    return v;
}

// The x of the end of the first n characters of a single line.
float CtlEdit::CharX (const wchar_t text[], uint32_t n) const {
    // The measuring box is made very wide so that the text is not broken or cut, and the width is
    // read from the pen position after the last character. Each call measures from the start of
    // the text, so a loop over characters costs one measurement apiece.
    if (!n)
        return 0;
    FramePointF pen = { 0, 0 };
    FrameTextParams params = { FRAME_TEXT_PARAM_PEN, nullptr, nullptr, nullptr, &pen };
    FrameMeasureText(m_frameId, text, n, { 0, 0, TEXT_WIDE, TEXT_WIDE }, FRAME_TEXT_SINGLE_LINE,
        FRAME_TEXT_STYLE_DEFAULT, 0, &params);
    return pen.x;
}

// Requests the highlights behind characters with attributes and behind composition clauses. Both
// the single-line Draw and any caller with several lines can use it, as positions are given in the
// whole text and split by line here.
void CtlEdit::DrawRuns (const FrameRenderMsg & render, const wchar_t display[], const Line * lines,
    unsigned lineCount, float offsetX, float offsetY) {
    if (!(render.layers & 1u << LAYER_RUNS))
        return;
    auto span = [&] (uint32_t first, uint32_t end, uint32_t selector) {
        for (unsigned i = 0; i < lineCount; ++i) {
            const Line & line = lines[i];
            const uint32_t a = std::max(first, line.start), b = std::min(end, line.start + line.count);
            if (a >= b)
                continue;
            const float x0 = offsetX + line.box.x0 + CharX(display + line.start, a - line.start);
            const float x1 = offsetX + line.box.x0 + CharX(display + line.start, b - line.start);
            FrameRequestContent(m_frameId, selector, 0, { x0, line.box.y0 + offsetY, x1, line.box.y1 + offsetY },
                LAYER_RUNS, nullptr);
        }
    };
    const uint32_t count = m_attributes.Count();
    // Neighbouring characters with the same attribute are joined into one rectangle; values
    // outside 1 to 3 draw nothing.
    for (uint32_t i = 0; i < count;) {
        const uint32_t a = m_attributes[i];
        uint32_t end = i + 1;
        while (end < count && m_attributes[end] == a)
            ++end;
        if (a >= 1 && a <= 3)
            span(i, end, CTL_EDIT_PART_CHARS + a);
        i = end;
    }
    for (unsigned i = 0; i < m_clauses.Count(); ++i) {
        const Clause & c = m_clauses[i];
        // The part selector is formed from the attribute, and DrawPartColor has colours for
        // exactly 0 to 6.
        if (c.attribute <= 6)
            span(c.first, c.end, CTL_EDIT_PART_CLAUSE + c.attribute);
    }
}

void CtlEdit::DrawParts (const FrameRenderMsg & render, const VisualFocus & v, const FrameRectF & sel, bool hasSel,
    const FrameRectF & caret) {
    // A blinking selection goes on the caret's layer, so the two share the same blink.
    const unsigned selLayer = v.blink ? LAYER_BLINK : LAYER_SELECTION;
    if (hasSel && (render.layers & 1u << selLayer))
        FrameRequestContent(m_frameId, CTL_EDIT_PART_SELECTION, 0, sel, selLayer, nullptr);
    // Parts are drawn in the frame's own coordinates; the windows placed at the caret and
    // the input method's caret rectangle are measured from the client's corner, which
    // lies the insets further in.
    m_caretRect = { caret.x0 - render.client.x0, caret.y0 - render.client.y0, caret.x1 - render.client.x0,
                    caret.y1 - render.client.y0 };
    if (v.caret && (render.layers & 1u << LAYER_BLINK))
        FrameRequestContent(m_frameId, CTL_EDIT_PART_CARET, 0, caret, LAYER_BLINK, nullptr);
    if (m_indicatorShown && (render.layers & 1u << LAYER_INDICATOR)) {
        // At least 16 screen pixels, or the text height when that is larger. With a pixel scale of
        // 0.5 and a text height of 12, 16 pixels are 8 units, so the side is 12.
        const float side = std::max(16 * FrameGetPixelScale(), FrameGetTextHeight(m_frameId));
        const float x0 = render.client.x0 + 1, y0 = 0.5f * (render.height - side);
        FrameRequestContent(m_frameId, CTL_EDIT_PART_INDICATOR, 0, { x0, y0, x0 + side, y0 + side }, LAYER_INDICATOR,
            nullptr);
    }
    // Runs whichever layers are being drawn: the cursor can move without a new layout, and the
    // input method windows have to follow it.
    m_imeAnchor = { m_caretRect.x0, m_caretRect.y0 };
    PlaceImeWindows();
}

void CtlEdit::Draw (const FrameRenderMsg & render) {
    // The text runs in the client, which the edit's own viewport clips to: from the
    // frame's edge its first characters would lie under the insets, cut off.
    const float left = render.client.x0;
    const float W = render.client.x1 - render.client.x0, H = render.height;
    const float line = FrameGetTextHeight(m_frameId);
    // Space reserved at the left for the indicator, a little more than the square of one line
    // height drawn there.
    const float indent = m_indicatorShown ? 1.2f * line : 0;
    TArray<wchar_t> display;
    DisplayText(&display);
    const wchar_t * text = display.Ptr();
    const float textW = CharX(text, display.Count() - 1);
    const VisualFocus v = Visual();
    const float x1 = CharX(text, v.primary), x2 = CharX(text, v.secondary);

    // The offset of the last drawing is the starting point, so the text stays still while the
    // cursor moves within the visible part. Text that fits is simply placed after the indent.
    float o = m_offset;
    if (textW < W - indent)
        o = indent;
    else {
        // Scrolls in whole steps, so the cursor ends up some way inside the edge. With a step of
        // 20, a width of 100, offset 0 and the cursor at 130, ceil(30 / 20) = 2 steps give -40,
        // which shows the cursor at 90.
        if (o + x2 > W)
            o -= SCROLL_STEP * std::ceil((o + x2 - W) / SCROLL_STEP);
        else if (o + x2 < indent)
            o += SCROLL_STEP * std::floor((indent - (o + x2)) / SCROLL_STEP);
        // The primary position comes second and therefore wins. Visual gives both the same index,
        // so this also completes what the floor above leaves: with step 20, offset -40 and the
        // cursor at 10, the first pass reaches -20 and this one 0.
        if (o + x1 > W)
            o -= SCROLL_STEP * std::ceil((o + x1 - W) / SCROLL_STEP);
        else if (o + x1 < indent)
            o += SCROLL_STEP * std::ceil((indent - (o + x1)) / SCROLL_STEP);
        // Stops the scroll where the end of the text meets the right edge, so no gap opens there,
        // then where its start meets the indent. In this branch the text is at least W - indent
        // wide, so the two limits cannot conflict.
        o = std::max(o, W - textW);
        if (o >= indent)
            o = indent;
    }
    // Kept for the next drawing and for PointToCursor, which must use the offset the user sees.
    m_offset = o;

    if (render.layers & 1u << LAYER_TEXT)
        FrameSendTextDrawMsg(m_frameId, CTL_EDIT_MSG_DRAW_TEXT, text, -1, { left + o, 0, left + W, H },
            FRAME_TEXT_CENTER_V | FRAME_TEXT_SINGLE_LINE, 0, 0, nullptr, nullptr);

    // Limited to the characters shown, since the selection comes from state that is kept apart
    // from the display string.
    const float sa = CharX(text, std::min(v.selA, display.Count() - 1));
    const float sb = CharX(text, std::min(v.selB, display.Count() - 1));
    const FrameRectF sel = { left + std::max(o + std::min(sa, sb), 0.0f), 0, left + std::min(o + std::max(sa, sb), W),
                             H };
    const float px = FrameGetPixelScale();
    // The caret is two pixels wide, centred on the cursor position. At either client edge half of
    // it would be clipped away, so it is moved one pixel inward.
    const float cx = left + o + x1;
    FrameRectF caret = { cx - px, 0, cx + px, H };
    if (caret.x0 < render.client.x0) {
        caret.x0 += px;
        caret.x1 += px;
    }
    else if (caret.x1 > render.client.x1) {
        caret.x0 -= px;
        caret.x1 -= px;
    }
    DrawParts(render, v, sel, v.selA != v.selB, caret);

    // Highlights over the one line, vertically centred as the text is.
    const float y0 = 0.5f * (H - line);
    // The single line is described as one Line covering the whole display, so that DrawRuns works
    // the same way as for wrapped text.
    const Line whole = { 0, display.Count() - 1, { 0, y0, textW, y0 + line } };
    DrawRuns(render, text, &whole, 1, left + o, 0);
}

// Puts the candidate and reading windows side by side below the caret and reports the caret's
// place to the system. Called from both Draw and Layout, as either the caret or the window sizes
// may have changed.
void CtlEdit::PlaceImeWindows () {
    FrameRectF client;
    FrameGetClientRect(&client, m_frameId);
    const float clientW = client.x1 - client.x0;
    FrameId windows[2];
    FrameSizeF sizes[2];
    unsigned count = 0;
    float total = 0;
    for (uint32_t code : { CTL_EDIT_CHILD_CAND, CTL_EDIT_CHILD_READING }) {
        const FrameId window = FrameGetChild(m_frameId, code);
        if (!window)
            continue;
        windows[count] = window;
        FrameMeasure(window, &sizes[count], { 0, 0 });
        total += sizes[count].w;
        ++count;
    }
    // Starts at the caret but moves left until the row fits, though not past the client's left
    // edge. With a client width of 200, the caret at 150 and widths 80 and 40, the row starts at
    // 80 and the second window stands at 160.
    float x = std::max(0.0f, std::min(m_imeAnchor.x, clientW - total));
    for (unsigned i = 0; i < count; ++i) {
        FrameSetRect(windows[i], { x, m_imeAnchor.y - sizes[i].h }, sizes[i]);
        x += sizes[i].w;
    }
    if (!ImeFocused())
        return;
    // The caret in screen pixels, y from the top of the screen.
    FramePointF lowerLeft, upperRight;
    FrameMapPointBetween(&lowerLeft, m_frameId, { m_caretRect.x0, m_caretRect.y0 }, 0);
    FrameMapPointBetween(&upperRight, m_frameId, { m_caretRect.x1, m_caretRect.y1 }, 0);
    const float scale = FrameGetPixelScale();
    const EventScreenSize screen = EventGetScreenSize();
    const double h = (double)screen.height;
    // Frame y grows upward and screen y downward, so the caret's upper edge gives the smaller
    // value. At scale 1 on a screen 600 high, a caret from y 20 to 40 is reported as 560 to 580.
    OsInputSetImeRect((int)std::floor(lowerLeft.x / scale), (int)std::floor(h - upperRight.y / scale),
        (int)std::floor(upperRight.x / scale), (int)std::floor(h - lowerLeft.y / scale + 0.5));
}

void CtlEdit::Layout (const FrameMsgLayout & layout) {
    if (const FrameId hint = FrameGetChild(m_frameId, CTL_EDIT_CHILD_CAPS_HINT)) {
        // Measured against a width of 200, then placed 16 units in from the right edge and flush
        // with the top, as y grows upward.
        FrameSizeF size;
        FrameMeasure(hint, &size, { 200, 0 });
        FrameSetRect(hint, { layout.width - size.w - 16, layout.height - size.h }, size);
    }
    PlaceImeWindows();
}

//===========================================================================
// Set text, hit test, keys, mouse
//===========================================================================
void CtlEdit::SetText (const wchar_t text[]) {
    ASSERT(text);
    CompleteComposition();
    m_text.Assign(text, StrLen(text) + 1);
    m_attributes.Clear();
    m_cursor = m_anchor = Length();
    // Assigned text is filtered like pasted text and cut to the limit, so what is stored can
    // differ from what was passed.
    Validate(false, true);
    m_cursor = m_anchor = Length();
    Redraw();
}

// Turns a point in frame coordinates into a cursor position; y is ignored, as there is one line.
// Points left of the text give 0 and points past the client give the end, so a drag beyond an edge
// selects up to that end.
uint32_t CtlEdit::PointToCursor (float x, float) {
    if (PlaceholderShown())
        return 0;
    FrameRectF client, insets;
    FrameGetClientRect(&client, m_frameId);
    FrameGetInsets(&insets, m_frameId);
    // The text starts the offset into the client (see Draw).
    const float xp = x - insets.x0 - m_offset;
    if (xp <= 0)
        return 0;
    if (x > insets.x0 + client.x1 - client.x0)      // past the client's right edge
        return Length();
    // Measured on the displayed string, so a password is hit-tested against its asterisks rather
    // than the hidden characters.
    TArray<wchar_t> display;
    DisplayText(&display);
    float left = 0;
    for (uint32_t i = 0; i < Length(); ++i) {
        const float right = CharX(display.Ptr(), i + 1);
        // Picks the nearer edge of the character under the point. For one spanning 10 to 18, 13
        // gives the position before it and 15 the one after; the exact middle, 14, also goes
        // after.
        if (xp < right)
            return xp - left < right - xp ? i : i + 1;
        left = right;
    }
    return Length();
}

// Returns true just for cursor moves, which the caller then redraws. Branches that change the text
// redraw before they notify, and return false after it.
bool CtlEdit::SingleLineKey (const FrameKeyMsg & key) {
    const bool ctrl = (key.modifiers & FRAME_MODIFIER_CTRL) != 0;
    const bool shift = (key.modifiers & FRAME_MODIFIER_SHIFT) != 0;
    const uint32_t length = Length();
    // Ends each cursor move. Without Shift the anchor follows and the selection closes; with Shift
    // it stays, and the selection stretches to the new cursor.
    auto collapse = [&] {
        if (!shift)
            m_anchor = m_cursor;
        TellImeSelection();
    };
    switch (key.key) {
        case KEY_CAPS_LOCK:
            if (Styles() & CTL_EDIT_STYLE_PASSWORD)
                CapsLockHint(FrameIsKeyToggled(KEY_CAPS_LOCK));
            return false;
        case CTL_KEY_ESCAPE:
            Notify(CTL_EDIT_NOTIFY_ESCAPE);
            return false;
        case CTL_KEY_ENTER:
        case CTL_KEY_NUMPAD_ENTER:
            Notify(CTL_EDIT_NOTIFY_ENTER);
            return false;
        case CTL_KEY_TAB:
            Notify(CTL_EDIT_NOTIFY_TAB);
            return false;
        case KEY_BACKSPACE:
        case KEY_DELETE:
            if (m_readOnly)
                return false;
            if (m_cursor != m_anchor)
                DeleteSelection();
            else if (key.key == KEY_BACKSPACE && m_cursor) {
                // DeleteRange removes the characters but leaves the positions to the caller;
                // Delete needs no adjustment because the cursor stays in front of the gap.
                DeleteRange(m_cursor - 1, m_cursor);
                m_anchor = --m_cursor;
            }
            else if (key.key == KEY_DELETE && m_cursor < length)
                DeleteRange(m_cursor, m_cursor + 1);
            // Joined neighbours may break the blank or case rules, so they are checked again. This
            // and the notification also follow when there was nothing to delete.
            Validate(true, true);
            Redraw();
            Notify(CTL_EDIT_NOTIFY_CHANGED);
            return false;
        case KEY_END:
        case KEY_HOME:
            m_cursor = key.key == KEY_END ? length : 0;
            collapse();
            return true;
        case KEY_LEFT:
            if (ctrl)
                m_cursor = m_cursor ? WordLeft(m_cursor - 1) : 0;
            else if (m_cursor != m_anchor && !shift)
                m_cursor = SelMin();
            else if (m_cursor)
                --m_cursor;
            collapse();
            return true;
        case KEY_RIGHT:
            if (ctrl) {
                if (m_cursor < length)
                    m_cursor = WordRight(m_cursor + 1);
            }
            else if (m_cursor != m_anchor && !shift)
                m_cursor = SelMax();
            else if (m_cursor < length)
                ++m_cursor;
            collapse();
            return true;
        default:
            break;
    }
    if (!ctrl)
        return false;
    switch (key.key) {
        case KEY_A: {
            // Sent as a message rather than set directly; its handler also redraws and informs the
            // input method.
            CtlEditSelection all = { length, 0 };
            FrameSendMsg(m_frameId, CTL_EDIT_MSG_SET_SELECTION, &all, nullptr);
            return false;
        }
        case KEY_C:
            Copy();
            return false;
        case KEY_V:
            if (Paste())
                Notify(CTL_EDIT_NOTIFY_CHANGED);
            return false;
        case KEY_X:
            // Copy returns false for a password or an empty selection, and then nothing is
            // removed.
            if (!m_readOnly && Copy()) {
                DeleteSelection();
                Validate(true, true);
                Redraw();
                Notify(CTL_EDIT_NOTIFY_CHANGED);
            }
            return false;
        default:
            return false;
    }
}

void CtlEdit::KeyDown (const FrameKeyMsg & key) {
    // The order of the test matters: after a false result, which includes the branches that notify
    // the parent, no member of the edit is read again.
    if (SingleLineKey(key) && FrameIsValid(m_frameId))
        Redraw();
}

void CtlEdit::ButtonDown (const FrameMouseMsg & mouse) {
    // During a composition a click of any button just completes it and does not move the cursor.
    if (m_composing && g_imeEdit == m_frameId) {
        ImeCommand(IME_CMD_COMPLETE);
        return;
    }
    if (mouse.button)
        return;
    // Remembered so that mouse movement can be told apart from a press that stayed in place.
    m_press = { mouse.x, mouse.y };
    if (mouse.flag) {
        // Selects the word at the cursor left by the previous press. The anchor is computed first,
        // since the next line overwrites the cursor it depends on. In "ab cd" with the cursor at
        // 1, the result is 0 to 3, trailing blank included.
        m_anchor = WordLeft(m_cursor);
        m_cursor = WordRight(m_cursor);
    }
    else {
        const uint32_t index = CursorAtPointer(mouse);
        if (index == NO_INDEX)
            return;
        m_cursor = index;
        if (!(mouse.modifiers & FRAME_MODIFIER_SHIFT))
            m_anchor = index;
    }
    Redraw();
    TellImeSelection();
}

void CtlEdit::Created () {
    FrameSetScrollOffset(m_frameId, { 0, 0 });
}

} // namespace ICtlEdit

using namespace ICtlEdit;

namespace {

//===========================================================================
// Procedure
//===========================================================================
CtlEdit * Edit (const FrameMsgHdr & hdr) {
    // The param slot is filled by FRAME_MSG_CREATE and emptied by FRAME_MSG_DESTROY, so handlers
    // for messages outside that span must not call this.
    ASSERT(hdr.param && *hdr.param && "obj");
    return (CtlEdit *)*hdr.param;
}

// Gives the default colour of a part, 0 meaning that nothing is drawn. Characters with attribute 2
// are requested by DrawRuns but have no colour here.
uint32_t DrawPartColor (uint32_t selector, bool focusedEditable) {
    static const uint32_t CLAUSES[7] = { 0x80C8C832, 0xFF64C864, 0x8064C864, 0xFF32C8C8, 0x80FA3232, 0x4032C8C8,
        0x40C8C832 };
    switch (selector) {
        case CTL_EDIT_PART_BACKGROUND: return focusedEditable ? 0xFF555555 : 0xFF464646;
        case CTL_EDIT_PART_CARET:      return 0xFFF0F0F0;
        case CTL_EDIT_PART_CHARS + 1:  return 0x80FA3232;
        case CTL_EDIT_PART_CHARS + 3:  return 0x80C8C832;
        case CTL_EDIT_PART_SELECTION:  return 0x60A096DC;
        default:
            if (selector >= CTL_EDIT_PART_CLAUSE && selector < CTL_EDIT_PART_CLAUSE + 7)
                return CLAUSES[selector - CTL_EDIT_PART_CLAUSE];
            return 0;
    }
}

void CtlEditDrawPart (const FrameMsgHdr & hdr, const FrameMsgContent & request) {
    const uint32_t color = DrawPartColor(request.selector, FrameIsFocused(hdr.frameId) && !Edit(hdr)->m_readOnly);
    if (!color)
        return;
    FrameRectF r = request.rect;
    if (request.selector == CTL_EDIT_PART_BACKGROUND)
        r = { r.x0 + 1, r.y0 + 1, r.x1 - 1, r.y1 - 1 };
    // The material is made for this one request and its handle closed once it has been added to
    // the content.
    HGrMaterial material = GrBuildSolidMaterialEx(color, MATERIAL_FLAGS, 0);
    FrameContentAddMaterial(hdr.frameId, r, material, { 0, 0 }, { 1, 1 }, request.layer, request.out);
    HandleClose((HHandle)material);
}

void StyleChecks (uint32_t styles) {
    if ((styles & CTL_EDIT_STYLE_ENABLE_IME) && (styles & CTL_EDIT_STYLE_PASSWORD))
        ASSERTMSG("!(CTL_EDIT_STYLE_ENABLE_IME && CTL_EDIT_STYLE_PASSWORD)");
    // MULTIWORD only decides which blanks survive between words, so it needs a style that defines
    // the word characters. NO_WHITESPACE contradicts it: the filter would drop each blank before
    // the MULTIWORD rule is reached.
    if ((styles & CTL_EDIT_STYLE_MULTIWORD) && !(styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC)))
        ASSERTMSG("CTL_EDIT_STYLE_MULTIWORD needs CTL_EDIT_STYLE_ALPHA or CTL_EDIT_STYLE_NUMERIC");
    if ((styles & CTL_EDIT_STYLE_MULTIWORD) && (styles & CTL_EDIT_STYLE_NO_WHITESPACE))
        ASSERTMSG("!(CTL_EDIT_STYLE_MULTIWORD && CTL_EDIT_STYLE_NO_WHITESPACE)");
}

// The frame layer's messages: life, drawing, input and text.
uint32_t OnFrameMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    // Copied up front so that validity can be tested after a notification without touching the
    // object. Cases that break go on to the base class; those that return 0 end here.
    const FrameId frameId = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CONTENT:
            CtlEditDrawPart(hdr, *(const FrameMsgContent *)data);
            return 0;
        case FRAME_MSG_CHAR:
            Edit(hdr)->InsertChar((wchar_t)((const FrameCharMsg *)data)->character);
            break;
        case FRAME_MSG_BASE_CLASS: {
            FrameMsgBaseClass & base = *(FrameMsgBaseClass *)data;
            StyleChecks(*base.styles);
            *base.styles |= CTL_STYLE_FOCUS_STOP;
            base.baseProc = CtlDefProc;
            return 0;
        }
        case FRAME_MSG_RENDER:
            Edit(hdr)->Draw(*(const FrameRenderMsg *)data);
            break;
        case FRAME_MSG_CREATE:
            ASSERT(hdr.param && !*hdr.param && "!obj");
            // The style at creation fixes the class of the object for its whole life; setting it
            // later would affect the filter but not the object.
            if (hdr.styles & CTL_EDIT_STYLE_MULTILINE)
                *hdr.param = new CtlEditMultiLine(frameId);
            else
                *hdr.param = new CtlEdit(frameId);
            break;
        case FRAME_MSG_CREATED:
            Edit(hdr)->Created();
            break;
        case FRAME_MSG_DESTROY: {
            CtlEdit * edit = Edit(hdr);
            // Destruction may come while the edit still has the focus. Without these steps
            // g_imeEdit would name a dead frame, and secret input would stay on for the rest of
            // the program.
            if (g_imeEdit == frameId)
                g_imeEdit = 0;
            if (FrameIsFocused(frameId) && (hdr.styles & CTL_EDIT_STYLE_PASSWORD))
                EventSetSecretInput(false);
            delete edit;
            *hdr.param = nullptr;
            break;
        }
        case FRAME_MSG_INSETS:
            ASSERT(result && "param");
            *(FrameRectF *)result = { 4, 4, 4, 4 };
            return 0;
        case FRAME_MSG_KEY_DOWN: {
            const FrameKeyMsg & key = *(const FrameKeyMsg *)data;
            // Keys with Alt held go straight to the base class, so Ctrl+Alt combinations do not
            // trigger the Ctrl shortcuts.
            if (!(key.modifiers & FRAME_MODIFIER_ALT)) {
                Edit(hdr)->KeyDown(key);
                if (!FrameIsValid(frameId))
                    return 0;
            }
            break;
        }
        case FRAME_MSG_FOCUS:
            Edit(hdr)->Focus(data != nullptr);
            if (!FrameIsValid(frameId))
                return 0;
            break;
        case FRAME_MSG_BUTTON_DOWN:
            Edit(hdr)->ButtonDown(*(const FrameMouseMsg *)data);
            break;
        case FRAME_MSG_MOUSE_MOVE: {
            CtlEdit * edit = Edit(hdr);
            const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
            const float dx = mouse.x - edit->m_press.x, dy = mouse.y - edit->m_press.y;
            // Extends the selection while button 0 is held, leaving the anchor where it is. The
            // tiny threshold filters out move messages without movement, which would otherwise
            // pull the cursor of a word just selected back to the pointer.
            if (!edit->m_composing && (mouse.buttonState & 1) && dx * dx + dy * dy > 1.1920929e-7f) {
                const uint32_t index = edit->CursorAtPointer(mouse);
                if (index != NO_INDEX && index != edit->m_cursor) {
                    edit->m_cursor = index;
                    edit->Redraw();
                    edit->TellImeSelection();
                }
            }
            break;
        }
        case FRAME_MSG_WHEEL:
            Edit(hdr)->Wheel(*(const FrameMouseMsg *)data);
            break;
        case FRAME_MSG_CHILD_NOTIFY:
            Edit(hdr)->ChildNotify(*(const FrameNotifyMsg *)data);
            break;
        case FRAME_MSG_LAYOUT:
            Edit(hdr)->Layout(*(const FrameMsgLayout *)data);
            break;
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            TArray<wchar_t> display;
            Edit(hdr)->DisplayText(&display);
            // With nothing to show, the edit asks for a square of one line height rather than
            // collapsing to zero.
            if (display.Count() <= 1) {
                const float line = FrameGetTextHeight(frameId);
                *measure.answer = { line, line };
            }
            else
                *measure.answer = FrameMeasureText(frameId, display.Ptr(), FRAME_TEXT_ALL,
                    { 0, 0, measure.width, measure.height }, FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0,
                    nullptr);
            return 0;
        }
        case FRAME_MSG_TEXT_STYLE:
            Edit(hdr)->Redraw();
            break;
        case FRAME_MSG_TEXT_DECODED: {
            const FrameMsgTextDecoded & decoded = *(const FrameMsgTextDecoded *)data;
            CtlEdit * edit = Edit(hdr);
            // A nonzero key marks text this handler does not own, and an empty array means the
            // placeholder was cleared while its decoding was under way.
            if (decoded.key || !edit->m_placeholder.Count())
                break;
            // Cuts off any earlier decoding behind the coded text and appends the new one. A coded
            // text of 3 characters takes 4 places, so the decoded part starts at index 4. The
            // coded text is kept for decoding again.
            const uint32_t coded = StrLen(edit->m_placeholder.Ptr()) + 1;
            edit->m_placeholder.SetCount(coded);
            edit->m_placeholderIndex = coded;
            edit->m_placeholder.AddRange(decoded.text, StrLen(decoded.text) + 1);
            if (!edit->Length())
                edit->Redraw();
            return 0;
        }
        // A placeholder is decoded again from its coded text; the subscription is made when the
        // placeholder is set.
        case FRAME_MSG_FONT_SET:
            if (Edit(hdr)->m_placeholder.Count())
                Edit(hdr)->DecodePlaceholder();
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

// The input method's messages: candidates, indicator, reading and composition.
uint32_t OnImeMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frameId = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_IME_FIRST:           // candidate list changed
        case FRAME_MSG_IME_FIRST + 2: {     // opened
            const FrameImeCandidatesMsg & in = *(const FrameImeCandidatesMsg *)data;
            const CtlImeCandList list = { in.words[0], in.words[1], in.words[2], (int32_t)in.words[3], in.words[4],
                in.words[5], in.words[6], in.words[7], (const wchar_t *)in.data };
            Edit(hdr)->ImeWindow(CTL_EDIT_CHILD_CAND, CTL_IME_CAND_MSG_LIST, &list);
            break;
        }
        case FRAME_MSG_IME_FIRST + 1:
            DestroyChild(frameId, CTL_EDIT_CHILD_CAND);
            break;
        case FRAME_MSG_IME_FIRST + 3: {
            CtlEdit * edit = Edit(hdr);
            const uint32_t * words = (const uint32_t *)data;
            // The second word switches the indicator, and with it the text indent and whether
            // Composition accepts messages.
            if (words[0] != edit->m_imeMode || words[1] != edit->m_indicatorShown) {
                edit->m_imeMode = words[0];
                edit->m_indicatorShown = words[1];
                edit->Redraw();
            }
            break;
        }
        case FRAME_MSG_IME_FIRST + 4:
            DestroyChild(frameId, CTL_EDIT_CHILD_READING);
            break;
        case FRAME_MSG_IME_FIRST + 5: {
            const FrameImeReadingMsg & in = *(const FrameImeReadingMsg *)data;
            const CtlImeReading reading = { in.words[0], in.words[1], (int32_t)in.words[2], in.words[3], in.data };
            Edit(hdr)->ImeWindow(CTL_EDIT_CHILD_READING, CTL_IME_READING_MSG_SET, &reading);
            break;
        }
        case FRAME_MSG_IME_FIRST + 6: {
            CtlEdit * edit = Edit(hdr);
            const uint32_t * words = (const uint32_t *)data;
            const uint32_t length = edit->Length();
            edit->m_cursor = std::min(words[0], length);
            // The cursor is one end of the selection and the anchor must be the other. Words 5, 2,
            // 5 give anchor 2, and words 2, 2, 5 give anchor 5. The change came from the input
            // method, so it is not reported back.
            edit->m_anchor = std::min(words[2] == words[0] ? words[1] : words[2], length);
            edit->Redraw();
            break;
        }
        case FRAME_MSG_IME_LAST:
            Edit(hdr)->Composition(data);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

// The edit box's own messages.
uint32_t OnEditMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frameId = hdr.frameId;
    switch (hdr.msgId) {
        case CTL_EDIT_MSG_GET_READ_ONLY:
            ASSERT(result && "readOnly");
            *(uint32_t *)result = Edit(hdr)->m_readOnly;
            break;
        case CTL_EDIT_MSG_GET_TEXT: {
            ASSERT(result && "text");
            CtlEdit * edit = Edit(hdr);
            wchar_t * out = (wchar_t *)result;
            const unsigned chars = (unsigned)(uintptr_t)data;
            StrCopy(out, edit->m_text.Ptr(), chars);
            // The filter lets one blank stand at the end, as the user may be about to type another
            // word. It is hidden from callers here: "ab " is returned as "ab". With no room in the
            // buffer, the buffer is not read.
            if ((hdr.styles & CTL_EDIT_STYLE_MULTIWORD) && chars) {
                const unsigned length = StrLen(out);
                if (length && IsBlank(out[length - 1]))
                    out[length - 1] = 0;
            }
            break;
        }
        case CTL_EDIT_MSG_GET_LENGTH: {
            ASSERT(result && "textLen");
            CtlEdit * edit = Edit(hdr);
            ASSERT(edit->m_text.Count() && "m_text.Count()");
            uint32_t length = edit->Length();
            // Matches the trimming in CTL_EDIT_MSG_GET_TEXT, so the length agrees with the text a
            // caller receives.
            if ((hdr.styles & CTL_EDIT_STYLE_MULTIWORD) && length && IsBlank(edit->m_text[length - 1]))
                --length;
            *(uint32_t *)result = length;
            break;
        }
        case CTL_EDIT_MSG_SET_ATTRIBUTES: {
            const CtlEditAttributes & in = *(const CtlEditAttributes *)data;
            CtlEdit * edit = Edit(hdr);
            // Setting the same attributes again costs no redraw, so a caller may repeat them
            // freely.
            const bool same = in.count == edit->m_attributes.Count()
                && (!in.count || !memcmp(in.attributes, edit->m_attributes.Ptr(), in.count * sizeof(uint32_t)));
            if (!same) {
                edit->m_attributes.Assign(in.attributes, in.count);
                FrameInvalidateContent(frameId);
            }
            break;
        }
        case CTL_EDIT_MSG_SET_MAX_CHARS: {
            const uint32_t charCount = (uint32_t)(uintptr_t)data;
            // The terminator is counted, so 1 permits just an empty text. Text already longer is
            // cut at once.
            ASSERT(charCount >= 1);
            CtlEdit * edit = Edit(hdr);
            edit->m_maxCharCount = charCount;
            if (charCount < edit->m_text.Count()) {
                edit->Validate(true, false);
                edit->Redraw();
            }
            break;
        }
        case CTL_EDIT_MSG_SET_READ_ONLY: {
            CtlEdit * edit = Edit(hdr);
            edit->m_readOnly = data != nullptr;
            // A composition cannot go on in a read-only edit, because Composition ignores its
            // messages there.
            edit->CompleteComposition();
            edit->Redraw();
            break;
        }
        case CTL_EDIT_MSG_SET_PLACEHOLDER: {
            CtlEdit * edit = Edit(hdr);
            const wchar_t * coded = (const wchar_t *)data;
            // Marks that no decoded text exists yet; FRAME_MSG_TEXT_DECODED sets the real index.
            edit->m_placeholderIndex = NO_INDEX;
            if (coded && *coded) {
                edit->m_placeholder.Assign(coded, StrLen(coded) + 1);
                FrameSubscribeMsg(frameId, FRAME_MSG_FONT_SET);
                edit->DecodePlaceholder();
            }
            else
                edit->m_placeholder.Clear();
            edit->Redraw();
            break;
        }
        case CTL_EDIT_MSG_SET_SELECTION: {
            const CtlEditSelection & sel = *(const CtlEditSelection *)data;
            CtlEdit * edit = Edit(hdr);
            // The array count includes the terminator, so the position after the last character is
            // allowed.
            ASSERT(sel.cursorIndex < edit->m_text.Count() && "selection.cursorIndex < m_text.Count()");
            ASSERT(sel.selectionTermIndex < edit->m_text.Count() && "selection.selectionTermIndex < m_text.Count()");
            edit->m_cursor = sel.cursorIndex;
            edit->m_anchor = sel.selectionTermIndex;
            edit->Redraw();
            edit->TellImeSelection();
            break;
        }
        case CTL_EDIT_MSG_SET_TEXT:
            ASSERT(data && "text");
            Edit(hdr)->SetText((const wchar_t *)data);
            break;
        case CTL_EDIT_MSG_DRAW_TEXT:
            // The default for the message Draw sends for its text; a class above can answer it and
            // draw the text differently.
            FrameContentAddTextRec(frameId, *(const FrameTextDrawMsg *)data);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

} // namespace

// Returns the character to store for c between p and n, or 0 to drop it. The steps run in order:
// control characters become blanks, then case is changed, then the styles reject what they do not
// allow. p and n are 0 at the ends of the text.
wchar_t CtlEditFilterChar (uint32_t styles, wchar_t c, wchar_t p, wchar_t n) {
    if ((c < 32 || c == 127) && !(c == 10 && (styles & CTL_EDIT_STYLE_MULTILINE)))
        c = 32;
    const bool lower = (styles & CTL_EDIT_STYLE_LOWERCASE) != 0, upper = (styles & CTL_EDIT_STYLE_UPPERCASE) != 0;
    // Both case styles together capitalise words: a letter after a blank or at the start goes up,
    // the others down, so "mARY ann" becomes "Mary Ann". Only the letters a to z are converted.
    if (lower && upper) {
        const bool wordStart = !p || IsBlank(p);
        if (wordStart && c >= 'a' && c <= 'z')
            c = (wchar_t)(c - 'a' + 'A');
        else if (!wordStart && c >= 'A' && c <= 'Z')
            c = (wchar_t)(c - 'A' + 'a');
    }
    else if (lower && c >= 'A' && c <= 'Z')
        c = (wchar_t)(c - 'A' + 'a');
    else if (upper && c >= 'a' && c <= 'z')
        c = (wchar_t)(c - 'a' + 'A');
    if (!(styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_NO_NEWLINE
            | CTL_EDIT_STYLE_NO_WHITESPACE | CTL_EDIT_STYLE_NUMERIC)))
        return c;
    if ((styles & CTL_EDIT_STYLE_NO_NEWLINE) && c == 10)
        return 0;
    if ((styles & CTL_EDIT_STYLE_NO_WHITESPACE) && IsBlank(c))
        return 0;
    if ((styles & CTL_EDIT_STYLE_MULTIWORD) && IsBlank(c)) {
        // Keeps one blank between words. A blank is dropped at the start, after another blank, or
        // before one, so the last of a run survives.
        if (!p || IsBlank(p) || IsBlank(n))
            return 0;
        return 32;
    }
    if (!(styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC)))
        return c;
    // With ALPHA and NUMERIC both set, either test is enough; whatever passes neither is dropped.
    if ((styles & CTL_EDIT_STYLE_ALPHA) && UnicodeIsLetter(c))
        return c;
    if ((styles & CTL_EDIT_STYLE_NUMERIC) && c >= '0' && c <= '9')
        return c;
    return 0;
}

// Routes by message number. The input method's range is tested first, then the control's own
// messages from FRAME_MSG_EX up; the rest belong to the frame layer.
uint32_t CtlEditProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId >= FRAME_MSG_IME_FIRST && hdr.msgId <= FRAME_MSG_IME_LAST)
        return OnImeMsg(hdr, data, result);
    if (hdr.msgId >= FRAME_MSG_EX)
        return OnEditMsg(hdr, data, result);
    return OnFrameMsg(hdr, data, result);
}

void CtlEditGetText (FrameId frameId, unsigned maxChars, wchar_t text[]) {
    ASSERT(text);
    // The capacity travels in the data pointer itself and the buffer as the result; maxChars
    // includes the terminator.
    FrameSendMsg(frameId, CTL_EDIT_MSG_GET_TEXT, (void *)(uintptr_t)maxChars, text);
}

void CtlEditSetText (FrameId frameId, const wchar_t text[]) {
    ASSERT(text);
    FrameSendMsg(frameId, CTL_EDIT_MSG_SET_TEXT, (void *)text, nullptr);
}
