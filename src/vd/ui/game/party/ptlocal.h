// What the party windows share among themselves (see party.h).
#pragma once
#include "vd/ui/game/party/party.h"
#include "engine/frame/frameimagelist.h"
#include "vd/const/constmission.h"

struct PartyHero;

const uint32_t PT_TEXT_NONE = 100298;

// The current map's row (an empty row when there is no map).
const ConstMissionClientData & PtUtilMap ();
// The class flags of the agent's monster class, 0 without one.
uint32_t PtUtilAgentClassFlags (uint32_t agentId);
const uint32_t PT_CLASS_SUMMONED = 0x100;
const uint32_t PT_CLASS_COMPACT  = 0x400;
const uint32_t PT_CLASS_SPIRIT   = 0x4000;
const uint32_t PT_CLASS_HIDDEN   = 0x4100;
// True with the packed id when the hero's halves fit; logs and answers false otherwise.
bool PtUtilHeroEntryValid (const PartyHero * hero, uint32_t * packed);

// The remove button's state for a selection: shown, enabled and its tooltip text.
struct PtRemoveState {
    bool     shown;
    bool     enabled;
    uint32_t tipText;
};
PtRemoveState PtButtonRemoveState (const PtSelection & selection);
bool          PtButtonLeaveShown ();

// The entries of a roster (create param: const PtEntryParam *).
struct PtEntryParam {
    uint32_t     partyId;
    const void * entry;        // PartyPlayer, PartyHero, PartyHenchman or the agent id
};
uint32_t PtPlayerProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t PtHeroProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t PtHenchmanProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t PtTeamAgentProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t PtFormationMembersProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t PtPartyEntryProc (const FrameMsgHdr & hdr, void * data, void * result);   // create param: party id

// A hero record's name, coded: a hired look's custom name (not terminated when full),
// else the hero's own from its table.
struct CharCliHeroData;
const CodedString * PtUtilHeroName (const CharCliHeroData & hero);
const uint32_t PT_HERO_PROFESSION_FIRST = 1;      // the heroes offered, by primary profession
const uint32_t PT_HERO_PROFESSION_LAST  = 10;
const unsigned PT_HERO_DATA_PRIMARY     = 0;      // the record's profession words
const unsigned PT_HERO_DATA_SECONDARY   = 1;
// The frame's centre lies right of the middle of the screen.
bool PtUtilRightOfMiddle (FrameId frame);
// A roster-like child inside a scrolling view: the roster frame itself.
FrameId PtViewContent (FrameId view);
// Shows or hides the frame; true when that changed its visibility (FrameShow itself
// answers whether it was shown before).
bool PtShowChanged (FrameId frame, bool show);

// The image buttons (ptimage.cpp). The create param of a mode button (its mode, 1 or 0)
// and of a ready menu item (its value); the button class beneath reads the first field.
struct PtImageButtonParam {
    const wchar_t * codedLabel;     // null
    uint32_t        value;
};
uint32_t PtModePanelProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t PtModeButtonProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t PtInviteButtonProc (const FrameMsgHdr & hdr, void * data, void * result);
// The ready menu's face (no create param) and its items.
uint32_t PtReadyMenuItemProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t PtAssistButtonProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t PtCommanderButtonProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t PT_MODE_CHILD_ON           = 0;
const uint32_t PT_MODE_CHILD_OFF          = 1;
const uint32_t PT_MODE_CHILD_TEXT         = 2;
const uint32_t PT_MODE_PANEL_MSG_RENEW    = 70;
const uint32_t PT_MODE_BUTTON_MSG_RENEW   = 70;
const uint32_t PT_READY_ITEM_READY        = 1;
const uint32_t PT_READY_ITEM_NOT_READY    = 2;
const uint32_t PT_ASSIST_MSG_GET_SIDE     = 81;    // answers 1 on the right side
const uint32_t PT_ASSIST_MSG_SET_SIDE     = 82;    // value: right side
const uint32_t PT_ASSIST_MSG_SET_LATEST   = 83;    // value: the latest caller
// The images the buttons show for a state.
uint32_t PtModeButtonImage (uint32_t value);              // of the 6-image mode list
uint32_t PtReadyMenuImage (uint32_t value, bool ready);   // value 0: the face
uint32_t PtAssistImage (uint32_t flags);                  // bit 0 latest, bit 1 right side
uint32_t PtCommanderLabelColor (FrameId button);
// Player entry children besides the status bar, the add-hero list and the heroes.
const uint32_t PT_PLAYER_CHILD_READY      = 1;
const uint32_t PT_PLAYER_CHILD_ASSIST     = 2;
const uint32_t PT_PLAYER_MSG_SYNC_HEROES  = 71;    // the party was built again
const uint32_t PT_FORM_CHILD_MODE         = 7;
const uint32_t PT_AGENT_CHILD_STATUS      = 0;
const uint32_t PT_AGENT_CHILD_COMMANDER   = 1;

