// Composite models: character models assembled at run time from the parts that the
// composite data file (archive file 13290, vd/composite/data/cpsdata.h) names. A player
// composite builds its body from its packed appearance word (face, hair, body parts,
// colours, height) and wears items on nine equipment slots: composite items become part
// of the body and are painted into the model's three blit textures (skin, armour,
// emblem); other items are linked at attachment points as models of their own. A
// monster composite is a fixed model, from a character class or from two files.
//
// Changes never rebuild at once: they mark what changed and queue the composite;
// CompositePollPending, once a frame, rebuilds the queued ones. A composite whose
// textures are still download placeholders (upscaled reduced copies) stays queued until
// the full files arrive.
//
// Handles: player composites are HCompositePlayer, monster composites HComposite, both
// closed with HandleClose (the last reference destroys the composite). Every operation
// takes either kind; the appearance, item, summary, mask and emblem operations act on
// player composites only (a monster handle is ignored). Operations marked "or the
// controlled one" use the controlled player's composite when given null.
//
// Outside data (appearance words, composite and item ids from servers) never reaches an
// assertion: unknown ids are logged and skipped, and an appearance without assets is
// substituted by the nearest one that has them; with none at all the model is the
// model layer's placeholder (logged). The asserts below guard the callers' arguments.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/mathutil.h"

struct ModelHandle;
typedef ModelHandle * HModel;
struct GrTextureHandle;
struct GuildCape;

// Handle records, never objects of these types.
struct CompositeHandle {};
struct CompositePlayerHandle : CompositeHandle {};
typedef CompositeHandle *       HComposite;
typedef CompositePlayerHandle * HCompositePlayer;

// Creation flags of player composites.
const uint32_t COMPOSITE_FLAG_ALT_SKELETON = 0x1;   // the alternative skeleton (type 2)
const uint32_t COMPOSITE_FLAG_FULL_DETAIL  = 0x2;   // the model at its finest detail
const uint32_t COMPOSITE_FLAG_LOADED_LINKS = 0x4;   // linked items only once their files are loaded
// Resolutions: full textures, or the reduced copies with half-size blit textures.
const uint32_t COMPOSITE_RESOLUTION_FULL    = 0;
const uint32_t COMPOSITE_RESOLUTION_REDUCED = 1;

//===========================================================================
// Start-up and creation
//===========================================================================
// Loads the composite data file; when it is missing or corrupt (logged) every composite
// is the placeholder. The client's start-up fetches a corrupt copy again before this runs.
void CompositeStartup ();
// Empties the texture caches and lets go of the controlled player's composite.
void CompositeShutdown ();

// A player composite; *outModel (optional) a new handle of its model, *outScale
// (optional) its height scale.
HCompositePlayer CompositePlayerCreate (uint32_t flags, uint32_t resolution, uint32_t appearance,
                     const MathVec3 & position, HModel * outModel, float * outScale);
// A monster composite of an agent's class, scaled and hue-shifted by its appearance.
HComposite CompositeMonsterCreateForAgent (uint32_t agentId, uint32_t classId, const MathVec3 & position,
               HModel * outModel, float * outScale);
// A monster composite of a model file, with a geometry file of its own (0: none);
// *outScale is 1.
HComposite CompositeMonsterCreate (uint32_t modelFileId, uint32_t geometryFileId, const MathVec3 & position,
               HModel * outModel, float * outScale);

// The controlled player's composite (a reference is held; null lets go), the default
// of the calls below that are marked so.
void     CompositeSetControlledPlayer (HComposite composite);
bool     CompositeIsControlledPlayer (HComposite composite);   // null: whether there is none

// A new handle of the composite's model, null for a composite that has none.
HModel   CompositeGetModel (HComposite composite);
// Slots are below 9 (asserted "equipSlot < ITEM_EQUIP_SLOTS"). A new handle of the
// model linked for the slot, or null.
HModel   CompositeGetSlotModel (HComposite composite, unsigned equipSlot);
uint32_t CompositeGetSlotItem (HComposite composite, unsigned slot);
uint32_t CompositeGetSlotClassFlags (HComposite composite, unsigned equipSlot);
// The geometry of an agent whose class is drawn as a composite, from its composite ids.
void     CompositeSetAgentGeometry (HComposite composite, uint32_t agentId);

