// Post-processing parameters: followers, the fade, effective values and the frame.
#include <cmath>
#include "engine/services/postproc/postproclocal.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grtrans.h"
#include "vd/ui/uismooth.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"

namespace {

// An effect at or below this level counts as off, and a fade that has sunk to it with target 0
// counts as finished.
const float    REST_LEVEL = 1.0f / 512;
const float    SATURATION_REST = 0.98f;
// The mask holds one bit more than the needed value, 0x200. That bit has to be clear: caps of
// 0x84000 pass, 0x84200 fail.
const uint32_t CAPS_MASK = 0x84200;
const uint32_t CAPS_NEEDED = 0x84000;          // textures of any size and render-target textures
const uint32_t MIN_VIDEO_MEMORY = 0x2000000;   // 32 MiB
const uint32_t ALL_BITS = 0xFFFFFFFF;
// Followers take values within this magnitude, and fades at least this long; beyond
// either a step overflows and the follower would hold a non-number for good.
const float    FOLLOWER_LIMIT = 1e9f;
const float    MIN_FADE_SECONDS = 1e-6f;

// The fallback quad's one layer: the white texture times the draw's colour, then the
// frame multiplied by twice that colour.
const uint32_t FALLBACK_TEX_OP = 14;
const uint32_t FALLBACK_TEX_FLAGS = 0x1A;
const uint32_t PASS_MATERIAL_FLAGS = 0x3E0;    // no depth test, no depth writes
const uint32_t FALLBACK_SORT = 15;

// The setters write the base values and follower targets, PostProcUpdate blends them by the fade
// into the Now values and activeMask, and PostProcRender draws from those. A setter's change is
// therefore not seen until the next update.
struct PostProcState {
    SmoothFollower  fade = { 1, 0, 0, 0 };
    float           baseBloom = 0;
    bool            addSmooth = false;
    SmoothFollower  bloom = { 1, 0, 0, 0 };
    MathSpring3     distortion = { 1, {}, {}, {} };   // amplitude, frequency, speed
    float           distortionPhase = 0;
    MathVec2        motionBlurBase = { 0, 1 };
    SmoothFollower2 motionBlur = { 1, {}, {}, {} };
    MathVec2        tintBase = { 0, 1 };
    MathVec3        baseColor = { 1, 1, 1 };
    SmoothFollower2 tint = { 1, {}, {}, {} };         // amount, saturation
    MathSpring3     tintColor = { 1, {}, {}, {} };
    // POSTPROC_SET_ bits. While a bit is clear, the next setter call gives its follower a fresh
    // starting value; while it is set, the call only moves the target and the follower glides
    // there.
    uint32_t    settings = 0;

    float       bloomLevel = 0;
    MathVec2    motionBlurNow = { 0, 1 };
    MathVec2    tintNow = { 0, 1 };
    MathVec3    colorNow = { 1, 1, 1 };
    uint32_t    activeMask = 0;
    // All bits on supported hardware, else 0, which sends each frame down the direct path.
    uint32_t    enabledMask = 0;
    bool        supported = false;
    // Set by PostProcInit even when the hardware is not supported, so it does not mean that
    // targets exist.
    bool        initialized = false;

