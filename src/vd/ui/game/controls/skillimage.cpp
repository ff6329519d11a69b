// The skill-image cache's least form (see skillimage.h).
#include "vd/ui/game/controls/skillimage.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "vd/ui/uiart.h"

namespace Controls {
namespace SkillImage {

static unsigned s_references;

void Reference () {
    ++s_references;
}

void Release () {
    ASSERT(s_references);
    --s_references;
}

void Trim (unsigned maxCount) {
    (void)maxCount;
}

void OnUiMsg (const void * data) {
    (void)data;
}

unsigned GetReferenceCount () {
    return s_references;
}

HGrModel BuildQuad (const FrameRectF & texRect, HGrMaterial material, const FramePointF & texSize,
    const FramePointF & position) {
    if (!material)
        return nullptr;
    const FramePointF dims = { texSize.x * (texRect.x1 - texRect.x0), texSize.y * (texRect.y1 - texRect.y0) };
    const FramePointF at = { position.x + texSize.x * texRect.x0, position.y + texSize.y * texRect.y0 };
    GrGeosetHandle * geoset = UiArtCreateQuadGeoset({ 1, 1 }, 1, dims, at);
    GrMaterialHandle * materials[] = { material };
    HGrModel model = GrModelCreate(1, &geoset, materials, nullptr, nullptr);
    HandleClose((HHandle)geoset);
    return model;
}

} // namespace SkillImage
} // namespace Controls
