// The interface scale of the current font set.
#include "base/rtl/err.h"
#include "engine/frame/frame_local.h"

static int s_curScale;                  // scale step of the current font set

void FrameFontSetScale (int scale) {
    s_curScale = scale;
}

float FrameFontGetScale () {
    ASSERT(s_curScale > -10);
    // Smaller steps shrink the interface by a tenth each.
    return s_curScale < 0 ? 1.0f + 0.1f * (float)s_curScale : 1.0f;
}
