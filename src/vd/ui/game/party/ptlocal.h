// What the party windows share among themselves (see party.h).
#pragma once
#include "vd/ui/game/party/party.h"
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
const uint32_t PT_AGENT_CHILD_COMMANDER   = 1;
