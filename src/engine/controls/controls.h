// Controls: frame procedures that screens are assembled from. Each keeps its per-frame
// object in its class's param slot from message 9 to message 11, passes what it does not
// handle down to its base, and tells its parent of user actions by notifications.
//
// The conventions every control shares, with the default procedures of controls and
// dialogs and the message senders, are in ctldef.h; the button in ctlbtn.h; the static
// text, image-list image and image in ctlstatic.h; the layout builder in ctllayout.h;
// the frame list, whose items are child frames, in ctlflist.h.
// Here: a clickable line of text (CtlTextBtnProc) and the marked-up text control
// (CtlTextMlProc), which decodes a coded string, draws its markup, builds buttons for
// its anchors and children for its images.
// The slider and progress bar are in ctlslider.h, tabbed pages in ctlpage.h, the model
// controls in ctlmodel.h and the message dialog in dlgmsg.h.
//
// Contract: game thread only. Markup is outside data (string files, servers): its
// errors are logged and skipped, never asserted.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frame.h"
#include "engine/gr/grmat.h"

//===========================================================================
// Text button: a line of text like a link, drawn in its normal colour and in its hover
// colour under the mouse, clicked by button 0 or by Enter, Space or numpad Enter while
// focused: notification 6 on release over it (style 0x2000: on press; for a mouse
// press value 1 is the double-click flag). Dragged off and released outside: nothing.
//===========================================================================
const uint32_t CTL_TEXTBTN_STYLE_ON_PRESS  = 0x2000;
const uint32_t CTL_TEXTBTN_STYLE_KEEP_MODELS = 0x4000;  // the text models stay, coloured by message 78

const uint32_t CTL_TEXTBTN_LINK_COLOR      = 0xFF64BEEB;
const uint32_t CTL_TEXTBTN_HOVER_COLOR     = 0xFF78D2FF;
const uint32_t CTL_TEXTBTN_DRAW_UNDERLINE  = 0x100;     // the draw flag of the markup's underline

const uint32_t CTL_TEXTBTN_MSG_CLICK       = FRAME_MSG_EX;      // notification 6 unless pushed
const uint32_t CTL_TEXTBTN_MSG_GET_LINK_COLOR  = FRAME_MSG_EX + 1;  // result: uint32_t
const uint32_t CTL_TEXTBTN_MSG_GET_HOVER_COLOR = FRAME_MSG_EX + 2;  // result: uint32_t
const uint32_t CTL_TEXTBTN_MSG_GET_TEXT    = FRAME_MSG_EX + 3;  // data: CtlTextBtnTextBuffer
const uint32_t CTL_TEXTBTN_MSG_GET_LENGTH  = FRAME_MSG_EX + 4;  // result: uint32_t characters
const uint32_t CTL_TEXTBTN_MSG_LINK_COLOR  = FRAME_MSG_EX + 5;  // data: const uint32_t * ARGB
const uint32_t CTL_TEXTBTN_MSG_DRAW_FLAGS  = FRAME_MSG_EX + 6;  // data: the value
const uint32_t CTL_TEXTBTN_MSG_HOVER_COLOR = FRAME_MSG_EX + 7;  // data: const uint32_t * ARGB
const uint32_t CTL_TEXTBTN_MSG_MODEL_COLOR = FRAME_MSG_EX + 8;  // data: const uint32_t * ARGB
const uint32_t CTL_TEXTBTN_MSG_SET_CODED_TEXT = FRAME_MSG_EX + 9;  // data: const wchar_t * coded text, decoded
const uint32_t CTL_TEXTBTN_MSG_SET_TEXT    = FRAME_MSG_EX + 10; // data: const CtlTextBtnPlainText *
const uint32_t CTL_TEXTBTN_NOTIFY_CLICKED  = FRAME_NOTIFY_EX;
const uint32_t CTL_TEXTBTN_NOTIFY_OVER     = FRAME_NOTIFY_EX + 1;   // value1: 1 entered, 0 left
const uint32_t CTL_TEXTBTN_NOTIFY_DECODED  = FRAME_NOTIFY_EX + 2;   // value1: the decode key
const uint32_t CTL_TEXTBTN_CURSOR          = 1;     // the system cursor over a text button

// At most chars characters of the shown text, the terminator included.
struct CtlTextBtnTextBuffer {
    wchar_t * buffer;
    uint32_t  chars;
};
// A plain text of at most chars characters (fewer when it ends sooner).
struct CtlTextBtnPlainText {
    const wchar_t * text;
    uint32_t        chars;
};

