// The party-search board: the advertisements of the map (server messages 480-487), the
// marks between the own entry and the others, and the player's board requests (177-181).
#include <new>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "vd/party/partylocal.h"

namespace {

const uint32_t PARTY_MSG_SEARCH_POST    = 177;
const uint32_t PARTY_MSG_SEARCH_CANCEL  = 178;
const uint32_t PARTY_MSG_SEARCH_MARK    = 179;
const uint32_t PARTY_MSG_SEARCH_UNMARK  = 180;
const uint32_t PARTY_MSG_SEARCH_KIND    = 181;

// Server message records, as the message layer lays them out.
struct MsgPair {                // 480, 481
    uint32_t id;
    // The entry that makes the mark comes first and the entry being marked second, as
    // PartySearchRecvMark reads them.
    uint32_t a;
    uint32_t b;
};

// The handler casts the raw message to this struct, so the order and sizes of the members are part
// of the format and must not change.
struct MsgEntry {               // 482
    uint32_t id;
    uint32_t entryId;
    uint32_t valueA;
    uint32_t valueB;
    uint32_t valueC;
    uint32_t valueD;
    uint32_t kind;
    uint32_t valueF;
    wchar_t  text[PARTY_SEARCH_TEXT_CHARS];
    wchar_t  name[PARTY_NAME_CHARS];
    uint32_t valueG;
    uint32_t valueH;
    uint32_t valueI;
    uint32_t valueJ;
};

struct MsgId {                  // 483, 484
    uint32_t id;
    uint32_t entryId;
};

struct MsgValues {              // 485 (C, D), 487 (kind, F)
    uint32_t id;
    uint32_t entryId;
    uint32_t first;
    uint32_t second;
};

// Client message records.
struct MsgPost {
    uint32_t id;
    uint32_t kind;
    wchar_t  text[PARTY_SEARCH_TEXT_CHARS];
    uint32_t entryId;
};

struct MsgWord {
    uint32_t id;
    uint32_t value;
};

PartySearch & Board () {
    return PartyCliGetContext().m_search;
}

// The entry id is the slot number. An id past the board and an empty slot both give null, so
// callers need a single test.
PartySearchEntry * Entry (const PartySearch & search, uint32_t entryId) {
    return entryId < search.entries.Count() ? search.entries[entryId] : nullptr;
}

// Own entry id 0 stands for none: an entry 0 on the board is never the player's.
bool IsOwn (const PartySearch & search, uint32_t entryId) {
    return search.ownEntryId && entryId == search.ownEntryId;
}

// The payload is the address of this function's own copy of the id, so a receiver has to read it
// during the post and not keep the pointer.
void PostId (uint32_t msg, uint32_t entryId) {
    PartyCliPost(msg, &entryId);
}

void PostChanged (const PartySearchEntry * entry, uint32_t changeBits) {
    const PartyUiSearchEntry payload = { entry, changeBits };
    PartyCliPost(PARTY_UI_MSG_SEARCH_CHANGED, &payload);
}

// The board owns its entries. Empty slots may be passed to delete as they are, and the array is
// cleared at once so that no slot is left with a dangling pointer.
void DeleteEntries (PartySearch * search) {
    for (unsigned i = 0; i < search->entries.Count(); ++i)
        delete search->entries[i];
    search->entries.Clear();
}

// 485 and 487 name an entry by id: one past the board is the server's fault, an empty
// slot a change that crossed the entry's removal.
PartySearchEntry * ChangedEntry (const MsgValues & m) {
    const PartySearch & search = Board();
    if (m.entryId >= search.entries.Count()) {
        LogMsg(2, "Party search %u: entry %u beyond the board", m.id, m.entryId);
        return nullptr;
    }
    // Null for an empty slot, without a log line; callers treat it like the case above and drop
    // the message.
    return search.entries[m.entryId];
}

void SendWord (uint32_t msg, uint32_t value) {
    const MsgWord record = { msg, value };
    PartyCliSendRecord(sizeof(record), &record);
}

} // namespace

//===========================================================================
// Server messages
//===========================================================================
int PartySearchRecvMark (const void * msg, void *) {
    const MsgPair & m = *(const MsgPair *)msg;
    PartySearch & search = Board();
    // A mark is dropped unless both entries are still on the board.
    if (!Entry(search, m.a) || !Entry(search, m.b))
        return 1;
    // Both sets are keyed by the other entry. With own entry 5, the pair (5, 9) sets bit 9 in
    // marked and (9, 5) sets bit 9 in markedBy. A pair without the own entry changes nothing.
    if (IsOwn(search, m.a)) {
        search.marked.Set(m.b);
        const uint32_t payload[] = { m.b, m.b };
        PartyCliPost(PARTY_UI_MSG_SEARCH_MARKED, payload);
    }
    else if (IsOwn(search, m.b)) {
        search.markedBy.Set(m.a);
        const uint32_t payload[] = { m.a, m.b };
        PartyCliPost(PARTY_UI_MSG_SEARCH_MARKED_BY, payload);
    }
    return 1;
}

