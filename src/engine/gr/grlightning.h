// Lightning: short-lived bolts thrown from source points to target points. Each
// source fires at its own period at one of the targets it may strike; a bolt is a
// ribbon along a path of random midpoint displacement, with a scrolling texture, a
// colour by age and a shape renewed at a fixed frequency so that it flickers.
//
// Parameters come from model files: creation and every setter check their values and
// refuse bad ones with a log line (null, -1 or no change). An effect never outputs
// more vertices than 16-bit indices address: bolts past that do not fire (logged once).
//
// Random numbers come from the C library's rand; the effect never seeds it.
// Threads: the thread that drives the graphics device; handles are created only in an
// interactive property context and closed with HandleClose.
#pragma once
#include <cstdint>
#include "base/rtl/mathutil.h"

struct GrLightningHandle;
typedef GrLightningHandle * HGrLightning;

const uint32_t GR_LIGHTNING_PHASE      = 0x1;   // each bolt's own phase shifts its texture
const uint32_t GR_LIGHTNING_MAX_TARGETS = 32;

// Endpoint shapes of sources and targets.
const uint32_t GR_LIGHTNING_SHAPE_DISC       = 0;
const uint32_t GR_LIGHTNING_SHAPE_HEMISPHERE = 1;   // toward the other end
const uint32_t GR_LIGHTNING_SHAPE_SPHERE     = 2;

// segments: intermediate points per bolt, at least 1; regeneration: re-shapings a
// second (0 never); textureLength: world length of one texture repeat.
HGrLightning GrLightningCreate (uint32_t transformIndex, float lifetimeMin, float lifetimeMax, float regeneration,
    uint32_t segments, float scrollSpeed, float textureLength, float halfWidth, float jaggedness, uint32_t flags);
// Index of the source or target, or -1. Periods below 0.01 s count as 0.01 s.
int32_t  GrLightningAddSource (HGrLightning effect, uint32_t shape, float period, float radiusMin, float radiusMax,
    const MathVec3 & position, uint32_t targetMask);
int32_t  GrLightningAddTarget (HGrLightning effect, uint32_t shape, float radiusMin, float radiusMax,
    const MathVec3 & position);
// Live bolts of the source (target) move their start (end) with the position.
void     GrLightningSetSource (HGrLightning effect, uint32_t index, uint32_t shape, float period, float radiusMin,
    float radiusMax, const MathVec3 & position, uint32_t targetMask);
void     GrLightningSetTarget (HGrLightning effect, uint32_t index, uint32_t shape, float radiusMin,
    float radiusMax, const MathVec3 & position);
void     GrLightningSetColorRamp (HGrLightning effect, uint32_t count, const float times[], const uint32_t colors[]);
// Steps above 1 s count as 1 s; only sources in sourceMask fire, only at targets in
// targetMask. 1 while bolts exist.
uint32_t GrLightningUpdate (HGrLightning effect, float dt, uint32_t sourceMask, uint32_t targetMask);
