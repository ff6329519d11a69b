// The party windows: the party window of the HUD (PtFrameProc, child 89 of the game view,
// and its observed copies, child 134) with its content by place (the own party's roster on
// a game map, the formation panel in an outpost), the roster of one party's members, the
// party buttons, the join and redirect panels and the minions window.
//
// The windows build their content from the party, character and mission clients when they
// are created and then follow the clients' UI messages; requests go out through the
// clients. Party id 0 names the own party everywhere.
//
// Server data reaches these windows through the clients' messages: a packed hero id with a
// half of 0xFFFF or more, a henchman or team agent listed twice and an eighth hero of one
// player are logged and dropped. Missing create parameters and children the windows made
// themselves are assertions.
//
// Contract: game thread only.
#pragma once
#include <cstdint>
#include <vector>
#include "engine/frame/frame.h"

//===========================================================================
// Shared records
//===========================================================================
const uint32_t PT_MEMBER_HENCHMAN   = 2;
const uint32_t PT_MEMBER_HERO       = 3;
const uint32_t PT_MEMBER_INVITE_IN  = 4;
const uint32_t PT_MEMBER_INVITE_OUT = 5;
const uint32_t PT_MEMBER_PLAYER     = 9;
const unsigned PT_MEMBER_TYPES      = 10;

// The one selection of a party window: the member the remove button acts on. The id is a
// henchman's agent id, a packed hero id, a party id (invitations) or a player id.
struct PtSelection {
    uint32_t memberType;
    uint32_t selected;
    uint32_t id;
};

const unsigned PT_HERO_SLOTS = 7;      // heroes one player may bring

//===========================================================================
// Helpers
//===========================================================================
// (player id << 16) | hero agent id; false (and 0) when a half is 0xFFFF or more.
bool     PtUtilPackHeroId (uint32_t playerId, uint32_t heroAgentId, uint32_t * packed);
void     PtUtilUnpackHeroId (uint32_t packed, uint32_t * playerId, uint32_t * heroAgentId);   // either may be null
unsigned PtUtilGetPartySize (uint32_t partyId);            // players, henchmen, heroes and the extra count
unsigned PtUtilGetPartySizeNoHeroes (uint32_t partyId);
unsigned PtUtilGetMaxPartySize ();                          // of the current map
bool     PtUtilCanFormParty ();                             // the map's flags lack 0x80000
bool     PtUtilHasEnterButton ();                           // type in mask 0x9BF3, flags lack 0x1000000
bool     PtUtilIsTournamentOutpost ();
bool     PtUtilHasLanguageFilter ();
// An agent the player may invite: a player character not in the own party nor invited (its
// player id to *playerId), or a party non-player character the party lacks.
bool     PtUtilCanInviteAgent (uint32_t agentId, uint32_t * playerId);
uint32_t PtUtilGetCategoryByIndex (unsigned index);         // 5 beyond the table
int      PtUtilGetCategoryIndex (uint32_t category);        // -1 when absent
uint32_t PtUtilGetCategoryTextId (uint32_t category);       // 100298 beyond 4
uint32_t PtUtilGetStatusStyles (FrameId listFrame);
// Coded: the current game's name of the party, with its rating when it has one.
const wchar_t * PtUtilGetPartyName (uint32_t partyId);
bool     PtUtilIsPartyMsg (uint32_t msgId);
void     PtUtilSubscribePartyMsgs (FrameId frameId);

//===========================================================================
// The game view's floating dialogs: the party search and the battle guide
//===========================================================================
uint32_t PtSearchProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t PtBattleGuideProc (const FrameMsgHdr & hdr, void * data, void * result);

//===========================================================================
// Party window (child 89 "Party", 134 when observing)
//===========================================================================
uint32_t PtFrameProc (const FrameMsgHdr & hdr, void * data, void * result);

const uint32_t PT_FRAME_CHILD_ROSTER_VIEW = 0;      // on a game map
const uint32_t PT_FRAME_CHILD_FORMATION   = 1;      // in an outpost or before the first map
const uint32_t PT_FRAME_CHILD_OBSERVE     = 2;      // observing
const uint32_t PT_FRAME_MSG_PLACEMENT     = 70;     // result: uint32_t
const uint32_t PT_FRAME_MSG_ENTER_MISSION = 71;     // data: const uint32_t[2] {mission, value}
const uint32_t PT_FRAME_MSG_OBSERVE       = 72;     // data: const PtObservePlacement * (a further window)
const uint32_t PT_FRAME_MSG_BUSY          = 73;     // value: busy
const uint32_t PT_FRAME_NOTIFY_CLOSE      = 6;      // value2: the close query's result
const uint32_t PT_FRAME_NOTIFY_SPAWN      = 7;      // value1: const PtObservePlacement *, one more window
const uint32_t PT_FRAME_NOTIFY_FORMATION  = 8;      // value1: the formation's data
const float    PT_FRAME_FIXED_WIDTH       = 150;    // where no party can be formed
const float    PT_FRAME_MIN_WIDTH         = 200;
const uint32_t PT_KEY_PARTY_WINDOW        = 191;

