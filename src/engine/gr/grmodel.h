// Graphics models: arrays of submodels, each one piece of geometry (a geoset or a
// dynamic geometry) with one material, a colour, an enable flag and material-constant
// overrides. The device draws models by collecting their visible submodels into sort
// lists and turning those into draw batches for the driver.
#pragma once

#include <cstdint>
#include "engine/gr/grmat.h"

// A material's sort order chooses the list its submodels are drawn from (GR_SORTS,
// engine/gr/grmat.h). Order 0 is never drawn; the last only by a call with
// GR_DRAW_ONLY_LAST_SORT.
const uint32_t GR_SORT_LAST = GR_SORTS - 1;

// GrDeviceDrawModels flags.
const uint32_t GR_DRAW_KEEP_DEPTHS    = 0x1;   // order by the nearest depths of the last call without it
const uint32_t GR_DRAW_ONLY_LAST_SORT = 0x2;   // only sort order 16; without it every order but 16

struct GrModelHandle;
typedef GrModelHandle * HGrModel;
struct GrGeosetHandle;

// One submodel per geometry (a geoset or a dynamic geometry, tag 'grgm') and material;
// enables and colours may be null (1 and opaque white). Null when the arrays are
// missing or a handle does not resolve. Close with HandleClose.
HGrModel GrModelCreate (uint32_t count, GrGeosetHandle * const geometry[], GrMaterialHandle * const material[],
    const uint32_t enabled[], const uint32_t colors[]);

// Colours, alpha and enable flags may change while the model is queued for drawing.
void GrModelSetColor (HGrModel model, const uint32_t & color);
void GrModelSetSubmodelColor (HGrModel model, uint32_t index, const uint32_t & color);
void GrModelSetAlpha (HGrModel model, uint8_t alpha);
void GrModelSetEnabled (HGrModel model, uint32_t enabled);
void GrModelSetSubmodelEnabled (HGrModel model, uint32_t index, uint32_t enabled);
// Inserts or replaces the submodel's value of a material constant (GrMatConstGetId).
void GrModelSetSubmodelConstant (HGrModel model, uint32_t index, uint32_t constantId, const float value[4]);
// Any layer draws under mask bit (layer mod 32); the device sums triangles for layers 0-8.
void GrModelSetLayer (HGrModel model, uint32_t layer);
void GrModelSetDebugId (HGrModel model, uint32_t debugId);
// Draws the model under the current frustum object; not while it is queued for drawing.
void GrModelSetFrustum (HGrModel model);

struct GrDeviceHandle;
// Collects the visible submodels of the models (every layer), sorts them and queues
// their draw batches; they reach the driver with the device's next flush. A null
// device is the default device.
void GrDeviceDrawModels (GrDeviceHandle * device, uint32_t count, const HGrModel models[], uint32_t flags);
