// Character summaries of the mission client (see missioncli.h).
#include "vd/mission/missioncli.h"
#include <cstring>
#include "base/rtl/array.h"
#include "base/rtl/blob.h"
#include "base/rtl/err.h"

namespace {

//===========================================================================
// Summary layout
//===========================================================================
const unsigned HEADER_BYTES   = 37;         // versions 4 to 6; version 3 needs as many
// Byte offsets within a version 6 record, whose version number is at 0. The guild key fills 12 to
// 27 and the items start at 37; bytes 33 to 36 count as header, but no field here uses them.
const unsigned AT_MAP         = 2;
const unsigned AT_LOCATION    = 4;
const unsigned AT_APPEARANCE  = 8;
const unsigned AT_GUILD       = 12;
const unsigned AT_BITS        = 28;
const unsigned AT_COUNT       = 32;
// Version 3 has no bits word: its guild key fills 16 to 31, right up to the count at 32, and the
// items follow at once.
const unsigned V3_AT_GUILD    = 16;         // the word at 12 goes
const unsigned V3_AT_ITEMS    = 33;
const unsigned OLD_ITEM_BYTES = 4;          // versions 3 to 5: no dye extra
const unsigned ITEM_BYTES     = 5;
const unsigned MAX_BYTES      = HEADER_BYTES + MISSION_SUMMARY_ITEMS * ITEM_BYTES;
const uint32_t PROFESSION_SHIFT = 20;       // the appearance word's primary profession
// Must stay the same bit as BITS_VIS_FLAG, because UpgradeFrom4 sets it straight in the word
// without Put.
const uint32_t VIS_FLAG_BIT   = 1u << 14;

struct BitField {
    unsigned shift, width;
};
// The fields lie side by side in the word at 28 and must not overlap. Chapter 2, level 20,
// secondary 3 and the flag give 2 + 320 + 3072 + 16384 = 0x4D42.
const BitField BITS_CHAPTER    = { 0, 4 };
const BitField BITS_LEVEL      = { 4, 5 };
const BitField BITS_PVP        = { 9, 1 };
const BitField BITS_SECONDARY  = { 10, 4 };
const BitField BITS_VIS_FLAG   = { 14, 1 };

// The shift binds tighter than the mask, so the field moves down to bit 0 first: the level in
// 0x4D42 is 0x4D4 & 31 = 20.
uint32_t Get (uint32_t word, BitField field) {
    return word >> field.shift & ((1u << field.width) - 1);
}

// Masking before the shift keeps a value that is too large out of the neighbouring fields, but
// cuts it: a level of 33 is stored as 1.
uint32_t Put (uint32_t value, BitField field) {
    return (value & ((1u << field.width) - 1)) << field.shift;
}

// Works byte by byte, low byte first, so records need no alignment and the host's byte order does
// not matter: 34 12 reads as 0x1234.
uint32_t ReadU16 (const uint8_t * at) {
    return (uint32_t)at[0] | (uint32_t)at[1] << 8;
}

uint32_t ReadU32 (const uint8_t * at) {
    return ReadU16(at) | ReadU16(at + 2) << 16;
}

void WriteU16 (uint8_t * at, uint32_t value) {
    at[0] = (uint8_t)value;
    at[1] = (uint8_t)(value >> 8);
}

void WriteU32 (uint8_t * at, uint32_t value) {
    WriteU16(at, value);
    WriteU16(at + 2, value >> 16);
}

// A record of version 4 or 5 holds its header and n <= 5 items of four bytes.
bool HoldsOldItems (const uint8_t * record, unsigned count) {
    // The size test on the left must come first, as it guards the read of the count byte. Five
    // items need 37 + 20 = 57 bytes; extra bytes are accepted.
    return count >= HEADER_BYTES && record[AT_COUNT] <= MISSION_SUMMARY_ITEMS
        && count >= HEADER_BYTES + record[AT_COUNT] * OLD_ITEM_BYTES;
}

// The upgrade steps (BlobUpgrade): each checks the record it reads holds its items.
// user: the converted flag.

// Version 3 -> 4: the word at 12 is dropped, the chapter guessed from the profession.
int UpgradeFrom3 (unsigned count, const void * data, void * user, TArray<uint8_t> * out) {
    const uint8_t * record = (const uint8_t *)data;
    if (count < HEADER_BYTES)
        return 0;
    const unsigned n = record[AT_COUNT];
    if (n > MISSION_SUMMARY_ITEMS || count < V3_AT_ITEMS + n * OLD_ITEM_BYTES)
        return 0;
    uint8_t * step = out->AddCount(HEADER_BYTES + n * OLD_ITEM_BYTES);
    // Leaves level, PvP and secondary profession at 0, as well as header bytes 33 to 36, which no
    // later line of this step writes.
    memset(step, 0, HEADER_BYTES);
    WriteU16(step, 4);
    memcpy(step + AT_MAP, record + AT_MAP, AT_GUILD - AT_MAP);          // map, location, appearance
    memcpy(step + AT_GUILD, record + V3_AT_GUILD, AT_BITS - AT_GUILD);
    const uint32_t profession = ReadU32(record + AT_APPEARANCE) >> PROFESSION_SHIFT & 0xF;
    // Bits 20 to 23 of the appearance decide: 0x00700000 gives profession 7 and so chapter 2. The
    // visibility flag stays clear here and is set by the step from version 4.
    WriteU32(step + AT_BITS, profession == 7 || profession == 8 ? 2 : 1);
    step[AT_COUNT] = (uint8_t)n;
    memcpy(step + HEADER_BYTES, record + V3_AT_ITEMS, n * OLD_ITEM_BYTES);
    *(uint32_t *)user = 1;
    return 1;
}

// Version 4 -> 5: the visibility flag, which version 4 did not keep, is set.
int UpgradeFrom4 (unsigned count, const void * data, void *, TArray<uint8_t> * out) {
    const uint8_t * record = (const uint8_t *)data;
    if (!HoldsOldItems(record, count))
        return 0;
    const unsigned bytes = HEADER_BYTES + record[AT_COUNT] * OLD_ITEM_BYTES;
    uint8_t * step = out->AddCount(bytes);
    // Copies just the bytes the item count calls for, so anything trailing the record is left
    // behind.
    memcpy(step, record, bytes);
    WriteU16(step, 5);
    WriteU32(step + AT_BITS, ReadU32(step + AT_BITS) | VIS_FLAG_BIT);
    return 1;
}

// Version 5 -> 6: each item gains a dye extra byte of 0.
int UpgradeFrom5 (unsigned count, const void * data, void *, TArray<uint8_t> * out) {
    const uint8_t * record = (const uint8_t *)data;
    if (!HoldsOldItems(record, count))
        return 0;
    const unsigned n = record[AT_COUNT];
    uint8_t * step = out->AddCount(HEADER_BYTES + n * ITEM_BYTES);
    memcpy(step, record, HEADER_BYTES);
    WriteU16(step, 6);
    for (unsigned i = 0; i < n; ++i) {
        // Items move apart as they grow: item 1 goes from offset 41 to 42, and its new byte lands
        // at 46.
        memcpy(step + HEADER_BYTES + i * ITEM_BYTES, record + HEADER_BYTES + i * OLD_ITEM_BYTES, OLD_ITEM_BYTES);
        step[HEADER_BYTES + i * ITEM_BYTES + OLD_ITEM_BYTES] = 0;
    }
    return 1;
}

// By the version each step reads; versions 0-2 have none.
const BlobUpgradeProc s_upgrades[MISSION_SUMMARY_VERSION] = {
    nullptr, nullptr, nullptr, UpgradeFrom3, UpgradeFrom4, UpgradeFrom5,
};

} // namespace

