// Composite models, private: the composite objects behind the handles, their
// components and colours, the texture cache and the texture operations.
//
// Game thread only; no locks. The list of all composites and the pending-update list
// are process-wide.
#pragma once
#include <cstdint>
#include "base/rtl/handle.h"
#include "base/rtl/list.h"
#include "engine/gr/grtex.h"
#include "engine/model/model.h"
#include "vd/composite/composite.h"
#include "vd/composite/data/cpsdata.h"
#include "vd/const/constitem.h"

struct GuildCape;
struct ConstCharChoice;

const unsigned COMPOSITE_LINKS         = 4;
const uint8_t  COMPOSITE_NO_SLOT       = 9;         // a link bound to no equipment slot
const unsigned COMPOSITE_EQUIP_SLOTS   = 9;         // ITEM_EQUIP_SLOTS
const uint32_t COMPOSITE_NO_COMPONENT  = 8;         // ConstCompositeGetComponent: none
const unsigned COMPOSITE_RESOLUTIONS   = 2;
const unsigned COMPOSITE_PROFESSIONS   = 11;        // CHAR_PROFESSIONS
const uint32_t COMPOSITE_PROFESSION_NONE = 11;
const unsigned COMPOSITE_RACES         = 3;         // CHAR_APPEARANCE_RACES
const unsigned COMPOSITE_SEXES         = 2;         // CHAR_APPEARANCE_SEXES
const uint8_t  COMPOSITE_NO_CLASS_INDEX = 255;
const unsigned COMPOSITE_GEOMETRIES_MAX = 16;       // 8 components, a body and an item part each

// Blit slots of a composite model.
const unsigned COMPOSITE_BLIT_SKIN     = 0;
const unsigned COMPOSITE_BLIT_ARMOR    = 1;
const unsigned COMPOSITE_BLIT_EMBLEM   = 2;
const unsigned COMPOSITE_CUBE_SLOT     = 4;

// Item flags a slot's data carries.
const uint32_t COMPOSITE_ITEM_FLAG_COMPOSITE = 0x4;           // ITEM_FLAG_COMPOSITE
const uint32_t COMPOSITE_ITEM_FLAG_CUSTOM_DYE = 0x20000000;   // CONST_ITEM_COLOR_DYED
const uint32_t COMPOSITE_ITEM_FLAGS_COSTUME = 0x20000006;

// Texture cache request flags.
const uint32_t COMPOSITE_CACHE_REDUCED     = 0x1;
const uint32_t COMPOSITE_CACHE_PLACEHOLDER = 0x2;   // a full texture may stand in upscaled

// Texture flags of the textures made here.
const uint32_t COMPOSITE_TEXTURE_FLAGS     = GR_TEXTURE_ENABLE_MODIFICATION;
const uint32_t COMPOSITE_TEXTURE_REDUCED   = 0x8;   // added to reduced blit textures
const uint32_t COMPOSITE_UI_TEXTURE_FLAGS  = 0x70;
const uint32_t COMPOSITE_UI_MASK_FLAGS     = 0x2;

// Archive files the composites fall back on.
const uint32_t COMPOSITE_FILE_CUBE         = 296939;
const uint32_t COMPOSITE_FILE_UI_TEXTURE   = 54560;
const uint32_t COMPOSITE_FILE_UI_MASK      = 54561;

// The first four words of an item's data, as a slot keeps them.
struct CompositeSlotData {
    uint32_t fileId;        // a model file, or a composite id with COMPOSITE_ITEM_FLAG_COMPOSITE
    uint8_t  type;          // item type
    uint8_t  tint;          // dye tint (the item's material)
    uint16_t dyeColor;
    uint32_t value;         // copied through
    uint32_t flags;
};

//===========================================================================
// Colours: the five arguments of GrTextureAdjustColor
//===========================================================================
class CICompositeColorOp {
public:
    virtual ~CICompositeColorOp () {}
    virtual void Apply (HGrTexture texture) const = 0;
};

