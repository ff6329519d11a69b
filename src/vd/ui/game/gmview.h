// The game view: the frame below the root that shows the world while the player is in a
// map (child 6 of the Game frame). Every frame it moves the agents and walking, updates
// the camera and draws the map with the agents from it; it turns keys, mouse buttons,
// the wheel and the stick into walking and camera commands, owns the heads-up display
// and the floating dialogs as its children, and takes the global UI messages meant for
// the game.
//
// Until character views draw, the view draws the played character's model itself, at
// the controlled agent (at the map's start before there is one).
//
// Game thread only.
#pragma once
#include <cstdint>
#include "base/rtl/mathutil.h"
#include "engine/frame/frame.h"
#include "vd/ui/game/gmkeys.h"
#include "vd/ui/uimsg.h"

// The game view's procedure; its create param is the map's connect flags (a value: bit 0,
// the map is entered with its entry cinematic).
uint32_t GmViewProc (const FrameMsgHdr & hdr, void * data, void * result);
// The start the map being loaded names (its plane and height are not used) and the
// facing in radians, after the map is loaded: they seed the view's camera until the
// camera's first update, for the next view and at once for a view that exists.
void     GmViewSetStart (const UiStartPos & start, float facing);
// The view's size as its last layout gave it; 0 x 0 before the first and after the
// view is destroyed.
void     GmViewGetSize (float size[2]);
// A world point to the view's clip space under the view's camera, whatever transforms
// are in force (frames moved since set the frame system's own): x and y in -1..1 across
// the view once divided by z, z below 0 behind the camera (so without a view or camera).
void     GmViewProjectPoint (MathVec3 * point);

// Hide reasons of the HUD windows: child `code` (below 134) shows only while no reason
// (below 4) holds. show false sets the reason, true clears it.
void     GmViewSetHide (FrameId view, uint32_t code, bool show, uint32_t reason);
// Reason 1 (the entry cinematic: codes 10..133) or 2 (the world map: 11..131).
void     GmViewSetHideRange (FrameId view, uint32_t reason, bool show);

//===========================================================================
// The view's children: the HUD windows, made when the view is built (hide reasons
// apply below GM_VIEW_HIDE_CODES), and the floating dialogs, opened on demand.
//===========================================================================
const uint32_t GM_VIEW_CHILD_CINEMATIC        = 1;
const uint32_t GM_VIEW_CHILD_ERROR_TEXT       = 4;
const uint32_t GM_VIEW_CHILD_PERF             = 7;
const uint32_t GM_VIEW_CHILD_BUNDLE           = 11;
const uint32_t GM_VIEW_CHILD_CHAT             = 12;
const uint32_t GM_VIEW_CHILD_COMPASS          = 13;
const uint32_t GM_VIEW_CHILD_DAMAGE_MONITOR   = 14;
const uint32_t GM_VIEW_CHILD_CLOCK            = 15;
const uint32_t GM_VIEW_CHILD_EFFECTS          = 75;
const uint32_t GM_VIEW_CHILD_DISTRICT         = 76;
const uint32_t GM_VIEW_CHILD_DN_STAT          = 77;
const uint32_t GM_VIEW_CHILD_LEVEL_PROGRESS   = 79;
const uint32_t GM_VIEW_CHILD_MISSION_PROGRESS = 84;
const uint32_t GM_VIEW_CHILD_MISSION_STATUS   = 85;
const uint32_t GM_VIEW_CHILD_OBSERVE_AUTO     = 86;
const uint32_t GM_VIEW_CHILD_OPTIONS_PROMPT   = 87;
const uint32_t GM_VIEW_CHILD_OBSERVED_PARTIES = 88;
const uint32_t GM_VIEW_CHILD_PARTY            = 89;
const uint32_t GM_VIEW_CHILD_NPC_DIALOGUE_1   = 92;
const uint32_t GM_VIEW_CHILD_NPC_DIALOGUE_2   = 93;
const uint32_t GM_VIEW_CHILD_BLURB            = 94;
const uint32_t GM_VIEW_CHILD_HINT             = 95;
const uint32_t GM_VIEW_CHILD_NOTIFY_TEXT      = 96;
const uint32_t GM_VIEW_CHILD_SCORE            = 100;
const uint32_t GM_VIEW_CHILD_SKILL_BAR        = 101;
const uint32_t GM_VIEW_CHILD_SKILL_MONITOR    = 102;
const uint32_t GM_VIEW_CHILD_SKILL_UPKEEP     = 103;
const uint32_t GM_VIEW_CHILD_SKILL_WARMUP     = 104;
const uint32_t GM_VIEW_CHILD_STAT_ENERGY      = 108;
const uint32_t GM_VIEW_CHILD_STAT_HEALTH      = 109;
const uint32_t GM_VIEW_CHILD_START_MENU       = 110;
const uint32_t GM_VIEW_CHILD_TARGET           = 111;
const uint32_t GM_VIEW_CHILD_TRADE_BUTTON     = 112;
const uint32_t GM_VIEW_CHILD_WEAPON_BAR       = 113;
const uint32_t GM_VIEW_CHILD_START_ICON_FIRST = 114;    // + start-menu item (0..16)
const uint32_t GM_VIEW_CHILD_WORLD_MAP        = 133;
// Children 80..83 raise notification 6 with an item to drop, equip, move or split; the
// view then asks the notifier where to: the agent to equip (result: uint32_t) or the bag
// slot (result: GmItemSplitTarget *).
const uint32_t GM_VIEW_ITEM_MSG_GET_AGENT     = 71;
const uint32_t GM_VIEW_ITEM_MSG_GET_TARGET    = 72;

