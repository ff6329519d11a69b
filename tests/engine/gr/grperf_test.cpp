#include <gtest/gtest.h>
#include <windows.h>
#include <utility>
#include <vector>
#include "engine/gr/ddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grid.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grperf.h"
#include "engine/gr/img/imgblt.h"
#include "base/rtl/handle.h"
#include "base/rtl/time.h"
#include "support/ddirecorder.h"
#include "support/scopeddevice.h"
#include "support/testclock.h"

using ddirec::CRecorder;
using ddirec::Record;
using ddirec::Words;

namespace {

uint32_t Read (uint32_t period) {
    return GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, period);
}

// Busy for at least `us` microseconds of the wall clock the steps are timed by.
void SpinPerfUs (int64_t us) {
    LARGE_INTEGER rate, start, now;
    QueryPerformanceFrequency(&rate);
    QueryPerformanceCounter(&start);
    do
        QueryPerformanceCounter(&now);
    while ((now.QuadPart - start.QuadPart) * 1000000 / rate.QuadPart < us);
}

} // namespace

TEST(GrPerf, PeriodsOverTheLastSecond) {
    // Well after every frame other tests recorded, so those leave the history.
    CTestClock clock(TimeGetRealMs() + 100000);

    // Frames of 10 draw calls, ended every 16 ms for two seconds.
    for (unsigned ms = 0; ms < 2000; ms += 16) {
        DdiPerfAddCounter(GR_COUNTER_DRAW_CALLS, 10);
        clock.Advance(16);
        GrPerfEndFrame();
    }
    // The oldest frame kept is the newest one at least a second old: 63 frames back.
    EXPECT_EQ(63u, GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_LAST_SECOND));
    EXPECT_EQ(630u, Read(GR_PERIOD_LAST_SECOND));
    EXPECT_EQ(10u, Read(GR_PERIOD_AVERAGE));
    EXPECT_EQ(10u, Read(GR_PERIOD_LAST_FRAME));
    EXPECT_EQ(0u, Read(GR_PERIOD_CURRENT));
    const uint32_t total = Read(GR_PERIOD_TOTAL);
    DdiPerfAddCounter(GR_COUNTER_DRAW_CALLS, 7);
    EXPECT_EQ(7u, Read(GR_PERIOD_CURRENT));
    EXPECT_EQ(total, Read(GR_PERIOD_TOTAL));

    // After a long pause the history holds the frame before it and the frames since:
    // 12 and 13 calls over 2 frames average 13 (rounded to nearest).
    clock.Advance(5000);
    DdiPerfAddCounter(GR_COUNTER_DRAW_CALLS, 5);    // with the 7: 12
    GrPerfEndFrame();
    clock.Advance(1);
    DdiPerfAddCounter(GR_COUNTER_DRAW_CALLS, 13);
    GrPerfEndFrame();
    EXPECT_EQ(2u, GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_LAST_SECOND));
    EXPECT_EQ(25u, Read(GR_PERIOD_LAST_SECOND));
    EXPECT_EQ(13u, Read(GR_PERIOD_AVERAGE));
    EXPECT_EQ(13u, Read(GR_PERIOD_LAST_FRAME));
    EXPECT_EQ(total + 25, Read(GR_PERIOD_TOTAL));

    // Modules add to their own counters directly.
    IGrPerfAddCounter(GR_COUNTER_TRIANGLES, 3);
    EXPECT_EQ(3u, GrPerfGetCounter(GR_COUNTER_TRIANGLES, GR_PERIOD_CURRENT));
    GrPerfEndFrame();
}

TEST(GrPerf, BreakdownChargesTheInnermostStepAndCountsPerFrame) {
    GrPerfEndFrame();
    {
        CGrPerfStep submit(GR_STAT_US_SUBMIT);
        SpinPerfUs(2000);
        {
            const uint32_t previous = GrPerfEnterStep(GR_STAT_US_DEVICE);
            EXPECT_EQ((uint32_t)GR_STAT_US_SUBMIT, previous);
            SpinPerfUs(20000);
            GrPerfLeaveStep(previous);
        }
    }
    GrPerfAddStat(GR_STAT_DRAW_CALLS, 3);
    GrPerfAddStat(GR_STAT_DRAW_CALLS, 2);
    GrPerfEndFrame();

    const uint32_t device = GrPerfGetStat(GR_STAT_US_DEVICE, GR_PERIOD_LAST_FRAME);
    const uint32_t submit = GrPerfGetStat(GR_STAT_US_SUBMIT, GR_PERIOD_LAST_FRAME);
    EXPECT_GE(device, 20000u);
    EXPECT_GE(submit, 2000u);
    // Not charged twice: the submission's own time leaves the device's out.
    EXPECT_LT(submit, 12000u);
    EXPECT_EQ(5u, GrPerfGetStat(GR_STAT_DRAW_CALLS, GR_PERIOD_LAST_FRAME));

    GrPerfEndFrame();
    EXPECT_EQ(0u, GrPerfGetStat(GR_STAT_DRAW_CALLS, GR_PERIOD_LAST_FRAME));
    EXPECT_EQ(0u, GrPerfGetStat(GR_STAT_US_DEVICE, GR_PERIOD_LAST_FRAME));
    // Counts and steps are not interchangeable.
    EXPECT_DEATH(GrPerfAddStat(GR_STAT_US_PRESENT, 1), "GR_STAT_FIRST_STEP");
    EXPECT_DEATH(GrPerfEnterStep(GR_STAT_LOCKS), "GR_STAT_FIRST_STEP");
}

