// The trade client: one trade between the player and another player. It follows the
// session the server opens (server messages 0-9 on game channel 0), the items and gold
// each side offers and whether the player's offer is submitted and accepted, and sends
// the player's trade requests (client messages 0-7), one at a time: a request made
// while another waits for the server's answer is refused locally. Every change is
// announced with a global interface message (payloads below, u32 words in order).
//
// The state lives in slot 22 of the property context (PROP_SLOT_TRADE). Server data that
// breaks the protocol is logged at severity 2 and dropped.
//
// Threads: the game thread only.
#pragma once
#include <cstdint>

struct TradeCliEntry {
    uint32_t itemId;
    uint32_t quantity;
};

// The state of slot 22: made zero-filled, freed with its offers and the partner's name.
struct TradeCliContext;
TradeCliContext * TradeCliContextCreate ();
void              TradeCliContextDestroy (TradeCliContext * context);

// Session flags.
const uint32_t TRADE_FLAG_OPEN      = 0x1;
const uint32_t TRADE_FLAG_SUBMITTED = 0x2;      // the player's offer
const uint32_t TRADE_FLAG_ACCEPTED  = 0x4;      // by the player

// Pending request kinds (0: none).
enum ETradeRequest {
    TRADE_REQUEST_NONE,
    TRADE_REQUEST_CANCEL,
    TRADE_REQUEST_ACCEPT,
    TRADE_REQUEST_ADD_ITEM,
    TRADE_REQUEST_CANCEL_ACCEPT,
    TRADE_REQUEST_REMOVE_ITEM,
    TRADE_REQUEST_WITHDRAW,
    TRADE_REQUEST_SUBMIT,
    TRADE_REQUESTS
};

// The requests: false, sending nothing, while another request is pending or when the
// condition named fails; else the request is sent and waits for the server's answer.
bool TradeCliCancel ();                                 // true without an open session, sending nothing
bool TradeCliAccept ();
bool TradeCliAddItem (uint32_t itemId, uint32_t quantity);   // quantity goes out as a byte
bool TradeCliCancelAccept ();                           // the player has accepted
bool TradeCliRemoveItem (uint32_t itemId);              // the item is in the player's offer
bool TradeCliWithdrawOffer ();                          // the offer is submitted
bool TradeCliSubmitOffer (uint32_t gold);               // the offer is not submitted

// The game-server connection ended: both offers emptied, no session, no request.
void TradeCliReset ();
void TradeCliGetOwnOffer (const TradeCliEntry ** entries, unsigned * count, uint32_t * gold);
void TradeCliGetPartnerOffer (const TradeCliEntry ** entries, unsigned * count, uint32_t * gold);
bool     TradeCliIsBusy ();                             // a request is pending
uint32_t TradeCliGetFlags ();                           // TRADE_FLAG_
uint32_t TradeCliGetPending ();                         // ETradeRequest
// The partner's name: a copy is kept (null clears it). It outlives the session.
void TradeCliSetPartnerName (const wchar_t name[]);
// Whether a partner name is set and equals name exactly (null: false).
bool TradeCliIsPartner (const wchar_t name[]);

// Interface messages.
const uint32_t TRADE_UI_MSG_ITEM_ADDED       = 0x10000102;   // item: in the player's offer
const uint32_t TRADE_UI_MSG_ITEM_REMOVED     = 0x10000103;   // item: out of the player's offer
const uint32_t TRADE_UI_MSG_CLOSED           = 0x1000015D;   // none: the server closed the request's session
const uint32_t TRADE_UI_MSG_FLAGS            = 0x1000015E;   // none: the session flags changed
const uint32_t TRADE_UI_MSG_ENDED            = 0x1000015F;   // none: the session ended
const uint32_t TRADE_UI_MSG_OPENED           = 0x10000160;   // 1 asked by the partner / 0, value
const uint32_t TRADE_UI_MSG_PARTNER_SIGNAL   = 0x10000161;   // none (server message 6)
const uint32_t TRADE_UI_MSG_PARTNER_CHANGED  = 0x10000162;   // none: the partner's offer was emptied
const uint32_t TRADE_UI_MSG_REQUEST_WAITING  = 0x10000163;   // none: the request stays pending
const uint32_t TRADE_UI_MSG_OFFER_COUNT      = 0x10000164;   // value
const uint32_t TRADE_UI_MSG_REFUSED          = 0x10000165;   // none
const uint32_t TRADE_UI_MSG_GRANTED          = 0x10000166;   // none

// For tests: called with every post (id, payload words) and every request record (also
// without a game connection); null: none.
typedef void (* TradeCliPostTrace) (uint32_t msg, unsigned count, const uint32_t words[]);
typedef void (* TradeCliSendTrace) (unsigned bytes, const void * msg);
void TradeCliSetTraces (TradeCliPostTrace post, TradeCliSendTrace send);
// For tests: the receive rows (u32 id, then one word per field) and the send rows.
struct MsgDef;
const MsgDef * TradeCliRecvDefs (unsigned * count);
const MsgDef * TradeCliSendDefs (unsigned * count);