//===========================================================================
// Global UI messages the view answers that no other module names (the game-state
// clients' own notices are declared by their senders, the interface's by
// vd/ui/uimsg.h). Records as listed; "value": the value itself as data.
//===========================================================================
// Floating texts over an agent, and its speech bubble, go ({agent}).
const uint32_t GM_VIEW_UI_MSG_FLOAT_TEXT_GONE    = 0x1000000E;
const uint32_t GM_VIEW_UI_MSG_FLOAT_NUMBER_GONE  = 0x10000010;
const uint32_t GM_VIEW_UI_MSG_FLOAT_NOTICE_GONE  = 0x10000012;
const uint32_t GM_VIEW_UI_MSG_BUBBLE_GONE        = 0x10000018;
// The auto-tournament window toggles; the chapter credits open; the hair stylist opens.
const uint32_t GM_VIEW_UI_MSG_AUTO_TOURN_TOGGLE  = 0x1000016A;
const uint32_t GM_VIEW_UI_MSG_CHAPTER_CREDITS    = 0x1000016B;
const uint32_t GM_VIEW_UI_MSG_OPEN_HAIR_STYLE    = 0x10000193;
// The hero callout mode (the actions key held), asked by a hero's skill bar: result
// uint32_t, 1 while on.
const uint32_t GM_VIEW_UI_MSG_HERO_CALLOUT_QUERY = 0x1000019B;
// Equip an item on an agent: {item, agent} (the inventory, the weapon bar and the dolls).
const uint32_t GM_VIEW_UI_MSG_EQUIP              = 0x1000019D;
// Toggle the commander window of a hero (value: the hero) or of a pet (value: its agent).
const uint32_t GM_VIEW_UI_MSG_HERO_COMMANDER_TOGGLE = 0x10000199;
const uint32_t GM_VIEW_UI_MSG_PET_COMMANDER_TOGGLE  = 0x100001AF;

