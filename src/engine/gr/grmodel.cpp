// Graphics models: creation, destruction and the submodel settings that may change at
// any time.
#include "engine/gr/grmodellocal.h"
#include "engine/gr/grgeometry.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grmatlocal.h"
#include "engine/gr/grtrans.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include <algorithm>
#include <cmath>
#include <cstring>

// Creates, copies and changes models, tests them against rays and sorts their visible submodels
// into draw lists. Each submodel refers to one geometry and one material, and the model's combiner
// turns world transforms and geometry into the bounds used for culling and hit tests. Queueing a
// model for a device raises m_renderRefCount until that device's queue is released, and in between
// a change of geometry, material, frustum or light zone asserts. The scratch arrays are shared by
// all models, so IGrModelStartup must run before the first model is made.
const unsigned MODEL_TRANSFORM_GROWTH = 4;
const unsigned MODEL_OVERRIDE_GROWTH  = 12;

static void ReleaseGeometry (GrSubmodel * submodel) {
    // A geoset is held by two fields with one reference each, so both are released even when they
    // point at the same object.
    if (submodel->dynamic)
        submodel->dynamic->Release();
    if (submodel->drawGeoset)
        submodel->drawGeoset->Release();
    if (submodel->hitGeoset)
        submodel->hitGeoset->Release();
    // SetGeometry writes the fields of one kind only. A dynamic pointer left behind would win over
    // a new geoset in CombinerGeometry.
    submodel->dynamic = nullptr;
    submodel->drawGeoset = submodel->hitGeoset = nullptr;
}

CIGrModel::~CIGrModel () {
    // The draw queues hold bare pointers, and IGrModelReleaseDrawQueue still writes to the model
    // through them, so a queued model has to outlive its queue entry.
    if (m_renderRefCount) {
        LogMsg(2, "Model 0x%x closed while queued for render.\n", m_debugId);
        ASSERTMSG("Model closed while in render queue");
    }
    if (m_cachedCount) {
        LogMsg(2, "Model 0x%x closed while cached.\n", m_debugId);
        ASSERTMSG("Model closed while cached");
    }
    for (unsigned index = m_submodel.Count(); index--; ) {
        GrSubmodel & submodel = m_submodel.Ptr()[index];
        // Called without a null test because SetMaterial gives each submodel a material at
        // creation and ReplaceMaterial swaps it for another.
        IGrMaterialRelease(submodel.material);
        ReleaseGeometry(&submodel);
        submodel.overrides.Clear();
    }
    if (m_frustum)
        GrFrustumRelease(m_frustum);
    if (m_lightZone)
        IGrLightZoneRelease(m_lightZone);
    if (m_extraLightZone)
        IGrLightZoneRelease(m_extraLightZone);
    ReleaseId();
}

CIGrModel * IGrModelFromHandle (HGrModel model) {
    return static_cast<CIGrModel *>(GrIdFromHandle((HHandle)model, HANDLE_KEY_GR_MODEL, DDI_TYPE_MODEL));
}

static GrSubmodel * SubmodelAt (CIGrModel * model, uint32_t index) {
    // Valid indexes run from 0 to Count() - 1. The check is an assertion, and the pointer is
    // formed from the index as given.
    if (index >= model->m_submodel.Count())
        ASSERTMSG("index < m_submodel.Count()");
    return model->m_submodel.Ptr() + index;
}

// The geometry goes to the dynamic field, or for a geoset to both geoset fields (one
// reference each).
static void SetGeometry (GrSubmodel * submodel, GrIdObject * geometry) {
    // Both kinds of geometry come through handles with the same key, so the object's type decides
    // which cast is right.
    if (geometry->GetType() == DDI_TYPE_GEOSET) {
        CIGrGeoset * geoset = static_cast<CIGrGeoset *>(geometry);
        geoset->AddRef();
        geoset->AddRef();
        submodel->drawGeoset = submodel->hitGeoset = geoset;
        submodel->geosetId  = geoset->GetId();
        // One of the two ids names the geometry and the other is set invalid, so a switch of kind
        // leaves no old id behind.
        submodel->dynasetId = DDI_INVALID_ID;
    }
    else {
        CIGrDynamicGeometry * dynamic = static_cast<CIGrDynamicGeometry *>(geometry);
        dynamic->AddRef();
        submodel->dynamic   = dynamic;
        submodel->dynasetId = dynamic->GetId();
        submodel->geosetId  = DDI_INVALID_ID;
    }
}

static void SetMaterial (GrSubmodel * submodel, CIGrMaterial * material) {
    // The previous pointer is overwritten without a release, so a caller replacing a material must
    // keep the old one and release it.
    material->AddRef();
    submodel->material = material;
    // The submodel keeps copies of the draw values. Collection and hit tests here read shaderFlags
    // and sortOrder from these copies, not from the material.
    IGrMaterialGetDrawInfo(material, &submodel->shaderId, &submodel->shaderFlags, &submodel->textureSetId,
                           &submodel->materialFlags, &submodel->sortOrder);
}