    // Built on first need by AddFallbackBloom, kept across frames and closed in PostProcShutdown.
    HGrModel    fallback = nullptr;
    // The two logged flags outlive reset and shutdown, so each message appears at most once per
    // process.
    bool        loggedAddSmooth = false;
    bool        loggedFullPath = false;
};

PostProcState s_pp;

// Material constants, registered in this order.
enum EConstant : uint32_t {
    // These index both CONSTANT_NAMES and s_constants; a new constant has to take the same place
    // in the enum and the name table.
    CONST_BLOOM_AMOUNT, CONST_BLUR_PARAMS, CONST_DISTORT_AFT, CONST_MOTION_BLUR, CONST_LEVELS, CONST_SATURATION,
    CONST_SCREEN_DIMS_INV, CONST_TINT_COLOR, CONST_TINT_COLOR_COMP, CONST_TRANSFER_AMOUNT, CONSTANTS
};
const char * const CONSTANT_NAMES[CONSTANTS] = {
    "BloomAmount", "BlurParams", "DistortAFT", "MotionBlur", "Levels", "PostProcSaturation", "ScreenDimsInv",
    "PostProcTintColor", "PostProcTintColorComp", "TransferAmount",
};
// Filled by PostProcInit only when post-processing is supported. The passes that use the ids need
// a non-zero enabledMask, which is set in the same branch.
uint32_t s_constants[CONSTANTS];

// Pass entries of the pass cache.
const uint32_t ENTRY_COMBINE = 0;
// Distortion is the one pass drawn with the grid flag. The other four combines share entry 0 and
// differ only in their blob.
const uint32_t ENTRY_DISTORTION = 1;
const uint32_t ENTRY_BLUR_A = 2;
const uint32_t ENTRY_BLUR_B = 3;
const uint32_t ENTRY_COPY = 6;
const uint32_t ENTRY_BRIGHT = 8;
const uint32_t ENTRY_MOTION_BLUR = 10;
const float    PI = 3.1415927f;

void SetConstant (uint32_t constant, float x, float y, float z, float w) {
    const float value[4] = { x, y, z, w };
    GrDeviceSetMaterialConstant(nullptr, s_constants[constant], value);
}

// The plain case of one source and no grid. The blob is looked up on each call, so one set through
// IPostProcSetBlob is used from the next pass on.
void Pass (uint32_t entry, uint32_t role, uint32_t source, uint32_t target) {
    const HGrTexture texture = IPostProcTarget(source);
    IPostProcPass(entry, IPostProcGetBlob(role), false, 1, &texture, target);
}

// Checks all roles, not only those the frame would use, so one empty blob turns the whole pass
// chain off. Blobs put in place by tests count as well.
bool BlobsBuiltIn () {
    for (uint32_t role = 0; role < POSTPROC_BLOBS; ++role) {
        if (!IPostProcGetBlob(role)->bytes)
            return false;
    }
    return true;
}

// The passes after the scene: bright copy, blurs, one combine or the copy.
void RunPasses (uint32_t mask) {
    // Upper case is the full size, lower case the quarter size. The scene must already be in
    // target 3. With motion blur alone neither branch below runs, because the back buffer already
    // holds the finished frame.
    float W, H, w, h;
    IPostProcTargetDims(&W, &H, &w, &h);
    if (mask & (POSTPROC_BLOOM | POSTPROC_TINT)) {
        SetConstant(CONST_SCREEN_DIMS_INV, 1 / W, 1 / H, 0, 0);
        Pass(ENTRY_BRIGHT, POSTPROC_BLOB_BRIGHT, 3, 1);
        // Each round goes from target 1 to 2 and back, so the result ends in target 1, where the
        // combine reads it.
        for (int round = 0; round < 2; ++round) {
            SetConstant(CONST_BLUR_PARAMS, 1 / w, 1 / h, 0, 1);
            Pass(ENTRY_BLUR_A, POSTPROC_BLOB_BLUR_A, 1, 2);
            SetConstant(CONST_BLUR_PARAMS, 1 / w, 1 / h, 0, 1);
            Pass(ENTRY_BLUR_B, POSTPROC_BLOB_BLUR_B, 2, 1);
        }
        const EPostProcCombine combine = IPostProcChooseCombine(mask);
        // Maps level 0 to 0.008 and level 1 to 0.988; the saturation below is mapped the same way.
        const float bloom = s_pp.bloomLevel * 0.98f + 0.008f;
        SetConstant(CONST_BLOOM_AMOUNT, bloom, bloom, bloom, bloom);
        if (combine == POSTPROC_COMBINE_SATURATION || combine == POSTPROC_COMBINE_TINT ||
            combine == POSTPROC_COMBINE_DISTORTION) {
            const float saturation = s_pp.tintNow.y * 0.98f + 0.008f;
            SetConstant(CONST_SATURATION, saturation, saturation, saturation, saturation);
        }
        if (combine == POSTPROC_COMBINE_TINT || combine == POSTPROC_COMBINE_DISTORTION) {
            const MathVec3 & c = s_pp.colorNow;
            SetConstant(CONST_TINT_COLOR, c.x, c.y, c.z, s_pp.tintNow.x);
            SetConstant(CONST_TINT_COLOR_COMP, 1 - c.x, 1 - c.y, 1 - c.z, s_pp.tintNow.x);
        }
        // Indexed by EPostProcCombine, so the order has to follow that enum.
        static const uint32_t ROLE[5] = { POSTPROC_BLOB_COMBINE_BLOOM, POSTPROC_BLOB_COMBINE_ADD_SMOOTH,
                                          POSTPROC_BLOB_COMBINE_SATURATION, POSTPROC_BLOB_COMBINE_TINT,
                                          POSTPROC_BLOB_COMBINE_DISTORTION };
        const bool distortion = combine == POSTPROC_COMBINE_DISTORTION;
        if (distortion) {
            // Only the amplitude is scaled by the fade: the waves flatten as the effect fades
            // while their frequency and phase run on undisturbed.
            SetConstant(CONST_DISTORT_AFT, s_pp.distortion.position.x * s_pp.fade.value,
                s_pp.distortion.position.y * PI, s_pp.distortionPhase, 0);
        }
        // The scene comes first, the blurred bright copy second.
        const HGrTexture sources[2] = { IPostProcTarget(3), IPostProcTarget(1) };
        IPostProcPass(distortion ? ENTRY_DISTORTION : ENTRY_COMBINE, IPostProcGetBlob(ROLE[combine]), distortion, 2,
            sources, 0);
    }
    else if (mask & POSTPROC_SCREEN_COPY) {
        // Without this copy a scene that was drawn straight into target 3 would not reach the back
        // buffer.
        SetConstant(CONST_SCREEN_DIMS_INV, 1 / W, 1 / H, 0, 0);
        Pass(ENTRY_COPY, POSTPROC_BLOB_COPY, 3, 0);
    }
}

// A value from map data that decides a colour: NaN counts as 0.
float Sane (float value) {
    // NaN is the one value that differs from itself. Infinities pass through, so callers that need
    // a finite number clamp afterwards. A build option that assumes there are no NaNs would remove
    // this test.
    return value == value ? value : 0;
}

// A value from map data for a follower: NaN counts as 0, the rest is clamped.
float Follow (float value) {
    return std::fmax(-FOLLOWER_LIMIT, std::fmin(Sane(value), FOLLOWER_LIMIT));
}

// The alpha byte is ignored and null means white. 0xFFFF8000 gives (1, 0.502, 0).
MathVec3 ColorFromArgb (const uint32_t * color) {
    const uint32_t c = color ? *color : 0xFFFFFFFF;
    return { (float)((c >> 16) & 0xFF) / 255, (float)((c >> 8) & 0xFF) / 255, (float)(c & 0xFF) / 255 };
}

// If the model cannot be built, the handle stays null and the next frame that needs the quad tries
// again.
void BuildFallback () {
    HGrTexture white = GrBuildSolidTexture(0xFFFFFFFF);
    const uint32_t op = FALLBACK_TEX_OP;
    const uint32_t flags = FALLBACK_TEX_FLAGS;
    HGrMaterial material = GrMaterialCreate(1, &white, &op, &flags, nullptr, nullptr, PASS_MATERIAL_FLAGS,
        FALLBACK_SORT);
    GrTextureDestroy(white);
    s_pp.fallback = GrBuildRectModel(0, 0, 1, 1, 0, 1, material);
    GrMaterialDestroy(material);
    if (!s_pp.fallback)
        return;
    IPostProcPlaceModel(s_pp.fallback, false);
}

void AddFallbackBloom (TArray<HGrModel> * scene) {
    if (!s_pp.fallback)
        BuildFallback();
    if (!s_pp.fallback)
        return;
    const uint32_t grey = IPostProcFallbackGrey();
    // Repeats the grey in all four bytes: 128 gives 0x80808080. The grey is at most 255, so no
    // byte carries into the next.
    const uint32_t color = grey * 0x01010101u;
    GrModelSetColor(s_pp.fallback, color);
    // The quad goes last and stays in the caller's array after the frame, so the array has to be
    // built afresh each time.
    scene->Add(s_pp.fallback);
}

} // namespace

