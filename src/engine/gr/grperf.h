// Performance counters and graphs of the renderer.
//
// Counters are running 32-bit totals that the graphics modules and the driver add to;
// every ended frame records a snapshot, and the snapshots of the last second let a
// counter be read per frame, per second or in total. Graphs are on-screen charts that
// the driver's performance display draws: a title and named, coloured series fed one
// sample per series at a time.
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