// Texture and bump transforms for the largest range the submodels' shaders use; the
// bump ones only for shaders that bump.
static void SizeTransforms (CIGrModel * model) {
    // Example: a bumping shader with range 2 beside a plain one with range 4 gives 4 texture
    // transforms and 2 bump transforms.
    unsigned texture = 0;
    unsigned bump = 0;
    for (unsigned index = 0; index < model->m_submodel.Count(); ++index) {
        const GrSubmodel & submodel = model->m_submodel.Ptr()[index];
        const unsigned range = IGrMaterialGetTexTransformRange(submodel.material);
        texture = std::max(texture, range);
        if (submodel.shaderFlags & GR_SHADER_FLAG_BUMP)
            bump = std::max(bump, range);
    }
    // The arrays grow but are not cut, so transforms already stored stay in place.
    if (model->m_textureTransforms.Count() < texture)
        model->m_textureTransforms.SetCount(texture);
    if (model->m_bumpTransforms.Count() < bump)
        model->m_bumpTransforms.SetCount(bump);
}

// Scratch kept between calls (made at start-up): collection allocates nothing in the
// steady state.
static TArray<const CGrCombinerGeometry *> * s_geometry;
// Filled by UpdateCombiner and copied into the submodels at once; the contents belong to whichever
// model was updated last.
static TArray<GrBound> *                    s_bounds;
// World transforms saved across a rebuild of the combiner.
static TArray<GrMatrix> *                   s_savedTransforms;
// Per device, the models queued since its last release; storage kept between frames.
static TArray<TArray<CIGrModel *>> *        s_drawQueues;

void IGrModelStartup () {
    // Only the two arrays that collection needs are made here. The saved transforms and the draw
    // queues are created at their first use.
    s_geometry = new TArray<const CGrCombinerGeometry *>;
    s_bounds = new TArray<GrBound>;
}

void IGrModelShutdown () {
    // Deleting null is harmless, so arrays that were never needed require no test. Setting the
    // pointers to null lets them be created again and makes a late IGrModelReleaseDrawQueue return
    // at once.
    delete s_drawQueues;
    delete s_savedTransforms;
    delete s_bounds;
    delete s_geometry;
    s_drawQueues = nullptr;
    s_savedTransforms = nullptr;
    s_bounds = nullptr;
    s_geometry = nullptr;
}

static const CGrCombinerGeometry * const * CombinerGeometry (const CIGrModel * model) {
    const unsigned count = model->m_submodel.Count();
    // The returned array is the shared scratch, in submodel order, and holds until the next call
    // for any model.
    s_geometry->SetCount(count);
    for (unsigned index = 0; index < count; ++index) {
        const GrSubmodel & submodel = model->m_submodel.Ptr()[index];
        // Both arms are cast to the common base, since the conditional needs one type. Dynamic
        // geometry comes first because a dynamic submodel has no geoset.
        s_geometry->Ptr()[index] = submodel.dynamic
            ? static_cast<const CGrCombinerGeometry *>(submodel.dynamic)
            : static_cast<const CGrCombinerGeometry *>(submodel.drawGeoset);
    }
    return s_geometry->Ptr();
}

static void BuildCombiner (CIGrModel * model) {
    IGrCombinerBuild(&model->m_combiner, model->m_submodel.Count(), CombinerGeometry(model));
}

// Only a dirty combiner, or one with dynamic geometry, is updated.
static void UpdateCombiner (CIGrModel * model) {
    if (!model->m_combiner.m_combinedDirty && !model->m_combiner.m_dynasetToBound.Count())
        return;
    const unsigned count = model->m_submodel.Count();
    s_bounds->SetCount(count);
    IGrCombinerUpdate(&model->m_combiner, count, CombinerGeometry(model), s_bounds->Ptr(), model->m_debugId);
    // Culling and hit tests read the bound from the submodel. When the early return above is
    // taken, the bounds of the last update stay in force.
    for (unsigned index = 0; index < count; ++index)
        model->m_submodel.Ptr()[index].worldBound = s_bounds->Ptr()[index];
}

// After a change of geometry or material: the geometry's groups are combined anew
// (world transforms kept) and the devices drop what they built for the model.
static void RebuildForDevices (CIGrModel * model, bool geometryChanged) {
    // A change of material leaves the groups as they are, so in that case only the devices are
    // told.
    if (geometryChanged) {
        if (!s_savedTransforms)
            s_savedTransforms = new TArray<GrMatrix>;
        // The transforms must be saved before BuildCombiner replaces the combiner's contents and
        // restored after it; otherwise the model would lose its pose with every change of
        // geometry.
        IGrCombinerSaveTransforms(&model->m_combiner, s_savedTransforms);
        BuildCombiner(model);
        IGrCombinerRestoreTransforms(&model->m_combiner, s_savedTransforms->Count(), s_savedTransforms->Ptr());
    }
    GrIdReleaseOnDevices(DDI_TYPE_MODEL, model->GetId());
}

static void CheckNotQueued (const CIGrModel * model) {
    // Guards the changes that would pull objects from under queued submodels. Colour, enabled
    // state, constants and layer are set without this check.
    if (model->m_renderRefCount)
        ASSERTMSG("m_renderRefCount == 0");
}

