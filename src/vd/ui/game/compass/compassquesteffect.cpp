// The one-second pulse around a new quest marker (compass.h): two turning, growing
// squares of one texture that fade in over a tenth of a second and out over the last.
#include "vd/ui/game/compass/compassint.h"
#include <cmath>
#include "base/rtl/handle.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtrans.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/uismooth.h"

namespace {

const uint32_t ART_PULSE            = 111831;
const float    PI                   = 3.14159265f;
const unsigned LAYER                = 4;
const uint32_t FVF                  = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TEXCOORD0;

// The field order must match FVF, position then group then texture coordinates, because BuildModel
// passes the array to the geoset as raw memory.
struct Vertex { float x, y, z; uint32_t group; float u, v; };

#if defined(VD_TEST_BUILD)
float s_lastSize = 0;
#endif

// OnCreate builds the model and subscribes to the before-draw message, which then drives Tick.
// Tick destroys the frame once more than a second has passed, and the destructor closes the model.
class CCompassQuestEffect : public UiCtlInstance {
public:
    ~CCompassQuestEffect () { CompassCloseModel(&m_model); }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void * data) override;
    void     Tick (float seconds);

    float          m_size = 0;
    HGrModel       m_model = nullptr;
    SmoothFollower m_follower = { 0.5f, 0.0001f, 0.0001f, 0 };
    float          m_elapsed = 0;
};

// Puts both squares in one geoset and tags each vertex with its group, 0 or 1, so that each square
// can turn and grow on its own. Returns null if the geoset or the material could not be made.
HGrModel BuildModel () {
    Vertex v[8];
    uint16_t indices[12];
    for (uint32_t g = 0; g < 2; ++g) {
        Vertex * q = v + 4 * g;
        q[0] = { -1, 1, 0, g, 0, 0 };
        q[1] = { 1, 1, 0, g, 1, 0 };
        q[2] = { -1, -1, 0, g, 0, 1 };
        q[3] = { 1, -1, 0, g, 1, 1 };
        // Indices count across the whole vertex array, so the second square starts at 4 and its
        // triangles are 4, 5, 6 and 6, 5, 7.
        const uint16_t b = (uint16_t)(4 * g);
        const uint16_t quad[6] = { b, (uint16_t)(b + 1), (uint16_t)(b + 2), (uint16_t)(b + 2), (uint16_t)(b + 1),
            (uint16_t)(b + 3) };
        for (unsigned i = 0; i < 6; ++i)
            indices[6 * g + i] = quad[i];
    }
    // Group g reads transform slot g, the slot that Tick fills with GrModelSetTransform.
    const uint32_t transforms[2] = { 0, 1 };
    HGrGeoset geoset = GrGeosetCreateGrouped(8, FVF, v, 12, indices, 2, nullptr, 2, transforms, 0);
    HGrMaterial material = CompassMaterial(CompassArtTexture(ART_PULSE, 0), 4, 410, 0);
    GrGeosetHandle * g = geoset;
    GrMaterialHandle * m = material;
    HGrModel model = geoset && material ? GrModelCreate(1, &g, &m, nullptr, nullptr) : nullptr;
    // The geoset and material handles are given up whether or not the model was made, so the
    // caller owns only the model.
    if (geoset)
        HandleClose((HHandle)geoset);
    GrMaterialDestroy(material);
    if (model)
        GrModelSetLayer(model, 6);
    return model;
}

} // namespace

void CCompassQuestEffect::Tick (float seconds) {
    m_elapsed += seconds;
    // A late frame can overshoot, say to 1.03 seconds. The clamp then holds the pulse at its end
    // state, while m_elapsed itself runs on for the test at the bottom.
    const float u = std::min(m_elapsed, 1.0f);
    m_follower.target = u < 0.5f ? 1 : 0.0001f;
    UiSmoothDamp(&m_follower, seconds);
    // For example, u = 0.05 gives 0.5, u = 0.5 gives 1 and u = 0.95 gives about 0.5.
    float a = u <= 0.1f ? u / 0.1f : u <= 0.9f ? 1 : 1 - (u - 0.9f) / 0.1f;
    // At u = 1 rounding can leave a just below zero, and converting a negative float to an
    // unsigned integer is undefined.
    a = a < 0 ? 0 : a > 1 ? 1 : a;
    if (m_model) {
        // Full strength is floor(0.85 * 255) = 216 in the top byte; the low 24 bits hold a fixed
        // colour.
        GrModelSetColor(m_model, (uint32_t)floorf(a * 0.85f * 255) << 24 | 0xFF8019);
        const float scales[2] = { m_size * m_follower.value, m_size * m_follower.value * 1.65f };
        // Opposite signs turn the squares against each other, by 162 and 270 degrees over the
        // second.
        const float angles[2] = { -0.9f * PI * u, 1.5f * PI * u };
        for (uint32_t i = 0; i < 2; ++i) {
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrTransformScale(GR_TRANSFORM_WORLD, scales[i] > 0.0001f ? scales[i] : 0.0001f);
            GrTransformTranslate(GR_TRANSFORM_WORLD, { m_size / 2, m_size / 2, 0 });
            GrTransformRotate(GR_TRANSFORM_WORLD, angles[i], { 0, 0, -1 });
            GrModelSetTransform(m_model, i);
        }
    }
    if (m_elapsed > 1)
        FrameDestroy(m_frameId);
}

void CCompassQuestEffect::OnCreate (void * data) {
    const float * size = data ? *(const float * const *)data : nullptr;
    // The number is copied because SetQuest passes the address of a local variable.
    m_size = size ? *size : 65;
#if defined(VD_TEST_BUILD)
    s_lastSize = m_size;
#endif
    m_model = BuildModel();
    FrameSubscribeMsg(m_frameId, FRAME_MSG_BEFORE_DRAW);
    FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
    // Gives the model a colour and both transforms before its first draw. At zero seconds the
    // alpha is 0, so nothing flashes up.
    Tick(0);
}

uint32_t CCompassQuestEffect::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_RENDER: {
            const uint32_t handled = FrameDefProc(hdr, data, result);
            const FrameRenderMsg * render = (const FrameRenderMsg *)data;
            if (render && (render->layers & 1u << LAYER) && m_model)
                FrameContentSetModels(m_frameId, 1, &m_model, LAYER);
            return handled;
        }
        case FRAME_MSG_BEFORE_DRAW:
            // Tick may already have asked for the frame's destruction, so a frame on its way out
            // is not advanced again. A message without data counts as zero seconds.
            if (!FrameIsDestroying(m_frameId))
                Tick(data ? ((const FrameMsgBeforeDraw *)data)->elapsed : 0);
            return 0;
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

uint32_t CompassQuestEffectProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CCompassQuestEffect>(hdr, data, result);
}

#if defined(VD_TEST_BUILD)
float CompassQuestEffectLastSizeForTests () {
    return s_lastSize;
}
#endif
