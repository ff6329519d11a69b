// Screen post-processing: the 3-D scene of a frame drawn through screen-sized render
// targets and full-screen passes (bloom, motion blur, tint with saturation, a wavy
// distortion and a screen copy for refraction models), or, when the device cannot or
// the effects rest, drawn directly with a cheap bloom quad.
//
// Effect parameters come from map data, cinematics and game events; each smoothly
// changing one follows its target with a critically damped follower, and a fade level
// scales them all. Values that are not numbers or out of range are clamped where they
// decide a colour or enter a follower, never asserted on; a fade of no time acts at once.
//
// Threads: the game thread; every call works on the default graphics device.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"

// Bits of the active and enabled masks.
const uint32_t POSTPROC_BLOOM       = 0x1;
const uint32_t POSTPROC_SCREEN_COPY = 0x2;
const uint32_t POSTPROC_MOTION_BLUR = 0x4;
const uint32_t POSTPROC_TINT        = 0x8;

void     PostProcInit ();
void     PostProcShutdown ();
bool     PostProcIsInitialized ();
// Whether the device passes the capability test PostProcInit makes (capability bits and
// video memory).
bool     PostProcIsSupported ();
// The option pages' switch: starts post-processing when it is not running, and stops it
// with its targets freed.
void     PostProcessEnable ();
void     PostProcessDisable ();
// Back to the resting values: fade 0, no bloom, no effect set.
void     PostProcReset ();
void     PostProcUpdate (float dt);
// Draws the scene (and the screen-copy models after it) and flushes. clearAll clears
// colour and depth, else depth only.
void     PostProcRender (TArray<HGrModel> * scene, const TArray<HGrModel> * screenCopy, bool clearAll,
    const uint32_t * clearColor);
void     PostProcFadeIn (float seconds);
void     PostProcFadeOut (float seconds);           // 0: off at once
void     PostProcSetBloom (float amount, bool addSmooth);
void     PostProcSetBloomTarget (float level);
void     PostProcSetDistortion (float amplitude, float frequency, float speed);
void     PostProcSetMotionBlur (float amount, float zoom);
// colour: ARGB (the alpha byte is not used).
void     PostProcSetTint (float amount, const uint32_t * color, float saturation);
void     PostProcSetTintBase (float amount, const uint32_t * color, float saturation);
// Target 3 is the screen copy that screen-copy models sample; null for target 0 (the
// back buffer) and for targets not created.
HGrTexture PostProcGetRenderTarget (uint32_t index);
