// The game view's private parts: its module state, shared by the view's files (the
// frame, its key commands, mouse commands, global UI messages and HUD).
//
// Game thread only.
#pragma once
#include <cstdint>
#include "base/rtl/mathutil.h"
#include "engine/frame/frame.h"
#include "vd/ui/game/gmview.h"
#include "vd/ui/game/templates/templates.h"

struct FrameKeyMsg;
struct FrameMouseMsg;

// Child codes below this one are HUD windows with a byte of hide reasons each.
const unsigned GM_VIEW_HIDE_CODES      = 134;       // CONTROL_DIRECTLY_MAPPED_TERM
const unsigned GM_VIEW_SHOW_TYPES      = 4;         // hide reasons: own logic, entry cinematic, world map, player
const uint32_t GM_VIEW_HIDE_OWN        = 0;
const uint32_t GM_VIEW_HIDE_CINEMATIC  = 1;
const uint32_t GM_VIEW_HIDE_WORLD_MAP  = 2;
const uint32_t GM_VIEW_HIDE_PLAYER     = 3;

// View flags.
const uint32_t GM_VIEW_FLAG_MOUSE_MOVED      = 0x1;
const uint32_t GM_VIEW_FLAG_HOVER_FORCED     = 0x2;
const uint32_t GM_VIEW_FLAG_SKILL_LOG        = 0x4;
const uint32_t GM_VIEW_FLAG_EXAMINE          = 0x8;
const uint32_t GM_VIEW_FLAG_MATCH_PANEL      = 0x10;
const uint32_t GM_VIEW_FLAG_LABELS_WAIT      = 0x20;
const uint32_t GM_VIEW_FLAG_LABELS_HELD      = 0x40;
const uint32_t GM_VIEW_FLAG_NO_SINGLE_ACTION = 0x80;
const uint32_t GM_VIEW_FLAG_CURSOR_INSIDE    = 0x100;
const uint32_t GM_VIEW_FLAG_DRAGGING         = 0x200;
const uint32_t GM_VIEW_FLAG_NO_CLICK_MOVE    = 0x400;
const uint32_t GM_VIEW_FLAG_REFLECT_AGENTS   = 0x800;
const uint32_t GM_VIEW_FLAG_UNDER_WATER      = 0x1000;
const uint32_t GM_VIEW_FLAG_SHOW_NAMES       = 0x4000;
const uint32_t GM_VIEW_FLAG_SHOW_OTHER_NAMES = 0x8000;
const uint32_t GM_VIEW_FLAG_NO_ACTIONS       = 0x10000;
const uint32_t GM_VIEW_FLAG_QUICK_TOGGLE     = 0x20000;
const uint32_t GM_VIEW_FLAG_ENTRY_CINEMATIC  = 0x40000;
const uint32_t GM_VIEW_FLAG_WORLD_MAP_SHOWN  = 0x80000;

struct GmViewState {
    MathVec2 mouse;
    MathVec3 eye;
    MathVec3 target;
    uint32_t postProcess;
    float    width, height;
    uint32_t upgrade[4];
    uint32_t salvage[2];
    float    fov;
    uint32_t npcDialogAgent;
    uint32_t flags;
    uint8_t  hide[GM_VIEW_HIDE_CODES];
    float    attackClicks;
    uint32_t lastTradeTime;
    uint32_t observerParties;
    int32_t  devPoint;
    bool     devDetail;
    uint32_t renderFrames;
    uint32_t cursorType;
};
GmViewState & GmViewGetState ();

bool GmViewIsObserving ();
// The agent a press at a point of the view (-1..1 both ways) would pick with the mask,
// under the view's projection: how tools find where an agent stands on screen.
uint32_t GmViewPickAt (FrameId view, uint32_t mask, const MathVec2 & point);

