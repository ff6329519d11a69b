// Particle clouds: emitters drop particles along their own smoothed path; the shared
// pool is integrated with forces, drag and planar obstacles, coloured and sized by
// age, optionally animated through a flipbook, and drawn as camera-facing (or flat,
// randomly rotated) sprites. The model code creates clouds from model files, moves
// the emitters with animated bones and updates them every frame; the driver pulls
// the vertices at draw time.
//
// Parameters come from model files: every creation and setter checks its values and
// refuses bad ones with a log line (null, -1 or no change). A cloud never outputs
// more vertices than 16-bit indices address; particles past that are not emitted
// (logged once per cloud).
//
// Random numbers come from the C library's rand; the cloud never seeds it.
// Threads: the thread that drives the graphics device; handles are created only in an
// interactive property context and closed with HandleClose.
#pragma once
#include <cstdint>
#include "base/rtl/mathutil.h"
#include "engine/gr/grmodel.h"

struct GrCloudHandle;
typedef GrCloudHandle * HGrCloud;

const uint32_t GR_CLOUD_QUAD_GEOMETRY = 0x1;   // quads of 4 vertices, else one triangle each
const uint32_t GR_CLOUD_FLAT          = 0x2;   // flat quads turned by a random sixteenth

// Emitter shapes.
const uint32_t GR_CLOUD_SHAPE_RING      = 0;
const uint32_t GR_CLOUD_SHAPE_LINE      = 1;
const uint32_t GR_CLOUD_SHAPE_MODEL     = 2;
const uint32_t GR_CLOUD_SHAPE_RECTANGLE = 3;
const uint32_t GR_CLOUD_SHAPE_SPHERE    = 4;

// Obstacle types.
const uint32_t GR_CLOUD_OBSTACLE_BOUNCE = 0;
const uint32_t GR_CLOUD_OBSTACLE_PASS   = 1;
const uint32_t GR_CLOUD_OBSTACLE_STICK  = 2;
const uint32_t GR_CLOUD_OBSTACLE_KILL   = 3;

// force is divided by each particle's mass; acceleration is added as it is. A
// rebirth probability needs a rebirth cloud, which the cloud holds for its life.
HGrCloud GrCloudCreate (uint32_t transformIndex, float scale, const MathVec3 & force, const MathVec3 & acceleration,
    float drag, float lifetimeMin, float lifetimeMax, float rebirthProbability, HGrCloud rebirthCloud,
    uint32_t flags);
// Index of the new emitter, or -1.
int32_t  GrCloudAddEmitter (HGrCloud cloud, uint32_t shape, float period, float radiusMin, float radiusMax,
    const MathVec3 & baseVelocity, float inheritMin, float inheritMax, float outwardMin, float outwardMax,
    float randomSpeedMin, float randomSpeedMax, float massMin, float massMax);
// The emitter takes the top of the world transform stack.
void     GrCloudSetEmitterTransform (HGrCloud cloud, uint32_t emitter);
// Shape 2's source: particles start on the surface of one of the model's submodels.
void     GrCloudSetEmitterModel (HGrCloud cloud, uint32_t emitter, HGrModel model, uint32_t submodelCount,
    const uint32_t submodels[]);
// planes: 4 floats each (normal, distance; n . p + d > 0 in front).
void     GrCloudSetObstacles (HGrCloud cloud, uint32_t count, const float planes[], const uint32_t types[],
    const float dampings[]);
void     GrCloudSetColorRamp (HGrCloud cloud, uint32_t count, const float times[], const uint32_t colors[]);
void     GrCloudSetScaleRamp (HGrCloud cloud, uint32_t count, const float times[], const float scales[]);
void     GrCloudSetFlipbook (HGrCloud cloud, uint32_t across, uint32_t down, uint32_t first, uint32_t count,
    float cellsPerSecond);
// enabled: one flag per emitter (count capped at the emitters). 1 while particles exist.
uint32_t GrCloudUpdate (HGrCloud cloud, float dt, const void * unused, uint32_t count, const uint32_t enabled[]);
// Removes the emitters; the longest remaining particle life.
float    GrCloudStopEmitters (HGrCloud cloud);
// The longest remaining particle life in seconds (0 without particles).
float    GrCloudGetRemainingLife (HGrCloud cloud);
