// What the edit control's files share: its constants, the object of a single-line edit
// (CtlEdit; ctledit.cpp, with the procedure) and of a multi-line one (CtlEditMultiLine;
// ctleditml.cpp). Not for other modules.
#pragma once
#include <algorithm>
#include <cstring>
#include "base/os/win32/osinput.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frame.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grdev.h"

namespace ICtlEdit {
const uint32_t KEY_CAPS_LOCK = 5;
const uint32_t KEY_BACKSPACE = 18;
const uint32_t KEY_DELETE    = 19;
const uint32_t KEY_END       = 23;
const uint32_t KEY_HOME      = 24;
const uint32_t KEY_PAGE_DOWN = 26;
const uint32_t KEY_PAGE_UP   = 27;
const uint32_t KEY_DOWN      = 28;
const uint32_t KEY_LEFT      = 29;
const uint32_t KEY_RIGHT     = 30;
const uint32_t KEY_UP        = 31;
const uint32_t KEY_A = 65, KEY_C = 67, KEY_V = 86, KEY_X = 88;

const uint32_t IME_CMD_DETACH      = 0;
const uint32_t IME_CMD_ATTACH      = 1;
const uint32_t IME_CMD_CLOSE_CANDIDATES = 2;
const uint32_t IME_CMD_CANCEL      = 5;
const uint32_t IME_CMD_COMPLETE    = 6;

const unsigned LAYER_RUNS      = 4;
const unsigned LAYER_TEXT      = 6;
const unsigned LAYER_BLINK     = 7;     // the focused frame's blinking layer
const unsigned LAYER_SELECTION = 8;
const unsigned LAYER_INDICATOR = 9;

const uint32_t MATERIAL_FLAGS = 0x3E0;
// Marks an absent index: PointToCursor returns it for a miss, and m_placeholderIndex holds it
// while there is no decoded placeholder to show.
const uint32_t NO_INDEX = 0xFFFFFFFF;
const float    SCROLL_STEP = 80.0f;
// Large enough to act as no limit: wrapping uses it as a depth that cuts off no lines, and the End
// key uses it as a column past the right end of the text.
const float    TEXT_WIDE = 1e6f;
const float    HINT_FADE_SECONDS = 0.15f;
const uint32_t MAX_CHARS_DEFAULT = 0xFFFF;

// The one edit whose text the input method mirrors (ctledit.cpp).
extern FrameId g_imeEdit;

// Covers tab, line feed, vertical tab, form feed and carriage return (9 to 13) and the plain space
// (32). Other Unicode spaces, such as the no-break space 0xA0, count as ordinary characters.
inline bool IsBlank (wchar_t c) {
    return (c >= 9 && c <= 13) || c == 32;
}

inline void DestroyChild (FrameId frameId, uint32_t code) {
    if (const FrameId child = FrameGetChild(frameId, code))
        FrameDestroy(child);
}

inline void ImeCommand (uint32_t command) {
    GrDeviceImeCommand(nullptr, command, 0, 0);
}

struct Clause {
    uint32_t first, end, attribute;
};
struct Range {
    uint32_t min, max;
};
// One wrapped line. Its start indexes the display text, and start + count is where the following
// line begins. The box has y growing upward, so y1 is the top edge and later lines have smaller y
// values.
struct Line {
    uint32_t   start, count;    // count with the break
    FrameRectF box;             // laid out from the text rectangle's top
};

// Carets and selection ends as character indexes of the display text.
struct VisualFocus {
    uint32_t primary, secondary;
    uint32_t selA, selB;
    bool     caret;
    bool     blink;             // the selection blinks (drawn in the focus layer)
};

// Text, cursor and input method state of one edit. m_text keeps a terminating zero that its Count
// includes, and an edit has to keep that zero in place. The cursor and the anchor are indexes into
// the text before it, and the selection is whatever lies between them, in either direction.
// Subclasses replace the virtual handlers and share the editing helpers.
class CtlEdit {
public:
    explicit CtlEdit (FrameId frameId) : m_frameId(frameId) {
        // The terminator goes in at once, since Length subtracts one from the count and would wrap
        // around on an empty array.
        m_text.Add(0);
    }
    virtual ~CtlEdit () {}

    // x, y in the frame's own coordinates, as the text is laid out; NO_INDEX when it misses.
    virtual uint32_t PointToCursor (float x, float y);
    virtual void SetText (const wchar_t text[]);
    virtual void Draw (const FrameRenderMsg & render);
    virtual void Created ();
    virtual void KeyDown (const FrameKeyMsg & key);
    virtual void ButtonDown (const FrameMouseMsg & mouse);
    virtual void Wheel (const FrameMouseMsg &) {}
    virtual void ChildNotify (const FrameNotifyMsg &) {}
    void Layout (const FrameMsgLayout & layout);