// Undoes PartySearchRecvMark under the same conditions. The same notice is posted for both
// directions and names the other entry, so a receiver that needs the direction has to ask
// PartyCliSearchIsMarked or PartyCliSearchIsMarkedBy.
int PartySearchRecvUnmark (const void * msg, void *) {
    const MsgPair & m = *(const MsgPair *)msg;
    PartySearch & search = Board();
    if (!Entry(search, m.a) || !Entry(search, m.b))
        return 1;
    if (IsOwn(search, m.a)) {
        search.marked.ClearBit(m.b);
        PostId(PARTY_UI_MSG_SEARCH_UNMARKED, m.b);
    }
    else if (IsOwn(search, m.b)) {
        search.markedBy.ClearBit(m.a);
        PostId(PARTY_UI_MSG_SEARCH_UNMARKED, m.a);
    }
    return 1;
}

int PartySearchRecvEntry (const void * msg, void *) {
    const MsgEntry & m = *(const MsgEntry *)msg;
    PartySearch & search = Board();
    // Checked before the slots grow, since the id comes from the message and decides how large the
    // array becomes.
    if (m.entryId >= PARTY_ID_LIMIT) {
        LogMsg(2, "Party search 482: entry %u out of range", m.entryId);
        return 1;
    }
    PartyCliGrowSlots(&search.entries, m.entryId);
    // The reference is taken after the growth, which may move the array's storage.
    PartySearchEntry *& slot = search.entries[m.entryId];
    // Noted before the slot is filled, as it decides between the added and the changed notice. A
    // known entry is overwritten in place, so pointers to it stay valid.
    const bool added = slot == nullptr;
    if (added)
        slot = new PartySearchEntry;
    PartySearchEntry & entry = *slot;
    entry.entryId = m.entryId;
    entry.kind = m.kind;
    entry.valueF = m.valueF;
    entry.valueA = m.valueA;
    entry.valueB = m.valueB;
    entry.valueC = m.valueC;
    entry.valueD = m.valueD;
    StrCopy(entry.text, m.text, PARTY_SEARCH_TEXT_CHARS);
    StrCopy(entry.name, m.name, PARTY_NAME_CHARS);
    entry.valueG = m.valueG;
    entry.valueH = m.valueH;
    entry.valueI = m.valueI;
    entry.valueJ = m.valueJ;
    if (added) {
        const PartyUiSearchEntry payload = { &entry, PARTY_SEARCH_CHANGED_REPLACED };
        PartyCliPost(PARTY_UI_MSG_SEARCH_ADDED, &payload);
    }
    else {
        PostChanged(&entry, PARTY_SEARCH_CHANGED_REPLACED);
    }
    return 1;
}

// A new own entry forgets every mark, made or received.
int PartySearchRecvOwnEntry (const void * msg, void *) {
    const MsgId & m = *(const MsgId *)msg;
    PartySearch & search = Board();
    // Stored without asking whether the entry is on the board. An id of 0 leaves the player
    // without an own entry, as IsOwn reads it.
    search.ownEntryId = m.entryId;
    search.marked.Clear();
    search.markedBy.Clear();
    PostId(PARTY_UI_MSG_SEARCH_OWN, m.entryId);
    return 1;
}

int PartySearchRecvRemove (const void * msg, void *) {
    const MsgId & m = *(const MsgId *)msg;
    PartySearch & search = Board();
    if (!Entry(search, m.entryId)) {
        LogMsg(2, "Party search 484: no entry %u", m.entryId);
        return 1;
    }
    // The bits go with the entry, or a later one given the same id would appear marked. One notice
    // is posted even when both bits were set.
    if (search.marked.Test(m.entryId) || search.markedBy.Test(m.entryId)) {
        search.marked.ClearBit(m.entryId);
        search.markedBy.ClearBit(m.entryId);
        PostId(PARTY_UI_MSG_SEARCH_UNMARKED, m.entryId);
    }
    // The slot is emptied before the removal is announced, so a receiver that looks the id up
    // already gets null. The unmark notice above went out while the entry still existed.
    delete search.entries[m.entryId];
    search.entries[m.entryId] = nullptr;
    PostId(PARTY_UI_MSG_SEARCH_REMOVED, m.entryId);
    return 1;
}

