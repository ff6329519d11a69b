// The trade client (see tradecli.h): its context in slot 22, the requests, the server's
// trade messages and the end of a session.
#include "vd/trade/tradecli.h"
#include <cstring>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "net/msg/msg.h"
#include "vd/net/cli/netcli.h"

namespace {

// Keeps one trade's state in a context that Ctx fetches, and changes it along two paths. A request
// function tests the pending kind or the flags, then Request stores the kind with its arguments
// and sends a record; the server's response later passes through RecvResponse to Granted, Refused
// or EndSession, which apply or drop what was stored. The other receive procedures act on the
// state directly or just pass a value on. Interface code hears of events through Post. Static
// objects register the context procedures and the message tables.
const uint32_t TRADE_STATUS_OFFER_COUNT = 0;
// Far more than a trade window holds: a server sending more is not trading.
const unsigned TRADE_OFFER_MAX = 64;

// Answers of server message 1.
const uint32_t TRADE_RESPONSE_GRANTED = 0;
const uint32_t TRADE_RESPONSE_REFUSED = 1;
const uint32_t TRADE_RESPONSE_CLOSED  = 2;
const uint32_t TRADE_RESPONSE_WAIT    = 3;

struct TradeOffer {
    uint32_t              gold;
    TArray<TradeCliEntry> entries{32};
};

} // namespace

struct TradeCliContext {
    uint32_t   flags;
    // Set by Request and held until a grant, a refusal, the session's end or TradeCliReset.
    uint32_t   pending;         // ETradeRequest
    // What the request asked for, kept because the response carries only a code: item id and
    // quantity for add and remove, gold and 0 for submit, zeros for the others.
    uint32_t   arg1, arg2;
    TradeOffer own;
    TradeOffer partner;
    wchar_t *  partnerName;     // owned; null none
};