class CICompositeColor : public CICompositeColorOp {
public:
    explicit CICompositeColor (const float values[5]);
    explicit CICompositeColor (const ConstColorEntry & entry);
    void Apply (HGrTexture texture) const override;
    float m_values[5];      // brightness, contrast, hue, saturation, value
};

//===========================================================================
// Components (cpscomponent.cpp): one composite id with its geometry, textures and colours
//===========================================================================
const uint32_t COMPONENT_FLAG_ARMOR_TINT  = 0x1;
const uint32_t COMPONENT_FLAG_SKIN_TINT   = 0x2;
const uint32_t COMPONENT_FLAG_REDUCED     = 0x8;
const uint32_t COMPONENT_FLAG_OVERLAY     = 0x10;
const unsigned COMPONENT_PLACEHOLDER_SHIFT = 5;     // bits 5..8: texture i is a placeholder
const uint32_t COMPONENT_PLACEHOLDERS     = 0xF << COMPONENT_PLACEHOLDER_SHIFT;
const unsigned COMPONENT_TEXTURES         = 4;      // armour, its mask, skin, its mask

class CICompositeComponent {
public:
    CICompositeComponent () {}
    ~CICompositeComponent () { Clear(); }
    CICompositeComponent (const CICompositeComponent &) = delete;
    CICompositeComponent & operator= (const CICompositeComponent &) = delete;

    void     Clear ();
    // Loads a known composite id (asserts "id").
    void     Set (uint32_t compositeId, uint32_t sex, uint32_t resolution, bool * pending);
    void     SetArmourColor (const ConstColorEntry & entry);
    void     SetSkinColor (const ConstColorEntry & entry);
    void     SetDye (const float values[5]);
    uint32_t GetGeometry (bool * overlay) const;
    bool     PollTextures (bool * stillPending);
    void     ApplyTextures (HModel model, uint32_t profession, uint32_t sex, uint32_t component,
                 uint32_t resolution) const;

    uint32_t           m_flags = 0;
    uint32_t           m_sexOffset = 0;
    uint32_t           m_id = 0;
    uint32_t           m_geometry = 0;
    HGrTexture         m_texture[COMPONENT_TEXTURES] = {};
    CICompositeColor * m_armourColor = nullptr;
    CICompositeColor * m_skinColor = nullptr;
};

//===========================================================================
// The base of every composite (cpsbase.cpp)
//===========================================================================
class CICompositeBase : public CRefObject {
public:
    CICompositeBase ();
    ~CICompositeBase () override;

    virtual uint32_t GetItemClassFlags (unsigned slot);
    virtual void     OnSlotSet (unsigned slot);
    virtual void     OnSlotDataChanged (unsigned slot);
    virtual void     OnSlotCleared (unsigned slot);
    virtual bool     UpdatePending ();
    virtual bool     AcceptLinkModel (HModel model);
    virtual uint32_t GetProfession ();

    void  SetSlot (unsigned slot, uint32_t itemId, uint32_t dyeColor);
    void  RefreshCostumeSlots (unsigned slot);
    const CompositeSlotData & GetSlotItemData (unsigned slot) const;
    HModel GetSlotModel (unsigned slot) const;           // a new handle, or null
    void  SetLinkSlot (int link, unsigned slot);         // link -1: links 0 and 1
    void  QueueUpdate ();
    void  SetGeometryFromAgent (uint32_t agentId);
    // The links a slot's item type fills: a bit per link (0: not linked).
    uint32_t GetSlotLinks (unsigned slot) const;

    HModel            m_model = nullptr;
    uint32_t          m_linkInvalid = 0;
    HModel            m_linkModels[COMPOSITE_LINKS] = {};
    uint8_t           m_linkSlot[COMPOSITE_LINKS] = { COMPOSITE_NO_SLOT, COMPOSITE_NO_SLOT, COMPOSITE_NO_SLOT,
                                                      COMPOSITE_NO_SLOT };
    CompositeSlotData m_slotItemData[COMPOSITE_EQUIP_SLOTS] = {};
    uint32_t          m_slotItemId[COMPOSITE_EQUIP_SLOTS] = {};
    uint32_t          m_costumeOverride[COMPOSITE_EQUIP_SLOTS] = {};
    TLink<CICompositeBase> m_allLink;
    TLink<CICompositeBase> m_pendingLink;

protected:
    bool UpdateLinks ();
    // The model linked for a slot (link 0 for an item on both 0 and 1), or null.
    HModel SlotLinkModel (unsigned slot) const;
};

