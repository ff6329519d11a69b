// The character summary's least form (see uichsummary.h).
#include "vd/ui/uichsummary.h"
#include <cstring>
#include "base/rtl/err.h"
#include "vd/net/cli/netcli.h"

namespace {

const unsigned HEADER_BYTES = 32;
const unsigned PART_BYTES   = 4;
static_assert(HEADER_BYTES + UI_CH_SUMMARY_PARTS * PART_BYTES == UI_CH_SUMMARY_BYTES, "summary layout drifted");

// Goes through memcpy, so the address needs no alignment. The value takes the machine's own byte
// order, which gives the layout's little-endian fields on a little-endian machine.
uint32_t ReadU32 (const uint8_t * at) {
    uint32_t value;
    memcpy(&value, at, sizeof(value));
    return value;
}

void WriteU32 (uint8_t * at, uint32_t value) {
    memcpy(at, &value, sizeof(value));
}

} // namespace

void UiChSummaryInit (UiChSummary * summary) {
    ASSERT(summary);
    memset(summary, 0, sizeof(*summary));
}

bool UiChSummaryRead (UiChSummary * summary, uint32_t kind, const NetCliCharacterInfo * character) {
    (void)kind;
    // Cleared before the first check, so each failing return below leaves an empty summary and not
    // the caller's old values.
    UiChSummaryInit(summary);
    if (!character)
        return false;
    const unsigned bytes = character->summaryBytes;
    const uint8_t * data = character->summary;
    // The order matters: the size is checked before data[30] is read, and the part count before it
    // is used to index parts. A count of 3 needs 32 + 3 * 4 = 44 bytes; a record of 43 is refused,
    // while bytes left over after the last part are accepted.
    if (bytes < HEADER_BYTES || bytes > sizeof(character->summary) || data[30] > UI_CH_SUMMARY_PARTS
        || HEADER_BYTES + data[30] * PART_BYTES > bytes)
        return false;
    summary->appearance = ReadU32(data);
    summary->mapId      = ReadU32(data + 4);
    for (unsigned i = 0; i < 4; ++i)
        summary->guildHall[i] = ReadU32(data + 8 + i * 4);
    summary->value      = ReadU32(data + 24);
    summary->chapter    = data[28];
    summary->flags      = data[29];
    summary->partCount  = data[30];
    for (unsigned i = 0; i < summary->partCount; ++i) {
        const uint8_t * part = data + HEADER_BYTES + i * PART_BYTES;
        // Low byte first: bytes 0x34, 0x12 give id 0x1234. UiChSummaryWrite splits the id the same
        // way.
        summary->parts[i].compositeId = (uint32_t)part[0] | (uint32_t)part[1] << 8;
        summary->parts[i].color       = part[2];
        summary->parts[i].extra       = part[3];
    }
    return true;
}

bool UiChSummaryPartFits (uint32_t compositeId, uint32_t color, uint32_t extra) {
    return compositeId <= 0xFFFF && color <= 0xFF && extra <= 0xFF;
}

unsigned UiChSummaryWrite (const UiChSummary & summary, uint8_t out[UI_CH_SUMMARY_BYTES]) {
    ASSERT(out);
    ASSERT(summary.partCount <= UI_CH_SUMMARY_PARTS);
    ASSERT(summary.chapter <= 0xFF && summary.flags <= 0xFF);
    // Clears byte 31 and the unused part slots, so the whole buffer is defined even where the
    // returned count is shorter.
    memset(out, 0, UI_CH_SUMMARY_BYTES);
    WriteU32(out, summary.appearance);
    WriteU32(out + 4, summary.mapId);
    for (unsigned i = 0; i < 4; ++i)
        WriteU32(out + 8 + i * 4, summary.guildHall[i]);
    WriteU32(out + 24, summary.value);
    out[28] = (uint8_t)summary.chapter;
    out[29] = (uint8_t)summary.flags;
    out[30] = (uint8_t)summary.partCount;
    for (unsigned i = 0; i < summary.partCount; ++i) {
        const UiChSummaryPart & part = summary.parts[i];
        ASSERT(UiChSummaryPartFits(part.compositeId, part.color, part.extra));
        uint8_t * at = out + HEADER_BYTES + i * PART_BYTES;
        at[0] = (uint8_t)part.compositeId;
        at[1] = (uint8_t)(part.compositeId >> 8);
        at[2] = (uint8_t)part.color;
        at[3] = (uint8_t)part.extra;
    }
    // Two parts give 32 + 2 * 4 = 40.
    return HEADER_BYTES + summary.partCount * PART_BYTES;
}
