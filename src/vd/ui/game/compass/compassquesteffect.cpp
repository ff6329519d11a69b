// The one-second pulse around a new quest marker (compass.h): two turning, growing
// squares of one texture that fade in over a tenth of a second and out over the last.
#include "vd/ui/game/compass/compassint.h"
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtrans.h"
#include "vd/ui/uismooth.h"

namespace {

const uint32_t ART_PULSE            = 111831;
const float    PI                   = 3.14159265f;
const unsigned LAYER                = 4;
const uint32_t FVF                  = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TEXCOORD0;

struct Vertex { float x, y, z; uint32_t group; float u, v; };

#if defined(VD_TEST_BUILD)
float s_lastSize = 0;
#endif

struct CCompassQuestEffect {
    float          size;
    FrameId        frame;
    HGrModel       model;
    SmoothFollower follower;
    float          elapsed;
};

HGrModel BuildModel () {
    Vertex v[8];
    uint16_t indices[12];
    for (uint32_t g = 0; g < 2; ++g) {
        Vertex * q = v + 4 * g;
        q[0] = { -1, 1, 0, g, 0, 0 };
        q[1] = { 1, 1, 0, g, 1, 0 };
        q[2] = { -1, -1, 0, g, 0, 1 };
        q[3] = { 1, -1, 0, g, 1, 1 };
        const uint16_t b = (uint16_t)(4 * g);
        const uint16_t quad[6] = { b, (uint16_t)(b + 1), (uint16_t)(b + 2), (uint16_t)(b + 2), (uint16_t)(b + 1),
            (uint16_t)(b + 3) };
        for (unsigned i = 0; i < 6; ++i)
            indices[6 * g + i] = quad[i];
    }
    const uint32_t transforms[2] = { 0, 1 };
    HGrGeoset geoset = GrGeosetCreateGrouped(8, FVF, v, 12, indices, 2, nullptr, 2, transforms, 0);
    HGrMaterial material = CompassMaterial(CompassArtTexture(ART_PULSE, 0), 4, 410, 0);
    GrGeosetHandle * g = geoset;
    GrMaterialHandle * m = material;
    HGrModel model = geoset && material ? GrModelCreate(1, &g, &m, nullptr, nullptr) : nullptr;
    if (geoset)
        HandleClose((HHandle)geoset);
    GrMaterialDestroy(material);
    if (model)
        GrModelSetLayer(model, 6);
    return model;
}

void Tick (CCompassQuestEffect * e, float seconds) {
    e->elapsed += seconds;
    const float u = std::min(e->elapsed, 1.0f);
    e->follower.target = u < 0.5f ? 1 : 0.0001f;
    UiSmoothDamp(&e->follower, seconds);
    float a = u <= 0.1f ? u / 0.1f : u <= 0.9f ? 1 : 1 - (u - 0.9f) / 0.1f;
    a = a < 0 ? 0 : a > 1 ? 1 : a;
    if (e->model) {
        GrModelSetColor(e->model, (uint32_t)floorf(a * 0.85f * 255) << 24 | 0xFF8019);
        const float scales[2] = { e->size * e->follower.value, e->size * e->follower.value * 1.65f };
        const float angles[2] = { -0.9f * PI * u, 1.5f * PI * u };
        for (uint32_t i = 0; i < 2; ++i) {
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrTransformScale(GR_TRANSFORM_WORLD, scales[i] > 0.0001f ? scales[i] : 0.0001f);
            GrTransformTranslate(GR_TRANSFORM_WORLD, { e->size / 2, e->size / 2, 0 });
            GrTransformRotate(GR_TRANSFORM_WORLD, angles[i], { 0, 0, -1 });
            GrModelSetTransform(e->model, i);
        }
    }
    if (e->elapsed > 1)
        FrameDestroy(e->frame);
}

} // namespace

uint32_t CompassQuestEffectProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        ASSERT(!*hdr.param && "!m_object");
        const float * size = data ? *(const float * const *)data : nullptr;
        CCompassQuestEffect * e = new CCompassQuestEffect();
        e->size = size ? *size : 65;
#if defined(VD_TEST_BUILD)
        s_lastSize = e->size;
#endif
        e->frame = hdr.frameId;
        e->model = BuildModel();
        e->follower = { 0.5f, 0.0001f, 0.0001f, 0 };
        e->elapsed = 0;
        *hdr.param = e;
        FrameSubscribeMsg(hdr.frameId, FRAME_MSG_BEFORE_DRAW);
        FrameSetMouseFlags(hdr.frameId, 0, FRAME_MOUSE_ALL);
        Tick(e, 0);
        return FrameDefProc(hdr, data, result);
    }
    CCompassQuestEffect * e = hdr.param ? (CCompassQuestEffect *)*hdr.param : nullptr;
    if (!e)
        return FrameDefProc(hdr, data, result);
    switch (hdr.msgId) {
        case FRAME_MSG_RENDER: {
            const uint32_t handled = FrameDefProc(hdr, data, result);
            const FrameRenderMsg * render = (const FrameRenderMsg *)data;
            if (render && (render->layers & 1u << LAYER) && e->model)
                FrameContentSetModels(hdr.frameId, 1, &e->model, LAYER);
            return handled;
        }
        case FRAME_MSG_BEFORE_DRAW:
            if (!FrameIsDestroying(hdr.frameId))
                Tick(e, data ? ((const FrameMsgBeforeDraw *)data)->elapsed : 0);
            return 0;
        case FRAME_MSG_DESTROY:
            CompassCloseModel(&e->model);
            delete e;
            *hdr.param = nullptr;
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

#if defined(VD_TEST_BUILD)
float CompassQuestEffectLastSizeForTests () {
    return s_lastSize;
}
#endif