namespace {

TradeCliPostTrace s_postTrace;
TradeCliSendTrace s_sendTrace;

void * ContextCreateProc () {
    return TradeCliContextCreate();
}

void ContextDestroyProc (void * value) {
    TradeCliContextDestroy((TradeCliContext *)value);
}

struct ContextRegistration {
    ContextRegistration () {
        PropRegisterCreateProc(PROP_SLOT_TRADE, ContextCreateProc);
        PropRegisterDestroyProc(PROP_SLOT_TRADE, ContextDestroyProc);
    }
} s_contextRegistration;

// Only the default context is filled on demand; in another context the slot must already hold a
// value, or the assert fires.
TradeCliContext & Ctx () {
    TradeCliContext * context = (TradeCliContext *)PropGet(PROP_SLOT_TRADE);
    if (!context && PropIsDefault()) {
        // The process's default context fills its slots on first use.
        context = TradeCliContextCreate();
        PropSet(PROP_SLOT_TRADE, context);
    }
    ASSERT(context);
    return *context;
}

// The words often live on the caller's stack, as in PostItem, so a receiver must copy what it
// wants to keep.
void Post (uint32_t msg, unsigned count = 0, const uint32_t words[] = nullptr) {
    if (s_postTrace)
        s_postTrace(msg, count, words);
    FrameBroadcastMsg(msg, count ? const_cast<uint32_t *>(words) : nullptr, nullptr);
}

void PostItem (uint32_t msg, uint32_t itemId) {
    Post(msg, 1, &itemId);
}

// Taking the array by reference keeps its size in the type, so sizeof gives the whole record: { 2,
// itemId, quantity } is 12 bytes.
template <unsigned N>
void Send (const uint32_t (& record)[N]) {
    if (s_sendTrace)
        s_sendTrace(sizeof(record), record);
    if (MsgConn * conn = NetCliGetGameConn())
        MsgConnSend(conn, sizeof(record), record);
}

void EmptyOffer (TradeOffer * offer) {
    offer->gold = 0;
    offer->entries.Clear();
}

// Takes the request as pending and sends its record.
template <unsigned N>
bool Request (uint32_t kind, uint32_t arg1, uint32_t arg2, const uint32_t (& record)[N]) {
    TradeCliContext & c = Ctx();
    c.pending = kind;
    c.arg1 = arg1;
    c.arg2 = arg2;
    Send(record);
    return true;
}

// Gives the first match, or -1. An item id can occur twice, since a granted add appends without
// merging.
int FindOwn (const TradeCliContext & c, uint32_t itemId) {
    for (unsigned i = 0; i < c.own.entries.Count(); ++i) {
        if (c.own.entries[i].itemId == itemId)
            return (int)i;
    }
    return -1;
}

// Server message 9 or response 2: the player's items leave the offer, then the closing
// message; the partner's name stays for the chat log.
void EndSession (uint32_t closingMsg) {
    TradeCliContext & c = Ctx();
    // The offers, flags and pending kind are cleared only after these posts, so code that runs
    // during them still reads the old session.
    for (unsigned i = 0; i < c.own.entries.Count(); ++i)
        PostItem(TRADE_UI_MSG_ITEM_REMOVED, c.own.entries[i].itemId);
    Post(closingMsg);
    c.flags = 0;
    c.pending = TRADE_REQUEST_NONE;
    EmptyOffer(&c.own);
    EmptyOffer(&c.partner);
}

void Granted (TradeCliContext & c) {
    switch (c.pending) {
        case TRADE_REQUEST_ADD_ITEM:
            // The entry comes from the stored arguments: a request for item 7 with quantity 300
            // stored 300 & 0xFF = 44, so { 7, 44 } is appended.
            c.own.entries.Add(TradeCliEntry{ c.arg1, c.arg2 });
            PostItem(TRADE_UI_MSG_ITEM_ADDED, c.arg1);
            c.arg1 = c.arg2 = 0;
            break;
        case TRADE_REQUEST_CANCEL_ACCEPT:
            // Takes back the submission as well as the acceptance: flags 0x7 become 0x1, and
            // TradeCliSubmitOffer is possible again.
            c.flags &= ~(TRADE_FLAG_SUBMITTED | TRADE_FLAG_ACCEPTED);
            c.arg1 = 0;
            break;
        case TRADE_REQUEST_REMOVE_ITEM:
            // Searches by id and quantity, so of two entries for one item with different
            // quantities the requested one goes. The break ends the loop before the shortened
            // array is read again.
            for (unsigned i = 0; i < c.own.entries.Count(); ++i) {
                if (c.own.entries[i].itemId == c.arg1 && c.own.entries[i].quantity == c.arg2) {
                    c.own.entries.RemoveAt(i);
                    PostItem(TRADE_UI_MSG_ITEM_REMOVED, c.arg1);
                    break;
                }
            }
            c.arg1 = c.arg2 = 0;
            break;
        case TRADE_REQUEST_WITHDRAW:
            c.flags &= ~TRADE_FLAG_SUBMITTED;
            c.arg1 = 0;
            break;
        case TRADE_REQUEST_SUBMIT:
            c.own.gold = c.arg1;
            c.arg1 = 0;
            break;
        // A granted accept already set its flag on sending, and a granted cancel only frees the
        // pending slot; the open flag stays as it is.
        default:
            break;
    }
    // Cleared before the last post, so code reacting to that post can make the next request; the
    // item messages above go out while the client still counts as busy.
    c.pending = TRADE_REQUEST_NONE;
    Post(TRADE_UI_MSG_GRANTED);
}

// Undoes what was done ahead of the answer. Accept and submit set their flags on sending and lose
// them here; the offered items change only on a grant, so add and remove just forget their
// arguments.
void Refused (TradeCliContext & c) {
    switch (c.pending) {
        case TRADE_REQUEST_ACCEPT:
            c.flags &= ~TRADE_FLAG_ACCEPTED;
            break;
        case TRADE_REQUEST_ADD_ITEM:
        case TRADE_REQUEST_REMOVE_ITEM:
            c.arg1 = c.arg2 = 0;
            break;
        case TRADE_REQUEST_SUBMIT:
            c.arg1 = 0;
            c.flags &= ~TRADE_FLAG_SUBMITTED;
            break;
        default:
            break;
    }
    c.pending = TRADE_REQUEST_NONE;
    Post(TRADE_UI_MSG_REFUSED);
}

//===========================================================================
// Receive procedures (record: u32 id, then one word per field)
//===========================================================================
const uint32_t * Words (const void * msg) {
    return (const uint32_t *)msg;
}

int RecvRequested (const void * msg, void *) {
    const uint32_t value = Words(msg)[1];
    Ctx().flags |= TRADE_FLAG_OPEN;
    // Answers with client message 0 carrying the same value. It goes through Send, not Request, so
    // no request becomes pending.
    const uint32_t record[] = { 0, value };
    Send(record);
    const uint32_t words[] = { 1, value };
    Post(TRADE_UI_MSG_OPENED, 2, words);
    return 1;
}

int RecvResponse (const void * msg, void *) {
    const uint32_t response = Words(msg)[1];
    TradeCliContext & c = Ctx();
    // An answer that arrives after EndSession or TradeCliReset has cleared the open flag is
    // dropped here, before it can touch the offers.
    if (!(c.flags & TRADE_FLAG_OPEN)) {
        LogMsg(2, "Trade response %u without a session: dropped", response);
        return 1;
    }
    switch (response) {
        case TRADE_RESPONSE_GRANTED: Granted(c); break;
        case TRADE_RESPONSE_REFUSED: Refused(c); break;
        case TRADE_RESPONSE_CLOSED:  EndSession(TRADE_UI_MSG_CLOSED); break;
        // Pending is left set, so a later response still settles the same request.
        case TRADE_RESPONSE_WAIT:    Post(TRADE_UI_MSG_REQUEST_WAITING); break;
        default:
            LogMsg(2, "Trade response %u unknown: dropped", response);
            break;
    }
    return 1;
}

int RecvOfferCount (const void * msg, void *) {
    const uint32_t * w = Words(msg);
    if (w[1] != TRADE_STATUS_OFFER_COUNT) {
        LogMsg(2, "Trade message 2 with status %u: dropped", w[1]);
        return 1;
    }
    Post(TRADE_UI_MSG_OFFER_COUNT, 1, &w[2]);
    return 1;
}

int RecvFlags (const void * msg, void *) {
    // Replaces the whole word instead of setting one bit: flags 0x3 followed by a value of 1 lose
    // the submitted bit, and a value without bit 0x1 makes later responses be dropped.
    Ctx().flags = Words(msg)[1];
    Post(TRADE_UI_MSG_FLAGS);
    return 1;
}

int RecvPartnerItem (const void * msg, void *) {
    const uint32_t * w = Words(msg);
    TArray<TradeCliEntry> & entries = Ctx().partner.entries;
    if (entries.Count() >= TRADE_OFFER_MAX) {
        LogMsg(2, "Trade: partner's item %u past %u offered: dropped", w[1], TRADE_OFFER_MAX);
        return 1;
    }
    entries.Add(TradeCliEntry{ w[1], w[2] });
    return 1;
}

int RecvOpened (const void * msg, void *) {
    const uint32_t value = Words(msg)[1];
    Ctx().flags |= TRADE_FLAG_OPEN;
    const uint32_t words[] = { 0, value };
    Post(TRADE_UI_MSG_OPENED, 2, words);
    return 1;
}

int RecvPartnerSignal (const void *, void *) {
    Post(TRADE_UI_MSG_PARTNER_SIGNAL);
    return 1;
}

int RecvPartnerChanged (const void *, void *) {
    TradeCliContext & c = Ctx();
    EmptyOffer(&c.partner);
    // The acceptance was given for the offer just emptied, so the player has to accept again;
    // message 8 empties the offer too but leaves this flag alone.
    c.flags &= ~TRADE_FLAG_ACCEPTED;
    Post(TRADE_UI_MSG_PARTNER_CHANGED);
    return 1;
}

int RecvPartnerCleared (const void *, void *) {
    EmptyOffer(&Ctx().partner);
    Post(TRADE_UI_MSG_PARTNER_CHANGED);
    return 1;
}

int RecvEnded (const void *, void *) {
    EndSession(TRADE_UI_MSG_ENDED);
    return 1;
}

//===========================================================================
// The table
//===========================================================================
#define FIELD(type, count) MsgFieldWord(MSG_FIELD_##type, 0, count)
const uint32_t U8  = FIELD(INT, 1);
const uint32_t U32 = FIELD(INT, 4);
#undef FIELD

const uint32_t s_send0[] = { 0, U32 };
const uint32_t s_send1[] = { 1 };
const uint32_t s_send2[] = { 2, U32, U8 };
const uint32_t s_send3[] = { 3, U32 };
const uint32_t s_send4[] = { 4 };
const uint32_t s_send5[] = { 5, U32, U8 };
const uint32_t s_send6[] = { 6 };
const uint32_t s_send7[] = { 7 };

const uint32_t s_recv0[] = { 0, U32 };
const uint32_t s_recv1[] = { 1, U8 };
const uint32_t s_recv2[] = { 2, U8, U32 };
const uint32_t s_recv3[] = { 3, U32 };
const uint32_t s_recv4[] = { 4, U32, U8 };
const uint32_t s_recv5[] = { 5, U32 };
const uint32_t s_recv6[] = { 6 };
const uint32_t s_recv7[] = { 7 };
const uint32_t s_recv8[] = { 8 };
const uint32_t s_recv9[] = { 9 };

#define ROW(def, proc) { def, ARRSIZE(def), proc }
const MsgDef s_sendDefs[] = {
    ROW(s_send1, nullptr), ROW(s_send0, nullptr), ROW(s_send7, nullptr), ROW(s_send2, nullptr),
    ROW(s_send4, nullptr), ROW(s_send5, nullptr), ROW(s_send6, nullptr), ROW(s_send3, nullptr),
};
const MsgDef s_recvDefs[] = {
    ROW(s_recv0, RecvRequested),
    ROW(s_recv1, RecvResponse),
    ROW(s_recv2, RecvOfferCount),
    ROW(s_recv3, RecvFlags),
    ROW(s_recv4, RecvPartnerItem),
    ROW(s_recv5, RecvOpened),
    ROW(s_recv6, RecvPartnerSignal),
    ROW(s_recv7, RecvPartnerChanged),
    ROW(s_recv8, RecvPartnerCleared),
    ROW(s_recv9, RecvEnded),
};
#undef ROW
static_assert(ARRSIZE(s_sendDefs) == 8, "the trade client sends 8 messages");
static_assert(ARRSIZE(s_recvDefs) == 10, "the trade client receives 10 messages");

void Register () {
    NetCliGameRegisterRows(s_sendDefs, ARRSIZE(s_sendDefs), s_recvDefs, ARRSIZE(s_recvDefs));
}

// Has to stay below the tables: objects in one source file are initialised in order of definition,
// so the rows are ready when Register runs.
const NetCliGameRegistration s_registration(Register);

} // namespace

