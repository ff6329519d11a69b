// The capture flash: a three-second spinning flash that a skill image plays over its
// icon when a skill is newly placed (three textured quads turning and shrinking, faded in
// and out), destroying itself when it ends.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

uint32_t GmCtlSkCaptureProc (const FrameMsgHdr & hdr, void * data, void * result);

const float    GM_CTL_SK_CAPTURE_SECONDS = 3;
const uint32_t GM_CTL_SK_CAPTURE_FILE    = 265573;     // its picture
const unsigned GM_CTL_SK_CAPTURE_GROUPS  = 3;

// The flash's brightness 0..1 after `elapsed` seconds.
float GmCtlSkCaptureBrightness (float elapsed);
// Group g's transform for a frame of width x height after `elapsed` seconds: a uniform
// scale, then a turn of `angle` radians about -z, then the move to the frame's centre.
struct GmCtlSkCaptureTransform {
    float scale, angle, x, y;
};
GmCtlSkCaptureTransform GmCtlSkCaptureGroupTransform (unsigned group, float elapsed, float width, float height);
// Replaces the top of the world stack by that transform, as the flash hands it to its model.
void GmCtlSkCaptureLoadGroupTransform (unsigned group, float elapsed, float width, float height);