// Whether a slot holds a composite item.
inline bool CompositeSlotIsComposite (const CompositeSlotData & data) {
    return (data.flags & COMPOSITE_ITEM_FLAG_COMPOSITE) != 0;
}

//===========================================================================
// Player composites (cpsplayer.cpp)
//===========================================================================
const uint32_t COMPOSITE_ALL_COMPONENTS = 0xFFFF;

class CICompositePlayer : public CICompositeBase {
public:
    CICompositePlayer (uint32_t flags, uint32_t resolution, uint32_t appearance, const MathVec3 & position,
        float * outScale);
    ~CICompositePlayer () override;

    uint32_t GetItemClassFlags (unsigned slot) override;
    void     OnSlotSet (unsigned slot) override;
    void     OnSlotDataChanged (unsigned slot) override;
    void     OnSlotCleared (unsigned slot) override;          // RemoveItem
    bool     UpdatePending () override;
    bool     AcceptLinkModel (HModel model) override;
    uint32_t GetProfession () override { return m_profession; }

    void     SetItem (uint32_t compositeId, uint32_t dyeColor, uint32_t itemFlags, uint32_t dyeTint);
    void     RemoveItem (unsigned slot);
    uint32_t SetAppearance (uint32_t appearance, float * outScale);
    void     ISetPartMasks (uint32_t setBase, uint32_t clearBase, uint32_t setItem, uint32_t clearItem);
    void     ISetEmblem (uint32_t teamColorId, const GuildCape * cape);
    void     IGetSummary (CompositeSummary * summary) const;
    void     ClearItems ();
    void     ClearEmblem ();

    // Also without a composite (null): the controlled player's sex then, else 0.
    static HModel   CreateItemModel (const CICompositePlayer * composite, uint32_t itemId, const MathVec3 & position);
    static uint32_t GetCompositeGeometry (uint32_t compositeId, const CICompositePlayer * composite);
    // The height scale of an appearance word.
    static float    HeightScale (uint32_t appearance);
    // Whether a race, sex and profession have every asset a player composite needs.
    static bool     IValidateAssets (uint32_t flags, uint32_t race, uint32_t sex, uint32_t profession, bool log);

    uint32_t             m_appearance = 0;
    CICompositeComponent m_componentBase[COMPOSITE_COMPONENTS];
    uint32_t             m_classFlags[COMPOSITE_GEOMETRIES_MAX] = {};
    uint8_t              m_componentClassIndex[COMPOSITE_COMPONENTS] = {};
    CICompositeComponent m_componentItem[COMPOSITE_COMPONENTS];
    uint16_t             m_geometryChanged = COMPOSITE_ALL_COMPONENTS;
    uint16_t             m_textureChanged = COMPOSITE_ALL_COMPONENTS;
    uint32_t             m_pending = 0;
    uint16_t             m_baseVisible = COMPOSITE_ALL_COMPONENTS;
    uint16_t             m_itemVisible = COMPOSITE_ALL_COMPONENTS;
    uint32_t             m_flags = 0;
    uint32_t             m_profession = 0;
    uint32_t             m_resolution = 0;
    uint32_t             m_race = 0;
    uint32_t             m_sex = 0;
    // Nothing usable was found: the model is the placeholder and stays so.
    bool                 m_noAssets = false;

private:
    void IBuildBase ();
    void SetComponentPart (CICompositeComponent * part, uint32_t id, bool recordPending, uint32_t component);
    void DropItemComponent (uint32_t component);
    void ChangeVisible (uint16_t baseVisible, uint16_t itemVisible);
    uint32_t IGetFace () const;
    uint32_t IGetHair () const;
    uint32_t IPick (uint32_t type, uint32_t race, uint32_t index) const;
    const ConstColorEntry * IGetColor (unsigned field, bool (* map) (uint32_t, uint32_t, ConstCharChoice *),
                                const ConstColorEntry * (* colors) (uint32_t, uint32_t, uint32_t, uint32_t *)) const;
    const ConstColorEntry * IGetHairColor () const;
    const ConstColorEntry * IGetSkinColor () const;
};

