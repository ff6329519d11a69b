// The draggable model and the 3-D model view.
#include "engine/controls/ctlmodel.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/mathutil.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctllayout.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grtrans.h"
#include "engine/model/model.h"

namespace {

//===========================================================================
// Draggable model
//===========================================================================
const unsigned DRAG_MODEL_LAYER = 4;
// Tested against the layer mask of the render message. It isn't 1 << DRAG_MODEL_LAYER, which would
// be 0x10, so neither constant can be derived from the other.
const uint32_t DRAG_MODEL_RENDER_BIT = 0x20;

// Owns its handle but has no destructor, so the handle must be given up through
// DragModelTake(drag, nullptr) before the object is deleted.
struct CtlDragModel {
    HGrModel model = nullptr;
};

CtlDragModel * DragModel (const FrameMsgHdr & hdr) {
    return (CtlDragModel *)CtlInstanceGet(hdr);
}

// Swaps the held handle for a duplicate of model; null just releases the old one. The caller's
// handle is never closed here, so the caller still has to close its own.
void DragModelTake (CtlDragModel * drag, HGrModel model) {
    if (drag->model)
        HandleClose((HHandle)drag->model);
    drag->model = model ? (HGrModel)HandleDuplicate((HHandle)model) : nullptr;
}

//===========================================================================
// 3-D model view
//===========================================================================
const float    MODEL3D_FIELD_OF_VIEW = 0.5235988f;     // 30 degrees
const float    MODEL3D_FAR = 1000;
const uint32_t MODEL3D_VALUE = 50;
const unsigned MODEL3D_POSED_GROWTH = 64;
const MathVec3 MODEL3D_UP = { 0, 0, -1 };

// State of one view frame. It owns the light, the zone and the model instance and closes them when
// the frame is destroyed or a new one replaces them.
struct CtlModel3d {
    explicit CtlModel3d (FrameId id) : frameId(id), posed(MODEL3D_POSED_GROWTH) {
        layout.SetFrame(id);
    }
    ~CtlModel3d () {
        ReleaseLight();
        if (model)
            HandleClose((HHandle)model);
    }
    // Closes the light before the zone it was created in. Nulling both lets SetLight and the
    // destructor call this in any state, also when a dark setting left nothing to close.
    void ReleaseLight () {
        if (light)
            HandleClose((HHandle)light);
        if (zone)
            HandleClose((HHandle)zone);
        light = nullptr;
        zone = nullptr;
    }

    FrameId          frameId;
    Ui::CLayout      layout;
    // Eye and target both start at the origin, which gives the camera no direction, so messages
    // must set them apart before the view is drawn.
    MathVec3         eye = { 0, 0, 0 };
    MathVec3         target = { 0, 0, 0 };
    HGrLight         light = nullptr;
    HGrLightZone     zone = nullptr;
    bool             dark = false;      // a light of both intensities 0 was set
    HModel           model = nullptr;
    // Scratch list that ModelAnimate fills. It is emptied before each fill, so that no entry of an
    // earlier pose or model is drawn again.
    TArray<HGrModel> posed;
};

CtlModel3d * View (const FrameMsgHdr & hdr) {
    return (CtlModel3d *)CtlInstanceGet(hdr);
}

// Packs red, green and blue under full alpha: {0x12, 0x34, 0x56} gives 0xFF123456.
uint32_t Argb (const uint8_t rgb[3]) {
    return 0xFF000000u | (uint32_t)rgb[0] << 16 | (uint32_t)rgb[1] << 8 | rgb[2];
}

// Replaces the light as a whole. With intensities 0 and 0 the view turns dark and keeps no light
// or zone; with 0 and 0.5 it gets both. Draw relies on this: not dark implies that a light exists.
void SetLight (CtlModel3d * view, const CtlModel3dLight & rec) {
    view->ReleaseLight();
    view->dark = rec.ambientIntensity == 0 && rec.lightIntensity == 0;
    if (view->dark)
        return;
    view->zone = GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE);
    view->light = GrLightCreateInZone(view->zone, GR_LIGHT_DIRECTIONAL, Argb(rec.lightColor), rec.lightIntensity);
    GrLightSetDirection(view->light, { rec.direction[0], rec.direction[1], rec.direction[2] }, false);
    GrLightSetAmbient(view->light, Argb(rec.ambientColor), rec.ambientIntensity);
    GrLightDisable(view->light);
}