//===========================================================================
// Context
//===========================================================================
TradeCliContext * TradeCliContextCreate () {
    // The scalars have no initialisers, so their zero start rests on MEM_ZERO; the placement new
    // is there to construct the two arrays.
    return new (MEMALLOC(sizeof(TradeCliContext), MEM_ZERO)) TradeCliContext;
}

void TradeCliContextDestroy (TradeCliContext * context) {
    if (!context)
        return;
    // The name is a plain pointer that no destructor frees. The explicit destructor call must come
    // before the block is released, because it cleans up the offers' arrays.
    MemFree(context->partnerName);
    context->~TradeCliContext();
    MemFree(context);
}

//===========================================================================
// Requests
//===========================================================================
bool TradeCliCancel () {
    TradeCliContext & c = Ctx();
    if (!(c.flags & TRADE_FLAG_OPEN))
        return true;
    if (c.pending)
        return false;
    const uint32_t record[] = { 1 };
    return Request(TRADE_REQUEST_CANCEL, 0, 0, record);
}

bool TradeCliAccept () {
    TradeCliContext & c = Ctx();
    if (c.pending)
        return false;
    const uint32_t record[] = { 7 };
    Request(TRADE_REQUEST_ACCEPT, 0, 0, record);
    c.flags |= TRADE_FLAG_ACCEPTED;
    return true;
}

