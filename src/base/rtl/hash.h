// Intrusive hash tables. A node carries a hash part (THashLink): its stored hash, a
// link in the table's full list, which keeps every node in insertion order, and a
// link in the list of its slot. Iteration walks the full list, so its order never
// depends on hash values. The slot count starts at 8 and doubles when a node lands
// in a slot that already holds 4, up to a cap (1024 unless the owner sets another).
// No lock: the owner guards the table.
//
//     struct CFile { uint32_t m_id; THashLink<CFile> m_hash; };
//     THash<CFile> files;
//     files.Init(&CFile::m_hash, &CFile::m_id);
//     files.Add(file, HashU32(file->m_id));
//     CFile * found = files.FindU32(id);
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/list.h"

// The 256 mixing values of the binary-key hashes, one per byte value.
extern const uint32_t g_hashMix[256];

// Hashes of binary keys, least significant byte first. Values never leave the process.
uint32_t HashU32 (uint32_t key);
uint32_t HashU64 (uint64_t key);
// The same scheme over any bytes; a hash continues from `hash` (HASH_SEED starts one).
const uint32_t HASH_SEED = 0x325D1EAE;
uint32_t HashBytes (const void * bytes, unsigned count, uint32_t hash = HASH_SEED);
// A 16-byte identifier's bucket hash (friends, guilds): its bytes in order from the seed.
inline uint32_t GuidHash (const uint8_t id[16]) { return HashBytes(id, 16); }

const unsigned HASH_SLOTS_INITIAL = 8;
const unsigned HASH_SLOTS_MAX     = 1024;     // default cap on growth
const unsigned HASH_SLOT_SPLIT    = 4;        // nodes in a slot that make the next add double the slots

// The kind of key a table finds by; fixed at Init.
enum EHashKey {
    HASH_KEY_U32,                               // FindU32 (HashU32) or FindU32Direct (the key is the hash)
    HASH_KEY_U64,                               // FindU64
    HASH_KEY_NAME,                              // FindStrI: a const wchar_t * name, ASCII case folded
};

template <class T>
struct THashLink {
    uint32_t m_hash;
    TLink<T> m_fullLink;
    TLink<T> m_slotLink;

    bool IsLinked () const { return m_fullLink.IsLinked(); }
    void Unlink ()         { m_fullLink.Unlink(); m_slotLink.Unlink(); }   // leaves its table
};

class CBaseHash {
public:
    CBaseHash () : m_hashOffset(0), m_keyOffset(0), m_keyType(HASH_KEY_U32), m_slotMask(0), m_maxSlots(HASH_SLOTS_MAX) {}
    CBaseHash (const CBaseHash &) = delete;
    CBaseHash & operator= (const CBaseHash &) = delete;
    ~CBaseHash () { Clear(); }

    // Powers of two, at least 2. Relinks every node into the new slots.
    void     SetSlotCount (unsigned count);
    void     SetMaxSlotCount (unsigned count) { m_maxSlots = count; }
    unsigned SlotCount () const { return m_slotListArray.Count(); }
    // Unlinks every node (the owner frees them) and frees the slots.
    void     Clear ();

protected:
    uint32_t StoredHash (const uint8_t * node) const { return *(const uint32_t *)(node + m_hashOffset); }
    const TList<uint8_t> & Slot (uint32_t hash) const { return m_slotListArray[hash & m_slotMask]; }
    bool     HasSlots () const { return m_slotListArray.Count() != 0; }

    void      BaseInit (unsigned hashOffset, unsigned keyOffset, EHashKey keyType);
    void      BaseAdd (void * node, uint32_t hash);
    uint8_t * BaseFindU32 (uint32_t key, uint32_t hash) const;
    uint8_t * BaseFindU64 (uint64_t key) const;
    uint8_t * BaseFindStrI (const wchar_t name[]) const;
    void      BaseRemove (void * node);

    TList<uint8_t>         m_fullList;

private:
    unsigned               m_hashOffset;
    unsigned               m_keyOffset;
    EHashKey               m_keyType;
    TArray<TList<uint8_t>> m_slotListArray;
    uint32_t               m_slotMask;          // slot count - 1; 0 until slots are set
    unsigned               m_maxSlots;
};

template <class T>
class THash : public CBaseHash {
public:
    // Done once by the owner: where the hash part and the key lie in a node.
    template <class Owner, class KeyOwner>
    void Init (THashLink<T> Owner::* hash, uint32_t KeyOwner::* key) { BaseInit(MemberOffset<T>(hash), MemberOffset<T>(key), HASH_KEY_U32); }
    template <class Owner, class KeyOwner>
    void Init (THashLink<T> Owner::* hash, uint64_t KeyOwner::* key) { BaseInit(MemberOffset<T>(hash), MemberOffset<T>(key), HASH_KEY_U64); }
    template <class Owner, class KeyOwner>
    void Init (THashLink<T> Owner::* hash, const wchar_t * KeyOwner::* name) { BaseInit(MemberOffset<T>(hash), MemberOffset<T>(name), HASH_KEY_NAME); }

    // hash must match the find in use: HashU32(key), the key itself, HashU64(key)
    // or StrHashI(name). Duplicate keys are allowed; a find returns the earliest.
    void Add (T * node, uint32_t hash) { BaseAdd(node, hash); }
    void Remove (T * node)             { BaseRemove(node); }

    T * FindU32 (uint32_t key) const             { return (T *)BaseFindU32(key, HashU32(key)); }
    T * FindU32Direct (uint32_t key) const       { return (T *)BaseFindU32(key, key); }
    T * FindU64 (uint64_t key) const             { return (T *)BaseFindU64(key); }
    T * FindStrI (const wchar_t name[]) const    { return (T *)BaseFindStrI(name); }
    // The earliest node stored under hash for which match(node) holds: for keys that a
    // hash and a few fields name together.
    template <class Match>
    T * FindMatch (uint32_t hash, Match match) const {
        if (!HasSlots())
            return nullptr;
        const TList<uint8_t> & slot = Slot(hash);
        for (uint8_t * node = slot.Head(); node; node = slot.Next(node)) {
            if (StoredHash(node) == hash && match((T *)node))
                return (T *)node;
        }
        return nullptr;
    }

    // Insertion order.
    T * Head () const               { return (T *)m_fullList.Head(); }
    T * Next (const T * node) const { return (T *)m_fullList.Next((const uint8_t *)node); }
};
