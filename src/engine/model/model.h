// Models: model files of the local archive (or, during development, files on disk)
// turned into drawable model instances.
//
// A model file holds a chunk container whose expanded stream carries a geometry
// (meshes, lights, particle clouds, cloths, lightnings, streaks, collision meshes,
// materials) and a skeleton (bounding cylinders, bones, sequences, attachment points,
// events and tracks). Both are read once, cached by kind and file name and shared by
// every instance of the file; a record nobody uses is kept at least 1000 ms. An
// instance (HModel) owns what is per copy: its placement, its graphics model, its
// effects, sounds, links and alpha.
//
// A model file never fails to give an instance: a file that cannot be read, or whose
// data is refused (logged with a result code), gives an unloaded instance drawn as a
// white cylinder of radius 36 from height -72 to 0; ModelIsLoaded tells. The world's z
// axis points down: a model's default up vector is (0, 0, -1), its forward (0, 1, 0).
//
// Animation runs on the model clock (units of 1e-5 s) that ModelUpdateAll advances
// once per frame; ModelAnimate then advances, poses and collects each drawn model.
// Models whose content does not change are posed once and afterwards only collected.
//
// Composites (ModelCreateComposite, ModelSetGeometries) merge their part files into one
// geometry on one pruned skeleton; a part that cannot join is left out with a log line
// and a result word of 0. Far models with an impostor show a picture of themselves
// once ImpostorStart has found a device that can render into texture sheets.
//
// Contract: the game thread only, in an interactive property context. A handle that
// does not resolve, a null name and arguments outside the ranges given here assert.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/mathutil.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"

struct ModelHandle;
typedef ModelHandle * HModel;

const unsigned MODEL_NUM_TEX_BLITIDS = 6;      // blit slots of an instance's textures

// Creation flags (ModelCreate).
const uint32_t MODEL_CREATE_DROP_EMPTY_BLITS = 0x01;   // a composite drops layers of empty blit slots
const uint32_t MODEL_CREATE_NO_IMPOSTOR      = 0x02;
const uint32_t MODEL_CREATE_NO_SOUNDS        = 0x04;
const uint32_t MODEL_CREATE_PRIORITY_SOUNDS  = 0x08;   // sequence sounds with the priority flag
const uint32_t MODEL_CREATE_FULL_DETAIL      = 0x10;
const uint32_t MODEL_CREATE_MATERIALS_READY  = 0x20;   // drawn at once, no fade-in
const uint32_t MODEL_CREATE_IMPOSTOR_OPTION  = 0x40;
const uint32_t MODEL_CREATE_TEXTURE_OPTION   = 0x80;

// Link flags (ModelLink).
const uint32_t MODEL_LINK_ONE_SHOT       = 0x01;   // ends with its sequence; the child must be loaded
const uint32_t MODEL_LINK_OWN_ALPHA      = 0x02;   // else the child follows the parent's alpha
const uint32_t MODEL_LINK_ANIMATE_HIDDEN = 0x04;
const uint32_t MODEL_LINK_PLACE_ONLY     = 0x08;
const uint32_t MODEL_LINK_OWN_SEQUENCE   = 0x10;   // else the child plays the parent's sequence

//===========================================================================
// Files
//===========================================================================
// Off (the default): destroying the last instance destroys every unused file record
// at once. On: unused records wait 1000 ms for the next purge.
void ModelSetKeepUnusedFiles (bool on);
// Destroys every unused file record and the shared texture state; at client shutdown.
void ModelShutdown ();
// What each of fileNameCount (at least 1) model files gives a map's merge of small
// static models: a geoset (a new handle the caller closes, null when the file does not
// qualify: one mesh, one material, a plain first layer, no blit slot), the index of
// its texture in textures (distinct textures in order of first use, the caller's
// handles; entries past *textureCount are null) and its cluster flags (0x1: geometry
// flag 0x20; 0x2: a vertex format with bits 0x300). Every array holds fileNameCount.
void ModelGetClusterInfo (uint32_t fileNameCount, const wchar_t * const fileNames[], HGrGeoset geosets[],
    uint32_t * textureCount, uint32_t textureIndices[], HGrTexture textures[], uint32_t clusterFlags[]);
