// The skill images' icon cache holders and icon quad (see skillimage.h).
#include "vd/ui/game/controls/skillimage.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "vd/ui/game/controls/gmctltexturecache.h"

namespace Controls {
namespace SkillImage {

// Keeps one shared icon cache alive while it has holders, and builds the quad an icon is drawn
// with. Between calls the pointer is set exactly while the count is above zero, and the asserts of
// the cache functions rest on that. BuildQuad uses neither.
TextureCache * s_iconTextureCache;
unsigned       s_iconTextureCacheReferenceCount;

namespace {
const uint32_t QUAD_LAYER = 6;
} // namespace

void CacheAddRef () {
    if (!s_iconTextureCacheReferenceCount) {
        ASSERT(!Controls::SkillImage::s_iconTextureCache);
        s_iconTextureCache = new TextureCache;
    }
    ++s_iconTextureCacheReferenceCount;
}

void CacheRelease () {
    // At zero the decrement below would wrap the unsigned count and take the early return.
    ASSERT(s_iconTextureCacheReferenceCount);
    if (--s_iconTextureCacheReferenceCount)
        return;
    delete s_iconTextureCache;
    // Cleared so that the next first reference passes CacheAddRef's assert and builds a new cache.
    s_iconTextureCache = nullptr;
}

void CacheTrim () {
    ASSERT(s_iconTextureCache);
    s_iconTextureCache->Trim(CACHE_TRIM_LIMIT);
}

void PreloadIcons (unsigned count, const uint32_t fileIds[]) {
    ASSERT(s_iconTextureCache);
    for (unsigned index = 0; index < count; ++index)
        s_iconTextureCache->FindOrCreate(fileIds[index]);
}

HGrModel BuildQuad (const FrameRectF & rect, HGrMaterial material, const FramePointF & origin,
    const FramePointF & size) {
    ASSERT(material);
    const float u0 = origin.x, u1 = origin.x + size.x, v0 = origin.y, v1 = origin.y + size.y;
    const float vertices[4][5] = {
        { rect.x0, rect.y0, 0, u0, v1 }, { rect.x1, rect.y0, 0, u1, v1 },
        { rect.x0, rect.y1, 0, u0, v0 }, { rect.x1, rect.y1, 0, u1, v0 },
    };
    // Both triangles wind the same way and share the edge between vertices 1 and 2.
    static const uint16_t s_indices[6] = { 0, 2, 1, 1, 2, 3 };
    HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORD0, vertices, 6, s_indices, 0);
    GrGeosetHandle * geosets[] = { geoset };
    GrMaterialHandle * materials[] = { material };
    HGrModel model = GrModelCreate(1, geosets, materials, nullptr, nullptr);
    GrModelSetLayer(model, QUAD_LAYER);
    // Closed only once the model has been built from it.
    HandleClose((HHandle)geoset);
    return model;
}

} // namespace SkillImage
} // namespace Controls
