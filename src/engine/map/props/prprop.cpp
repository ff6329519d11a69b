// The props' models: made on a prop's first visible frame, given its textures, look,
// sequence and placement, animated once per frame id, drawn in the direct and the
// reflection pass, and faded while they stand between the camera and its target.
#include <cmath>
#include "engine/map/props/prlocal.h"
#include "engine/map/maplocal.h"
#include "engine/model/mdlplace.h"
#include "engine/model/model.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/services/postproc/postproc.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"

namespace {

// Turns the index lists of visible props into graphics models for drawing. PropsRender walks the
// list of its pass, has PropsCreateModel build a missing model, and animates it. In the direct
// pass each prop's graphics models land in the shared grModels array, and grIndex and grCount mark
// the prop's slice. Blocked casts the camera ray against that slice, so UpdateOpacity must come
// after Animate. The reflection pass leaves grModels and the opacities alone.
const float    ANIMATION_RATES[] = { 1.00f, 1.04f, 1.01f, 1.05f, 1.02f, 1.06f, 1.03f };
const unsigned ANIMATION_RATE_COUNT = sizeof(ANIMATION_RATES) / sizeof(ANIMATION_RATES[0]);
const unsigned BLIT_PRIMARY   = 1;
const unsigned BLIT_SECONDARY = 2;
const unsigned BLIT_TEXTURE   = 3;
const unsigned BLIT_SCREEN    = 5;
const uint32_t MODEL_LAYER_PROPS    = 3;
const uint32_t MODEL_FILE_NO_FADE   = 0x40;
const uint32_t DISPLAY_OPTION_DEBUG = 2;
const uint32_t ANIMATE_NORMAL       = 0;
const uint32_t ANIMATE_REFLECTION   = 2;
const float    UNIT_MIN = 0.8f, UNIT_MAX = 1.2f;

// Modes 0 to 2 give draw mode 0 to props with the matching debug flag: a prop flagged 0x01 gets 0
// in modes 0 and 2 but 1 in mode 1. Modes 5 and 6 both return 0; what sets them apart is the
// display option in PropsApplyDrawMode.
uint32_t DrawMode (unsigned visMode, uint32_t flags) {
    switch (visMode) {
        case 0: return flags & PROP_FLAG_DEBUG_A ? 0 : 2;
        case 1: return flags & PROP_FLAG_DEBUG_B ? 0 : 1;
        case 2: return flags & (PROP_FLAG_DEBUG_A | PROP_FLAG_DEBUG_B) ? 0 : 3;
        case 3: return 9;
        case 4: return 10;
        case 5: return 0;
        case 6: return 0;
        default: ASSERTMSG("No valid case for switch variable 'props->visMode'");
    }
}

// Whether the segment from a to a + d meets the circle.
bool SegmentMeetsCircle (float ax, float ay, float dx, float dy, float cx, float cy, float radius) {
    const float length2 = dx * dx + dy * dy;
    // Projects the centre on the segment; a segment of no length tests its start point.
    float t = length2 > 0 ? ((cx - ax) * dx + (cy - ay) * dy) / length2 : 0;
    // Clamping keeps the nearest point on the segment. From (0, 0) along (10, 0), a centre at (12,
    // 1) gives t = 1.2, clamped to 1; the squared distance is then 5, a miss for radius 2.
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    const float px = ax + t * dx - cx, py = ay + t * dy - cy;
    return px * px + py * py <= radius * radius;
}

// Runs from cheap to costly: flags and height, then a circle test on the ground plane, then rays
// against the models. It reads the prop's slice of grModels, which must have been filled in this
// pass.
bool Blocked (const CProps * props, const IProps::Prop * prop) {
    const IProps::ModelData * data = prop->modelData;
    if (props->cinematic || (data->flags & IProps::MODEL_DATA_NO_FADE) || !(data->top > PROPS_FADE_MIN_TOP))
        return false;
    const MathVec3 & u = props->unitDirection;
    // A squared length, compared without a root. The negated range test below also turns away NaN,
    // which fails both comparisons.
    const float unit2 = u.x * u.x + u.y * u.y + u.z * u.z;
    // With the eye on the target there is nothing between them.
    if (!(unit2 >= UNIT_MIN && unit2 <= UNIT_MAX))
        return false;
    if (!SegmentMeetsCircle(props->eye.x, props->eye.y, props->direction.x, props->direction.y, prop->position.x,
        prop->position.y, data->radius))
        return false;
    for (unsigned i = 0; i < prop->grCount; ++i) {
        // Set afresh for each model, since the call gets a pointer to it and a changed value must
        // not reach the next test.
        float distance = props->distance;
        if (GrModelIntersectRay(props->grModels[prop->grIndex + i], props->eye, u, 0, &distance, 0))
            return true;
    }
    return false;
}

// One timer delays both directions. While blocked, fadeHold runs down to 0 before the opacity
// falls; once clear, it runs up to PROPS_FADE_RETURN_WAIT before the opacity rises, so a short
// change of view does not make the prop flicker. The exact comparison with 0 works because fmaxf
// stops the timer there.
void UpdateOpacity (const CProps * props, IProps::Prop * prop, float t) {
    const float before = prop->opacity;
    if (Blocked(props, prop)) {
        if (prop->fadeHold == 0)
            prop->opacity = fmaxf(prop->opacity - PROPS_FADE_OUT_RATE * t, PROPS_FADE_MIN);
        else
            prop->fadeHold = fmaxf(prop->fadeHold - t, 0);
    }
    else if (prop->fadeHold < PROPS_FADE_RETURN_WAIT)
        prop->fadeHold = fminf(prop->fadeHold + t, PROPS_FADE_RETURN_WAIT);
    else {
        prop->opacity += PROPS_FADE_IN_RATE * t;
        // Full opacity refills the timer for the next fade. A prop already opaque and clear is
        // clamped back to 1 here, so no alpha call follows.
        if (prop->opacity >= 1) {
            prop->opacity = 1;
            prop->fadeHold = PROPS_FADE_HOLD;
        }
    }
    // The model is told on a change alone; 0.5 becomes 127.5 and rounds to 128.
    if (prop->opacity != before)
        ModelSetAlpha(prop->model, (uint32_t)lroundf(255 * prop->opacity));
}

void Animate (IProps::Prop * prop, float seconds, uint32_t frameId, TArray<GrModelHandle *> * list, uint32_t mode) {
    // A prop in both passes of a frame advances once: the second call with the same frame id
    // passes 0 seconds but still hands over its own list and mode.
    ModelAnimate(prop->model, prop->frameId == frameId ? 0 : seconds, list, mode);
    prop->frameId = frameId;
}

} // namespace