//===========================================================================
// Observe panel (the party window's content while observing): a switch of party buttons
// (child code party id + 1, in the game's party order; the list button is child 0) over
// the chosen party's roster. The first party is chosen at creation; a party button's
// check chooses its party, the list button raises a placement record {its rectangle in
// root units, the chosen party} for a further party window.
//===========================================================================
uint32_t PtObserveProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t PtObserveButtonProc (const FrameMsgHdr & hdr, void * data, void * result);

struct PtObservePlacement {
    FrameRectF rect;
    uint32_t   party;
};
const uint32_t PT_OBSERVE_CHILD_SWITCH      = 0;
const uint32_t PT_OBSERVE_CHILD_VIEW        = 1;
const uint32_t PT_OBSERVE_MSG_LIST_HEIGHT   = 70;   // result: float, the roster view's height
const uint32_t PT_OBSERVE_MSG_PLACE         = 71;   // data: const PtObservePlacement *
const uint32_t PT_OBSERVE_NOTIFY_PARTY      = 6;    // value1: the party shown
const uint32_t PT_OBSERVE_NOTIFY_PLACEMENT  = 7;    // value1: const PtObservePlacement *
const uint32_t PT_OBSERVE_NOTIFY_CHANGED    = 8;    // the roster changed
const uint32_t PT_OBSERVE_SWITCH_CHILD_LIST = 0;
const uint32_t PT_OBSERVE_SWITCH_MSG_PARTY  = 70;   // result: uint32_t, the chosen party
const uint32_t PT_OBSERVE_BUTTON_MSG_PARTY  = 81;   // value: the party
const uint32_t PT_OBSERVE_BUTTON_MSG_GET_PARTY  = 82;   // result: uint32_t
const uint32_t PT_OBSERVE_BUTTON_MSG_HAS_EMBLEM = 83;   // result: uint32_t, the emblem layer is drawn
const uint32_t PT_OBSERVE_NO_COLOR          = 7;    // the team colour of a party without one
const float    PT_OBSERVE_BUTTON_INSET      = 2;
const float    PT_OBSERVE_CELL              = 24;
const float    PT_OBSERVE_CELL_GAP          = 1;
const float    PT_OBSERVE_LIST_GAP          = 8;    // before the list button
const float    PT_OBSERVE_ROW               = 25;

// The game's parties in the order of their team tokens' arrival, each once.
std::vector<uint32_t> PtObserveGameParties ();
// The cells' top-left corners (x right, y down from the switch's top) of `parties`
// buttons and the list button after them, at a width.
std::vector<FramePointF> PtObserveCells (unsigned parties, float width);
// The background image of a button in its state.
uint32_t PtObserveBackgroundImage (bool partyButton, bool checked, bool pushed, bool hover);

//===========================================================================
// Roster (create param: party id)
//===========================================================================
uint32_t PtRosterProc (const FrameMsgHdr & hdr, void * data, void * result);

const uint32_t PT_ROSTER_STYLE_COMPACT       = 0x1000;
const uint32_t PT_ROSTER_STYLE_FAINT         = 0x4000;  // with the name: drawn at 0.7
const uint32_t PT_ROSTER_STYLE_INVITES_ONLY  = 0x8000;
const uint32_t PT_ROSTER_STYLE_NAME          = 0x10000;
const uint32_t PT_ROSTER_CHILD_PLAYERS       = 0;
const uint32_t PT_ROSTER_CHILD_HENCHMEN      = 1;
const uint32_t PT_ROSTER_CHILD_INVITES_IN    = 2;
const uint32_t PT_ROSTER_CHILD_PETS          = 3;
const uint32_t PT_ROSTER_CHILD_AGENTS        = 4;
const uint32_t PT_ROSTER_CHILD_INVITES_OUT   = 5;
const uint32_t PT_ROSTER_CHILD_AGENTS_HEADER = 7;
const uint32_t PT_ROSTER_CHILD_PETS_HEADER   = 8;
const uint32_t PT_ROSTER_CHILD_NAME          = 9;
const uint32_t PT_ROSTER_MSG_GET_SELECTION   = 70;  // result: PtSelection
const uint32_t PT_ROSTER_MSG_TAKE_CHANGED    = 71;  // answers the changed flag and clears it
const uint32_t PT_ROSTER_NOTIFY_NONEMPTY     = 6;   // value1: 1 first entry, 0 none left
const uint32_t PT_ROSTER_NOTIFY_SELECTION    = 7;   // value1: const PtSelection *
// Entries: message 70 {PtSelection} marks; notification 7 {PtSelection} asks for a selection.
const uint32_t PT_ENTRY_MSG_MARK             = 70;
const uint32_t PT_ENTRY_NOTIFY_SELECT        = 7;
// Player entry children; hero entries are hero agent id + 4.
const uint32_t PT_PLAYER_CHILD_STATUS        = 0;
const uint32_t PT_PLAYER_CHILD_ADD_HERO      = 3;
const uint32_t PT_PLAYER_CHILD_HERO_FIRST    = 4;
const uint32_t PT_HERO_CHILD_STATUS          = 0;
const uint32_t PT_HERO_CHILD_COMMANDER       = 1;
const uint32_t PT_HERO_MSG_INDEX             = 72;  // value: slot index
// Invitation (party) entry children: the first player's label, the selection highlight
// and the party's size (shown from two members on, with the member list as the tip).
const uint32_t PT_PARTY_ENTRY_CHILD_NAME      = 0;
const uint32_t PT_PARTY_ENTRY_CHILD_SELECTION = 1;
const uint32_t PT_PARTY_ENTRY_CHILD_COUNT     = 2;