// Appends one version 6 record to whatever the array already holds. It is built in a zeroed local
// buffer, so the unused header bytes are written as 0.
void MissionCliCharSummaryPack (const MissionCliSummaryForm & form, TArray<uint8_t> * bytes) {
    ASSERT(bytes);
    // The buffer has room for exactly this many items; a larger count would make the loop below
    // write past its end.
    ASSERT(form.itemCount <= MISSION_SUMMARY_ITEMS);
    uint8_t record[MAX_BYTES] = {};
    WriteU16(record, MISSION_SUMMARY_VERSION);
    WriteU16(record + AT_MAP, form.mapId);
    WriteU32(record + AT_LOCATION, form.locationCode);
    WriteU32(record + AT_APPEARANCE, form.appearance);
    for (unsigned i = 0; i < 4; ++i)
        WriteU32(record + AT_GUILD + 4 * i, form.guildKey[i]);
    WriteU32(record + AT_BITS, Put(form.chapter, BITS_CHAPTER) | Put(form.level, BITS_LEVEL)
        | Put(form.isPvp, BITS_PVP) | Put(form.profSecondary, BITS_SECONDARY) | Put(form.visFlag, BITS_VIS_FLAG));
    record[AT_COUNT] = (uint8_t)form.itemCount;
    for (unsigned i = 0; i < form.itemCount; ++i) {
        uint8_t * item = record + HEADER_BYTES + i * ITEM_BYTES;
        WriteU16(item, form.compositeIds[i]);
        WriteU16(item + 2, form.dyes[i]);
        item[4] = (uint8_t)form.dyeExtras[i];
    }
    // The length depends on the item count: two items give 37 + 10 = 47 bytes.
    bytes->AddRange(record, HEADER_BYTES + form.itemCount * ITEM_BYTES);
}

