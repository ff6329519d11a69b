// Icon caches, icon image lists and skill slot images.
#include "vd/ui/uiicon.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "vd/composite/composite.h"
#include "vd/const/constitem.h"
#include "vd/const/constskill.h"
#include "vd/item/itemcli.h"
#include "vd/ui/ui.h"
#include "vd/ui/uiart.h"

namespace {

// Each call opens the file again and returns a new handle that the caller owns. Sharing comes only
// from the caches.
HGrTexture LoadFile (uint32_t fileId, uint32_t flags) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    return GrTextureCreateFromFile(path, flags);
}

// The Get functions pass cached textures through here, so the caller gets its own handle and the
// cache keeps the one it will destroy. Null is passed on as null.
HGrTexture Duplicate (HGrTexture texture) {
    return texture ? GrTextureDuplicate(texture) : nullptr;
}

//===========================================================================
// The four caches
//===========================================================================
// A row without an icon file gives the placeholder: its index came from a server.
HGrTexture OrPlaceholder (HGrTexture texture, const char what[], uint32_t index) {
    // The result is cached under the row's key either way, so a missing icon is logged once and
    // then served from the cache until its entry is evicted or removed.
    if (texture)
        return texture;
    LogMsg(2, "Icon cache: no icon for %s %u", what, index);
    return UiIconGetPlaceholder();
}

class CItemIcons : public UiIconCache {
public:
    CItemIcons () : UiIconCache(54) {}
    HGrTexture Create (uint32_t itemId) override {
        // The item data is tested first, so the texture loader runs only for an id the client
        // knows. If the data arrives after a lookup, the cached placeholder stays until
        // UiIconRelease drops it.
        return OrPlaceholder(ItemCliGetData(itemId) ? CompositeLoadItemUiTexture(itemId) : nullptr, "item", itemId);
    }
};

class CPvpIcons : public UiIconCache {
public:
    CPvpIcons () : UiIconCache(54) {}
    // Filled through LookupPair, since the picture depends on both the row and the second value
    // passed to the dyeing loader. The row is read by index with no check here; UiIconGetPvpItem
    // checks the range beforehand.
    HGrTexture CreatePair (uint32_t index, uint32_t second) override {
        const ConstItemPvp & row = ConstItemPvpGetItem(index);
        // Only a row with the composite flag and a file id of 0 skips the loader.
        const bool file = row.fileId || !(row.itemFlags & ITEM_FLAG_COMPOSITE);
        return OrPlaceholder(file ? CompositeLoadFileUiTextureDyed(row.fileId, row.itemFlags, second, row.material) : nullptr,
            "PvP item", index);
    }
};

class CUnlockIcons : public UiIconCache {
public:
    CUnlockIcons () : UiIconCache(54) {}
    HGrTexture Create (uint32_t index) override {
        const ConstItemUnlock & row = ConstItemPvpGetUnlock(index);
        const bool file = row.fileId || !(row.itemFlags & ITEM_FLAG_COMPOSITE);
        return OrPlaceholder(file ? CompositeLoadFileUiTexture(row.fileId, row.itemFlags) : nullptr, "PvP unlock", index);
    }
};

class CSkillIcons : public UiIconCache {
public:
    CSkillIcons () : UiIconCache(64) {}
    HGrTexture Create (uint32_t skillId) override {
        // The cache key is the skill id, not the file id, so the base Create is called explicitly
        // with the translated id.
        const uint32_t fileId = UiSkillGetTerritoryInfo(skillId);
        return OrPlaceholder(fileId ? UiIconCache::Create(fileId) : nullptr, "skill", skillId);
    }
};

// Static construction in this order; emptied at exit.
CItemIcons   s_itemIcons;
CPvpIcons    s_pvpIcons;
CUnlockIcons s_unlockIcons;
CSkillIcons  s_skillIcons;

HFrameImageList s_overlaysSkills;
HGrTexture      s_lockedTexture;

const EGrFormat ICON_FORMAT_SKILL = GR_FORMAT_DXT1;
const EGrFormat ICON_FORMAT_ITEM  = GR_FORMAT_DXTL;
const uint32_t  ICON_OP           = 7;
const uint32_t  ICON_ARG_SKILL    = 18;
const uint32_t  ICON_ARG_ITEM     = 0x100000;
const uint32_t  ICON_MATERIAL_FLAGS = 2;

