// The weapon bar ("WeaponBar", the game view's child 113): the player's four weapon sets
// as slots, the active one highlighted; key commands pick or cycle the set.
//
// Least form until the weapon bar exists: an empty frame.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

uint32_t GmWeaponBarProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t GM_WEAPON_BAR_MSG_SELECT = FRAME_MSG_EX;         // data: the set 0..3
const uint32_t GM_WEAPON_BAR_MSG_CYCLE  = FRAME_MSG_EX + 1;     // data: non-zero forward