// The create param is a pointer whose first word is a coded text, or null. Coded texts
// decode again when the language changes; the text messages answer "" while decoding.
uint32_t CtlTextBtnProc (const FrameMsgHdr & hdr, void * data, void * result);
void     CtlTextBtnGetText (FrameId frameId, wchar_t buffer[], uint32_t chars);
void     CtlTextBtnSetText (FrameId frameId, const wchar_t codedText[]);
void     CtlTextBtnSetPlainText (FrameId frameId, const wchar_t text[], uint32_t chars);

//===========================================================================
// Selectable text: a line of text with an optional number column in front, highlighted
// when hovered or selected; a row of a frame list. Messages 80 to 82 are hooks a class
// above may answer: the default lays out the text (colour 0, grey when disabled) and
// the highlight.
//===========================================================================
const uint32_t CTL_TEXTSEL_STYLE_ON_RELEASE      = 0x2000;  // activate on release instead of on press
const uint32_t CTL_TEXTSEL_STYLE_SINGLE_LINE     = 0x4000;  // single-line layout, a one-line minimum height
const uint32_t CTL_TEXTSEL_STYLE_SELECT_ON_HOVER = 0x8000;

const uint32_t CTL_TEXTSEL_MSG_DESELECT       = FRAME_MSG_EX;       // must be selected
const uint32_t CTL_TEXTSEL_MSG_SELECT         = FRAME_MSG_EX + 1;   // must be selectable and not selected
const uint32_t CTL_TEXTSEL_MSG_GET_NUMBER     = FRAME_MSG_EX + 2;   // result: CtlTextSelNumber
const uint32_t CTL_TEXTSEL_MSG_GET_SELECTABLE = FRAME_MSG_EX + 3;   // result: uint32_t
const uint32_t CTL_TEXTSEL_MSG_GET_SELECTED   = FRAME_MSG_EX + 4;   // result: uint32_t
const uint32_t CTL_TEXTSEL_MSG_GET_TEXT       = FRAME_MSG_EX + 5;   // data: TArray<wchar_t>, the shown text appended
const uint32_t CTL_TEXTSEL_MSG_SET_NUMBER     = FRAME_MSG_EX + 6;   // data: const CtlTextSelNumber *
const uint32_t CTL_TEXTSEL_MSG_SET_SELECTABLE = FRAME_MSG_EX + 7;   // data: the value
const uint32_t CTL_TEXTSEL_MSG_SET_CODED_TEXT = FRAME_MSG_EX + 8;   // data: coded text or null
const uint32_t CTL_TEXTSEL_MSG_SET_PLAIN_TEXT = FRAME_MSG_EX + 9;   // data: plain text or null
const uint32_t CTL_TEXTSEL_MSG_DRAW_TEXT      = FRAME_MSG_EX + 10;  // data: FrameTextDrawMsg
const uint32_t CTL_TEXTSEL_MSG_DRAW_NUMBER    = FRAME_MSG_EX + 11;  // data: FrameTextDrawMsg
const uint32_t CTL_TEXTSEL_MSG_DRAW_HIGHLIGHT = FRAME_MSG_EX + 12;  // data: FrameRenderMsg

const uint32_t CTL_TEXTSEL_NOTIFY_UNSELECTED     = FRAME_NOTIFY_EX;     // made unselectable or disabled while selected
const uint32_t CTL_TEXTSEL_NOTIFY_SELECT_REQUEST = FRAME_NOTIFY_EX + 1;
const uint32_t CTL_TEXTSEL_NOTIFY_ACTIVATED      = FRAME_NOTIFY_EX + 2; // value1: const FrameMouseMsg *
const uint32_t CTL_TEXTSEL_NOTIFY_DECODED        = FRAME_NOTIFY_EX + 3; // value1: the decode key

struct CtlTextSelNumber {
    int32_t number;             // -1: none
    float   width;              // of the number column
};

// The create param is a pointer whose first word is a coded text, or null.
uint32_t CtlTextSelectableProc (const FrameMsgHdr & hdr, void * data, void * result);
void     CtlTextSelectableGetText (FrameId frameId, TArray<wchar_t> * text);   // "" while decoding
void     CtlTextSelectableSetNumber (FrameId frameId, int32_t number, float width);
// Frame-list order: true when a's text sorts after b's.
bool     CtlTextSelectableSortFunc (FrameId a, FrameId b);

