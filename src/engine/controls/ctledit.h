// Text entry: the edit control, its input-method candidate and reading windows, and the
// autocomplete edit.
//
// CtlEditProc keeps one line that scrolls sideways, or wrapped lines with a vertical
// scroll bar (CTL_EDIT_STYLE_MULTILINE). Every typed, pasted or set character passes a
// filter by the styles; the text holds at most a maximum number of characters. It copies
// and pastes through the Windows clipboard, masks a password, shows a placeholder while
// empty and takes composed text from the input method: while it has the focus with
// CTL_EDIT_STYLE_ENABLE_IME the input method is attached to the device window, and the
// composition, candidate lists and reading strings arrive as frame messages 22 to 29.
// It draws its background, caret, selection and highlights by asking its own frame for
// content parts (CTL_EDIT_PART_*), so that a skin class above it may draw them.
//
// While a password edit has the focus the event layer records typed characters as '*'.
//
// Contract: game thread only. Style conflicts, missing buffers, selections out of range
// and a maximum below 1 assert; input-method records (outside data) are clamped to what
// they hold and logged.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

//===========================================================================
// Edit
//===========================================================================
const uint32_t CTL_EDIT_STYLE_ALPHA          = 0x2000;
const uint32_t CTL_EDIT_STYLE_LOWERCASE      = 0x4000;      // with UPPERCASE: words capitalised
const uint32_t CTL_EDIT_STYLE_UPPERCASE      = 0x8000;
const uint32_t CTL_EDIT_STYLE_NO_PASTE       = 0x10000;
const uint32_t CTL_EDIT_STYLE_ENABLE_IME     = 0x20000;
const uint32_t CTL_EDIT_STYLE_NO_SCROLLBAR   = 0x40000;
const uint32_t CTL_EDIT_STYLE_MULTILINE      = 0x80000;
const uint32_t CTL_EDIT_STYLE_MULTIWORD      = 0x100000;    // blanks only single, between words
const uint32_t CTL_EDIT_STYLE_NO_NEWLINE     = 0x200000;
const uint32_t CTL_EDIT_STYLE_NO_WHITESPACE  = 0x400000;
const uint32_t CTL_EDIT_STYLE_NUMERIC        = 0x800000;
const uint32_t CTL_EDIT_STYLE_PASSWORD       = 0x1000000;
const uint32_t CTL_EDIT_STYLE_KEEP_SELECTION = 0x2000000;

// Content part selectors (message 1); 2 + a: characters of attribute a; 5 + a: clause
// of attribute a.
const uint32_t CTL_EDIT_PART_BACKGROUND = 0;
const uint32_t CTL_EDIT_PART_CARET      = 1;
const uint32_t CTL_EDIT_PART_CHARS      = 2;
const uint32_t CTL_EDIT_PART_CLAUSE     = 5;
const uint32_t CTL_EDIT_PART_INDICATOR  = 12;
const uint32_t CTL_EDIT_PART_SELECTION  = 13;

const uint32_t CTL_EDIT_MSG_GET_READ_ONLY   = 70;   // result: uint32_t
const uint32_t CTL_EDIT_MSG_GET_TEXT        = 71;   // value: buffer characters; result: wchar_t buffer
const uint32_t CTL_EDIT_MSG_GET_LENGTH      = 72;   // result: uint32_t
const uint32_t CTL_EDIT_MSG_SET_ATTRIBUTES  = 73;   // data: const CtlEditAttributes *
const uint32_t CTL_EDIT_MSG_SET_MAX_CHARS   = 74;   // value: characters with the terminator, >= 1
const uint32_t CTL_EDIT_MSG_SET_READ_ONLY   = 75;   // value
const uint32_t CTL_EDIT_MSG_SET_PLACEHOLDER = 76;   // coded string or null
const uint32_t CTL_EDIT_MSG_SET_SELECTION   = 77;   // data: const CtlEditSelection *
const uint32_t CTL_EDIT_MSG_SET_TEXT        = 78;   // wide string; no notification
const uint32_t CTL_EDIT_MSG_DRAW_TEXT       = 79;   // FrameTextDrawMsg: the text hook
const uint32_t CTL_EDIT_MSG_CAPS_HINT       = 80;   // CtlEditCapsHint, zeroed; answered by a skin
const uint32_t CTL_EDIT_MSG_IME_PROCS       = 81;   // CtlEditImeProcs, preset; answered by a skin

const uint32_t CTL_EDIT_NOTIFY_CHANGED    = 6;
const uint32_t CTL_EDIT_NOTIFY_FOCUS      = 7;
const uint32_t CTL_EDIT_NOTIFY_FOCUS_LOST = 8;
const uint32_t CTL_EDIT_NOTIFY_ENTER      = 9;
const uint32_t CTL_EDIT_NOTIFY_ESCAPE     = 10;
const uint32_t CTL_EDIT_NOTIFY_TAB        = 11;