// Copy modes of FrameImageListCopyImage into layer 1.
const uint32_t COPY_REPLACE = 2;
const uint32_t COPY_BLEND   = 3;

void CopyOverlay (HFrameImageList list, uint32_t index, uint32_t overlay, uint32_t mode) {
    FrameImageListCopyImage(list, index, s_overlaysSkills, overlay, mode);
}

} // namespace

//===========================================================================
// UiIconCache
//===========================================================================
UiIconCache::UiIconCache (uint32_t maxCount) : m_maxCount(maxCount) {
    // With a limit of 0 the first Find would try to evict from an empty recency list.
    ASSERT(maxCount && "maxCount");
    // The list link and the hash link both live inside Entry, so one allocation serves both
    // containers and must leave both before it is deleted.
    m_recency.SetLinkOffset(&Entry::m_recency);
    m_table.Init(&Entry::m_hash, &Entry::m_key);
}

UiIconCache::~UiIconCache () {
    // At exit the graphics core has gone: the entries are freed, their textures left.
    while (Entry * entry = m_recency.Head()) {
        m_table.Remove(entry);
        m_recency.Unlink(entry);
        delete entry;
    }
}

HGrTexture UiIconCache::Create (uint32_t key) {
    return LoadFile(key, UI_ICON_TEXTURE_FLAGS);
}

// Reached only when LookupPair is used on a cache that does not override it.
HGrTexture UiIconCache::CreatePair (uint32_t, uint32_t) {
    ASSERT(!"CreatePair");
    return nullptr;
}

HGrTexture UiIconCache::Find (uint32_t key, uint32_t first, uint32_t second, bool pair) {
    Entry * entry = m_table.FindU32(key);
    if (!entry) {
        entry = new Entry;
        entry->m_key = key;
        entry->m_texture = pair ? CreatePair(first, second) : Create(key);
        m_table.Add(entry, HashU32(key));
        // The new entry is not in the recency list yet, so the head is the least recently used
        // older one and never the entry just made. With a limit of 54, the 55th key destroys one
        // entry and m_count stays 54.
        if (m_count < m_maxCount)
            ++m_count;
        else
            Destroy(m_recency.Head());
    }
    // Runs on hits as well as misses, which moves a used entry to the tail and keeps the list
    // ordered from oldest to newest use.
    m_recency.LinkTail(entry);
    return entry->m_texture;
}

// The cache still owns the returned texture, and a later miss may evict it. Code that keeps the
// handle needs a duplicate.
HGrTexture UiIconCache::Lookup (uint32_t key) {
    ASSERT(key && "id");
    return Find(key, key, 0, false);
}

HGrTexture UiIconCache::LookupPair (uint32_t first, uint32_t second) {
    ASSERT(first && "id");
    // Keys are distinct only while second is below the stride: a first of 1 with second equal to
    // the stride gives the same key as 2 with 0. Remove and Holds expect this combined key for
    // such a cache.
    return Find(first * UI_ICON_PVP_KEY_STRIDE + second, first, second, true);
}

// Leaves m_count alone, because each caller settles it differently: Remove subtracts one, Clear
// sets zero, and eviction in Find replaces one entry with another.
void UiIconCache::Destroy (Entry * entry) {
    GrTextureDestroy(entry->m_texture);
    m_table.Remove(entry);
    m_recency.Unlink(entry);
    delete entry;
}

void UiIconCache::Remove (uint32_t key) {
    if (Entry * entry = m_table.FindU32(key)) {
        Destroy(entry);
        --m_count;
    }
}

void UiIconCache::Clear () {
    while (Entry * entry = m_recency.Head())
        Destroy(entry);
    m_count = 0;
}

bool UiIconCache::Holds (uint32_t key) const {
    return m_table.FindU32(key) != nullptr;
}

//===========================================================================
// Exported
//===========================================================================
UiIconCache & UiIconGetCache (unsigned which) {
    // The position in this array is the public cache number, and UiIconDestroyAll walks it to
    // empty every cache. A new cache needs a row here and a larger UI_ICON_CACHES.
    UiIconCache * const caches[UI_ICON_CACHES] = { &s_itemIcons, &s_pvpIcons, &s_unlockIcons, &s_skillIcons };
    ASSERT(which < UI_ICON_CACHES);
    return *caches[which];
}

