// The party client's context in slot 19: its creation, the reset when a game-server
// connection ends, its end, and the record pool and lists every party file uses.
#include <new>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "engine/frame/frame.h"
#include "net/msg/msg.h"
#include "vd/net/cli/netcli.h"
#include "vd/party/partylocal.h"

namespace {

// Both traces are null until PartyCliSetTraces is called. They stand outside the context, so every
// context shares them and PartyCliReset leaves them set.
PartyCliPostTrace s_postTrace;
PartyCliSendTrace s_sendTrace;

void * ContextCreateProc () {
    return PartyCliContextCreate();
}

void ContextDestroyProc (void * value) {
    PartyCliContextDestroy((PartyCliContext *)value);
}

// The constructor of the one static object does the registering during static initialization, so
// no startup code has to call it.
struct ContextRegistration {
    ContextRegistration () {
        PropRegisterCreateProc(PROP_SLOT_PARTY, ContextCreateProc);
        PropRegisterDestroyProc(PROP_SLOT_PARTY, ContextDestroyProc);
    }
} s_contextRegistration;

TList<PartyClient::Party> & List (PartyCliContext & c, unsigned list) {
    ASSERT(list < PARTY_LISTS);
    return list == PARTY_LIST_INVITING ? c.m_invitingParties : c.m_invitedParties;
}

unsigned & ListCount (PartyCliContext & c, unsigned list) {
    ASSERT(list < PARTY_LISTS);
    return list == PARTY_LIST_INVITING ? c.m_invitingCount : c.m_invitedCount;
}

// A link tells only that it is linked, not to which list, so the lists are walked to find the
// record. PARTY_LISTS doubles as the answer for none, which callers must test before using the
// result as a list.
unsigned ListOf (PartyCliContext & c, const PartyClient::Party * party) {
    if (!party->link.IsLinked())
        return PARTY_LISTS;
    for (unsigned list = 0; list < PARTY_LISTS; ++list) {
        const TList<PartyClient::Party> & parties = List(c, list);
        for (const PartyClient::Party * p = parties.Head(); p; p = parties.Next(p)) {
            if (p == party)
                return list;
        }
    }
    return PARTY_LISTS;
}

// Keeps the list's count in step with its links. A record in no list is left alone, so FreeParty
// can call this for any record.
void Unlink (PartyCliContext & c, PartyClient::Party * party) {
    const unsigned list = ListOf(c, party);
    if (list == PARTY_LISTS)
        return;
    List(c, list).Unlink(party);
    --ListCount(c, list);
}

// The link lives inside the record, so it must leave its list before the destructor runs. The
// destructor is called by hand because the record was built by placement new in pool memory. A
// slot in m_parties that names the record is not cleared here.
void FreeParty (PartyCliContext & c, PartyClient::Party * party) {
    Unlink(c, party);
    party->~Party();
    c.m_partyPool.Free(party);
}

void DeleteBattles (PartyCliContext & c) {
    // Empty slots are null, and deleting null does nothing.
    for (unsigned i = 0; i < c.m_battles.Count(); ++i)
        delete c.m_battles[i];
    c.m_battles.Clear();
}

// Every record back to the pool, every battle deleted, the lists and the order empty.
void Teardown (PartyCliContext & c) {
    c.m_membershipLockRefCount = 0;
    // Only the pointer is dropped: the own party also stands in m_parties and is freed with the
    // others below.
    c.m_partyClient = nullptr;
    c.m_flags = 0;
    c.m_serverState = 0;
    // Emptied first, so that freeing a record finds it in no list without a walk.
    c.m_invitingParties.UnlinkAll();
    c.m_invitedParties.UnlinkAll();
    c.m_invitingCount = 0;
    c.m_invitedCount = 0;
    // A record still being built is not yet in m_parties, so the loop below would miss it. One
    // that stood in both places would be freed twice.
    if (c.m_partyBuilding) {
        FreeParty(c, c.m_partyBuilding);
        c.m_partyBuilding = nullptr;
    }
    for (unsigned i = 0; i < c.m_parties.Count(); ++i) {
        if (c.m_parties[i])
            FreeParty(c, c.m_parties[i]);
    }
    c.m_parties.Clear();
    DeleteBattles(c);
    // Must follow the frees above: the records lie in the pool's memory, and their destructors
    // have to run while it still exists.
    c.m_partyPool.Destroy();
    c.m_playerOrder.Clear();
    c.m_formationValues.Clear();
    c.m_formationRecords.Clear();
    c.m_formationFlags = 0;
}

} // namespace

