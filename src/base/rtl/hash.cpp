// Intrusive hash tables and the binary-key hashes.
#include <cstddef>
#include <cstring>
#include "base/rtl/hash.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

// Fixed well-mixed values; any such table serves, as hashes never leave the process.
// The compressor's match finder mixes bytes with the same table.
const uint32_t g_hashMix[256] = {
    0x2EB3C21D, 0xA6F1D482, 0xBE24628F, 0x35699E30, 0xA1B965F4, 0x8009454F,
    0x724C81EC, 0x51A8749B, 0x747EA2EA, 0x1F4532E1, 0xC916AB3C, 0x41C98AC3,
    0x368CB0A6, 0x3CB13D09, 0x055BDEF6, 0xE0BBDB7B, 0x983AA92F, 0x00CC4D19,
    0x971D80AB, 0x75521255, 0x2B7F7F86, 0x83914F64, 0x5A4485AC, 0x100B9ED7,
    0x1825F10D, 0x0DCA2F6A, 0x7BD2634C, 0xF5407269, 0xDB4C4F7B, 0x92233300,
    0x7DE1D510, 0xB45C6316, 0x0F4D3872, 0x72F3454F, 0xA8E40225, 0x4963BAB0,
    0x111AC529, 0x599DC6F7, 0x93D108C3, 0x81DAA383, 0xB43343A1, 0xCBE531DF,
    0x24851729, 0xA792922A, 0x918175CE, 0x302278A8, 0x7019E937, 0x52EBF438,
    0x0A691E37, 0x763E79AD, 0x743AAE49, 0xB1A1F2E1, 0x4F4F52DA, 0xA71A5EB1,
    0xB6513356, 0xD4367D77, 0x23CE3C71, 0x0043C714, 0x844F1705, 0xDD9E0EC1,
    0x82BB9698, 0xCBC87656, 0xA17B3C8F, 0x1D5C5D7B, 0x1CBBF170, 0x29A88F1D,
    0xB8BB18FB, 0x6C6AD50E, 0x3E46F143, 0x99A4FC72, 0x8A8BB259, 0xAED5BDFC,
    0x8D8553C0, 0x8C4064C0, 0x1D86A66F, 0x03C367A8, 0x1EC11786, 0xEE954551,
    0x0555C6DF, 0x72403C08, 0x1BFA1137, 0xB5C554E1, 0x7441BCD2, 0xB48216E8,
    0x40BF0048, 0xA0EE15B4, 0x96A7EEA1, 0x98F8A0FD, 0x0E3335A7, 0xEBCB1CCA,
    0x7453424E, 0x05234C6D, 0xA6F2B568, 0x39AC2C65, 0x14D23C6F, 0x57E00235,
    0xC6589373, 0x6DD3AEE7, 0xC376CC66, 0x897B2307, 0x6343E5C3, 0x9EBA2304,
    0x6BD1A506, 0x00A05F50, 0x0385CDBC, 0xD78101DA, 0x6CA266AC, 0xBB2DC749,
    0x8493CD8C, 0x336BD182, 0x3741519B, 0xB109AC94, 0x813CB177, 0x0F7C9370,
    0xCDE95015, 0xFB354461, 0x64ED82F2, 0x41CE6808, 0xC9643C37, 0xA70FA9C0,
    0xA4005729, 0x927B52D8, 0x42F6791F, 0xCAB4ADAE, 0xC5AB61D6, 0x79D452D9,
    0x0085641C, 0x157C85D0, 0x4E08F3A3, 0x06C41FC2, 0x45A39C19, 0xD20F0841,
    0x57E774B8, 0xAF5B0CC3, 0xA23864A4, 0xA1D0F7BD, 0x3349F8E4, 0x86039FE8,
    0xD953EFF2, 0x650D04E1, 0x46980CAD, 0x5299106C, 0x1ADEA7CD, 0xF04895B4,
    0x3F62C0E0, 0xF4ECF37F, 0xA352437F, 0xC34D6363, 0x0786CF50, 0x0E6C9D8A,
    0x776E37E1, 0x6BA7EEE8, 0xE9660C62, 0x116B5E0B, 0x0F6A3645, 0xBD82131B,
    0xD319AEC0, 0x553D320B, 0x47612DCF, 0x7C0A77F5, 0x381EC437, 0xA24494AE,
    0xCDC895A9, 0x586D7A91, 0xC2F49745, 0x2ACBD1F0, 0x47C1C8E1, 0x7D015BF6,
    0x7511B6A9, 0x2E89A193, 0x498D8347, 0x123D6FAA, 0x102301EB, 0x17A43C52,
    0x1355EF2D, 0xFDEE7CFC, 0x86E29EED, 0x64517F89, 0xE8A6849D, 0x2E8F9CB0,
    0xEF54F7C3, 0xAAC3A919, 0xACF748A0, 0x3B1E1B78, 0x0DF9FAEE, 0x796893BA,
    0x2070E652, 0x97A12DCC, 0x75704F28, 0x70A924FB, 0x1BFC419C, 0x52B85C1F,
    0x6211CC67, 0x1DB57FF0, 0xA1A8E901, 0x5ADA36DA, 0xB42E37D4, 0x91D6A7D1,
    0xA357F38E, 0x09E447F0, 0x25215BE0, 0x1E33C095, 0x533E80AC, 0xE8301D95,
    0x83D9BA21, 0x3B0E7D2E, 0x3A8A8D6C, 0xA7CBF6BD, 0xC4E2A6A7, 0xD50577A9,
    0xB539087D, 0x552B4F57, 0x0A8A8898, 0x7FB54B19, 0xE50EF3EF, 0xE2EFD65C,
    0x9785F572, 0xF2B0F37A, 0x3B343439, 0x212E37E8, 0xD4FC75ED, 0x9697108E,
    0x5DB69BEE, 0x41DAF445, 0x1E81A5FC, 0xE77DE273, 0x5E06513A, 0x02987CAB,
    0x6A4E55A8, 0xF39ACDD4, 0x8170CDE1, 0x7E1854C9, 0xD55DF899, 0xF1067032,
    0xCE60FAB0, 0x286D18B1, 0xB85ED6D8, 0xE3ACC5A3, 0x42CEA639, 0x1D904827,
    0xBD9CDEE5, 0x7FFBB613, 0x79963D1B, 0x6CC24920, 0xC57169FB, 0xFEB62D07,
    0xC88469F4, 0xE68DFEE4, 0x2A105536, 0x3AEFC159, 0x9DF63EE2, 0x76CC6044,
    0x226C6AB6, 0x07BDFDAB, 0x8E0D2933, 0xFE23282B,
};
// Both table indexes in HashBytes, a uint8_t and the top byte of a uint32_t, run from 0 to 255, so
// exactly 256 entries keep every lookup in range without a bounds check.
static_assert(ARRSIZE(g_hashMix) == 256, "one mixing value per byte value");

