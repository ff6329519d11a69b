// Message dialog: an optional icon, a scrolling marked-up text, one to three push buttons
// chosen by the dialog's styles and an optional check box. A button press becomes a
// result notification to the parent, after which the dialog destroys itself (unless
// DLG_MSG_STYLE_KEEP_OPEN, or the parent destroyed it while handling the notification).
// Its base is CtlDefDlgProc. The icons come from one image list shared by every message
// dialog.
//
// Children by code: 0 the icon (with any icon style), 1 the text view (its page is the
// marked-up text), 2, 4, 5 and 6 the push buttons, 3 the check box. Button sets, in
// creation order (the first the Enter button, the last the Escape button):
//     BUTTON5 | BUTTON2                   5, 2
//     else BUTTON6 | BUTTON4, no BUTTON2  6, 4
//     else BUTTON6 | BUTTON4 | BUTTON2    6, 4, 2
//     else BUTTON5                        5 (Enter and Escape)
//     else                                2 (Enter and Escape)
// The layout puts them along the lower edge from the right, in the order 2, 5, 4, 6.
//
// Contract: game thread only. Check-box messages without DLG_MSG_STYLE_BTN_CHECK, a null
// out pointer and a null image list assert; labels of absent buttons do nothing.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/frame/frameimagelist.h"

// Styles.
const uint32_t DLG_MSG_STYLE_BUTTON2   = 0x1000;
const uint32_t DLG_MSG_STYLE_BTN_CHECK = 0x2000;
const uint32_t DLG_MSG_STYLE_BUTTON4   = 0x4000;
const uint32_t DLG_MSG_STYLE_BUTTON5   = 0x8000;
const uint32_t DLG_MSG_STYLE_BUTTON6   = 0x10000;
const uint32_t DLG_MSG_STYLE_ICON2     = 0x20000;   // the icon: image 2 of the list
const uint32_t DLG_MSG_STYLE_ICON1     = 0x40000;
const uint32_t DLG_MSG_STYLE_ICON0     = 0x80000;
const uint32_t DLG_MSG_STYLE_ICON_MASK = 0xE0000;
const uint32_t DLG_MSG_STYLE_KEEP_OPEN = 0x100000;
const uint32_t DLG_MSG_STYLE_WIDE      = 0x400000;

// Children.
const uint32_t DLG_MSG_CHILD_ICON  = 0;
const uint32_t DLG_MSG_CHILD_TEXT  = 1;
const uint32_t DLG_MSG_CHILD_CHECK = 3;

// Messages.
const uint32_t DLG_MSG_MSG_CLASSES    = 70;     // result: DlgMsgClasses, zeroed; answered by a skin
const uint32_t DLG_MSG_MSG_GET_CHECK  = 71;     // result: uint32_t
const uint32_t DLG_MSG_MSG_SET_TEXT   = 72;     // data: coded text
const uint32_t DLG_MSG_MSG_LABEL2     = 73;     // data: coded label of button 2
const uint32_t DLG_MSG_MSG_SET_CHECK  = 74;     // value
const uint32_t DLG_MSG_MSG_LABEL3     = 75;     // the check box
const uint32_t DLG_MSG_MSG_LABEL4     = 76;
const uint32_t DLG_MSG_MSG_LABEL5     = 77;
const uint32_t DLG_MSG_MSG_LABEL6     = 78;
const uint32_t DLG_MSG_MSG_SET_IMAGE  = 79;     // data: const CtlImgImage * for the icon

// Notifications to the parent.
const uint32_t DLG_MSG_NOTIFY_LINK     = 6;     // value1, value2: the link's
const uint32_t DLG_MSG_NOTIFY_BUTTON2  = 7;
const uint32_t DLG_MSG_NOTIFY_CHECK    = 8;     // value1: 1 checked, 0 unchecked
const uint32_t DLG_MSG_NOTIFY_BUTTON4  = 9;
const uint32_t DLG_MSG_NOTIFY_BUTTON5  = 10;
const uint32_t DLG_MSG_NOTIFY_BUTTON6  = 11;

// Classes a skin pushes above the buttons and above the text view.
struct DlgMsgClasses {
    FrameProc button;
    FrameProc text;
};

// The create param is a pointer whose first word is the coded text, or null.
uint32_t DlgMsgProc (const FrameMsgHdr & hdr, void * data, void * result);

// The dialogs' icons; the dialogs keep a duplicate of the handle until the next call or
// the event context's quit event.
void DlgMsgSetImageList (HFrameImageList imageList);
