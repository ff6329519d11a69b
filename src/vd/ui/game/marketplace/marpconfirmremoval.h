// The marketplace removal prompt: asks the player to confirm an action that would take
// an item off the marketplace (equipping, destroying, moving, splitting, using, dyeing,
// selling it). It names the item and the action and answers its owner exactly once:
// notification 6 {target item, 0} to go ahead, 7 {target item, 0} on cancel or close;
// then it goes. The owner may attach what it needs to finish the action (an agent, an
// inventory slot) and read it back with the answer.
//
// Windows ask MarpIsItemListed first and open the prompt only for a listed item; no item
// is listed in this system, so those actions run at once.
//
// Game thread only. A zero target, an invalid reason (1, or 10 and up) and reading
// context never attached assert.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t MARKETPLACE_CONFIRM_REMOVAL_REASONS = 10;
const uint32_t MARP_REASON_CUSTOMIZE   = 0;
const uint32_t MARP_REASON_DESTROY     = 2;
const uint32_t MARP_REASON_EQUIP       = 3;
const uint32_t MARP_REASON_STORAGE     = 4;
const uint32_t MARP_REASON_SPLIT       = 5;
const uint32_t MARP_REASON_USE         = 6;
const uint32_t MARP_REASON_APPLY       = 7;
const uint32_t MARP_REASON_DYE         = 8;
const uint32_t MARP_REASON_SELL        = 9;

// Create param.
struct MarpConfirmRemoval {
    uint32_t targetItemId;      // non-zero
    uint32_t displayItemId;     // 0: the target is named
    uint32_t removalReason;     // below MARKETPLACE_CONFIRM_REMOVAL_REASONS, not 1
};
struct MarpInventorySlot {
    uint32_t bagSlot;
    uint32_t slot;
};

const uint32_t MARP_CHILD_ACCEPT  = 0;
const uint32_t MARP_CHILD_CANCEL  = 1;
const uint32_t MARP_CHILD_TEXT    = 2;

const uint32_t MARP_MSG_GET_TARGET       = 70;  // result: uint32_t
const uint32_t MARP_MSG_GET_AGENT        = 71;  // result: uint32_t
const uint32_t MARP_MSG_GET_SLOT         = 72;  // result: MarpInventorySlot
const uint32_t MARP_MSG_SET_AGENT        = 73;  // value: agent id
const uint32_t MARP_MSG_SET_SLOT         = 74;  // data: const MarpInventorySlot *

const uint32_t MARP_NOTIFY_ACCEPT = 6;
const uint32_t MARP_NOTIFY_CANCEL = 7;

uint32_t MarpConfirmRemovalProc (const FrameMsgHdr & hdr, void * data, void * result);
// Whether the item is listed on the marketplace: never, here.
bool     MarpIsItemListed (uint32_t itemId);
// The text id of a reason's message (asserts as the prompt does).
uint32_t MarpReasonText (uint32_t removalReason);