// Index 0 in textureCallback or colourTransform means none. With both set, the call-back wins and
// the colour transform is not applied.
void PropsApplyLook (CProps * props, IProps::Prop * prop) {
    if (!prop->textureCallback && !prop->colourTransform)
        return;
    unsigned slot = BLIT_SECONDARY;
    HGrTexture texture = nullptr;
    ModelGetTexture(prop->model, slot, &texture, nullptr);
    if (!texture) {
        slot = BLIT_PRIMARY;
        ModelGetTexture(prop->model, slot, &texture, nullptr);
    }
    if (!texture)
        return;
    ModelResetTexture(prop->model, slot);
    if (prop->textureCallback) {
        const IProps::TextureCallback & entry = props->textureCallbacks[prop->textureCallback];
        entry.callback(texture, entry.userValue, slot == BLIT_SECONDARY);
    }
    else {
        const float * v = props->colourTransforms[prop->colourTransform].values;
        GrTextureAdjustColor(texture, v[0], v[1], v[2], v[3], v[4]);
    }
    // Closes the handle ModelGetTexture gave, after the call-back has returned.
    HandleClose((HHandle)texture);
}

// The display option is touched just on entering or leaving mode 5, so the caller must pass the
// mode the model was last set up with.
void PropsApplyDrawMode (const CProps * props, IProps::Prop * prop, unsigned previousMode) {
    if (previousMode == 5 && props->visMode != 5)
        ModelSetDisplayOption(prop->model, 0);
    if (props->visMode == 5)
        ModelSetDisplayOption(prop->model, DISPLAY_OPTION_DEBUG);
    ModelSetDrawMode(prop->model, DrawMode(props->visMode, prop->flags));
}

