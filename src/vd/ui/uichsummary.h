// The character summary: what the login server keeps of a character for the character
// list (its look, equipment and where it is), read from a character record and written
// when the character is played.
//
// Least form: the summary's bytes are this client's own little-endian layout (64 bytes
// at most): u32 appearance, u32 map, 16-byte guild-hall key, u32 value, u8 chapter,
// u8 flags, u8 part count (at most 8), u8 0, then per part {u16 composite id, u8 colour,
// u8 extra}. The character list screens replace it with the game's layout.
#pragma once
#include <cstdint>

struct NetCliCharacterInfo;

const unsigned UI_CH_SUMMARY_PARTS = 8;
const unsigned UI_CH_SUMMARY_BYTES = 64;
const uint32_t UI_CH_SUMMARY_FLAG_AWAY = 0x1;    // played from outside a game map

struct UiChSummaryPart {
    uint32_t compositeId;
    uint32_t color;
    uint32_t extra;
};
struct UiChSummary {
    uint32_t        appearance;
    uint32_t        chapter;
    uint32_t        mapId;
    uint32_t        guildHall[4];       // all zero: none
    uint32_t        value;
    uint32_t        partCount;
    UiChSummaryPart parts[UI_CH_SUMMARY_PARTS];
    uint32_t        flags;
};

void UiChSummaryInit (UiChSummary * summary);
// Fills the summary from a character record's summary bytes; false (the summary empty)
// when there is no record or its bytes are no summary.
bool UiChSummaryRead (UiChSummary * summary, uint32_t kind, const NetCliCharacterInfo * character);
// The summary's bytes; their count. Asserts that the summary fits (ids below 0x10000,
// colours and extras below 0x100, at most 8 parts).
unsigned UiChSummaryWrite (const UiChSummary & summary, uint8_t out[UI_CH_SUMMARY_BYTES]);
// Whether a part fits the written form.
bool UiChSummaryPartFits (uint32_t compositeId, uint32_t color, uint32_t extra);
