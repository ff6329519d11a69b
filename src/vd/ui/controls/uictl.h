// The game's control classes: small class procedures that dress the engine's controls
// in the game's art. Each names its engine control as its base (or is added on top of a
// frame with FrameAddClass), draws its art named by archive file id, answers the engine
// control's description messages with game procedures and passes everything else on to
// FrameDefProc. Class-wide image lists are made on message 5 and freed on message 6.
//
// Coordinates are interface units, y upward; "top" is the y1 edge. Missing or unreadable
// art draws the texture placeholder.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

//===========================================================================
// Standard dialog (added on top of a dialog with FrameAddClass)
//===========================================================================
// Class flags.
const uint32_t UI_CTLDLG_CLOSE        = 0x01;   // close button; closes on key 9 too
const uint32_t UI_CTLDLG_NO_ESCAPE    = 0x02;   // never registers key 9
const uint32_t UI_CTLDLG_NO_MOVE_MSG  = 0x04;   // no UI_MSG_DIALOG_MOVING on drag and resize
const uint32_t UI_CTLDLG_GRIP_RIGHT   = 0x08;   // resize grips (either turns the title bar on)
const uint32_t UI_CTLDLG_GRIP_BOTTOM  = 0x10;
const uint32_t UI_CTLDLG_NO_MARGINS   = 0x20;   // no inner margins
const uint32_t UI_CTLDLG_TITLE        = 0x40;
const uint32_t UI_CTLDLG_TINTED       = 0x80;   // untitled: the border tinted 0x50FFFFFF

// Sets the fill colour (ARGB, data: const uint32_t *) kept in the class's param slot;
// the content is rebuilt only when it changes. The tip box takes it too.
const uint32_t UI_CTL_MSG_SET_COLOR   = 0x7FFFFFFF;
// Broadcast with the dialog's frame id (data: const FrameId *) when the user starts to
// move or resize it.
const uint32_t UI_MSG_DIALOG_MOVING   = 0x10000083;
// The flag preference that keeps key 9 from closing dialogs.
const unsigned UI_PREF_FLAG_DIALOG_NO_ESCAPE = 69;
// The joined title "%s  [%s]" keeps at most this many characters.
const unsigned UI_CTLDLG_TITLE_CHARS  = 64;

uint32_t UiCtlDlgProc (const FrameMsgHdr & hdr, void * data, void * result);

// The pieces of its drawing and hit testing, for the tests.
uint32_t UiCtlDlgFlags (uint32_t classFlags);                       // with the title bit the grips imply
uint32_t UiCtlDlgBodyArt (uint32_t classFlags, uint32_t color);     // titled body or untitled border
FrameRectF UiCtlDlgInsets (uint32_t classFlags);                    // {left, bottom, right, top}
uint32_t UiCtlDlgHitTest (uint32_t classFlags, float x, float y, float w, float h);   // FRAME_NC_*, 0 none
// "%s  [%s]" of title and annotation, or the title alone for an empty annotation,
// within UI_CTLDLG_TITLE_CHARS characters and the terminator.
void     UiCtlDlgTitleText (const wchar_t title[], const wchar_t annotation[], wchar_t out[UI_CTLDLG_TITLE_CHARS + 1]);

//===========================================================================
// Message dialog: the engine's, its buttons and text view dressed as UiCtlBtnProc and
// UiCtlViewProc. Created with FrameCreate (parent, styles, code, UiCtlMsgDlgProc, a
// pointer whose first word is the coded text) and dressed with FrameAddClass (frame,
// UiCtlDlgProc, 0). Centred and modal, button 5 labelled OK (text 23) and button 2
// Cancel (text 24); its button and link notifications (10, 7, 6) reach the parent as the
// engine raises them. Its icon styles show the root's dialog icons.
//===========================================================================
uint32_t UiCtlMsgDlgProc (const FrameMsgHdr & hdr, void * data, void * result);

//===========================================================================
// Push button and check box (base CtlBtnProc); created with the coded label as create
// param. Frame style 0x20000 gives the framed look.
//===========================================================================
const uint32_t UI_CTLBTN_FLAT         = 0x01;   // class flag: the flat art set
const uint32_t UI_CTLBTN_WIDTH_100    = 0x02;   // class flags: minimum widths
const uint32_t UI_CTLBTN_WIDTH_120    = 0x04;
const uint32_t UI_CTLBTN_STYLE_FRAMED = 0x20000;
const uint32_t UI_CTLBTN_STYLE_LARGE  = 0x404000;   // either bit: the large art set

uint32_t UiCtlBtnProc (const FrameMsgHdr & hdr, void * data, void * result);

uint32_t   UiCtlBtnBackgroundArt (uint32_t classFlags, uint32_t styles, bool enabled, bool on);
uint32_t   UiCtlBtnCheckImage (bool enabled, bool checked, bool pushed);
FrameRectF UiCtlBtnInsets (uint32_t classFlags, bool pressed);

//===========================================================================
// View (base CtlViewProc) and title banner (base CtlTextProc, styles 0x24000).
//===========================================================================
uint32_t UiCtlViewProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t UiCtlTitleProc (const FrameMsgHdr & hdr, void * data, void * result);

//===========================================================================
// Tip box (added with FrameAddClass, or the base of a tip frame), tip button, drop
// list with its open list, selection list and borders.
//===========================================================================
const uint32_t UI_CTLTIP_CLOSE        = 0x01;   // class flag: close button

uint32_t UiCtlTipProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t UiCtlTipArt (uint32_t color);

// A tip box holding one flat button (child 0); create param: the coded label. Messages
// from 70 up go to the button, its notifications above 5 are raised again.
uint32_t UiCtlTipBtnProc (const FrameMsgHdr & hdr, void * data, void * result);

uint32_t UiCtlDropListProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t UiCtlDropListPopupProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t UiCtlDropListArt (bool open, bool enabled);
uint32_t UiCtlListProc (const FrameMsgHdr & hdr, void * data, void * result);

// Border classes by class flag; 0x20 tints the drawn art 0x80FFFFFF.
const uint32_t UI_CTLBORDER_OVERLAY   = 0x01;
const uint32_t UI_CTLBORDER_INSET     = 0x02;
const uint32_t UI_CTLBORDER_RAISED    = 0x04;
const uint32_t UI_CTLBORDER_PANEL     = 0x08;
const uint32_t UI_CTLBORDER_GLOW      = 0x10;
const uint32_t UI_CTLBORDER_TINTED    = 0x20;
struct UiCtlBorderArt {
    uint32_t renderFlag;        // drawn on a render with this flag
    uint32_t art;
    uint32_t blend;
    unsigned layer;
};
uint32_t UiCtlBorderProc (const FrameMsgHdr & hdr, void * data, void * result);
UiCtlBorderArt UiCtlBorderGetArt (uint32_t classFlags);

// The slider, spinner and the other small controls: uictlsmall.h.