//===========================================================================
// Effective values and choices
//===========================================================================
void IPostProcGetEffective (PostProcEffective * out) {
    *out = { s_pp.fade.value, s_pp.bloomLevel, s_pp.motionBlurNow.x, s_pp.motionBlurNow.y, s_pp.tintNow.x,
             s_pp.tintNow.y, { s_pp.colorNow.x, s_pp.colorNow.y, s_pp.colorNow.z }, s_pp.activeMask,
             s_pp.enabledMask, s_pp.settings, s_pp.supported };
}

// The first match wins: distortion, then tint, then saturation alone, then one of the two bloom
// combines. Distortion is read from the settings, not from the mask.
EPostProcCombine IPostProcChooseCombine (uint32_t mask) {
    if (s_pp.settings & POSTPROC_SET_DISTORTION)
        return POSTPROC_COMBINE_DISTORTION;
    if (mask & POSTPROC_TINT) {
        if (s_pp.tintNow.x > 0)
            return POSTPROC_COMBINE_TINT;
        // Map data may leave add-smooth on while only the saturation moves: the
        // saturation matters more than the softer add.
        if (s_pp.addSmooth && !s_pp.loggedAddSmooth) {
            s_pp.loggedAddSmooth = true;
            LogMsg(2, "Post-processing: add-smooth bloom with a saturation change; the saturation combine is used.\n");
        }
        return POSTPROC_COMBINE_SATURATION;
    }
    return s_pp.addSmooth ? POSTPROC_COMBINE_ADD_SMOOTH : POSTPROC_COMBINE_BLOOM;
}

