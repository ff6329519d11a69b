// Gold amounts: the limits of moving gold between the character and storage, the gold
// display and the gold edit. Amounts are unsigned counts of gold coins; 1 platinum is
// 1000 gold. The character carries at most 100,000 and storage holds at most 1,000,000:
// the only caps the controls apply.
//
// The gold display (GmGoldProc) shows an amount as platinum and gold with coin icons
// (or as one number with a label); it may follow the gold on hand or in storage, turn
// red when the player cannot pay the amount, and let the player drag the gold it
// follows out of its coins (GmGoldHandleProc, drag kind 3 or 4).
//
// The gold edit (GmGoldEditProc) edits one amount in a platinum and a gold box with
// spinners, within a minimum and a maximum; its maximum may follow what may be
// deposited, withdrawn or spent. It tells its parent 6 {value} when the value changed,
// 7 {maximum} when a gold message changed the maximum, 8 when the maximum fell below
// the minimum.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t GM_GOLD_PER_PLATINUM  = 1000;
const uint32_t GM_GOLD_CARRY_LIMIT   = 100000;
const uint32_t GM_GOLD_STORAGE_LIMIT = 1000000;

// Gold that may move from the character into storage: 0 when storage holds more than
// 999,999; else min(gold on hand, 1,000,000 - storage gold). 0 without an inventory.
uint32_t GmGoldGetDepositLimit ();
// Gold that may move from storage to the character: 0 when the character holds more
// than 99,999; else min(storage gold, 100,000 - gold on hand). 0 without an inventory.
uint32_t GmGoldGetWithdrawLimit ();

//===========================================================================
// Gold display
//===========================================================================
const uint32_t GM_GOLD_STYLE_ALIGN_LEFT    = 0x1000;
const uint32_t GM_GOLD_STYLE_SHOW_PLATINUM = 0x2000;
const uint32_t GM_GOLD_STYLE_NO_DRAG       = 0x4000;
const uint32_t GM_GOLD_STYLE_ON_HAND       = 0x8000;
const uint32_t GM_GOLD_STYLE_STORAGE       = 0x10000;
const uint32_t GM_GOLD_STYLE_AFFORDABILITY = 0x20000;
const uint32_t GM_GOLD_STYLE_AFFORDABILITY_WITH_ACCOUNT = 0x40000;   // excludes the one above
const uint32_t GM_GOLD_STYLE_SINGLE_NUMBER = 0x80000;

const uint32_t GM_GOLD_CHILD_GOLD_COIN     = 0;
const uint32_t GM_GOLD_CHILD_PLAT_COIN     = 1;
const uint32_t GM_GOLD_CHILD_GOLD_TEXT     = 2;
const uint32_t GM_GOLD_CHILD_PLAT_TEXT     = 3;
const uint32_t GM_GOLD_CHILD_LABEL         = 4;

const uint32_t GM_GOLD_MSG_SET_AMOUNT      = 70;    // value: the amount
const uint32_t GM_GOLD_NOTIFY_DRAGGED      = 6;     // value1: the drag-end record

const uint32_t GM_GOLD_COLOR               = 0xFFFFEAB8;
const uint32_t GM_GOLD_COLOR_UNAFFORDABLE  = 0xFFFC423B;
const float    GM_GOLD_COIN_MAX            = 32;
const float    GM_GOLD_GAP                 = 4;

// Coin handle styles: what its coin drags.
const uint32_t GM_GOLD_HANDLE_STYLE_ON_HAND = 0x1000;   // drag kind 3
const uint32_t GM_GOLD_HANDLE_STYLE_STORAGE = 0x2000;   // drag kind 4
const uint32_t GM_DRAG_KIND_GOLD            = 3;
const uint32_t GM_DRAG_KIND_GOLD_STORAGE    = 4;

uint32_t GmGoldProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmGoldHandleProc (const FrameMsgHdr & hdr, void * data, void * result);

//===========================================================================
// Gold edit
//===========================================================================
const uint32_t GM_GOLD_EDIT_STYLE_DEPOSIT  = 0x1000;
const uint32_t GM_GOLD_EDIT_STYLE_WITHDRAW = 0x2000;
const uint32_t GM_GOLD_EDIT_STYLE_ON_HAND  = 0x4000;

const uint32_t GM_GOLD_EDIT_CHILD_GOLD      = 0;
const uint32_t GM_GOLD_EDIT_CHILD_PLAT      = 1;
const uint32_t GM_GOLD_EDIT_CHILD_GOLD_ICON = 2;
const uint32_t GM_GOLD_EDIT_CHILD_PLAT_ICON = 3;
const uint32_t GM_GOLD_EDIT_CHILD_GOLD_SPIN = 4;
const uint32_t GM_GOLD_EDIT_CHILD_PLAT_SPIN = 5;

const uint32_t GM_GOLD_EDIT_MSG_FOLLOW      = 70;   // value: non-zero follows the gold messages, 0 stops
const uint32_t GM_GOLD_EDIT_MSG_GET_VALUE   = 71;   // result: uint32_t
const uint32_t GM_GOLD_EDIT_MSG_GET_MAXIMUM = 72;   // result: uint32_t
const uint32_t GM_GOLD_EDIT_MSG_SET_VALUE   = 73;   // value; no notification
const uint32_t GM_GOLD_EDIT_MSG_TAKE_MAXIMUM = 74;  // no notification
const uint32_t GM_GOLD_EDIT_MSG_SET_MAXIMUM = 75;   // value; no notification
const uint32_t GM_GOLD_EDIT_MSG_SET_MINIMUM = 76;   // value; no notification

const uint32_t GM_GOLD_EDIT_NOTIFY_VALUE    = 6;
const uint32_t GM_GOLD_EDIT_NOTIFY_MAXIMUM  = 7;
const uint32_t GM_GOLD_EDIT_NOTIFY_NOTHING  = 8;

uint32_t GmGoldEditProc (const FrameMsgHdr & hdr, void * data, void * result);

// The gold edit's arithmetic, on its value, minimum and maximum.
struct GmGoldEditRange {
    uint32_t value;
    uint32_t minimum;
    uint32_t maximum;
};
// The total a number typed into the platinum box (platinum) or the gold box makes with
// the rest of the value; false when it is outside [minimum, maximum] (or past 32 bits).
bool GmGoldEditTyped (const GmGoldEditRange & range, bool platinum, uint32_t number, uint32_t * total);
// A spinner step (+1 up, -1 down) of the box's unit (1 or 1000): the new value. Up past
// 32 bits gives the maximum; down below 0 changes nothing; else clamped into the range.
uint32_t GmGoldEditStep (const GmGoldEditRange & range, uint32_t unit, int direction);
