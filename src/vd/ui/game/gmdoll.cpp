// The character doll (see gmdoll.h).
#include "vd/ui/game/gmdoll.h"
#include <cmath>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "vd/ui/char/uichmodel.h"
#include "vd/ui/controls/uictlinstance.h"

namespace {

const uint32_t RENDER_TARGET_CAP = 0x80000;
const uint32_t TARGET_OP         = 7;
const uint32_t TARGET_FLAGS      = 384;
const unsigned DOLL_LAYER        = 0;
const unsigned LIST_GROWTH       = 16;

// Where the camera stands, from the eye's attach point, for each zoom preset; a preset
// beyond the table takes the first row (the whole figure).
struct Zoom {
    float back;                 // along +y, away from the face
    float below;                // along +z (the world's z points down)
    float halfAngle;            // of the square view, radians
};
const Zoom s_zooms[] = {
    { 90.0f, 30.0f, 0.30f },    // 0..3: the upper body
    { 90.0f, 30.0f, 0.30f },
    { 90.0f, 30.0f, 0.30f },
    { 90.0f, 30.0f, 0.30f },    // GM_DOLL_ZOOM_BODY
    { 60.0f,  2.0f, 0.12f },    // GM_DOLL_ZOOM_FACE
    { 65.0f, -4.0f, 0.16f },    // GM_DOLL_ZOOM_HAIR
};
const float    VIEW_DISTANCE = 1000;
const MathVec3 EYE_FALLBACK  = { 0, 0, -60 };

class CGmDoll : public UiCtlInstance {
public:
    CGmDoll () {
        m_model = new CUiCharModel;
        m_model->AddRef();
        UiCharLightsAddRef();
    }

    ~CGmDoll () {
        m_model->Release();
        UiCharLightsRelease();
        ReleaseTarget();
    }

    void OnCreate (void *) override {
        FrameSubscribeMsg(m_frameId, FRAME_MSG_BEFORE_DRAW);
        MakeTarget();
    }

    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (!m_material || !(render.layers & (1u << DOLL_LAYER)) || render.width <= 0 || render.height <= 0)
            return;
        FrameContentAddMaterial(m_frameId, render.frame, m_material, { 0, 0 }, { 1, 1 }, DOLL_LAYER, nullptr);
    }

    // Drawn only while it can be seen: a grid hides the cells it does not use.
    void OnRenderElapsed (void * data) override {
        const float seconds = data ? ((const FrameMsgBeforeDraw *)data)->elapsed : 0;
        if (m_resetCount != GrDeviceGetResetCount(nullptr)) {
            ReleaseTarget();
            MakeTarget();
            FrameInvalidateContent(m_frameId);
        }
        if (!m_target || !FrameIsVisible(m_frameId))
            return;
        Render(seconds);
    }

    uint32_t OnMessage (uint32_t msgId, void * data, void * result) {
        switch (msgId) {
            case GM_DOLL_MSG_PHASE:
                m_phase = data ? *(const float *)data : 0;
                m_model->RandomizePhase();
                return 0;
            case GM_DOLL_MSG_APPEARANCE:
                SetAppearance((uint32_t)(uintptr_t)data);
                return 0;
            case GM_DOLL_MSG_HIDE:
                m_hideMask = (uint32_t)(uintptr_t)data;
                return 0;
            case GM_DOLL_MSG_CAMERA:
                if (data)
                    m_zoom = ((const GmDollCamera *)data)->preset;
                return 0;
            case GM_DOLL_MSG_FADE_TIME:
                m_fadeTime = data ? *(const float *)data : 0;
                return 0;
            case GM_DOLL_MSG_ZOOM:
                if (data)
                    m_zoom = ((const GmDollZoom *)data)->preset;
                return 0;
            default: {
                GmDollInfo & info = *(GmDollInfo *)result;
                info = { m_appearance, m_rebuilds, m_appearances, m_zoom, m_hideMask, m_phase, m_fadeTime,
                         m_target != nullptr };
                return 0;
            }
        }
    }

private:
    void SetAppearance (uint32_t appearance) {
        if (m_appearances && appearance == m_appearance)
            return;
        m_appearance = appearance;
        ++m_appearances;
        if (!m_model->SetAppearance(appearance))
            ++m_rebuilds;
    }