uint32_t IPostProcFallbackGrey () {
    const float f = s_pp.addSmooth ? 0.125f : 0.25f;
    // Bloom 1 gives 0.25 * 255 + 128 = 191.75, so 191, or 159 with add-smooth. NaN counts as no
    // bloom and gives 128.
    float grey = Sane(s_pp.bloomLevel) * f * 255 + 128;
    // Bloom comes from map data: past either end the grey is clamped, not asserted.
    grey = grey > 0 ? (grey < 255 ? grey : 255) : 0;
    return MathFloorToUnsigned(grey);
}

//===========================================================================
// Operations
//===========================================================================
bool PostProcIsSupported () {
    const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    const uint32_t memory = GrDeviceGetMetric(nullptr, GR_METRIC_VIDEO_MEMORY);
    return (caps & CAPS_MASK) == CAPS_NEEDED && memory >= MIN_VIDEO_MEMORY;
}

void PostProcessEnable () {
    if (!s_pp.initialized)
        PostProcInit();
}

void PostProcessDisable () {
    if (s_pp.initialized)
        PostProcShutdown();
}

// Has no guard of its own against a second call; PostProcessEnable provides it.
void PostProcInit () {
    s_pp.supported = false;
    s_pp.enabledMask = 0;
    if (PostProcIsSupported()) {
        s_pp.supported = true;
        s_pp.enabledMask = ALL_BITS;
        IPostProcSetupTargets();
        for (uint32_t k = 0; k < CONSTANTS; ++k)
            s_constants[k] = GrMatConstGetId(CONSTANT_NAMES[k]);
    }
    s_pp.initialized = true;
}