CIGrModel * IGrModelCreate (uint32_t count, GrIdObject * const geometry[], CIGrMaterial * const material[],
                            const uint32_t enabled[], const uint32_t colors[]) {
    CIGrModel * model = new CIGrModel;
    model->AssignId(DDI_TYPE_MODEL);
    // This reference is the caller's. IGrModelMakeHandle gives it up when the model goes behind a
    // handle.
    model->AddRef();
    model->m_textureTransforms.SetGrowth(MODEL_TRANSFORM_GROWTH);
    model->m_bumpTransforms.SetGrowth(MODEL_TRANSFORM_GROWTH);
    // Sized before any pointer into the array is taken. Sort lists later hold pointers to these
    // elements, so the array must not be resized while the model is queued.
    model->m_submodel.SetCount(count);
    for (uint32_t index = 0; index < count; ++index) {
        GrSubmodel * submodel = model->m_submodel.Ptr() + index;
        submodel->overrides.SetGrowth(MODEL_OVERRIDE_GROWTH);
        // The driver's call-backs name a submodel by model id and index, so both are stored in the
        // record.
        submodel->modelId       = model->GetId();
        submodel->submodelIndex = index;
        // Stays invalid until CollectSubmodels writes the id of the frustum it culled against.
        submodel->frustumId     = DDI_INVALID_ID;
        // Without an array each submodel starts with all colour bits set, alpha included, and
        // enabled.
        submodel->color         = colors ? colors[index] : 0xFFFFFFFF;
        submodel->enabled       = enabled ? enabled[index] : 1;
        SetGeometry(submodel, geometry[index]);
        SetMaterial(submodel, material[index]);
    }
    // Both steps walk all submodels, reading their materials and geometry, so they come after the
    // loop has filled them.
    SizeTransforms(model);
    BuildCombiner(model);
    return model;
}

HGrModel GrModelCreate (uint32_t count, GrGeosetHandle * const geometry[], GrMaterialHandle * const material[],
                        const uint32_t enabled[], const uint32_t colors[]) {
    if (!geometry) {
        ASSERTMSG("geoset");
        return nullptr;
    }
    if (!material) {
        ASSERTMSG("material");
        return nullptr;
    }
    // All handles are resolved before a model exists, so a bad one leaves nothing to undo. The
    // pointers here carry no reference of their own; the model takes its own in IGrModelCreate.
    TArray<GrIdObject *> geometryObjects;
    TArray<CIGrMaterial *> materialObjects;
    geometryObjects.SetCount(count);
    materialObjects.SetCount(count);
    for (uint32_t index = 0; index < count; ++index) {
        geometryObjects.Ptr()[index] = static_cast<GrIdObject *>(
            HandleGetObject((HHandle)geometry[index], HANDLE_KEY_GR_GEOM));
        materialObjects.Ptr()[index] = IGrMaterialFromHandle(material[index]);
        if (!geometryObjects.Ptr()[index] || !materialObjects.Ptr()[index]) {
            ASSERTMSG("result");
            return nullptr;
        }
    }
    return IGrModelMakeHandle(IGrModelCreate(count, geometryObjects.Ptr(), materialObjects.Ptr(), enabled, colors));
}

HGrModel IGrModelMakeHandle (CIGrModel * model) {
    ASSERT(PropIsInteractive());
    HGrModel handle = (HGrModel)HandleCreate(model, "HGrModel", HANDLE_KEY_GR_MODEL);
    // Gives up the creator's reference once the handle exists. Callers must not release the model
    // again after this call.
    model->Release();
    return handle;
}

void GrModelSetColor (HGrModel model, const uint32_t & color) {
    CIGrModel * ptr = IGrModelFromHandle(model);
    for (unsigned index = ptr->m_submodel.Count(); index--; )
        ptr->m_submodel.Ptr()[index].color = color;
}

void GrModelSetSubmodelColor (HGrModel model, uint32_t index, const uint32_t & color) {
    SubmodelAt(IGrModelFromHandle(model), index)->color = color;
}

void GrModelSetAlpha (HGrModel model, uint8_t alpha) {
    CIGrModel * ptr = IGrModelFromHandle(model);
    for (unsigned index = 0; index < ptr->m_submodel.Count(); ++index) {
        uint32_t & color = ptr->m_submodel.Ptr()[index].color;
        // Alpha is the top byte and the other three are kept: 0xFF336699 with alpha 0x80 becomes
        // 0x80336699.
        color = (color & 0x00FFFFFF) | ((uint32_t)alpha << 24);
    }
}

void GrModelSetEnabled (HGrModel model, uint32_t enabled) {
    CIGrModel * ptr = IGrModelFromHandle(model);
    for (unsigned index = ptr->m_submodel.Count(); index--; )
        ptr->m_submodel.Ptr()[index].enabled = enabled;
}

void GrModelSetSubmodelEnabled (HGrModel model, uint32_t index, uint32_t enabled) {
    SubmodelAt(IGrModelFromHandle(model), index)->enabled = enabled;
}

void GrModelSetSubmodelConstant (HGrModel model, uint32_t index, uint32_t constantId, const float value[4]) {
    TArray<DdiConstOverride> & overrides = SubmodelAt(IGrModelFromHandle(model), index)->overrides;
    unsigned at = 0;
    // The overrides are kept in ascending id order without duplicates. With ids 3 and 7 stored, id
    // 5 stops at position 1 and is inserted before 7, while id 7 finds its entry and overwrites
    // the value.
    while (at < overrides.Count() && overrides.Ptr()[at].id < constantId)
        ++at;
    DdiConstOverride * entry;
    if (at < overrides.Count() && overrides.Ptr()[at].id == constantId)
        entry = overrides.Ptr() + at;
    else {
        // The entry is taken from InsertAt rather than from an earlier pointer, since inserting
        // can move the storage.
        entry = overrides.InsertAt(at);
        entry->id = constantId;
    }
    std::copy(value, value + 4, entry->value);
}

void GrModelSetLayer (HGrModel model, uint32_t layer) {
    IGrModelSetLayer(IGrModelFromHandle(model), layer);
}