// Key commands (gmviewkey.cpp).
// The developer keys of a game master (Ctrl+Shift with a key): registered with the
// view's keys; a key-down the dispatch takes first (true when handled; asserted a game
// master's) and every key-up (gmviewdev.cpp).
void GmViewRegisterDevKeys (FrameId view);
bool GmViewOnDevKey (FrameId view, uint32_t key, uint32_t modifiers);
void GmViewOnDevKeyUp (FrameId view, uint32_t key, uint32_t modifiers);
// The post-processing presets of the developer keys and of UI message 0x10000034:
// preset < GM_VIEW_POST_PRESETS (asserted) at a strength (1: full), faded in over 1 s.
const unsigned GM_VIEW_POST_PRESETS = 9;
void GmViewApplyPostPreset (unsigned preset, float strength);
// Examine mode (game masters only): a target change sends "/.examine" with the target.
// Switching it says so on chat channel 8.
void GmViewExamineTarget ();
void GmViewSetExamineMode (bool on);
#if defined(VD_TEST_BUILD)
// The preset the developer keys last applied, -1 for none. Tests only.
int  GmViewGetDevPresetForTests ();
#endif
void GmViewRegisterKeys (FrameId view);
void GmViewOnKeyCommand (FrameId view, const FrameKeyMsg & msg);
void GmViewOnKeyUp (FrameId view, const FrameKeyMsg & msg);

// Mouse commands and selection requests (gmviewmouse.cpp).
struct UiMsgGameSelect;
void GmViewOnMouseDown (FrameId view, const FrameMouseMsg & msg);
// UI_MSG_GAME_SELECT and UI_MSG_GAME_SELECT_PLAYER: target, follow, then act.
void GmViewSelectAgent (FrameId view, const UiMsgGameSelect & request);
void GmViewSelectPlayer (FrameId view, const UiMsgGameSelect & request);
// The default action on an agent (followOnly: only go to or trade); a single click
// (flags & 3 == FLAG_DUE_TO_CLICK) leaves friends targeted only. Always 0.
uint32_t GmViewSelect (uint32_t agent, bool followOnly, uint32_t flags);
// A player's character other than the own, not hostile.
bool GmViewIsTradePartner (uint32_t agent);


// The templates dialogs 2..6 the key commands open (0 and 1 are the code dialogs); the
// view keeps them with templates.h's TEMPLATES_UI_MSG_*: close (data: the dialog), is
// open (data: the dialog; result: uint32_t), open the load, manager and save dialogs
// (data: a GmTemplatesOpen).
const uint32_t GM_TEMPLATES_EQUIP_LOAD  = 2;
const uint32_t GM_TEMPLATES_SKILL_LOAD  = 3;
const uint32_t GM_TEMPLATES_MANAGE      = 4;
const uint32_t GM_TEMPLATES_EQUIP_SAVE  = 5;
const uint32_t GM_TEMPLATES_SKILL_SAVE  = 6;
const uint32_t GM_TEMPLATES_DIALOGS     = 7;
const uint32_t GM_TEMPLATES_MANAGE_KIND = 2;
struct GmTemplatesOpen {
    uint32_t kind;          // 1 equipment, 0 skills; GM_TEMPLATES_MANAGE_KIND for the manager
    uint32_t agent;         // the controlled character
};
// The dialog row of templates dialog 0..6 (asserted).
uint32_t GmViewTemplatesRow (uint32_t dialog);

// Global UI messages (gmviewmsg.cpp, its families' tables in gmviewmsg<family>.cpp): the
// ones subscribed when the view is built, and their handler; false for a message it
// does not handle.
void GmViewSubscribe (FrameId view);
bool GmViewOnUiMsg (FrameId view, uint32_t msgId, void * data, void * result);
// The name masks after a change of view flags 0x4000 or 0x8000; the near-name mask from
// flag preference 59 and the map.
void GmViewApplyNameMasks ();
void GmViewApplyNearNames ();

// Reminders of the heroes and the alliance's notices (gmviewremind.cpp), posted to chat.
// The unspent attribute points reminder of one hero (when it is activated).
void GmViewRemindAttributePoints (uint32_t hero, uint32_t agent);
// The tutorial hero's notice, on a map whose flags have 0x40000.
void GmViewNoticeTutorialHero (uint32_t hero);
// When the view is built, for every active hero: the attribute points reminder; on a
// game map the reminders of an empty skill bar and of an empty weapon slot; the
// tutorial hero's notice.
void GmViewRemindHeroes (bool gameMap);
// When the view is built in an outpost: the alliance's entries 2, 0 and 1 that exist.
void GmViewPostAllianceEntries ();
// The developer skill-event log (UI messages 0x10000023..0x10000027 posted to chat) on
// or off.
void GmViewSetSkillEventLog (FrameId view, bool on);
#if defined(VD_TEST_BUILD)
// The ids of every global UI message the view handles, ascending. Tests only.
unsigned GmViewGetHandledMsgsForTests (const uint32_t ** msgIds);
#endif

