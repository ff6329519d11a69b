// The capture flash (see gmctlskcapture.h).
#include "vd/ui/game/controls/gmctlskcapture.h"
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "vd/ui/controls/uictlinstance.h"

namespace {

// Plays a timed animation on one model made of three textured quads. The model is built once at
// creation; after that each before-draw message adds to the elapsed time, and Apply turns that
// time and the last painted size into a colour and three group transforms. Painting records the
// size and hands the model to the frame's content layer. The brightness and transform functions
// keep no state, so the same time and size give the same picture.
const float    PI                 = 3.14159265359f;
const uint32_t CAPTURE_TEXOP      = 7;
const uint32_t CAPTURE_TEXARG     = 410;
const uint32_t CAPTURE_MATERIAL_FLAGS = 992;
const uint32_t CAPTURE_TEXTURE_FLAGS = GR_TEXTURE_DRIVER_SINGLE | GR_TEXTURE_SINGLE_LEVEL;
const uint32_t CAPTURE_MODEL_LAYER = 6;
const unsigned CAPTURE_CONTENT_LAYER = 4;
// A share of the whole run, not seconds: 0.1 of 3 seconds is 0.3 seconds at each end.
const float    FADE = 0.1f;

// Texture rectangles {u0, v0, u1, v1} of the three quads.
const float s_texRects[GM_CTL_SK_CAPTURE_GROUPS][4] = {
    { -0.0078125f, 0.0234375f, 0.3984375f, 0.4296875f },
    { -0.0078125f, 0.0234375f, 0.3984375f, 0.4296875f },
    { 0.390625f, 0.375f, 1.015625f, 1.0f },
};

// The field order has to match the format flags given in BuildModel: position, group, then texture
// coordinates.
struct Vertex {
    float    x, y, z;
    uint32_t group;
    float    u, v;
};

// The caller owns the returned model and has to close it. The geoset, material and texture handles
// are released here, after the model has been created from them. The result can be null, which the
// callers test for.
HGrModel BuildModel () {
    Vertex vertices[4 * GM_CTL_SK_CAPTURE_GROUPS];
    uint16_t indices[6 * GM_CTL_SK_CAPTURE_GROUPS];
    for (unsigned g = 0; g < GM_CTL_SK_CAPTURE_GROUPS; ++g) {
        const float * t = s_texRects[g];
        const Vertex quad[4] = {
            { -1, -1, 0, g, t[0], t[3] }, { 1, -1, 0, g, t[2], t[3] }, { -1, 1, 0, g, t[0], t[1] }, { 1, 1, 0, g, t[2], t[1] },
        };
        for (unsigned i = 0; i < 4; ++i)
            vertices[4 * g + i] = quad[i];
        // Two triangles sharing the edge between corners 1 and 2. Adding 4 * g moves them to the
        // group's own vertices: the last corner of group 2 is 4 * 2 + 3 = 11, the last of the 12
        // vertices.
        static const uint16_t s_corners[6] = { 0, 2, 1, 1, 2, 3 };
        for (unsigned i = 0; i < 6; ++i)
            indices[6 * g + i] = (uint16_t)(4 * g + s_corners[i]);
    }
    const uint32_t transforms[GM_CTL_SK_CAPTURE_GROUPS] = { 0, 1, 2 };
    HGrGeoset geoset = GrGeosetCreateGrouped(4 * GM_CTL_SK_CAPTURE_GROUPS, GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TEXCOORD0,
        vertices, 6 * GM_CTL_SK_CAPTURE_GROUPS, indices, GM_CTL_SK_CAPTURE_GROUPS, nullptr, GM_CTL_SK_CAPTURE_GROUPS,
        transforms, 0);
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdStreamToPath(GM_CTL_SK_CAPTURE_FILE, 0, path);
    HGrTexture texture = GrTextureCreateFromFile(path, CAPTURE_TEXTURE_FLAGS);
    HGrMaterial material = GrMaterialCreate(1, &texture, &CAPTURE_TEXOP, &CAPTURE_TEXARG, nullptr, nullptr,
        CAPTURE_MATERIAL_FLAGS, 0);
    GrGeosetHandle * geosets[] = { geoset };
    GrMaterialHandle * materials[] = { material };
    HGrModel model = GrModelCreate(1, geosets, materials, nullptr, nullptr);
    if (model)
        GrModelSetLayer(model, CAPTURE_MODEL_LAYER);
    HandleClose((HHandle)geoset);
    GrMaterialDestroy(material);
    GrTextureDestroy(texture);
    return model;
}

class CCapture : public UiCtlInstance {
public:
    ~CCapture () {
        if (m_model)
            HandleClose((HHandle)m_model);
    }
    void OnCreate (void *) override {
        m_model = BuildModel();
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        FrameSubscribeMsg(m_frameId, FRAME_MSG_BEFORE_DRAW);
        Apply();
    }
    void OnPaint (void * data) override {
        const FrameRenderMsg & paint = *(const FrameRenderMsg *)data;
        // The shift binds tighter than the mask, so this tests bit 4 of the layers.
        if (!(paint.layers & 1u << CAPTURE_CONTENT_LAYER))
            return;
        // Kept in members because Apply also runs between paints, where no size is passed in.
        m_width = paint.width;
        m_height = paint.height;
        Apply();
        if (m_model)
            FrameContentSetModels(m_frameId, 1, &m_model, CAPTURE_CONTENT_LAYER);
    }
    void OnRenderElapsed (void * data) override {
        m_elapsed += ((const FrameMsgBeforeDraw *)data)->elapsed;
        if (m_elapsed > GM_CTL_SK_CAPTURE_SECONDS) {
            // Once the frame is destroyed no member may be used, so this path returns without
            // reaching Apply.
            FrameUnsubscribeMsg(m_frameId, FRAME_MSG_BEFORE_DRAW);
            FrameDestroy(m_frameId);
            return;
        }
        Apply();
    }

private:
    // Before the first paint the frame's size is not known: nothing to place yet.
    void Apply () {
        if (!m_model || !(m_width > 0 && m_height > 0))
            return;
        // One value fills all four channels, so colour and alpha fade together: brightness 0.5
        // gives floor(127.5) = 127 and the colour 0x7F7F7F7F.
        const uint32_t a = (uint32_t)std::floor(GmCtlSkCaptureBrightness(m_elapsed) * 255);
        GrModelSetColor(m_model, a << 24 | a << 16 | a << 8 | a);
        for (unsigned g = 0; g < GM_CTL_SK_CAPTURE_GROUPS; ++g) {
            // The load below overwrites the top of the world stack, so each group works on a
            // pushed entry and the pop brings the earlier one back.
            GrTransformPush(GR_TRANSFORM_WORLD);
            GmCtlSkCaptureLoadGroupTransform(g, m_elapsed, m_width, m_height);
            GrModelSetTransform(m_model, g);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
        }
    }

