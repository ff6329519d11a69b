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

const unsigned MODEL_TRANSFORM_GROWTH = 4;
const unsigned MODEL_OVERRIDE_GROWTH  = 12;

CIGrModel::~CIGrModel () {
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
        IGrMaterialRelease(submodel.material);
        if (submodel.dynamic)
            submodel.dynamic->Release();
        if (submodel.drawGeoset)
            submodel.drawGeoset->Release();
        if (submodel.hitGeoset)
            submodel.hitGeoset->Release();
        submodel.overrides.Clear();
    }
    if (m_frustum)
        GrFrustumRelease(m_frustum);
    ReleaseId();
}

CIGrModel * IGrModelFromHandle (HGrModel model) {
    return static_cast<CIGrModel *>(GrIdFromHandle((HHandle)model, HANDLE_KEY_GR_MODEL, DDI_TYPE_MODEL));
}

static GrSubmodel * SubmodelAt (CIGrModel * model, uint32_t index) {
    if (index >= model->m_submodel.Count())
        ASSERTMSG("index < m_submodel.Count()");
    return model->m_submodel.Ptr() + index;
}

// The geometry goes to the dynamic field, or for a geoset to both geoset fields (one
// reference each).
static void SetGeometry (GrSubmodel * submodel, GrIdObject * geometry) {
    if (geometry->GetType() == DDI_TYPE_GEOSET) {
        CIGrGeoset * geoset = static_cast<CIGrGeoset *>(geometry);
        geoset->AddRef();
        geoset->AddRef();
        submodel->drawGeoset = submodel->hitGeoset = geoset;
        submodel->geosetId  = geoset->GetId();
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
    material->AddRef();
    submodel->material = material;
    IGrMaterialGetDrawInfo(material, &submodel->shaderId, &submodel->shaderFlags, &submodel->textureSetId,
                           &submodel->materialFlags, &submodel->sortOrder);
}

// Texture and bump transforms for the largest range the submodels' shaders use; the
// bump ones only for shaders that bump.
static void SizeTransforms (CIGrModel * model) {
    unsigned texture = 0;
    unsigned bump = 0;
    for (unsigned index = 0; index < model->m_submodel.Count(); ++index) {
        const GrSubmodel & submodel = model->m_submodel.Ptr()[index];
        const unsigned range = IGrMaterialGetTexTransformRange(submodel.material);
        texture = std::max(texture, range);
        if (submodel.shaderFlags & GR_SHADER_FLAG_BUMP)
            bump = std::max(bump, range);
    }
    if (model->m_textureTransforms.Count() < texture)
        model->m_textureTransforms.SetCount(texture);
    if (model->m_bumpTransforms.Count() < bump)
        model->m_bumpTransforms.SetCount(bump);
}

static void BuildCombiner (CIGrModel * model) {
    const unsigned count = model->m_submodel.Count();
    TArray<const CGrCombinerGeometry *> geometry;
    geometry.SetCount(count);
    for (unsigned index = 0; index < count; ++index) {
        const GrSubmodel & submodel = model->m_submodel.Ptr()[index];
        geometry.Ptr()[index] = submodel.dynamic
            ? static_cast<const CGrCombinerGeometry *>(submodel.dynamic)
            : static_cast<const CGrCombinerGeometry *>(submodel.drawGeoset);
    }
    IGrCombinerBuild(&model->m_combiner, count, geometry.Ptr());
}

CIGrModel * IGrModelCreate (uint32_t count, GrIdObject * const geometry[], CIGrMaterial * const material[],
                            const uint32_t enabled[], const uint32_t colors[]) {
    CIGrModel * model = new CIGrModel;
    model->AssignId(DDI_TYPE_MODEL);
    model->AddRef();
    model->m_textureTransforms.SetGrowth(MODEL_TRANSFORM_GROWTH);
    model->m_bumpTransforms.SetGrowth(MODEL_TRANSFORM_GROWTH);
    model->m_submodel.SetCount(count);
    for (uint32_t index = 0; index < count; ++index) {
        GrSubmodel * submodel = model->m_submodel.Ptr() + index;
        submodel->overrides.SetGrowth(MODEL_OVERRIDE_GROWTH);
        submodel->modelId       = model->GetId();
        submodel->submodelIndex = index;
        submodel->frustumId     = DDI_INVALID_ID;
        submodel->color         = colors ? colors[index] : 0xFFFFFFFF;
        submodel->enabled       = enabled ? enabled[index] : 1;
        SetGeometry(submodel, geometry[index]);
        SetMaterial(submodel, material[index]);
    }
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
    CIGrModel * model = IGrModelCreate(count, geometryObjects.Ptr(), materialObjects.Ptr(), enabled, colors);
    ASSERT(PropIsInteractive());
    HGrModel handle = (HGrModel)HandleCreate(model, "HGrModel", HANDLE_KEY_GR_MODEL);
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
    while (at < overrides.Count() && overrides.Ptr()[at].id < constantId)
        ++at;
    DdiConstOverride * entry;
    if (at < overrides.Count() && overrides.Ptr()[at].id == constantId)
        entry = overrides.Ptr() + at;
    else {
        entry = overrides.InsertAt(at);
        entry->id = constantId;
    }
    std::copy(value, value + 4, entry->value);
}

void GrModelSetLayer (HGrModel model, uint32_t layer) {
    IGrModelFromHandle(model)->m_layer = layer;
}

void GrModelSetDebugId (HGrModel model, uint32_t debugId) {
    IGrModelFromHandle(model)->m_debugId = debugId;
}

uint32_t DdiModelGetDebugId (uint32_t modelId) {
    return static_cast<CIGrModel *>(GrIdDeref(DDI_TYPE_MODEL, modelId))->m_debugId;
}

//===========================================================================
// Drawing
//===========================================================================
void GrModelSetFrustum (HGrModel model) {
    CIGrModel * ptr = IGrModelFromHandle(model);
    if (ptr->m_renderRefCount)
        ASSERTMSG("m_renderRefCount == 0");
    CIGrFrustum * frustum = GrTransformGetFrustum();
    IGrFrustumAddRef(frustum);
    if (ptr->m_frustum)
        GrFrustumRelease(ptr->m_frustum);
    ptr->m_frustum = frustum;
}

// Per device, the models queued since its last release; storage kept between frames.
static TArray<TArray<CIGrModel *>> * s_drawQueues;

static void CollectSubmodels (CIGrModel * model, uint32_t deviceId, float layerTriangles[], uint32_t flags,
                              CGrSortList lists[]) {
    if (model->m_combiner.m_combinedDirty || model->m_combiner.m_dynasetToBound.Count()) {
        // Scratch kept between frames: collection allocates nothing in the steady state.
        static TArray<const CGrCombinerGeometry *> geometry;
        static TArray<GrBound> bounds;
        const unsigned count = model->m_submodel.Count();
        geometry.SetCount(count);
        bounds.SetCount(count);
        for (unsigned index = 0; index < count; ++index) {
            const GrSubmodel & submodel = model->m_submodel.Ptr()[index];
            geometry.Ptr()[index] = submodel.dynamic
                ? static_cast<const CGrCombinerGeometry *>(submodel.dynamic)
                : static_cast<const CGrCombinerGeometry *>(submodel.drawGeoset);
        }
        IGrCombinerUpdate(&model->m_combiner, count, geometry.Ptr(), bounds.Ptr(), model->m_debugId);
        for (unsigned index = 0; index < count; ++index)
            model->m_submodel.Ptr()[index].worldBound = bounds.Ptr()[index];
    }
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
        if (!submodel->enabled || !IGrMaterialIsReady(submodel->material))
            continue;
        float depth;
        if (!GrBoundCullFrustum(submodel->worldBound, planes, depthRange, occluderCount, occluders, &depth))
            continue;
        submodel->viewDistance = std::max(depth, 0.0f);
        if (((flags & GR_DRAW_ONLY_LAST_SORT) != 0) != (submodel->sortOrder == GR_SORT_LAST))
            continue;
        uint32_t triangles;
        uint32_t vertices;
        if (submodel->dynamic) {
            const uint32_t indexCount = submodel->dynamic->GetIndexCount();
            vertices  = submodel->dynamic->GetVertexCount();
            triangles = (indexCount ? indexCount : vertices) / 3;
        }
        else {
            triangles = IGrGeosetGetIndexCount(submodel->drawGeoset) / 3;
            vertices  = IGrGeosetGetDrawVertexCount(submodel->drawGeoset);
        }
        if (!triangles)
            continue;
        if (!vertices)
            ASSERTMSG("vertexCount");
        submodel->frustumId      = frustumId;
        submodel->lightZone      = model->m_lightZone;
        submodel->extraLightZone = model->m_extraLightZone;
        if (submodel->sortOrder >= GR_SORTS)
            ASSERTMSG("submodel->sortOrder < GR_SORTS");
        lists[submodel->sortOrder].Add(submodel);
        ++appended;
        IGrMaterialMarkTexturesUsed(submodel->material, deviceId, quality, submodel->viewDistance);
        // Layers past the device's totals still draw under their mask bit.
        if (model->m_layer < GR_LAYERS)
            layerTriangles[model->m_layer] += (float)triangles;
        IGrPerfAddCounter(12, triangles);
        IGrPerfAddCounter(13, vertices);
    }
    IGrPerfAddCounter(10, model->m_submodel.Count());
    IGrPerfAddCounter(11, appended);
    IGrPerfAddCounter(1, model->m_textureTransforms.Count() + model->m_combiner.m_worldToCombined.Count());
}

void IGrModelQueueForDraw (uint32_t deviceId, CIGrModel * model, float layerTriangles[], uint32_t layerMask,
                           uint32_t flags, CGrSortList lists[]) {
    if (!s_drawQueues)
        s_drawQueues = new TArray<TArray<CIGrModel *>>;
    if (s_drawQueues->Count() <= deviceId)
        s_drawQueues->SetCount(deviceId + 1);
    ++model->m_renderRefCount;
    s_drawQueues->Ptr()[deviceId].Add(model);
    if (layerMask & (1u << (model->m_layer % 32)))
        CollectSubmodels(model, deviceId, layerTriangles, flags, lists);
}

void IGrModelReleaseDrawQueue (uint32_t deviceId) {
    if (!s_drawQueues || deviceId >= s_drawQueues->Count())
        return;
    TArray<CIGrModel *> & queue = s_drawQueues->Ptr()[deviceId];
    for (unsigned index = 0; index < queue.Count(); ++index) {
        CIGrModel * model = queue.Ptr()[index];
        if (!model->m_renderRefCount)
            ASSERTMSG("m_renderRefCount");
        --model->m_renderRefCount;
    }
    queue.SetCount(0);
}
