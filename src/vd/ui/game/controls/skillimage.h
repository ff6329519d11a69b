// The skill-image icon cache of the skills interface.
//
// Least form: the references are counted and the UI message is taken; there are no
// icon textures to keep or trim yet.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"

namespace Controls {
namespace SkillImage {

void     Reference ();
void     Release ();
// Releases unreferenced icon textures until at most maxCount remain.
void     Trim (unsigned maxCount);
// The handler of UI message 0x10000111 {u32 count, pointer}.
void     OnUiMsg (const void * data);
unsigned GetReferenceCount ();
// A unit quad of the material over the part texRect (fractions) of the image at position
// of size texSize in its texture; the caller closes the model.
HGrModel BuildQuad (const FrameRectF & texRect, HGrMaterial material, const FramePointF & texSize,
             const FramePointF & position);

} // namespace SkillImage
} // namespace Controls