void IGrModelSetLayer (CIGrModel * model, uint32_t layer) {
    // Not range-checked here. Queueing takes the layer modulo 32 for the mask, and the triangle
    // totals skip layers from GR_LAYERS up.
    model->m_layer = layer;
}

void GrModelSetDebugId (HGrModel model, uint32_t debugId) {
    IGrModelFromHandle(model)->m_debugId = debugId;
}

//===========================================================================
// Copies
//===========================================================================
HGrModel GrModelClone (HGrModel model) {
    const CIGrModel * source = IGrModelFromHandle(model);
    CIGrModel * copy = new CIGrModel;
    copy->AssignId(DDI_TYPE_MODEL);
    copy->AddRef();
    // The combiner is copied with its transforms, so the copy stands where the source does and
    // needs no build. The render and cache counts are not copied, because queue entries and cache
    // references belong to the source.
    copy->m_combiner          = source->m_combiner;
    copy->m_bumpTransforms    = source->m_bumpTransforms;
    copy->m_textureTransforms = source->m_textureTransforms;
    copy->m_submodel          = source->m_submodel;
    for (unsigned index = 0; index < copy->m_submodel.Count(); ++index) {
        GrSubmodel & submodel = copy->m_submodel.Ptr()[index];
        // Without its own id here, the driver's call-backs for the copy would read the transforms
        // of the source.
        submodel.modelId = copy->GetId();
        // Copying the array duplicated the pointers without counting them. Each field needs its
        // own reference, because the destructors of both models will release it.
        if (submodel.dynamic)
            submodel.dynamic->AddRef();
        if (submodel.drawGeoset)
            submodel.drawGeoset->AddRef();
        if (submodel.hitGeoset)
            submodel.hitGeoset->AddRef();
        submodel.material->AddRef();
    }
    // The frustum and the light zone are shared with the source, one more reference each.
    if ((copy->m_frustum = source->m_frustum) != nullptr)
        IGrFrustumAddRef(copy->m_frustum);
    if ((copy->m_lightZone = source->m_lightZone) != nullptr)
        IGrLightZoneAddRef(copy->m_lightZone);
    // The extra zone is cloned instead of shared, so the copy has a separate object.
    if (source->m_extraLightZone)
        copy->m_extraLightZone = GrLightZoneClone(source->m_extraLightZone);
    return IGrModelMakeHandle(copy);
}

//===========================================================================
// Geometry and materials
//===========================================================================
static GrIdObject * GeometryFromHandle (GrGeosetHandle * geometry) {
    // A handle that does not resolve asserts and yields null, and the setters then return with the
    // model unchanged.
    GrIdObject * object = static_cast<GrIdObject *>(HandleGetObject((HHandle)geometry, HANDLE_KEY_GR_GEOM));
    if (!object)
        ASSERTMSG("geometryPtr");
    return object;
}

static void ReplaceGeometry (GrSubmodel * submodel, GrIdObject * geometry) {
    geometry->AddRef();     // the same geometry again must outlive its release
    ReleaseGeometry(submodel);
    SetGeometry(submodel, geometry);
    geometry->Release();
}

void GrModelSetSubmodelGeoset (HGrModel model, uint32_t index, GrGeosetHandle * geometry) {
    CIGrModel * ptr = IGrModelFromHandle(model);
    GrIdObject * object = GeometryFromHandle(geometry);
    if (!object)
        return;
    CheckNotQueued(ptr);
    ReplaceGeometry(SubmodelAt(ptr, index), object);
    RebuildForDevices(ptr, true);
}

void GrModelSetGeosets (HGrModel model, uint32_t count, GrGeosetHandle * const geometry[]) {
    CIGrModel * ptr = IGrModelFromHandle(model);
    if (!count) {
        ASSERTMSG("count");
        return;
    }
    if (!geometry) {
        ASSERTMSG("geoset");
        return;
    }
    TArray<GrIdObject *> objects;
    objects.SetCount(count);
    // Resolved completely before the first replacement, so one bad handle leaves all submodels as
    // they were.
    for (uint32_t index = 0; index < count; ++index) {
        if ((objects.Ptr()[index] = GeometryFromHandle(geometry[index])) == nullptr)
            return;
    }
    CheckNotQueued(ptr);
    // Fewer geometries than submodels are allowed: with 5 submodels and a count of 2, submodels 0
    // and 1 change and the rest keep theirs.
    if (count > ptr->m_submodel.Count()) {
        ASSERTMSG("count <= m_submodel.Count()");
        return;
    }
    for (uint32_t index = 0; index < count; ++index)
        ReplaceGeometry(ptr->m_submodel.Ptr() + index, objects.Ptr()[index]);
    // Rebuilt once after the loop, because combining reads the geometry of the whole model.
    RebuildForDevices(ptr, true);
}

// The transform arrays grow, uninitialised, to what the new shader reads.
static void ReplaceMaterial (CIGrModel * model, GrSubmodel * submodel, CIGrMaterial * material) {
    // The old material is released after the new one has its reference, so setting the same
    // material again cannot destroy it in between.
    CIGrMaterial * old = submodel->material;
    SetMaterial(submodel, material);
    IGrMaterialRelease(old);
    const unsigned range = IGrMaterialGetTexTransformRange(material);
    if (model->m_textureTransforms.Count() < range)
        model->m_textureTransforms.SetCount(range);
    // Grown here for any shader, whereas SizeTransforms counts bumping shaders only.
    if (model->m_bumpTransforms.Count() < range)
        model->m_bumpTransforms.SetCount(range);
}