    HGrModel m_model = nullptr;
    float    m_elapsed = 0;
    float    m_width = 0, m_height = 0;
};

} // namespace

uint32_t GmCtlSkCaptureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CCapture>(hdr, data, result);
}

// Rises, holds at 1 and falls by the share of the run gone by: 0.15 s is t = 0.05 and gives 0.5,
// and 2.85 s is t = 0.95 and gives about 0.5 again. Times past the end count as the end, giving 0.
float GmCtlSkCaptureBrightness (float elapsed) {
    const float t = std::fmin(elapsed / GM_CTL_SK_CAPTURE_SECONDS, 1.0f);
    float a = t <= FADE ? t / FADE : t <= 1 - FADE ? 1 : 1 - (t - (1 - FADE)) / FADE;
    return std::fmin(std::fmax(a, 0.0f), 1.0f);
}

GmCtlSkCaptureTransform GmCtlSkCaptureGroupTransform (unsigned group, float elapsed, float width, float height) {
    ASSERT(group < GM_CTL_SK_CAPTURE_GROUPS);
    const float t = std::fmin(elapsed / GM_CTL_SK_CAPTURE_SECONDS, 1.0f);
    // The quads reach from -1 to 1, so the scale is half a side. A 64 x 64 frame gives 51.2:
    // groups 0 and 1 shrink from 51.2 to 38.4, group 2 from 76.8 to 38.4.
    const float base = 0.8f * (width + height) / 2;
    float factor, angle;
    switch (group) {
        case 0:  factor = 1 - t / 4; angle = t * PI; break;
        case 1:  factor = 1 - t / 4; angle = -0.6f * t * PI; break;
        default: factor = ((1 - t) * 0.5f + 0.5f) * 1.5f; angle = t * PI / 2; break;
    }
    return { base * factor, angle, width / 2, height / 2 };
}

void GmCtlSkCaptureLoadGroupTransform (unsigned group, float elapsed, float width, float height) {
    const GmCtlSkCaptureTransform t = GmCtlSkCaptureGroupTransform(group, elapsed, width, height);
    // The calls stand in the reverse of the order in which they act on a vertex. The quad must be
    // scaled and turned about its own centre before the move, or it would swing round the frame's
    // corner.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, { t.x, t.y, 0 });
    GrTransformRotate(GR_TRANSFORM_WORLD, t.angle, { 0, 0, -1 });
    GrTransformScale(GR_TRANSFORM_WORLD, t.scale);
}
