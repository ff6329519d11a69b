// Composite components: one composite id with the geometry its record gives for a sex,
// up to four textures (armour and skin, each with its colour mask) and up to two colour
// adjustments, painted into the rectangles of its component position.
#include "vd/composite/cpslocal.h"
#include "base/rtl/err.h"

//===========================================================================
// Colours
//===========================================================================
CICompositeColor::CICompositeColor (const float values[5]) {
    for (unsigned i = 0; i < 5; ++i)
        m_values[i] = values[i];
}

// Converts the table entry into the same five values the other constructor copies, so Apply needs
// no second case.
CICompositeColor::CICompositeColor (const ConstColorEntry & entry) {
    ConstColorEntryToShift(entry, m_values);
}

void CICompositeColor::Apply (HGrTexture texture) const {
    GrTextureAdjustColor(texture, m_values[0], m_values[1], m_values[2], m_values[3], m_values[4]);
}

//===========================================================================
// Components
//===========================================================================
void CICompositeComponent::Clear () {
    // Also run by the destructor. Handles and colour pointers are nulled after release, so a
    // cleared component can be cleared again or loaded with Set.
    m_flags = 0;
    m_sexOffset = 0;
    m_id = 0;
    m_geometry = 0;
    for (HGrTexture & texture : m_texture) {
        GrTextureDestroy(texture);
        texture = nullptr;
    }
    delete m_armourColor;
    delete m_skinColor;
    m_armourColor = m_skinColor = nullptr;
}

// Replaces the id, geometry, flags and textures but leaves both colours as they were, so a reused
// component keeps its old tint until a colour setter or Clear runs. The record is dereferenced
// unchecked, hence the need for a known id.
void CICompositeComponent::Set (uint32_t compositeId, uint32_t sex, uint32_t resolution, bool * pending) {
    ASSERT(compositeId && "id");
    const CompositeItemRec & record = *CompositeDataGetItem(compositeId);
    // Picks the sex's block of file ids in the record. PollTextures indexes with the stored offset
    // later, so it has to match the textures loaded here.
    m_sexOffset = sex == 1 ? COMPOSITE_FILE_SEX_OFFSET : 0;
    m_flags = 0;
    if (record.word & COMPOSITE_WORD_OVERLAY)
        m_flags |= COMPONENT_FLAG_OVERLAY;
    if (resolution == COMPOSITE_RESOLUTION_REDUCED)
        m_flags |= COMPONENT_FLAG_REDUCED;
    // Types from COMPOSITE_TYPE_ITEM_FIRST up take a tint only where the record has a mask file,
    // or for skin also where its word asks for one. Types below it can be tinted on both layers.
    if (CompositeWordType(record.word) >= COMPOSITE_TYPE_ITEM_FIRST) {
        if (record.file[m_sexOffset + COMPOSITE_FILE_ARMOR_MASK])
            m_flags |= COMPONENT_FLAG_ARMOR_TINT;
        if (record.file[m_sexOffset + COMPOSITE_FILE_SKIN_MASK] || (record.word & COMPOSITE_WORD_SKIN_TINT))
            m_flags |= COMPONENT_FLAG_SKIN_TINT;
    }
    else
        m_flags |= COMPONENT_FLAG_ARMOR_TINT | COMPONENT_FLAG_SKIN_TINT;
    m_id = compositeId;
    m_geometry = record.file[m_sexOffset + COMPOSITE_FILE_GEOMETRY];
    for (unsigned i = 0; i < COMPONENT_TEXTURES; ++i) {
        GrTextureDestroy(m_texture[i]);
        m_texture[i] = nullptr;
        const uint32_t fileId = record.file[m_sexOffset + COMPOSITE_FILE_ARMOR + i];
        // The cache asserts on file id 0, so an absent texture stays null and ApplyTextures skips
        // that layer.
        if (!fileId)
            continue;
        bool placeholder = false;
        m_texture[i] = CompositeCacheGetTexture(fileId, resolution == COMPOSITE_RESOLUTION_REDUCED
            ? COMPOSITE_CACHE_REDUCED : COMPOSITE_CACHE_PLACEHOLDER, &placeholder);
        // Texture i owns bit 5 + i: a skin (i = 2) still standing in sets bit 7, 0x80.
        if (placeholder)
            m_flags |= 1u << (COMPONENT_PLACEHOLDER_SHIFT + i);
    }
    if (pending)
        *pending = (m_flags & COMPONENT_PLACEHOLDERS) != 0;
}