// Replaces the model instance and poses it once at time 0, under an identity world transform, so
// that whatever world matrix is current at the time of the message has no influence. The push and
// the pop must stay paired.
void SetModel (CtlModel3d * view, const wchar_t * filename) {
    if (view->model)
        HandleClose((HHandle)view->model);
    view->model = ModelCreate(filename, { 0, 0, 0 }, MODEL3D_VALUE, nullptr);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    view->posed.SetCount(0);
    ModelAnimate(view->model, 0, &view->posed, 0);
    // The next line takes the first posed model, so the pose must have produced one.
    ASSERT(view->posed.Count());
    GrModelSetTransform(view->posed[0], 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Checks come before any device or transform state is touched, so the early return leaves nothing
// to undo. The model is asserted first: even a dark view needs one. From the first push on, every
// path must reach the pops at the end.
void Draw (const FrameMsgHdr & hdr, float seconds) {
    CtlModel3d * view = View(hdr);
    ASSERT(view->model);
    if (view->dark)
        return;
    ASSERT(view->light);
    view->posed.SetCount(0);
    ModelAnimate(view->model, seconds, &view->posed, 0);
    const uint32_t count = view->posed.Count();
    const HGrModel * models = view->posed.Ptr();

    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, view->eye, view->target, MODEL3D_UP);
    FrameSetCamera(hdr.frameId, MODEL3D_FIELD_OF_VIEW, MODEL3D_FAR, 0);
    // An empty pose skips the calls on the models, but the state changes around them still run and
    // are undone.
    if (count) {
        GrModelSetFrustumArray(count, models);
        GrModelSetLightZone(count, models, view->zone);
    }

    // Clears depth only: the interface already drawn behind the view stays visible, while its
    // depth values can't hide the model.
    GrDeviceClear(nullptr, GR_CLEAR_DEPTH, 0);
    GrLightEnable(view->light);
    // Saves the current fog before zeroing it, so that the pop can bring it back for whatever is
    // drawn next.
    GrDevicePushFog(nullptr);
    GrDeviceSetFog(nullptr, 0, 0, 0);
    GrDeviceSetHaze(nullptr, 0, 0);
    if (count)
        GrDeviceDrawModels(nullptr, count, models, 0);
    GrLightDisable(view->light);
    GrDevicePopFog(nullptr);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

// Copies three floats out of the message, so the sender's array may be a local one.
MathVec3 Point (const void * data) {
    ASSERT(data);
    const float * p = (const float *)data;
    return { p[0], p[1], p[2] };
}

} // namespace

uint32_t CtlDragModelProc (const FrameMsgHdr & hdr, void * data, void * result) {
    (void)result;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            ASSERT(!*hdr.param);
            CtlDragModel * drag = new CtlDragModel;
            *hdr.param = drag;
            FrameSetMouseFlags(hdr.frameId, 0, FRAME_MOUSE_ALL);
            // The data points to the create param, which is itself a pointer to a handle, hence
            // the double indirection. A null param creates the frame without a model.
            if (const HGrModel * model = *(const HGrModel * const *)data)
                DragModelTake(drag, *model);
            break;
        }

        case FRAME_MSG_DESTROY:
            DragModelTake(DragModel(hdr), nullptr);
            delete DragModel(hdr);
            *hdr.param = nullptr;
            break;

        case FRAME_MSG_RENDER: {
            const CtlDragModel * drag = DragModel(hdr);
            // Needs both a model and the layer bit: a mask of 0x30 passes, 0x10 doesn't.
            if (drag->model && (((const FrameRenderMsg *)data)->layers & DRAG_MODEL_RENDER_BIT))
                FrameContentSetModels(hdr.frameId, 1, &drag->model, DRAG_MODEL_LAYER);
            break;
        }

        case CTL_DRAG_MODEL_MSG_SET:
            ASSERT(data);
            DragModelTake(DragModel(hdr), *(const HGrModel *)data);
            // The content is handed over only on a render message, so a changed model has to
            // request a new one.
            FrameInvalidateContent(hdr.frameId);
            break;
    }
    return 0;
}