// Clearing enabledMask makes later frames draw directly until PostProcInit runs again.
void PostProcShutdown () {
    IPostProcReleaseTargets();
    PostProcReset();
    s_pp.supported = false;
    s_pp.enabledMask = 0;
    s_pp.initialized = false;
    if (s_pp.fallback) {
        HandleClose((HHandle)s_pp.fallback);
        s_pp.fallback = nullptr;
    }
}

bool PostProcIsInitialized () {
    return s_pp.initialized;
}

// Drops the fade and the followers at once and returns the base values to neutral. The Now values
// and activeMask keep their last state until the next PostProcUpdate, which then takes its
// faded-out branch.
void PostProcReset () {
    s_pp.fade.value = 0;
    s_pp.fade.target = 0;
    s_pp.baseBloom = 0;
    s_pp.addSmooth = false;
    s_pp.settings = 0;
    s_pp.motionBlurBase = { 0, 1 };
    s_pp.tintBase = { 0, 1 };
    s_pp.baseColor = { 1, 1, 1 };
}

void PostProcUpdate (float dt) {
    s_pp.activeMask = 0;
    UiSmoothDamp(&s_pp.fade, dt);
    // The target is tested too, because just after PostProcFadeIn the value may still be 0 while
    // the fade has to start rising.
    if (s_pp.fade.value <= REST_LEVEL && s_pp.fade.target <= 0) {
        s_pp.bloomLevel = s_pp.baseBloom;
        s_pp.motionBlurNow = s_pp.motionBlurBase;
        s_pp.tintNow = s_pp.tintBase;
        s_pp.colorNow = s_pp.baseColor;
        // Ends the followers' run. An effect set while faded out is dropped here unless
        // PostProcFadeIn is called before this update.
        s_pp.settings = 0;
    }
    else {
        // Two steps a frame while not faded out.
        UiSmoothDamp(&s_pp.fade, dt);
        const float fade = s_pp.fade.value;
        if (s_pp.settings & POSTPROC_SET_DISTORTION) {
            MathSmoothDamp3(&s_pp.distortion, dt);
            // The phase is summed from the current speed rather than computed as time times speed,
            // so a change of speed does not make the waves jump.
            s_pp.distortionPhase += dt * s_pp.distortion.position.z;
        }
        s_pp.bloomLevel = s_pp.baseBloom;
        if (s_pp.settings & POSTPROC_SET_BLOOM) {
            UiSmoothDamp(&s_pp.bloom, dt);
            // Blends from base to follower by the fade: base 0.2, follower 1.0 and fade 0.5 give
            // 0.6.
            s_pp.bloomLevel = s_pp.baseBloom + (s_pp.bloom.value - s_pp.baseBloom) * fade;
        }
        s_pp.motionBlurNow = s_pp.motionBlurBase;
        if (s_pp.settings & POSTPROC_SET_MOTION_BLUR) {
            UiSmoothDamp2(&s_pp.motionBlur, dt);
            s_pp.motionBlurNow.x += (s_pp.motionBlur.value.x - s_pp.motionBlurBase.x) * fade;
            s_pp.motionBlurNow.y += (s_pp.motionBlur.value.y - s_pp.motionBlurBase.y) * fade;
        }
        if (s_pp.settings & POSTPROC_SET_TINT) {
            UiSmoothDamp2(&s_pp.tint, dt);
            MathSmoothDamp3(&s_pp.tintColor, dt);
            s_pp.tintNow = { s_pp.tintBase.x + (s_pp.tint.value.x - s_pp.tintBase.x) * fade,
                             s_pp.tintBase.y + (s_pp.tint.value.y - s_pp.tintBase.y) * fade };
            s_pp.colorNow.x += (s_pp.tintColor.position.x - s_pp.colorNow.x) * fade;
            s_pp.colorNow.y += (s_pp.tintColor.position.y - s_pp.colorNow.y) * fade;
            s_pp.colorNow.z += (s_pp.tintColor.position.z - s_pp.colorNow.z) * fade;
        }
        else {
            s_pp.tintNow = s_pp.tintBase;
            s_pp.colorNow = s_pp.baseColor;
        }
    }
    // A NaN level fails this comparison, so it leaves bloom off.
    if (s_pp.bloomLevel > REST_LEVEL)
        s_pp.activeMask |= POSTPROC_BLOOM;
    if (s_pp.motionBlurNow.x > REST_LEVEL)
        s_pp.activeMask |= POSTPROC_MOTION_BLUR;
    // A saturation of 0.97 turns the tint passes on even with no tint amount; 0.99 does not.
    if (s_pp.tintNow.x > REST_LEVEL || s_pp.tintNow.y < SATURATION_REST)
        s_pp.activeMask |= POSTPROC_TINT;
}

