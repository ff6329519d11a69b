// The operations on a model instance between its creation and its destruction: links
// to attachment points, alpha and its inheritance along links, extents and file
// information, the look (layer, blit textures, effects, parameters) and the impostor
// distance.
#include "engine/model/mdlmtl_local.h"
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/grtrans.h"

namespace IModel {

namespace {

// ModelGetLayerSphere looks for this key and answers only when exactly one attachment point of the
// model carries it.
const uint32_t SPHERE_ATTACH_KEY = 0x64B0B3FA;
const unsigned LINK_GROWTH       = 64;
const unsigned NAME_CHARS        = 260;

// Looks a handle up as ModelFromHandle does but asserts under a name of its own, so a bad child
// handle in ModelLink or ModelUnlink is told apart from a bad parent.
CModel * LinkFromHandle (HModel model) {
    CModel * object = static_cast<CModel *>(HandleGetObject((HHandle)model, HANDLE_KEY_MODEL));
    if (!object)
        ASSERTMSG("iLink");
    return object;
}

// MdlBuildModel sets the flag and BuildPlaceholder clears it. A false answer means the model shows
// the plain cylinder, for which no material sets were built.
bool IsLoaded (const CModel * model) {
    return (model->m_flags & MODEL_FLAG_LOADED) != 0;
}

// Keys can repeat among the points and this answers the first match, so new links gather at the
// first point with the key. ModelGetAttachPoints, by contrast, answers every one.
AttachState * FindAttach (CModel * model, uint32_t key) {
    for (uint32_t a = 0; a < model->m_attachCount; ++a) {
        if (model->m_attach[a].key == key)
            return &model->m_attach[a];
    }
    return nullptr;
}

// Calls fn on every model linked to any attachment point.
template <class Fn>
void ForEachLinked (CModel * model, Fn fn) {
    // The list of a point is null until its first child is linked, and it stays in place, empty,
    // after the last one leaves. Both cases pass through here without a call.
    for (uint32_t a = 0; a < model->m_attachCount; ++a) {
        TArray<CModel *> * linked = model->m_attach[a].linked;
        for (unsigned i = 0; linked && i < linked->Count(); ++i)
            fn((*linked)[i]);
    }
}

// MdlSetAlpha calls this again for the child's own links, so a value runs down the whole tree of
// links. It stops at a child linked with MODEL_LINK_OWN_ALPHA, which lacks the flag tested here.
void InheritAlpha (CModel * model, uint32_t value, uint32_t target) {
    ForEachLinked(model, [&] (CModel * child) {
        if (child->m_flags & MODEL_FLAG_LINK_ALPHA)
            MdlSetAlpha(child, value, target);
    });
}

} // namespace

//===========================================================================
// Placement
//===========================================================================
static void PlacementRows (const CModel * model, float rows[3][4]) {
    MdlPlacementRows(model->m_position, model->m_forward, model->m_up, 1, rows);
}

// Starts from identity, so the current world transform is overwritten and the result is left there
// whether or not it is stored. A caller that still needs the old one pushes it first. With store
// the result also goes to slot 0 of the graphics model and of the effect model, if there is one.
void MdlApplyPlacement (CModel * model, bool store) {
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    if (model->m_flags & MODEL_FLAG_ORIENTED) {
        float rows[3][4];
        PlacementRows(model, rows);
        GrTransformMultiply(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
    }
    else
        GrTransformTranslate(GR_TRANSFORM_WORLD, model->m_position);
    // The transform given last acts on a point first, so the scale works in model space, before
    // the turn and the move. MdlPlacePoint keeps the same order, and the two must stay in step.
    if (model->m_scale != 1)
        GrTransformScale(GR_TRANSFORM_WORLD, model->m_scale);
    if (store) {
        GrModelSetTransform(model->m_grModel, 0);
        if (model->m_grEffectModel)
            GrModelSetTransform(model->m_grEffectModel, 0);
    }
}

// Does for a single point what MdlApplyPlacement does for the graphics model: scale, then turn if
// oriented, then move by the fourth column of the rows. With scale 2, no orientation and a fourth
// column of (10, 0, 0), the point (1, 0, 0) becomes (12, 0, 0).
void MdlPlacePoint (const CModel * model, MathVec3 * point) {
    float rows[3][4];
    PlacementRows(model, rows);
    const MathVec3 v = { point->x * model->m_scale, point->y * model->m_scale, point->z * model->m_scale };
    if (!(model->m_flags & MODEL_FLAG_ORIENTED)) {
        *point = { v.x + rows[0][3], v.y + rows[1][3], v.z + rows[2][3] };
        return;
    }
    float out[3];
    for (unsigned r = 0; r < 3; ++r)
        out[r] = rows[r][0] * v.x + rows[r][1] * v.y + rows[r][2] * v.z + rows[r][3];
    *point = { out[0], out[1], out[2] };
}

//===========================================================================
// Links
//===========================================================================
void MdlLinkChild (CModel * parent, uint32_t key, CModel * child, uint32_t linkFlags) {
    // A child hangs from one point at a time. This and the two refusals below come before any
    // change, so a refused link leaves both models and their reference counts as they were.
    if (child->m_flags & MODEL_FLAG_LINKED) {
        LogMsg(2, "ModelLink(): Trying to link model that is already linked");
        return;
    }
    AttachState * state = FindAttach(parent, key);
    if (!state) {
        wchar_t parentName[NAME_CHARS], childName[NAME_CHARS];
        ModelFileDisplayName(parent->m_skel->m_name, parentName, NAME_CHARS);
        ModelFileDisplayName(child->m_skel->m_name, childName, NAME_CHARS);
        LogMsgSrc(1, __FILE__, __LINE__, "Model %S missing link location %#x for model %S", parentName, key, childName);
        return;
    }
    // A one-shot link plays the child's sequence to its end: an unloaded child has none.
    if ((linkFlags & MODEL_LINK_ONE_SHOT) && !IsLoaded(child)) {
        wchar_t childName[NAME_CHARS];
        ModelFileDisplayName(child->m_skel->m_name, childName, NAME_CHARS);
        LogMsg(2, "Model %S: invalid model file cannot be linked", childName);
        return;
    }
    // Made for the first child of the point and then kept. The parent's destructor or
    // ReleaseLinked deletes it.
    if (!state->linked)
        state->linked = new TArray<CModel *>(LINK_GROWTH);
    state->linked->Add(child);
    child->m_flags |= MODEL_FLAG_LINKED;
    // The one-shot case plays with 6, which is the same bit 2 with bit 4 added.
    uint32_t playFlags = 2;
    if (linkFlags & MODEL_LINK_ONE_SHOT) {
        child->m_flags |= MODEL_FLAG_LINK_ONE_SHOT;
        playFlags = 6;
    }
    // MdlBuildModel reads the count to learn whether there are links to walk, so each path that
    // drops a link while the parent lives on must lower it.
    ++parent->m_linkCount;
    // The parent holds this reference until MdlUnlinkChild, ReleaseLinked or its own destructor
    // gives it back, so the child outlives its own handle while it is linked.
    child->AddRef();
    if (linkFlags & MODEL_LINK_ANIMATE_HIDDEN)
        child->m_flags |= MODEL_FLAG_LINK_ANIMATE_HIDDEN;
    // The flag makes later changes of the parent's alpha reach the child through InheritAlpha. The
    // call brings it level now; a child that is not loaded ignores it.
    if (!(linkFlags & MODEL_LINK_OWN_ALPHA)) {
        child->m_flags |= MODEL_FLAG_LINK_ALPHA;
        MdlSetAlpha(child, parent->m_alpha, 1);
    }
    // The child takes up the parent's sequence at once. A parent without a sequence leaves the
    // child on its own, but the flag is set all the same.
    if (!(linkFlags & MODEL_LINK_OWN_SEQUENCE)) {
        child->m_flags |= MODEL_FLAG_LINK_SEQUENCE;
        if (parent->m_play.sequence)
            MdlPlaySequenceId(child, parent->m_play.sequence->id, playFlags);
    }
    if (linkFlags & MODEL_LINK_PLACE_ONLY)
        child->m_flags |= MODEL_FLAG_LINK_PLACE_ONLY;
    MdlPlaceLinkedEmitters(parent, child, true);
    parent->m_flags |= MODEL_FLAG_DIRTY;
    // Copied when the link is made, and only if set: a child created with full detail keeps it
    // under a parent without it.
    if (parent->m_flags & MODEL_CREATE_FULL_DETAIL)
        child->m_flags |= MODEL_CREATE_FULL_DETAIL;
}

// Searches every point with the key, not just the first, because a composite rebuild can carry
// links over to a second point with the same key. A wrong parent or key finds nothing and changes
// nothing.
void MdlUnlinkChild (CModel * parent, uint32_t key, CModel * child) {
    if (!(child->m_flags & MODEL_FLAG_LINKED))
        return;
    for (uint32_t a = 0; a < parent->m_attachCount; ++a) {
        AttachState & state = parent->m_attach[a];
        if (state.key != key || !state.linked)
            continue;
        for (unsigned i = 0; i < state.linked->Count(); ++i) {
            if ((*state.linked)[i] != child)
                continue;
            // Has to come before the release below, which may destroy the child together with the
            // clouds that own these emitters.
            MdlPlaceLinkedEmitters(parent, child, false);
            // The last entry moves into the gap.
            (*state.linked)[i] = state.linked->Last();
            // The order of the list is not kept: [a, b, c] without a becomes [c, b]. When the
            // child is the last entry it is copied onto itself and the pop alone removes it.
            state.linked->Pop();
            child->m_flags &= ~(MODEL_FLAG_LINKED | MODEL_FLAG_LINK_ONE_SHOT | MODEL_FLAG_LINK_PLACE_ONLY
                                | MODEL_FLAG_LINK_SEQUENCE | MODEL_FLAG_LINK_ALPHA);
            child->m_flags |= MODEL_FLAG_DIRTY;
            --parent->m_linkCount;
            // This may be the last reference, so the child is not touched again. The return also
            // leaves the loop, whose list has just changed.
            child->Release();
            return;
        }
    }
}

// Some emitters of a child's clouds work on the meshes of the model it is linked to. This points
// them at the parent's graphics model, or at none when on is false. The pointer goes stale when
// the parent gets a new graphics model, so MdlBuildModel calls this again for every link.
void MdlPlaceLinkedEmitters (CModel * parent, CModel * child, bool on) {
    const uint32_t meshes = parent->m_geom->d.meshCount;
    const Clouds & c = child->m_geom->d.clouds;
    // A child shown as a placeholder has closed its clouds, so the count differs from the file's
    // and the indices below would reach past the array.
    if (!meshes || child->m_clouds.Count() != c.count)
        return;
    TArray<uint32_t> submodels;
    // BuildParts puts the meshes first among the submodels, so the parent's meshes are exactly the
    // submodels 0 to meshes - 1.
    for (uint32_t i = 0; i < meshes; ++i)
        submodels.Add(i);
    for (uint32_t e = 0; e < c.emitterCount; ++e) {
        if (c.emitterCloud[e] == MDL_NO_CLOUD || MdlWord(c.emitters + 80ull * e, 5) != 2)
            continue;
        GrCloudSetEmitterModel(child->m_clouds[c.emitterCloud[e]], c.emitterIndex[e], on ? parent->m_grModel : nullptr,
            meshes, submodels.Ptr());
    }
}

//===========================================================================
// Alpha and materials
//===========================================================================
void MdlSetAlpha (CModel * model, uint32_t value, uint32_t target) {
    // A model has two alphas. Target 1 sets m_alpha; any other target sets m_appliedAlpha, by
    // which MdlApplyMaterialSet picks the materials. An unchanged value ends the call for target
    // 1, but for the other it still marks the model and goes on to the linked children.
    if (!IsLoaded(model))
        return;
    if (target == 1) {
        if (value == model->m_alpha)
            return;
        model->m_alpha = value;
    }
    else if (value != model->m_appliedAlpha) {
        // The opaque set serves 255 and the faded set everything below, so materials change only
        // across that edge: 255 to 200 switches, 200 to 100 does not, 100 to 255 switches back.
        const bool crosses = value == 255 || model->m_appliedAlpha == 255;
        // Stored before the call below, which reads it to choose the set.
        model->m_appliedAlpha = value;
        if (crosses)
            MdlApplyMaterialSet(model);
    }
    model->m_flags |= MODEL_FLAG_DIRTY | MODEL_FLAG_COLOR_PENDING;
    InheritAlpha(model, value, target);
}

void MdlApplyMaterialSet (CModel * model) {
    if (!IsLoaded(model) || !model->m_iOpaqueMtls)
        return;
    // The faded set needs all three: no flag against it, an applied alpha below 255 and a set that
    // was built. Otherwise the opaque set stands in.
    const bool faded = !(model->m_flags & MODEL_FLAG_NO_FADED_SET) && model->m_appliedAlpha < 255 && model->m_iFadedMtls;
    const MtlSet * set = faded ? model->m_iFadedMtls : model->m_iOpaqueMtls;
    const GeomData & d = model->m_geom->d;
    for (uint32_t i = 0; i < d.meshCount; ++i) {
        ASSERT(set->m_mtls[d.meshes[i].material]);
        GrModelSetSubmodelMaterial(model->m_grModel, i, set->m_mtls[d.meshes[i].material]);
    }
    for (uint32_t i = 0; i < d.cloths.count; ++i) {
        // The cloth's material index lies at byte 8 of its record, where BuildCloth reads it too.
        // Submodels follow the part order of BuildParts, so with 3 meshes and 2 clouds the cloth
        // with index 1 is submodel 3 + 2 + 1 = 6.
        const uint32_t material = MdlU32(d.cloths.items[i] + 8);
        ASSERT(set->m_mtls[material]);
        GrModelSetSubmodelMaterial(model->m_grModel, d.meshCount + d.clouds.count + i, set->m_mtls[material]);
    }
}

// Turns the first three floats of parameter 0 into an opaque colour for the meshes and cloths.
// Values are cut off, not rounded, and clamped to 0..255, and NaN gives 0: (1, 0.5, 0) becomes
// 0xFFFF7F00.
void MdlApplyModelColor (CModel * model) {
    float rgb[3];
    memcpy(rgb, model->m_params[0], sizeof(rgb));
    uint32_t color = 0xFF000000u;
    for (unsigned c = 0; c < 3; ++c) {
        const float value = rgb[c] * 255;
        color |= (value > 0 ? value < 255 ? (uint32_t)value : 255u : 0u) << (16 - 8 * c);
    }
    const GeomData & d = model->m_geom->d;
    for (uint32_t i = 0; i < d.meshCount; ++i)
        GrModelSetSubmodelColor(model->m_grModel, i, color);
    for (uint32_t i = 0; i < d.cloths.count; ++i)
        GrModelSetSubmodelColor(model->m_grModel, d.meshCount + d.clouds.count + i, color);
}

// Materials again after a change of effects or blit textures: the opaque set under
// the effect key (or the debug view's), and with faded the faded set.
static void Rebuild (CModel * model, bool faded) {
    CGeometry * g = model->m_geom;
    const uint32_t base = model->m_skel->d.texTrackCount;
    if (model->m_materialKind)
        MdlSetMaterialKind(model, model->m_materialKind);
    else {
        MdlBuildMaterials(g, MdlEffectKey(model), model->m_blitTexs, base, &model->m_iOpaqueMtls, &model->m_flags);
        MdlApplyEffectConstants(model, model->m_iOpaqueMtls);
    }
    if (faded) {
        // The builder gets a flags word to write to. The faded build gets one that is thrown away,
        // so that m_flags keeps describing the opaque set.
        uint32_t scratch = 0;
        MdlBuildMaterials(g, 1, model->m_blitTexs, base, &model->m_iFadedMtls, &scratch);
    }
    // Until this call the graphics model still has the materials of the earlier build. It comes
    // last because it picks from the finished sets.
    MdlApplyMaterialSet(model);
}

} // namespace IModel

using namespace IModel;

//===========================================================================
// Public operations
//===========================================================================
void ModelLink (HModel parent, uint32_t attachKey, HModel child, uint32_t linkFlags) {
    CModel * p = ModelFromHandle(parent);
    MdlLinkChild(p, attachKey, LinkFromHandle(child), linkFlags);
}

void ModelUnlink (HModel parent, uint32_t attachKey, HModel child) {
    CModel * p = ModelFromHandle(parent);
    MdlUnlinkChild(p, attachKey, LinkFromHandle(child));
}

// Appends to the arrays without clearing them, one entry for each point with the key. Points and
// directions grow together, so equal indices belong together if both started empty. A model that
// is not loaded adds nothing.
void ModelGetAttachPoints (HModel handle, uint32_t attachKey, TArray<MathVec3> * points, TArray<MathVec3> * directions) {
    CModel * model = ModelFromHandle(handle);
    ASSERT(points);
    if (!IsLoaded(model))
        return;
    const bool posed = (model->m_flags & MODEL_FLAG_POSED) != 0;
    for (uint32_t a = 0; a < model->m_attachCount; ++a) {
        const AttachState & state = model->m_attach[a];
        if (state.key != attachKey)
            continue;
        // A point that no bone of the file declares is never posed and keeps its
        // infinite position: it answers the model's place, as before the first pose.
        const bool placed = posed && std::isfinite(state.position.x);
        points->Add(placed ? state.position : model->m_position);
        if (directions)
            directions->Add(placed ? state.direction : model->m_forward);
    }
}

// Reads the file's 24-byte records, not the instance's states. MdlMakeAttachStates fills those in
// the same order, repeated keys included.
void ModelGetAttachKeys (HModel handle, TArray<uint32_t> * keys) {
    CModel * model = ModelFromHandle(handle);
    ASSERT(keys);
    const SkelData & s = model->m_skel->d;
    for (uint32_t a = 0; a < s.attachCount; ++a)
        keys->Add(MdlU32(s.attachPoints + 24 * a));
}

uint32_t ModelGetAttachKey (HModel handle) {
    return ModelFromHandle(handle)->m_skel->d.attachKey;
}

void ModelGetLayerExtent (HModel handle, unsigned layer, float * radius, float * top, float * bottom) {
    CModel * model = ModelFromHandle(handle);
    ASSERT(layer < 3);
    const Cylinder & cylinder = model->m_skel->d.cylinders[layer];
    *radius = cylinder.radius;
    *top = cylinder.top;
    *bottom = cylinder.bottom;
}

// Only layer 2 can have a sphere. Its centre is the one attachment point with the sphere key and
// its radius that of the layer's cylinder. On false the outputs are left untouched.
bool ModelGetLayerSphere (HModel handle, unsigned layer, MathVec3 * point, float * radius) {
    CModel * model = ModelFromHandle(handle);
    if (layer != 2)
        return false;
    TArray<MathVec3> points;
    ModelGetAttachPoints(handle, SPHERE_ATTACH_KEY, &points, nullptr);
    unsigned withKey = 0;
    for (uint32_t a = 0; a < model->m_attachCount; ++a)
        withKey += model->m_attach[a].key == SPHERE_ATTACH_KEY;
    // The two counts differ when the model is not loaded: the states still carry the key, but
    // ModelGetAttachPoints has added nothing.
    if (withKey != 1 || points.Count() != 1)
        return false;
    *point = points[0];
    *radius = model->m_skel->d.cylinders[2].radius;
    return true;
}

bool ModelIsLoaded (HModel handle) {
    return IsLoaded(ModelFromHandle(handle));
}

bool ModelIsPosed (HModel handle) {
    return (ModelFromHandle(handle)->m_flags & MODEL_FLAG_POSED) != 0;
}

void ModelGetFileName (HModel handle, unsigned chars, wchar_t name[]) {
    StrCopy(name, ModelFromHandle(handle)->m_skel->m_name, chars);
}

uint32_t ModelGetFileFlags (HModel handle) {
    return ModelFromHandle(handle)->m_geom->d.classFlags;
}

uint32_t ModelGetSkeletonFlags (HModel handle) {
    return ModelFromHandle(handle)->m_skel->d.classFlags;
}

float ModelGetFileScale (HModel handle) {
    // A file scale of 0 is answered as 1, so the result can be used as a factor.
    const float scale = ModelFromHandle(handle)->m_skel->d.fileScale;
    return scale == 0 ? 1 : scale;
}

void ModelGetSoundFiles (HModel handle, uint32_t key, TArray<const wchar_t *> * names) {
    const SkelData & s = ModelFromHandle(handle)->m_skel->d;
    ASSERT(names);
    // The records are in ascending key order: the first with the key by bisection.
    uint32_t low = 0, high = s.soundRecordCount;
    // With keys 3, 5, 5, 9 and key 5 the range shrinks from 0..4 to 0..2, 0..1 and 1..1, and the
    // loop after it adds records 1 and 2. For a missing key, low stops at the next greater one, or
    // at the end, and nothing is added.
    while (low < high) {
        const uint32_t mid = (low + high) / 2;
        if (MdlWord(s.soundRecords + 12 * mid, 2) < key)
            low = mid + 1;
        else
            high = mid;
    }
    for (uint32_t i = low; i < s.soundRecordCount && MdlWord(s.soundRecords + 12 * i, 2) == key; ++i)
        names->Add(s.soundNames.names[MdlWord(s.soundRecords + 12 * i, 0)]);
}

// Sets m_alpha, as MdlSetAlpha does with target 1, after cutting the value to its low byte: 256
// becomes 0. The materials do not change here, since they go by the applied alpha.
void ModelSetAlpha (HModel handle, uint32_t alpha) {
    CModel * model = ModelFromHandle(handle);
    alpha &= 0xFF;
    if (!IsLoaded(model) || alpha == model->m_alpha)
        return;
    model->m_alpha = alpha;
    model->m_flags |= MODEL_FLAG_DIRTY | MODEL_FLAG_COLOR_PENDING;
    InheritAlpha(model, alpha, 1);
}

void ModelSetLayer (HModel handle, uint32_t layer) {
    CModel * model = ModelFromHandle(handle);
    ASSERT(layer < 32);
    GrModelSetLayer(model->m_grModel, layer);
    if (model->m_grEffectModel)
        GrModelSetLayer(model->m_grEffectModel, layer);
}

// Each handle answered is a duplicate for the caller to close. Either output may be null, and an
// empty slot answers null.
void ModelGetTexture (HModel handle, unsigned slot, HGrTexture * instanceTexture, HGrTexture * fileTexture) {
    CModel * model = ModelFromHandle(handle);
    ASSERT(slot < MODEL_NUM_TEX_BLITIDS);
    // Handles of the instance's own texture objects: what callers write through them
    // (tints, composite blits) is what the instance draws.
    if (instanceTexture)
        *instanceTexture = model->m_blitTexs[slot] ? (HGrTexture)HandleDuplicate((HHandle)model->m_blitTexs[slot])
                                                   : nullptr;
    if (fileTexture) {
        HGrTexture alternate = model->m_geom->m_altBlitTexs[slot];
        *fileTexture = alternate ? (HGrTexture)HandleDuplicate((HHandle)alternate) : nullptr;
    }
}

void ModelSetTexture (HModel handle, unsigned slot, HGrTexture texture) {
    CModel * model = ModelFromHandle(handle);
    ASSERT(slot < MODEL_NUM_TEX_BLITIDS);
    CGeometry * g = model->m_geom;
    // Both sets were built from the blit textures, so they go before the texture does. The
    // pointers are cleared because Rebuild makes both sets anew.
    MdlReleaseMaterials(g, model->m_iOpaqueMtls);
    MdlReleaseMaterials(g, model->m_iFadedMtls);
    model->m_iOpaqueMtls = model->m_iFadedMtls = nullptr;
    GrTextureDestroy(model->m_blitTexs[slot]);
    model->m_blitTexs[slot] = texture ? GrTextureDuplicate(texture) : nullptr;
    MdlLoadTextures(g, (model->m_flags & MODEL_CREATE_TEXTURE_OPTION) != 0, model->m_blitTexs, model->m_flags);
    Rebuild(model, true);
}

// Copies the file's picture into the texture the instance already has. The texture object stays
// the same, so the materials need no rebuild and handles from ModelGetTexture see the change.
void ModelResetTexture (HModel handle, unsigned slot) {
    CModel * model = ModelFromHandle(handle);
    ASSERT(slot < MODEL_NUM_TEX_BLITIDS);
    HGrTexture file = model->m_geom->m_fileBlitTexs[slot];
    if (model->m_blitTexs[slot] && file)
        GrTextureCopy(model->m_blitTexs[slot], { 0, 0 }, file, 0);
}

void ModelAddEffect (HModel handle, uint32_t effectId) {
    CModel * model = ModelFromHandle(handle);
    ASSERT(effectId <= 255);
    if (!IsLoaded(model))
        return;
    // Four ids in descending order, zeros last: a fifth smaller id is dropped.
    uint8_t * ids = model->m_effectIds;
    unsigned at = 0;
    while (at < 4 && ids[at] > effectId)
        ++at;
    // At 4 every held id is greater, so there is no place for a new one. An equal id is already
    // there; 0 also ends here, because it matches the first empty place.
    if (at == 4 || ids[at] == effectId)
        return;
    // Shifts the smaller ids down by one. With 9, 5, 2, 0 and a new 7 the place is 1, two bytes
    // move, and the result is 9, 7, 5, 2.
    memmove(ids + at + 1, ids + at, 3 - at);
    ids[at] = (uint8_t)effectId;
    // The faded set is built under a fixed key, not under the effect key, so it can stay.
    Rebuild(model, false);
    if (model->m_flags & MODEL_FLAG_NO_FADED_SET)
        MdlApplyModelColor(model);
    const uint32_t geometryFlags = model->m_geom->d.geometryFlags;
    // Geometry that reserves the projection transform got it from MdlBuildModel, so only the rest
    // needs it set here.
    if ((model->m_flags & 0x800) && !(geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM)
        && model->m_grModel) {
        // Projected coordinates -1..1 to 0..1, v turned over, in the slot the effect layers use.
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, { 0.5f, 0.5f, 0 });
        GrTransformScaleVector(GR_TRANSFORM_TEXTURE, { 0.5f, -0.5f, 1 });
        GrModelSetTextureTransform(model->m_grModel,
            MdlProjectionTransform(model->m_geom, model->m_skel->d.texTrackCount));
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }
}

