// The party client's context: one per game thread, in property-context slot 19, shared by
// the party client's files (records and queries, messages and requests, the search board)
// and read by their tests. Members in declaration order.
//
// Every party record is in m_parties under its id, or is m_partyBuilding; the own party
// (m_partyClient) is also stored in m_parties. A record is linked in at most one of the
// two invitation lists. Records come from m_partyPool and go back to it.
//
// Threads: the game thread only.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/pool.h"
#include "vd/party/partycli.h"

// Party ids, battle ids and search entry ids come as u16 (battle ids as u8): the id-indexed
// tables never grow past this.
const uint32_t PARTY_ID_LIMIT = 0x10000;

// m_flags
const uint32_t PARTY_FLAG_PENDING        = 0x001;   // 159 or 160 sent
const uint32_t PARTY_FLAG_START_PENDING  = 0x002;   // 170 sent
const uint32_t PARTY_FLAG_ENTER_PENDING  = 0x004;   // 171-174 sent
const uint32_t PARTY_FLAG_SERVER_MESSAGE = 0x008;
const uint32_t PARTY_FLAG_MODE           = 0x010;
const uint32_t PARTY_FLAG_REDIRECT       = 0x020;
const uint32_t PARTY_FLAG_WAITING        = 0x040;
const uint32_t PARTY_FLAG_LEADER         = 0x080;
const uint32_t PARTY_FLAG_BIT8           = 0x100;
const uint32_t PARTY_FLAG_REQUESTS       = PARTY_FLAG_PENDING | PARTY_FLAG_START_PENDING | PARTY_FLAG_ENTER_PENDING;

// m_formationFlags
const uint32_t PARTY_FORMATION_ARRIVED = 0x1;
const unsigned PARTY_FORMATION_MAX     = 16;        // values and records of message 476

// One derived index pair: an agent or player id and its position in the member list.
struct PartyIndexPair {
    uint32_t id;                // first word: the sort key
    uint32_t position;
};

namespace PartyClient {

struct Party {
    uint32_t                partyId;
    TArray<PartyPlayer>     players{21};        // server order
    TArray<PartyHenchman>   henchmen{4};
    TArray<PartyHero>       heroes{10};
    TArray<uint32_t>        teamAgents{64};     // agent ids, added by the character client
    TArray<PartyMember>     members{21};        // derived (PartyCliPartyRebuild)
    TArray<PartyIndexPair>  agentIndex{32};     // derived, ascending agent id
    TArray<PartyIndexPair>  playerIndex{32};    // derived, ascending player id
    uint32_t                extraMembers;       // further members not listed (message 479)
    uint32_t                dirty;              // 1: rebuild the derived lists before a member query
    TLink<Party>            link;               // m_invitingParties or m_invitedParties
};

} // namespace PartyClient

struct PartyFormationRecord {
    uint32_t words[3];
};

// The party-search board: the entries the server publishes for the map, the own entry's
// id, and the marks between the own entry and the others.
struct PartySearch {
    uint32_t                    ownEntryId;     // 0: none (message 483)
    CBitArray                   marked;         // bit n: the own entry has marked entry n
    CBitArray                   markedBy;       // bit n: entry n has marked the own entry
    TArray<PartySearchEntry *>  entries{64};    // owned, by entry id; empty slots null
};

// The two invitation lists.
const unsigned PARTY_LIST_INVITING = 0;         // parties awaiting this party's answer (163 / 165)
const unsigned PARTY_LIST_INVITED  = 1;         // parties this party has invited (164)
const unsigned PARTY_LISTS         = 2;

struct PartyCliContext {
    uint32_t                          m_formationFlags;
    TArray<PartyBattle *>             m_battles{64};             // owned, by battle id; empty slots null
    uint32_t                          m_flags;                   // PARTY_FLAG_
    uint32_t                          m_options;                 // message 450
    TList<PartyClient::Party>         m_invitingParties;
    unsigned                          m_invitingCount;
    TList<PartyClient::Party>         m_invitedParties;
    unsigned                          m_invitedCount;
    uint32_t                          m_membershipLockRefCount;
    TArray<PartyClient::Party *>      m_parties{64};             // by party id; empty slots null
    PartyClient::Party *              m_partyBuilding;           // between 471 and 472
    PartyClient::Party *              m_partyClient;             // the own party; null before 439
    uint32_t                          m_serverState;             // message 478; 0 none
    CPool                             m_partyPool;
    TArray<uint32_t>                  m_playerOrder{64};         // positions in the own party's players
    TArray<uint32_t>                  m_formationValues{64};
    TArray<PartyFormationRecord>      m_formationRecords{21};
    PartySearch                       m_search;
};

//===========================================================================
// Shared by the party client's files
//===========================================================================
// The current thread's context (asserts that there is one).
PartyCliContext &    PartyCliGetContext ();

