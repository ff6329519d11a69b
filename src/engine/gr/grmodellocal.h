// Private to the graphics core: the submodel record that models keep and the device
// sorts, and the sort lists and batch writing behind GrDeviceDrawModels.
#pragma once

#include <cstdint>
#include "engine/gr/grbound.h"
#include "engine/gr/grcombiner.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/ddi.h"
#include "base/rtl/array.h"

class CGrLightZone;
class CIGrMaterial;
class CIGrDynamicGeometry;
class CIGrFrustum;
class CIGrGeoset;
class CGrSortList;
class GrDebugDraw;

// One submodel of a model. The sort, batch and light fields are written when the
// model is collected for drawing.
struct GrSubmodel {
    uint32_t         modelId;
    uint32_t         submodelIndex;
    uint32_t         dynasetId;          // DDI_INVALID_ID for a geoset
    uint32_t         geosetId;           // DDI_INVALID_ID for dynamic geometry
    uint32_t         sortOrder;          // below GR_SORTS
    float            viewDistance;       // >= 0, on the projection's w scale
    uint32_t         shaderId;
    uint32_t         shaderFlags;
    uint32_t         textureSetId;
    uint32_t         materialFlags;
    uint32_t         frustumId;          // at the last collection, DDI_INVALID_ID initially
    uint32_t         color;              // ARGB
    CGrLightZone *   lightZone;          // copied from the model at each collection
    CGrLightZone *   extraLightZone;
    GrBound          worldBound;
    uint32_t         lightMask;          // driver light slots of the draw
    TArray<DdiConstOverride> overrides;  // sorted by unsigned id
    CIGrDynamicGeometry * dynamic;       // one reference, or null
    CIGrGeoset *     drawGeoset;         // one reference each, or null
    CIGrGeoset *     hitGeoset;
    CIGrMaterial *   material;           // one reference
    uint32_t         enabled;
};

// A graphics model (DDI type 5). Between its queueing for a draw and the device's
// release of its draw queue the frustum, light zones, geometry and materials stay as
// they are and the model stays alive; so does it while the frame cache holds it.
class CIGrModel : public GrIdObject {
public:
    ~CIGrModel () override;     // asserts while queued or cached

    uint32_t             m_cachedCount = 0;      // frame-cache references
    GrCombiner           m_combiner;             // world transforms, groups, bounds
    uint32_t             m_debugId = 0;          // shown in diagnostics
    CIGrFrustum *        m_frustum = nullptr;    // one reference, or null
    CGrLightZone *       m_lightZone = nullptr;
    CGrLightZone *       m_extraLightZone = nullptr;
    uint32_t             m_layer = 0;            // drawn under mask bit (layer mod 32)
    TArray<GrMatrix>     m_bumpTransforms;       // growth step 4
    uint32_t             m_renderRefCount = 0;   // draw queues holding the model
    TArray<GrSubmodel>   m_submodel;
    TArray<GrMatrix>     m_textureTransforms;    // growth step 4
};

// A model with one reference for the caller and no handle.
CIGrModel * IGrModelCreate (uint32_t count, GrIdObject * const geometry[], CIGrMaterial * const material[],
    const uint32_t enabled[], const uint32_t colors[]);
CIGrModel * IGrModelFromHandle (HGrModel model);       // tag 'grmd', type 5
// The model's handle, which takes over the caller's reference.
HGrModel    IGrModelMakeHandle (CIGrModel * model);
void        IGrModelSetLayer (CIGrModel * model, uint32_t layer);
// World transform `index` becomes the identity.
void        IGrModelResetTransform (CIGrModel * model, uint32_t index);

// Readers of a model's arrays; the pointers stay valid until the model changes.
void IGrModelGetSubmodelTransforms (const CIGrModel * model, uint32_t submodel, uint32_t * count,
    const GrMatrix ** transforms);
void IGrModelGetTextureTransforms (const CIGrModel * model, uint32_t * count, const GrMatrix ** transforms);
void IGrModelGetBumpTransforms (const CIGrModel * model, uint32_t * count, const GrMatrix ** transforms);
// The dynamic geometry, else the draw geoset, else the hit-test geoset.
GrIdObject *     IGrModelGetSubmodelGeometry (const CIGrModel * model, uint32_t submodel);
const GrMatrix * IGrModelGetTransform (const CIGrModel * model, uint32_t index);   // its combined slot
uint32_t         IGrModelGetDebugId (const CIGrModel * model);
// Every group's sphere in world space, the combiner updated first when needed.
void IGrModelGetGroupSpheres (CIGrModel * model, uint32_t * count, const MathVec4 ** spheres);

