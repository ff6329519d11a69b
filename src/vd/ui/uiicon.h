// Icon textures of items, PvP items, PvP unlocks and skills in four small caches with
// least-recently-used eviction; the 56 x 56 image lists the interface shows icons in;
// and skill slot images: the skill's icon with the frame and state overlays.
//
// A cache holds one texture reference per key and hands out duplicates, so an evicted
// icon stays alive while a caller holds it. Ids from servers that lie outside their
// tables (an unknown item, a PvP index or unlock past its table, a skill id past the
// skill table) give the placeholder icon and a log line.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "engine/frame/frameimagelist.h"
#include "vd/ui/uimsg.h"

const unsigned UI_ICON_SIZE            = 56;
const uint32_t UI_ICON_PVP_KEY_STRIDE  = 340;   // PvP item key: index x 340 + second value
const uint32_t UI_ICON_TEXTURE_FLAGS   = 80;
const uint32_t UI_ICON_FILE_PLACEHOLDER = 197730;

class UiIconCache {
public:
    explicit UiIconCache (uint32_t maxCount);
    virtual ~UiIconCache ();
    UiIconCache (const UiIconCache &) = delete;
    UiIconCache & operator= (const UiIconCache &) = delete;

    // The creation operations: a texture for a key (the base loads it as a file id with
    // texture flags 80), and for a key pair (PvP items only).
    virtual HGrTexture Create (uint32_t key);
    virtual HGrTexture CreatePair (uint32_t first, uint32_t second);

    // The cached texture (not duplicated), made when missing; asserts "id" for key 0.
    HGrTexture Lookup (uint32_t key);
    HGrTexture LookupPair (uint32_t first, uint32_t second);
    void       Remove (uint32_t key);              // nothing when absent
    void       Clear ();                           // the capacity stays
    bool       Holds (uint32_t key) const;
    uint32_t   Count () const { return m_count; }
    uint32_t   Capacity () const { return m_maxCount; }

private:
    struct Entry {
        uint32_t         m_key;
        HGrTexture       m_texture;
        TLink<Entry>     m_recency;
        THashLink<Entry> m_hash;
    };
    HGrTexture Find (uint32_t key, uint32_t first, uint32_t second, bool pair);
    void       Destroy (Entry * entry);

    uint32_t      m_maxCount;
    uint32_t      m_count = 0;
    TList<Entry>  m_recency;        // least recently used first
    THash<Entry>  m_table;
};

// The four caches, in this order: item icons (54), PvP item icons (54), PvP unlock
// icons (54), skill icons (64).
UiIconCache & UiIconGetCache (unsigned which);
const unsigned UI_ICON_CACHE_ITEM   = 0;
const unsigned UI_ICON_CACHE_PVP    = 1;
const unsigned UI_ICON_CACHE_UNLOCK = 2;
const unsigned UI_ICON_CACHE_SKILL  = 3;
const unsigned UI_ICON_CACHES       = 4;

// New handles the caller closes; each asserts its id non-zero ("itemId", "pvpIndex",
// "unlockIndex").
HGrTexture UiIconGetItem (uint32_t itemId);
HGrTexture UiIconGetPvpItem (uint32_t pvpIndex, uint32_t second);
HGrTexture UiIconGetUnlock (uint32_t unlockIndex);
// The placeholder icon, a new handle.
HGrTexture UiIconGetPlaceholder ();
// Drops the item's icon; Invalidate also tells the shown item images to fetch it again.
void       UiIconRelease (uint32_t itemId);
void       UiIconInvalidateItem (uint32_t itemId);

// 56 x 56 images with the icon in layer 0 and an overlay in layer 1.
const uint32_t UI_ICON_LIST_SKILL = 0x1;
HFrameImageList UiIconCreateImageList (uint32_t imageCount, uint32_t flags);

// Skill slot flags.
const uint32_t UI_ICON_SKILL_GREY    = 0x01;
const uint32_t UI_ICON_SKILL_LOCKED  = 0x04;
const uint32_t UI_ICON_SKILL_STATE_3 = 0x08;
const uint32_t UI_ICON_SKILL_STATE_4 = 0x10;
// Overlay images of the skill slots.
const uint32_t UI_ICON_OVERLAY_FRAME = 0;
const uint32_t UI_ICON_OVERLAY_EMPTY = 1;
const uint32_t UI_ICON_OVERLAY_ELITE = 2;
const uint32_t UI_ICON_OVERLAYS      = 5;
const uint32_t UI_ICON_FILE_OVERLAYS = 104946;
const uint32_t UI_ICON_FILE_LOCKED   = 122685;

// Composes a skill slot image (skill 0: none); the overlays must exist.
void UiIconSetSkill (HFrameImageList list, uint32_t index, uint32_t skillId, uint32_t flags);
// Asserts "filename && filename[0]".
void UiIconSetFile (HFrameImageList list, uint32_t index, const wchar_t filename[]);
// Asserts "!s_overlaysSkills".
void UiIconInitSkillOverlays ();
HFrameImageList UiIconGetSkillOverlays ();
// Closes the overlays and the locked texture and empties the caches.
void UiIconDestroyAll ();
