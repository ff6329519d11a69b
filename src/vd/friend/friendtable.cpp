// The friend table (see friendlocal.h): an array of owned records by friend id (slot 0
// stays empty), the freed ids reused last-freed first, counts per category and the
// indexes by character name, friend name (exact) and user identifier.
#include <cwchar>
#include "vd/friend/friendlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/hash.h"
#include "base/rtl/str.h"

namespace {

// Stores the friend records and finds them by id, friend name, character name or user identifier.
// One static CFriendTable owns the records; the free functions at the end forward to it, casting
// the public FriendRecord back to the CRecord that carries the hash links. The id array, the freed
// ids, the category counts and the three indexes describe the same set of records, so changes to
// an indexed field or to the category must go through the setters. Removing a record deletes it,
// and pointers to it die with it.
struct CRecord : FriendRecord {
    THashLink<CRecord> m_characterLink;
    THashLink<CRecord> m_friendLink;
    THashLink<CRecord> m_guidLink;
};

bool IsZeroId (const uint8_t id[16]) {
    for (unsigned i = 0; i < 16; ++i) {
        if (id[i])
            return false;
    }
    return true;
}

// Hashes the characters without the terminator. Case counts, in step with the wcscmp in the
// lookups.
uint32_t NameHash (const wchar_t name[]) {
    return HashBytes(name, StrLen(name) * (unsigned)sizeof(wchar_t));
}

class CFriendTable {
public:
    CFriendTable () : m_ownStatus(FRIEND_STATUSES) {
        // The placeholder makes the first friend's id 1 and leaves 0 free to mean none in NextId.
        m_array.Add(nullptr);                          // id 0 is never a friend's
        MemZero(m_categoryCount, sizeof(m_categoryCount));
        m_characterTable.Init(&CRecord::m_characterLink, &CRecord::friendId);
        m_friendTable.Init(&CRecord::m_friendLink, &CRecord::friendId);
        m_friendUserGuidTable.Init(&CRecord::m_guidLink, &CRecord::friendId);
    }
    ~CFriendTable () {
        Empty();
        // With everything removed, each slot but 0 has its id on the free list: after ids 1 to 3
        // were in use, 4 slots equal 3 freed ids plus 1.
        ASSERT(m_array.Count() == m_freeId.Count() + 1);
        for (unsigned count : m_categoryCount)
            ASSERT(!count);
    }

    CRecord * Add (uint32_t category, uint32_t status, const uint8_t userId[16], const wchar_t friendName[],
                   const wchar_t characterName[]) {
        ASSERT(category < FRIEND_CATEGORIES);
        // The parentheses zero the record first, so hasPresence starts as false.
        CRecord * record = new CRecord();
        record->category = category;
        record->status = status;
        MemCopy(record->userId, userId, sizeof(record->userId));
        StrCopy(record->friendName, friendName, NET_NAME_CHARS);
        // An empty character name falls back to the friend name, so the character index has a
        // usable key for this record.
        StrCopy(record->characterName, characterName[0] ? characterName : friendName, NET_NAME_CHARS);
        if (m_freeId.Count()) {
            // Takes the id from the end of the free list: if 1 and then 3 were removed, the next
            // records get 3, then 1, and after that a new id.
            record->friendId = m_freeId[m_freeId.Count() - 1];
            m_freeId.SetCount(m_freeId.Count() - 1);
        }
        else {
            // The new id is the current slot count, and the null appended below creates that slot:
            // with slots 0 to 2 the record gets id 3.
            record->friendId = m_array.Count();
            m_array.Add(nullptr);
        }
        m_array[record->friendId] = record;
        // The hashes come from the stored fields, not the arguments, so they match the text that
        // lookups compare even if StrCopy shortened a name.
        m_friendTable.Add(record, NameHash(record->friendName));
        m_characterTable.Add(record, NameHash(record->characterName));
        // A zero identifier means unknown and is not indexed; otherwise the unknown records would
        // all share one key.
        if (!IsZeroId(record->userId))
            m_friendUserGuidTable.Add(record, GuidHash(record->userId));
        ++m_categoryCount[category];
        return record;
    }

    void Remove (CRecord * record) {
        // Catches a record that is not the one held under its id, before anything is changed.
        ASSERT(record && m_array[record->friendId] == record);
        m_freeId.Add(record->friendId);
        m_array[record->friendId] = nullptr;
        // The id and category are read from the record, so this bookkeeping has to come before the
        // delete.
        --m_categoryCount[record->category];
        delete record;                                 // its links leave the indexes
    }

    // Id 0, a freed id and an id past the array all give null.
    CRecord * Get (uint32_t friendId) const {
        return friendId < m_array.Count() ? m_array[friendId] : nullptr;
    }