static CIGrMaterial * MaterialFromHandle (GrMaterialHandle * material) {
    CIGrMaterial * ptr = IGrMaterialFromHandle(material);
    if (!ptr)
        ASSERTMSG("materialPtr");
    return ptr;
}

// One submodel's material, or with `all` every submodel's from the last to the first.
static void ChangeMaterial (HGrModel model, bool all, uint32_t index, GrMaterialHandle * material) {
    CIGrModel * ptr = IGrModelFromHandle(model);
    CIGrMaterial * object = MaterialFromHandle(material);
    if (!object)
        return;
    CheckNotQueued(ptr);
    if (!all)
        ReplaceMaterial(ptr, SubmodelAt(ptr, index), object);
    else {
        for (unsigned at = ptr->m_submodel.Count(); at--; )
            ReplaceMaterial(ptr, ptr->m_submodel.Ptr() + at, object);
    }
    // The geometry is the same, so the combiner and its transforms stay; the devices still drop
    // what they built from the old shader.
    RebuildForDevices(ptr, false);
}

void GrModelSetSubmodelMaterial (HGrModel model, uint32_t index, GrMaterialHandle * material) {
    ChangeMaterial(model, false, index, material);
}

void GrModelSetMaterial (HGrModel model, GrMaterialHandle * material) {
    ChangeMaterial(model, true, 0, material);
}

//===========================================================================
// Transforms
//===========================================================================
void GrModelSetTransform (HGrModel model, uint32_t index) {
    CIGrModel * ptr = IGrModelFromHandle(model);
    IGrCombinerSetTransform(&ptr->m_combiner, index, ptr->m_debugId);
}

void GrModelSetTransforms (HGrModel model, uint32_t first, uint32_t count, const GrMatrix matrices[]) {
    CIGrModel * ptr = IGrModelFromHandle(model);
    IGrCombinerStoreTransforms(&ptr->m_combiner, first, count, matrices, ptr->m_debugId);
}

uint32_t GrModelGetTransformCount (HGrModel model) {
    // Counts the transforms as callers index them, not the combined ones, whose number may differ.
    return IGrModelFromHandle(model)->m_combiner.m_worldToCombined.Count();
}

void GrModelLoadTransform (HGrModel model, uint32_t index) {
    GrTransformLoad(GR_TRANSFORM_WORLD, *IGrModelGetTransform(IGrModelFromHandle(model), index));
}

const GrMatrix * IGrModelGetTransform (const CIGrModel * model, uint32_t index) {
    const GrCombiner & combiner = model->m_combiner;
    if (index >= combiner.m_worldToCombined.Count())
        ASSERTMSG("index < m_worldToCombined.Count()");
    // The caller's index goes through the map first: if entry 5 of m_worldToCombined holds 2,
    // index 5 reads combined transform 2.
    return combiner.m_combinedTransform.Ptr() + combiner.m_worldToCombined.Ptr()[index];
}

void IGrModelResetTransform (CIGrModel * model, uint32_t index) {
    // The cast is sound because the model itself was passed as non-const; the shared lookup merely
    // returns a const pointer.
    GrMatrixIdentity(const_cast<GrMatrix *>(IGrModelGetTransform(model, index)));
    // Written past the combiner's own functions, so the dirty mark must be set by hand or the
    // world bounds would keep the old position.
    model->m_combiner.m_combinedDirty = 1;
}

// Entries added to reach the index are zero.
static void StoreTransform (TArray<GrMatrix> * transforms, uint32_t index, uint32_t stack) {
    const unsigned count = transforms->Count();
    if (index >= count) {
        // Example: with 2 entries and index 5 the count becomes 6, entries 2 to 5 are cleared, and
        // entry 5 then receives the top of the stack.
        transforms->SetCount(index + 1);
        memset(transforms->Ptr() + count, 0, (index + 1 - count) * sizeof(GrMatrix));
    }
    transforms->Ptr()[index] = *GrTransformGetTop(stack);
}

void GrModelSetTextureTransform (HGrModel model, uint32_t index) {
    StoreTransform(&IGrModelFromHandle(model)->m_textureTransforms, index, GR_TRANSFORM_TEXTURE);
}

void GrModelSetBumpTransform (HGrModel model, uint32_t index) {
    StoreTransform(&IGrModelFromHandle(model)->m_bumpTransforms, index, GR_TRANSFORM_BUMP);
}

//===========================================================================
// Light zones and cache references
//===========================================================================
static void SetLightZones (uint32_t count, const HGrModel models[], CGrLightZone * zone) {
    for (uint32_t index = 0; index < count; ++index) {
        CIGrModel * ptr = IGrModelFromHandle(models[index]);
        CheckNotQueued(ptr);
        // The new reference comes before the release below, so setting the zone a model already
        // has cannot free it. A null zone just detaches the old one.
        if (zone)
            IGrLightZoneAddRef(zone);
        if (ptr->m_lightZone)
            IGrLightZoneRelease(ptr->m_lightZone);
        ptr->m_lightZone = zone;
    }
}

void GrModelSetLightZone (uint32_t count, const HGrModel models[], GrLightZoneHandle * zone) {
    CGrLightZone * ptr = nullptr;
    // A null handle is valid and clears the zone. Any other handle must resolve, or no model is
    // changed.
    if (zone) {
        if (!HandleGetObject((HHandle)zone, HANDLE_KEY_GR_LIGHT_ZONE)) {
            ASSERTMSG("zonePtr");
            return;
        }
        ptr = IGrLightZoneFromHandle(zone);
    }
    SetLightZones(count, models, ptr);
}