// Natural order of two texts (both required): 1 when str1 sorts after str2, 0 when
// equal, -1 before. Runs of digits are numbers of any length read with the base of
// their prefix ("0x" hexadecimal, a leading 0 octal, else decimal), so "a010" equals
// "a8"; a difference between two numbers decides only when no character difference
// follows before the next pair of numbers or the end ("a10b" before "a9c").
int CtlNaturalCompare (const wchar_t str1[], const wchar_t str2[]);

//===========================================================================
// Marked-up text
//===========================================================================
// Styles of the control frame.
const uint32_t CTL_TEXTML_STYLE_SINGLE_LINE   = 0x2000;   // every snippet on one line
const uint32_t CTL_TEXTML_STYLE_COLLECT       = 0x4000;   // anchors not shown but collected (notification 6)
const uint32_t CTL_TEXTML_STYLE_SINGLE_ANCHOR = 0x8000;   // anchor buttons with style 0x2000

// Messages.
const uint32_t CTL_TEXTML_MSG_FILTER_AGAIN    = FRAME_MSG_EX;       // decode again (filter flag)
const uint32_t CTL_TEXTML_MSG_ANCHOR_TEXTS    = FRAME_MSG_EX + 1;   // CtlTextMlAnchorQuery; result: wchar_t[chars]
const uint32_t CTL_TEXTML_MSG_ANCHOR_PARAM    = FRAME_MSG_EX + 2;   // the same: the anchor's "text=" parameter
const uint32_t CTL_TEXTML_MSG_GET_TEXT        = FRAME_MSG_EX + 3;   // result: TArray<wchar_t>
const uint32_t CTL_TEXTML_MSG_GET_CODED_TEXT  = FRAME_MSG_EX + 4;   // result: TArray<wchar_t>
const uint32_t CTL_TEXTML_MSG_LINK_COLOR      = FRAME_MSG_EX + 5;   // data: const uint32_t *
const uint32_t CTL_TEXTML_MSG_ANCHOR_FLAGS    = FRAME_MSG_EX + 6;   // data: the value
const uint32_t CTL_TEXTML_MSG_HOVER_COLOR     = FRAME_MSG_EX + 7;   // data: const uint32_t *
const uint32_t CTL_TEXTML_MSG_TEXT_COLOR      = FRAME_MSG_EX + 8;   // data: const uint32_t *
const uint32_t CTL_TEXTML_MSG_FILTER          = FRAME_MSG_EX + 9;   // data: the value
const uint32_t CTL_TEXTML_MSG_DRAW_FLAGS      = FRAME_MSG_EX + 10;  // data: the value
const uint32_t CTL_TEXTML_MSG_SET_TEXT        = FRAME_MSG_EX + 12;  // data: const wchar_t * coded text
const uint32_t CTL_TEXTML_MSG_SET_TEXT_IMAGES = FRAME_MSG_EX + 13;  // data: CtlTextMlSetTextMsg

struct CtlTextMlAnchorQuery {
    uint32_t anchorId;
    uint32_t chars;             // of the result buffer
};
struct CtlTextMlSetTextMsg {
    const wchar_t *         codedText;
    uint32_t                imageCount;
    const wchar_t * const * imageFilenames;
};

// Notifications to the parent.
const uint32_t CTL_TEXTML_NOTIFY_ANCHORS  = FRAME_NOTIFY_EX;       // value1: const CtlTextMlAnchorList *
const uint32_t CTL_TEXTML_NOTIFY_CLICKED  = FRAME_NOTIFY_EX + 1;   // value1: anchor id, value2: the child's value 2
const uint32_t CTL_TEXTML_NOTIFY_FILTER   = FRAME_NOTIFY_EX + 2;   // value2: TArray<wchar_t> *, may be changed
const uint32_t CTL_TEXTML_NOTIFY_ARRIVED  = FRAME_NOTIFY_EX + 3;   // value1: the decode key

struct CtlTextMlAnchor {
    uint32_t        anchorId;
    const wchar_t * text;
};
struct CtlTextMlAnchorList {
    const CtlTextMlAnchor * anchors;    // null when none
    uint32_t                count;
};

// The create param is a pointer whose first word is a coded text, or null.
uint32_t CtlTextMlProc (const FrameMsgHdr & hdr, void * data, void * result);
void     CtlTextMlSetText (FrameId frameId, const wchar_t codedText[]);
void     CtlTextMlGetText (FrameId frameId, TArray<wchar_t> * text);        // the display text
// The bullet of list items, from an image file (null: none).
void     CtlTextMlSetBulletImage (const wchar_t filename[], const float artSize[2], const float viewPos[2],
             const float viewSize[2], const float offset[2]);
// Closes the bullet's material (at shutdown).
void     CtlTextMlFreeBulletImage ();