// HUD and dialogs (gmhud.cpp).
struct DlgCustomizeQuery;
// The remembered dialogs that were open, at build; every movable HUD window from its
// preference, at build.
void GmViewReopenDialogs (FrameId view);
void GmViewRestoreHud (FrameId view);
// A window preference changed (UI_MSG_PREF_WINDOW_CHANGED): the movable window using it.
void GmViewOnWindowPrefChanged (FrameId view, unsigned pref);
// A dialog was moved or resized (UI_MSG_DIALOG_MOVING): its placement is remembered.
void GmViewOnDialogMoved (FrameId view, FrameId frame);
// Key bindings changed: the titles and hotkey labels of the open dialogs.
void GmViewRefreshDialogLabels (FrameId view);
// The customisation page asks for the movable HUD windows (UI_MSG_CUSTOMIZE_QUERY).
void GmViewAnswerCustomize (FrameId view, DlgCustomizeQuery * query);
// Start-menu item 11: the options prompt (child 87).
void GmViewOpenOptionsPrompt (FrameId view);
// The character's bars follow the controlled character (at creation and when it changes).
void GmViewHudSetCharacter (FrameId view);

// Child notifications, drops, the party window and the item prompts (gmviewnotify.cpp).
struct CharCliDialogHeader;
struct FrameDragMsg;
struct FrameNotifyMsg;
// Frame message 46 from a child; the floating dialogs' (codes 18..74) go on to
// GmViewOnDialogNotify with their row.
void GmViewOnChildNotify (FrameId view, const FrameNotifyMsg & notify);
void GmViewOnDialogNotify (FrameId view, uint32_t row, const FrameNotifyMsg & notify);
// Frame messages 40 (what a drop of the dragged thing would do) and 38 (the drop).
void GmViewOnDragOver (FrameId view, const FrameDragMsg & msg);
void GmViewOnDrop (FrameId view, const FrameDragMsg & msg);
// The party tag over a player's character in an outpost (at build, for each player).
void GmViewShowPartyTag (FrameId view, uint32_t player);
// The party window ("Party", child 89): shown needs a party.
void GmViewShowPartyWindow (FrameId view, bool show);
// The party window's action: start-menu item 13 and, outside an outpost, key command 191.
void GmViewPartyWindowAction (FrameId view);
// CHAR_UI_MSG_DIALOG of a merchant: {kind, agent, -, fresh} first; the whole message
// goes on to the merchant window.
void GmViewOpenVendor (FrameId view, const CharCliDialogHeader * msg);
// The promotion dialog (child 270) of kind 0..2 (0x10000144 + kind) with its datum.
void GmViewShowPromotion (FrameId view, uint32_t kind, void * data);
// UI_MSG_ITEM_NOTICE_FB, a salvage offer: {-, item, a, b, c}.
void GmViewItemPrompt (FrameId view, const uint32_t words[5]);
// 0x1000019E: move an item to a bag slot (255: the first free), whole or through the
// split prompt.
struct GmViewMoveItemRequest {
    uint32_t item;
    uint32_t bag;
    uint32_t slot;
    uint32_t split;
};
void GmViewMoveItem (FrameId view, const GmViewMoveItemRequest & request);
// An item dropped on the world: a split prompt for a stack, a confirmation near a trade,
// else dropped at once.
void GmViewDropItemPrompt (FrameId view, uint32_t item);
void GmViewSplitItemPrompt (FrameId view, uint32_t item, uint32_t bag, uint32_t slot);
// TRADE_UI_MSG_OPENED {mode, player}: the trade dialog (row 53), or its prompt. A trade
// start while one is open replaces it.
void GmViewTradeBegin (FrameId view, const uint32_t msg[2]);