//===========================================================================
// Context
//===========================================================================
PartyCliContext * PartyCliContextCreate () {
    // The flags, counts and plain pointers have no initializers, so they rely on the zeroed memory
    // for their starting values.
    PartyCliContext * context = new (MEMALLOC(sizeof(PartyCliContext), MEM_ZERO)) PartyCliContext;
    // The lists find a record's link through this offset, so it has to be set before the first
    // record is linked.
    context->m_invitingParties.SetLinkOffset(&PartyClient::Party::link);
    context->m_invitedParties.SetLinkOffset(&PartyClient::Party::link);
    return context;
}

void PartyCliContextDestroy (PartyCliContext * context) {
    if (!context)
        return;
    Teardown(*context);
    PartyCliSearchDestroy(&context->m_search);
    // Matches the placement new in PartyCliContextCreate: destructor first, then the raw memory.
    context->~PartyCliContext();
    MemFree(context);
}

PartyCliContext & PartyCliGetContext () {
    PartyCliContext * context = (PartyCliContext *)PropGet(PROP_SLOT_PARTY);
    // Only the default property context is filled here. In any other, an empty slot runs into the
    // assert below.
    if (!context && PropIsDefault()) {
        // The process's default context fills its slots on first use.
        context = PartyCliContextCreate();
        PropSet(PROP_SLOT_PARTY, context);
    }
    ASSERT(context);
    return *context;
}

// No interface message: the interface is told of the new game's state as it arrives.
void PartyCliReset () {
    PartyCliContext & c = PartyCliGetContext();
    Teardown(c);
    // The context stays in its slot for the next game, so the board is reset, not destroyed.
    PartyCliSearchReset(&c.m_search);
}

//===========================================================================
// Records
//===========================================================================
PartyClient::Party * PartyCliPartyFind (uint32_t partyId) {
    PartyCliContext & c = PartyCliGetContext();
    // Id 0 stands for the own party, so the result is null while there is none.
    if (!partyId)
        return c.m_partyClient;
    return partyId < c.m_parties.Count() ? c.m_parties[partyId] : nullptr;
}

PartyClient::Party * PartyCliPartyTake (uint32_t partyId) {
    PartyCliContext & c = PartyCliGetContext();
    // The record belongs to the caller until it is stored; one that is not kept must go back
    // through PartyCliPartyFree.
    PartyClient::Party * party = new (c.m_partyPool.Alloc(sizeof(PartyClient::Party), "PartyClient::Party"))
        PartyClient::Party;
    party->partyId = partyId;
    party->extraMembers = 0;
    party->dirty = 0;
    return party;
}

bool PartyCliPartyStore (PartyClient::Party * party) {
    ASSERT(party);
    PartyCliContext & c = PartyCliGetContext();
    const uint32_t id = party->partyId;
    // Id 0 is refused because PartyCliPartyFind reads it as the own party; valid ids are 1 to
    // 65535.
    if (!id || id >= PARTY_ID_LIMIT) {
        LogMsg(2, "Party: party id %u out of range", id);
        return false;
    }
    // With 3 slots and id 5, slots 3 to 5 are added as null and the count becomes 6, so the index
    // below is in range.
    PartyCliGrowSlots(&c.m_parties, id);
    // Storing the same record again is accepted. After a false return the caller still has to free
    // its record.
    if (c.m_parties[id] && c.m_parties[id] != party) {
        LogMsg(2, "Party: party %u stored twice", id);
        return false;
    }
    c.m_parties[id] = party;
    return true;
}