// Passing the parameter's address is enough, as the handler duplicates the handle while it
// processes the message.
void CtlDragModelSetModel (FrameId frameId, HGrModel model) {
    FrameSendMsg(frameId, CTL_DRAG_MODEL_MSG_SET, &model, nullptr);
}

// Cases that return have handled the message completely; those that break, like destruction, go on
// to FrameDefProc after the view's own part.
uint32_t CtlModel3dProc (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frameId = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlDefProc;
            return 0;

        case FRAME_MSG_CREATE:
            ASSERT(!*hdr.param);
            *hdr.param = new CtlModel3d(frameId);
            FrameSubscribeMsg(frameId, FRAME_MSG_CUSTOM_DRAW);
            return 0;

        case FRAME_MSG_DESTROY:
            delete View(hdr);
            *hdr.param = nullptr;
            break;

        case FRAME_MSG_CUSTOM_DRAW:
            ASSERT(data);
            Draw(hdr, *(const float *)data);
            return 0;

        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            View(hdr)->layout.Arrange({ 0, 0, layout.width, layout.height });
            return 0;
        }

        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            // The default handling answers first. The frame may be gone afterwards, and the view
            // object with it, so validity is checked before View is used.
            FrameDefProc(hdr, data, result);
            if (!FrameIsValid(frameId))
                return 0;
            const FrameSizeF size = View(hdr)->layout.Measure({ measure.width, measure.height });
            // A layout size of {0, 0} keeps the default answer; {120, 0} replaces it entirely,
            // height included.
            if (size.w != 0 || size.h != 0)
                *measure.answer = size;
            return 0;
        }

        case CTL_MODEL3D_MSG_EYE:
            View(hdr)->eye = Point(data);
            return 0;

        case CTL_MODEL3D_MSG_TARGET:
            View(hdr)->target = Point(data);
            return 0;

        case CTL_MODEL3D_MSG_LIGHT:
            ASSERT(data);
            SetLight(View(hdr), *(const CtlModel3dLight *)data);
            return 0;

        case CTL_MODEL3D_MSG_MODEL:
            SetModel(View(hdr), (const wchar_t *)data);
            return 0;

        case CTL_MODEL3D_MSG_SEQUENCE: {
            ASSERT(data);
            const CtlModel3dSequence & rec = *(const CtlModel3dSequence *)data;
            CtlModel3d * view = View(hdr);
            // A sequence plays on the current instance, so the model must be set first; setting
            // another model creates a new instance, on which the sequence has to be played again.
            ASSERT(view->model);
            ModelPlaySequence(view->model, rec.sequence, rec.flags);
            return 0;
        }
    }
    return FrameDefProc(hdr, data, result);
}

void CtlModel3dSetEye (FrameId frameId, float x, float y, float z) {
    const float point[3] = { x, y, z };
    FrameSendMsg(frameId, CTL_MODEL3D_MSG_EYE, (void *)point, nullptr);
}

void CtlModel3dSetTarget (FrameId frameId, float x, float y, float z) {
    const float point[3] = { x, y, z };
    FrameSendMsg(frameId, CTL_MODEL3D_MSG_TARGET, (void *)point, nullptr);
}

void CtlModel3dSetLight (FrameId frameId, const CtlModel3dLight & light) {
    FrameSendMsg(frameId, CTL_MODEL3D_MSG_LIGHT, (void *)&light, nullptr);
}

void CtlModel3dSetModel (FrameId frameId, const wchar_t filename[]) {
    ASSERT(filename);
    FrameSendMsg(frameId, CTL_MODEL3D_MSG_MODEL, (void *)filename, nullptr);
}

void CtlModel3dPlaySequence (FrameId frameId, uint32_t sequence, uint32_t flags) {
    // Filled by position, with flags first, the reverse of the parameter order. Both are uint32_t,
    // so a swap would compile unnoticed.
    const CtlModel3dSequence rec = { flags, sequence };
    FrameSendMsg(frameId, CTL_MODEL3D_MSG_SEQUENCE, (void *)&rec, nullptr);
}