void GrModelSetLightZoneDefault (uint32_t count, const HGrModel models[]) {
    SetLightZones(count, models, GrLightZoneGetCurrent());
}

void GrModelAddCacheRef (uint32_t count, const HGrModel models[]) {
    for (uint32_t index = 0; index < count; ++index)
        ++IGrModelFromHandle(models[index])->m_cachedCount;
}

void GrModelReleaseCacheRef (uint32_t count, const HGrModel models[]) {
    for (uint32_t index = 0; index < count; ++index) {
        CIGrModel * ptr = IGrModelFromHandle(models[index]);
        if (!ptr->m_cachedCount) {
            ASSERTMSG("m_cachedCount");
            // A count already at zero is left there, and the remaining models are still handled.
            continue;
        }
        --ptr->m_cachedCount;
    }
}

//===========================================================================
// Hit tests
//===========================================================================
void GrBoundModelsCylinder (uint32_t count, const HGrModel models[], float centreX, float centreY, float * radius,
                            float heights[2]) {
    ASSERT(!count || models);
    ASSERT(radius && heights);
    // The first sphere sets the values instead of being compared with the zeros: a single sphere
    // at height 10 with radius 2 must give a lowest of 8, not 0.
    bool any = false;
    float outer = 0, lowest = 0, highest = 0;
    for (uint32_t m = 0; m < count; ++m) {
        CIGrModel * ptr = IGrModelFromHandle(models[m]);
        // The world bounds may be out of date, so they are refreshed before being read. Disabled
        // submodels count towards the cylinder too.
        UpdateCombiner(ptr);
        for (unsigned index = 0; index < ptr->m_submodel.Count(); ++index) {
            const GrBound & bound = ptr->m_submodel.Ptr()[index].worldBound;
            const float r = bound.m_sphereRadius;
            // A bound of radius 0 encloses nothing and would only drag the cylinder towards its
            // centre.
            if (r == 0)
                continue;
            const float dx = bound.m_center.x - centreX, dy = bound.m_center.y - centreY;
            // The farthest point of the sphere from the vertical axis: a centre 3 and 4 away with
            // radius 2 reaches 5 + 2 = 7.
            const float reach = sqrtf(dx * dx + dy * dy) + r;
            const float low = bound.m_center.z - r, high = bound.m_center.z + r;
            outer = any ? std::max(outer, reach) : reach;
            lowest = any ? std::min(lowest, low) : low;
            highest = any ? std::max(highest, high) : high;
            any = true;
        }
    }
    *radius = outer;
    // With no models, or none with a bound, the radius and both heights are 0.
    heights[0] = lowest;
    heights[1] = highest;
}

bool GrModelIntersectRay (HGrModel model, const MathVec3 & origin, const MathVec3 & direction, float slope,
                          float * distance, uint32_t flags) {
    CIGrModel * ptr = IGrModelFromHandle(model);
    const float lengthSq = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
    // The squared length may be off by 0.02, which is about 1 percent in length: 1.005 gives 1.010
    // and passes, 1.02 gives 1.040 and asserts.
    if (fabsf(lengthSq - 1) > 0.02f) {
        LogMsg(2, "(%g, %g, %g) magnitude %g", direction.x, direction.y, direction.z, sqrtf(lengthSq));
        ASSERTMSG("Invalid unit vector");
    }
    // Dynamic geometry alone does not force an update here, unlike in collection, because its
    // submodels have no hit geoset and are skipped below.
    if (ptr->m_combiner.m_combinedDirty)
        UpdateCombiner(ptr);
    bool hit = false;
    for (unsigned index = ptr->m_submodel.Count(); index--; ) {
        const GrSubmodel & submodel = ptr->m_submodel.Ptr()[index];
        if (!submodel.enabled || !submodel.hitGeoset)
            continue;
        if ((flags & GR_HIT_SKIP_EXCLUDED) && (submodel.shaderFlags & GR_SHADER_FLAG_NO_HIT))
            continue;
        if (slope == 0) {
            // *distance is read as well as written, so the caller must set it to the farthest hit
            // wanted. With 50 on entry, a bound first met at 60 is skipped.
            if (!(GrBoundRayEntry(submodel.worldBound, origin, direction) < *distance))
                continue;
        }
        else if (!GrBoundHitsCone(submodel.worldBound, origin, direction, slope))
            continue;
        uint32_t count;
        const GrMatrix * transforms;
        IGrModelGetSubmodelTransforms(ptr, index, &count, &transforms);
        // The loop goes on after a hit, since a submodel tested later may be nearer.
        if (IGrGeosetIntersect(submodel.hitGeoset, transforms, origin, direction, slope, distance))
            hit = true;
    }
    return hit;
}

//===========================================================================
// Readers, and the driver's call-backs
//===========================================================================
void IGrModelGetSubmodelTransforms (const CIGrModel * model, uint32_t submodel, uint32_t * count,
                                    const GrMatrix ** transforms) {
    if (submodel >= model->m_submodel.Count())
        ASSERTMSG("submodel < m_submodel.Count()");
    // The combiner reports an unsigned, which the language does not promise to be the same type as
    // uint32_t, hence the local.
    unsigned groups;
    IGrCombinerGetSubmodelTransforms(&model->m_combiner, submodel, &groups, transforms);
    *count = groups;
}

