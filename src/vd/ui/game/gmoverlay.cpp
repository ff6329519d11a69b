// The screen flash (see gmnotifytext.h).
#include "vd/ui/game/gmnotifytext.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmat.h"

namespace {

const uint32_t FLASH_TEXOP     = 7;
const uint32_t FLASH_TEXFLAGS  = 18;
const uint32_t FLASH_MATERIAL  = 0x3E0;
const unsigned FLASH_LAYER     = 8;

// The frame's material, in its class's slot.
struct Flash {
    HGrMaterial material;
    FrameRectF  rect;
};

Flash *& Slot (const FrameMsgHdr & hdr) {
    return *(Flash **)hdr.param;
}

void Create (const FrameMsgHdr & hdr, void * data) {
    const GmOverlayDesc * desc = data ? *(const GmOverlayDesc * const *)data : nullptr;
    ASSERT(desc && "msg.createParam");
    FrameSetMouseFlags(hdr.frameId, 0, FRAME_MOUSE_ALL);
    HGrTexture texture = GrBuildSolidTexture(desc->color);
    Flash * flash = new Flash{ nullptr, { 0, 0, desc->width, desc->height } };
    if (texture) {
        flash->material = GrMaterialCreate(1, &texture, &FLASH_TEXOP, &FLASH_TEXFLAGS, nullptr, nullptr,
            FLASH_MATERIAL, 0);
        HandleClose((HHandle)texture);
    }
    Slot(hdr) = flash;
}

} // namespace

uint32_t GmOverlayProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            Create(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            if (Flash * flash = Slot(hdr)) {
                if (flash->material)
                    HandleClose((HHandle)flash->material);
                delete flash;
                Slot(hdr) = nullptr;
            }
            break;
        case FRAME_MSG_RENDER: {
            const Flash * flash = Slot(hdr);
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            if (flash && flash->material && (render.layers & (1u << FLASH_LAYER)))
                FrameContentAddMaterial(hdr.frameId, flash->rect, flash->material, { 0, 0 }, { 1, 1 }, FLASH_LAYER,
                    nullptr);
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}
