// The interface scale of the current font set and the line heights of the text styles.
#include "base/rtl/err.h"
#include "engine/frame/frame_local.h"

static int   s_curScale;                // scale step of the current font set
static float s_lineHeights[FRAME_TEXT_STYLES];

void FrameFontSetScale (int scale) {
    s_curScale = scale;
}

float FrameFontGetScale () {
    ASSERT(s_curScale > -10);
    // Smaller steps shrink the interface by a tenth each.
    return s_curScale < 0 ? 1.0f + 0.1f * (float)s_curScale : 1.0f;
}

void FrameTextStyleSetLineHeight (unsigned style, float height) {
    ASSERT(style < FRAME_TEXT_STYLES);
    s_lineHeights[style] = height;
}

float FrameGetStyleTextHeight (unsigned style) {
    ASSERT(style != FRAME_TEXT_STYLE_DEFAULT);
    // A style beyond the table falls back to the last one.
    return s_lineHeights[style < FRAME_TEXT_STYLES ? style : FRAME_TEXT_STYLES - 1];
}
