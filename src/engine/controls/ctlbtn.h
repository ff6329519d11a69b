// Button control: push button, check box and radio button.
//
// A button has a label (a coded string decoded for the current language and decoded
// again when the language changes, or a plain text), an optional image from a frame
// image list, a checked and a pushed state, an optional blinking label and a hotkey:
// the digit or letter after the label's first underscore, registered for the button
// alone and with Alt. A click (a release over the pushed button, a registered key, or
// message 70) toggles a check box, checks a radio button and unchecks the rest of its
// group, and raises notification 6 to the parent; a disabled button never clicks.
//
// Its base is CtlDefProc (focus travel and click-to-focus). A skin class pushed above
// it may draw the background (part selector 0), the box (part selector 1), the label
// (message 79) and answer the box metrics (message 80); by default the button draws
// plain rectangles and the label.
//
// Contract: game thread only. Missing strings and answer pointers assert.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// Styles (with CTL_STYLE_FOCUS_STOP of ctldef.h).
const uint32_t CTLBTN_STYLE_ESCAPE        = 0x2000;     // key 9 clicks it (key flags 1)
const uint32_t CTLBTN_STYLE_DEFAULT       = 0x4000;     // Enter clicks it (key flags 1), and Space
const uint32_t CTLBTN_STYLE_CHECKBOX      = 0x8000;
const uint32_t CTLBTN_STYLE_CLICK_ON_DOWN = 0x10000;    // clicks when button 0 goes down
const uint32_t CTLBTN_STYLE_NO_BOX        = 0x20000;    // check box or radio button drawn without its box
const uint32_t CTLBTN_STYLE_RADIO         = 0x40000;
const uint32_t CTLBTN_STYLE_GROUP         = 0x80000;    // first radio button of a group
const uint32_t CTLBTN_STYLE_WIDTH_MASK    = 0x300000;   // minimum width 3, 4.5 or 6 times the height
const uint32_t CTLBTN_STYLE_WIDTH_3       = 0x100000;
const uint32_t CTLBTN_STYLE_WIDTH_4_5     = 0x200000;
const uint32_t CTLBTN_STYLE_WIDTH_6       = 0x300000;
const uint32_t CTLBTN_STYLE_KEYS          = 0x400000;   // Enter and Space click it (key flags 0)

// Messages.
const uint32_t CTLBTN_MSG_CLICK           = 70;     // no data; nothing while pushed
const uint32_t CTLBTN_MSG_SET_CHECKED     = 71;     // value; raises no notification
const uint32_t CTLBTN_MSG_IS_CHECKED      = 72;     // result: uint32_t
const uint32_t CTLBTN_MSG_IS_PUSHED       = 73;     // result: uint32_t
const uint32_t CTLBTN_MSG_SET_IMAGE_INDEX = 74;     // value
const uint32_t CTLBTN_MSG_SET_IMAGE_LIST  = 75;     // HFrameImageList or null; the button keeps a duplicate
const uint32_t CTLBTN_MSG_SET_TEXT        = 76;     // coded string
const uint32_t CTLBTN_MSG_BLINK           = 77;     // pointer to float seconds, or null to stop
const uint32_t CTLBTN_MSG_SET_PLAIN_TEXT  = 78;     // wide string
const uint32_t CTLBTN_MSG_DRAW_TEXT       = 79;     // FrameTextDrawMsg; value = label hidden
const uint32_t CTLBTN_MSG_BOX_METRICS     = 80;     // CtlBtnBoxMetrics, zeroed; answered by a skin

// Notifications to the parent.
const uint32_t CTLBTN_NOTIFY_CLICKED      = 6;
const uint32_t CTLBTN_NOTIFY_CHECKED      = 7;
const uint32_t CTLBTN_NOTIFY_UNCHECKED    = 8;

// Part selector of the box in content requests.
const uint32_t CTLBTN_PART_BOX            = 1;

// Create param.
struct CtlBtnCreateParam {
    const wchar_t * codedText;      // may be null
};

struct CtlBtnBoxMetrics {
    float boxHeight;
    float boxWidth;
    float gap;                      // between the box and the label
};

uint32_t CtlBtnProc (const FrameMsgHdr & hdr, void * data, void * result);

void     CtlBtnSetText (FrameId frameId, const wchar_t codedText[]);
void     CtlBtnSetPlainText (FrameId frameId, const wchar_t text[]);
// The label's hotkey: the character after the first underscore, upper-cased (a-z),
// when it is a digit or a letter; 0 for none. Its value is also its key code.
uint32_t CtlBtnGetHotkey (const wchar_t label[]);