void PostProcRender (TArray<HGrModel> * scene, const TArray<HGrModel> * screenCopy, bool clearAll,
                     const uint32_t * clearColor) {
    // A mask of 0 means the direct path. Each check below can only take effects away, and the
    // targets are prepared only once the blobs are known to be present.
    uint32_t mask = s_pp.activeMask;
    if (screenCopy && screenCopy->Count())
        mask |= POSTPROC_SCREEN_COPY;
    mask &= s_pp.enabledMask;
    const uint32_t debugMode = GrDeviceGetDebugMode(nullptr);
    const bool debugDrawing = debugMode != 0 && debugMode != 1;
    if (GrDeviceGetMetric(nullptr, GR_METRIC_MATERIAL_QUALITY) == 0 || debugDrawing)
        mask = 0;
    if (mask && !BlobsBuiltIn()) {
        if (!s_pp.loggedFullPath) {
            s_pp.loggedFullPath = true;
            LogMsg(2, "Post-processing: pass materials not built in; drawing directly.\n");
        }
        mask = 0;
    }
    else if (mask && !IPostProcPrepareTargets())
        mask = 0;
    // Depth is cleared in either case; without clearAll the old colours stay.
    const uint32_t clearFlags = clearAll ? (GR_CLEAR_COLOR | GR_CLEAR_DEPTH) : GR_CLEAR_DEPTH;
    const uint32_t color = clearColor ? *clearColor : 0;
    if (!mask) {
        // The quad stands in for bloom when the passes cannot run. Debug drawing goes without it.
        if (s_pp.bloomLevel > 0 && !debugDrawing)
            AddFallbackBloom(scene);
        GrDeviceClear(nullptr, clearFlags, color);
        GrDeviceDrawModels(nullptr, scene->Count(), scene->Ptr(), 0);
        GrDeviceFlush(nullptr);
        return;
    }
    // With no antialiasing and no motion blur the scene can be drawn straight into target 3, which
    // saves the copy from the back buffer.
    if (GrDeviceGetMetric(nullptr, GR_METRIC_ANTIALIAS) == 0 && !(mask & POSTPROC_MOTION_BLUR)) {
        IPostProcBindScene();
        GrDeviceClear(nullptr, clearFlags, color);
        GrDeviceDrawModels(nullptr, scene->Count(), scene->Ptr(), 0);
    }
    else {
        IPostProcBindBackBuffer();
        GrDeviceClear(nullptr, clearFlags, color);
        GrDeviceDrawModels(nullptr, scene->Count(), scene->Ptr(), 0);
        if (mask & POSTPROC_MOTION_BLUR) {
            const MathVec2 & blur = s_pp.motionBlurNow;
            // Zoom 1 gives offset 0 and scale 1; zoom 1.1 gives 0.05 and 0.9. Twice the offset
            // plus the scale is 1, which keeps the centre of the image in place.
            SetConstant(CONST_MOTION_BLUR, (blur.y - 1) * 0.5f, 2 - blur.y, 0, blur.x);
            // Runs before the copy below refreshes target 3, so its source is not the scene just
            // drawn.
            Pass(ENTRY_MOTION_BLUR, POSTPROC_BLOB_MOTION_BLUR, 3, 0);
        }
        // Has to follow the blur pass, so that the later passes work on the blurred frame.
        IPostProcCopyBackBuffer(3);
    }
    RunPasses(mask);
    IPostProcBindBackBuffer();
    if (screenCopy && screenCopy->Count()) {
        // Drawn over the combined frame, so these models get no bloom or tint of their own.
        GrDeviceDrawModels(nullptr, screenCopy->Count(), screenCopy->Ptr(), 2);
        GrDeviceFlush(nullptr);
    }
}

