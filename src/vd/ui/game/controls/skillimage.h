// The skill images' shared parts: the one icon texture cache, counted by its holders
// (the game frame for its life, the registered skill image class for its own), and
// the quad other windows draw a skill icon with.
//
// Contract: game thread only. CacheAddRef creates the cache with the first reference and
// CacheRelease destroys it with the last; releasing more than was added, or trimming,
// preloading or looking up a cache that does not exist, asserts.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"

namespace Controls {

class TextureCache;

namespace SkillImage {

const unsigned CACHE_TRIM_LIMIT = 100;     // icons kept past the end of a game-server session

extern TextureCache * s_iconTextureCache;
extern unsigned       s_iconTextureCacheReferenceCount;

void CacheAddRef ();
void CacheRelease ();
// Trims the cache to CACHE_TRIM_LIMIT unreferenced icons.
void CacheTrim ();
// Loads the icons without a reference: kept until a trim unless a control takes them.
void PreloadIcons (unsigned count, const uint32_t fileIds[]);

// One quad over rect (frame units, z 0) drawing the texture part at origin of size
// `size` with the material (which must be given), the part's v running downwards as
// the rectangle's y runs up; drawing layer 6. The caller closes the model.
HGrModel BuildQuad (const FrameRectF & rect, HGrMaterial material, const FramePointF & origin,
    const FramePointF & size);

} // namespace SkillImage
} // namespace Controls