//===========================================================================
// Party buttons (create param: const PtButtonParam *)
//===========================================================================
uint32_t PtButtonProc (const FrameMsgHdr & hdr, void * data, void * result);
// The button class beneath reads a label from the first field: the button sets its own.
struct PtButtonParam {
    const wchar_t * codedLabel;     // null
    uint32_t        type;           // PT_BUTTON_*
};

const uint32_t PT_BUTTON_REMOVE       = 0;
const uint32_t PT_BUTTON_LEAVE        = 1;
const uint32_t PT_BUTTON_SEARCH       = 3;
const uint32_t PT_BUTTON_TYPES        = 4;
const uint32_t PT_BUTTON_MSG_SELECT   = 81;   // data: const PtSelection *
const uint32_t PT_BUTTON_MSG_PRESS    = 82;
const uint32_t PT_BUTTON_NOTIFY_PRESS = 9;
const uint32_t PT_BUTTON_NOTIFY_RELAYOUT = 10;
const uint32_t PT_UI_MSG_TOGGLE_SEARCH = 0x100001A8;

//===========================================================================
// Formation panel (child 1 of the party window in an outpost)
//===========================================================================
uint32_t PtFormationProc (const FrameMsgHdr & hdr, void * data, void * result);

const uint32_t PT_FORM_CHILD_ENTER     = 0;
const uint32_t PT_FORM_CHILD_REMOVE    = 1;
const uint32_t PT_FORM_CHILD_LEAVE     = 2;
const uint32_t PT_FORM_CHILD_SEARCH    = 4;
const uint32_t PT_FORM_CHILD_GAP       = 6;
const uint32_t PT_FORM_CHILD_MEMBERS   = 8;
const uint32_t PT_FORM_CHILD_JOIN      = 9;
const uint32_t PT_FORM_CHILD_REFUSAL   = 10;
const uint32_t PT_FORM_CHILD_WARNING   = 11;
const uint32_t PT_FORM_MSG_PLACEMENT   = 70;   // result: uint32_t 2, 3 or 4
const uint32_t PT_FORM_MSG_LIST_HEIGHT = 71;   // result: float
const uint32_t PT_FORM_MSG_ENTER       = 72;   // data: const uint32_t[2] {mission, value}
const uint32_t PT_FORM_MSG_BUSY        = 73;   // value
const uint32_t PT_FORM_NOTIFY_FORMATION = 6;   // value1: the formation's data
const uint32_t PT_FORM_NOTIFY_GROWN    = 7;
const uint32_t PT_FORM_NOTIFY_RELAYOUT = 8;
// The member area's children.
const uint32_t PT_MEMBERS_CHILD_VIEW   = 0;
const uint32_t PT_MEMBERS_CHILD_INVITE = 1;
const uint32_t PT_MEMBERS_CHILD_NAME   = 2;
// The name line holds what the invitation by name carries: a name of up to 19
// characters (20 with the terminator). A longer line would be cut on its way out and
// invite another name than the one shown.
const unsigned PT_INVITE_NAME_CHARS    = 19;
const uint32_t PT_INVITE_THROTTLE_MS   = 1000;
// Game view and battle guide requests.
const uint32_t PT_UI_MSG_ENTER_BATTLE  = 0x100001A2;   // u32 mission
const uint32_t PT_UI_MSG_BATTLE_GUIDE  = 0x100001A3;   // the data itself: 1 open / 0 close

//===========================================================================
// Join panel (child 9 of the formation) and redirect panel (child 90 of the game view)
//===========================================================================
uint32_t PtJoinProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t PT_JOIN_CHILD_VIEW    = 0;
const uint32_t PT_JOIN_CHILD_ACCEPT  = 1;
const uint32_t PT_JOIN_CHILD_DECLINE = 2;

uint32_t PtRedirectProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t PT_REDIRECT_CHILD_BUTTON = 0;
const uint32_t PT_REDIRECT_CHILD_TEXT   = 1;

//===========================================================================
// Minions window (floating dialog "PartyMinions")
//===========================================================================
uint32_t PtMinionsProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t PtMinionRosterProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t PT_MINIONS_CHILD_VIEW        = 0;
const uint32_t PT_MINION_CHILD_SUMMONED     = 1;   // class flags without 0x4000
const uint32_t PT_MINION_CHILD_SPIRITS      = 2;   // class flags with 0x4000
const uint32_t PT_MINION_CHILD_SUMMONED_HEADER = 4;
const uint32_t PT_MINION_CHILD_SPIRITS_HEADER  = 5;
