// Player trade: the trade dialog (GmTradeProc) and the trade
// cart (GmTradeCartProc), the row of seven item slots that holds one side's offer.
//
// The dialog keeps one request to the trade client in flight at a time and follows its
// answers (0x10000165 refused, 0x10000166 granted): the buttons and the player's cart
// start requests, only answers move its state. Revocations (an offered item that left
// the cart, a submitted gold amount the player can no longer pay) wait in a queue that
// reopens a submitted offer first and then removes the items one by one.
//
// The cart reports the player's changes to its owner (notification 6 {item, quantity} an
// add, 7 {item, count} an item left) and takes the owner's verdicts by message. Its
// slots fill in order and never leave a gap. The owner disables the cart while a request
// is pending and locks it once the trade is final.
//
// Game thread only. Item ids that reach the cart or the dialog from the server (partner
// offers, item changes) and name no live item are logged and skipped.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "engine/frame/frame.h"

//===========================================================================
// Trade cart
//===========================================================================
const uint32_t GM_TRADE_CART_SLOTS        = 7;
const uint32_t GM_TRADE_CART_STYLE_DISABLED = 0x1000;   // starts disabled

// Messages to the cart.
const uint32_t GM_TRADE_CART_MSG_ADD      = 70;   // data: const uint32_t[2] {item, quantity (0: the item's)}
const uint32_t GM_TRADE_CART_MSG_CONFIRM  = 71;
const uint32_t GM_TRADE_CART_MSG_CLEAR    = 72;   // notifies 7 for each item, last first
// Undoes a player add that was refused: value the item (its slot is emptied and the gap
// closed, without notification); 0 empties the last filled slot. Nothing when absent.
const uint32_t GM_TRADE_CART_MSG_UNDO     = 73;
const uint32_t GM_TRADE_CART_MSG_DISABLE  = 74;   // value: flag
const uint32_t GM_TRADE_CART_MSG_LOCK     = 75;   // value: flag
// Answers, for the owner and the tests.
const uint32_t GM_TRADE_CART_MSG_GET_COUNT = 76;  // result: uint32_t filled slots
const uint32_t GM_TRADE_CART_MSG_GET_SLOT  = 77;  // value: slot; result: uint32_t[2] {item, count}

const uint32_t GM_TRADE_CART_NOTIFY_ADDED   = 6;  // value1 item, value2 quantity
const uint32_t GM_TRADE_CART_NOTIFY_REMOVED = 7;  // value1 item, value2 count

// Children.
const uint32_t GM_TRADE_CART_CHILD_SUMMARY = 0;
const uint32_t GM_TRADE_CART_CHILD_SLOTS   = 1;
const uint32_t GM_TRADE_CART_CHILD_SPLIT   = 2;
const uint32_t GM_TRADE_CART_CHILD_COVER   = 3;   // shown while disabled
const uint32_t GM_TRADE_CART_CHILD_MARKET  = 9;

// What the slots ask the cart (the slot's notification id; value1 the argument, value2
// the address of the uint32_t answer).
const uint32_t GM_TRADE_SLOT_ASK_DISABLED  = 6;
const uint32_t GM_TRADE_SLOT_ASK_ABSENT    = 7;   // value1 item: 1 when not in the cart
const uint32_t GM_TRADE_SLOT_ASK_ADD       = 8;   // value1 item to add, 0 to remove the slot's

const uint32_t GM_TRADE_DRAG_CART_ITEM     = 7;   // drag kind of an item dragged out of a cart
const float    GM_TRADE_SLOT_WIDTH         = 52;
const float    GM_TRADE_SLOT_HEIGHT        = 64;
const uint32_t GM_TRADE_CART_COVER         = 0x80FFFFFF;

uint32_t GmTradeCartProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmTradeCartSlotProc (const FrameMsgHdr & hdr, void * data, void * result);
// A frame list's items side by side from the left; measured as the sum of their widths
// and the largest height.
void     GmFrameListRowLayout (TArray<FrameId> * items, const FrameMsgLayout & layout);
void     GmFrameListRowMeasure (TArray<FrameId> * items, const FrameMsgMeasure & measure);

