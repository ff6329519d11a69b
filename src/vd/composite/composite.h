// Composite models: characters assembled from their equipment. Least form: the
// composite data is prepared and released, and the controlled player's composite and
// the item composites are what tests set (CompositeStandIn*).
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/mathutil.h"

void CompositeInit ();
void CompositeShutdown ();
// Releases the controlled player's composite at the end of a game.
void CompositeReleasePlayer ();

// The 68-byte summary of the controlled player's composite: its packed appearance and
// the item composite and dye of each equipment slot (0: empty).
const unsigned COMPOSITE_SUMMARY_BYTES = 68;
const unsigned COMPOSITE_SUMMARY_SLOTS = 8;
struct CompositeSummary {
    uint32_t appearance;
    struct {
        uint32_t compositeId;
        uint32_t dye;
    } slots[COMPOSITE_SUMMARY_SLOTS];
};
static_assert(sizeof(CompositeSummary) == COMPOSITE_SUMMARY_BYTES, "a composite summary is 68 bytes");
// False when there is no controlled player's composite.
bool CompositeGetSummary (CompositeSummary * summary);
// True when the id is an item composite; false for 0.
bool CompositeIsItem (uint32_t compositeId);

// A composite's kind (20 for 0 or an unknown id) and whether it has that kind for the
// profession.
uint32_t CompositeGetKind (uint32_t compositeId);
bool     CompositeIsKindFor (uint32_t compositeId, uint32_t profession, uint32_t kind);
// Appends to files the component files of the item composites that the default archive
// lacks; a non-item id is logged and skipped. Asserts "!idCount || ids" and "files".
void     CompositeAddManifest (unsigned idCount, const uint32_t ids[], TArray<uint32_t> * files);
// Appends to files the component files of every item composite that the default archive
// lacks (the map being entered is an outpost, where any may appear). Asserts "files".
void     CompositeAddAllManifest (TArray<uint32_t> * files);
// The component list of a component type (< COMPOSITE_COMPONENT_TYPES) for a race
// (< COMPOSITE_RACES) and profession (< 11), its length in *count; asserts the three.
// Types 10 and 11 are the faces of sex 1 and 0, 12 and 13 the hair styles. Least form:
// what tests set, else COMPOSITE_DEFAULT_COMPONENTS components for the faces and hair
// styles and none for the rest.
const uint32_t COMPOSITE_COMPONENT_TYPES    = 20;
const uint32_t COMPOSITE_RACES              = 4;
const uint32_t COMPOSITE_COMPONENT_FACE_1   = 10;
const uint32_t COMPOSITE_COMPONENT_FACE_0   = 11;
const uint32_t COMPOSITE_COMPONENT_HAIR_1   = 12;
const uint32_t COMPOSITE_COMPONENT_HAIR_0   = 13;
const unsigned COMPOSITE_DEFAULT_COMPONENTS = 4;
const uint32_t * CompositeGetComponentList (uint32_t type, uint32_t race, uint32_t profession, unsigned * count);
// Asks every pending composite whether it is done and drops the finished ones.
void     CompositePollPending (float seconds);

// The least form's player composite (null: none) and item composites, their kinds and
// component files; how often pending composites were polled.
void CompositeStandInSetPlayer (const CompositeSummary * summary);
void CompositeStandInSetItem (uint32_t compositeId, bool item);
void CompositeStandInSetKind (uint32_t compositeId, uint32_t kind, uint32_t profession);
void CompositeStandInSetFiles (uint32_t compositeId, unsigned count, const uint32_t fileIds[]);
// The component list of a type for every race and profession (count 0: none again).
void CompositeStandInSetComponents (uint32_t type, unsigned count, const uint32_t components[]);
unsigned CompositeStandInGetPolls ();
void CompositeStandInReset ();

//===========================================================================
// Player composites: a character's model built from its packed appearance word, with
// items drawn on it. Least form: the body is one model file per race and sex
// (COMPOSITE_BODY_FILE_FIRST + race x 2 + sex unless a test names another), an item
// is the model of its first component file (CompositeStandInSetFiles) linked to the
// body at the attach key that model declares, and the appearance's height field
// (signed, -8..7) scales the model by 1 + height x COMPOSITE_HEIGHT_STEP. Race, sex,
// face, hair style and profession need a new composite; the rest applies in place.
// The composite keeps its own model handle; closing it closes its items.
//===========================================================================
struct ModelHandle;
struct CompositeHandle;
typedef CompositeHandle * HComposite;
const uint32_t COMPOSITE_PLAYER_KIND      = 3;
const uint32_t COMPOSITE_BODY_FILE_FIRST  = 0x4A000;
const float    COMPOSITE_HEIGHT_STEP      = 0.02f;

