// The character summary (see uichsummary.h).
#include "vd/ui/char/uichsummary.h"
#include "base/rtl/err.h"
#include "vd/char/charcli.h"
#include "vd/const/constmission.h"
#include "vd/mission/missioncli.h"

namespace {

// Unpack picks this form by length alone. Only the first four of the eight bytes are read, as the
// appearance; the other four are ignored.
const unsigned APPEARANCE_ONLY_BYTES = 8;
const uint32_t MAP_FLAG_NOT_RECORDED = 0x400;

// Built byte by byte, lowest first, so the source needs no alignment and the host's byte order
// does not matter: bytes 01 02 00 00 give 0x201. The casts come before the shifts so that a high
// byte is not shifted into an int's sign bit.
uint32_t ReadU32 (const uint8_t * at) {
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

} // namespace

// The guild key counts as part of the location: it is cleared with the map here, and Update stores
// the two together.
void CCharSummary::ResetLocation () {
    m_mapId = 0;
    m_locationCode = CHAR_SUMMARY_LOCATION_NONE;
    for (uint32_t & word : m_guildKey)
        word = 0;
}

void CCharSummary::Init () {
    m_appearance = 0;
    m_chapter = 1;
    m_items.SetCount(0);
    m_level = 0;
    m_isPvp = 0;
    m_profSecondary = 0;
    m_visFlag = 0;
    ResetLocation();
}

bool CCharSummary::Unpack (unsigned byteCount, const uint8_t bytes[], uint32_t * stale) {
    if (stale)
        *stale = 0;
    // The two short forms are recognised before the mission client sees the bytes. Null bytes
    // match neither and go on to it with their count.
    if (byteCount == APPEARANCE_ONLY_BYTES && bytes) {
        m_appearance = ReadU32(bytes);
        ResetLocation();
        return true;
    }
    if (byteCount == 1 && bytes && bytes[0] == 0) {
        m_appearance = 0;
        ResetLocation();
        return true;
    }
    MissionCliSummaryForm form;
    // On failure the items, m_isPvp and m_visFlag keep what they held before, so a caller that
    // reuses a record has to go by the return value.
    if (!MissionCliCharSummaryUnpack(byteCount, bytes, &form, stale)) {
        m_appearance = 0;
        m_chapter = 1;
        m_level = 0;
        m_profSecondary = 0;
        ResetLocation();
        return false;
    }
    m_appearance = form.appearance;
    m_chapter = form.chapter;
    for (unsigned i = 0; i < 4; ++i)
        m_guildKey[i] = form.guildKey[i];
    // The count is set before the loop so that each index written below exists.
    m_items.SetCount(form.itemCount);
    for (unsigned i = 0; i < form.itemCount; ++i)
        m_items[i] = { form.compositeIds[i], form.dyes[i], form.dyeExtras[i] };
    m_level = form.level;
    m_mapId = form.mapId;
    m_locationCode = form.locationCode;
    m_isPvp = form.isPvp;
    m_profSecondary = form.profSecondary;
    m_visFlag = form.visFlag;
    return true;
}

// Works in two passes: compare everything first, then write. Nothing is touched when the
// comparison finds no difference.
bool CCharSummary::Update (uint32_t isPvp, uint32_t recordLocation, uint32_t mapId, uint32_t locationCode,
    const uint32_t guildKey[4], uint32_t appearance, uint32_t chapter, unsigned itemCount,
    const uint32_t compositeIds[], const uint32_t dyes[], const uint8_t dyeExtras[], uint32_t profSecondary,
    uint32_t level, uint32_t visFlag) {
    ASSERT(itemCount <= CHAR_SUMMARY_ITEMS);
    ASSERT(!itemCount || (compositeIds && dyes && dyeExtras));
    ASSERT(!recordLocation || guildKey);
    bool same = isPvp == m_isPvp && appearance == m_appearance && level == m_level && chapter == m_chapter
        && profSecondary == m_profSecondary;
    // The location is compared only when the caller wants it recorded; otherwise a move to another
    // map alone is no change.
    if (same && recordLocation) {
        for (unsigned i = 0; i < 4; ++i)
            same = same && guildKey[i] == m_guildKey[i];
        same = same && mapId == m_mapId && locationCode == m_locationCode;
    }
    // Equal counts are required before the loop, which keeps m_items[i] in range. Items are
    // compared by position, so the same items in another order count as a change.
    same = same && itemCount == m_items.Count();
    for (unsigned i = 0; same && i < itemCount; ++i) {
        const CCharSummaryItem & item = m_items[i];
        same = compositeIds[i] == item.compositeId && dyes[i] == item.color && dyeExtras[i] == item.dyeExtra;
    }
    if (same)
        return false;

    // The range test comes first so that the mission table is never asked for an id of MISSIONS or
    // more; such a map is recorded. On a flagged map the earlier map, location code and guild key
    // stay.
    if (recordLocation && (mapId >= MISSIONS || !(ConstMissionGetClientData(mapId).flags & MAP_FLAG_NOT_RECORDED))) {
        for (unsigned i = 0; i < 4; ++i)
            m_guildKey[i] = guildKey[i];
        m_mapId = mapId;
        m_locationCode = locationCode;
    }
    m_appearance = appearance;
    m_level = level;
    m_profSecondary = profSecondary;
    // With isPvp set, chapter 1 becomes 0 and chapter 2 stays 2; without it, 1 stays 1.
    m_chapter = isPvp && chapter == 1 ? 0 : chapter;
    m_isPvp = isPvp;
    m_visFlag = visFlag;
    m_items.SetCount(itemCount);
    for (unsigned i = 0; i < itemCount; ++i)
        m_items[i] = { compositeIds[i], dyes[i], dyeExtras[i] };
    return true;
}

void CCharSummary::Pack (TArray<uint8_t> * bytes) const {
    // Zeroed first, so item places past itemCount reach the packer as zeros and not as stack
    // leftovers.
    MissionCliSummaryForm form = {};
    form.appearance = m_appearance;
    form.chapter = m_chapter;
    for (unsigned i = 0; i < 4; ++i)
        form.guildKey[i] = m_guildKey[i];
    form.itemCount = m_items.Count();
    for (unsigned i = 0; i < form.itemCount; ++i) {
        form.compositeIds[i] = m_items[i].compositeId;
        form.dyes[i] = m_items[i].color;
        form.dyeExtras[i] = m_items[i].dyeExtra;
    }
    form.level = m_level;
    form.mapId = m_mapId;
    form.locationCode = m_locationCode;
    form.isPvp = m_isPvp;
    form.profSecondary = m_profSecondary;
    form.visFlag = m_visFlag;
    MissionCliCharSummaryPack(form, bytes);
}

bool CCharSummary::GetItem (unsigned index, uint32_t * compositeId, uint32_t * color, uint32_t * dyeExtra) const {
    ASSERT(compositeId);
    ASSERT(color);
    // Decided once and used for each output. With two items held, index 2 gives false and zeros.
    const bool valid = index < m_items.Count();
    *compositeId = valid ? m_items[index].compositeId : 0;
    *color = valid ? m_items[index].color : 0;
    if (dyeExtra)
        *dyeExtra = valid ? m_items[index].dyeExtra : 0;
    return valid;
}

// Not stored on its own: it is decoded from the appearance, so it follows each change of
// m_appearance, unlike the secondary profession, which has its own field.
uint32_t CCharSummary::GetPrimaryProfession () const {
    return CharCliAppearanceDecode(CHAR_APPEARANCE_PROFESSION, m_appearance);
}

// One nonzero word of the four is enough. After ResetLocation this gives false.
bool CCharSummary::HasGuildKey () const {
    return (m_guildKey[0] | m_guildKey[1] | m_guildKey[2] | m_guildKey[3]) != 0;
}