// Starts from the current value, so a fade-in during a fade-out turns round without a jump.
void PostProcFadeIn (float seconds) {
    s_pp.fade.target = 1;
    // No time (or none that is a number): in at once, as a fade-out of 0 is out.
    if (seconds >= MIN_FADE_SECONDS)
        s_pp.fade.smoothTime = seconds;
    else
        s_pp.fade.value = 1;
}

// With a real duration the followers keep running until the value sinks to REST_LEVEL; at 0 the
// next update drops them.
void PostProcFadeOut (float seconds) {
    s_pp.fade.target = 0;
    if (seconds >= MIN_FADE_SECONDS)
        s_pp.fade.smoothTime = seconds;
    else
        s_pp.fade.value = 0;
}

// Sets the level that holds without any fade. It is stored as given, so readers have to cope with
// NaN and large values.
void PostProcSetBloom (float amount, bool addSmooth) {
    s_pp.baseBloom = amount;
    s_pp.addSmooth = addSmooth;
}

void PostProcSetBloomTarget (float level) {
    s_pp.bloom.target = Follow(level);
    if (!(s_pp.settings & POSTPROC_SET_BLOOM)) {
        // Starts at the base level, so that the first target is approached from what is already on
        // screen.
        s_pp.bloom.value = Follow(s_pp.baseBloom);
        s_pp.settings |= POSTPROC_SET_BLOOM;
    }
}

void PostProcSetDistortion (float amplitude, float frequency, float speed) {
    s_pp.distortion.target = { Follow(amplitude), Follow(frequency), Follow(speed) };
    if (!(s_pp.settings & POSTPROC_SET_DISTORTION)) {
        // The amplitude grows from 0, while frequency and speed start at their targets, so the
        // waves swell in without sweeping through other frequencies.
        s_pp.distortion.position = { 0, s_pp.distortion.target.y, s_pp.distortion.target.z };
        s_pp.distortionPhase = 0;
        s_pp.settings |= POSTPROC_SET_DISTORTION;
    }
}

void PostProcSetMotionBlur (float amount, float zoom) {
    s_pp.motionBlur.target = { Follow(amount), Follow(zoom) };
    if (!(s_pp.settings & POSTPROC_SET_MOTION_BLUR)) {
        // The first call starts at its target and leaves the smooth entry to the fade; later calls
        // glide from the current value.
        s_pp.motionBlur.value = s_pp.motionBlur.target;
        s_pp.settings |= POSTPROC_SET_MOTION_BLUR;
    }
}

// A null colour means white. As with motion blur, the first call jumps to its values and later
// ones glide.
void PostProcSetTint (float amount, const uint32_t * color, float saturation) {
    s_pp.tint.target = { Follow(amount), Follow(saturation) };
    s_pp.tintColor.target = ColorFromArgb(color);
    if (!(s_pp.settings & POSTPROC_SET_TINT)) {
        s_pp.tint.value = s_pp.tint.target;
        s_pp.tintColor.position = s_pp.tintColor.target;
        s_pp.settings |= POSTPROC_SET_TINT;
    }
}

// The tint that remains when faded out, and the one an active tint's amount and saturation blend
// from. These two are stored unclamped.
void PostProcSetTintBase (float amount, const uint32_t * color, float saturation) {
    s_pp.tintBase = { amount, saturation };
    s_pp.baseColor = ColorFromArgb(color);
}

HGrTexture PostProcGetRenderTarget (uint32_t index) {
    // Index 0 is the back buffer, for which callers get null; other indices are passed on
    // unchecked.
    return index ? IPostProcTarget(index) : nullptr;
}