//===========================================================================
// The party search window's rules (ptsearch.cpp), kept apart from its frames.
//===========================================================================
struct PartySearchEntry;
const unsigned PT_SEARCH_LISTS        = 3;      // parties, heroes, henchmen
const unsigned PT_SEARCH_CATEGORIES   = 5;
const uint32_t PT_SEARCH_BTN_ACCEPT   = 0;
const uint32_t PT_SEARCH_BTN_ADD_HERO = 1;
const uint32_t PT_SEARCH_BTN_HIRE     = 2;
const uint32_t PT_SEARCH_BTN_DECLINE  = 3;
const uint32_t PT_SEARCH_BTN_CLOSE    = 4;
const uint32_t PT_SEARCH_BTN_REQUEST  = 5;
const uint32_t PT_SEARCH_BTN_DISMISS  = 6;
const uint32_t PT_SEARCH_BTN_CANCEL   = 7;
const uint32_t PT_SEARCH_BTN_MESSAGE  = 8;
const uint32_t PT_SEARCH_BTN_REPORT   = 9;
const uint32_t PT_SEARCH_BUTTONS      = 10;

// The 9-bit masks of buttons 0..9 but close: shown, and disabled among the shown.
struct PtSearchButtons {
    uint32_t shown;
    uint32_t disabled;
};
uint32_t PtSearchButtonBit (uint32_t button);                     // 0: close and beyond
bool     PtSearchButtonShown (const PtSearchButtons & buttons, uint32_t button);
bool     PtSearchButtonEnabled (const PtSearchButtons & buttons, uint32_t button);

// What the parties tab's buttons depend on, for the selected entry.
struct PtSearchPartyFacts {
    uint32_t searchId;          // 0: no selection
    uint32_t ownId;             // the own advertisement, 0 none
    bool     leader;
    bool     requestIn;         // the entry asked to join the own party
    bool     requestOut;        // the own party asked to join it
    uint32_t entryDistrict;
    uint32_t district;
    unsigned ownSize;           // without heroes
    unsigned entrySize;
    unsigned maxSize;
};
PtSearchButtons PtSearchPartyButtons (const PtSearchPartyFacts & facts);
PtSearchButtons PtSearchHeroButtons (uint32_t heroId, bool summoned);
PtSearchButtons PtSearchHenchmanButtons (bool leader, uint32_t agentId, bool inParty);
// The default button of a tab's activation, or PT_SEARCH_BUTTONS for none.
uint32_t PtSearchDefaultButton (unsigned list, const PtSearchButtons & buttons);

// The remembered tab when enabled, else the next enabled one after it (cycling); the
// remembered one when none is.
unsigned PtSearchChooseTab (unsigned remembered, const bool enabled[PT_SEARCH_LISTS]);

// An entry left out by the language filter: only in a territory that filters, without
// requests either way, with flag 43 clear and another language than the district's.
bool PtSearchIsFiltered (bool languageFilter, bool allLanguages, bool requestIn, bool requestOut,
    uint32_t entryLanguage, uint32_t districtLanguage);
// Request-first order: both ways 0, asked by the own party 1, asking it 2, none 3; then
// by the order key.
unsigned PtSearchRank (bool requestIn, bool requestOut);
bool     PtSearchBefore (unsigned rankA, uint32_t keyA, unsigned rankB, uint32_t keyB);

