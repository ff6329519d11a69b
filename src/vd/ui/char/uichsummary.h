// The character summary: what the login server keeps of each character for the character
// list (its look, chapter, level and professions, the equipment drawn on its model with
// the dyes, and where it last was), unpacked from the stored bytes, refreshed from the
// played character and packed back (the byte form is the mission client's, missioncli.h).
//
// Unpack never fails hard: unreadable bytes give false and the reset values, and the
// caller shows the character without details. Game thread only.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"

const uint32_t CHAR_SUMMARY_LOCATION_NONE = 0x6E657762;    // "bwen" in memory order
const unsigned CHAR_SUMMARY_ITEMS = 5;

struct CCharSummaryItem {
    uint32_t compositeId;       // never 0 in a valid entry
    uint32_t color;             // the dye
    uint32_t dyeExtra;          // 0 none
};

class CCharSummary {
public:
    CCharSummary () { Init(); }

    // Chapter 1, location code CHAR_SUMMARY_LOCATION_NONE, everything else zero, no items.
    void Init ();
    // true when read. 8 bytes: the appearance alone (the location reset, the rest kept);
    // the single byte 0: no summary (appearance 0, the location reset); anything else
    // through the mission client, which reports in stale (may be null) whether the bytes
    // were of the oldest version. Unreadable bytes reset appearance, chapter, level, the
    // location and the secondary profession and give false.
    bool Unpack (unsigned byteCount, const uint8_t bytes[], uint32_t * stale);
    // Refreshes the record from the played character; true when anything changed. With
    // recordLocation the map, location code and guild key are kept too, unless the map's
    // row says it is not recorded. visFlag is stored but never counts as a change; a PvP
    // character's chapter 1 is stored as 0. Asserts itemCount <= 5.
    bool Update (uint32_t isPvp, uint32_t recordLocation, uint32_t mapId, uint32_t locationCode,
             const uint32_t guildKey[4], uint32_t appearance, uint32_t chapter, unsigned itemCount,
             const uint32_t compositeIds[], const uint32_t dyes[], const uint8_t dyeExtras[], uint32_t profSecondary,
             uint32_t level, uint32_t visFlag);
    // Appends the record's bytes (the current version) to bytes.
    void Pack (TArray<uint8_t> * bytes) const;
    // The item's values; past the count false and zeros. Asserts "compositeId" and "color".
    bool GetItem (unsigned index, uint32_t * compositeId, uint32_t * color, uint32_t * dyeExtra) const;
    uint32_t GetPrimaryProfession () const;
    bool HasGuildKey () const;

    uint32_t m_appearance;
    uint32_t m_chapter;
    uint32_t m_guildKey[4];
    TArray<CCharSummaryItem> m_items { ITEM_GROWTH };
    uint32_t m_level;
    uint32_t m_mapId;
    uint32_t m_locationCode;
    uint32_t m_isPvp;
    uint32_t m_profSecondary;
    uint32_t m_visFlag;

private:
    static const unsigned ITEM_GROWTH = 21;
    void ResetLocation ();
};