//===========================================================================
// Monster composites (cpsmonster.cpp)
//===========================================================================
class CICompositeMonster : public CICompositeBase {
public:
    CICompositeMonster () {}
    ~CICompositeMonster () override {}
};

//===========================================================================
// The lists and the controlled player (cpsapi.cpp)
//===========================================================================
TList<CICompositeBase> & CompositeAllList ();
TList<CICompositeBase> & CompositePendingList ();
CICompositePlayer *      CompositeControlledPlayer ();
// The object of a composite handle; asserts "composite".
CICompositeBase *        CompositeFromHandle (HComposite composite);
// The player composite of a handle, or the controlled one for null; null when neither.
CICompositePlayer *      CompositePlayerOrControlled (HComposite composite);
HComposite               CompositeMakeHandle (CICompositeBase * object, bool player);
// The geometry files of an agent whose class is drawn as a composite: at most
// COMPOSITE_AGENT_GEOMETRIES (more are logged and cut), ids that name no file skipped
// (logged); their count.
const unsigned COMPOSITE_AGENT_GEOMETRIES = 8;
unsigned                 CompositeGetAgentGeometry (uint32_t agentId, uint32_t files[COMPOSITE_AGENT_GEOMETRIES]);
// For tests: how many polls ran, and how many interface and team textures were made.
unsigned                 CompositeGetPollCount ();
unsigned                 CompositeGetUiTextureLoads ();

//===========================================================================
// Textures (cpscache.cpp, cpstex.cpp)
//===========================================================================
// A new handle of the cached texture of a file (asserts "fileId").
HGrTexture CompositeCacheGetTexture (uint32_t fileId, uint32_t flags, bool * placeholder);
void       CompositeCacheClear ();
// The monster skin cache, keyed by class id: a new handle, or null.
HGrTexture CompositeSkinCacheFind (uint32_t classId);
void       CompositeSkinCacheAdd (uint32_t classId, HGrTexture texture);

namespace Composite {

HGrTexture ICreateBlitTexture (unsigned blitSlot, uint32_t resolution, uint32_t textureFlags);
HModel     ICreatePlayerModel (uint32_t skeletonFileId, uint32_t resolution, const MathVec3 & position,
               uint32_t modelFlags);
void       IBlitComponent (HModel model, HGrTexture texture, uint32_t profession, uint32_t sex, unsigned blitSlot,
               uint32_t component, uint32_t resolution, uint32_t bltFlags);
void       ITextureBlit (HModel model, HGrTexture texture, uint32_t profession, uint32_t sex, unsigned blitSlot,
               uint32_t component, uint32_t resolution, uint32_t bltFlags, const CICompositeColorOp * color,
               HGrTexture mask);
void       IBuildTeamTexture (HGrTexture texture, uint32_t resolution, uint32_t teamColorId, const GuildCape * tabard);
HGrTexture LoadUiTexture (uint32_t fileId, uint32_t itemFlags, uint32_t dyeColor, uint32_t dyeTint);
// The tinted texture's side for bounds of a width and height: each rounded up to a
// power of two, the width raised to the height.
void       ITintedDims (uint32_t width, uint32_t height, uint32_t * outWidth, uint32_t * outHeight);
// The bounding box of a component's rectangles on a blit slot, full-size coordinates;
// false when it has none.
bool       IGetComponentBounds (uint32_t profession, uint32_t sex, unsigned blitSlot, uint32_t component,
               Rect2u * bounds);

} // namespace Composite