// Children of the edit.
const uint32_t CTL_EDIT_CHILD_SCROLL    = 0;    // multi-line
const uint32_t CTL_EDIT_CHILD_CAND      = 1;
const uint32_t CTL_EDIT_CHILD_READING   = 2;
const uint32_t CTL_EDIT_CHILD_CAPS_HINT = 3;

struct CtlEditSelection {
    uint32_t cursorIndex;
    uint32_t selectionTermIndex;
};
struct CtlEditAttributes {
    uint32_t         count;         // 0 clears
    const uint32_t * attributes;    // one per character
};
struct CtlEditCapsHint {
    const wchar_t * codedText;      // null: no hint
    FrameProc       classProc;      // pushed on the hint's static text, or null
};
struct CtlEditImeProcs {
    FrameProc candProc;
    FrameProc readingProc;
    FrameProc scrollProc;
};

uint32_t CtlEditProc (const FrameMsgHdr & hdr, void * data, void * result);
// At most maxChars characters with the terminator.
void     CtlEditGetText (FrameId frameId, unsigned maxChars, wchar_t text[]);
void     CtlEditSetText (FrameId frameId, const wchar_t text[]);
// The character as the edit's styles take it, 0 when refused; prev is the character
// before the insertion point (0 at the start), next the one after it.
wchar_t  CtlEditFilterChar (uint32_t styles, wchar_t ch, wchar_t prev, wchar_t next);

//===========================================================================
// Input-method windows, children of the focused edit
//===========================================================================
// Message 70 of the candidate window: one page of the input method's candidate list.
struct CtlImeCandList {
    uint32_t        vertical;
    uint32_t        count;          // candidates in the whole list
    uint32_t        labelBase;      // number of the page's first candidate
    int32_t         selection;      // -1: none
    uint32_t        pageStart;
    uint32_t        pageSize;       // at most 10
    uint32_t        currentPageSize;    // strings that follow, at most 10
    uint32_t        bytes;          // of the strings, terminators included
    const wchar_t * strings;        // consecutive zero-terminated strings
};
// Message 71 of the candidate window, asked of its own frame after the defaults are set.
struct CtlImeCandMetrics {
    FrameProc nextPageProc, prevPageProc, itemProc, scrollProc, pageTextProc;
    float     gapAfterPrev, gapAfterScroll, gapAfterPageText;
    float     numberWidthH, minWidthV, numberWidthV;
};
// Message 70 of the reading window.
struct CtlImeReading {
    uint32_t     horizontal;
    uint32_t     count;             // strings; more than 20 are cut
    int32_t      highlight;
    uint32_t     bytes;
    const void * strings;           // consecutive zero-terminated wide strings
};
const uint32_t CTL_IME_CAND_MSG_LIST     = 70;
const uint32_t CTL_IME_CAND_MSG_METRICS  = 71;
const uint32_t CTL_IME_READING_MSG_SET   = 70;
const uint32_t CTL_IME_READING_MSG_DRAW  = 71;  // FrameTextDrawMsg: the text hook

uint32_t CtlImeCandProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t CtlImeCandItemProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t CtlImeNextPageBtnProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t CtlImePrevPageBtnProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t CtlImeReadingProc (const FrameMsgHdr & hdr, void * data, void * result);

//===========================================================================
// Autocomplete edit: an edit (its base) that lists the candidates beginning with the
// typed text below itself and completes the text with the first of them.
//===========================================================================
const uint32_t CTL_AUTOCOMPLETE_STYLE_SHOW_ALL = 0x4000000;     // the list opens with the focus

const uint32_t CTL_AUTOCOMPLETE_CHILD_LIST      = 0;
const uint32_t CTL_AUTOCOMPLETE_MSG_CANDIDATES  = 82;   // data: const CtlAutoCompleteStrings *
const uint32_t CTL_AUTOCOMPLETE_MSG_METRICS     = 83;   // CtlAutoCompleteMetrics, preset; answered by a skin

struct CtlAutoCompleteStrings {
    const wchar_t * strings;        // consecutive zero-terminated strings
    uint32_t        chars;          // in all, terminators included
};
struct CtlAutoCompleteMetrics {
    FrameProc itemProc;
    FrameProc listProc;
    float     leftOffset, widthAdjust, offsetAbove, offsetBelow, maxHeight;
};

uint32_t CtlEditAutoCompleteProc (const FrameMsgHdr & hdr, void * data, void * result);
