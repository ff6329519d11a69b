// Graphics models: arrays of submodels, each one piece of geometry (a geoset or a
// dynamic geometry) with one material, a colour, an enable flag and material-constant
// overrides. The device draws models by collecting their visible submodels into sort
// lists and turning those into draw batches for the driver.
#pragma once

#include <cstdint>
#include "engine/gr/grmat.h"
#include "base/rtl/mathutil.h"

struct GrMatrix;

// A material's sort order chooses the list its submodels are drawn from (GR_SORTS,
// engine/gr/grmat.h). Order 0 is never drawn; the last only by a call with
// GR_DRAW_ONLY_LAST_SORT.
const uint32_t GR_SORT_LAST = GR_SORTS - 1;

// GrDeviceDrawModels flags.
const uint32_t GR_DRAW_KEEP_DEPTHS    = 0x1;   // order by the nearest depths of the last call without it
const uint32_t GR_DRAW_ONLY_LAST_SORT = 0x2;   // only sort order 16; without it every order but 16
// Each sort order's items in the order the models came, not by shader and texture set
// (depth-sorted orders still go far first, equal depths in that order): for drawing
// without a depth test, where the later of two overlapping items must land on top
// whatever ids their materials took.
const uint32_t GR_DRAW_QUEUE_ORDER    = 0x4;

struct GrModelHandle;
typedef GrModelHandle * HGrModel;
struct GrGeosetHandle;
struct GrLightZoneHandle;

// One submodel per geometry (a geoset or a dynamic geometry, tag 'grgm') and material;
// enables and colours may be null (1 and opaque white). Null when the arrays are
// missing or a handle does not resolve. Close with HandleClose.
HGrModel GrModelCreate (uint32_t count, GrGeosetHandle * const geometry[], GrMaterialHandle * const material[],
    const uint32_t enabled[], const uint32_t colors[]);

// One submodel on a geoset that joins the sources (one vertex group each) under world
// transform i (rows x[i], y[i], z[i]) and texture transform i (u[i], v[i]: the 2-D rows
// of set 0), with a normal and as many coordinate sets as the material reads or the
// fill codes name. Hexadecimal digit j of fillCodes fills set j where a source lacks
// it: 1 with the x and y of its world translation, 2 with zeros. Null when an array
// is missing, a handle does not resolve or the total passes 65536 vertices (logged).
HGrModel GrModelCreateMerged (uint32_t count, GrGeosetHandle * const geosets[], GrMaterialHandle * material,
    const float xWorldTransform[][4], const float yWorldTransform[][4], const float zWorldTransform[][4],
    const float xTextureTransform[][3], const float yTextureTransform[][3], uint32_t fillCodes);
// A copy with its own id, sharing geometry, materials, frustum and light zone; the
// extra light zone is copied. Debug id and layer are 0.
HGrModel GrModelClone (HGrModel model);

// Geometry and materials change only while the model is not queued for drawing; the
// world transforms are kept and the devices drop what they built for the model.
void GrModelSetSubmodelGeoset (HGrModel model, uint32_t index, GrGeosetHandle * geometry);
void GrModelSetGeosets (HGrModel model, uint32_t count, GrGeosetHandle * const geometry[]);
void GrModelSetSubmodelMaterial (HGrModel model, uint32_t index, GrMaterialHandle * material);
void GrModelSetMaterial (HGrModel model, GrMaterialHandle * material);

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
// Transforms may change at any time. World transform `index` from the top of the
// world stack, and back into it; texture and bump transform `index` from the top of
// their stacks (the arrays grow, zero-filled, to reach it).
void GrModelSetTransform (HGrModel model, uint32_t index);
void GrModelLoadTransform (HGrModel model, uint32_t index);
// World transforms first .. first + count - 1 from the matrices, stored as
// GrModelSetTransform stores the top of the stack: a skeleton's bones in one call.
void GrModelSetTransforms (HGrModel model, uint32_t first, uint32_t count, const GrMatrix matrices[]);
// The world transform slots that the model's parts use: every index above is below it.
uint32_t GrModelGetTransformCount (HGrModel model);
void GrModelSetTextureTransform (HGrModel model, uint32_t index);
void GrModelSetBumpTransform (HGrModel model, uint32_t index);

// Frustum and light zones, not while a model is queued for drawing: the current
// frustum object; a zone (null for none); the current zone.
void GrModelSetFrustum (HGrModel model);
void GrModelSetFrustumArray (uint32_t count, const HGrModel models[]);
void GrModelSetLightZone (uint32_t count, const HGrModel models[], GrLightZoneHandle * zone);
void GrModelSetLightZoneDefault (uint32_t count, const HGrModel models[]);

// The frame cache's holds: a cached model must not be closed.
void GrModelAddCacheRef (uint32_t count, const HGrModel models[]);
void GrModelReleaseCacheRef (uint32_t count, const HGrModel models[]);

// Hit test of the enabled submodels' geosets under their transforms; with flags bit 0
// submodels whose shader is excluded from hit tests are skipped. Slope 0 tests a thin
// ray, a positive slope a cone widening by it per unit. The direction must be of unit
// length. True when *distance (in: the farthest wanted) was lowered to a nearer hit.
const uint32_t GR_HIT_SKIP_EXCLUDED = 0x1;
bool GrModelIntersectRay (HGrModel model, const MathVec3 & origin, const MathVec3 & direction, float slope,
    float * distance, uint32_t flags);

// Over the world bound spheres of the models' submodels with a non-zero radius: the
// largest horizontal distance from (centreX, centreY) plus the radius, the lowest z
// minus the radius and the highest z plus it; all 0 when there is none.
void GrBoundModelsCylinder (uint32_t count, const HGrModel models[], float centreX, float centreY, float * radius,
    float heights[2]);

struct GrDeviceHandle;
// Collects the visible submodels of the models (every layer), sorts them and queues
// their draw batches; they reach the driver with the device's next flush. A null
// device is the default device.
void GrDeviceDrawModels (GrDeviceHandle * device, uint32_t count, const HGrModel models[], uint32_t flags);