// Needs model data and no existing model. Look, sequence and placement kept in the prop are
// applied here, so they may be set before the model exists.
void PropsCreateModel (CProps * props, IProps::Prop * prop) {
    ASSERT(prop->modelData);
    ASSERT(!prop->model);
    HGrTexture textures[MODEL_NUM_TEX_BLITIDS] = {};
    if (!prop->texture.empty())
        textures[BLIT_TEXTURE] = GrTextureCreateFromFile(prop->texture.c_str(), 0);
    // Duplicated because the loop below destroys every slot, and the set's own screenCopy must
    // outlast it.
    if ((prop->flags & PROP_FLAG_ENVIRONMENT) && props->screenCopy)
        textures[BLIT_SCREEN] = GrTextureDuplicate(props->screenCopy);
    IProps::ModelData * data = prop->modelData;
    prop->model = ModelCreate(data->name.c_str(), prop->position,
        prop->flags & PROP_FLAG_SHADOWED ? MODEL_CREATE_IMPOSTOR_OPTION : 0, textures);
    if (prop->hasSequence)
        ModelPlaySequence(prop->model, prop->sequence[0], prop->sequence[1]);
    PropsApplyLook(props, prop);
    if (prop->flags & (PROP_FLAG_ALWAYS | PROP_FLAG_KEYED))
        ModelSetImpostorDistance(prop->model, INFINITY);
    PropsApplyDrawMode(props, prop, PROPS_VIS_MODE_INITIAL);
    for (HGrTexture texture : textures)
        GrTextureDestroy(texture);
    // Measured once per model data and kept there without the prop's scale, which is applied
    // further down.
    if (!(data->flags & IProps::MODEL_DATA_BOUNDS)) {
        ModelGetLayerExtent(prop->model, 0, &data->radius, &data->top, &data->bottom);
        data->flags |= IProps::MODEL_DATA_BOUNDS;
        if (ModelGetFileFlags(prop->model) & MODEL_FILE_NO_FADE)
            data->flags |= IProps::MODEL_DATA_NO_FADE;
    }
    ModelSetPosition(prop->model, prop->position, prop->forward, prop->up);
    if (prop->scale != 1)
        ModelSetScale(prop->model, prop->scale);
    // The scale enters here: a model radius of 100 at scale 1.5 gives 150. The partition then has
    // to learn the new circle, or the prop would be looked up by its old one.
    prop->radius = data->radius * prop->scale;
    props->partition.UpdateCircle(prop, prop->position.x, prop->position.y, prop->radius);
    ModelSetLayer(prop->model, MODEL_LAYER_PROPS);
}

// Does nothing without a model. The null left behind makes PropsRender build a new one when the
// prop is next visible.
void PropsReleaseModel (IProps::Prop * prop) {
    if (prop->model)
        HandleClose((HHandle)prop->model);
    prop->model = nullptr;
}

unsigned PropsRender (CProps * props, bool reflection, float elapsed, uint32_t frameId, TArray<GrModelHandle *> * list,
    TArray<GrModelHandle *> * list2) {
    ASSERT(props);
    ASSERT(list);
    HGrTexture screen = PostProcGetRenderTarget(3);
    // Models already made are rebound when the render target changes; this comes before the lists
    // are walked so that models made below start with the current one.
    if (screen != props->screenCopy) {
        props->screenCopy = screen;
        for (unsigned i = 0; i < props->propArray.Count(); ++i) {
            IProps::Prop * prop = props->propArray[i];
            if ((prop->flags & PROP_FLAG_ENVIRONMENT) && prop->model)
                ModelSetTexture(prop->model, BLIT_SCREEN, screen);
        }
    }
    if (reflection) {
        for (unsigned i = 0; i < props->reflection.Count(); ++i) {
            IProps::Prop * prop = props->propArray[props->reflection[i]];
            if (!prop->model)
                PropsCreateModel(props, prop);
            Animate(prop, elapsed, frameId, list, ANIMATE_REFLECTION);
        }
        return props->reflection.Count();
    }
    // Emptying the array makes every older grIndex stale. A prop whose renderStamp equals the
    // set's has a slice from this pass.
    props->grModels.SetCount(0);
    ++props->renderStamp;
    // Each prop takes the next rate, and the start moves with the frame id. In frame 9 the start
    // is 2, so the fourth prop uses entry 5, 1.06. A prop that keeps its list place over seven
    // successive frames averages 1.03.
    unsigned rate = frameId % ANIMATION_RATE_COUNT;
    for (unsigned i = 0; i < props->direct.Count(); ++i) {
        IProps::Prop * prop = props->propArray[props->direct[i]];
        if (!prop->model)
            PropsCreateModel(props, prop);
        prop->grIndex = props->grModels.Count();
        Animate(prop, elapsed * ANIMATION_RATES[rate], frameId, &props->grModels, ANIMATE_NORMAL);
        prop->grCount = props->grModels.Count() - prop->grIndex;
        prop->renderStamp = props->renderStamp;
        // Fading gets the plain elapsed time, without the animation rate.
        UpdateOpacity(props, prop, elapsed);
        for (unsigned k = 0; k < prop->grCount; ++k) {
            GrModelHandle * model = props->grModels[prop->grIndex + k];
            list->Add(model);
            if (list2 && (prop->flags & PROP_FLAG_ENVIRONMENT))
                list2->Add(model);
        }
        rate = rate + 1 == ANIMATION_RATE_COUNT ? 0 : rate + 1;
    }
    return props->direct.Count();
}