// The floating dialogs: row r of the dialog table is the view's child r + 18.
const uint32_t GM_VIEW_DIALOG_CHILD_BASE      = 18;
enum {
    DLG_AGENT_COMMANDER_FIRST,                  // rows 0..6, one per commander slot
    DLG_ANNOUNCEMENT = 7,
    DLG_ATTRIBUTES,
    DLG_AUTO_TOURN,
    DLG_DECK_BUILDER,
    DLG_DYE,
    DLG_FEAT_BOARD,
    DLG_FRIENDS,
    DLG_GUILD,
    DLG_HAIR_STYLE,
    DLG_HELP_GUIDE,
    DLG_INVENTORY,
    DLG_INV_ACCOUNT,
    DLG_INV_AGGREGATE,
    DLG_INV_AUXILIARY,
    DLG_INV_EQUIP_SET,
    DLG_INV_UPGRADE,
    DLG_MAP_WINDOW,
    DLG_MERCENARY_ROSTER,
    DLG_NPC_INTERACT,
    DLG_OBSERVE_SELECT,
    DLG_PARTY_BATTLE,
    DLG_PARTY_MINIONS,
    DLG_PARTY_SEARCH,
    DLG_PET_COMMANDER_PLAYER,
    DLG_PET_COMMANDER_HERO_FIRST,               // rows 31..37
    DLG_PVP_ITEM_CREATE = 38,
    DLG_QUEST,
    DLG_SALVAGE,
    DLG_SCORE_CHART,
    DLG_SELECT_MISSION,
    DLG_SKILL_CAPTURE,
    DLG_SKILL_PLACE,
    DLG_SKILL_TOME,
    DLG_TEMPLATE_CODE_EQUIP,
    DLG_TEMPLATE_CODE_SKILL,
    DLG_TEMPLATE_LOAD_EQUIP,
    DLG_TEMPLATE_LOAD_SKILL,
    DLG_TEMPLATES_MANAGE,
    DLG_TEMPLATE_SAVE_EQUIP,
    DLG_TEMPLATE_SAVE_SKILL,
    DLG_TRADE,
    DLG_VENDOR,
    DLG_NPC_INTERACT_MERCHANT,
    DLG_VOTE,
    GM_VIEW_DIALOGS                             // 57
};

// Opens (show true) or closes the dialog of row (below GM_VIEW_DIALOGS, asserted); the
// dialog's frame, 0 when closed. An open dialog is brought to the front, or rebuilt when
// createData is given. The row's window preference remembers the open state and
// placement.
FrameId  GmViewShowDialog (FrameId view, uint32_t row, bool show, void * createData);
void     GmViewToggleDialog (FrameId view, uint32_t row, void * createData);
FrameId  DialogGetFrame (FrameId view, uint32_t row);
// Closes the NPC interaction dialogs (rows 25 and 55).
void     GmViewCloseNpcDialogs (FrameId view);
// Asks every dialog but trade to close (each may refuse), and the chat window to end its
// edit line.
void     GmViewCloseAllDialogs (FrameId view);

// The HUD: the play HUD (not observing) first, then the rest; the desktop icons of
// start-menu items last.
void     GmViewCreateHud (FrameId view);
void     GmViewCreatePlayHud (FrameId view);
// Movable HUD window index of the current set (observer or playing) from its window
// preference: placement, and shown unless the player hid it.
void     GmViewRestoreHudWindow (FrameId view, unsigned index);
// Start-menu items: their desktop icons (children 114..130), and choosing one.
void     GmViewCreateStartMenuIcons (FrameId view);
void     GmViewActivateStartMenuItem (FrameId view, uint32_t item);

// The world map over the view (child 133): it fades in and out over 0.3 s.
void     GmViewToggleWorldMap (FrameId view);
void     GmViewShowWorldMap (FrameId view, bool show);
bool     GmViewIsWorldMapShown (FrameId view);

// A developer key of the game view (a game master's): each opens its developer dialog
// under the view, or closes the one that is open.
const uint32_t GM_DEV_KEY_SOUND       = 0;
const uint32_t GM_DEV_KEY_TEXT        = 1;
// The view's children.
const uint32_t GM_VIEW_CHILD_DEV_SOUND = 16;
const uint32_t GM_VIEW_CHILD_DEV_TEXT  = 17;
void     GmViewOnDevKey (FrameId view, uint32_t devKey);