    uint32_t Styles () const { return FrameTestStyles(m_frameId, 0xFFFFFFFF); }
    uint32_t Length () const { return m_text.Count() - 1; }
    uint32_t SelMin () const { return std::min(m_cursor, m_anchor); }
    uint32_t SelMax () const { return std::max(m_cursor, m_anchor); }
    // Both conditions are needed: g_imeEdit may still name this edit while its style does not
    // enable the input method.
    bool     ImeFocused () const { return g_imeEdit == m_frameId && (Styles() & CTL_EDIT_STYLE_ENABLE_IME); }
    // A running composition hides the placeholder even though Length is still 0.
    bool     PlaceholderShown () const {
        return !Length() && !m_composing && m_placeholderIndex != NO_INDEX;
    }

    // The pointer arrives from the client's corner, the insets in from the frame's.
    uint32_t CursorAtPointer (const FrameMouseMsg & mouse) {
        FrameRectF insets;
        FrameGetInsets(&insets, m_frameId);
        return PointToCursor(mouse.x + insets.x0, mouse.y + insets.y0);
    }
    void Redraw () {
        FrameInvalidateContent(m_frameId);
        FrameUpdateLayout(m_frameId);
    }
    // False when the parent destroyed the edit on the notification.
    bool Notify (uint32_t id) {
        // The parent's handler runs inside this call and may destroy the edit, so a caller has to
        // check the result before it goes on working with the edit.
        FrameNotifyParent(m_frameId, id, 0, 0);
        return FrameIsValid(m_frameId);
    }
    void TellImeSelection () {
        if (ImeFocused())
            OsInputSetImeSelection(m_cursor, SelMin(), SelMax());
    }
    void CompleteComposition () {
        // The command carries no edit id, so it is sent only when this edit is the one the input
        // method mirrors. Otherwise it would finish another edit's composition.
        if (m_composing && g_imeEdit == m_frameId)
            ImeCommand(IME_CMD_COMPLETE);
    }

    // Counts the characters that can still be typed, taking the selection as already replaced. The
    // maximum includes the terminator. With a maximum of 10, "hello" (Count 6) and 2 characters
    // selected, the limit is 12 and the room is 6: 3 kept characters, 6 new ones and the
    // terminator make 10. The sum is 64-bit so that a huge maximum cannot wrap, and a text already
    // over the limit gives 0.
    uint32_t Room () const {
        const uint32_t selLength = SelMax() - SelMin();
        ASSERT(selLength < m_text.Count());
        // A composition's selection does not count against the maximum, so the input
        // method (or a replayed log) can leave more characters than it.
        const uint64_t limit = (uint64_t)m_maxCharCount + selLength;
        return limit > m_text.Count() ? (uint32_t)(limit - m_text.Count()) : 0;
    }
    // Removes the characters from first up to but not including end, and leaves the cursor and
    // anchor to the caller. An empty or reversed range does nothing.
    void DeleteRange (uint32_t first, uint32_t end) {
        if (end <= first)
            return;
        wchar_t * p = m_text.Ptr();
        // The moved tail includes the terminator. Removing 1 to 3 from "abcdef" (Count 7) moves
        // the 4 elements "def" and zero to index 1 and leaves Count 5. The ranges can overlap,
        // hence memmove.
        memmove(p + first, p + end, (m_text.Count() - end) * sizeof(wchar_t));
        m_text.SetCount(m_text.Count() - (end - first));
        // Attributes run parallel to the characters, so they are cut by the same range, but only
        // when the array reaches that far.
        if (m_attributes.Count() >= end) {
            uint32_t * a = m_attributes.Ptr();
            memmove(a + first, a + end, (m_attributes.Count() - end) * sizeof(uint32_t));
            m_attributes.SetCount(m_attributes.Count() - (end - first));
        }
    }
    void DeleteSelection () {
        // The lower end is read first because it is where both cursor and anchor must land once
        // the range is gone.
        const uint32_t first = SelMin();
        DeleteRange(first, SelMax());
        m_cursor = m_anchor = first;
    }
    // Opens a gap at index and copies the characters in; the terminator moves along with the tail.
    // The cursor is not advanced here. The source must not lie inside m_text, whose contents shift
    // before the copy.
    void InsertAt (uint32_t index, const wchar_t chars[], uint32_t count) {
        const uint32_t sourceLen = Length();
        // Strictly less, because the maximum also counts the terminator: with a maximum of 10, at
        // most 9 characters fit.
        ASSERT((sourceLen + count) < m_maxCharCount);
        ASSERT(index <= sourceLen);
        m_text.SetCount(m_text.Count() + count);
        // The pointer is taken after SetCount, since growing the array may move its storage.
        wchar_t * p = m_text.Ptr();
        memmove(p + index + count, p + index, (sourceLen + 1 - index) * sizeof(wchar_t));
        memcpy(p + index, chars, count * sizeof(wchar_t));
        // Inserted characters have no attributes, so the whole array is dropped rather than left
        // out of step with the text.
        if (m_attributes.Count())
            m_attributes.SetCount(0);
    }
    void Validate (bool refilter, bool imeSwitch);
    void InsertChar (wchar_t ch);
    void Focus (bool gained);
    void DeactivateIme (bool notify);
    void Composition (const void * data);
    void CapsLockHint (bool show);
    bool Copy ();
    bool Paste ();
    void DisplayText (TArray<wchar_t> * out) const;
    VisualFocus Visual () const;
    float CharX (const wchar_t text[], uint32_t n) const;
    void PlaceImeWindows ();
    void DrawRuns (const FrameRenderMsg & render, const wchar_t display[], const Line * lines, unsigned lineCount,
             float offsetX, float offsetY);
    void DrawParts (const FrameRenderMsg & render, const VisualFocus & v, const FrameRectF & sel, bool hasSel,
             const FrameRectF & caret);
    uint32_t WordLeft (uint32_t index) const;
    uint32_t WordRight (uint32_t index) const;
    bool SingleLineKey (const FrameKeyMsg & key);
    void ImeWindow (uint32_t code, uint32_t msgId, const void * data);
    void DecodePlaceholder () {
        // Cleared before the request, so PlaceholderShown stays false until a decoded text has set
        // an index again.
        m_placeholderIndex = NO_INDEX;
        FrameDecodeText(m_frameId, m_placeholder.Ptr(), 0);
    }