// Expands a downloaded model or animation file (its stored bytes) into its streams in
// the local archive: the expanded and collision streams, and for an animation file
// its interface image streams. With a state pointer an animation file takes two calls,
// *state non-null between them (the bytes must stay unchanged). Non-zero on success.
// Any thread; expansions of one file take turns.
int  MdlDownloadBloat (uint32_t fileId, unsigned bytes, const void * data, void ** state);

// Counted switches of the client shell: each call with true adds a level, with false
// takes one away. Hidden animation: models with an impostor are always animated; full
// detail: every model at its finest level of detail.
void ModelEnableHiddenAnimation (bool enable);
void ModelEnableFullDetail (bool enable);
bool ModelIsHiddenAnimationEnabled ();
bool ModelIsFullDetailEnabled ();
// A developer key's switch of the model layer: while it is on, every model animated shows
// its complexity view (material kind 2); going off gives each its own kind back, and a
// kind set meanwhile waits for that.
void ModelToggleDebugSwitch ();
bool ModelGetDebugSwitch ();
// (Re)loads the material effects file from an archive path.
void ModelEffectsLoad (const wchar_t path[]);
// The impostor cache, from the interface's start to its stop.
void ImpostorStart ();
void ImpostorStop ();

// The material mode of model materials: 1 for maps of revision 3 and later, else 0
// (the map sets it as it loads and clears it when it goes). A change destroys the
// material sets nobody uses; the ones in use stay until they are rebuilt.
const unsigned MODEL_MATERIAL_MODES = 2;
void     ModelSetMaterialMode (unsigned mode);
unsigned ModelGetMaterialMode ();
// Counted, in pairs around off-screen renders of the map: while on, models count as
// ready at once and new material sets do not wait for their textures.
void     ModelEnableImmediateMaterials (bool on);
// The interface image (item icon) of a model file and its mask, each a new texture or
// null; either output may be null. An archive file unpacks its image streams when it
// lacks them; a disk file has no mask.
void     MdlLoadUiImage (const wchar_t filename[], HGrTexture * image, uint32_t imageFlags, HGrTexture * mask,
    uint32_t maskFlags);

//===========================================================================
// Instances: closed with HandleClose; a linked parent keeps its child alive.
//===========================================================================
// textures: one per blit slot (each duplicated) or null.
HModel ModelCreate (const wchar_t filename[], const MathVec3 & position, uint32_t flags,
    const HGrTexture textures[MODEL_NUM_TEX_BLITIDS]);
HModel ModelCreateSimple (const wchar_t filename[], const MathVec3 & position);
// 1 when the file is ready: a disk path, a file whose records are cached or that has
// no expanded stream, or an archive file whose stream has been read and an instance
// made and kept (its records then wait in the cache for the caller's ModelCreate);
// 0 while its stream is still being read.
int    ModelPreload (const wchar_t filename[]);
// A composite: a copy of the file's skeleton and an empty geometry of its own, drawn as
// the placeholder until ModelSetGeometries.
HModel ModelCreateComposite (const wchar_t skeletonFile[], const MathVec3 & position, uint32_t flags,
    const HGrTexture textures[MODEL_NUM_TEX_BLITIDS]);
// Rebuilds a composite from count (not 0) geometry files; out (optional) receives one
// word per file from the combination.
void   ModelSetGeometries (HModel model, unsigned count, const wchar_t * const filenames[], uint32_t out[]);
void   ModelSetGeometryIds (HModel model, unsigned count, const uint32_t fileIds[], uint32_t out[]);

//===========================================================================
// Animation
//===========================================================================
// ModelAnimate flags (passed down to linked models).
const uint32_t MODEL_ANIM_FLAG_IMPOSTOR_ONLY   = 0x01;   // an impostor in use is not cross-faded
const uint32_t MODEL_ANIM_FLAG_NO_DETAIL       = 0x02;   // no level-of-detail choice
const uint32_t MODEL_ANIM_FLAG_HIDE_PARTICLES  = 0x04;
const uint32_t MODEL_ANIM_FLAG_NO_DRAW         = 0x08;   // animate, append nothing
const uint32_t MODEL_ANIM_FLAG_HIDE_MESHES     = 0x10;

