// Character summaries of the mission client (see missioncli.h).
#include "vd/mission/missioncli.h"
#include <cstring>
#include "base/rtl/err.h"

namespace {

//===========================================================================
// Summary layout
//===========================================================================
const unsigned HEADER_BYTES   = 37;         // versions 4 to 6; version 3 needs as many
const unsigned AT_MAP         = 2;
const unsigned AT_LOCATION    = 4;
const unsigned AT_APPEARANCE  = 8;
const unsigned AT_GUILD       = 12;
const unsigned AT_BITS        = 28;
const unsigned AT_COUNT       = 32;
const unsigned V3_AT_GUILD    = 16;         // the word at 12 goes
const unsigned V3_AT_ITEMS    = 33;
const unsigned OLD_ITEM_BYTES = 4;          // versions 3 to 5: no dye extra
const unsigned ITEM_BYTES     = 5;
const unsigned MAX_BYTES      = HEADER_BYTES + MISSION_SUMMARY_ITEMS * ITEM_BYTES;
const uint32_t PROFESSION_SHIFT = 20;       // the appearance word's primary profession
const uint32_t VIS_FLAG_BIT   = 1u << 14;

struct BitField {
    unsigned shift, width;
};
const BitField BITS_CHAPTER    = { 0, 4 };
const BitField BITS_LEVEL      = { 4, 5 };
const BitField BITS_PVP        = { 9, 1 };
const BitField BITS_SECONDARY  = { 10, 4 };
const BitField BITS_VIS_FLAG   = { 14, 1 };

uint32_t Get (uint32_t word, BitField field) {
    return word >> field.shift & ((1u << field.width) - 1);
}

uint32_t Put (uint32_t value, BitField field) {
    return (value & ((1u << field.width) - 1)) << field.shift;
}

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
    return count >= HEADER_BYTES && record[AT_COUNT] <= MISSION_SUMMARY_ITEMS
        && count >= HEADER_BYTES + record[AT_COUNT] * OLD_ITEM_BYTES;
}

// Version 3 -> 4: the word at 12 is dropped, the chapter guessed from the profession.
bool UpgradeFrom3 (const uint8_t * record, unsigned count, uint8_t out[MAX_BYTES], unsigned * outCount) {
    if (count < HEADER_BYTES)
        return false;
    const unsigned n = record[AT_COUNT];
    if (n > MISSION_SUMMARY_ITEMS || count < V3_AT_ITEMS + n * OLD_ITEM_BYTES)
        return false;
    memset(out, 0, MAX_BYTES);
    WriteU16(out, 4);
    memcpy(out + AT_MAP, record + AT_MAP, AT_GUILD - AT_MAP);           // map, location, appearance
    memcpy(out + AT_GUILD, record + V3_AT_GUILD, AT_BITS - AT_GUILD);
    const uint32_t profession = ReadU32(record + AT_APPEARANCE) >> PROFESSION_SHIFT & 0xF;
    WriteU32(out + AT_BITS, profession == 7 || profession == 8 ? 2 : 1);
    out[AT_COUNT] = (uint8_t)n;
    memcpy(out + HEADER_BYTES, record + V3_AT_ITEMS, n * OLD_ITEM_BYTES);
    *outCount = HEADER_BYTES + n * OLD_ITEM_BYTES;
    return true;
}

// Version 4 -> 5: the visibility flag, which version 4 did not keep, is set.
bool UpgradeFrom4 (const uint8_t * record, unsigned count, uint8_t out[MAX_BYTES], unsigned * outCount) {
    if (!HoldsOldItems(record, count))
        return false;
    *outCount = HEADER_BYTES + record[AT_COUNT] * OLD_ITEM_BYTES;
    memmove(out, record, *outCount);
    WriteU16(out, 5);
    WriteU32(out + AT_BITS, ReadU32(out + AT_BITS) | VIS_FLAG_BIT);
    return true;
}

// Version 5 -> 6: each item gains a dye extra byte of 0.
bool UpgradeFrom5 (const uint8_t * record, unsigned count, uint8_t out[MAX_BYTES], unsigned * outCount) {
    if (!HoldsOldItems(record, count))
        return false;
    const unsigned n = record[AT_COUNT];
    uint8_t items[MISSION_SUMMARY_ITEMS * OLD_ITEM_BYTES];
    memcpy(items, record + HEADER_BYTES, n * OLD_ITEM_BYTES);
    memmove(out, record, HEADER_BYTES);
    WriteU16(out, 6);
    for (unsigned i = 0; i < n; ++i) {
        memcpy(out + HEADER_BYTES + i * ITEM_BYTES, items + i * OLD_ITEM_BYTES, OLD_ITEM_BYTES);
        out[HEADER_BYTES + i * ITEM_BYTES + OLD_ITEM_BYTES] = 0;
    }
    *outCount = HEADER_BYTES + n * ITEM_BYTES;
    return true;
}

} // namespace

void MissionCliPackCharSummary (const MissionCliSummaryForm & form, TArray<uint8_t> * bytes) {
    ASSERT(bytes);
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
    bytes->AddRange(record, HEADER_BYTES + form.itemCount * ITEM_BYTES);
}

bool MissionCliUnpackCharSummary (unsigned byteCount, const uint8_t bytes[], MissionCliSummaryForm * form,
    uint32_t * stale) {
    ASSERT(form);
    *form = MissionCliSummaryForm {};
    if (stale)
        *stale = 0;
    if (byteCount < 2 || !bytes)
        return false;
    unsigned version = ReadU16(bytes);
    if (version < 3 || version > MISSION_SUMMARY_VERSION)
        return false;

    // Each step reads the previous one's record; the upgraded copy lives in step.
    uint8_t step[MAX_BYTES];
    const uint8_t * record = bytes;
    unsigned count = byteCount;
    const bool fromOldest = version == 3;
    if (version == 3 && !UpgradeFrom3(record, count, step, &count))
        return false;
    if (version <= 4 && !UpgradeFrom4(version == 3 ? step : record, count, step, &count))
        return false;
    if (version <= 5 && !UpgradeFrom5(version <= 4 ? step : record, count, step, &count))
        return false;
    if (version < MISSION_SUMMARY_VERSION) {
        record = step;
        version = MISSION_SUMMARY_VERSION;
    }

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
    if (stale)
        *stale = fromOldest ? 1 : 0;
    return true;
}
