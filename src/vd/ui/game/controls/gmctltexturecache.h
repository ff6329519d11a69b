// The icon texture cache of the skill images: one texture per archive file id, shared by
// every control that shows that icon. Records are counted by their users; unreferenced
// ones stay loaded (a preload, an icon no longer shown) until a trim drops the least
// recently used of them. The table's full list is the recency order, least recent first.
//
// Contract: game thread only. A record that is looked up for its texture must exist and
// be referenced, a release must match an add and nothing may be referenced when the cache
// goes: each of these is the program's own bookkeeping and asserts.
#pragma once
#include <cstdint>
#include "base/rtl/hash.h"
#include "engine/gr/grtex.h"

namespace Controls {

class TextureCache {
public:
    // When set, each newly loaded icon is copied into a blank texture of this kind and
    // the loaded one dropped, so every icon shares one format and size.
    struct BlankFormat {
        EGrFormat format;
        uint32_t  width, height;
    };

    TextureCache ();
    ~TextureCache ();
    TextureCache (const TextureCache &) = delete;
    TextureCache & operator= (const TextureCache &) = delete;

    // Finds or loads the record and counts a reference; with `texture`, a duplicate of
    // its handle (the caller closes it), and the record becomes the most recent.
    void     AddRef (uint32_t fileId, HGrTexture * texture = nullptr);
    // A duplicate handle of a referenced record's texture; the record becomes the most recent.
    void     GetTexture (uint32_t fileId, HGrTexture * texture);
    // Drops a reference; the record stays loaded.
    void     Release (uint32_t fileId);
    // Finds or loads the record without counting a reference.
    void     FindOrCreate (uint32_t fileId);
    void     SetBlankFormat (const BlankFormat * format);
    // Frees unreferenced records from the least recent end until at most `limit` remain
    // or none is left to free; referenced records are kept whatever the count.
    void     Trim (unsigned limit);

    unsigned Count () const { return m_textureCount; }
    bool     IsLoaded (uint32_t fileId) const { return m_textureTable.FindU32(fileId) != nullptr; }
    unsigned GetReferenceCount (uint32_t fileId) const;

private:
    struct CRecord {
        uint32_t          m_fileId;
        THashLink<CRecord> m_link;
        HGrTexture        m_texture;
        uint32_t          m_referenceCount;
    };

    CRecord * FindOrCreateRecord (uint32_t fileId);
    CRecord * CreateRecord (uint32_t fileId);
    void      Touch (CRecord * record);
    void      Free (CRecord * record);

    THash<CRecord> m_textureTable;
    unsigned       m_textureCount = 0;
    bool           m_hasBlankFormat = false;
    BlankFormat    m_blankFormat = {};
};

} // namespace Controls
