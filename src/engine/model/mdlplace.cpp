// Model placement, the model view stack, the level-of-detail choice, the gate through
// which an impostor stands in for its model, and the props' two look switches.
//
// The placement matrix turns the model's own axes onto forward, up and their cross
// product; the world's z points down, so the defaults (0, 1, 0) and (0, 0, -1) give a
// pure translation. The view stack says where the eye is for billboard bones, detail
// and impostors; its base entry is never removed.
#include <cmath>
#include "engine/model/model_local.h"
#include "engine/model/mdlplace.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/gr/grtrans.h"

namespace IModel {

namespace {

// The base entry counts too: a ninth entry is accepted and a tenth asserts, which leaves room for
// eight nested pushes.
const unsigned MODEL_VIEW_ABUSE  = 10;      // a push that would make this many entries asserts
const unsigned MODEL_VIEW_GROWTH = 2;
// Squared lengths from 0.99 to 1.01 pass, which is a length of about 0.995 to 1.005.
const float    UNIT_TOLERANCE    = 0.01f;   // on the squared length of an orientation vector
// Detail thresholds on d^2 x 72 / size: level 1 within about 500 x sqrt(size / 72).
const float    DETAIL_SCALE      = 72;
// The square roots are 500 and 1250, the distances at which a model of size 72 changes level. A
// size of 288 doubles them to 1000 and 2500.
const float    DETAIL_LEVEL_2    = 250000;
const float    DETAIL_LEVEL_4    = 1562500;

const MathVec3 DEFAULT_FORWARD = { 0, 1, 0 };
const MathVec3 DEFAULT_UP      = { 0, 0, -1 };

int s_hiddenAnimation;     // counted switches: levels above 0 are on
int s_fullDetail;
bool s_debugSwitch;

// Starts with one entry: an eye at the origin looking along the default forward.
struct CViewStack {
    // The identity matrices matter because ModelViewSet leaves both untouched for a vertical
    // facing, so they must be usable before the first horizontal one.
    CViewStack () : views(MODEL_VIEW_GROWTH) {
        ModelView & base = *views.New();
        base = {};
        const float identity[3][4] = { { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 } };
        memcpy(base.spherical, identity, sizeof(identity));
        memcpy(base.cylindrical, identity, sizeof(identity));
    }
    TArray<ModelView> views;
} s_modelView;

float LengthSquared (const MathVec3 & v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

bool IsUnit (const MathVec3 & v) {
    // A NaN component fails this comparison, so such a vector is rejected as well.
    return std::fabs(LengthSquared(v) - 1) <= UNIT_TOLERANCE;
}

void SetMeshesEnabled (CModel * model, bool enabled) {
    const GeomData & d = model->m_geom->d;
    // Submodels are numbered with the meshes first and the particle clouds after them. The effect
    // model shares the mesh numbers.
    for (uint32_t i = 0; i < d.meshCount; ++i) {
        GrModelSetSubmodelEnabled(model->m_grModel, i, enabled);
        if (model->m_grEffectModel)
            GrModelSetSubmodelEnabled(model->m_grEffectModel, i, enabled);
    }
}

void SetCloudsEnabled (CModel * model, bool enabled) {
    const GeomData & d = model->m_geom->d;
    for (uint32_t i = 0; i < d.clouds.count; ++i)
        GrModelSetSubmodelEnabled(model->m_grModel, d.meshCount + i, enabled);
}

// Hides a kind of submodel while asked to, and shows it again once no longer asked.
void Hide (CModel * model, bool hidden, uint32_t hiddenFlag, void (* setEnabled) (CModel *, bool)) {
    if (hidden) {
        // Done on every call, even when the flag is already set, because MdlSelectDetail may just
        // have enabled a mesh again on a change of level.
        setEnabled(model, false);
        model->m_flags2 |= hiddenFlag;
    }
    else if (model->m_flags2 & hiddenFlag) {
        setEnabled(model, true);
        model->m_flags2 &= ~hiddenFlag;
    }
}

} // namespace

//===========================================================================
// Placement
//===========================================================================
void MdlPlacementRows (const MathVec3 & p, const MathVec3 & f, const MathVec3 & u, float scale, float rows[3][4]) {
    // The cross product of forward and up. For the defaults it is (-1, 0, 0), and the signs below
    // turn the three axes into the identity. It is not normalised, so vectors that are not
    // perpendicular shorten this axis. Scale applies to the axes only, not to the position in the
    // fourth column.
    const MathVec3 w = { f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x };
    const float r[3][4] = {
        { -w.x * scale, w.y * scale, -w.z * scale, p.x },
        { -f.x * scale, f.y * scale, -f.z * scale, p.y },
        { -u.x * scale, u.y * scale, -u.z * scale, p.z },
    };
    memcpy(rows, r, sizeof(r));
}

void MdlSetPlacement (CModel * model, const MathVec3 & position, const MathVec3 & forward, const MathVec3 & up,
    uint32_t setFlags) {
    model->m_position = position;
    model->m_forward = forward;
    model->m_up = up;
    // MODEL_FLAG_ORIENTED is cleared first, so it survives only if setFlags brings it back.
    model->m_flags = (model->m_flags & ~MODEL_FLAG_ORIENTED) | setFlags;
    if (model->m_flags & MODEL_FLAG_IMPOSTOR)
        ImpostorMove(model->m_impostor, position, forward, up);
}

//===========================================================================
// Detail
//===========================================================================
void MdlSelectDetail (CModel * model, uint32_t * flags) {
    // A model that is not loaded leaves the caller's flags unchanged too.
    if (!(model->m_flags & MODEL_FLAG_LOADED))
        return;
    const GeomData & d = model->m_geom->d;
    // With the choice switched off the model keeps its present level, but the hiding further down
    // still applies.
    if (!(*flags & MODEL_ANIM_FLAG_NO_DETAIL)) {
        uint32_t level = 1;
        if (!s_fullDetail && !(model->m_flags & MODEL_CREATE_FULL_DETAIL)) {
            const MathVec3 & eye = MdlViewTop().eye;
            const MathVec3 delta = { model->m_position.x - eye.x, model->m_position.y - eye.y,
                                     model->m_position.z - eye.z };
            const Cylinder & c = model->m_skel->d.cylinders[0];
            // The larger of height and diameter, so flat, wide models and tall, thin ones are both
            // judged by their longest side.
            const float size = std::fmax(c.top - c.bottom, 2 * c.radius);
            // A flat or empty extent counts as far: the coarsest level.
            const float v = size > 0 ? LengthSquared(delta) * DETAIL_SCALE / size : HUGE_VALF;
            // At distance 600 a model of size 72 gives 360000 and level 2, while one of size 288
            // gives 90000 and stays at level 1.
            level = v < DETAIL_LEVEL_2 ? 1 : v < DETAIL_LEVEL_4 ? 2 : 4;
        }
        // The graphics model is touched only when the level changes. Levels are 1, 2 and 4, so a
        // mask that is still zero matches none of them and the first choice always takes effect.
        if (level != (model->m_flags2 & MODEL_FLAG2_LOD_MASK)) {
            for (uint32_t i = 0; i < d.meshCount; ++i) {
                if (d.meshes[i].detailFlags & MDL_MESH_HIDE_COARSEST)
                    GrModelSetSubmodelEnabled(model->m_grModel, i, level != 4);
            }
            // The geosets lie as one run of meshCount entries for each level: with 5 meshes, level
            // 4 starts at entry 10. If the geometry lacks the full table, the geosets stay as they
            // are.
            const uint32_t table = level == 1 ? 0 : level == 2 ? 1 : 2;
            if (d.meshCount && model->m_geom->m_geosets.Count() >= MODEL_GEOSET_LEVELS * d.meshCount)
                GrModelSetGeosets(model->m_grModel, d.meshCount, model->m_geom->m_geosets.Ptr() + table * d.meshCount);
            model->m_flags2 = (model->m_flags2 & ~MODEL_FLAG2_LOD_MASK) | level;
            model->m_flags |= MODEL_FLAG_DIRTY;
        }
    }
    // Written to the caller's flags, so the caller also sees that the meshes are hidden.
    if (model->m_flags & MODEL_FLAG_STOP_EMITTING)
        *flags |= MODEL_ANIM_FLAG_HIDE_MESHES;
    Hide(model, (*flags & MODEL_ANIM_FLAG_HIDE_PARTICLES) != 0, MODEL_FLAG2_CLOUDS_HIDDEN, SetCloudsEnabled);
    Hide(model, (*flags & MODEL_ANIM_FLAG_HIDE_MESHES) != 0, MODEL_FLAG2_MESHES_HIDDEN, SetMeshesEnabled);
}

//===========================================================================
// Impostor gate
//===========================================================================
bool MdlTryImpostor (CModel * model, TArray<HGrModel> * models, uint32_t flags) {
    // True means that the impostor takes the model's place; false means that the model itself has
    // to be drawn, perhaps together with an impostor already added to the list.
    const ModelView & view = MdlViewTop();
    MathVec2 direction = { model->m_position.x - view.eye.x, model->m_position.y - view.eye.y };
    const float squared = direction.x * direction.x + direction.y * direction.y;
    // With the eye straight above or below the model the direction stays zero, which avoids a
    // reciprocal root of 0.
    if (squared > 0) {
        const float k = MathRecipSqrt(squared);
        direction = { direction.x * k, direction.y * k };
    }
    bool reported = false;
    const bool used = ImpostorQuery(model->m_impostor, view.eye, model->m_impostorDistance, MdlClock(), flags,
        &reported);
    if (reported && ImpostorGetFade(model->m_impostor) == 0) {
        // The impostor has faded out completely, so a model alpha that an earlier crossfade
        // reduced is put back to the model's own.
        if (model->m_alpha != model->m_appliedAlpha)
            MdlSetAlpha(model, model->m_alpha, 0);
        return false;
    }
    if (!used)
        return false;
    if (!(model->m_flags2 & MODEL_FLAG2_MATERIALS_READY) && !MdlMaterialsReady(model))
        return false;
    // Without a list this is only a question: nothing is drawn, no alpha changes, and a crossfade
    // also answers true.
    if (!models)
        return true;
    HGrModel impostor = ImpostorGetModel(model->m_impostor);
    if (!impostor)
        ASSERTMSG("impostor");
    models->Add(impostor);
    ImpostorDraw(model->m_impostor, view.spherical, direction, model->m_scale);
    if (flags & MODEL_ANIM_FLAG_IMPOSTOR_ONLY)
        return true;
    uint32_t modelAlpha = model->m_alpha;
    // During a crossfade both are drawn: the impostor is already in the list, and the model gets
    // the alpha returned here and is left to the caller.
    if (!ImpostorApplyAlpha(model->m_impostor, model->m_alpha, &modelAlpha)) {
        MdlSetAlpha(model, modelAlpha, 0);
        return false;
    }
    return true;
}

//===========================================================================
// View stack
//===========================================================================
const ModelView & MdlViewTop () {
    // The reference points into the array, so it should not be kept across ModelViewPush, which
    // may move the entries.
    ASSERT(s_modelView.views.Count());
    return s_modelView.views.Last();
}

} // namespace IModel

using namespace IModel;

int ModelSetPosition (HModel handle, const MathVec3 & position, const MathVec3 & forward, const MathVec3 & up) {
    CModel * model = ModelFromHandle(handle);
    // One bad vector replaces both by the defaults, while the position is still used. The result
    // is 0 either way, so only the log tells; the mag it prints is the squared length.
    if (IsUnit(forward) && IsUnit(up)) {
        MdlSetPlacement(model, position, forward, up, MODEL_FLAGS_AT_CREATION);
        return 0;
    }
    LogMsg(2, "ModelSetPosition: Invalid forward(%f,%f,%f) mag %f or up(%f,%f,%f) mag %f", forward.x, forward.y,
        forward.z, LengthSquared(forward), up.x, up.y, up.z, LengthSquared(up));
    MdlSetPlacement(model, position, DEFAULT_FORWARD, DEFAULT_UP, MODEL_FLAGS_AT_CREATION);
    return 0;
}

void ModelSetPositionForward (HModel handle, const MathVec3 & position, const MathVec3 & forward) {
    CModel * model = ModelFromHandle(handle);
    // Only logged: the forward is used as given, unlike in ModelSetPosition.
    if (!IsUnit(forward))
        LogMsg(2, "ModelSetPosition: Invalid forward(%f,%f,%f)", forward.x, forward.y, forward.z);
    MdlSetPlacement(model, position, forward, DEFAULT_UP, MODEL_FLAGS_AT_CREATION);
}

void ModelSetPositionOnly (HModel handle, const MathVec3 & position) {
    // Passes MODEL_FLAG_DIRTY alone, so MODEL_FLAG_ORIENTED ends up cleared.
    MdlSetPlacement(ModelFromHandle(handle), position, DEFAULT_FORWARD, DEFAULT_UP, MODEL_FLAG_DIRTY);
}

void ModelSetScale (HModel handle, float scale) {
    CModel * model = ModelFromHandle(handle);
    // Both bounds are exclusive: 0 and 10000 themselves fail.
    ASSERT(scale > 0);
    ASSERT(scale < 10000.0f);
    model->m_scale = scale;
    model->m_flags |= MODEL_FLAG_DIRTY;
}

float ModelGetScale (HModel handle) {
    return ModelFromHandle(handle)->m_scale;
}

void ModelBuildPlacementRows (const MathVec3 & position, const MathVec3 & forward, const MathVec3 & up, float scale,
    float row0[4], float row1[4], float row2[4]) {
    float rows[3][4];
    MdlPlacementRows(position, forward, up, scale, rows);
    memcpy(row0, rows[0], sizeof(rows[0]));
    memcpy(row1, rows[1], sizeof(rows[1]));
    memcpy(row2, rows[2], sizeof(rows[2]));
}

void ModelViewSet (const MathVec3 & eye, const MathVec3 & facing) {
    ASSERT(s_modelView.views.Count());
    ModelView & view = s_modelView.views.Last();
    // Set before the test for a vertical facing, so the eye moves even when the billboard matrices
    // stay.
    view.eye = eye;
    MathVec3 v = { -facing.x, -facing.y, -facing.z };
    // Straight up or down has no horizontal direction: the billboards stay as they were.
    if (v.x == 0 && v.y == 0)
        return;
    // The horizontal direction at right angles to v. The test above ensures that it has a length
    // to divide by.
    MathVec2 h = { v.y, -v.x };
    const float hk = 1 / std::sqrt(h.x * h.x + h.y * h.y);
    h = { h.x * hk, h.y * hk };
    const float vk = 1 / std::sqrt(LengthSquared(v));
    v = { v.x * vk, v.y * vk, v.z * vk };
    // The columns are h, v and their cross product. A facing of (0, 1, 0) gives (-1, 0, 0), (0,
    // -1, 0) and (0, 0, 1), a half turn about z.
    const float spherical[3][4] = {
        { h.x, v.x, v.z * h.y, 0 },
        { h.y, v.y, -h.x * v.z, 0 },
        { 0, v.z, h.x * v.y - h.y * v.x, 0 },
    };
    // Turns about the vertical axis only, so these billboards stay upright when the eye looks up
    // or down. For a horizontal facing it equals the spherical matrix.
    const float cylindrical[3][4] = { { h.x, -h.y, 0, 0 }, { h.y, h.x, 0, 0 }, { 0, 0, 1, 0 } };
    memcpy(view.spherical, spherical, sizeof(spherical));
    memcpy(view.cylindrical, cylindrical, sizeof(cylindrical));
}

void ModelViewPush () {
    if (s_modelView.views.Count() + 1 >= MODEL_VIEW_ABUSE)
        ASSERTMSG("s_modelView.Count()<MODEL_VIEW_ABUSE");
    // Copied out first, because adding may move the array that Last refers to.
    const ModelView top = s_modelView.views.Last();
    s_modelView.views.Add(top);
}

void ModelViewPop () {
    // MdlViewTop, ModelViewSet and ModelViewPush all read the last entry, so the stack must never
    // become empty.
    if (s_modelView.views.Count() <= 1)
        ASSERTMSG("s_modelView.Count()");
    s_modelView.views.Pop();
}

void ModelEnableHiddenAnimation (bool enable) {
    // Counted, so each call with true needs its own call with false before the switch goes off.
    s_hiddenAnimation += enable ? 1 : -1;
}

void ModelEnableFullDetail (bool enable) {
    s_fullDetail += enable ? 1 : -1;
}

bool ModelIsHiddenAnimationEnabled () {
    return s_hiddenAnimation > 0;
}

bool ModelIsFullDetailEnabled () {
    return s_fullDetail > 0;
}

void ModelToggleDebugSwitch () {
    s_debugSwitch = !s_debugSwitch;
}

bool ModelGetDebugSwitch () {
    return s_debugSwitch;
}

void ModelSetDrawMode (HModel handle, uint32_t mode) {
    ModelSetEffectModel(handle, mode);
}

void ModelSetDisplayOption (HModel handle, uint32_t option) {
    ModelSetMaterialKind(handle, option);
}