void ModelRemoveEffect (HModel handle, uint32_t effectId) {
    CModel * model = ModelFromHandle(handle);
    ASSERT(effectId <= 255);
    if (!IsLoaded(model))
        return;
    uint8_t * ids = model->m_effectIds;
    for (unsigned at = 0; at < 4; ++at) {
        // 0 marks an empty place and is no id to remove. Taking 7 out of 9, 7, 5, 2 moves two
        // bytes up and clears the last: 9, 5, 2, 0.
        if (ids[at] != effectId || !effectId)
            continue;
        memmove(ids + at, ids + at + 1, 3 - at);
        ids[3] = 0;
        Rebuild(model, false);
        return;
    }
}

void ModelSetParam (HModel handle, unsigned index, const uint32_t value[4]) {
    CModel * model = ModelFromHandle(handle);
    if (index >= 4)
        ASSERT_SWITCH(param);
    // Stored before the test for a loaded model, so values given to a placeholder are there when a
    // composite is built later. BuildParts takes its colour from parameter 3.
    memcpy(model->m_params[index], value, sizeof(model->m_params[index]));
    if (!IsLoaded(model))
        return;
    if (index == 0 && (model->m_flags & MODEL_FLAG_NO_FADED_SET))
        MdlApplyModelColor(model);
    else if (index == 3)
        model->m_flags |= MODEL_FLAG_COLOR_PENDING;
}