TEST(GrPerf, DriverFeedsOnlyItsCounters) {
    CRecorder driver;
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    ASSERT_TRUE(device);
    static const uint32_t s_driverCounters[] = {
        GR_COUNTER_DRAW_CALLS, GR_COUNTER_MATERIALS, GR_COUNTER_MATERIAL_PASSES,
        GR_COUNTER_VERTICES_HARDWARE_TRANSFORM, GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM,
        GR_COUNTER_VIDMEM_RESOURCES, GR_COUNTER_VIDMEM_TOTAL,
    };
    for (uint32_t counter : s_driverCounters) {
        const uint32_t before = GrPerfGetCounter(counter, GR_PERIOD_CURRENT);
        driver.AddCounter(counter, 2);
        EXPECT_EQ(before + 2, GrPerfGetCounter(counter, GR_PERIOD_CURRENT)) << counter;
    }
    EXPECT_DEATH(driver.AddCounter(GR_COUNTER_FRAMES, 1), "DRIVER_COUNTERS");
    GrDeviceDestroy(device);
}

TEST(GrPerfGraph, DescribesItselfToTheDriverUntilItIsGone) {
    CRecorder driver;
    CScopedDevice device(GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr));
    ASSERT_TRUE(device);
    ASSERT_TRUE(GrDeviceValidate(device));
    const uint32_t deviceId =
        GrIdFromHandle((HHandle)(HGrDevice)device, HANDLE_KEY_GR_DEVICE, DDI_TYPE_DEVICE)->GetId();

    static const wchar_t * const s_series[] = { L"Draws", L"Passes" };
    static const uint32_t s_colors[] = { 0xFFFF0000, 0xFF00FF00 };
    wchar_t toggleText[32][4];
    const wchar_t * toggles[32];
    for (unsigned i = 0; i < 32; ++i) {
        swprintf(toggleText[i], 4, L"t%u", i);
        toggles[i] = toggleText[i];
    }
    HGrPerfGraph graph = GrPerfGraphCreate(L"Batches", 2, s_series, s_colors, { -1, 50 }, 32, toggles);
    HGrPerfGraph bare = GrPerfGraphCreate(L"Bare", 1, s_series, s_colors, { 0, 1 }, 0, nullptr);
    const uint32_t graphId = GrIdFromHandle((HHandle)graph, HANDLE_KEY_GR_PERF, DDI_TYPE_PERF_GRAPH)->GetId();
    const uint32_t bareId = GrIdFromHandle((HHandle)bare, HANDLE_KEY_GR_PERF, DDI_TYPE_PERF_GRAPH)->GetId();

    const DdiCallbacks & callbacks = driver.Callbacks();
    callbacks.DdiPerfGraphSetToggles(graphId, 0x80000001);
    DdiPerfGraphInfo info = {};
    callbacks.DdiPerfGraphGetInfo(graphId, &info);
    EXPECT_STREQ(L"Batches", info.title);
    ASSERT_EQ(2u, info.seriesCount);
    EXPECT_STREQ(L"Passes", info.seriesNames[1]);
    EXPECT_EQ(0xFF00FF00u, info.seriesColors[1]);
    EXPECT_EQ(-1.0f, info.minValue);
    EXPECT_EQ(50.0f, info.maxValue);
    ASSERT_EQ(32u, info.toggleCount);
    EXPECT_STREQ(L"t31", info.toggleNames[31]);
    EXPECT_EQ(0x80000001u, info.toggleBits);
    callbacks.DdiPerfGraphGetInfo(bareId, &info);
    EXPECT_EQ(1u, info.seriesCount);
    EXPECT_EQ(0u, info.toggleCount);

    // A sample travels in queue 2 of the default device with the graph's copy of it.
    const float samples[] = { 3.5f, 7 };
    driver.Clear();
    GrPerfGraphAddSample(graph, samples);
    GrDeviceFlush(nullptr);
    const std::vector<Record> records = driver.Records();
    ASSERT_EQ(1u, records.size());
    const DdiCmdPerfGraphSample sample = records[0].As<DdiCmdPerfGraphSample>();
    EXPECT_EQ(sizeof(DdiCmdPerfGraphSample), records[0].bytes.size());
    EXPECT_EQ(graphId, sample.graphId);
    EXPECT_NE(samples, sample.samples);
    EXPECT_EQ(3.5f, sample.samples[0]);
    EXPECT_EQ(7.0f, sample.samples[1]);

    // The driver's chart goes with the graph; a dead id describes nothing.
    driver.SetHeld(deviceId, DDI_TYPE_PERF_GRAPH, graphId);
    HandleClose((HHandle)graph);
    driver.Clear();
    GrDeviceFlush(device);
    EXPECT_EQ(Words({ 16, DDI_CMD_DESTROY, DDI_TYPE_PERF_GRAPH, graphId }), driver.Records()[0].bytes);
    info.seriesCount = info.toggleCount = 9;
    callbacks.DdiPerfGraphGetInfo(graphId, &info);
    EXPECT_EQ(0u, info.seriesCount);
    EXPECT_EQ(0u, info.toggleCount);

    HandleClose((HHandle)bare);
    device.Destroy();

    // The slow-conversion trace goes to the trace hook, which ignores it.
    GrPerfTraceNoBlitter(__FILE__, __LINE__, "GrPerfTest", GR_FORMAT_DXT1, GR_FORMAT_P8,
        GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB | GR_BLT_PRESERVE_DEST_ALPHA);
}

