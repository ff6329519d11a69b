// The client shell's small dialogs: the network wait dialog, the options window with
// its pages (the interface customisation page among them), the question asked before
// leaving the game, and the developer sound and text-style dialogs.
//
// The options window (root child 0, "Options") and the exit question (root child 1) are
// opened by key commands anywhere in the interface: 141 toggles the options window
// (193 too, in the game), 135 asks whether to leave. The root frame carries
// UiOptionsClassProc on top of its own class for this.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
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
const uint32_t DLG_NET_CANCEL_NOTIFY_CANCEL = 7;        // the message dialog's button 2

// The class the root frame carries on top of its own for the options window and the
// exit question. It registers the three key commands with any modifiers and answers
// UI_MSG_OPEN_EXIT_QUESTION and UI_MSG_OPEN_OPTIONS as those keys; the start of a loading
// screen closes both windows. The exit question's answers broadcast UI_MSG_LEAVE_GAME
// {1, 1} (to character selection, in the game) or {1, 0} (to the login screen).
uint32_t UiOptionsClassProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t UI_MSG_OPEN_EXIT_QUESTION = 0x1000016C;   // none
const uint32_t UI_MSG_OPEN_OPTIONS       = 0x1000016D;   // none

// The options window's frame procedure: a title with the build number and one tab per
// page (general, graphics, sound, key bindings, interface customisation). With frame
// style DLG_OPTIONS_STYLE_NO_KEYS the key-binding and customisation tabs are there but
// disabled. The page last chosen is chosen again at the next opening, for the session,
// unless the window was opened with DLG_OPTIONS_STYLE_CUSTOMIZE, which opens it on the
// customisation page. The window's placement is kept in window preference
// DLG_OPTIONS_PREF_WINDOW (DLG_OPTIONS_PREF_WINDOW_OTHER with style 0x1000), stored
// when the player has moved or sized it.
uint32_t UiCtlOptionsProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t DLG_OPTIONS_STYLE_NO_KEYS   = 0x1000;
const uint32_t DLG_OPTIONS_STYLE_CUSTOMIZE = 0x2000;
const uint32_t DLG_OPTIONS_CHILD_TITLE     = 0;
const uint32_t DLG_OPTIONS_CHILD_PAGES     = 1;
const unsigned DLG_OPTIONS_PREF_WINDOW       = 69;
const unsigned DLG_OPTIONS_PREF_WINDOW_OTHER = 70;
// Page codes in the page control.
const int32_t  DLG_OPTIONS_PAGE_GENERAL    = 0;
const int32_t  DLG_OPTIONS_PAGE_GRAPHICS   = 1;
const int32_t  DLG_OPTIONS_PAGE_SOUND      = 2;
const int32_t  DLG_OPTIONS_PAGE_KEYS       = 3;
const int32_t  DLG_OPTIONS_PAGE_CUSTOMIZE  = 4;
// The page procedure's frame of a page code, 0 while the tab is disabled.
FrameId DlgOptionsGetPage (FrameId options, int32_t code);
// Puts the page procedure in a scrolling view (UiCtlViewProc over a frame list).
void    DlgOptionsAddScrolledPage (FrameId view, FrameProc proc);
// The page chosen last in this session (DLG_OPTIONS_PAGE_GENERAL at start).
int32_t DlgOptionsGetLastPage ();

// The interface customisation page. It asks the game's windows with
// UI_MSG_CUSTOMIZE_QUERY (data: the DlgCustomizeQuery to fill, zeroed first) and lays a
// placement overlay (UiCtlPlaceProc, hidden) over each, child code firstOverlayCode + i
// under the windows' parent; the overlays go with the page (UI_MSG_CUSTOMIZE_END). A list
// of check boxes opens and closes the windows without flag DLG_CUSTOMIZE_NO_BOX; button
// 0 puts every window back to its default placement, button 1 to the placement it had
// when the page opened. Everything is stored in the window preferences.
const uint32_t UI_MSG_CUSTOMIZE_QUERY = 0x10000169;
const uint32_t DLG_CUSTOMIZE_NO_BOX   = 0x1;
struct DlgCustomizeQuery {
    FrameId          parent;            // the windows' parent
    uint32_t         count;
    const uint32_t * childCodes;        // count entries each, kept by the answering module
    const uint32_t * flags;             // DLG_CUSTOMIZE_*
    const uint32_t * prefs;             // window preference ids
    uint32_t         firstOverlayCode;
};
const uint32_t DLG_CUSTOMIZE_CHILD_RESET   = 0;
const uint32_t DLG_CUSTOMIZE_CHILD_REVERT  = 1;
const uint32_t DLG_CUSTOMIZE_CHILD_LIST    = 5;
const float    DLG_CUSTOMIZE_COLUMN_WIDTH  = 210;
uint32_t DlgCustomizeProc (const FrameMsgHdr & hdr, void * data, void * result);
// The list's content: create param the DlgCustomizeQuery; one check box per window, its
// child code the window's preference id.
uint32_t DlgCustomizeWindowListProc (const FrameMsgHdr & hdr, void * data, void * result);

// Developer dialogs, opened by the game view's developer keys. The sound dialog tunes the
// 3-D distance model (rolloff, minimum and maximum distance factors, distance unit) and
// the 23 sound categories' developer volumes, kept for the session; one may be open at a
// time (a second asserts). The text dialog lists the interface's text styles and markup
// colours.
uint32_t DlgDevSoundProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t DlgDevTextProc (const FrameMsgHdr & hdr, void * data, void * result);
const unsigned DLG_DEV_SOUND_CATEGORIES = 23;
// Child codes: distance value v (0..3) has its label at 3v, slider 3v + 1 and value text
// 3v + 2; the two distance texts are 12 and 13; category k has 14 + 3k, 15 + 3k, 16 + 3k.
const uint32_t DLG_DEV_SOUND_FALLOFF    = 0;
const uint32_t DLG_DEV_SOUND_MIN_DIST   = 1;
const uint32_t DLG_DEV_SOUND_MAX_DIST   = 2;
const uint32_t DLG_DEV_SOUND_DEF_DIST   = 3;
const uint32_t DLG_DEV_SOUND_CHILD_MIN_TEXT = 12;
const uint32_t DLG_DEV_SOUND_CHILD_MAX_TEXT = 13;
const uint32_t DLG_DEV_SOUND_CHILD_FIRST_CATEGORY = 14;
// The description of text style index as the text dialog shows it (a plain text), with
// the style's line height.
struct ConstTextStyle;
void DlgDevTextDescribeStyle (unsigned index, const ConstTextStyle & style, float height, TArray<wchar_t> * out);

// The pages (each a frame procedure; see dlgoptgeneral.cpp, dlgoptsound.cpp, dlgkey.cpp).
// General: a nonzero create param disables the chat filter list. A change of the filter
// broadcasts UI_MSG_CHAT_FILTER_CHANGED with the new level (a uint32_t).
const uint32_t UI_MSG_CHAT_FILTER_CHANGED = 0x1000013D;
uint32_t DlgOptGeneralProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t DlgOptSoundProc (const FrameMsgHdr & hdr, void * data, void * result);
// The key-binding page; one may be open at a time (a second one asserts).
uint32_t DlgKeyProc (const FrameMsgHdr & hdr, void * data, void * result);
