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

// The built-in materials, one compiled "AMAT" blob each.
enum EPostProcBlob : uint32_t {
    POSTPROC_BLOB_BRIGHT,
    POSTPROC_BLOB_BLUR_A,
    POSTPROC_BLOB_BLUR_B,
    POSTPROC_BLOB_MOTION_BLUR,
    POSTPROC_BLOB_COPY,
    POSTPROC_BLOB_COMBINE_BLOOM,
    POSTPROC_BLOB_COMBINE_ADD_SMOOTH,
    POSTPROC_BLOB_COMBINE_SATURATION,
    POSTPROC_BLOB_COMBINE_TINT,
    POSTPROC_BLOB_COMBINE_DISTORTION,
    POSTPROC_BLOBS
};

struct PostProcBlob {
    uint32_t     bytes;         // 0 while the blob is not built in
    const void * data;
};

// The program's built-in blob of a role; tests may put their own in place (null
// restores the built-in one).
const PostProcBlob * IPostProcGetBlob (uint32_t role);
void                 IPostProcSetBlob (uint32_t role, const PostProcBlob * blob);

// Render targets (postproc.cpp). Target 0 is the back buffer; 1 and 2 are quarter
// size, 3 (the scene copy) and 4 full size.
void       IPostProcSetupTargets ();
bool       IPostProcPrepareTargets ();      // false: draw directly this frame
void       IPostProcReleaseTargets ();
HGrTexture IPostProcTarget (uint32_t index);
void       IPostProcBindBackBuffer ();
void       IPostProcBindScene ();
// One full-screen pass of pass entry `entry` from the sources into target (0 the back
// buffer), drawn and flushed.
void       IPostProcPass (uint32_t entry, const PostProcBlob * blob, bool grid, uint32_t texCount,
    const HGrTexture sources[], uint32_t target);
void       IPostProcCopyBackBuffer (uint32_t dest);
// World and view identity and an orthographic projection over (0, 0)-(1, 1) of depth 1:
// the unit quad covers the whole target, with y 0 at its bottom or (topDown) its top.
void       IPostProcPlaceModel (HGrModel model, bool topDown);
void       IPostProcTargetDims (float * fullWidth, float * fullHeight, float * quarterWidth, float * quarterHeight);

void             IPostProcGetEffective (PostProcEffective * out);
// The combine that joins the scene and the blurred bright copy for a frame's mask.
EPostProcCombine IPostProcChooseCombine (uint32_t mask);
// The fallback quad's grey for the current bloom: 128 leaves the frame unchanged.
uint32_t         IPostProcFallbackGrey ();
