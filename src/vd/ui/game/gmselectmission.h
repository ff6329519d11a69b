// The map selection dialog (floating dialog "SelectMission", row 42): the player picks one
// of the maps the server offered, or a random one of them, and a foe option, or a random
// one; the choice goes to the opener as notification 6 {map id, foe value}.
//
// Create param: the formation the party window handed on (const PartyUiFormation *, its
// values the map ids, its records the foe options {value, name text, description text}).
// The party window drops what is no map before it opens the dialog; a formation without a
// map or without a foe option is logged and the dialog closes itself at once.
//
// Contract: game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

uint32_t GmSelectMissionProc (const FrameMsgHdr & hdr, void * data, void * result);
// A map entry (create param: the map id as the pointer's value, 0 the random entry).
uint32_t GmSelectMissionEntryProc (const FrameMsgHdr & hdr, void * data, void * result);
// The foe panel (create param: const GmFoeOptions *).
uint32_t GmSelectMissionFoeProc (const FrameMsgHdr & hdr, void * data, void * result);

struct GmFoeOptions {
    const uint32_t * records;   // three words each: value, name text, description text
    unsigned         count;
};

const uint32_t GM_SELECT_CHILD_SELECT   = 0;
const uint32_t GM_SELECT_CHILD_CANCEL   = 1;
const uint32_t GM_SELECT_CHILD_LIST     = 2;
const uint32_t GM_SELECT_CHILD_FOE      = 3;
const uint32_t GM_SELECT_NOTIFY_CHOSEN  = 6;    // value1 map id, value2 foe value
const uint32_t GM_SELECT_RANDOM_ENTRY   = 0;
const uint32_t GM_FOE_CHILD_LIST        = 0;
const uint32_t GM_FOE_MSG_VALUE         = 70;   // result: uint32_t, the chosen foe value
const uint32_t GM_FOE_MSG_MAP           = 71;   // value: the selected map id
