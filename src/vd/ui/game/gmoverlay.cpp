// The screen flash (see gmnotifytext.h).
#include "vd/ui/game/gmnotifytext.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmat.h"
#include "vd/ui/controls/uictlinstance.h"

namespace {

// Covers a frame with one solid color. Creation turns the description's color into a texture, the
// texture into a material, and the description's size into a rect; a paint then adds that material
// over the rect. The material is held until the control is destroyed, and if the texture or
// material could not be made the frame paints nothing.
const uint32_t FLASH_TEXOP     = 7;
const uint32_t FLASH_TEXFLAGS  = 18;
const uint32_t FLASH_MATERIAL  = 0x3E0;
const unsigned FLASH_LAYER     = 8;

// The frame's material and the rect it covers.
class CFlash : public UiCtlInstance {
public:
    ~CFlash () {
        if (m_material)
            HandleClose((HHandle)m_material);
    }
    void OnCreate (void * data) override;
    void OnPaint (void * data) override;

    HGrMaterial m_material = nullptr;
    FrameRectF  m_rect = {};
};

void CFlash::OnCreate (void * data) {
    // The creation parameter points to a pointer to the description, hence the double indirection.
    const GmOverlayDesc * desc = data ? *(const GmOverlayDesc * const *)data : nullptr;
    ASSERT(desc && "msg.createParam");
    FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
    m_rect = { 0, 0, desc->width, desc->height };
    HGrTexture texture = GrBuildSolidTexture(desc->color);
    if (texture) {
        m_material = GrMaterialCreate(1, &texture, &FLASH_TEXOP, &FLASH_TEXFLAGS, nullptr, nullptr, FLASH_MATERIAL,
            0);
        HandleClose((HHandle)texture);
    }
}

void CFlash::OnPaint (void * data) {
    const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
    // The render message names its layers as bits: layer 8 is 1 << 8 = 0x100, and a render without
    // that bit adds nothing.
    if (m_material && (render.layers & (1u << FLASH_LAYER)))
        FrameContentAddMaterial(m_frameId, m_rect, m_material, { 0, 0 }, { 1, 1 }, FLASH_LAYER, nullptr);
}

} // namespace

uint32_t GmOverlayProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CFlash>(hdr, data, result);
}