// The relation icon's image: 2 both ways, 0 asked by the entry only, 1 asked by the own
// party only; PT_SEARCH_RELATION_NONE (no icon) without requests.
const uint32_t PT_SEARCH_RELATION_NONE = 0xFFFFFFFF;
uint32_t PtSearchRelationImage (bool requestIn, bool requestOut);

// The size text's id: row by fit (fits, fills exactly, too big; the own advertisement
// always fits), column by heroes and form.
uint32_t PtSearchSizeTextId (bool own, unsigned ownSize, unsigned entrySize, unsigned maxSize, unsigned heroes,
    bool detailed);
// The flag preference of a category's collapsed state (category below 5, asserted).
uint32_t PtSearchCategoryPref (uint32_t category);

// What advertising sends: nothing, only the category, or the whole advertisement.
const uint32_t PT_SEARCH_AD_NOTHING  = 0;
const uint32_t PT_SEARCH_AD_CATEGORY = 1;
const uint32_t PT_SEARCH_AD_POST     = 2;
uint32_t PtSearchAdvertiseStep (const PartySearchEntry * own, const wchar_t typed[], uint32_t category);

// The header's text for the tab and the own party's state.
uint32_t PtSearchHeaderTextId (unsigned list, bool leader, bool advertises, bool described);

// The entry's fields by their place in the client's record; an entry of an unknown
// category is logged and not listed.
uint32_t PtSearchEntryCategory (const PartySearchEntry & entry);
bool     PtSearchEntryListable (const PartySearchEntry & entry);

// Window messages.
const uint32_t PT_SEARCH_PAGE_MSG_SELECTION = 70;   // result: uint32_t
const uint32_t PT_SEARCH_PAGE_MSG_SIZE      = 71;   // value: own size
const uint32_t PT_SEARCH_PAGE_MSG_REFRESH   = 72;
const uint32_t PT_SEARCH_CHILD_HEADER       = 14;
const uint32_t PT_SEARCH_CHILD_LANGUAGES    = 10;
const uint32_t PT_SEARCH_CHILD_ADVERTISE    = 11;
const uint32_t PT_SEARCH_CHILD_EDITOR       = 12;
const uint32_t PT_SEARCH_CHILD_TABS         = 13;
const uint32_t PT_SEARCH_EDITOR_CHILD_EDIT  = 0;
const uint32_t PT_SEARCH_EDITOR_CHILD_DROP  = 1;
const uint32_t PT_SEARCH_CATEGORY_CHILD_HEADER = 0;
const uint32_t PT_SEARCH_CATEGORY_CHILD_LIST   = 1;
const uint32_t PT_SEARCH_PARTIES_CHILD_HEADER  = 10;    // the column header row over the categories
// A hero or henchman page: its list, its only child.
const uint32_t PT_SEARCH_PAGE_CHILD_LIST       = 0;
const uint32_t PT_SEARCH_ITEM_CHILD_NAME       = 0;     // a hero line's profession and name
const uint32_t PT_SEARCH_ITEM_CHILD_IN_PARTY   = 1;     // a hero line's "in party" text
const uint32_t PT_SEARCH_ENTRY_CHILD_RELATION  = 0;     // a party entry's relation icon
const uint32_t PT_SEARCH_ENTRY_CHILD_RELATION_TEXT = 2; // the detailed form's relation line
const uint32_t PT_SEARCH_ENTRY_CHILD_SELECTION = 6;     // a list entry's selection highlight
// A party entry's detailed form, the list entry's own tip (styles 0x1000; create param
// the record below): its lines from the top are the leader (1), the requests between the
// parties (2, shown while there are any), the size (3), the place (4) and the
// description (5), at most 400 wide.
struct PtSearchPartyTip {
    uint32_t searchId;
};
const uint32_t PT_SEARCH_ENTRY_STYLE_DETAILED = 0x1000;
uint32_t PtSearchPartyTipProc (const FrameMsgHdr & hdr, void * data, void * result);
// The window's pages (ptsearchparties.cpp, ptsearchheroes.cpp) and what they share with
// it: a page tells the window of its selection and of an activated line; a line tells its
// list of a double click.
uint32_t PtSearchPartiesProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t PtSearchHeroesProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t PtSearchHenchmenProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t PT_SEARCH_NOTIFY_ACTIVATE  = 6;       // value: the line's id
const uint32_t PT_SEARCH_NOTIFY_SELECT    = 7;       // value: the selected id, 0 none
const uint32_t PT_SEARCH_NOTIFY_DOUBLE    = 8;
const uint32_t PT_SEARCH_LIST_STYLES      = 0x4200;
const float    PT_SEARCH_LINE             = 24;      // a line's height
const uint32_t PT_SEARCH_TEXT_LABEL_NAME  = 1222;    // a coded label, then a name
FrameId  PtSearchCreateText (FrameId parent, uint32_t code, uint32_t styles = 0);
void     PtSearchSetColor (FrameId text, uint32_t color);
// A line's text colour: its selection shown, greyed for the own party or a member.
uint32_t PtSearchLineColor (bool selected, bool greyed);
const uint32_t PT_UI_MSG_SEARCH_CLOSED      = 0x100001A5;
const uint32_t PT_UI_MSG_SEARCH_IS_OPEN     = 0x100001A6;
const uint32_t PT_UI_MSG_SEARCH_OPENED      = 0x100001A7;
const uint32_t PT_SEARCH_PREF_ALL_LANGUAGES = 43;