    void MakeTarget () {
        m_resetCount = GrDeviceGetResetCount(nullptr);
        if (!(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & RENDER_TARGET_CAP))
            return;
        m_target = GrTextureCreateRenderTarget({ GM_DOLL_TARGET_SIZE, GM_DOLL_TARGET_SIZE }, true);
        if (!m_target) {
            LogMsg(2, "Doll: no render target; the doll stays empty");
            return;
        }
        const uint32_t op = TARGET_OP, stageFlags = 0;
        m_material = GrMaterialCreate(1, &m_target, &op, &stageFlags, nullptr, nullptr, TARGET_FLAGS, 0);
    }

    void ReleaseTarget () {
        if (m_material)
            GrMaterialDestroy(m_material);
        if (m_target)
            GrTextureDestroy(m_target);
        m_material = nullptr;
        m_target = nullptr;
    }

    void Render (float seconds) {
        const Zoom & zoom = s_zooms[m_zoom < ARRSIZE(s_zooms) ? m_zoom : 0];
        m_points.SetCount(0);
        m_model->GetAttachPoints(UI_CHAR_MODEL_EYE_KEY, &m_points, nullptr);
        const MathVec3 eye = m_points.Count() ? m_points[0] : EYE_FALLBACK;
        const float half = VIEW_DISTANCE * tanf(zoom.halfAngle);
        UiCharViewBegin({ eye.x, eye.y + zoom.back, eye.z + zoom.below }, { eye.x, eye.y, eye.z + zoom.below }, half,
            half, VIEW_DISTANCE);
        m_list.SetCount(0);
        m_model->Update(seconds, &m_list);
        if (m_list.Count()) {
            GrModelSetFrustumArray(m_list.Count(), m_list.Ptr());
            UiCharLightsApply(m_list.Count(), m_list.Ptr());
        }
        GrDeviceFlush(nullptr);
        GrDeviceSetRenderTarget(nullptr, m_target, true);
        GrDeviceClear(nullptr, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, 0);
        if (m_list.Count())
            GrDeviceDrawModels(nullptr, m_list.Count(), m_list.Ptr(), 0);
        GrDeviceSetRenderTarget(nullptr, nullptr, true);
        GrDeviceFlush(nullptr);
        UiCharViewEnd();
    }

    CUiCharModel *   m_model = nullptr;
    uint32_t         m_appearance = 0;
    unsigned         m_appearances = 0;
    unsigned         m_rebuilds = 0;
    uint32_t         m_zoom = GM_DOLL_ZOOM_BODY;
    uint32_t         m_hideMask = 0;
    float            m_phase = 0;
    float            m_fadeTime = 0;
    HGrTexture       m_target = nullptr;
    HGrMaterial      m_material = nullptr;
    uint32_t         m_resetCount = 0;
    TArray<HGrModel> m_list { LIST_GROWTH };
    TArray<MathVec3> m_points;
};

// The doll's own messages, and the tests' question (one past its last message).
const uint32_t GM_DOLL_MSG_GET_INFO = GM_DOLL_MSG_ZOOM + 1;

bool DollPre (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    const bool own = hdr.msgId == GM_DOLL_MSG_PHASE || hdr.msgId == GM_DOLL_MSG_APPEARANCE
        || hdr.msgId == GM_DOLL_MSG_HIDE || hdr.msgId == GM_DOLL_MSG_CAMERA || hdr.msgId == GM_DOLL_MSG_FADE_TIME
        || hdr.msgId == GM_DOLL_MSG_ZOOM || (hdr.msgId == GM_DOLL_MSG_GET_INFO && result);
    if (!own || !hdr.param || !*hdr.param)
        return false;
    *answer = static_cast<CGmDoll *>(UiCtlInstanceGet(hdr))->OnMessage(hdr.msgId, data, result);
    return true;
}

} // namespace

uint32_t GmDollProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CGmDoll, DollPre>(hdr, data, result);
}

bool GmDollGetInfo (FrameId doll, GmDollInfo * info) {
    ASSERT(info);
    if (!FrameIsValid(doll) || !FrameHasClass(doll, GmDollProc))
        return false;
    // Classes above the doll pass the question on (it is no message of theirs).
    *info = {};
    FrameSendMsg(doll, GM_DOLL_MSG_GET_INFO, nullptr, info);
    return true;
}
