// The composite texture cache: one texture per file and resolution, shared by every
// composite; a full texture still being downloaded stands in as its reduced copy scaled
// up, and is replaced once the file has arrived. The monster skin cache keeps each
// class's hue-shifted skin.
#include "vd/composite/cpslocal.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "engine/gr/grimage.h"

namespace {

const uint32_t KEY_REDUCED       = 0x80000000;    // a reduced-resolution request
const float    UPSCALE_SHARPNESS = 1.0f;

struct CompositeCacheEntry {
    uint32_t                        m_key;
    HGrTexture                      m_texture;
    bool                            m_placeholder;
    THashLink<CompositeCacheEntry>  m_hash;
};

struct CompositeCaches {
    THash<CompositeCacheEntry> textures;
    THash<CompositeCacheEntry> skins;           // keyed by monster class id

    CompositeCaches () {
        textures.Init(&CompositeCacheEntry::m_hash, &CompositeCacheEntry::m_key);
        skins.Init(&CompositeCacheEntry::m_hash, &CompositeCacheEntry::m_key);
    }
};

CompositeCaches & Caches () {
    static CompositeCaches s_caches;
    return s_caches;
}

void Drop (THash<CompositeCacheEntry> * table, CompositeCacheEntry * entry) {
    table->Remove(entry);
    GrTextureDestroy(entry->m_texture);
    delete entry;
}

void Empty (THash<CompositeCacheEntry> * table) {
    while (CompositeCacheEntry * entry = table->Head())
        Drop(table, entry);
}

void Store (THash<CompositeCacheEntry> * table, uint32_t key, HGrTexture texture, bool placeholder) {
    CompositeCacheEntry * entry = new CompositeCacheEntry;
    entry->m_key = key;
    entry->m_texture = texture;
    entry->m_placeholder = placeholder;
    table->Add(entry, HashU32(key));
}

// The reduced copy scaled up to twice its size over one more level: what a full texture
// looks like until it arrives. Null when the copy cannot be read either, or when twice
// its sides are no texture's (the copy is outside data: logged).
HGrTexture UpscaledPlaceholder (uint32_t fileId) {
    wchar_t path[FILE_ID_MAX_PATH];
    CompositeDataFileIdToPath(fileId + 1, path, ARRSIZE(path));
    void ** source = nullptr;
    EGrFormat format = GR_FORMATS;
    Coord2u dims = {};
    unsigned levels = 0;
    if (!FileExists(nullptr, fileId + 1, 0) || !GrImageReadFile(path, &source, nullptr, &format, &dims, &levels))
        return nullptr;
    const Coord2u bigger = { dims.x * 2, dims.y * 2 };
    if (!GrTextureDimsValid(bigger)) {
        LogMsg(2, "Composite texture file %u: a reduced copy of %u x %u texels cannot stand in", fileId + 1, dims.x,
            dims.y);
        GrImageFree(source);
        return nullptr;
    }
    void ** bits = GrImageAlloc(format, bigger, levels + 1, nullptr);
    if (!bits) {
        GrImageFree(source);
        return nullptr;
    }
    GrImageScale(bits[0], nullptr, format, bigger, source[0], nullptr, format, dims, UPSCALE_SHARPNESS);
    GrImageBlt(bits + 1, nullptr, format, source, nullptr, format, dims, levels, 0);
    HGrTexture texture = GrTextureCreate(bits, format, bigger, levels + 1, COMPOSITE_TEXTURE_FLAGS);
    GrImageFree(bits);
    GrImageFree(source);
    return texture;
}

} // namespace

HGrTexture CompositeCacheGetTexture (uint32_t fileId, uint32_t flags, bool * placeholder) {
    ASSERT(fileId);
    const bool reduced = (flags & COMPOSITE_CACHE_REDUCED) != 0;
    const uint32_t key = fileId | (reduced ? KEY_REDUCED : 0);
    const uint32_t readId = (flags & 3) == COMPOSITE_CACHE_REDUCED ? fileId + 1 : fileId;
    const bool exists = FileHasDefaultArchive() && FileExists(nullptr, readId, 0);
    THash<CompositeCacheEntry> & table = Caches().textures;
    if (CompositeCacheEntry * entry = table.FindU32(key)) {
        if (!(entry->m_placeholder && !reduced && exists)) {
            if (placeholder)
                *placeholder = entry->m_placeholder;
            return GrTextureDuplicate(entry->m_texture);
        }
        // The full file has arrived: the stand-in goes.
        Drop(&table, entry);
    }

    HGrTexture texture = nullptr;
    bool isPlaceholder = false;
    if ((flags & COMPOSITE_CACHE_PLACEHOLDER) && !reduced && !exists) {
        texture = UpscaledPlaceholder(fileId);
        isPlaceholder = texture != nullptr;
    }
    if (!texture) {
        wchar_t path[FILE_ID_MAX_PATH];
        CompositeDataFileIdToPath(readId, path, ARRSIZE(path));
        if (!exists)
            LogMsg(2, "Composite texture file %u missing.", readId);
        texture = GrTextureCreateFromFile(path, COMPOSITE_TEXTURE_FLAGS);
        ASSERT(texture);
        if ((flags & 3) == 3)
            GrTextureRemoveLevel(texture, false);
    }
    Store(&table, key, texture, isPlaceholder);
    if (placeholder)
        *placeholder = isPlaceholder;
    return GrTextureDuplicate(texture);
}

void CompositeCacheClear () {
    Empty(&Caches().textures);
    Empty(&Caches().skins);
}

HGrTexture CompositeSkinCacheFind (uint32_t classId) {
    const CompositeCacheEntry * entry = Caches().skins.FindU32(classId);
    return entry ? GrTextureDuplicate(entry->m_texture) : nullptr;
}

void CompositeSkinCacheAdd (uint32_t classId, HGrTexture texture) {
    ASSERT(texture);
    Store(&Caches().skins, classId, GrTextureDuplicate(texture), false);
}
