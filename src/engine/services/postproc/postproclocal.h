// Private to post-processing and its tests: the effective values of the last update
// and the choices made from them.
#pragma once
#include <cstdint>
#include "engine/services/postproc/postproc.h"

// Settings bits: an effect whose follower runs.
const uint32_t POSTPROC_SET_BLOOM       = 0x1;
const uint32_t POSTPROC_SET_DISTORTION  = 0x2;
const uint32_t POSTPROC_SET_MOTION_BLUR = 0x4;
const uint32_t POSTPROC_SET_TINT        = 0x8;

// The built-in combine passes.
enum EPostProcCombine : uint32_t {
    POSTPROC_COMBINE_BLOOM,
    POSTPROC_COMBINE_ADD_SMOOTH,
    POSTPROC_COMBINE_SATURATION,
    POSTPROC_COMBINE_TINT,
    POSTPROC_COMBINE_DISTORTION,
};

struct PostProcEffective {
    float    fade;
    float    bloom;
    float    motionBlurAmount;
    float    motionBlurZoom;
    float    tintAmount;
    float    saturation;
    float    color[3];
    uint32_t activeMask;
    uint32_t enabledMask;
    uint32_t settings;
    bool     supported;
};

void             IPostProcGetEffective (PostProcEffective * out);
// The combine that joins the scene and the blurred bright copy for a frame's mask.
EPostProcCombine IPostProcChooseCombine (uint32_t mask);
// The fallback quad's grey for the current bloom: 128 leaves the frame unchanged.
uint32_t         IPostProcFallbackGrey ();