// Once per frame, before the models are animated: the model clock and the model-wide
// services (impostors, preloads, purges).
void   ModelUpdateAll (float seconds);
// Advances the model by seconds and, with a list, poses it for the top of the model
// view stack and appends the graphics models to draw, which stay the model's own
// (valid while it lives, not to be closed by the caller). Without a list only its
// sequences (and their events) advance.
void   ModelAnimate (HModel model, float seconds, TArray<HGrModel> * models, uint32_t flags);

// Sequences. Play flags: 0x1 start at the end, 0x2 cut (no transition), 0x4 once,
// 0x8 hold, 0x10 keep a sequence that is already current (only the flags change).
struct ModelSequenceInfo {
    uint32_t id;
    float    duration;     // seconds
    float    speed;
};
struct ModelSequenceMarker {
    uint32_t value;
    float    seconds;
};
// The first index with the id (or where it would be) and how many have it.
void   ModelFindSequences (HModel model, uint32_t id, uint32_t * count, uint32_t * first);
// An index beyond the sequences is logged and answered with sequence 0.
void   ModelGetSequenceInfo (HModel model, uint32_t index, ModelSequenceInfo * info);
const ModelSequenceMarker * ModelGetSequenceMarkers (HModel model, uint32_t index, uint32_t * count);
void   ModelGetSequenceIds (HModel model, TArray<uint32_t> * ids);
// An unknown id takes its fallback (one step), else the first sequence.
void   ModelPlaySequence (HModel model, uint32_t id, uint32_t flags);
void   ModelPlaySequenceIndex (HModel model, uint32_t index, uint32_t flags);
// Plays the sequence at index over the current one for blendTime seconds, with the
// weight ratio (0 < ratio <= 1) ramped in and out; ignored while another runs.
void   ModelBlendSequence (HModel model, uint32_t index, float startOffset, float blendTime, float rampIn,
    float rampOut, float ratio);
// Layers drive the bones of the sequence's deformer set. Playing a layer again restarts
// it and keeps its weight; the weight changes only through ModelSetLayeredSequenceWeight
// (clamped to 0..1; nothing when the sequence plays no layer).
void   ModelPlayLayeredSequence (HModel model, uint32_t id, float weight, uint32_t flags);
void   ModelSetLayeredSequencePosition (HModel model, uint32_t id, float fraction);
void   ModelSetLayeredSequenceWeight (HModel model, uint32_t id, float weight);
void   ModelStopLayeredSequence (HModel model, uint32_t id);
// Once at start-up: pairs of {sequence id, fallback id (0xFFFFFFFF none)}.
void   ModelSetSequenceFallbacks (unsigned count, const uint32_t pairs[][2]);

// Effects.
void   ModelSetWind (const MathVec3 & wind);
// With set, the model's particle clouds (and its linked models') stop emitting and its
// meshes hide; the longest remaining particle life in seconds.
float  ModelStopEmitting (HModel model, bool set);
void   ModelSetSoundValue (HModel model, uint32_t key, uint32_t value);

//===========================================================================
// Placement and view
//===========================================================================
// forward and up must be of unit length (a squared length within 0.01 of 1), else the
// defaults (0, 1, 0) and (0, 0, -1) are used (logged). Returns 0.
int    ModelSetPosition (HModel model, const MathVec3 & position, const MathVec3 & forward, const MathVec3 & up);
// Keeps the forward even when it is not of unit length (logged), with the default up.
void   ModelSetPositionForward (HModel model, const MathVec3 & position, const MathVec3 & forward);
void   ModelSetPositionOnly (HModel model, const MathVec3 & position);
void   ModelSetScale (HModel model, float scale);                  // 0 < scale < 10000
float  ModelGetScale (HModel model);
// The placement matrix's rows, the rotation scaled.
void   ModelBuildPlacementRows (const MathVec3 & position, const MathVec3 & forward, const MathVec3 & up, float scale,
    float row0[4], float row1[4], float row2[4]);
// The model view stack: the eye that billboards, detail and impostors read. At most 9
// entries; every push is paired with a pop.
void   ModelViewSet (const MathVec3 & eye, const MathVec3 & facing);
void   ModelViewPush ();
void   ModelViewPop ();