void CICompositeComponent::SetArmourColor (const ConstColorEntry & entry) {
    delete m_armourColor;
    m_armourColor = new CICompositeColor(entry);
}

void CICompositeComponent::SetSkinColor (const ConstColorEntry & entry) {
    delete m_skinColor;
    m_skinColor = new CICompositeColor(entry);
}

// Each layer gets its own object because Clear and the setters delete the two pointers separately;
// a shared one would be deleted twice.
void CICompositeComponent::SetDye (const float values[5]) {
    delete m_armourColor;
    delete m_skinColor;
    m_armourColor = new CICompositeColor(values);
    m_skinColor = new CICompositeColor(values);
}

uint32_t CICompositeComponent::GetGeometry (bool * overlay) const {
    ASSERT(m_id);
    ASSERT(overlay);
    *overlay = (m_flags & COMPONENT_FLAG_OVERLAY) != 0;
    return m_geometry;
}

bool CICompositeComponent::PollTextures (bool * stillPending) {
    ASSERT(stillPending && "scaled");
    if (!(m_flags & COMPONENT_PLACEHOLDERS)) {
        *stillPending = false;
        return false;
    }
    const CompositeItemRec & record = *CompositeDataGetItem(m_id);
    const uint32_t flags = (m_flags & COMPONENT_FLAG_REDUCED) ? COMPOSITE_CACHE_REDUCED : 0;
    for (unsigned i = 0; i < COMPONENT_TEXTURES; ++i) {
        const uint32_t bit = 1u << (COMPONENT_PLACEHOLDER_SHIFT + i);
        if (!(m_flags & bit))
            continue;
        const uint32_t fileId = record.file[m_sexOffset + COMPOSITE_FILE_ARMOR + i];
        ASSERT(fileId);
        bool placeholder = false;
        HGrTexture texture = CompositeCacheGetTexture(fileId, flags, &placeholder);
        if (placeholder) {
            GrTextureDestroy(texture);
            continue;
        }
        ASSERT(m_texture[i] && "m_texture[index]");
        GrTextureDestroy(m_texture[i]);
        m_texture[i] = texture;
        // Cleared only after the swap, so the next poll skips this texture and asks for those
        // still missing.
        m_flags &= ~bit;
    }
    *stillPending = (m_flags & COMPONENT_PLACEHOLDERS) != 0;
    return *stillPending;
}

// Paints skin and armour into separate blit slots, the skin with GR_BLT_BLEND and the armour with
// no flags. A layer is tinted only if its flag is set and a colour was given; otherwise it is
// copied plain. The mask can be null in the tinted case, for example when an item's skin tint
// comes from COMPOSITE_WORD_SKIN_TINT alone.
void CICompositeComponent::ApplyTextures (HModel model, uint32_t profession, uint32_t sex, uint32_t component,
                                          uint32_t resolution) const {
    ASSERT(model);
    if (HGrTexture skin = m_texture[2]) {
        if ((m_flags & COMPONENT_FLAG_SKIN_TINT) && m_skinColor)
            Composite::ITextureBlit(model, skin, profession, sex, COMPOSITE_BLIT_SKIN, component, resolution,
                GR_BLT_BLEND, m_skinColor, m_texture[3]);
        else
            Composite::IBlitComponent(model, skin, profession, sex, COMPOSITE_BLIT_SKIN, component, resolution,
                GR_BLT_BLEND);
    }
    if (HGrTexture armour = m_texture[0]) {
        if ((m_flags & COMPONENT_FLAG_ARMOR_TINT) && m_armourColor)
            Composite::ITextureBlit(model, armour, profession, sex, COMPOSITE_BLIT_ARMOR, component, resolution, 0,
                m_armourColor, m_texture[1]);
        else
            Composite::IBlitComponent(model, armour, profession, sex, COMPOSITE_BLIT_ARMOR, component, resolution, 0);
    }
}
