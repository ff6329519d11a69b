// The start menu: the HUD's launcher. A button ("StartMenuBar", child 110 of the game
// view) opens a pop-up list of the start-menu items; choosing one tells the game view,
// which opens the matching dialog or performs the matching action. An item dragged out
// of the list onto the view becomes a desktop icon (child item + 114 of the view) whose
// placement lives in the item's window preference from one run to the next. The item
// table also filters the view's key commands (hotkeys) and says whether an item may be
// used in the current map and player state.
//
// Window preferences come from the archive and the account: they are read as they stand
// (a placement the frame layer lays out), never trusted to size anything.
//
// Game thread only. Item numbers of START_MENU_ITEMS or more assert.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/text/text.h"

const uint32_t START_MENU_ITEMS      = 17;
const uint32_t START_MENU_ITEM_NONE  = 17;

// Items.
const uint32_t START_MENU_BAGS          = 0;
const uint32_t START_MENU_ATTRIBUTES    = 1;
const uint32_t START_MENU_SKILLS        = 2;
const uint32_t START_MENU_EXIT          = 3;
const uint32_t START_MENU_FRIENDS       = 4;
const uint32_t START_MENU_GUILD         = 5;
const uint32_t START_MENU_HELP          = 6;
const uint32_t START_MENU_INVENTORY     = 7;
const uint32_t START_MENU_WORLD_MAP     = 8;
const uint32_t START_MENU_MAP           = 9;
const uint32_t START_MENU_OBSERVE       = 10;
const uint32_t START_MENU_STOP_OBSERVE  = 11;
const uint32_t START_MENU_OPTIONS       = 12;
const uint32_t START_MENU_PARTY         = 13;
const uint32_t START_MENU_PARTY_SEARCH  = 14;
const uint32_t START_MENU_QUESTS        = 15;
const uint32_t START_MENU_SCORES        = 16;

// Children (the button and the desktop icons under the game view are gmview.h's): the
// list under the button, an item's parts under the item (the list's items take their
// item number as code).
const uint32_t GM_START_MENU_CHILD_LIST      = 0;
const uint32_t GM_START_MENU_ITEM_CHILD_ICON      = 0;
const uint32_t GM_START_MENU_ITEM_CHILD_SELECTION = 1;
const uint32_t GM_START_MENU_ITEM_CHILD_LABEL     = 2;
const uint32_t GM_START_MENU_ITEM_CHILD_KEY       = 3;

// Drag kinds carried by a dragged list item and a dragged desktop icon (the value is the
// item), and the answers of their drop queries.
const uint32_t GM_DRAG_KIND_START_MENU_ITEM = 9;
const uint32_t GM_DRAG_KIND_START_MENU_ICON = 10;

// Messages. The button's: 81 opens the list, or closes it when open. The list's (a point
// in its coordinates, FramePointF *): 70 chooses the item under it, 71 highlights it. An
// item's 70 (value) turns its highlight on or off. An icon's 81 (GmStartMenuDragModel *)
// makes a drag model, 82 (value) sets its hot flag.
const uint32_t GM_START_MENU_BAR_MSG_TOGGLE     = 81;
const uint32_t GM_START_MENU_MSG_CHOOSE         = 70;
const uint32_t GM_START_MENU_MSG_HIGHLIGHT      = 71;
const uint32_t GM_START_MENU_ITEM_MSG_HIGHLIGHT = 70;
const uint32_t GM_START_MENU_ICON_MSG_DRAG_MODEL = 81;
const uint32_t GM_START_MENU_ICON_MSG_SET_HOT   = 82;

// Notifications of the button to the game view: an item dropped (value1 a
// GmStartMenuDrop * in the view's coordinates) and an enabled item chosen (value1).
const uint32_t GM_START_MENU_NOTIFY_DROPPED = 9;
const uint32_t GM_START_MENU_NOTIFY_CHOSEN  = 10;
// Notifications of a desktop icon to its parent: clicked (the button's 6), dropped on the
// start button (remove me), the mouse over it changed (value1), dropped elsewhere on the
// view (value1 a FramePointF *, the drop point in the parent's coordinates).
const uint32_t GM_START_MENU_ICON_NOTIFY_CLICKED = 6;
const uint32_t GM_START_MENU_ICON_NOTIFY_REMOVE  = 9;
const uint32_t GM_START_MENU_ICON_NOTIFY_OVER    = 10;
const uint32_t GM_START_MENU_ICON_NOTIFY_MOVED   = 11;