bool TradeCliAddItem (uint32_t itemId, uint32_t quantity) {
    if (Ctx().pending)
        return false;
    // The server hears a byte: the offer keeps what it heard.
    quantity &= 0xFF;
    const uint32_t record[] = { 2, itemId, quantity };
    return Request(TRADE_REQUEST_ADD_ITEM, itemId, quantity, record);
}

bool TradeCliCancelAccept () {
    TradeCliContext & c = Ctx();
    if (c.pending || !(c.flags & TRADE_FLAG_ACCEPTED))
        return false;
    const uint32_t record[] = { 4 };
    return Request(TRADE_REQUEST_CANCEL_ACCEPT, 0, 0, record);
}

bool TradeCliRemoveItem (uint32_t itemId) {
    TradeCliContext & c = Ctx();
    const int at = FindOwn(c, itemId);
    if (c.pending || at < 0)
        return false;
    // Taken from the entry itself, since Granted removes only an entry that matches both id and
    // quantity.
    const uint32_t quantity = c.own.entries[(unsigned)at].quantity;
    const uint32_t record[] = { 5, itemId, quantity };
    return Request(TRADE_REQUEST_REMOVE_ITEM, itemId, quantity, record);
}

bool TradeCliWithdrawOffer () {
    TradeCliContext & c = Ctx();
    if (c.pending || !(c.flags & TRADE_FLAG_SUBMITTED))
        return false;
    const uint32_t record[] = { 6 };
    return Request(TRADE_REQUEST_WITHDRAW, 0, 0, record);
}

