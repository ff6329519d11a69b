// Performance counters and graphs of the renderer.
//
// Counters are running 32-bit totals that the graphics modules and the driver add to;
// every ended frame records a snapshot, and the snapshots of the last second let a
// counter be read per frame, per second or in total. Graphs are on-screen charts that
// the driver's performance display draws: a title and named, coloured series fed one
// sample per series at a time.
//
// Beside the counters, the frame's breakdown is kept in the same history: what the driver
// asked of the device (draws, primitives, texture binds and uploads, target changes,
// locks, state calls) and where the frame's time went, in microseconds, by step. A step
// is entered and left around a stretch of work; time is charged to the innermost step,
// so the steps' times add up to the frame's and a step nested in another (the device's
// work within the submission) is not counted twice. The waits of the frame caps (the
// device's after Present, the event scheduler's before a turn) are a step of their own,
// GR_STAT_US_WAIT: a capped frame sleeps the rest of its period, which is no work. Time
// outside every step is GR_STAT_US_OTHER (the event loop).
//
// Threads: the rendering thread only. For profiling only.
#pragma once
#include <cstdint>
#include "engine/gr/img/imgfmt.h"

enum EGrCounter : uint32_t {
    GR_COUNTER_DRAW_MODEL_CALLS,            // 0: GrDeviceDrawModels calls
    GR_COUNTER_MODEL_TRANSFORMS,            // texture and world transforms of drawn models
    GR_COUNTER_DRAW_CALLS,                  // driver
    GR_COUNTER_GLYPH_SHEETS,                // glyph sheets in the font page cache, per frame
    GR_COUNTER_FRAMES,                      // ended frames
    GR_COUNTER_ZONE_LIGHTS,                 // 5: largest light count of one zone, per frame
    GR_COUNTER_MATERIALS,                   // driver
    GR_COUNTER_MATERIAL_PASSES,             // driver
    GR_COUNTER_MODELS,                      // models passed to GrDeviceDrawModels
    GR_COUNTER_PARTICLES,
    GR_COUNTER_SUBMODELS,                   // 10: submodels of drawn models
    GR_COUNTER_SUBMODELS_VISIBLE,
    GR_COUNTER_TRIANGLES,                   // of collected submodels
    GR_COUNTER_VERTICES,                    // of collected submodels
    GR_COUNTER_VERTICES_HARDWARE_TRANSFORM, // driver
    GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM, // 15: driver
    GR_COUNTER_VIDMEM_RESOURCES,            // driver
    GR_COUNTER_VIDMEM_TOTAL,                // driver
    GR_COUNTERS
};

enum EGrPeriod : uint32_t {
    GR_PERIOD_AVERAGE,                      // per frame over the last second, rounded
    GR_PERIOD_CURRENT,                      // since the last ended frame
    GR_PERIOD_LAST_FRAME,
    GR_PERIOD_LAST_SECOND,                  // over the frames of at least the last second
    GR_PERIOD_TOTAL,                        // up to the last ended frame
    GR_PERIODS
};

uint32_t GrPerfGetCounter (uint32_t counter, uint32_t period);

enum EGrStat : uint32_t {
    GR_STAT_DRAW_CALLS,                     // device draw calls
    GR_STAT_PRIMITIVES,                     // triangles drawn
    GR_STAT_VERTICES,                       // vertices the draws span
    GR_STAT_TEXTURE_BINDS,                  // SetTexture calls
    GR_STAT_TEXTURE_UPLOAD_TEXELS,          // texels written into textures
    GR_STAT_TARGET_CHANGES,                 // render-target changes
    GR_STAT_LOCKS,                          // vertex, index and texture locks
    GR_STAT_STATE_CALLS,                    // render, stage and sampler states, shaders
    GR_STAT_CLEARS,
    GR_STAT_US_UPDATE,                      // 9: ticks, timers and content of the frames
    GR_STAT_US_LAYOUT,                      // frame layout
    GR_STAT_US_TEXT,                        // text layout
    GR_STAT_US_WORLD,                       // agents and map update
    GR_STAT_US_SUBMIT,                      // building and queueing draws
    GR_STAT_US_DEVICE,                      // the driver's device calls
    GR_STAT_US_PRESENT,                     // Present alone
    GR_STAT_US_WAIT,                        // the frame caps' waits
    GR_STAT_US_OTHER,                       // outside every step
    GR_STATS
};
const uint32_t GR_STAT_FIRST_STEP = GR_STAT_US_UPDATE;

void     GrPerfAddStat (uint32_t stat, uint32_t amount);
// The same periods as the counters.
uint32_t GrPerfGetStat (uint32_t stat, uint32_t period);
// Charges the time so far to the current step and makes `step` (a GR_STAT_US_ value)
// current; returns the step that was, for GrPerfLeaveStep.
uint32_t GrPerfEnterStep (uint32_t step);
void     GrPerfLeaveStep (uint32_t previous);

// A step for the length of a scope.
class CGrPerfStep {
public:
    explicit CGrPerfStep (uint32_t step) : m_previous(GrPerfEnterStep(step)) {}
    ~CGrPerfStep () { GrPerfLeaveStep(m_previous); }
    CGrPerfStep (const CGrPerfStep &) = delete;
    CGrPerfStep & operator= (const CGrPerfStep &) = delete;
private:
    uint32_t m_previous;
};

struct GrPerfGraphHandle;
typedef GrPerfGraphHandle * HGrPerfGraph;

struct GrPerfRange {
    float minValue;
    float maxValue;
};

// A title, at least one series with a name and an ARGB colour each, the value range
// and at most 32 toggles, whose bits the driver sets. Strings are copied. Only in an
// interactive property context; close the handle with HandleClose.
HGrPerfGraph GrPerfGraphCreate (const wchar_t title[], uint32_t seriesCount, const wchar_t * const seriesName[],
    const uint32_t seriesColor[], GrPerfRange range, uint32_t toggleCount, const wchar_t * const toggleName[]);
// One value per series; queued on the default device, which must exist.
void         GrPerfGraphAddSample (HGrPerfGraph graph, const float samples[]);

// A conversion that had no direct blitter: a trace line for the debug trace hook.
void GrPerfTraceNoBlitter (const char file[], int line, const char caller[], EGrFormat destFormat,
    EGrFormat sourceFormat, uint32_t bltFlags);