// Call-backs 19 and 39 to 43, and the direct form of 41 that the driver calls itself.
uint32_t DdiModelGetDebugId (uint32_t modelId);
void     DdiModelGetDepthPlanes (uint32_t frustumId, uint32_t modelId, uint32_t submodel, const float ** planes);
void     DdiModelGetWorldTransforms (uint32_t modelId, uint32_t submodel, const GrMatrix ** transforms);
void     DdiModelGetWorldMatrices (uint32_t modelId, uint32_t submodel, uint32_t * count,
    const DdiMatrix4 ** matrices);
void     DdiModelGetWorldMatrices3x4 (uint32_t modelId, uint32_t submodel, uint32_t * count, const float ** matrices);
void     DdiModelGetBumpMatrices (uint32_t modelId, uint32_t count, const int32_t indexes[], const float ** matrices);
void     DdiModelGetTextureMatrices (uint32_t modelId, uint32_t count, const int32_t indexes[],
    const int32_t threeD[], const DdiMatrix4 ** matrices);

// The device's triangle totals per layer; higher layers draw but are not summed.
const uint32_t GR_LAYERS = 9;

// Holds the model in the device's draw queue until IGrModelReleaseDrawQueue and, when
// bit (layer mod 32) of the mask is set, appends its visible submodels to the lists.
void IGrModelQueueForDraw (uint32_t deviceId, CIGrModel * model, float layerTriangles[GR_LAYERS],
    uint32_t layerMask, uint32_t flags, CGrSortList lists[GR_SORTS]);
// Lets go of the models queued for the device (each as often as it was queued); the
// device calls it when it closes a sub-frame and when it is destroyed.
void IGrModelReleaseDrawQueue (uint32_t deviceId);

const uint32_t GR_SHADER_FLAG_BUMP       = 0x4000;      // sizes the bump transforms
const uint32_t GR_SHADER_FLAG_LIT        = 0x80000;     // the draw takes lights
const uint32_t GR_SHADER_FLAG_NO_HIT     = 0x4000000;   // skipped by hit tests with flag bit 0
const uint32_t GR_MATERIAL_FLAG_HALF_COLOR = 0x2000;    // every byte of the colour halved

enum EGrSortKind {
    GR_SORT_KIND_NONE,
    GR_SORT_KIND_GROUPED,   // nearest depth of shader, shader, nearest depth of texture set, texture set, frustum
    GR_SORT_KIND_DEPTH,     // depth far first, shader, texture set, frustum
    GR_SORT_KIND_STATE,     // shader, texture set, frustum
};
EGrSortKind IGrDrawGetSortKind (unsigned sortOrder);

// The nearest depth of every shader and texture set id drawn, indexed by id.
struct GrDrawDepths {
    TArray<float> shader;
    TArray<float> textureSet;
};

// Sorts a list of its order's kind in place (quicksort, middle pivot, explicit stack
// of 32 ranges, smaller range first); equal keys keep no particular order.
void IGrDrawSortList (EGrSortKind kind, GrSubmodel ** items, unsigned count, const GrDrawDepths & depths);

// Writes the draw batches of the items, in order, into the device's queue 2: a new
// batch whenever the light module runs out of slots. Under a debug-draw object (null
// for none) every item takes lights and draws with the object's substitute material:
// its shader, shader flags, texture set and material flags go into the records.
// Returns the batch count.
unsigned IGrDrawWriteBatches (uint32_t deviceId, GrSubmodel * const * items, unsigned count,
    const GrDrawDepths & depths, const GrDebugDraw * debug);

// The submodels of one sort order collected for a draw, as addresses.
class CGrSortList : public TArray<GrSubmodel *> {
public:
    CGrSortList () { SetGrowth(64); }
};

// Module state of model drawing, shared by every device and kept for the life of the
// program so its storage is reused: the lists, the nearest depths (which
// GR_DRAW_KEEP_DEPTHS reuses from the last call without it) and the chained items.
struct GrDrawState {
    CGrSortList            lists[GR_SORTS];
    GrDrawDepths           depths;
    TArray<GrSubmodel *>   chain;
};
GrDrawState * IGrDrawGetState ();
void IGrDrawStartup ();                 // the lists and both depth arrays, empty
void IGrDrawShutdown ();

// Steps after collection: the nearest depths (kept with GR_DRAW_KEEP_DEPTHS), every
// list sorted by its kind (with GR_DRAW_QUEUE_ORDER in collection order, depth-sorted
// lists by depth alone), the lists
// chained in order, and the batches written to the device's queue 2. Returns the batch
// count.
unsigned IGrDrawListsToBatches (uint32_t deviceId, uint32_t flags, const GrDebugDraw * debug);