TEST(GrPerfGraph, ClosedGraphKeepsItsSamplesUntilTheDriverReadThem) {
    CRecorder driver;
    // Outlives the devices: one destroyed on an early return may still send samples.
    std::vector<std::pair<uint32_t, float>> read;
    CScopedDevice device(GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr));
    ASSERT_TRUE(device);
    ASSERT_TRUE(GrDeviceValidate(device));

    // The driver reads each sample through its address while it executes the record.
    driver.onRecord = [&] (const Record & record) {
        if (record.command != DDI_CMD_PERF_GRAPH_SAMPLE)
            return;
        const DdiCmdPerfGraphSample sample = record.As<DdiCmdPerfGraphSample>();
        EXPECT_TRUE(GrIdIsLive(DDI_TYPE_PERF_GRAPH, sample.graphId));
        read.emplace_back(sample.graphId, sample.samples[0]);
    };

    static const wchar_t * const s_series[] = { L"Value" };
    static const uint32_t s_colors[] = { 0xFFFFFFFF };
    HGrPerfGraph graph = GrPerfGraphCreate(L"Closed early", 1, s_series, s_colors, { 0, 10 }, 0, nullptr);
    const uint32_t graphId = GrIdFromHandle((HHandle)graph, HANDLE_KEY_GR_PERF, DDI_TYPE_PERF_GRAPH)->GetId();
    const float sample[] = { 4.5f };
    GrPerfGraphAddSample(graph, sample);
    HandleClose((HHandle)graph);
    // Still queued: the graph, and with it the samples and the id, outlive the handle.
    EXPECT_TRUE(GrIdIsLive(DDI_TYPE_PERF_GRAPH, graphId));

    driver.Clear();
    EXPECT_TRUE(GrDeviceFlush(device));
    EXPECT_EQ((std::vector<std::pair<uint32_t, float>>{ { graphId, 4.5f } }), read);
    EXPECT_FALSE(GrIdIsLive(DDI_TYPE_PERF_GRAPH, graphId));

    // Another device's frame-time sample travels in the default device's queue: the
    // other device may go before that queue is flushed.
    CScopedDevice other(GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr));
    ASSERT_TRUE(other);
    ASSERT_TRUE(GrDeviceValidate(other));
    read.clear();
    GrDeviceEndFrame(other);
    EXPECT_TRUE(read.empty());
    other.Destroy();
    EXPECT_TRUE(GrDeviceFlush(device));
    ASSERT_EQ(1u, read.size());
    EXPECT_FALSE(GrIdIsLive(DDI_TYPE_PERF_GRAPH, read[0].first));

    driver.onRecord = nullptr;
}