//===========================================================================
// The battle guide's rules (ptbattle.cpp), kept apart from its frames.
//===========================================================================
struct PartyBattle;
const uint32_t PT_BATTLE_TYPE_NONE   = 11;      // the game context's "no battle chosen"
const uint32_t PT_BATTLE_TYPES       = 11;      // 0..10
const uint32_t PT_BATTLE_TICKET_NONE = 32;      // no tournament, or a ticket type outside the table
// The order of a battle type in the list; another type is logged and sorts as 0.
uint32_t PtBattleSortCode (uint32_t type);
// Whether a battle of the type has a line on maps of the type (4 or 15): types 8 and 9
// never do; unknown types and type 1 on type-4 maps are logged and left out.
bool     PtBattleListed (uint32_t type, uint32_t mapType);
// The entry's title, description and icon for the type on maps of the type; false for
// the battles PtBattleListed leaves out.
struct PtBattleTexts {
    uint32_t title;
    uint32_t description;
    uint32_t icon;
};
bool     PtBattleEntryTexts (uint32_t type, uint32_t mapType, PtBattleTexts * texts);
// The main button and the rows that follow the selection (type PT_BATTLE_TYPE_NONE: none).
struct PtBattleButtons {
    uint32_t mainText;
    bool     mainEnabled;
    bool     details;
    bool     nameRow;
};
PtBattleButtons PtBattleButtonState (uint32_t type, bool teamNameEmpty, uint32_t ticketType);
// The game context's team name slot of a map type (0 for 15, 1 for 4; -1 for others).
int      PtBattleNameSlot (uint32_t mapType);
// The team name edit box's limit (characters without the terminator).
unsigned PtBattleNameChars (uint32_t mapType);

// Window children and messages.
const uint32_t PT_BATTLE_CHILD_MAIN    = 0;
const uint32_t PT_BATTLE_CHILD_LEAVE   = 1;
const uint32_t PT_BATTLE_CHILD_DETAILS = 2;
const uint32_t PT_BATTLE_CHILD_CONFIRM = 3;
const uint32_t PT_BATTLE_CHILD_NAME    = 4;
const uint32_t PT_BATTLE_CHILD_LIST    = 5;
const uint32_t PT_BATTLE_CHILD_LABEL   = 6;
const uint32_t PT_BATTLE_ENTRY_CHILD_ICON  = 0;
const uint32_t PT_BATTLE_ENTRY_CHILD_DESC  = 2;
const uint32_t PT_BATTLE_ENTRY_CHILD_TITLE = 3;
const uint32_t PT_BATTLE_ENTRY_MSG_ICON    = 80;    // result: uint32_t the icon index
