// The screen size and the interface units derived from it.
//
// The interface sees at least 792 x 536 units: a smaller screen is scaled up. A screen
// with a diagonal below 1280 pixels draws the interface at nine tenths of the size, so
// that more of it fits.
#include <cstdint>
#include "base/rtl/mathutil.h"
#include "engine/frame/frame_local.h"

namespace {

const float    FRAME_SCREEN_MIN_UNITS_X  = 792.0f;
const float    FRAME_SCREEN_MIN_UNITS_Y  = 536.0f;
const uint64_t FRAME_SCREEN_MIN_DIAG_SQ  = 956 * 956;     // below this the diagonal counts 956 units
const uint64_t FRAME_SCREEN_FULL_DIAG_SQ = 1280 * 1280;   // below this the interface shrinks
const float    FRAME_SCREEN_SMALL_SCALE  = 0.9f;

unsigned s_pixelsX;                 // as last set
unsigned s_pixelsY;
float    s_unitsX;                  // the interface size in units
float    s_unitsY;
float    s_pixelScale = 1.0f;       // units per screen pixel

} // namespace

void FrameSetScreenSize (unsigned width, unsigned height) {
    const float w = (float)width;
    const float h = (float)height;
    float unitsX = w;
    float unitsY = h;
    float scale = FrameFontGetScale();
    if (w < FRAME_SCREEN_MIN_UNITS_X || h < FRAME_SCREEN_MIN_UNITS_Y) {
        const float s = MathMinFloat(h / FRAME_SCREEN_MIN_UNITS_Y, w / FRAME_SCREEN_MIN_UNITS_X);
        if (s > 0) {
            unitsX = w / s;
            unitsY = h / s;
        }
    }
    else {
        const uint64_t diagSq = (uint64_t)width * width + (uint64_t)height * height;
        if (diagSq < FRAME_SCREEN_MIN_DIAG_SQ) {
            const float r = MathSqrt((float)FRAME_SCREEN_MIN_DIAG_SQ / (float)diagSq);
            unitsX = w * r;
            unitsY = h * r;
        }
        if (diagSq < FRAME_SCREEN_FULL_DIAG_SQ)
            scale *= FRAME_SCREEN_SMALL_SCALE;
    }
    s_pixelScale = 1.0f / scale;
    s_unitsX = unitsX * s_pixelScale;
    s_unitsY = unitsY * s_pixelScale;

    // The software cursor is 32 pixels in units of the new scale.
    FrameCursorRebuild();
    // A change of scale alone is not a new screen size.
    if (width == s_pixelsX && height == s_pixelsY)
        return;
    s_pixelsX = width;
    s_pixelsY = height;
    FrameMsgBroadcast(FRAME_MSG_SCREEN_SIZE, nullptr, nullptr);
}

void FrameScreenReapply () {
    FrameSetScreenSize(s_pixelsX, s_pixelsY);
}

void FrameScreenGetUnits (float * width, float * height) {
    *width = s_unitsX;
    *height = s_unitsY;
}

float FrameGetPixelScale () {
    return s_pixelScale;
}