// Each byte adds one mixed term to the running hash, wrapping modulo 2^32. The result so far is
// also the whole state, so hashing a key in two calls, the second starting from the first one's
// result, equals hashing it in one. A zero count returns the starting hash and reads nothing.
uint32_t HashBytes (const void * bytes, unsigned count, uint32_t hash) {
    const uint8_t * byte = (const uint8_t *)bytes;
    for (unsigned i = 0; i < count; ++i)
        hash += g_hashMix[hash >> 24] ^ g_hashMix[byte[i]] ^ (hash >> 6);
    return hash;
}

// The bytes are cut out by shifts, so the order is the same whatever the machine's byte order:
// 0x01020304 is hashed as 04, 03, 02, 01.
uint32_t HashU32 (uint32_t key) {
    const uint8_t bytes[] = { (uint8_t)key, (uint8_t)(key >> 8), (uint8_t)(key >> 16), (uint8_t)(key >> 24) };
    return HashBytes(bytes, sizeof(bytes));
}

// A small key still goes through all eight bytes, zeros included, where HashU32 mixes four. A node
// to be found by BaseFindU64 must therefore be added with this hash, even if its key fits in 32
// bits.
uint32_t HashU64 (uint64_t key) {
    uint8_t bytes[8];
    for (unsigned i = 0; i < 8; ++i)
        bytes[i] = (uint8_t)(key >> (8 * i));
    return HashBytes(bytes, sizeof(bytes));
}

//===========================================================================
// CBaseHash
//===========================================================================
// Offsets of the two links inside the hash part.
static const unsigned s_fullLinkOffset = (unsigned)offsetof(THashLink<uint8_t>, m_fullLink);
// TLink<T> adds no data to CBaseLink, so the offsets measured on THashLink<uint8_t> hold for every
// node type.
static const unsigned s_slotLinkOffset = (unsigned)offsetof(THashLink<uint8_t>, m_slotLink);

void CBaseHash::BaseInit (unsigned hashOffset, unsigned keyOffset, EHashKey keyType) {
    ASSERT(!m_fullList.Head());
    ASSERT(!m_slotListArray.Count());
    ASSERT(!m_slotMask);
    // The offsets must be stored before SetSlotCount runs, because it builds each slot list's link
    // offset from m_hashOffset.
    m_hashOffset = hashOffset;
    m_keyOffset  = keyOffset;
    m_keyType    = keyType;
    m_fullList.SetLinkOffset(hashOffset + s_fullLinkOffset);
    if (!m_slotMask)
        SetSlotCount(HASH_SLOTS_INITIAL);
}

