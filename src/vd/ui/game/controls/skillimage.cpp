// The skill-image cache's least form (see skillimage.h).
#include "vd/ui/game/controls/skillimage.h"
#include "base/rtl/err.h"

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

} // namespace SkillImage
} // namespace Controls