bool TradeCliSubmitOffer (uint32_t gold) {
    TradeCliContext & c = Ctx();
    if (c.pending || (c.flags & TRADE_FLAG_SUBMITTED))
        return false;
    const uint32_t record[] = { 3, gold };
    Request(TRADE_REQUEST_SUBMIT, gold, 0, record);
    c.flags |= TRADE_FLAG_SUBMITTED;
    return true;
}

//===========================================================================
// State
//===========================================================================
void TradeCliReset () {
    // Unlike EndSession this posts nothing, so the interface does not learn of it from this call;
    // the partner's name is kept here too.
    TradeCliContext & c = Ctx();
    EmptyOffer(&c.own);
    EmptyOffer(&c.partner);
    c.flags = 0;
    c.pending = TRADE_REQUEST_NONE;
    c.arg1 = 0;
}

static void GetOffer (const TradeOffer & offer, const TradeCliEntry ** entries, unsigned * count, uint32_t * gold) {
    *entries = offer.entries.Ptr();
    *count = offer.entries.Count();
    *gold = offer.gold;
}

// The entries stay owned by the context: a later add, removal or clear can change or move them, so
// use the pointer before any of these.
void TradeCliGetOwnOffer (const TradeCliEntry ** entries, unsigned * count, uint32_t * gold) {
    GetOffer(Ctx().own, entries, count, gold);
}

void TradeCliGetPartnerOffer (const TradeCliEntry ** entries, unsigned * count, uint32_t * gold) {
    GetOffer(Ctx().partner, entries, count, gold);
}

bool TradeCliIsBusy () {
    return Ctx().pending != TRADE_REQUEST_NONE;
}

uint32_t TradeCliGetFlags () {
    return Ctx().flags;
}

uint32_t TradeCliGetPending () {
    return Ctx().pending;
}

void TradeCliSetPartnerName (const wchar_t name[]) {
    TradeCliContext & c = Ctx();
    // The old copy can go before the new one is made because no function here hands out its
    // pointer, so name cannot point into it.
    MemFree(c.partnerName);
    c.partnerName = name ? StrDup(name) : nullptr;
}

bool TradeCliIsPartner (const wchar_t name[]) {
    const TradeCliContext & c = Ctx();
    return c.partnerName && name && StrCmp(c.partnerName, name) == 0;
}

// The traces are shared by the whole process, not held per context.
void TradeCliSetTraces (TradeCliPostTrace post, TradeCliSendTrace send) {
    s_postTrace = post;
    s_sendTrace = send;
}

const MsgDef * TradeCliRecvDefs (unsigned * count) {
    *count = ARRSIZE(s_recvDefs);
    return s_recvDefs;
}

const MsgDef * TradeCliSendDefs (unsigned * count) {
    *count = ARRSIZE(s_sendDefs);
    return s_sendDefs;
}