void CBaseHash::SetSlotCount (unsigned count) {
    // A power of two lets the mask stand in for a modulo: 16 slots give mask 15, so hash 0x2A
    // lands in slot 10.
    ASSERT(!(count & (count - 1)));
    ASSERT(count >= 2);
    if (m_slotMask && count == m_slotMask + 1)
        return;
    m_slotMask = count - 1;
    // The old lists are dropped before the array is resized: nodes point back at their list's
    // terminator, so a list that holds nodes can't be moved in memory.
    m_slotListArray.Clear();
    m_slotListArray.SetCount(count);
    for (unsigned i = 0; i < count; ++i)
        m_slotListArray[i].SetLinkOffset(m_hashOffset + s_slotLinkOffset);
    // The full list is walked in insertion order and nodes go to the tail, so each slot keeps that
    // order too and a find still returns the earliest duplicate. The stored hash is enough; no key
    // is read again.
    for (uint8_t * node = m_fullList.Head(); node; node = m_fullList.Next(node))
        m_slotListArray[StoredHash(node) & m_slotMask].LinkTail(node);
}

void CBaseHash::BaseAdd (void * node, uint32_t hash) {
    // The full list first: it asserts on a null node before anything is written.
    m_fullList.LinkTail((uint8_t *)node);
    *(uint32_t *)((uint8_t *)node + m_hashOffset) = hash;
    // The node is already in the full list with its hash stored, so this call, like the doubling
    // below, puts it in a slot as well. The LinkTail at the end then just unlinks it and puts it
    // back at the tail.
    if (!m_slotListArray.Count())
        SetSlotCount(HASH_SLOTS_INITIAL);      // cleared earlier
    unsigned slots = m_slotMask + 1;
    // The count is taken before the node joins: the fifth node for a slot doubles the table. Going
    // from 8 to 16 slots, hashes 2 and 10 shared slot 2 and now part. An add doubles at most once,
    // so nodes with equal hashes stay together however far the table grows. With a cap of 1024,
    // 512 slots may still double and 1024 may not.
    if (2 * slots <= m_maxSlots && m_slotListArray[hash & m_slotMask].Count() >= HASH_SLOT_SPLIT)
        SetSlotCount(2 * slots);
    m_slotListArray[hash & m_slotMask].LinkTail((uint8_t *)node);
}

// Needs no slot lookup, since both links unlink themselves from their neighbours. The slot count
// never shrinks here, and a node whose links are already lone is left as it is.
void CBaseHash::BaseRemove (void * node) {
    ASSERT(node);
    uint8_t * part = (uint8_t *)node + m_hashOffset;
    ((CBaseLink *)(part + s_fullLinkOffset))->Unlink();
    ((CBaseLink *)(part + s_slotLinkOffset))->Unlink();
}

// The hash comes separately from the key so that FindU32Direct can pass the key itself as the
// hash. It must be made the same way as the one given to Add, or the node is missed.
uint8_t * CBaseHash::BaseFindU32 (uint32_t key, uint32_t hash) const {
    ASSERT(m_keyType == HASH_KEY_U32);
    const TList<uint8_t> & slot = Slot(hash);
    for (uint8_t * node = slot.Head(); node; node = slot.Next(node)) {
        if (StoredHash(node) == hash && *(const uint32_t *)(node + m_keyOffset) == key)
            return node;
    }
    return nullptr;
}

uint8_t * CBaseHash::BaseFindU64 (uint64_t key) const {
    ASSERT(m_keyType == HASH_KEY_U64);
    uint32_t hash = HashU64(key);
    const TList<uint8_t> & slot = Slot(hash);
    for (uint8_t * node = slot.Head(); node; node = slot.Next(node)) {
        uint64_t nodeKey;
        // Copying the key out places no alignment demand on where it lies in the node.
        memcpy(&nodeKey, node + m_keyOffset, sizeof(nodeKey));
        if (StoredHash(node) == hash && nodeKey == key)
            return node;
    }
    return nullptr;
}

uint8_t * CBaseHash::BaseFindStrI (const wchar_t name[]) const {
    ASSERT(m_keyType == HASH_KEY_NAME);
    uint32_t hash = StrHashI(name);
    const TList<uint8_t> & slot = Slot(hash);
    for (uint8_t * node = slot.Head(); node; node = slot.Next(node)) {
        // The node holds a pointer to its name, not the text, so the name must stay valid while
        // the node is in the table. Changing its letters would leave the stored hash stale.
        const wchar_t * nodeName = *(const wchar_t * const *)(node + m_keyOffset);
        // Comparing the stored hash first spares a string comparison for nodes that merely share
        // the slot.
        if (StoredHash(node) == hash && !StrCmpI(name, nodeName))
            return node;
    }
    return nullptr;
}

void CBaseHash::Clear () {
    m_slotListArray.Clear();                   // each slot list unlinks its nodes
    // Without this reset, a later SetSlotCount with the old count would take the early return and
    // leave the table with no slots. The offsets are kept, so BaseAdd can fill the table again
    // without another Init.
    m_slotMask = 0;
    m_fullList.UnlinkAll();
}