    CRecord * FindName (const wchar_t name[]) const {
        return m_friendTable.FindMatch(NameHash(name), [name] (CRecord * r) { return !wcscmp(r->friendName, name); });
    }
    CRecord * FindCharacter (const wchar_t name[]) const {
        return m_characterTable.FindMatch(NameHash(name),
            [name] (CRecord * r) { return !wcscmp(r->characterName, name); });
    }
    // The zero identifier matches nobody, in step with Add and SetUserId, which keep it out of the
    // index.
    CRecord * FindGuid (const uint8_t id[16]) const {
        if (IsZeroId(id))
            return nullptr;
        return m_friendUserGuidTable.FindMatch(GuidHash(id), [id] (CRecord * r) { return !MemCmp(r->userId, id, 16); });
    }

    void SetCategory (CRecord * record, uint32_t category) {
        ASSERT(category < FRIEND_CATEGORIES);
        // Setting the category a record already has is harmless: its count goes down and up again.
        --m_categoryCount[record->category];
        record->category = category;
        ++m_categoryCount[category];
    }
    void SetFriendName (CRecord * record, const wchar_t name[]) {
        // The record leaves the index before its name changes, because it is filed under the old
        // name's hash; it is filed again under the new one.
        m_friendTable.Remove(record);
        StrCopy(record->friendName, name, NET_NAME_CHARS);
        m_friendTable.Add(record, NameHash(record->friendName));
    }
    void SetCharacterName (CRecord * record, const wchar_t name[]) {
        m_characterTable.Remove(record);
        StrCopy(record->characterName, name, NET_NAME_CHARS);
        m_characterTable.Add(record, NameHash(record->characterName));
    }
    void SetUserId (CRecord * record, const uint8_t id[16]) {
        // A record whose identifier was zero is not in this index, so the link is checked before
        // removal.
        if (record->m_guidLink.IsLinked())
            m_friendUserGuidTable.Remove(record);
        MemCopy(record->userId, id, sizeof(record->userId));
        if (!IsZeroId(id))
            m_friendUserGuidTable.Add(record, GuidHash(id));
    }

    unsigned Count (uint32_t category) const {
        ASSERT(category < FRIEND_CATEGORIES);
        return m_categoryCount[category];
    }
    uint32_t NextId (uint32_t friendId) const {
        // The search starts one past the given id and skips freed slots: with 1 and 4 present, 1
        // gives 4 and 4 gives 0.
        for (uint32_t id = friendId + 1; id < m_array.Count(); ++id) {
            if (m_array[id])
                return id;
        }
        return 0;
    }
    // The slots stay and their ids go to the free list in ascending order, so the highest one
    // freed here is reused first. The own status is left as it was.
    void Empty () {
        for (unsigned id = 1; id < m_array.Count(); ++id) {
            if (m_array[id])
                Remove(m_array[id]);
        }
    }
    // Gives out a reference through which friendapi.cpp both reads and writes the status; the
    // table itself never acts on it.
    uint32_t & OwnStatus () { return m_ownStatus; }

private:
    TArray<CRecord *> m_array;
    TArray<uint32_t>  m_freeId;
    unsigned          m_categoryCount[FRIEND_CATEGORIES];
    THash<CRecord>    m_characterTable;
    THash<CRecord>    m_friendTable;
    THash<CRecord>    m_friendUserGuidTable;
    uint32_t          m_ownStatus;
};

CFriendTable s_table;

// The downcast holds because Add creates the records as CRecord. Remove depends on it too:
// FriendRecord has no virtual destructor, so the delete must see the full type.
CRecord * Rec (FriendRecord * record) {
    return static_cast<CRecord *>(record);
}

} // namespace

FriendRecord * FriendTableAdd (uint32_t category, uint32_t status, const uint8_t userId[16],
                   const wchar_t friendName[], const wchar_t characterName[]) {
    return s_table.Add(category, status, userId, friendName, characterName);
}
void FriendTableRemove (FriendRecord * record)                        { s_table.Remove(Rec(record)); }
FriendRecord * FriendTableGet (uint32_t friendId)                     { return s_table.Get(friendId); }
FriendRecord * FriendTableFindName (const wchar_t name[])             { return s_table.FindName(name); }
FriendRecord * FriendTableFindCharacter (const wchar_t name[])        { return s_table.FindCharacter(name); }
FriendRecord * FriendTableFindGuid (const uint8_t userId[16])         { return s_table.FindGuid(userId); }
void FriendTableSetCategory (FriendRecord * record, uint32_t category) { s_table.SetCategory(Rec(record), category); }
void FriendTableSetFriendName (FriendRecord * record, const wchar_t name[]) { s_table.SetFriendName(Rec(record), name); }
void FriendTableSetCharacterName (FriendRecord * record, const wchar_t name[]) {
    s_table.SetCharacterName(Rec(record), name);
}
void FriendTableSetUserId (FriendRecord * record, const uint8_t userId[16]) { s_table.SetUserId(Rec(record), userId); }
unsigned FriendTableCount (uint32_t category)                         { return s_table.Count(category); }
uint32_t FriendTableNextId (uint32_t friendId)                        { return s_table.NextId(friendId); }
void FriendTableEmpty ()                                              { s_table.Empty(); }
uint32_t & FriendTableOwnStatus ()                                    { return s_table.OwnStatus(); }
