// The client shell's small dialogs: the network wait dialog, the options window with
// its pages, and the question asked before leaving the game.
//
// The options window (root child 0, "Options") and the exit question (root child 1) are
// opened by key commands anywhere in the interface: 141 toggles the options window
// (193 too, in the game), 135 asks whether to leave. The root frame carries
// UiOptionsClassProc on top of its own class for this.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// The network wait dialog, created with FrameCreate (parent, 0, child code,
// DlgNetCancelProc, no create param): the game's message dialog with text 342 and a
// Cancel button (text 24, notification 7 to the parent), hidden until the wait has lasted
// 3 seconds (at once with the parameter flag PARAM_FLAG_WAIT_AT_ONCE), then shown with the
// keyboard focus. It stays until its creator destroys it.
uint32_t DlgNetCancelProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t DLG_NET_CANCEL_TEXT        = 342;
const uint32_t DLG_NET_CANCEL_BUTTON_TEXT = 24;
const float    DLG_NET_CANCEL_DELAY_S     = 3.0f;

// The class the root frame carries on top of its own for the options window and the
// exit question. It registers the three key commands with any modifiers and answers
// UI_MSG_OPEN_EXIT_QUESTION and UI_MSG_OPEN_OPTIONS as those keys; the start of a loading
// screen closes both windows. The exit question's answers broadcast UI_MSG_LEAVE_GAME
// {1, 1} (to character selection, in the game) or {1, 0} (to the login screen).
uint32_t UiOptionsClassProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t UI_MSG_OPEN_EXIT_QUESTION = 0x1000016C;   // none
const uint32_t UI_MSG_OPEN_OPTIONS       = 0x1000016D;   // none

// The options window's frame procedure: a title and one tab per page (general, graphics,
// sound, key bindings). With frame style DLG_OPTIONS_STYLE_NO_KEYS the key-binding tab is
// there but disabled. Least form: the long pages scroll in a view and no page is
// remembered.
uint32_t UiCtlOptionsProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t DLG_OPTIONS_STYLE_NO_KEYS   = 0x1000;
const uint32_t DLG_OPTIONS_CHILD_TITLE     = 0;
const uint32_t DLG_OPTIONS_CHILD_PAGES     = 1;
// Page codes in the page control.
const int32_t  DLG_OPTIONS_PAGE_GENERAL    = 0;
const int32_t  DLG_OPTIONS_PAGE_GRAPHICS   = 1;
const int32_t  DLG_OPTIONS_PAGE_SOUND      = 2;
const int32_t  DLG_OPTIONS_PAGE_KEYS       = 3;
// The page procedure's frame of a page code, 0 while the tab is disabled.
FrameId DlgOptionsGetPage (FrameId options, int32_t code);
// Puts the page procedure in a scrolling view (UiCtlViewProc over a frame list).
void    DlgOptionsAddScrolledPage (FrameId view, FrameProc proc);

// The pages (each a frame procedure; see dlgoptgeneral.cpp, dlgoptsound.cpp, dlgkey.cpp).
// General: a nonzero create param disables the chat filter list. A change of the filter
// broadcasts UI_MSG_CHAT_FILTER_CHANGED with the new level (a uint32_t).
const uint32_t UI_MSG_CHAT_FILTER_CHANGED = 0x1000013D;
uint32_t DlgOptGeneralProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t DlgOptSoundProc (const FrameMsgHdr & hdr, void * data, void * result);
// The key-binding page; one may be open at a time (a second one asserts).
uint32_t DlgKeyProc (const FrameMsgHdr & hdr, void * data, void * result);