// A composite for the appearance at the position, with a new handle of its model in
// *model; asserts "kind == COMPOSITE_PLAYER_KIND" and "model".
HComposite CompositePlayerCreate (uint32_t kind, uint32_t flags, uint32_t appearance, const MathVec3 & position,
               ModelHandle ** model, void * reserved);
void       CompositeClose (HComposite composite);          // null is ignored
// Applies the word in place and reports the height scale (may be null): non-zero when
// done, 0 when a field changed that needs a new composite (nothing applied).
uint32_t   CompositeSetAppearance (HComposite composite, uint32_t appearance, float * heightScale);
// Asserts "compositeId"; an item without a model file is logged and drawn as nothing.
void       CompositeSetItem (HComposite composite, uint32_t compositeId, uint32_t dye, uint32_t dyeExtra);
void       CompositeClearItems (HComposite composite);
// The controlled player's composite (counted; null clears it), the default of
// composite calls without a handle.
void       CompositeSetControlledPlayer (HComposite composite);
HComposite CompositeGetControlledPlayer ();
// The height scale of an appearance word.
float      CompositeGetHeightScale (uint32_t appearance);

// What a player composite holds, for tests: its appearance, items in order (composite
// id, dye, dye extra) and how many composites are open.
struct CompositeItemCall {
    uint32_t compositeId;
    uint32_t dye;
    uint32_t dyeExtra;
};
uint32_t CompositeStandInGetAppearance (HComposite composite);
const CompositeItemCall * CompositeStandInGetItems (HComposite composite, unsigned * count);
unsigned CompositeStandInGetOpenCount ();
// The body model file of a race (0..3) and sex (0, 1): a path, or null for the default.
void     CompositeStandInSetBody (uint32_t race, uint32_t sex, const wchar_t path[]);

//===========================================================================
// Interface textures, slots and team colours. Least form: the interface textures are
// the textures of the file ids (a model file's own image comes with the composite
// data), slots are recorded, and a team texture is filled with one colour.
//===========================================================================
struct GrTextureHandle;
struct GuildCape;

// Texture flags of interface textures.
const uint32_t COMPOSITE_UI_TEXTURE_FLAGS = 80;

// The item's interface texture (a new handle, null for an unknown item); asserts "itemId".
GrTextureHandle * CompositeLoadItemUiTexture (uint32_t itemId);
// Asserts "fileId || !(itemFlags & ITEM_FLAG_COMPOSITE)".
GrTextureHandle * CompositeLoadFlaggedUiTexture (uint32_t fileId, uint32_t itemFlags);
GrTextureHandle * CompositeLoadDyedUiTexture (uint32_t fileId, uint32_t itemFlags, uint32_t dyeA, uint32_t dyeB);
// The geometry file of a composite file (0: none).
uint32_t CompositeGetGeometryFileId (uint32_t compositeFileId);
// Puts an item (0: none) with its dye on an equipment slot.
void     CompositeSetSlot (HComposite composite, unsigned slot, uint32_t itemId, uint32_t dye);

// A new modifiable texture to bake a team colour or cape into, stored on its side:
// 128 x 64 texels at full resolution, 64 x 32 otherwise.
GrTextureHandle * CompositeCreateTeamTexture (bool fullResolution);
// Fills it with the cape's design, or with the team colour without a cape; asserts
// "teamColorId || tabard".
void     CompositeBuildTeamTexture (GrTextureHandle * texture, bool fullResolution, const GuildCape * cape,
             uint32_t teamColorId);

// What the least form recorded and counted, for tests.
struct CompositeSlotCall {
    HComposite composite;
    unsigned   slot;
    uint32_t   itemId;
    uint32_t   dye;
};
const CompositeSlotCall * CompositeStandInGetSlotCalls (unsigned * count);
unsigned CompositeStandInGetTextureLoads ();   // interface and team textures made
void     CompositeStandInSetGeometry (uint32_t compositeFileId, uint32_t geometryFileId);
// The plain colour a team texture gets for a team colour id or a cape.
uint32_t CompositeStandInTeamColor (const GuildCape * cape, uint32_t teamColorId);
