// Models and animations.
//
// What the download layer asks of them: a downloaded model file has nothing to expand
// yet and is stored as it arrived.
//
// Model instances (HModel, closed with HandleClose): so far without a model loader, every
// instance shows one fixed graphics model, a lit cube two units wide around its offset,
// whatever its file. Animating advances the instance's clock and hands out its graphics
// models; a played sequence is only recorded. The calls and their contracts are those of
// the full subsystem, which replaces the insides without touching callers.
//
// Contract: the rendering (game) thread only; a missing file name or model asserts.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/mathutil.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"

// Expands a downloaded model or animation file into its streams in the local archive;
// with a state pointer one step per call, *state non-null until finished. Non-zero on
// success.
int MdlDownloadBloat (uint32_t fileId, unsigned bytes, const void * data, void ** state);

struct ModelHandle;
typedef ModelHandle * HModel;

const unsigned MODEL_BLIT_SLOTS = 6;

// A model instance of the file placed at offset; textures: one per blit slot, or null.
HModel ModelCreate (const wchar_t filename[], const MathVec3 & offset, uint32_t value,
           const HGrTexture textures[MODEL_BLIT_SLOTS]);
// Advances the animation by seconds and poses the model; appends its graphics models,
// which stay the model's own (valid while it lives, not to be closed by the caller).
void   ModelAnimate (HModel model, float seconds, TArray<HGrModel> * models, uint32_t flags);
void   ModelPlaySequence (HModel model, uint32_t sequence, uint32_t flags);

// What the instance has recorded so far, for those who check it: the last sequence
// played and its flags (false when none was), and the animation clock in seconds.
bool   ModelGetLastSequence (HModel model, uint32_t * sequence, uint32_t * flags);
float  ModelGetTime (HModel model);

// The material mode of model materials: 1 for maps of revision 3 and later, else 0
// (the map sets it as it loads and clears it when it goes). Materials are rebuilt when
// it changes; so far, with no model materials, the mode is only kept.
const unsigned MODEL_MATERIAL_MODES = 2;
void     ModelSetMaterialMode (unsigned mode);
unsigned ModelGetMaterialMode ();

//===========================================================================
// Model services the client shell drives, in their least form: the switches are kept,
// and there is no cache, effects file or impostor cache behind them yet.
//===========================================================================
void ModelKeepUnusedCache (bool keep);          // 1 keeps models nobody uses in the cache
// Counted switches: each call with true adds one level, with false removes one.
void ModelEnableHiddenAnimation (bool enable);
void ModelEnableFullDetail (bool enable);
bool ModelIsHiddenAnimationEnabled ();
bool ModelIsFullDetailEnabled ();
// (Re)loads the model effects from an archive path.
void ModelEffectsLoad (const wchar_t path[]);
// Releases every model and the model textures.
void ModelShutdown ();
// The impostor cache.
void ImpostorStart ();
void ImpostorStop ();