//===========================================================================
// Dressing and appearance
//===========================================================================
// Puts an item (0: none) on a slot with a dye (0: the item's own).
void     CompositeSetSlotItem (HComposite composite, unsigned slot, uint32_t itemId, uint32_t dyeColor);
// Puts a composite item on the body (or the controlled one's); asserts "id".
void     CompositeSetItem (HComposite composite, uint32_t compositeId, uint32_t dyeColor, uint32_t dyeTint);
void     CompositeClearItems (HComposite composite);                   // or the controlled one
// Every slot holding the item takes its data again (the item client calls it).
void     CompositeRefreshItem (uint32_t itemId);
// Applies a new appearance in place and answers 1; 0 when profession, race or sex
// changed (nothing applied: a new composite is needed). *outScale (optional) the new
// height scale. Asserts "composite || s_controlledPlayer".
uint32_t CompositeSetAppearance (HComposite composite, uint32_t appearance, float * outScale);
// Shows and hides component parts: a bit per component of the body and item parts.
void     CompositeSetPartMasks (HComposite composite, uint32_t setBase, uint32_t clearBase, uint32_t setItem,
             uint32_t clearItem);
// The emblem texture: a team colour (asserted "teamColorId"), or a guild's cape.
void     CompositeSetTeamColor (HComposite composite, uint32_t teamColorId);
void     CompositeSetCape (HComposite composite, const GuildCape * tabard, uint32_t teamColorId);
void     CompositeClearEmblem (HComposite composite);

// The 68-byte summary of a player composite: its appearance and up to five worn
// composite items (equipment slots 4, 2, 6, 3, 5 in that order) with their dye colour
// and tint (43 for a custom dye of tint 0); entries past count are left as they were.
const unsigned COMPOSITE_SUMMARY_ITEMS = 5;
struct CompositeSummary {
    uint32_t appearance;
    uint32_t count;
    uint32_t compositeId[COMPOSITE_SUMMARY_ITEMS];
    uint32_t dyeColor[COMPOSITE_SUMMARY_ITEMS];
    uint32_t dyeTint[COMPOSITE_SUMMARY_ITEMS];
};
static_assert(sizeof(CompositeSummary) == 68, "a composite summary is 68 bytes");
// 1 when filled (or the controlled one's); without either it is zeroed and 0 answered.
// Asserts "summary".
uint32_t CompositeGetSummary (HComposite composite, CompositeSummary * summary);

//===========================================================================
// Item models and interface textures
//===========================================================================
// The stand-alone model of a composite item (asserts "itemId" and that the item is one).
HModel   CompositeCreateItemModel (uint32_t itemId, const MathVec3 & position);
// The geometry file of a composite item for the controlled player's sex; 0 (logged)
// when it is no item or has none.
uint32_t CompositeGetGeometry (uint32_t compositeId);
// Interface textures of items (new handles the caller closes): the model file's own
// picture, dyed; a solid white texture for a composite without geometry.
GrTextureHandle * CompositeLoadItemUiTexture (uint32_t itemId);                 // asserts "itemId"
GrTextureHandle * CompositeLoadFileUiTexture (uint32_t fileId, uint32_t itemFlags);
GrTextureHandle * CompositeLoadFileUiTextureDyed (uint32_t fileId, uint32_t itemFlags, uint32_t dyeColor,
                      uint32_t dyeTint);
GrTextureHandle * CompositeLoadUiTexture (uint32_t fileId);                     // asserts "fileId"
// A team texture (the emblem blit texture's format and size at the resolution) and
// its picture: a team colour, or a guild's cape (asserts "teamColorId || tabard").
GrTextureHandle * CompositeCreateTeamTexture (uint32_t resolution);
void     CompositeBuildTeamTexture (GrTextureHandle * texture, uint32_t resolution, const GuildCape * tabard,
             uint32_t teamColorId);

//===========================================================================
// Data queries and download lists
//===========================================================================
// Types of the lists character creation offers: faces and hair styles by sex.
const uint32_t COMPOSITE_TYPE_FACE_1 = 10;
const uint32_t COMPOSITE_TYPE_FACE_0 = 11;
const uint32_t COMPOSITE_TYPE_HAIR_1 = 12;
const uint32_t COMPOSITE_TYPE_HAIR_0 = 13;
// The ids of a type (< 20) for a race and profession (< 11), or null and 0.
const uint16_t * CompositeGetIds (uint32_t type, uint32_t race, uint32_t profession, unsigned * count);
// The type (0..19) of an id; 20 for 0 and ids not in the file.
uint32_t CompositeGetType (uint32_t compositeId);
bool     CompositeIsItem (uint32_t compositeId);
bool     CompositeIsItemFor (uint32_t compositeId, uint32_t profession, uint32_t type);
// Appends the files of the ids (development items left out; every file of every id,
// repeats included). Asserts "!idCount || ids" and "files".
void     CompositeAddManifest (unsigned idCount, const uint32_t ids[], TArray<uint32_t> * files);
// Appends every file of every composite but development items, the reduced copy
// (id + 1) in place of each texture. Asserts "files".
void     CompositeAddAllManifest (TArray<uint32_t> * files);
// Runs the queued rebuilds, once a frame.
void     CompositePollPending ();