//===========================================================================
// Trade dialog (GmTradeProc): create param {prompt flag, partner player id}.
//===========================================================================
uint32_t GmTradeProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t GM_TRADE_STATE_NONE     = 0;
const uint32_t GM_TRADE_STATE_MODIFY   = 1;
const uint32_t GM_TRADE_STATE_OFFERED  = 2;
const uint32_t GM_TRADE_STATE_ACCEPTED = 3;
const uint32_t GM_TRADE_STATE_FINAL    = 4;
const uint32_t GM_TRADE_STATE_CLOSED   = 5;

const uint32_t GM_TRADE_TRANSACT_NONE     = 0;
const uint32_t GM_TRADE_TRANSACT_CANCEL   = 1;
const uint32_t GM_TRADE_TRANSACT_ACCEPT   = 2;
const uint32_t GM_TRADE_TRANSACT_UNACCEPT = 3;
const uint32_t GM_TRADE_TRANSACT_ADD_ITEM = 4;
const uint32_t GM_TRADE_TRANSACT_REMOVE_ITEM = 5;
const uint32_t GM_TRADE_TRANSACT_OFFER    = 6;
const uint32_t GM_TRADE_TRANSACT_RETRACT  = 7;

const uint32_t GM_TRADE_CHILD_MODIFY          = 0;
const uint32_t GM_TRADE_CHILD_CANCEL          = 1;
const uint32_t GM_TRADE_CHILD_ACCEPT          = 2;
const uint32_t GM_TRADE_CHILD_PARTNER_OFFER   = 3;
const uint32_t GM_TRADE_CHILD_PARTNER_STATUS  = 4;
const uint32_t GM_TRADE_CHILD_WARN_MODIFIED   = 5;
const uint32_t GM_TRADE_CHILD_PLAYER_OFFER    = 6;
const uint32_t GM_TRADE_CHILD_CART_PARTNER    = 7;
const uint32_t GM_TRADE_CHILD_CART_PLAYER     = 8;
const uint32_t GM_TRADE_CHILD_GOLD_PARTNER    = 9;
const uint32_t GM_TRADE_CHILD_GOLD_PLAYER     = 10;
const uint32_t GM_TRADE_CHILD_WARNING         = 11;
const uint32_t GM_TRADE_CHILD_PROMPT          = 12;
const uint32_t GM_TRADE_CHILD_DECLINE         = 13;
const uint32_t GM_TRADE_CHILD_VIEW            = 14;

const uint32_t GM_TRADE_MSG_VIEW        = 70;   // press "BtnView"
const uint32_t GM_TRADE_MSG_IS_OPEN     = 71;   // result: uint32_t, past the prompt
const uint32_t GM_TRADE_MSG_PARTNER     = 72;   // result: uint32_t partner player id

const uint32_t GM_TRADE_NOTIFY_DONE     = 6;    // closed after a trade or a cancel past the prompt
const uint32_t GM_TRADE_NOTIFY_VIEWED   = 7;    // the prompt turned into the trade view

// Interface sounds (archive file ids).
const uint32_t GM_TRADE_SOUND_COMPLETED = 134909;
const uint32_t GM_TRADE_SOUND_ENDED     = 134907;

// The offer list of a completion line: each item by name (with its quantity for a
// stackable one), then the gold, into out. Items that are gone are left out (logged).
struct TradeCliEntry;
void GmTradeBuildOfferList (const TradeCliEntry entries[], unsigned count, uint32_t gold, TArray<wchar_t> * out);

#ifdef VD_TEST_BUILD
struct GmTradeProbe {
    uint32_t state;
    uint32_t transaction;
    uint32_t partnerFlags;
    uint32_t partnerItems;
    unsigned revokeCount;
    uint32_t revoke[8];
};
// False when the frame is no trade dialog.
bool     GmTradeProbeForTests (FrameId dialog, GmTradeProbe * out);
// The interface sounds the dialog played since the last call (file ids), oldest first.
unsigned GmTradeTakeSoundsForTests (uint32_t ids[], unsigned maximum);
#endif
