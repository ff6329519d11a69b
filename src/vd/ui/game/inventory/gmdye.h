// The dye dialog: mixes up to four dye items and applies the mix to one item of the
// player's. Dyes go into four slots (GmDyeSlotProc), the item onto a preview doll
// (GmDyePreviewProc) that wears the player's equipment with the item in the new colours
// before a background of the mix's average colour. A warning line says why a mix cannot
// be applied; "Apply" sends one dye request and closes the dialog without waiting.
//
// The dialog is the game view's floating dialog "Dye" (GmDyeProc), made
// with {dye item, target item} as its create param.
//
// Dye colours are ids 1..13 packed 4 bits each, lowest first; a dye item's colours are
// its modifier 590. The mix holds the last four colours added, the newest lowest; 0 is
// no mix. Items and dyes come from the server: one that goes leaves its slot or the
// preview at once, and a dye without colours is refused.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

uint32_t GmDyeProc (const FrameMsgHdr & hdr, void * data, void * result);

const uint32_t GM_DYE_SLOTS              = 4;
const uint32_t GM_DYE_ITEM_TYPE          = 10;
const uint32_t GM_DYE_ITEM_FLAG_NO_DYE   = 0x200;
const uint32_t GM_DYE_ITEM_FLAG_DYED     = 0x20000000;
const uint32_t GM_DYE_SOUND_APPLY        = 91632;
const uint32_t GM_DYE_NO_MIX_COLOR       = 0xFF808080;

const uint32_t GM_DYE_CHILD_APPLY        = 0;
const uint32_t GM_DYE_CHILD_CANCEL       = 1;
const uint32_t GM_DYE_CHILD_SLOT_FIRST   = 2;       // 2..5
const uint32_t GM_DYE_CHILD_PREVIEW      = 6;
const uint32_t GM_DYE_CHILD_MARKETPLACE  = 7;
const uint32_t GM_DYE_CHILD_WARNING      = 8;

// Warning texts; GM_DYE_WARNING_NONE when the mix can be applied.
const uint32_t GM_DYE_WARNING_NONE       = 1;
const uint32_t GM_DYE_WARNING_MIXED_KINDS = 56400;  // one-colour dyes with many-colour dyes
const uint32_t GM_DYE_WARNING_NO_MIX     = 56450;
const uint32_t GM_DYE_WARNING_NO_ITEM    = 56451;
const uint32_t GM_DYE_WARNING_SAME_DYE   = 56452;   // the item already wears these colours
const uint32_t GM_DYE_WARNING_ONE_COLOR  = 56453;   // several colours, all alike

const uint32_t GM_DYE_SLOT_MSG_CLEAR     = 77;      // no notification
const uint32_t GM_DYE_PREVIEW_MSG_MIX    = 84;      // value: the mix
const uint32_t GM_DYE_SLOT_FLAG_SHOWN    = 0x400;
const uint32_t GM_DYE_SLOT_FLAG_HOVER    = 0x800;
const uint32_t GM_DRAG_KIND_DYE_SLOT     = 2;
const uint32_t GM_DYE_DROP_ANSWER        = 3;

uint32_t GmDyeSlotProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmDyePreviewProc (const FrameMsgHdr & hdr, void * data, void * result);

// Whether an item can take dye: a live item without data flag 0x200, no dye itself,
// held in the controlled character's inventory.
bool     GmDyeCanDye (uint32_t itemId);
// A 2-bit counter per colour c at bit 2c over the colours of a packed value.
uint32_t GmDyeColorCounts (uint32_t value);
// The colours of a dye item (0 for none, or an item that is no live dye).
uint32_t GmDyeGetColors (uint32_t dyeItemId);
// The mix of the slots' colours (packed values, 0 for an empty slot), in slot order.
uint32_t GmDyeMix (const uint32_t slotColors[GM_DYE_SLOTS]);
// The warning for a mix of the slots' colours applied to an item (0: none).
uint32_t GmDyeWarning (uint32_t itemId, uint32_t mix, const uint32_t slotColors[GM_DYE_SLOTS]);
// The doll's camera preset for an item's slot kind; the whole figure for kind 9 (none).
uint32_t GmDyeCameraPreset (uint32_t slotKind);