void IGrModelGetTextureTransforms (const CIGrModel * model, uint32_t * count, const GrMatrix ** transforms) {
    *count = model->m_textureTransforms.Count();
    *transforms = model->m_textureTransforms.Ptr();
}

void IGrModelGetBumpTransforms (const CIGrModel * model, uint32_t * count, const GrMatrix ** transforms) {
    *count = model->m_bumpTransforms.Count();
    *transforms = model->m_bumpTransforms.Ptr();
}

GrIdObject * IGrModelGetSubmodelGeometry (const CIGrModel * model, uint32_t submodel) {
    if (submodel >= model->m_submodel.Count())
        ASSERTMSG("submodel < m_submodel.Count()");
    const GrSubmodel & record = model->m_submodel.Ptr()[submodel];
    if (record.dynamic)
        return record.dynamic;
    // The hit geoset is the last resort, for a record without draw geometry.
    return record.drawGeoset ? record.drawGeoset : record.hitGeoset;
}

uint32_t IGrModelGetDebugId (const CIGrModel * model) {
    return model->m_debugId;
}

void IGrModelGetGroupSpheres (CIGrModel * model, uint32_t * count, const MathVec4 ** spheres) {
    // Updating first makes the spheres current. The returned pointer leads into the model's own
    // array, so it should not be kept across a later update or rebuild.
    UpdateCombiner(model);
    *count = model->m_combiner.m_combinedTransformedBound.Count();
    *spheres = model->m_combiner.m_combinedTransformedBound.Ptr();
}

static const CIGrModel * ModelFromId (uint32_t modelId) {
    // The call-backs below use the result without a null test, so the id must belong to a living
    // model.
    return static_cast<const CIGrModel *>(GrIdDeref(DDI_TYPE_MODEL, modelId));
}

uint32_t DdiModelGetDebugId (uint32_t modelId) {
    return ModelFromId(modelId)->m_debugId;
}

void DdiModelGetDepthPlanes (uint32_t frustumId, uint32_t modelId, uint32_t submodel, const float ** planes) {
    uint32_t count;
    const GrMatrix * transforms;
    // Like the other transform call-backs, this runs no update of its own and reads the combiner
    // as CollectSubmodels left it.
    IGrModelGetSubmodelTransforms(ModelFromId(modelId), submodel, &count, &transforms);
    IGrTransformDepthPlanes(frustumId, count, transforms, planes);
}

void DdiModelGetWorldTransforms (uint32_t modelId, uint32_t submodel, const GrMatrix ** transforms) {
    uint32_t count;
    // The driver's interface has no room for the count here, so it is dropped.
    IGrModelGetSubmodelTransforms(ModelFromId(modelId), submodel, &count, transforms);
}

void DdiModelGetWorldMatrices (uint32_t modelId, uint32_t submodel, uint32_t * count,
                               const DdiMatrix4 ** matrices) {
    const GrMatrix * transforms;
    IGrModelGetSubmodelTransforms(ModelFromId(modelId), submodel, count, &transforms);
    // *count was filled by the call above and is now the number of matrices to convert, so the
    // order of the two calls matters.
    IGrTransformWorldMatrices(*count, transforms, matrices);
}

void DdiModelGetWorldMatrices3x4 (uint32_t modelId, uint32_t submodel, uint32_t * count, const float ** matrices) {
    const GrMatrix * transforms;
    IGrModelGetSubmodelTransforms(ModelFromId(modelId), submodel, count, &transforms);
    IGrTransformWorldMatrices3x4(*count, transforms, matrices);
}

void DdiModelGetBumpMatrices (uint32_t modelId, uint32_t count, const int32_t indexes[], const float ** matrices) {
    const CIGrModel * model = ModelFromId(modelId);
    IGrTransformBumpMatrices(count, indexes, model->m_bumpTransforms.Count(), model->m_bumpTransforms.Ptr(),
        matrices);
}

void DdiModelGetTextureMatrices (uint32_t modelId, uint32_t count, const int32_t indexes[], const int32_t threeD[],
                                 const DdiMatrix4 ** matrices) {
    const CIGrModel * model = ModelFromId(modelId);
    IGrTransformTextureMatrices(count, indexes, threeD, model->m_textureTransforms.Count(),
        model->m_textureTransforms.Ptr(), matrices);
}

//===========================================================================
// Drawing
//===========================================================================
static void SetFrustum (CIGrModel * model, CIGrFrustum * frustum) {
    CheckNotQueued(model);
    // Referenced before the old one is released, so that setting the same frustum again keeps it
    // alive.
    IGrFrustumAddRef(frustum);
    if (model->m_frustum)
        GrFrustumRelease(model->m_frustum);
    model->m_frustum = frustum;
}

void GrModelSetFrustum (HGrModel model) {
    GrModelSetFrustumArray(1, &model);
}

void GrModelSetFrustumArray (uint32_t count, const HGrModel models[]) {
    // Fetched once, so all the models share the frustum that is current at the time of the call,
    // and later changes of the current one do not reach them.
    CIGrFrustum * frustum = GrTransformGetFrustum();
    for (uint32_t index = 0; index < count; ++index)
        SetFrustum(IGrModelFromHandle(models[index]), frustum);
}

