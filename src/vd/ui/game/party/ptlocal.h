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