static void SetMaterialKind (CModel * model, uint32_t kind) {
    if (kind == MODEL_KIND_COMPLEXITY)
        model->m_flags &= ~MODEL_FLAG_NO_FADED_SET;
    MdlSetMaterialKind(model, kind);
    // Goes by the kind the model holds after the call, not by the one asked for.
    if (model->m_materialKind == MODEL_KIND_COMPLEXITY)
        model->m_flags |= MODEL_FLAG_NO_FADED_SET;
}

void ModelSetMaterialKind (HModel handle, uint32_t kind) {
    CModel * model = ModelFromHandle(handle);
    // Under the debug switch's view the kind is the model's own once the switch goes off.
    if (model->m_ownMaterialKind != MODEL_KIND_OWN)
        model->m_ownMaterialKind = kind;
    else
        SetMaterialKind(model, kind);
}

// m_ownMaterialKind doubles as the state of the view: MODEL_KIND_OWN means the view is off,
// anything else is the kind to go back to. Repeated calls with an unchanged switch return at once.
void IModel::MdlFollowDebugSwitch (CModel * model) {
    const bool on = ModelGetDebugSwitch();
    if (on == (model->m_ownMaterialKind != MODEL_KIND_OWN))
        return;
    if (on) {
        // Kind and flag are saved before SetMaterialKind overwrites both.
        model->m_ownMaterialKind = model->m_materialKind;
        model->m_ownNoFadedSet = model->m_flags & MODEL_FLAG_NO_FADED_SET;
        SetMaterialKind(model, MODEL_KIND_COMPLEXITY);
    }
    else {
        const uint32_t own = model->m_ownMaterialKind;
        model->m_ownMaterialKind = MODEL_KIND_OWN;
        // The view's flag goes with it, unless the model had it of its own.
        model->m_flags = (model->m_flags & ~MODEL_FLAG_NO_FADED_SET) | model->m_ownNoFadedSet;
        SetMaterialKind(model, own);
    }
}