static void CollectSubmodels (CIGrModel * model, uint32_t deviceId, float layerTriangles[], uint32_t flags,
                              CGrSortList lists[]) {
    // Comes first because the culling below reads the submodels' world bounds.
    UpdateCombiner(model);
    // A model must have been given a frustum with GrModelSetFrustum or GrModelSetFrustumArray
    // before it is drawn in a visible layer.
    if (!model->m_frustum)
        ASSERTMSG("m_frustum");
    uint32_t frustumId;
    const MathPlane * planes;
    float depthRange;
    unsigned occluderCount;
    const MathPlane * occluders;
    GrFrustumGetCullData(model->m_frustum, &frustumId, &planes, &depthRange, &occluderCount, &occluders);
    const uint32_t quality = IGrDeviceGetMaterialQuality(deviceId);

    uint32_t appended = 0;
    for (unsigned index = 0; index < model->m_submodel.Count(); ++index) {
        GrSubmodel * submodel = model->m_submodel.Ptr() + index;
        // A submodel whose material is not ready is left out of this collection and gets another
        // chance when the model is next queued.
        if (!submodel->enabled || !IGrMaterialIsReady(submodel->material))
            continue;
        float depth;
        if (!GrBoundCullFrustum(submodel->worldBound, planes, depthRange, occluderCount, occluders, &depth))
            continue;
        // Negative depths are stored as 0. The distance is kept even if one of the tests below
        // drops the submodel.
        submodel->viewDistance = std::max(depth, 0.0f);
        // Splits drawing into two complementary runs: with the flag only GR_SORT_LAST submodels
        // pass, without it all but those.
        if (((flags & GR_DRAW_ONLY_LAST_SORT) != 0) != (submodel->sortOrder == GR_SORT_LAST))
            continue;
        uint32_t triangles;
        uint32_t vertices;
        if (submodel->dynamic) {
            const uint32_t indexCount = submodel->dynamic->GetIndexCount();
            vertices  = submodel->dynamic->GetVertexCount();
            // Without indexes the vertices themselves form the triangles: 36 indexes give 12
            // triangles, and no indexes with 30 vertices give 10.
            triangles = (indexCount ? indexCount : vertices) / 3;
        }
        else {
            triangles = IGrGeosetGetIndexCount(submodel->drawGeoset) / 3;
            vertices  = IGrGeosetGetDrawVertexCount(submodel->drawGeoset);
        }
        // The division rounds down, so fewer than three indexes or vertices count as nothing to
        // draw.
        if (!triangles)
            continue;
        if (!vertices)
            ASSERTMSG("vertexCount");
        submodel->frustumId      = frustumId;
        // Borrowed pointers without a reference. The model's own references keep the zones alive,
        // and SetLightZones refuses to swap a zone while the model is queued.
        submodel->lightZone      = model->m_lightZone;
        submodel->extraLightZone = model->m_extraLightZone;
        // The sort order is the index into lists, so the caller must supply GR_SORTS of them.
        if (submodel->sortOrder >= GR_SORTS)
            ASSERTMSG("submodel->sortOrder < GR_SORTS");
        // The list receives the address of the submodel inside the model's array, which is why the
        // model has to stay alive and unchanged until its queue is released.
        lists[submodel->sortOrder].Add(submodel);
        ++appended;
        IGrMaterialMarkTexturesUsed(submodel->material, deviceId, quality, submodel->viewDistance);
        // Layers past the device's totals still draw under their mask bit.
        if (model->m_layer < GR_LAYERS)
            layerTriangles[model->m_layer] += (float)triangles;
        IGrPerfAddCounter(12, triangles);
        IGrPerfAddCounter(13, vertices);
    }
    // Counts all submodels looked at, including the skipped ones; the next counter takes just
    // those that reached a list.
    IGrPerfAddCounter(10, model->m_submodel.Count());
    IGrPerfAddCounter(11, appended);
    IGrPerfAddCounter(1, model->m_textureTransforms.Count() + model->m_combiner.m_worldToCombined.Count());
}

void IGrModelQueueForDraw (uint32_t deviceId, CIGrModel * model, float layerTriangles[], uint32_t layerMask,
                           uint32_t flags, CGrSortList lists[]) {
    if (!s_drawQueues)
        s_drawQueues = new TArray<TArray<CIGrModel *>>;
    // Device ids index the array directly: id 2 on an empty array creates queues 0 to 2.
    if (s_drawQueues->Count() <= deviceId)
        s_drawQueues->SetCount(deviceId + 1);
    // Each queueing adds one count and one entry, so a model queued twice needs both entries
    // released. This happens even when the layer mask hides the model.
    ++model->m_renderRefCount;
    s_drawQueues->Ptr()[deviceId].Add(model);
    // The modulo keeps the shift below 32, where a larger one would be undefined: layer 35 shares
    // bit 3 with layer 3.
    if (layerMask & (1u << (model->m_layer % 32)))
        CollectSubmodels(model, deviceId, layerTriangles, flags, lists);
}

void IGrModelReleaseDrawQueue (uint32_t deviceId) {
    // A device that never queued a model has nothing to release.
    if (!s_drawQueues || deviceId >= s_drawQueues->Count())
        return;
    TArray<CIGrModel *> & queue = s_drawQueues->Ptr()[deviceId];
    for (unsigned index = 0; index < queue.Count(); ++index) {
        CIGrModel * model = queue.Ptr()[index];
        if (!model->m_renderRefCount)
            ASSERTMSG("m_renderRefCount");
        // Once the count is back to zero on all devices, the model may be changed or closed again.
        --model->m_renderRefCount;
    }
    // Emptied after the counts were lowered, so a second release in a row finds no entries and
    // lowers nothing twice.
    queue.SetCount(0);
}