struct GmStartMenuDrop {
    uint32_t item;
    float    x, y;
};

// Data of the icon's drag-model message: the model is the caller's to close.
struct GrModelHandle;
struct GmStartMenuDragModel {
    FrameSizeF      size;
    FramePointF     offset;
    GrModelHandle * model;      // out
};

// The OS key index of no binding.
const uint32_t GM_START_MENU_NO_OS_KEY = 117;

//===========================================================================
// The item table
//===========================================================================
uint32_t            GmStartMenuGetWindowPref (uint32_t item);
const CodedString * GmStartMenuGetItemText (uint32_t item);
bool                GmStartMenuIsItemShown (uint32_t item);
bool                GmStartMenuIsItemEnabled (uint32_t item);
// Shown and enabled, and for the party search a party to search for.
bool                GmStartMenuIsItemAvailable (uint32_t item);
// Either output may be null; osKey is the first OS key bound, GM_START_MENU_NO_OS_KEY for none.
void                GmStartMenuGetItemKey (uint32_t item, uint32_t * keyCommand, uint32_t * osKey);
// The n-th item (in item order) carrying the key command, n incremented when one is
// found; START_MENU_ITEM_NONE when there is none. Repeated calls walk the items sharing a key.
uint32_t            GmStartMenuFindItemForKey (uint32_t keyCommand, unsigned * n);
// The view's hotkey filter: true when the key command belongs to items none of which is
// available (the key is then ignored); false for a key of no item or with one available.
bool                GmStartMenuIsKeyFiltered (uint32_t keyCommand);

//===========================================================================
// Desktop icons
//===========================================================================
bool     GmStartMenuIsIconPlaced (uint32_t item);
// Each replaces a child of that code. Create applies the stored placement; Place anchors
// the icon at a point of the parent and stores the placement; Remove stores "no icon".
FrameId  GmStartMenuCreateIcon (uint32_t item, FrameId parent, uint32_t childCode);
FrameId  GmStartMenuPlaceIcon (uint32_t item, FrameId parent, uint32_t childCode, const FramePointF & point);
void     GmStartMenuRemoveIcon (uint32_t item, FrameId parent, uint32_t childCode);
// The anchors (FRAME_PLACE_LEFT / RIGHT / BOTTOM / TOP, 0 centred on an axis) that place
// a frame of a size at a point of a parent of a size: the nearer edge, or the centre when
// that is strictly nearer still.
uint32_t GmStartMenuIconAnchors (const FramePointF & point, const FrameSizeF & size, const FrameSizeF & parent);
// The window preference's flags and the frame placement's anchors, both ways.
uint32_t GmStartMenuPrefToPlacement (uint32_t prefFlags);
uint32_t GmStartMenuPlacementToPref (uint32_t placementFlags);

// Opens or closes the button's list (the view's key command 303).
void     GmStartMenuBarToggle (FrameId buttonFrame);

//===========================================================================
// Frames
//===========================================================================
uint32_t GmStartMenuBarProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmStartMenuProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmStartMenuItemProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmStartMenuIconProc (const FrameMsgHdr & hdr, void * data, void * result);

// The list's client border {left, lower, right, upper} for a button centred at a point of
// a screen of a size: the wide border faces the button.
FrameRectF GmStartMenuListBorder (const FramePointF & buttonCentre, const FrameSizeF & screen);
// The list's position relative to the button: upward from a button in the lower half,
// right edges aligned for a button right of the middle.
FramePointF GmStartMenuListOrigin (const FramePointF & buttonCentre, const FrameSizeF & screen,
                const FrameSizeF & button, const FrameSizeF & list);
