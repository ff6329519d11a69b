// Composite models: characters assembled from their equipment. Least form: the
// composite data is prepared and released, and the controlled player's composite and
// the item composites are what tests set (CompositeStandIn*).
#pragma once
#include <cstdint>
#include "base/rtl/array.h"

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
// Asks every pending composite whether it is done and drops the finished ones.
void     CompositePollPending (float seconds);

// The least form's player composite (null: none) and item composites, their kinds and
// component files; how often pending composites were polled.
void CompositeStandInSetPlayer (const CompositeSummary * summary);
void CompositeStandInSetItem (uint32_t compositeId, bool item);
void CompositeStandInSetKind (uint32_t compositeId, uint32_t kind, uint32_t profession);
void CompositeStandInSetFiles (uint32_t compositeId, unsigned count, const uint32_t fileIds[]);
unsigned CompositeStandInGetPolls ();
void CompositeStandInReset ();

//===========================================================================
// Interface textures, slots and team colours. Least form: the interface textures are
// the textures of the file ids (a model file's own image comes with the composite
// data), slots are recorded, and a team texture is filled with one colour.
//===========================================================================
struct GrTextureHandle;
struct GuildCape;
struct CompositeHandle;
typedef CompositeHandle * HComposite;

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