// An effect model of the old kind is closed and its flag cleared first. MdlRefreshEffectModel then
// works from the new kind.
void ModelSetEffectModel (HModel handle, uint32_t kind) {
    CModel * model = ModelFromHandle(handle);
    if (model->m_effectModelKind) {
        HandleCloseSafe((HHandle)model->m_grEffectModel);
        model->m_grEffectModel = nullptr;
        model->m_flags &= ~MODEL_FLAG_HAS_EFFECT_MODEL;
    }
    model->m_effectModelKind = kind;
    MdlRefreshEffectModel(model);
}

void ModelSetImpostorDistance (HModel handle, float distance) {
    CModel * model = ModelFromHandle(handle);
    if (!(model->m_skel->d.skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR) || !IsLoaded(model))
        return;
    // 0 asks for the distance given in the file.
    if (distance == 0)
        distance = model->m_skel->d.impostorDistance;
    // Kept squared, as in MdlCreateInstance, but with the sign preserved: 10 gives 100 and -3
    // gives -9.
    model->m_impostorDistance = distance * std::fabs(distance);
    // Positive infinity switches the impostor off. Any other distance switches it on again,
    // provided the model has one.
    if (std::isinf(distance) && distance > 0) {
        model->m_flags &= ~MODEL_FLAG_IMPOSTOR;
        model->m_flags |= MODEL_FLAG_DIRTY;
    }
    else if (model->m_impostor)
        model->m_flags |= MODEL_FLAG_IMPOSTOR;
}