//===========================================================================
// Links, attachment points and extents
//===========================================================================
void     ModelLink (HModel parent, uint32_t attachKey, HModel child, uint32_t linkFlags);
void     ModelUnlink (HModel parent, uint32_t attachKey, HModel child);
// Every attachment point with the key, in skeleton order: its world position (and
// direction) once posed, the model's position (and forward) before.
void     ModelGetAttachPoints (HModel model, uint32_t attachKey, TArray<MathVec3> * points,
    TArray<MathVec3> * directions);
void     ModelGetAttachKeys (HModel model, TArray<uint32_t> * keys);
uint32_t ModelGetAttachKey (HModel model);
// Bounding cylinder of layer 0..2.
void     ModelGetLayerExtent (HModel model, unsigned layer, float * radius, float * top, float * bottom);
bool     ModelGetLayerSphere (HModel model, unsigned layer, MathVec3 * point, float * radius);

//===========================================================================
// State and file information
//===========================================================================
bool     ModelIsLoaded (HModel model);
bool     ModelIsPosed (HModel model);
void     ModelGetFileName (HModel model, unsigned chars, wchar_t name[]);
uint32_t ModelGetFileFlags (HModel model);
uint32_t ModelGetSkeletonFlags (HModel model);
float    ModelGetFileScale (HModel model);
// Appends the sound file names of the skeleton's sound records with the key.
void     ModelGetSoundFiles (HModel model, uint32_t key, TArray<const wchar_t *> * names);

//===========================================================================
// Look
//===========================================================================
void ModelSetAlpha (HModel model, uint32_t alpha);                 // low byte
void ModelSetLayer (HModel model, uint32_t layer);                 // 0..31
// New handles of the slot's instance texture and the file's alternate texture (null
// for none); the caller closes them.
void ModelGetTexture (HModel model, unsigned slot, HGrTexture * instanceTexture, HGrTexture * fileTexture);
void ModelSetTexture (HModel model, unsigned slot, HGrTexture texture);
void ModelResetTexture (HModel model, unsigned slot);
void ModelAddEffect (HModel model, uint32_t effectId);             // 0..255
void ModelRemoveEffect (HModel model, uint32_t effectId);
void ModelSetParam (HModel model, unsigned index, const uint32_t value[4]);   // index 0..3
void ModelSetMaterialKind (HModel model, uint32_t kind);
void ModelSetEffectModel (HModel model, uint32_t kind);
// 0: the file's distance; the square (signed) is stored; +infinity switches it off.
void ModelSetImpostorDistance (HModel model, float distance);

//===========================================================================
// Collision data: the collision stream of a model file, and the collision meshes of an
// instance's geometry (layers numbered from 1) under its placement.
//===========================================================================
struct ModelCollisionCylinder {
    uint32_t layer;
    float    radius, top, bottom;
};
struct ModelCollisionRecord {
    uint8_t bytes[16];
};
// The collision stream (stream 11, or the disk file itself); the caller closes it.
HFile ModelOpenCollision (const wchar_t filename[], unsigned * error);
void  ModelReadCollisionInfo (HFile file, uint32_t * skeletonFlags, uint32_t * geometryFlags,
    TArray<ModelCollisionRecord> * records, TArray<ModelCollisionCylinder> * cylinders);
// Per volume its flags (12, 13, 14, 4 or 8 for kinds 0..4) and plane count; the planes
// of all volumes one after the other. Stops at a volume it cannot take whole.
void  ModelReadCollisionPlanes (HFile file, TArray<uint32_t> * volumeFlags, TArray<uint32_t> * planeCounts,
    TArray<MathPlane> * planes);
// The height (z, pointing down) of a layer under a point, probed from 12000 above it.
bool  ModelGetLayerHeight (HModel model, const MathVec3 & point, unsigned layer, float radius, float * height);
// The first layer the segment hits: its number, and *distance lowered to the hit.
bool  ModelIntersectLayers (HModel model, const MathVec3 & start, const MathVec3 & end, float radius,
    float * distance, unsigned * layer);
// The layer's triangles under a point as a positions-only geoset in world space; true
// when *geoset changed (*checksum tells whether they are the same as last time).
bool  ModelCollectLayerTriangles (HModel model, const MathVec3 & point, unsigned layer, float radius,
    HGrGeoset * geoset, uint32_t * checksum);