// Posts the change even when both values are the same as before, unlike PartySearchRecvKind, which
// compares first.
int PartySearchRecvValues (const void * msg, void *) {
    const MsgValues & m = *(const MsgValues *)msg;
    if (PartySearchEntry * entry = ChangedEntry(m)) {
        entry->valueC = m.first;
        entry->valueD = m.second;
        PostChanged(entry, PARTY_SEARCH_CHANGED_VALUES);
    }
    return 1;
}

int PartySearchRecvKind (const void * msg, void *) {
    const MsgValues & m = *(const MsgValues *)msg;
    PartySearchEntry * entry = ChangedEntry(m);
    if (!entry)
        return 1;
    // Collects what really changed, so one notice covers both fields and a message that repeats
    // the current values posts nothing. Kind 2 turning into 3 with the same F gives the kind bit
    // alone.
    uint32_t changeBits = 0;
    if (entry->kind != m.first) {
        entry->kind = m.first;
        changeBits |= PARTY_SEARCH_CHANGED_KIND;
    }
    if (entry->valueF != m.second) {
        entry->valueF = m.second;
        changeBits |= PARTY_SEARCH_CHANGED_F;
    }
    if (changeBits)
        PostChanged(entry, changeBits);
    return 1;
}

//===========================================================================
// Board lifetime
//===========================================================================
void PartyCliSearchReset (PartySearch * search) {
    ASSERT(search);
    DeleteEntries(search);
}

void PartyCliSearchDestroy (PartySearch * search) {
    ASSERT(search);
    DeleteEntries(search);
    search->marked.Clear();
    search->markedBy.Clear();
}

//===========================================================================
// Queries
//===========================================================================
const PartySearchEntry * PartyCliSearchGet (uint32_t entryId) {
    return Entry(Board(), entryId);
}

// Walks the filled slots. Start with a cursor of 0 and call until null; each hit leaves the cursor
// one past its slot. With entries in slots 0 and 2 of three, the calls give 0 (cursor 1), 2
// (cursor 3), then null.
const PartySearchEntry * PartyCliSearchNext (uint32_t * cursor) {
    ASSERT(cursor);
    const PartySearch & search = Board();
    for (uint32_t i = *cursor; i < search.entries.Count(); ++i) {
        if (search.entries[i]) {
            *cursor = i + 1;
            return search.entries[i];
        }
    }
    // Moves the cursor forward to the end but never back, so one that is already further on stays
    // where it is.
    if (*cursor < search.entries.Count())
        *cursor = search.entries.Count();
    return nullptr;
}

uint32_t PartyCliSearchGetOwnEntryId () {
    return Board().ownEntryId;
}

// Tells whether the own entry has marked this one; PartyCliSearchIsMarkedBy answers the opposite
// direction.
bool PartyCliSearchIsMarked (uint32_t entryId) {
    return Board().marked.Test(entryId);
}

bool PartyCliSearchIsMarkedBy (uint32_t entryId) {
    return Board().markedBy.Test(entryId);
}

//===========================================================================
// Requests
//===========================================================================
void PartyCliSearchPost (uint8_t kind, const wchar_t text[], uint32_t entryId) {
    if (!PartyCliIsLeader())
        return;
    MsgPost record;
    // The record goes out whole, so it is cleared first: the text behind its end and any padding
    // would otherwise carry leftover stack contents.
    MemZero(&record, sizeof(record));
    record.id = PARTY_MSG_SEARCH_POST;
    record.kind = kind;
    StrCopy(record.text, text ? text : L"", PARTY_SEARCH_TEXT_CHARS);
    // An id that is not on the board is sent as 0.
    record.entryId = PartyCliSearchGet(entryId) ? entryId : 0;
    PartyCliSendRecord(sizeof(record), &record);
}

void PartyCliSearchCancel () {
    if (!PartyCliIsLeader())
        return;
    const uint32_t record = PARTY_MSG_SEARCH_CANCEL;
    PartyCliSendRecord(sizeof(record), &record);
}

// Sends the request only. The mark appears in the board's set when the server's message reaches
// PartySearchRecvMark, so PartyCliSearchIsMarked does not change at once.
void PartyCliSearchMark (uint32_t entryId) {
    if (PartyCliSearchGet(entryId))
        SendWord(PARTY_MSG_SEARCH_MARK, entryId);
}

void PartyCliSearchUnmark (uint32_t entryId) {
    if (PartyCliSearchGet(entryId))
        SendWord(PARTY_MSG_SEARCH_UNMARK, entryId);
}

// Needs an own entry rather than leadership. The entry on the board keeps its kind until a server
// message changes it.
void PartyCliSearchSetKind (uint8_t kind) {
    if (Board().ownEntryId)
        SendWord(PARTY_MSG_SEARCH_KIND, kind);
}