bool MissionCliCharSummaryUnpack (unsigned byteCount, const uint8_t bytes[], MissionCliSummaryForm * form,
    uint32_t * converted) {
    // The outputs are reset before the first test and filled after the last one, so a failed call
    // leaves an empty form and a converted flag of 0.
    ASSERT(form);
    *form = MissionCliSummaryForm {};
    if (converted)
        *converted = 0;
    if (byteCount < 2 || !bytes)
        return false;
    const unsigned version = ReadU16(bytes);
    if (version > MISSION_SUMMARY_VERSION)
        return false;

    const uint8_t * record = bytes;
    unsigned count = byteCount;
    // Kept apart from the caller's flag, so a version 3 step that succeeds before a later one
    // fails is not reported. The steps from 4 and 5 do not touch it.
    uint32_t wasConverted = 0;
    TArray<uint8_t> upgraded;
    if (version < MISSION_SUMMARY_VERSION) {
        if (BlobUpgrade(byteCount, bytes, version, MISSION_SUMMARY_VERSION, s_upgrades, &wasConverted, &upgraded)
            != MISSION_SUMMARY_VERSION)
            return false;
        // From here record points into the local array, which must therefore outlive the last read
        // below.
        record = upgraded.Ptr();
        count = upgraded.Count();
    }

    // Checks a record that arrived as version 6 and one that was upgraded alike, before the count
    // byte and the items are read.
    if (count < HEADER_BYTES)
        return false;
    const unsigned n = record[AT_COUNT];
    if (n > MISSION_SUMMARY_ITEMS || count < HEADER_BYTES + n * ITEM_BYTES)
        return false;
    form->appearance = ReadU32(record + AT_APPEARANCE);
    for (unsigned i = 0; i < 4; ++i)
        form->guildKey[i] = ReadU32(record + AT_GUILD + 4 * i);
    const uint32_t bits = ReadU32(record + AT_BITS);
    form->chapter       = Get(bits, BITS_CHAPTER);
    form->level         = Get(bits, BITS_LEVEL);
    form->isPvp         = Get(bits, BITS_PVP);
    form->profSecondary = Get(bits, BITS_SECONDARY);
    form->visFlag       = Get(bits, BITS_VIS_FLAG);
    form->mapId         = ReadU16(record + AT_MAP);
    form->locationCode  = ReadU32(record + AT_LOCATION);
    form->itemCount     = n;
    for (unsigned i = 0; i < n; ++i) {
        const uint8_t * item = record + HEADER_BYTES + i * ITEM_BYTES;
        form->compositeIds[i] = ReadU16(item);
        form->dyes[i]         = ReadU16(item + 2);
        form->dyeExtras[i]    = item[4];
    }
    if (converted)
        *converted = wasConverted;
    return true;
}