HGrTexture UiIconGetPlaceholder () {
    // Loaded anew for each call, so every cache entry or caller holding a placeholder can destroy
    // its own handle.
    return LoadFile(UI_ICON_FILE_PLACEHOLDER, UI_ICON_TEXTURE_FLAGS);
}

HGrTexture UiIconGetItem (uint32_t itemId) {
    ASSERT(itemId && "itemId");
    return Duplicate(s_itemIcons.Lookup(itemId));
}

HGrTexture UiIconGetPvpItem (uint32_t pvpIndex, uint32_t second) {
    ASSERT(pvpIndex && "pvpIndex");
    // Checked before the lookup because the cache reads the constant table by this index. A
    // rejected index is not cached, so it is logged on each call.
    if (pvpIndex >= ITEM_PVP_ITEM_COUNT) {
        LogMsg(2, "Icon cache: PvP item %u outside its table", pvpIndex);
        return UiIconGetPlaceholder();
    }
    return Duplicate(s_pvpIcons.LookupPair(pvpIndex, second));
}

HGrTexture UiIconGetUnlock (uint32_t unlockIndex) {
    ASSERT(unlockIndex && "unlockIndex");
    if (unlockIndex >= ITEM_PVP_UNLOCK_COUNT) {
        LogMsg(2, "Icon cache: PvP unlock %u outside its table", unlockIndex);
        return UiIconGetPlaceholder();
    }
    return Duplicate(s_unlockIcons.Lookup(unlockIndex));
}

void UiIconRelease (uint32_t itemId) {
    // An id that is not cached is ignored. Otherwise the next UiIconGetItem builds the icon again.
    s_itemIcons.Remove(itemId);
}

void UiIconInvalidateItem (uint32_t itemId) {
    // The entry goes before the broadcast, so a frame that asks for the icon while handling the
    // message misses the cache and gets a new one.
    UiIconRelease(itemId);
    // The message carries the id itself in the pointer argument, not an address to read from.
    FrameBroadcastMsg(UI_MSG_ITEM_ICON_CHANGED, (void *)(uintptr_t)itemId, nullptr);
}

HFrameImageList UiIconCreateImageList (uint32_t imageCount, uint32_t flags) {
    const bool skill = (flags & UI_ICON_LIST_SKILL) != 0;
    HFrameImageList list = FrameImageListCreateEmpty(skill ? ICON_FORMAT_SKILL : ICON_FORMAT_ITEM, skill ? ICON_OP : 0,
        skill ? ICON_ARG_SKILL : ICON_ARG_ITEM, { UI_ICON_SIZE, UI_ICON_SIZE }, imageCount);
    // The second layer holds the overlays, apart from the picture beneath, and CopyOverlay writes
    // into it.
    FrameImageListPushLayer(list, GR_FORMAT_ARGB8888, ICON_OP, skill ? ICON_ARG_SKILL : 0);
    FrameImageListSetMaterial(list, ICON_MATERIAL_FLAGS, 0);
    // Every image is allocated up front, since the functions that fill a slot take an index and
    // never allocate one.
    for (uint32_t i = 0; i < imageCount; ++i)
        FrameImageListAllocImage(list);
    return list;
}

