// The skill images' icon texture cache (see gmctltexturecache.h).
#include "vd/ui/game/controls/gmctltexturecache.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"

namespace Controls {

namespace {
// Icons are single-level, as the interface draws them at one size.
const uint32_t ICON_TEXTURE_FLAGS = GR_TEXTURE_DRIVER_SINGLE | GR_TEXTURE_SINGLE_LEVEL;
} // namespace

// The links live inside the records, so the table must learn where the link and the key sit before
// the first lookup or add.
TextureCache::TextureCache () {
    m_textureTable.Init(&CRecord::m_link, &CRecord::m_fileId);
}

// Free unlinks the head, so each round sees the next record until the table is empty.
TextureCache::~TextureCache () {
    while (CRecord * record = m_textureTable.Head()) {
        ASSERT(!record->m_referenceCount);
        Free(record);
    }
    ASSERT(!m_textureCount);
}

// The new record has no references: AddRef counts its own, and a preload leaves it at 0, where
// Trim may drop it.
TextureCache::CRecord * TextureCache::CreateRecord (uint32_t fileId) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdStreamToPath(fileId, 0, path);
    HGrTexture texture = GrTextureCreateFromFile(path, ICON_TEXTURE_FLAGS);
    if (m_hasBlankFormat) {
        HGrTexture blank = GrTextureCreateBlank(m_blankFormat.format, { m_blankFormat.width, m_blankFormat.height },
            0, ICON_TEXTURE_FLAGS);
        GrTextureCopy(blank, { 0, 0 }, texture, 0);
        // The record keeps the blank copy, so the loaded texture's handle is closed here.
        HandleClose((HHandle)texture);
        texture = blank;
    }
    CRecord * record = new CRecord{ fileId, {}, texture, 0 };
    m_textureTable.Add(record, HashU32(fileId));
    ++m_textureCount;
    return record;
}

TextureCache::CRecord * TextureCache::FindOrCreateRecord (uint32_t fileId) {
    CRecord * record = m_textureTable.FindU32(fileId);
    return record ? record : CreateRecord(fileId);
}

// To the most recent end: out of the table and back in, which appends to the full list.
void TextureCache::Touch (CRecord * record) {
    m_textureTable.Remove(record);
    m_textureTable.Add(record, HashU32(record->m_fileId));
}

void TextureCache::Free (CRecord * record) {
    HandleClose((HHandle)record->m_texture);
    // The link is part of the record, so it leaves the table before the delete. The count is not
    // checked here; both callers do that.
    m_textureTable.Remove(record);
    delete record;
    --m_textureCount;
}

// Without a texture the reference is counted but the record keeps its place in the recency order.
void TextureCache::AddRef (uint32_t fileId, HGrTexture * texture) {
    CRecord * record = FindOrCreateRecord(fileId);
    ++record->m_referenceCount;
    if (texture) {
        *texture = (HGrTexture)HandleDuplicate((HHandle)record->m_texture);
        Touch(record);
    }
}

void TextureCache::GetTexture (uint32_t fileId, HGrTexture * texture) {
    CRecord * textureRecord = m_textureTable.FindU32(fileId);
    ASSERT(textureRecord);
    // An unreferenced record could be trimmed at some point, so a user must hold a reference to
    // ask for the texture.
    ASSERT(textureRecord->m_referenceCount);
    *texture = (HGrTexture)HandleDuplicate((HHandle)textureRecord->m_texture);
    Touch(textureRecord);
}

void TextureCache::Release (uint32_t fileId) {
    CRecord * record = m_textureTable.FindU32(fileId);
    ASSERT(record);
    ASSERT(record->m_referenceCount);
    --record->m_referenceCount;
}

void TextureCache::FindOrCreate (uint32_t fileId) {
    FindOrCreateRecord(fileId);
}

// Applies to icons loaded from now on; records already in the table keep their texture.
void TextureCache::SetBlankFormat (const BlankFormat * format) {
    m_hasBlankFormat = format != nullptr;
    m_blankFormat = format ? *format : BlankFormat{};
}

void TextureCache::Trim (unsigned limit) {
    if (m_textureCount <= limit)
        return;
    // With 10 loaded and a limit of 6, 4 are to go. If only 3 are unreferenced, 7 remain.
    unsigned toFree = m_textureCount - limit;
    for (CRecord * record = m_textureTable.Head(); record && toFree;) {
        // Taken before Free, which deletes the record and its link.
        CRecord * next = m_textureTable.Next(record);
        if (!record->m_referenceCount) {
            Free(record);
            --toFree;
        }
        record = next;
    }
}

// Answers 0 both for an unreferenced record and for an icon that is not loaded; IsLoaded tells
// them apart.
unsigned TextureCache::GetReferenceCount (uint32_t fileId) const {
    const CRecord * record = m_textureTable.FindU32(fileId);
    return record ? record->m_referenceCount : 0;
}

} // namespace Controls
