// Streaks: trails behind moving objects, such as the sweep of a weapon. Each emitter
// follows the two edge points of its trail, drops a cross-section at a fixed period
// of time (or of distance travelled), lets each drift with the velocity it was given
// and fade over its lifetime, and draws them as one ribbon ending at the live points.
//
// Parameters come from model files: creation and every setter check their values and
// refuse bad ones with a log line (-1 or no change). An effect never outputs more
// vertices than 16-bit indices address: drops past that are skipped (logged once).
//
// Threads: the thread that drives the graphics device; handles are created only in an
// interactive property context and closed with HandleClose.
#pragma once
#include <cstdint>
#include "base/rtl/mathutil.h"

struct GrStreakHandle;
typedef GrStreakHandle * HGrStreak;

const uint32_t GR_STREAK_OPAQUE       = 0x1;   // alpha always 255, else fading with life
const uint32_t GR_STREAK_ABSOLUTE_TEX = 0x2;   // texture runs by absolute time
const uint32_t GR_STREAK_BY_DISTANCE  = 0x4;   // step by the distance point A moved

HGrStreak GrStreakCreate (uint32_t transformIndex);
// Index of the new emitter, or -1.
int32_t   GrStreakAddEmitter (HGrStreak streak, float lifetime, float dropPeriod, float textureScale, uint32_t flags);
void      GrStreakUpdateEmitter (HGrStreak streak, uint32_t emitter, float dt, const MathVec3 & positionA,
    const MathVec3 & velocityA, const MathVec3 & positionB, const MathVec3 & velocityB);
void      GrStreakSetEmitterColor (HGrStreak streak, uint32_t emitter, const uint32_t & color);
// The bounds become the union of the emitters' drops.
void      GrStreakUpdateBounds (HGrStreak streak);