void UiIconSetSkill (HFrameImageList list, uint32_t index, uint32_t skillId, uint32_t flags) {
    ASSERT(s_overlaysSkills);
    // Tested before anything else so that no out-of-range id reaches the skill cache or the skill
    // table.
    if (skillId >= SKILLS) {
        LogMsg(2, "Skill icon: skill %u outside the skill table", skillId);
        HGrTexture placeholder = UiIconGetPlaceholder();
        FrameImageListBlitRect(list, index, placeholder, { 0, 0 }, 0, 0);
        // This handle belongs to the call and is given up here, unlike the locked and cached
        // textures in the branches below, which are kept for reuse.
        GrTextureDestroyWhenDone(placeholder);
        CopyOverlay(list, index, UI_ICON_OVERLAY_FRAME, COPY_REPLACE);
    }
    else if (flags & UI_ICON_SKILL_LOCKED) {
        // Loaded on first use, then shared by all locked slots until UiIconDestroyAll. The locked
        // branch comes before the id test, so a locked slot shows this picture even with skill id
        // 0.
        if (!s_lockedTexture)
            s_lockedTexture = LoadFile(UI_ICON_FILE_LOCKED, 0);
        FrameImageListBlitRect(list, index, s_lockedTexture, { 0, 0 }, 0, 0);
        CopyOverlay(list, index, UI_ICON_OVERLAY_FRAME, COPY_REPLACE);
    }
    else if (skillId) {
        // Skill icons carry a 4-texel border around the 56 x 56 picture.
        FrameImageListBlitRect(list, index, s_skillIcons.Lookup(skillId), { 4, 4 }, 0, 0);
        CopyOverlay(list, index, UI_ICON_OVERLAY_FRAME, COPY_REPLACE);
        if ((ConstSkillGetData(skillId).flags & SKILLFLAG_ELITE))
            CopyOverlay(list, index, UI_ICON_OVERLAY_ELITE, COPY_BLEND);
    }
    else {
        CopyOverlay(list, index, UI_ICON_OVERLAY_EMPTY, COPY_REPLACE);
    }
    // The state marks come after the branches because each of those writes its overlay with
    // COPY_REPLACE, which would wipe a mark set earlier. Both marks can be set together.
    if (flags & UI_ICON_SKILL_STATE_4)
        CopyOverlay(list, index, 4, COPY_BLEND);
    if (flags & UI_ICON_SKILL_STATE_3)
        CopyOverlay(list, index, 3, COPY_BLEND);
    // Comes last because it works on what the slot already holds. It changes the slot's own image
    // and not the cached icon, so another call without the flag blits the icon in colour again.
    if (flags & UI_ICON_SKILL_GREY) {
        // Read back, greyed and written over the slot; while the icon is still loading all
        // of it waits in queues that closing the grey copy would drop.
        FramePointF texDims, texPos;
        HGrTexture grey = FrameImageListGetTexture(list, index, &texDims, &texPos);
        GrTextureAdjustColor(grey, 0, 1, 0, 0.25f, 1);
        FrameImageListBlitRect(list, index, grey, { 0, 0 }, 0, 0);
        GrTextureDestroyWhenDone(grey);
    }
}

void UiIconSetFile (HFrameImageList list, uint32_t index, const wchar_t filename[]) {
    ASSERT(filename && filename[0]);
    ASSERT(s_overlaysSkills);
    HGrTexture texture = GrTextureCreateFromFile(filename, UI_ICON_TEXTURE_FLAGS);
    FrameImageListBlitRect(list, index, texture, { 0, 0 }, 0, 0);
    GrTextureDestroyWhenDone(texture);
    CopyOverlay(list, index, UI_ICON_OVERLAY_FRAME, COPY_REPLACE);
}

void UiIconInitSkillOverlays () {
    // Must run before UiIconSetSkill or UiIconSetFile, which assert that the list exists. It may
    // run again after UiIconDestroyAll has reset the handle.
    ASSERT(!s_overlaysSkills);
    s_overlaysSkills = UiArtCreateImageList({ UI_ICON_FILE_OVERLAYS, GR_FORMAT_ARGB8888, ICON_OP, ICON_ARG_SKILL,
        { UI_ICON_SIZE, UI_ICON_SIZE }, { 256, 128 }, UI_ICON_OVERLAYS });
}

HFrameImageList UiIconGetSkillOverlays () {
    // Ownership stays here. The handle is null before UiIconInitSkillOverlays and again after
    // UiIconDestroyAll.
    return s_overlaysSkills;
}

void UiIconDestroyAll () {
    if (s_overlaysSkills)
        FrameImageListDestroy(s_overlaysSkills);
    // Reset so that a later UiIconInitSkillOverlays passes its assert; the locked texture is
    // nulled below so that it is loaded again on demand.
    s_overlaysSkills = nullptr;
    GrTextureDestroy(s_lockedTexture);
    s_lockedTexture = nullptr;
    // Has to happen while graphics is still up, because the cache destructors free only the
    // entries and not their textures. The emptied caches can be filled again.
    for (unsigned i = 0; i < UI_ICON_CACHES; ++i)
        UiIconGetCache(i).Clear();
}
