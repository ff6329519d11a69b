// The pet commander window (floating dialog rows 30..37: the player's pet, then the pets of
// the heroes in commander slots 0..6): the pet's doll, health, effects and upkeeps, and
// three AI mode buttons, the aggressive one also locking the pet on the player's target.
// Created with the pet's agent as create parameter. It announces itself (0x100001AE
// {pet}), its closing (0x100001AB {pet}), answers 0x100001AC {pet, uint32_t * open} and
// goes quietly when the pet does (0x1000004A).
//
// Game thread only. A pet gone before its window is made (server data) closes the window
// at the next turn, logged, with no announcement.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t GM_PET_CHILD_MODE_FIRST = 0;
const uint32_t GM_PET_CHILD_DOLL       = 4;
const uint32_t GM_PET_CHILD_EFFECTS    = 5;
const uint32_t GM_PET_CHILD_HEALTH     = 6;
const uint32_t GM_PET_CHILD_UPKEEP     = 7;
const uint32_t GM_PET_MSG_GET_PET      = 70;        // result: uint32_t *
const uint32_t GM_PET_MSG_PRESS        = 70;        // to a mode button
const uint32_t GM_UI_MSG_PET_TEAM      = 0x100001A4;    // const GmPetTeamQuery *
const uint32_t GM_UI_MSG_PET_CLOSED    = 0x100001AB;    // value: pet
const uint32_t GM_UI_MSG_PET_IS_OPEN   = 0x100001AC;    // value: pet; result: uint32_t *
const uint32_t GM_UI_MSG_PET_OPENED    = 0x100001AE;    // value: pet
// The game view opens and closes a pet's window on these (the party window's buttons).
const uint32_t GM_UI_MSG_PET_COMMANDER_OPEN  = 0x100001AD;    // value: pet
const uint32_t GM_UI_MSG_PET_COMMANDER_CLOSE = 0x100001AA;    // value: pet
struct GmPetTeamQuery {
    uint32_t   pet;
    uint32_t * team;
};

uint32_t GmPetCommanderModeProc (const FrameMsgHdr & hdr, void * data, void * result);