    FrameId          m_frameId;
    uint32_t         m_cursor = 0;
    // The fixed end of the selection. It equals m_cursor when nothing is selected.
    uint32_t         m_anchor = 0;
    TArray<Clause>   m_clauses{ 21 };
    uint32_t         m_composing = 0;
    uint32_t         m_targetMode = 0;
    uint32_t         m_imeActive = 0;
    uint32_t         m_indicatorShown = 0;
    uint32_t         m_imeMode = 0;
    FramePointF      m_imeAnchor = { 0, 0 };         // the caret's lower-left corner, client coordinates
    float            m_offset = 0;
    // Includes the terminator, see Room.
    uint32_t         m_maxCharCount = MAX_CHARS_DEFAULT;
    uint32_t         m_readOnly = 0;
    TArray<wchar_t>  m_text{ 128 };
    TArray<wchar_t>  m_placeholder{ 128 };     // the coded string, then its decoded text
    uint32_t         m_placeholderIndex = NO_INDEX;
    TArray<uint32_t> m_attributes{ 64 };
    FramePointF      m_press = { 0, 0 };
    FrameRectF       m_caretRect = { 0, 0, 0, 0 };   // client coordinates
};

//===========================================================================
// Multi-line
//===========================================================================
class CtlEditMultiLine : public CtlEdit {
public:
    explicit CtlEditMultiLine (FrameId frameId) : CtlEdit(frameId) {}

    uint32_t PointToCursor (float x, float y) override;
    void SetText (const wchar_t text[]) override {
        CtlEdit::SetText(text);
        m_cursor = m_anchor = 0;
        m_displayedChars = { 0, 0 };
        m_requestedLine = -1;
        m_column = -1;
    }
    void Draw (const FrameRenderMsg & render) override;
    void Created () override;
    void KeyDown (const FrameKeyMsg & key) override;
    void Wheel (const FrameMouseMsg & mouse) override {
        const uint32_t before = m_firstLine;
        // The top bit of the button value is the sign of the wheel movement: set means toward the
        // end of the text. One message scrolls one line, whatever its amount.
        ScrollLines(mouse.button & 0x80000000 ? 1 : -1);
        if (m_firstLine != before)
            Redraw();
    }
    void ChildNotify (const FrameNotifyMsg & notify) override;

    // Lines of the display text wrapped in the last text rectangle.
    void Wrap (const wchar_t display[], TArray<Line> * lines) const;
    unsigned LineOf (const TArray<Line> & lines, uint32_t index) const;
    unsigned LinesPerPage (const TArray<Line> & lines) const;
    unsigned LastPageFirst (const TArray<Line> & lines) const;
    void ScrollLines (int delta);
    void ShowCursor ();

    // min is the scroll position, the first character of the top line; Draw works out max from the
    // lines that fit.
    Range      m_displayedChars = { 0, 0 };
    // The top line's number as of the last draw or scroll. Hit testing starts from it.
    uint32_t   m_firstLine = 0;
    // A line the scroll bar asked for, which Draw prefers to m_displayedChars.min; -1 when there
    // is none.
    int32_t    m_requestedLine = -1;
    // The x that Up and Down try to keep while crossing shorter lines. A negative value makes the
    // next Draw take the caret's x.
    float      m_column = -1;
    FrameRectF m_textRect = { 0, 0, 0, 0 };
};

} // namespace ICtlEdit