void PartyCliPartyFree (PartyClient::Party * party) {
    if (party)
        FreeParty(PartyCliGetContext(), party);
}

void PartyCliPartyMarkDirty (PartyClient::Party * party) {
    ASSERT(party);
    party->dirty = 1;
}

uint32_t PartyCliPartyWord (const PartyClient::Party * party) {
    ASSERT(party);
    // Compares records, not ids: if the own party has id 7 the word is 0, while another party with
    // id 9 gives 9. PartyCliPartyFind turns either word back into its record.
    return party == PartyCliGetContext().m_partyClient ? 0 : party->partyId;
}

void PartyCliPartyLink (PartyClient::Party * party, unsigned list) {
    // Linking a record that is already in a list would break the rule of one list per record and
    // leave the old list's count too high.
    ASSERT(party && !party->link.IsLinked());
    PartyCliContext & c = PartyCliGetContext();
    List(c, list).LinkTail(party);
    ++ListCount(c, list);
}

unsigned PartyCliPartyListOf (const PartyClient::Party * party) {
    ASSERT(party);
    return ListOf(PartyCliGetContext(), party);
}

void PartyCliPartyUnlink (PartyClient::Party * party) {
    ASSERT(party);
    Unlink(PartyCliGetContext(), party);
}

//===========================================================================
// The own party's player order
//===========================================================================
void PartyCliOrderDropPosition (uint32_t position) {
    TArray<uint32_t> & order = PartyCliGetContext().m_playerOrder;
    // The index stays put after a removal, since another value now stands there. Dropping position
    // 1 from {2, 0, 3, 1} gives {1, 0, 2}: 2 and 3 move down, 0 stays and 1 goes.
    for (unsigned i = 0; i < order.Count(); ) {
        if (order[i] == position) {
            order.RemoveAt(i);
            continue;
        }
        if (order[i] > position)
            --order[i];
        ++i;
    }
}

void PartyCliOrderClear () {
    PartyCliGetContext().m_playerOrder.Clear();
}

//===========================================================================
// Battles
//===========================================================================
void PartyCliBattleStore (PartyBattle * battle) {
    ASSERT(battle && battle->battleId < PARTY_ID_LIMIT);
    TArray<PartyBattle *> & battles = PartyCliGetContext().m_battles;
    const uint32_t id = battle->battleId;
    PartyCliGrowSlots(&battles, id);
    // The array takes ownership of the battle. It must not be the record already in this slot,
    // which is deleted here before the new pointer is written.
    delete battles[id];
    battles[id] = battle;
}

void PartyCliBattleDelete (uint32_t battleId) {
    TArray<PartyBattle *> & battles = PartyCliGetContext().m_battles;
    if (battleId >= battles.Count())
        return;
    delete battles[battleId];
    // The slot is nulled, not removed, so the other battles keep their ids as indexes and a second
    // delete of this id does nothing.
    battles[battleId] = nullptr;
}

void PartyCliBattleDeleteAll () {
    DeleteBattles(PartyCliGetContext());
}

//===========================================================================
// Interface messages and requests
//===========================================================================
void PartyCliPost (uint32_t msg, const void * data) {
    // The trace runs in addition to the broadcast, not in its place.
    if (s_postTrace)
        s_postTrace(msg, data);
    FrameBroadcastMsg(msg, const_cast<void *>(data), nullptr);
}

void PartyCliSendRecord (unsigned bytes, const void * record) {
    if (s_sendTrace)
        s_sendTrace(bytes, record);
    // Without a game connection the record is dropped: nothing is queued and the caller is not
    // told.
    if (MsgConn * conn = NetCliGetGameConn())
        MsgConnSend(conn, bytes, record);
}

// Both traces are replaced together, so passing null for one switches that one off.
void PartyCliSetTraces (PartyCliPostTrace post, PartyCliSendTrace send) {
    s_postTrace = post;
    s_sendTrace = send;
}