// The party of an id (0: the own party), null when absent. Never creates a record.
PartyClient::Party * PartyCliPartyFind (uint32_t partyId);
// A fresh empty record of that id from the pool, stored nowhere yet.
PartyClient::Party * PartyCliPartyTake (uint32_t partyId);
// Stores a record in m_parties under its id, growing the array with null slots. False
// (logged, the record untouched) for an id at or above PARTY_ID_LIMIT or a slot that
// holds another record.
bool                 PartyCliPartyStore (PartyClient::Party * party);
// Unlinks a record from its list, frees its arrays and returns it to the pool. The
// caller clears any slot or pointer that still names it.
void                 PartyCliPartyFree (PartyClient::Party * party);
void                 PartyCliPartyMarkDirty (PartyClient::Party * party);
// The party word of an interface payload: 0 for the own party, else the party's id.
uint32_t             PartyCliPartyWord (const PartyClient::Party * party);

// Links an unlinked record at the end of a list (PARTY_LIST_*), its count + 1.
void                 PartyCliPartyLink (PartyClient::Party * party, unsigned list);
// The list that holds the record, PARTY_LISTS when none.
unsigned             PartyCliPartyListOf (const PartyClient::Party * party);
// Unlinks the record from the list that holds it, that count - 1; nothing when unlinked.
void                 PartyCliPartyUnlink (PartyClient::Party * party);

// The own party's player order: a removed player entry's position leaves it (higher
// positions shift down by one, as the entries do); a new own party clears it.
void                 PartyCliOrderDropPosition (uint32_t position);
void                 PartyCliOrderClear ();

// Battles: stores a record under its battle id (an older one there is deleted; the array
// grows with null slots), deletes one, deletes them all.
void                 PartyCliBattleStore (PartyBattle * battle);
void                 PartyCliBattleDelete (uint32_t battleId);
void                 PartyCliBattleDeleteAll ();

// Grows an id-indexed array of pointers to hold id, the new slots null. The caller keeps
// id below PARTY_ID_LIMIT.
template <class T>
void PartyCliGrowSlots (TArray<T *> * slots, uint32_t id) {
    if (id < slots->Count())
        return;
    const unsigned old = slots->Count();
    slots->SetCount(id + 1);
    for (unsigned i = old; i <= id; ++i)
        (*slots)[i] = nullptr;
}

// The index of the first entry of a party's list whose key is id, -1 when none (the
// lists are short and in server order).
template <class T>
int PartyCliFindEntry (const TArray<T> & entries, uint32_t T::* key, uint32_t id) {
    for (unsigned i = 0; i < entries.Count(); ++i) {
        if (entries[i].*key == id)
            return (int)i;
    }
    return -1;
}

// Broadcasts an interface message with its payload (a record of words, or one of the
// payload structs of partycli.h; null: none). The test trace sees it first.
void                 PartyCliPost (uint32_t msg, const void * data);
// Sends a client message record on the game connection (the test trace sees it, also
// without a connection).
void                 PartyCliSendRecord (unsigned bytes, const void * record);

//===========================================================================
// The search board (partysearch.cpp)
//===========================================================================
// The receive procedures of server messages 480-485 and 487 for the module's one table:
// records as the message layer lays them out (u32 id, one u32 slot per integer field,
// strings as wchar_t slots of their limit).
int  PartySearchRecvMark (const void * msg, void * userArg);
int  PartySearchRecvUnmark (const void * msg, void * userArg);
int  PartySearchRecvEntry (const void * msg, void * userArg);
int  PartySearchRecvOwnEntry (const void * msg, void * userArg);
int  PartySearchRecvRemove (const void * msg, void * userArg);
int  PartySearchRecvValues (const void * msg, void * userArg);
int  PartySearchRecvKind (const void * msg, void * userArg);

// Deletes every entry and frees the entry array; the own entry id and marks stay.
void PartyCliSearchReset (PartySearch * search);
// The same, and the two bit arrays are freed.
void PartyCliSearchDestroy (PartySearch * search);

//===========================================================================
// Requests and notices (partyreq.cpp, partytext.cpp, partymsg.cpp)
//===========================================================================
// Battles of this type are not announced when they arrive (440).
const uint32_t PARTY_BATTLE_TYPE_QUIET = 6;

// A party notice: the code's text to the chat (channel 10) when it has one, and the
// interface message with {code, text}.
void PartyCliNotice (uint32_t msg, uint32_t code);
// The answer to an enter request: PARTY_UI_MSG_ENTER_ANSWER {code, second, text}.
void PartyCliEnterNotice (uint32_t code, uint32_t second, const wchar_t text[]);
// PARTY_UI_MSG_FORMATION with the formation data as it stands.
void PartyCliPostFormation ();
